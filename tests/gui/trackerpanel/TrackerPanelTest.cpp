#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QCursor>
#include <QDragEnterEvent>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTest>
#include <QTextDocument>
#include <QTranslator>
#include <QUndoStack>
#include <algorithm>
#include <climits>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

#include "engine/animation/Curve.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobFile.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/python/Interpreter.h"
#include "engine/scripting/Tracker.h"
#include "engine/serialization/NodeSerialization.h"
#include "engine/serialization/TrackerSerialization.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/interact/TrackerInteract.h"
#include "engine/tracker/node/TrackerNode.h"
#include "engine/tracker/params/TrackerParams.h"
#include "engine/tracker/solve/TrackSolveState.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dialogs/NodePresets.h"
#include "gui/dialogs/ProgressPanel.h"
#include "gui/dialogs/ProgressTaskInfo.h"
#include "gui/filedialog/TableModel.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/tracker/TrackerPanel.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/NarrowBin.h"
#include "tests/gui/support/ReaderFiles.h"
#include "tests/gui/support/OldTracker.h"

namespace Ombrix::Test {
namespace {

constexpr auto kViewer = TrackerContext::eTrackSelectionReasonViewer;
enum { kAdd, kRemove, kSelectAll, kReset, kAverage };
enum { kPosition, kCount, kPrevious, kNext, kAddKey, kRemoveKey, kClearKeys };

/// A tracker node with its settings panel open, and its track panel.
struct Tracker {
    NodePtr node;
    std::shared_ptr<NodeGui> item;
    TrackerContextPtr context;
    TrackerPanel* panel = nullptr;

    DockablePanel* settings() const { return item->getSettingsPanel(); }
    /// Back into the properties bin, before the window closes: a panel still floating then takes the window down.
    void dock() const {
        if (item && settings() && settings()->isFloating()) settings()->floatPanel();
    }
};

Tracker makeTracker(GuiApp& app) {
    Tracker t;
    const GuiAppInstancePtr instance = app.firstInstance();
    CreateNodeArgs args(kPluginIdTracker, std::static_pointer_cast<NodeCollection>(instance->getProject()));
    t.node = instance->createNode(args);
    if (!t.node) return t;
    t.item = std::dynamic_pointer_cast<NodeGui>(t.node->getNodeGui());
    t.context = t.node->getTrackerContext();
    if (!t.item) return t;
    t.item->setVisibleSettingsPanel(true);
    if (!t.settings()) return t;
    t.panel = t.settings()->findChild<TrackerPanel*>();
    if (t.panel) app.waitFor([&] { return t.panel->isVisible() && t.panel->getView()->viewport()->height() > 60; }, 3000);
    return t;
}

/// A tracker whose panel has not been opened.
NodePtr closedTracker(const GuiAppInstancePtr& instance) {
    CreateNodeArgs args(kPluginIdTracker, std::static_pointer_cast<NodeCollection>(instance->getProject()));
    args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
    return instance->createNode(args);
}

std::list<TrackMarkerPtr> selectedOf(const Tracker& t) {
    std::list<TrackMarkerPtr> selected;
    t.context->getSelectedMarkers(&selected);
    return selected;
}

std::set<int> selectedRows(const Tracker& t) {
    std::set<int> rows;
    t.panel->getSelectedRows(&rows);
    return rows;
}

/// The time line's two lists of marks, each sorted.
std::pair<std::vector<int>, std::vector<int>> marks(const GuiAppInstancePtr& app) {
    std::list<int> keys, user;
    app->getKeyframes(&keys);
    app->getUserKeyframes(&user);
    std::vector<int> a(keys.begin(), keys.end()), b(user.begin(), user.end());
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a, b};
}

void clickButton(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

/// A tracker with its panel open and two tracks added from it, the first two rows of the table.
void makeTrackerWithTwoTracks(GuiApp& app, Tracker& t) {
    t = makeTracker(app);
    ASSERT_TRUE(t.panel);
    clickButton(t.panel->getTrackButton(kAdd));
    clickButton(t.panel->getTrackButton(kAdd));
}

void clickRow(const Tracker& t, int row) {
    TableView* view = t.panel->getView();
    const QRect rect = view->visualItemRect(t.panel->getItemAt(row, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

TEST(TrackerPanelRules, TheKeyframeBarCountsThePositionAmongTheKeys) {
    const std::set<int> keys = {10, 20, 30};
    struct Case {
        int time;
        double position;
        int look;
    };
    const Case cases[] = {{20, 2, 2}, {15, 1.5, 1}, {5, 1, 1}, {40, 3, 1}, {10, 1, 2}, {27, 2.7, 1}};
    for (const Case& c : cases) {
        const KeyframeBarState state = keyframeBarState(keys, c.time);
        EXPECT_DOUBLE_EQ(state.position, c.position) << c.time;
        EXPECT_EQ(state.look, c.look) << c.time;
    }
    // Keys at the ends of the frames: the fraction of the way between them is computed without overflow.
    const KeyframeBarState far = keyframeBarState({INT_MIN, INT_MAX}, 0);
    EXPECT_NEAR(far.position, 1.5, 1e-9);
    EXPECT_EQ(far.look, 1);
    const KeyframeBarState none = keyframeBarState({}, 3);
    EXPECT_EQ(none.position, 1.);
    EXPECT_EQ(none.look, 0);
}

TEST(TrackerPanelRules, MarksChangeByTheDifferenceOfTwoMultisets) {
    std::list<int> added, removed;
    indicatorChanges({1, 2, 2, 5}, {2, 5, 5, 7}, &added, &removed);
    EXPECT_EQ(added, (std::list<int>{5, 7}));
    EXPECT_EQ(removed, (std::list<int>{1, 2}));
}

TEST(TrackerPanel, ListsTracksAddsAndRemovesThemWithUndoAndKeepsTheTimeLineMarksExact) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        // Another node's keys are on the time line already.
        instance->addKeyframeIndicator(7);
        instance->addKeyframeIndicator(12);
        instance->addUserKeyframeIndicator(3);
        const auto before = marks(instance);

        Tracker t = makeTracker(app);
        ASSERT_TRUE(t.panel) << "the tracker's settings panel holds its track panel";
        EXPECT_EQ(t.panel->rowCount(), 0);
        EXPECT_FALSE(t.panel->getKeyframeBarWidget(kAddKey)->isEnabled());

        clickButton(t.panel->getTrackButton(kAdd));
        ASSERT_EQ(t.panel->rowCount(), 1);
        const TrackMarkerPtr first = t.panel->getRowMarker(0);
        EXPECT_EQ(selectedOf(t), std::list<TrackMarkerPtr>{first});
        EXPECT_EQ(selectedRows(t), std::set<int>{0});
        EXPECT_EQ(t.panel->getItemAt(0, 1)->text().toStdString(), first->getLabel());

        // Keys of the selected track show on the time line, a centre key at 12.7 as frame 12.
        first->setUserKeyframe(4);
        first->getCenterKnob()->setValueAtTime(12.7, 50., ViewSpec::all(), 0);
        first->getCenterKnob()->setValueAtTime(20, 60., ViewSpec::all(), 0);
        auto expected = before;
        expected.first.insert(expected.first.end(), {12, 20});
        expected.second.push_back(4);
        std::sort(expected.first.begin(), expected.first.end());
        std::sort(expected.second.begin(), expected.second.end());
        EXPECT_EQ(marks(instance), expected);
        EXPECT_TRUE(t.panel->getKeyframeBarWidget(kAddKey)->isEnabled());

        clickButton(t.panel->getTrackButton(kAdd));
        ASSERT_EQ(t.panel->rowCount(), 2);
        const TrackMarkerPtr second = t.panel->getRowMarker(1);
        EXPECT_NE(second->getScriptName_mt_safe(), first->getScriptName_mt_safe());
        EXPECT_EQ(selectedOf(t), std::list<TrackMarkerPtr>{second}) << "a new row is the only selection";
        EXPECT_EQ(selectedRows(t), std::set<int>{1});
        EXPECT_EQ(marks(instance), before) << "the first track's keys left with its selection";

        // A click in the table selects in the context; the viewer's selection selects in the table.
        clickRow(t, 0);
        EXPECT_EQ(selectedOf(t), std::list<TrackMarkerPtr>{first});
        EXPECT_EQ(marks(instance), expected);
        t.context->beginEditSelection(kViewer);
        t.context->clearSelection(kViewer);
        t.context->addTracksToSelection({first, second}, kViewer);
        t.context->endEditSelection(kViewer);
        EXPECT_EQ(selectedRows(t), (std::set<int>{0, 1}));

        // "-" takes the selected tracks away; Control+Z brings them back, selected.
        clickRow(t, 0);
        clickButton(t.panel->getTrackButton(kRemove));
        ASSERT_EQ(t.panel->rowCount(), 1);
        EXPECT_EQ(t.panel->getRowMarker(0), second);
        EXPECT_EQ(selectedOf(t), std::list<TrackMarkerPtr>{second});
        EXPECT_EQ(marks(instance), before);
        QWidget* window = app.firstInstance()->getGui();
        window->activateWindow();
        app.waitFor([&] { return QApplication::activeWindow() == window; }, 2000);
        t.panel->getView()->setFocus();
        QTest::keyClick(t.panel->getView(), Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(t.panel->rowCount(), 2);
        EXPECT_EQ(t.panel->getRowMarker(0), first);
        EXPECT_EQ(selectedOf(t), std::list<TrackMarkerPtr>{first});
        EXPECT_EQ(selectedRows(t), std::set<int>{0});
        EXPECT_EQ(marks(instance), expected);

        // The Delete key removes too; redo and undo again.
        QTest::keyClick(t.panel->getView(), Qt::Key_Delete);
        EXPECT_EQ(t.panel->rowCount(), 1);
        t.settings()->getUndoStack()->undo();
        EXPECT_EQ(t.panel->rowCount(), 2);

        app.save(t.settings()->grab().toImage(), QStringLiteral("tracker_panel"));

        // Closed, the panel marks nothing; opened, every selected track once.
        t.context->addTrackToSelection(second, kViewer);
        second->setUserKeyframe(9);
        t.item->setVisibleSettingsPanel(false);
        EXPECT_EQ(marks(instance), before);
        first->setUserKeyframe(30);  // while closed
        // A centre key beyond the frames, as a script may set, is marked at the last frame.
        first->getCenterKnob()->setValueAtTime(1e10, 70., ViewSpec::all(), 0);
        t.item->setVisibleSettingsPanel(true);
        auto both = expected;
        both.first.push_back(INT_MAX);
        both.second.insert(both.second.end(), {9, 30});
        std::sort(both.second.begin(), both.second.end());
        EXPECT_EQ(marks(instance), both);
        first->getCenterKnob()->deleteValueAtTime(eCurveChangeReasonFromEngine, 1e10, ViewSpec::all(), 0, false);
        both.first.pop_back();
        EXPECT_EQ(marks(instance), both);

        // A track removed by a script while selected leaves no mark behind.
        t.context->removeMarker(second);
        EXPECT_EQ(t.panel->rowCount(), 1);
        t.context->clearSelection(kViewer);
        EXPECT_EQ(marks(instance), before) << "only the other node's marks remain";
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

/// A left-button drag over the viewer in a few motions, from and to canonical points.
void dragInViewer(ViewerGL* viewer, QPointF from, QPointF to) {
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPoint p = viewer->toWidgetCoordinates(at).toPoint();
        QCursor::setPos(viewer->mapToGlobal(p));
        QMouseEvent event(type, p, viewer->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewer, &event);
        QApplication::processEvents();
    };
    send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i) send(QEvent::MouseMove, from + (to - from) * i / 4., Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

TEST(TrackerPanel, EachDragOfATrackInTheViewerIsOneStepThatControlZInTheViewerTakesBack) {
    GuiApp program;
    QImage plate(200, 100, QImage::Format_RGB32);
    plate.fill(QColor(40, 40, 40));
    const std::string platePath = program.home().file("plate.png");
    ASSERT_TRUE(plate.save(QString::fromStdString(platePath)));
    const int status = program.run({QString::fromStdString(platePath)}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const QList<ViewerTab*> panes = window->findChildren<ViewerTab*>();
        ASSERT_FALSE(panes.isEmpty());
        ViewerGL* viewer = panes.front()->getViewer();
        NodePtr reader, viewerNode;
        for (const NodePtr& n : instance->getProject()->getNodes()) {
            if (n->isEffectViewer()) viewerNode = n;
            else if (n->getPluginID() == kPluginIdRead) reader = n;
        }
        ASSERT_TRUE(reader && viewerNode);
        Tracker t = makeTracker(app);
        ASSERT_TRUE(t.panel);
        t.node->connectInput(reader, 0);
        viewerNode->connectInput(t.node, 0);
        ASSERT_TRUE(app.waitFor([&] { return viewer->isVisible() && viewer->displayingImage(); }));

        // A track added with the panel's button, then placed by a script (no step of its own).
        clickButton(t.panel->getTrackButton(kAdd));
        ASSERT_EQ(t.panel->rowCount(), 1);
        const TrackMarkerPtr track = t.panel->getRowMarker(0);
        const KnobDoublePtr center = track->getCenterKnob();
        center->setValues(100, 50, ViewSpec::all(), eValueChangedReasonPluginEdited);
        const double time = instance->getTimeLine()->currentFrame();
        const auto centre = [&] { return QPointF(center->getValueAtTime(time, 0), center->getValueAtTime(time, 1)); };
        QUndoStack* history = t.settings()->getUndoStack().get();
        const int stepsBefore = history->index();

        dragInViewer(viewer, {100, 50}, {130, 70});
        const QPointF first = centre();
        EXPECT_GT(first.x(), 120.);
        EXPECT_GT(first.y(), 60.);
        dragInViewer(viewer, first, first + QPointF(-20, 10));
        const QPointF second = centre();
        EXPECT_LT(second.x(), first.x() - 10.);
        EXPECT_EQ(history->index(), stepsBefore + 2) << "one step for each drag";

        // Control+Z over the viewer takes back one drag at a time, keys included; the track itself stays.
        QApplication::setActiveWindow(window);
        viewer->setFocus();
        QTest::keyClick(viewer, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(centre(), first);
        QTest::keyClick(viewer, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(centre(), QPointF(100, 50));
        EXPECT_FALSE(center->hasAnimation());
        EXPECT_FALSE(track->isUserKeyframe(static_cast<int>(time)));
        EXPECT_EQ(t.panel->rowCount(), 1);
        history->redo();
        history->redo();
        EXPECT_EQ(centre(), second);
        EXPECT_TRUE(track->isUserKeyframe(static_cast<int>(time)));
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

TEST(TrackerPanel, APanelMadeForTracksThatExistListsThemInOrderWithTheContextsSelection) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const NodePtr node = closedTracker(instance);
        ASSERT_TRUE(node);
        const TrackerContextPtr context = node->getTrackerContext();
        const TrackMarkerPtr first = context->createMarker();
        const TrackMarkerPtr second = context->createMarker();
        first->setUserKeyframe(5);
        context->addTrackToSelection(first, kViewer);
        const auto before = marks(instance);

        auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
        ASSERT_TRUE(item);
        // A tracker's panel is made with its item; here it goes with its container and is made again, for tracks
        // that exist.
        ASSERT_TRUE(item->getSettingsPanel());
        delete item->getSettingsPanel();
        ASSERT_FALSE(item->getSettingsPanel());
        item->setVisibleSettingsPanel(true);
        auto* panel = item->getSettingsPanel()->findChild<TrackerPanel*>();
        ASSERT_TRUE(panel);
        ASSERT_EQ(panel->rowCount(), 2);
        EXPECT_EQ(panel->getRowMarker(0), first);
        EXPECT_EQ(panel->getRowMarker(1), second);
        // The row of the track selected in the viewer shows selected: it is the one "-" would remove.
        std::set<int> rows;
        panel->getSelectedRows(&rows);
        EXPECT_EQ(rows, std::set<int>{0});
        std::list<TrackMarkerPtr> selected;
        context->getSelectedMarkers(&selected);
        EXPECT_EQ(selected, std::list<TrackMarkerPtr>{first}) << "the context's selection stays";
        // The key bar counts the selected track's key from the start, before frame 5.
        auto* count = static_cast<SpinBox*>(panel->getKeyframeBarWidget(kCount));
        auto* position = static_cast<SpinBox*>(panel->getKeyframeBarWidget(kPosition));
        EXPECT_EQ(count->text().toStdString(), "1");
        EXPECT_DOUBLE_EQ(position->value(), 1.);
        EXPECT_EQ(position->getAnimation(), 1);
        EXPECT_TRUE(panel->getKeyframeBarWidget(kNext)->isEnabled());
        // The selected track's keys show once, and go with the panel's closing.
        auto shown = before;
        shown.second.push_back(5);
        std::sort(shown.second.begin(), shown.second.end());
        EXPECT_EQ(marks(instance), shown);
        item->setVisibleSettingsPanel(false);
        EXPECT_EQ(marks(instance), before);
    });
    EXPECT_EQ(status, 0);
}

TEST(TrackerPanel, TheTipOfAValueCellShowsItsExpressionsAsWritten) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const NodePtr node = closedTracker(instance);
        ASSERT_TRUE(node);
        const TrackMarkerPtr track = node->getTrackerContext()->createMarker();
        const std::string same = "1 if frame < 10 and frame > 2 else 2";
        track->getCenterKnob()->setExpression(0, same, false, false);
        track->getCenterKnob()->setExpression(1, same, false, false);
        track->getOffsetKnob()->setExpression(0, "3 if frame < 5 else 4", false, false);
        // The tips are made with the rows: a panel made now, for the track as it is.
        auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
        ASSERT_TRUE(item && item->getSettingsPanel());
        delete item->getSettingsPanel();
        item->setVisibleSettingsPanel(true);
        auto* panel = item->getSettingsPanel()->findChild<TrackerPanel*>();
        ASSERT_TRUE(panel);
        const auto tipText = [&](int column) {
            QTextDocument tip;
            tip.setHtml(panel->getItemAt(0, column)->data(Qt::ToolTipRole).toString());
            return tip.toPlainText().toStdString();
        };
        const struct {
            int column;
            std::string shown;
        } cases[] = {
            {3, "ret = " + same},
            {4, "ret = " + same},
            {5, "3 if frame < 5 else 4"},
        };
        for (const auto& c : cases) {
            EXPECT_NE(tipText(c.column).find(c.shown), std::string::npos) << c.column << ": " << tipText(c.column);
        }
        item->setVisibleSettingsPanel(false);
    });
    EXPECT_EQ(status, 0);
}

TEST(TrackerPanel, CellEditsReachTheTrackAndTheTrackReachesTheCells) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t;
        ASSERT_NO_FATAL_FAILURE(makeTrackerWithTwoTracks(app, t));
        const TrackMarkerPtr track = t.panel->getRowMarker(0);
        const TrackMarkerPtr other = t.panel->getRowMarker(1);
        const KnobDoublePtr center = track->getCenterKnob();

        // Typed into "Center X" through the cell's editor.
        TableView* view = t.panel->getView();
        TableItem* centerX = t.panel->getItemAt(0, 3);
        view->editItem(centerX);
        auto* editor = view->viewport()->findChild<QLineEdit*>();
        ASSERT_TRUE(editor);
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("120.5"));
        QTest::keyClick(editor, Qt::Key_Return);
        // An editor whose window is not active commits when it loses the focus.
        if (view->viewport()->findChild<QLineEdit*>()) {
            QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
            QApplication::sendEvent(editor, &out);
        }
        EXPECT_DOUBLE_EQ(center->getValue(0), 120.5);
        EXPECT_FALSE(center->isAnimated(0));

        // Offset, label and the error.
        t.panel->getItemAt(0, 6)->setData(Qt::DisplayRole, 4.25);
        EXPECT_DOUBLE_EQ(track->getOffsetKnob()->getValue(1), 4.25);
        t.panel->getItemAt(0, 1)->setData(Qt::DisplayRole, QStringLiteral("my point"));
        EXPECT_EQ(track->getLabel(), "my point");
        EXPECT_EQ(track->getScriptName_mt_safe(), "my_point");
        EXPECT_TRUE(t.panel->getItemAt(0, 1)->data(Qt::ToolTipRole).toString().contains(QStringLiteral("my_point")));
        t.panel->getItemAt(0, 1)->setData(Qt::DisplayRole, QString::fromStdString(other->getScriptName_mt_safe()));
        EXPECT_EQ(track->getScriptName_mt_safe(), "my_point") << "another track's name is refused";

        // The enabled box and the motion model, each of which selects its row's track.
        QWidget* enabledCell = view->cellWidget(0, 0);
        auto* box = enabledCell->findChild<AnimatedCheckBox*>();
        ASSERT_TRUE(box);
        const bool wasEnabled = track->isEnabled(1);
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_NE(track->isEnabled(1), wasEnabled);
        EXPECT_EQ(selectedOf(t), std::list<TrackMarkerPtr>{track});
        auto* combo = qobject_cast<ComboBox*>(view->cellWidget(1, 2));
        ASSERT_TRUE(combo);
        combo->setCurrentIndex(2);
        EXPECT_EQ(other->getMotionModelKnob()->getValue(0), 2);
        EXPECT_EQ(selectedOf(t), std::list<TrackMarkerPtr>{other});

        // The other way: a value set elsewhere, and scrubbing over an animated centre.
        track->getOffsetKnob()->setValue(-3., ViewSpec::all(), 0);
        EXPECT_DOUBLE_EQ(t.panel->getItemAt(0, 5)->data(Qt::DisplayRole).toDouble(), -3.);
        track->getMotionModelKnob()->setValue(4);
        EXPECT_EQ(qobject_cast<ComboBox*>(view->cellWidget(0, 2))->activeIndex(), 4);
        // A script's rename reaches the tip of the label, which stays as it was.
        // A model that the menu does not offer, given by a script, shows by its name; an entry picked replaces it.
        track->getMotionModelKnob()->setValue(5);
        auto* menu = qobject_cast<ComboBox*>(view->cellWidget(0, 2));
        EXPECT_EQ(menu->getCurrentIndexText().toStdString(), "Perspective");
        menu->setCurrentIndex(4);
        EXPECT_EQ(track->getMotionModelKnob()->getValue(0), 4) << "the entry that was current before";
        const std::string label = other->getLabel();
        Scripting::Track(other).setScriptName(QStringLiteral("renamed"));
        const QString tip = t.panel->getItemAt(1, 1)->data(Qt::ToolTipRole).toString();
        EXPECT_TRUE(tip.startsWith(QStringLiteral("<p><b>renamed</b></p>"))) << tip.toStdString();
        EXPECT_EQ(t.panel->getItemAt(1, 1)->data(Qt::DisplayRole).toString().toStdString(), label);
        center->setValueAtTime(1, 10., ViewSpec::all(), 0);
        center->setValueAtTime(11, 30., ViewSpec::all(), 0);
        const TimeLinePtr timeline = app.firstInstance()->getTimeLine();
        timeline->seekFrame(6, false, nullptr, eTimelineChangeReasonOtherSeek);
        app.waitFor([&] { return std::abs(t.panel->getItemAt(0, 3)->data(Qt::DisplayRole).toDouble() - 20.) < 1e-6; },
                    2000);
        EXPECT_NEAR(t.panel->getItemAt(0, 3)->data(Qt::DisplayRole).toDouble(), 20., 1e-6) << "linear in between";
        // Now animated, a typed value keys the current frame.
        t.panel->getItemAt(0, 3)->setData(Qt::DisplayRole, 25.);
        EXPECT_DOUBLE_EQ(center->getValueAtTime(6, 0), 25.);
        EXPECT_DOUBLE_EQ(center->getValueAtTime(1, 0), 10.);
        // Under an expression the track keeps what the expression gives, and so does its cell.
        track->getOffsetKnob()->setExpression(1, "5", false, false);
        t.panel->getItemAt(0, 6)->setData(Qt::DisplayRole, 120.5);
        EXPECT_DOUBLE_EQ(track->getOffsetKnob()->getValue(1), 5.);
        EXPECT_DOUBLE_EQ(t.panel->getItemAt(0, 6)->data(Qt::DisplayRole).toDouble(), 5.);
        track->getEnabledKnob()->setExpression(0, "1", false, false);
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_TRUE(track->isEnabled(track->getCurrentTime()));
        EXPECT_TRUE(box->isChecked());
        track->getMotionModelKnob()->setExpression(0, "2", false, false);
        qobject_cast<ComboBox*>(view->cellWidget(0, 2))->setCurrentIndex(3);
        EXPECT_EQ(track->getMotionModelKnob()->getValue(0), 2);
        EXPECT_EQ(qobject_cast<ComboBox*>(view->cellWidget(0, 2))->activeIndex(), 2);
        app.save(t.settings()->grab().toImage(), QStringLiteral("tracker_panel_edits"));
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

TEST(TrackerPanel, EachTypedValueAndRenameIsOneStepThatUndoTakesBackLeavingTheTrack) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t;
        ASSERT_NO_FATAL_FAILURE(makeTrackerWithTwoTracks(app, t));
        const TrackMarkerPtr track = t.panel->getRowMarker(0);
        const TrackMarkerPtr other = t.panel->getRowMarker(1);
        const KnobDoublePtr center = track->getCenterKnob();
        const auto stack = t.settings()->getUndoStack();
        const auto cell = [&](int column) { return t.panel->getItemAt(0, column)->data(Qt::DisplayRole); };
        const auto undo = [&] {
            stack->undo();
            EXPECT_EQ(t.panel->rowCount(), 2) << "the edit goes back, not the track";
        };

        // A static value, then a key at the current frame of an animated one.
        const double x = center->getValue(0);
        t.panel->getItemAt(0, 3)->setData(Qt::DisplayRole, 120.5);
        undo();
        EXPECT_DOUBLE_EQ(center->getValue(0), x);
        EXPECT_DOUBLE_EQ(cell(3).toDouble(), x);
        stack->redo();
        EXPECT_DOUBLE_EQ(center->getValue(0), 120.5);
        EXPECT_DOUBLE_EQ(cell(3).toDouble(), 120.5);
        t.panel->getItemAt(0, 6)->setData(Qt::DisplayRole, 4.25);
        undo();
        EXPECT_DOUBLE_EQ(track->getOffsetKnob()->getValue(1), 0.);
        center->setValueAtTime(1, 10., ViewSpec::all(), 0);
        center->setValueAtTime(11, 30., ViewSpec::all(), 0);
        app.firstInstance()->getTimeLine()->seekFrame(6, false, nullptr, eTimelineChangeReasonOtherSeek);
        t.panel->getItemAt(0, 3)->setData(Qt::DisplayRole, 25.);
        ASSERT_EQ(center->getKeyFramesCount(ViewSpec(0), 0), 3);
        undo();
        EXPECT_EQ(center->getKeyFramesCount(ViewSpec(0), 0), 2) << "the key the edit added goes";
        EXPECT_DOUBLE_EQ(center->getValueAtTime(6, 0), 20.);
        EXPECT_DOUBLE_EQ(cell(3).toDouble(), 20.);

        // A cell linked to another track's offset takes no typing: the link keeps its value, and nothing is left
        // under it, without an undo step, for the day the link goes.
        const KnobDoublePtr offset = track->getOffsetKnob();
        other->getOffsetKnob()->setValue(7., ViewSpec::all(), 0);
        ASSERT_TRUE(offset->slaveTo(0, other->getOffsetKnob(), 0));
        const int steps = stack->count();
        t.panel->getItemAt(0, 5)->setData(Qt::DisplayRole, 50.);
        EXPECT_DOUBLE_EQ(cell(5).toDouble(), 7.);
        EXPECT_DOUBLE_EQ(other->getOffsetKnob()->getValue(0), 7.);
        EXPECT_EQ(stack->count(), steps);
        offset->unSlaveKeepingOwnValue(0);
        EXPECT_DOUBLE_EQ(offset->getValue(0), 7.) << "the typing went under the link";

        // A rename, and one that keeps the script name because another track bears it.
        const std::string label = track->getLabel(), name = track->getScriptName_mt_safe();
        t.panel->getItemAt(0, 1)->setData(Qt::DisplayRole, QStringLiteral("my point"));
        undo();
        EXPECT_EQ(track->getLabel(), label);
        EXPECT_EQ(track->getScriptName_mt_safe(), name);
        EXPECT_EQ(cell(1).toString().toStdString(), label);
        EXPECT_TRUE(t.panel->getItemAt(0, 1)->data(Qt::ToolTipRole).toString().contains(QString::fromStdString(name)));
        stack->redo();
        EXPECT_EQ(track->getScriptName_mt_safe(), "my_point");
        t.panel->getItemAt(0, 1)->setData(Qt::DisplayRole, QString::fromStdString(other->getScriptName_mt_safe()));
        undo();
        EXPECT_EQ(track->getLabel(), "my point");
        EXPECT_EQ(track->getScriptName_mt_safe(), "my_point");

        // The enabled box and the motion-model menu, their widgets following.
        auto* box = t.panel->getView()->cellWidget(0, 0)->findChild<AnimatedCheckBox*>();
        ASSERT_TRUE(box);
        const bool enabled = track->isEnabled(6);
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_NE(track->isEnabled(6), enabled);
        undo();
        EXPECT_EQ(track->isEnabled(6), enabled);
        EXPECT_EQ(box->isChecked(), enabled);
        auto* combo = qobject_cast<ComboBox*>(t.panel->getView()->cellWidget(0, 2));
        ASSERT_TRUE(combo);
        const int model = track->getMotionModelKnob()->getValue(0);
        combo->setCurrentIndex(model == 2 ? 1 : 2);
        ASSERT_NE(track->getMotionModelKnob()->getValue(0), model);
        undo();
        EXPECT_EQ(track->getMotionModelKnob()->getValue(0), model);
        EXPECT_EQ(combo->activeIndex(), model);

        // Linked to the other track's, the box and the menu take no click: it would go through the link to the other
        // track, with no step to undo it.
        ASSERT_TRUE(track->getEnabledKnob()->slaveTo(0, other->getEnabledKnob(), 0));
        ASSERT_TRUE(track->getMotionModelKnob()->slaveTo(0, other->getMotionModelKnob(), 0));
        const bool otherEnabled = other->isEnabled(6);
        const int otherModel = other->getMotionModelKnob()->getValue(0);
        const int linkedSteps = stack->count();
        QTest::mouseClick(box, Qt::LeftButton);
        combo->setCurrentIndex(otherModel == 2 ? 1 : 2);
        EXPECT_EQ(other->isEnabled(6), otherEnabled);
        EXPECT_EQ(other->getMotionModelKnob()->getValue(0), otherModel);
        EXPECT_EQ(box->isChecked(), otherEnabled) << "the box shows the link's state";
        EXPECT_EQ(combo->activeIndex(), otherModel) << "the menu shows the link's model";
        EXPECT_EQ(stack->count(), linkedSteps);
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

TEST(TrackerPanel, EachClickOfAPatternKeyButtonIsOneStepThatUndoTakesBackLeavingTheTracks) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Tracker t;
        ASSERT_NO_FATAL_FAILURE(makeTrackerWithTwoTracks(app, t));
        const TrackMarkerPtr a = t.panel->getRowMarker(0);
        const TrackMarkerPtr b = t.panel->getRowMarker(1);
        a->setUserKeyframe(10);
        a->setUserKeyframe(20);
        t.context->addTracksToSelection({a, b}, kViewer);
        instance->getTimeLine()->seekFrame(12, false, nullptr, eTimelineChangeReasonOtherSeek);
        const auto stack = t.settings()->getUndoStack();
        const auto keysOf = [](const TrackMarkerPtr& track) {
            std::set<int> keys;
            track->getUserKeyframes(&keys);
            return keys;
        };
        const auto count = [&] { return static_cast<SpinBox*>(t.panel->getKeyframeBarWidget(kCount))->text(); };
        const auto shown = marks(instance);
        const struct {
            int button;
            std::set<int> a, b;
        } clicks[] = {{kAddKey, {10, 12, 20}, {12}}, {kClearKeys, {}, {}}};
        for (const auto& c : clicks) {
            clickButton(static_cast<QAbstractButton*>(t.panel->getKeyframeBarWidget(c.button)));
            ASSERT_EQ(keysOf(a), c.a) << c.button;
            ASSERT_EQ(keysOf(b), c.b) << c.button;
            stack->undo();
            EXPECT_EQ(t.panel->rowCount(), 2) << "the click goes back, not the tracks";
            EXPECT_EQ(keysOf(a), (std::set<int>{10, 20})) << c.button;
            EXPECT_TRUE(keysOf(b).empty()) << c.button;
            EXPECT_EQ(marks(instance), shown) << c.button;
            EXPECT_EQ(count(), QStringLiteral("2")) << c.button;
            stack->redo();
            EXPECT_EQ(keysOf(a), c.a) << c.button;
            EXPECT_EQ(keysOf(b), c.b) << c.button;
            stack->undo();
        }
        // A click that changes nothing is no step: what undo took back can still be redone.
        clickButton(static_cast<QAbstractButton*>(t.panel->getKeyframeBarWidget(kRemoveKey)));
        EXPECT_TRUE(stack->canRedo());
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

TEST(TrackerPanel, TheCellsFollowEachFrameOfATrackingRun) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t = makeTracker(app);
        ASSERT_TRUE(t.panel);
        clickButton(t.panel->getTrackButton(kAdd));
        const TrackMarkerPtr track = t.panel->getRowMarker(0);
        const KnobDoublePtr center = track->getCenterKnob();
        const KnobDoublePtr error = track->getErrorKnob();
        const TimeLinePtr timeline = app.firstInstance()->getTimeLine();
        const auto cell = [&](int column) { return t.panel->getItemAt(0, column)->data(Qt::DisplayRole).toDouble(); };

        // A run keys each frame and moves the time line on; the track tells nothing of its values until it ends.
        track->notifyTrackingStarted();
        for (int frame = 2; frame <= 4; ++frame) {
            center->setValueAtTime(frame, 100. + frame, ViewSpec::all(), 0);
            center->setValueAtTime(frame, 50. - frame, ViewSpec::all(), 1);
            error->setValueAtTime(frame, 0.1 * frame, ViewSpec::all(), 0);
            timeline->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek);
            app.waitFor([&] { return std::abs(cell(3) - (100. + frame)) < 1e-9; }, 2000);
            EXPECT_DOUBLE_EQ(cell(3), 100. + frame) << frame;
            EXPECT_DOUBLE_EQ(cell(4), 50. - frame) << frame;
            EXPECT_DOUBLE_EQ(cell(7), 0.1 * frame) << frame;
        }
        app.save(t.settings()->grab().toImage(), QStringLiteral("tracker_panel_tracking"));
        track->notifyTrackingEnded();
        timeline->seekFrame(2, false, nullptr, eTimelineChangeReasonOtherSeek);
        app.waitFor([&] { return std::abs(cell(3) - 102.) < 1e-9; }, 2000);
        EXPECT_DOUBLE_EQ(cell(3), 102.) << "and the time line after the run";
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

TEST(TrackerPanel, TheKeyframeBarFollowsTheSelectedTracksAndAverageIsKeyedWhereTheTracksAre) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t;
        ASSERT_NO_FATAL_FAILURE(makeTrackerWithTwoTracks(app, t));
        const TrackMarkerPtr a = t.panel->getRowMarker(0);
        const TrackMarkerPtr b = t.panel->getRowMarker(1);
        const TimeLinePtr timeline = app.firstInstance()->getTimeLine();
        auto* position = static_cast<SpinBox*>(t.panel->getKeyframeBarWidget(kPosition));
        auto* count = static_cast<SpinBox*>(t.panel->getKeyframeBarWidget(kCount));
        // With no key the bar reads "1 of 0", whole numbers as whole numbers.
        EXPECT_EQ(position->text(), QStringLiteral("1"));
        EXPECT_EQ(count->text(), QStringLiteral("0"));
        timeline->seekFrame(15, false, nullptr, eTimelineChangeReasonOtherSeek);
        a->setUserKeyframe(10);
        a->setUserKeyframe(20);
        b->setUserKeyframe(20);
        b->setUserKeyframe(30);
        t.context->addTracksToSelection({a, b}, kViewer);
        EXPECT_EQ(count->text(), QStringLiteral("3"));
        EXPECT_DOUBLE_EQ(position->value(), 1.5);
        EXPECT_EQ(position->text(), QStringLiteral("1.5"));
        EXPECT_EQ(position->getAnimation(), 1);

        // Next and previous walk the pattern keys.
        clickButton(static_cast<QAbstractButton*>(t.panel->getKeyframeBarWidget(kNext)));
        EXPECT_EQ(timeline->currentFrame(), 20);
        EXPECT_DOUBLE_EQ(position->value(), 2.);
        EXPECT_EQ(position->text(), QStringLiteral("2"));
        EXPECT_EQ(position->getAnimation(), 2);
        clickButton(static_cast<QAbstractButton*>(t.panel->getKeyframeBarWidget(kPrevious)));
        EXPECT_EQ(timeline->currentFrame(), 10);
        // Keys at the first and last frames a number holds are reached too, and nothing lies past them.
        a->setUserKeyframe(INT_MIN);
        b->setUserKeyframe(INT_MAX);
        const std::pair<int, int> ends[] = {{kPrevious, INT_MIN}, {kPrevious, INT_MIN}, {kNext, 10},
                                            {kNext, 20},          {kNext, 30},          {kNext, INT_MAX},
                                            {kNext, INT_MAX}};
        for (const auto& [button, frame] : ends) {
            clickButton(static_cast<QAbstractButton*>(t.panel->getKeyframeBarWidget(button)));
            EXPECT_EQ(timeline->currentFrame(), frame);
        }
        a->removeUserKeyframe(INT_MIN);
        b->removeUserKeyframe(INT_MAX);
        timeline->seekFrame(10, false, nullptr, eTimelineChangeReasonOtherSeek);

        // A key set from elsewhere at another frame leaves the bar at the time line's frame.
        a->setUserKeyframe(50);
        EXPECT_EQ(count->text(), QStringLiteral("4"));
        EXPECT_DOUBLE_EQ(position->value(), 1.);
        EXPECT_EQ(position->getAnimation(), 2);

        // A long fraction of the way between two keys is shown to two decimals, whole in the position box.
        a->setUserKeyframe(149);
        timeline->seekFrame(112, false, nullptr, eTimelineChangeReasonOtherSeek);
        const QString fraction = position->text();
        EXPECT_EQ(fraction.toStdString(), "4.63");
        // Just before a key the position stays below that key's number, just after one above it: between two keys
        // only the keys themselves show their numbers.
        a->setUserKeyframe(1149);
        for (const auto& [at, shown] : {std::pair<int, const char*>{1148, "5.99"}, {150, "5.01"}}) {
            timeline->seekFrame(at, false, nullptr, eTimelineChangeReasonOtherSeek);
            EXPECT_EQ(position->text().toStdString(), shown) << at;
            EXPECT_EQ(position->getAnimation(), 1) << at;
        }
        a->removeUserKeyframe(1149);
        timeline->seekFrame(112, false, nullptr, eTimelineChangeReasonOtherSeek);
        const int frame = position->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, position);
        const auto shownWhole = [&] {
            return position->fontMetrics().horizontalAdvance(position->text()) <= position->width() - 2 * frame - 4;
        };
        EXPECT_TRUE(app.waitFor(shownWhole, 2000)) << position->width() << " pixels";
        EXPECT_TRUE(app.waitFor([&] { return count->x() > position->geometry().right(); }, 2000)) << "nothing over it";
        app.save(t.settings()->grab().toImage(), QStringLiteral("tracker_panel_fraction"));
        a->removeUserKeyframe(149);
        timeline->seekFrame(20, false, nullptr, eTimelineChangeReasonOtherSeek);
        EXPECT_TRUE(app.waitFor([&] { return position->width() <= static_cast<int>(50 * logicalDPIRatioX()); }, 2000))
            << "narrow again for a whole key: " << position->width();

        // Add, remove and clear at the current frame on every selected track.
        timeline->seekFrame(12, false, nullptr, eTimelineChangeReasonOtherSeek);
        clickButton(static_cast<QAbstractButton*>(t.panel->getKeyframeBarWidget(kAddKey)));
        EXPECT_TRUE(a->isUserKeyframe(12));
        EXPECT_TRUE(b->isUserKeyframe(12));
        EXPECT_EQ(position->getAnimation(), 2);
        std::list<int> user;
        app.firstInstance()->getUserKeyframes(&user);
        EXPECT_EQ(std::count(user.begin(), user.end(), 12), 2) << "one mark per track";
        clickButton(static_cast<QAbstractButton*>(t.panel->getKeyframeBarWidget(kRemoveKey)));
        EXPECT_FALSE(a->isUserKeyframe(12));
        clickButton(static_cast<QAbstractButton*>(t.panel->getKeyframeBarWidget(kClearKeys)));
        std::set<int> left;
        a->getUserKeyframes(&left);
        EXPECT_TRUE(left.empty());
        EXPECT_EQ(count->text(), QStringLiteral("0"));
        EXPECT_FALSE(t.panel->getKeyframeBarWidget(kNext)->isEnabled());

        // Average of centres keyed 1-10 and 5-20.
        for (int f = 1; f <= 10; ++f) a->getCenterKnob()->setValueAtTime(f, 2. * f, ViewSpec::all(), 0);
        for (int f = 5; f <= 20; ++f) b->getCenterKnob()->setValueAtTime(f, 100. + f, ViewSpec::all(), 0);
        for (int f : {1, 10}) a->getCenterKnob()->setValueAtTime(f, 7., ViewSpec::all(), 1);
        const double bAt3 = b->getCenterKnob()->getValueAtTime(3, 0);
        clickButton(t.panel->getTrackButton(kAverage));
        ASSERT_EQ(t.panel->rowCount(), 3);
        const TrackMarkerPtr average = t.panel->getRowMarker(2);
        EXPECT_EQ(selectedOf(t), std::list<TrackMarkerPtr>{average});
        std::set<double> keys;
        average->getCenterKeyframes(&keys);
        std::set<double> every;
        for (int f = 1; f <= 20; ++f) every.insert(f);
        EXPECT_EQ(keys, every);
        EXPECT_DOUBLE_EQ(average->getCenterKnob()->getValueAtTime(3, 0), (6. + bAt3) / 2.);
        EXPECT_DOUBLE_EQ(average->getCenterKnob()->getValueAtTime(15, 0), (20. + 115.) / 2.);

        // Reset brings the tracks back to their defaults and keeps them selected.
        t.context->addTrackToSelection(a, kViewer);
        a->getOffsetKnob()->setValue(5., ViewSpec::all(), 0);
        clickButton(t.panel->getTrackButton(kReset));
        EXPECT_DOUBLE_EQ(a->getOffsetKnob()->getValue(0), 0.);
        EXPECT_EQ(selectedOf(t), (std::list<TrackMarkerPtr>{average, a}));

        // Sparse keys: every frame from the first x key to the last, the fraction kept; a y key does not widen it.
        clickButton(t.panel->getTrackButton(kAdd));
        const TrackMarkerPtr sparse = t.panel->getRowMarker(3);
        sparse->getCenterKnob()->setValueAtTime(1.5, 0., ViewSpec::all(), 0);
        sparse->getCenterKnob()->setValueAtTime(4.5, 30., ViewSpec::all(), 0);
        sparse->getCenterKnob()->setValueAtTime(30, 9., ViewSpec::all(), 1);
        t.context->clearSelection(kViewer);
        t.context->addTracksToSelection({sparse}, kViewer);
        clickButton(t.panel->getTrackButton(kAverage));
        ASSERT_EQ(t.panel->rowCount(), 5);
        const TrackMarkerPtr sampled = t.panel->getRowMarker(4);
        std::set<double> sampledKeys;
        sampled->getCenterKeyframes(&sampledKeys);
        EXPECT_EQ(sampledKeys, (std::set<double>{1.5, 2.5, 3.5, 4.5}));
        EXPECT_DOUBLE_EQ(sampled->getCenterKnob()->getValueAtTime(2.5, 0),
                         sparse->getCenterKnob()->getValueAtTime(2.5, 0));
        EXPECT_EQ(sampled->getCenterKnob()->getKeyFramesCount(ViewSpec(0), 1), 4);
        EXPECT_EQ(marks(app.firstInstance()).first, (std::vector<int>{1, 2, 3, 4})) << "the time line shows them";
        t.context->removeMarker(sampled);
        t.context->removeMarker(sparse);
        ASSERT_EQ(t.panel->rowCount(), 3);

        // Centres keyed far beyond any shot: the average is keyed where they are, at once, not on every frame between.
        clickButton(t.panel->getTrackButton(kAdd));
        clickButton(t.panel->getTrackButton(kAdd));
        ASSERT_EQ(t.panel->rowCount(), 5);
        const TrackMarkerPtr c = t.panel->getRowMarker(3);
        const TrackMarkerPtr d = t.panel->getRowMarker(4);
        c->getCenterKnob()->setValueAtTime(-1e8, 0., ViewSpec::all(), 0);
        c->getCenterKnob()->setValueAtTime(1e8, 10., ViewSpec::all(), 0);
        d->getCenterKnob()->setValueAtTime(0, 6., ViewSpec::all(), 0);
        d->getCenterKnob()->setValueAtTime(1e8, 2., ViewSpec::all(), 1);
        t.context->clearSelection(kViewer);
        t.context->addTracksToSelection({c, d}, kViewer);
        const double cAt0 = c->getCenterKnob()->getValueAtTime(0, 0);
        clickButton(t.panel->getTrackButton(kAverage));
        ASSERT_EQ(t.panel->rowCount(), 6);
        const TrackMarkerPtr far = t.panel->getRowMarker(5);
        std::set<double> farKeys;
        far->getCenterKeyframes(&farKeys);
        EXPECT_EQ(farKeys, (std::set<double>{-1e8, 0., 1e8}));
        EXPECT_DOUBLE_EQ(far->getCenterKnob()->getValueAtTime(-1e8, 0), (0. + 6.) / 2.);
        EXPECT_DOUBLE_EQ(far->getCenterKnob()->getValueAtTime(0, 0), (cAt0 + 6.) / 2.);
        EXPECT_DOUBLE_EQ(far->getCenterKnob()->getValueAtTime(1e8, 1), (c->getCenterKnob()->getValue(1) + 2.) / 2.);
        app.save(t.settings()->grab().toImage(), QStringLiteral("tracker_panel_keys"));
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

/// The pattern key buttons step the time line as playback does; landing on a key checks the readers' files and
/// refreshes their file parameters at the new frame, as a seek does.
TEST(TrackerPanel, AJumpToAPatternKeyChecksTheReadersFilesAsASeekDoes) {
    GuiApp program;
    const QString path = QString::fromStdString(program.home().file("plate.png"));
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(path));
    const int status = program.run({path}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        NodePtr reader;
        for (const NodePtr& n : instance->getProject()->getNodes()) {
            if (n->getPluginID() == kPluginIdRead) reader = n;
        }
        ASSERT_TRUE(reader);
        const auto file = std::dynamic_pointer_cast<KnobFile>(reader->getKnobByName("filename"));
        ASSERT_TRUE(file && file->evaluatesOnTimeChange());
        const auto readerItem = std::dynamic_pointer_cast<NodeGui>(reader->getNodeGui());
        ASSERT_TRUE(readerItem);
        readerItem->setVisibleSettingsPanel(true);
        int refreshes = 0;
        QObject counting;
        QObject::connect(file->getSignalSlotHandler().get(), &KnobSignalSlotHandler::valueChanged, &counting,
                         [&](ViewSpec, int, int reason) { refreshes += reason == eValueChangedReasonTimeChanged; });

        Tracker t = makeTracker(app);
        ASSERT_TRUE(t.panel);
        clickButton(t.panel->getTrackButton(kAdd));
        const TrackMarkerPtr track = t.panel->getRowMarker(0);
        ASSERT_TRUE(track);
        for (const int frame : {5, 12}) track->setUserKeyframe(frame);
        const TimeLinePtr timeline = instance->getTimeLine();
        timeline->seekFrame(1, false, nullptr, eTimelineChangeReasonUserSeek);
        EXPECT_FALSE(instance->checkAllReadersModificationDate(true)) << "the file's date is known";

        const struct {
            int button;
            int frame;
        } jumps[] = {{kNext, 5}, {kNext, 12}, {kPrevious, 5}};
        int seconds = 0;
        for (const auto& jump : jumps) {
            reloadThenChangeOnDisk(reader, file, path, seconds += 60);
            refreshes = 0;
            clickButton(static_cast<QAbstractButton*>(t.panel->getKeyframeBarWidget(jump.button)));
            ASSERT_EQ(timeline->currentFrame(), jump.frame);
            EXPECT_TRUE(readerMessage(reader).contains(QStringLiteral("has changed on disk"))) << "a jump to " << jump.frame;
            EXPECT_GT(refreshes, 0) << "a jump to " << jump.frame;
        }
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

/// A magnifier with no window whose strip shows the thumbnail of `key` wherever the pointer is (none by default), and
/// which counts the requests for a new picture of the magnified track.
class FakeMagnifier final : public TrackerMagnifierI {
public:
    int key = INT_MAX;
    int refreshes = 0;

    void refreshSelectedMarkerTexture() override { ++refreshes; }
    void makeMarkerKeyTexture(int, const TrackMarkerPtr&) override {}
    void removeMarkerKeyTexture(const TrackMarkerPtr&, int) override {}
    void removeAllMarkerKeyTextures(const TrackMarkerPtr&) override {}
    void onTrackImageRenderingFinished(QObject*) override {}
    void onKeyFrameImageRenderingFinished(QObject*) override {}
    bool computeSelectedMarkerCanonicalRect(RectD*) const override { return false; }
    bool isInsideSelectedMarkerTexture(const QPointF&) const override { return false; }
    bool isNearbySelectedMarkerTextureResizeAnchor(const QPointF&) const override { return false; }
    int isInsideKeyFrameTexture(double, const QPointF&, const QPointF&) const override { return key; }
};

/// Puts a fake magnifier into the tracker's interaction; null when the node has none.
std::shared_ptr<FakeMagnifier> fakeMagnifierFor(const Tracker& t) {
    const auto tracker = std::dynamic_pointer_cast<TrackerNode>(t.node->getEffectInstance());
    const auto interact = tracker ? std::dynamic_pointer_cast<TrackerNodeInteract>(tracker->getInteract()) : nullptr;
    if (!interact) return nullptr;
    auto magnifier = std::make_shared<FakeMagnifier>();
    interact->setMagnifier(magnifier);
    return magnifier;
}

/// A click on a key's thumbnail in the viewer moves the time line there without the checks of a seek; landing on the
/// key checks the readers' files on disk, as a seek does.
TEST(TrackerPanel, AClickOnAKeysThumbnailInTheViewerChecksTheReadersFilesAsASeekDoes) {
    GuiApp program;
    const QString path = QString::fromStdString(program.home().file("plate.png"));
    QImage plate(200, 100, QImage::Format_RGB32);
    plate.fill(QColor(40, 40, 40));
    ASSERT_TRUE(plate.save(path));
    const int status = program.run({path}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const QList<ViewerTab*> panes = instance->getGui()->findChildren<ViewerTab*>();
        ASSERT_FALSE(panes.isEmpty());
        ViewerGL* viewer = panes.front()->getViewer();
        NodePtr reader, viewerNode;
        for (const NodePtr& n : instance->getProject()->getNodes()) {
            if (n->isEffectViewer()) viewerNode = n;
            else if (n->getPluginID() == kPluginIdRead) reader = n;
        }
        ASSERT_TRUE(reader && viewerNode);
        const auto file = std::dynamic_pointer_cast<KnobFile>(reader->getKnobByName("filename"));
        ASSERT_TRUE(file);

        Tracker t = makeTracker(app);
        ASSERT_TRUE(t.panel);
        const auto strip = fakeMagnifierFor(t);
        ASSERT_TRUE(strip);
        t.node->connectInput(reader, 0);
        viewerNode->connectInput(t.node, 0);
        ASSERT_TRUE(app.waitFor([&] { return viewer->isVisible() && viewer->displayingImage(); }));
        clickButton(t.panel->getTrackButton(kAdd));
        ASSERT_EQ(t.panel->rowCount(), 1);
        t.panel->getRowMarker(0)->getCenterKnob()->setValues(150, 50, ViewSpec::all(), eValueChangedReasonPluginEdited);
        const TimeLinePtr timeline = instance->getTimeLine();
        timeline->seekFrame(1, false, nullptr, eTimelineChangeReasonUserSeek);
        EXPECT_FALSE(instance->checkAllReadersModificationDate(true)) << "the file's date is known";

        int seconds = 0;
        for (const int key : {5, 12, 5}) {
            reloadThenChangeOnDisk(reader, file, path, seconds += 60);
            strip->key = key;
            dragInViewer(viewer, {30, 30}, {30, 30});
            ASSERT_EQ(timeline->currentFrame(), key);
            EXPECT_TRUE(readerMessage(reader).contains(QStringLiteral("has changed on disk"))) << "a jump to " << key;
        }
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

TEST(TrackerPanel, ALongFractionOfTheKeyframeBarLeavesItsButtonsInANarrowBin) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t = makeTracker(app);
        ASSERT_TRUE(t.panel);
        NarrowBin bin(app);
        ASSERT_TRUE(bin.area && bin.splitter);
        clickButton(t.panel->getTrackButton(kAdd));
        const TrackMarkerPtr track = t.panel->getRowMarker(0);
        track->setUserKeyframe(10);
        track->setUserKeyframe(49);
        track->setUserKeyframe(60);
        auto* position = static_cast<SpinBox*>(t.panel->getKeyframeBarWidget(kPosition));
        // A position on a key stays whole, one between two keys keeps two decimals; either way the buttons at the
        // end of the bar lie inside the bin.
        const std::pair<int, const char*> cases[] = {{49, "2"}, {39, "1.74"}, {59, "2.91"}, {5, "1"}};
        for (const auto& [frame, shown] : cases) {
            ASSERT_TRUE(bin.settleAt(frame, position)) << frame;
            EXPECT_EQ(position->text().toStdString(), shown) << frame;
            for (int button : {kRemoveKey, kClearKeys}) {
                QWidget* w = t.panel->getKeyframeBarWidget(button);
                EXPECT_TRUE(bin.shows(w)) << frame << ": button " << button << " at " << bin.inView(w).x() << " of "
                                          << bin.area->viewport()->width();
            }
        }
        app.save(t.settings()->grab().toImage(), QStringLiteral("tracker_panel_narrow_fraction"));
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

/// Every edit of a track is part of the project: it leaves changes to save, so that closing asks first and an
/// auto-save keeps it.
TEST(TrackerPanel, EditsOfTracksLeaveChangesToSave) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t = makeTracker(app);
        ASSERT_TRUE(t.panel);
        clickButton(t.panel->getTrackButton(kAdd));
        const TrackMarkerPtr track = t.panel->getRowMarker(0);
        ASSERT_TRUE(track);
        const ProjectPtr project = app.firstInstance()->getProject();
        const std::string folder = program.home().file("");
        const auto saved = [&] {
            return project->saveProject(QString::fromStdString(folder), "tracks.oxp") && project->isSaveUpToDate();
        };
        const auto click = [&](int index) {
            clickButton(static_cast<QAbstractButton*>(t.panel->getKeyframeBarWidget(index)));
        };
        const struct {
            const char* what;
            std::function<void()> edit;
        } edits[] = {
            {"label", [&] { t.panel->getItemAt(0, 1)->setData(Qt::DisplayRole, QStringLiteral("corner")); }},
            {"centre", [&] { t.panel->getItemAt(0, 3)->setData(Qt::DisplayRole, 42.); }},
            {"enabled", [&] { QTest::mouseClick(t.panel->getView()->cellWidget(0, 0)->findChild<AnimatedCheckBox*>(),
                                                Qt::LeftButton); }},
            {"motion model", [&] { qobject_cast<ComboBox*>(t.panel->getView()->cellWidget(0, 2))->setCurrentIndex(3); }},
            {"add key", [&] { click(kAddKey); }},
            {"remove key", [&] { click(kRemoveKey); }},
            {"clear keys", [&] { track->setUserKeyframe(8); ASSERT_TRUE(saved()); click(kClearKeys); }},
            {"reset", [&] { clickButton(t.panel->getTrackButton(kReset)); }},
            {"average", [&] { clickButton(t.panel->getTrackButton(kAverage)); }},
            // The same edits made by the viewer's overlay or by a script.
            {"centre elsewhere", [&] { track->getCenterKnob()->setValue(7., ViewSpec::all(), 1); }},
            {"pattern key elsewhere", [&] { track->setUserKeyframe(30); }},
            {"label elsewhere", [&] { track->setLabel("far corner"); }},
        };
        for (const auto& edit : edits) {
            ASSERT_TRUE(saved()) << edit.what;
            edit.edit();
            EXPECT_FALSE(project->isSaveUpToDate()) << edit.what;
        }
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

/// Marks every text of the panel's own translation context, so that a test sees which texts go through it.
class MarkingTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* text, const char* /*disambiguation*/,
                      int /*n*/) const override {
        return QByteArray(context) == "TrackerPanel" ? QStringLiteral("<%1>").arg(QString::fromUtf8(text)) : QString();
    }
    bool isEmpty() const override { return false; }
};

TEST(TrackerPanel, EveryTextButPlusAndMinusIsTranslated) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        MarkingTranslator translator;
        QCoreApplication::installTranslator(&translator);
        Tracker t = makeTracker(app);
        ASSERT_TRUE(t.panel);
        clickButton(t.panel->getTrackButton(kAdd));
        QStringList labels;
        for (ClickableLabel* label : t.panel->findChildren<ClickableLabel*>()) labels << label->text();
        labels.sort();
        EXPECT_EQ(labels, (QStringList{QStringLiteral("<Track keyframe:>"), QStringLiteral("<of>")}));
        EXPECT_EQ(t.panel->getTrackButton(kAdd)->text(), QStringLiteral("+"));
        EXPECT_EQ(t.panel->getTrackButton(kRemove)->text(), QStringLiteral("-"));
        EXPECT_EQ(t.panel->getTrackButton(kReset)->text(), QStringLiteral("<Reset>"));
        EXPECT_EQ(t.panel->getTrackButton(kAverage)->text(), QStringLiteral("<Average>"));
        EXPECT_EQ(t.panel->getView()->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("<Center X>"));
        std::vector<QWidget*> tipped;
        for (int i = 0; i < 7; ++i) tipped.push_back(t.panel->getKeyframeBarWidget(i));
        for (int i = kAdd; i <= kAverage; ++i) tipped.push_back(t.panel->getTrackButton(i));
        for (QWidget* widget : tipped) {
            EXPECT_TRUE(widget->toolTip().contains(QStringLiteral("&lt;"))) << widget->toolTip().toStdString();
        }
        for (int column : {0, 1}) {
            EXPECT_TRUE(t.panel->getItemAt(0, column)->data(Qt::ToolTipRole).toString().contains(QStringLiteral("&lt;")))
                << column;
        }
        QCoreApplication::removeTranslator(&translator);
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

TEST(TrackerPanel, ValueCellsShowSixDecimalsOverTheColourOfTheirAnimation) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t = makeTracker(app);
        ASSERT_TRUE(t.panel);
        clickButton(t.panel->getTrackButton(kAdd));
        const TrackMarkerPtr track = t.panel->getRowMarker(0);
        app.firstInstance()->getTimeLine()->seekFrame(6, false, nullptr, eTimelineChangeReasonOtherSeek);
        // At frame 6: "Center X" on a key, "Center Y" between two, "Offset X" not animated.
        const KnobDoublePtr center = track->getCenterKnob();
        center->setValueAtTime(6, 3., ViewSpec::all(), 0);
        center->setValueAtTime(1, 3., ViewSpec::all(), 1);
        center->setValueAtTime(11, 9., ViewSpec::all(), 1);
        track->getOffsetKnob()->setValue(12345.5, ViewSpec::all(), 0);
        t.context->clearSelection(kViewer);

        TableView* view = t.panel->getView();
        QAbstractItemDelegate* delegate = view->itemDelegate();
        const SettingsPtr settings = appPTR->getCurrentSettings();
        const auto colourOf = [](void (Settings::*getter)(double*, double*, double*) const, const Settings& s) {
            double r = 0, g = 0, b = 0;
            (s.*getter)(&r, &g, &b);
            return QColor::fromRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.));
        };
        // What the table shows, at the right end of each cell, where no digit is.
        const auto background = [&](int column) {
            view->viewport()->repaint();
            const QImage shown = view->viewport()->grab().toImage();
            const QRect cell = view->visualRect(view->model()->index(0, column));
            return shown.pixelColor(cell.right() - 2, cell.center().y());
        };
        const QColor blank = background(5);
        EXPECT_NE(blank.name(), colourOf(&Settings::getKeyframeColor, *settings).name());
        EXPECT_EQ(background(3).name(), colourOf(&Settings::getKeyframeColor, *settings).name()) << "on a key";
        EXPECT_EQ(background(4).name(), colourOf(&Settings::getInterpolatedColor, *settings).name()) << "between keys";
        t.context->addTrackToSelection(track, kViewer);
        EXPECT_EQ(background(3).name(), view->palette().color(QPalette::Active, QPalette::Highlight).name())
            << "a selected row shows the highlight, whatever the animation";

        // The cell is as wide as what it paints.
        QStyleOptionViewItem plain;
        plain.initFrom(view);
        const QSize hint = delegate->sizeHint(plain, view->model()->index(0, 5));
        EXPECT_GE(hint.width(), view->fontMetrics().horizontalAdvance(QStringLiteral("12345.500000")) + 5);
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

TEST(TrackerPanel, AverageWarnsWithoutASelectionAndStandsAtTheMeanOfTracksWithoutCentreKeys) {
    GuiApp program;
    QStringList warnings;
    program.whenModal = [&](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            warnings << box->windowTitle() + QStringLiteral(": ") + box->text();
            box->accept();
        }
    };
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t;
        ASSERT_NO_FATAL_FAILURE(makeTrackerWithTwoTracks(app, t));
        const TrackMarkerPtr a = t.panel->getRowMarker(0);
        const TrackMarkerPtr b = t.panel->getRowMarker(1);

        // With no track selected there is nothing to average: it says so and makes no track.
        t.context->clearSelection(kViewer);
        clickButton(t.panel->getTrackButton(kAverage));
        app.waitFor([&] { return !warnings.isEmpty(); }, 2000);
        EXPECT_EQ(warnings, QStringList{QStringLiteral("Average: No tracks selected")});
        EXPECT_EQ(t.panel->rowCount(), 2);
        a->getCenterKnob()->setValues(10., 20., ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
        b->getCenterKnob()->setValues(30., 60., ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
        t.context->addTracksToSelection({a, b}, kViewer);
        clickButton(t.panel->getTrackButton(kAverage));
        ASSERT_EQ(t.panel->rowCount(), 3);
        const KnobDoublePtr average = t.panel->getRowMarker(2)->getCenterKnob();
        EXPECT_DOUBLE_EQ(average->getValue(0), 20.);
        EXPECT_DOUBLE_EQ(average->getValue(1), 40.);
        EXPECT_FALSE(average->isAnimated(0) || average->isAnimated(1));
        EXPECT_DOUBLE_EQ(t.panel->getItemAt(2, 4)->data(Qt::DisplayRole).toDouble(), 40.) << "and its cells show it";

        // Centres at the ends of what a number holds average to those ends, standing still or keyed.
        constexpr double kMax = std::numeric_limits<double>::max();
        for (const bool keyed : {false, true}) {
            for (const TrackMarkerPtr& track : {a, b}) {
                const KnobDoublePtr center = track->getCenterKnob();
                if (keyed) {
                    center->setValueAtTime(1, kMax, ViewSpec::all(), 0);
                    center->setValueAtTime(1, -kMax, ViewSpec::all(), 1);
                } else {
                    center->setValues(kMax, -kMax, ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
                }
            }
            t.context->clearSelection(kViewer);
            t.context->addTracksToSelection({a, b}, kViewer);
            clickButton(t.panel->getTrackButton(kAverage));
            const KnobDoublePtr extreme = t.panel->getRowMarker(t.panel->rowCount() - 1)->getCenterKnob();
            EXPECT_EQ(extreme->isAnimated(0), keyed);
            EXPECT_DOUBLE_EQ(extreme->getValueAtTime(1, 0), kMax) << keyed;
            EXPECT_DOUBLE_EQ(extreme->getValueAtTime(1, 1), -kMax) << keyed;
        }
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

TEST(TrackerPanel, ACloneReplacesTheMarksOfAShownTrackOnly) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Tracker t;
        ASSERT_NO_FATAL_FAILURE(makeTrackerWithTwoTracks(app, t));
        const TrackMarkerPtr shown = t.panel->getRowMarker(0);
        const TrackMarkerPtr source = t.panel->getRowMarker(1);
        shown->setUserKeyframe(2);
        shown->getCenterKnob()->setValueAtTime(3, 1., ViewSpec::all(), 0);
        source->setUserKeyframe(8);
        source->getCenterKnob()->setValueAtTime(9.5, 1., ViewSpec::all(), 0);
        t.context->clearSelection(kViewer);
        t.context->addTrackToSelection(shown, kViewer);
        using Marks = std::pair<std::vector<int>, std::vector<int>>;
        EXPECT_EQ(marks(instance), (Marks{{3}, {2}}));
        shown->clone(*source);
        EXPECT_EQ(marks(instance), (Marks{{9}, {8}}));
        EXPECT_EQ(static_cast<SpinBox*>(t.panel->getKeyframeBarWidget(kCount))->text(), QStringLiteral("1"));
        // A track that is not shown marks nothing, before or after its copy.
        source->clone(*shown);
        EXPECT_EQ(marks(instance), (Marks{{9}, {8}}));
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

TEST(TrackerPanel, PresetsGiveTheTrackerTheirTracksInPlaceOfItsOwnAndUndoGivesItsOwnBack) {
    GuiApp program;
    program.whenModal = [](QWidget* dialog) { QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection); };
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t;
        ASSERT_NO_FATAL_FAILURE(makeTrackerWithTwoTracks(app, t));
        t.panel->getRowMarker(0)->getCenterKnob()->setValues(10, 20, ViewSpec::all(), eValueChangedReasonPluginEdited);
        const std::string path = app.home().path() + "/tracks";
        ASSERT_TRUE(exportNodePresets(t.item, path));

        // The tracker moves on: a third track, and the first one elsewhere.
        clickButton(t.panel->getTrackButton(kAdd));
        t.panel->getRowMarker(0)->getCenterKnob()->setValues(30, 40, ViewSpec::all(), eValueChangedReasonPluginEdited);
        const auto names = [&] {
            std::vector<TrackMarkerPtr> tracks;
            t.context->getAllMarkers(&tracks);
            std::vector<std::string> out;
            for (const TrackMarkerPtr& track : tracks) out.push_back(track->getScriptName_mt_safe());
            return out;
        };
        const auto rows = [&] {
            std::vector<std::string> out;
            for (int row = 0; row < t.panel->rowCount(); ++row)
                out.push_back(t.panel->getItemAt(row, 2)->text().toStdString());
            return out;
        };
        const auto firstCentre = [&] {
            std::vector<TrackMarkerPtr> tracks;
            t.context->getAllMarkers(&tracks);
            const KnobDoublePtr center = tracks.empty() ? KnobDoublePtr() : tracks.front()->getCenterKnob();
            return center ? QPointF(center->getValue(0), center->getValue(1)) : QPointF(-1, -1);
        };
        using Names = std::vector<std::string>;
        ASSERT_EQ(names(), (Names{"track1", "track2", "track3"}));
        const TrackMarkerPtr own = t.panel->getRowMarker(0);

        ASSERT_TRUE(importNodePresets(t.item, path + ".oxs", t.settings()));
        EXPECT_EQ(names(), (Names{"track1", "track2"})) << "the presets' tracks replace the tracker's";
        EXPECT_EQ(rows(), names()) << "and the table lists them";
        EXPECT_EQ(firstCentre(), QPointF(10, 20));

        QUndoStack* history = t.settings()->getUndoStack().get();
        history->undo();
        EXPECT_EQ(names(), (Names{"track1", "track2", "track3"}));
        EXPECT_EQ(rows(), names());
        EXPECT_EQ(firstCentre(), QPointF(30, 40));
        EXPECT_EQ(t.panel->getRowMarker(0), own) << "the very tracks come back, with whatever follows them";
        history->redo();
        EXPECT_EQ(names(), (Names{"track1", "track2"}));
        EXPECT_EQ(rows(), names());
        EXPECT_EQ(firstCentre(), QPointF(10, 20));

        // A track that a script takes away between the steps stays away, of the presets' tracks and of its own.
        const auto takeAway = [&](std::size_t index) {
            std::vector<TrackMarkerPtr> tracks;
            t.context->getAllMarkers(&tracks);
            ASSERT_LT(index, tracks.size());
            t.context->removeMarker(tracks[index]);
        };
        takeAway(1);
        history->undo();
        EXPECT_EQ(names(), (Names{"track1", "track2", "track3"}));
        history->redo();
        EXPECT_EQ(names(), (Names{"track1"}));
        history->undo();
        takeAway(2);
        history->redo();
        history->undo();
        EXPECT_EQ(names(), (Names{"track1", "track2"}));
        EXPECT_EQ(rows(), names());
        history->redo();
        EXPECT_EQ(names(), (Names{"track1"}));
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

TEST(TrackerPanel, ResetIsOneStepThatUndoTakesBackWithTheTracksKeys) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t = makeTracker(app);
        ASSERT_TRUE(t.panel);
        clickButton(t.panel->getTrackButton(kAdd));
        const TrackMarkerPtr track = t.panel->getRowMarker(0);
        ASSERT_TRUE(track);
        const KnobDoublePtr center = track->getCenterKnob();
        center->setValueAtTime(1, 10., ViewSpec::all(), 0);
        center->setValueAtTime(5, 50., ViewSpec::all(), 0);
        track->setUserKeyframe(3);
        QUndoStack* history = t.settings()->getUndoStack().get();
        const int before = history->index();
        const TimeLinePtr timeline = app.firstInstance()->getTimeLine();
        timeline->seekFrame(3, false, nullptr, eTimelineChangeReasonOtherSeek);
        const double atReset = center->getValueAtTime(3, 0);

        clickButton(t.panel->getTrackButton(kReset));
        EXPECT_FALSE(center->hasAnimation());
        EXPECT_DOUBLE_EQ(center->getValue(0), atReset) << "the centre stays where it was at the frame";
        EXPECT_FALSE(track->isUserKeyframe(3));
        ASSERT_EQ(history->index(), before + 1) << "the reset is a step";
        EXPECT_EQ(selectedOf(t), std::list<TrackMarkerPtr>{track});

        history->undo();
        EXPECT_TRUE(center->hasAnimation());
        EXPECT_DOUBLE_EQ(center->getValueAtTime(1, 0), 10.);
        EXPECT_DOUBLE_EQ(center->getValueAtTime(5, 0), 50.);
        EXPECT_TRUE(track->isUserKeyframe(3));
        EXPECT_EQ(selectedOf(t), std::list<TrackMarkerPtr>{track});
        EXPECT_DOUBLE_EQ(t.panel->getItemAt(0, 3)->data(Qt::DisplayRole).toDouble(), center->getValue(0))
            << "the cells show what came back";
        // Redone at another frame, the reset gives what it gave the first time.
        timeline->seekFrame(5, false, nullptr, eTimelineChangeReasonOtherSeek);
        history->redo();
        EXPECT_FALSE(center->hasAnimation());
        EXPECT_FALSE(track->isUserKeyframe(3));
        EXPECT_DOUBLE_EQ(center->getValue(0), atReset);
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

/// A track that a script took out of the tracker after a reset is not selected again by the reset's undo or redo:
/// the selection holds the tracker's own tracks only, and "-" then takes out the one the user selected.
TEST(TrackerPanel, UndoAndRedoOfAResetSelectNoTrackThatLeftTheTracker) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t;
        ASSERT_NO_FATAL_FAILURE(makeTrackerWithTwoTracks(app, t));
        const TrackMarkerPtr gone = t.panel->getRowMarker(0);
        const TrackMarkerPtr kept = t.panel->getRowMarker(1);
        t.context->clearSelection(kViewer);
        t.context->addTracksToSelection({gone, kept}, kViewer);
        clickButton(t.panel->getTrackButton(kReset));
        t.context->removeMarker(gone);
        ASSERT_EQ(t.panel->rowCount(), 1);
        QUndoStack* history = t.settings()->getUndoStack().get();
        for (const bool undo : {true, false}) {
            undo ? history->undo() : history->redo();
            EXPECT_TRUE(selectedOf(t) == std::list<TrackMarkerPtr>{kept}) << selectedOf(t).size() << " selected, " << undo;
            EXPECT_EQ(selectedRows(t), std::set<int>{0}) << undo;
        }
        clickButton(t.panel->getTrackButton(kRemove));
        EXPECT_EQ(t.panel->rowCount(), 0);
        EXPECT_TRUE(selectedOf(t).empty());
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

/// The point tracker's ID builds an OldTracker, the private node of a pattern-matching track, until `refusePointTracker` is set.
bool refusePointTracker = false;
EffectInstancePtr buildPointTracker(const NodePtr& node) {
    if (node && refusePointTracker) throw std::runtime_error("no point tracker");
    return OldTracker::build(node);
}

/// Puts that point tracker before the bundled one, under the point tracker's ID.
bool registerPointTracker() {
    PluginDescription description;
    description.id = kPluginIdOfxPointTracker;
    description.label = QStringLiteral("OldTracker");
    description.grouping = QStringList{"Tests"};
    description.majorVersion = 99;
    description.buildEffect = &buildPointTracker;
    return appPTR->registerPlugin(description);
}

TEST(TrackerPanel, ResetOfAPatternMatchingTrackNeedsNoPrivateNodeOfItsOwnToUndoFrom) {
    GuiApp program;
    program.whenModal = [](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) box->accept();
    };
    refusePointTracker = false;
    const int status = program.run({}, [&](GuiApp& app) {
        ASSERT_TRUE(registerPointTracker());
        Tracker t = makeTracker(app);
        ASSERT_TRUE(t.panel);
        TrackerContextSerialization record;
        TrackSerialization saved;
        saved.isPatternMatching = true;
        saved.scriptName = "matched";
        record.tracks.push_back(saved);
        t.context->load(record);
        const TrackMarkerPtr track = t.context->getMarkerByName("matched");
        ASSERT_TRUE(track && track->isPatternMatching());
        ASSERT_TRUE(std::dynamic_pointer_cast<TrackMarkerPM>(track)->getPrivateNode());
        const KnobDoublePtr center = track->getCenterKnob();
        center->setValueAtTime(1, 10., ViewSpec::all(), 0);
        center->setValueAtTime(5, 50., ViewSpec::all(), 0);
        track->setUserKeyframe(3);
        t.context->addTracksToSelection({track}, kViewer);
        QUndoStack* history = t.settings()->getUndoStack().get();
        const int before = history->index();

        // Once the plug-in can make no node, the reset still happens, and undo gives the track back.
        refusePointTracker = true;
        clickButton(t.panel->getTrackButton(kReset));
        EXPECT_FALSE(center->hasAnimation());
        EXPECT_FALSE(track->isUserKeyframe(3));
        ASSERT_EQ(history->index(), before + 1);
        history->undo();
        EXPECT_DOUBLE_EQ(center->getValueAtTime(1, 0), 10.);
        EXPECT_DOUBLE_EQ(center->getValueAtTime(5, 0), 50.);
        EXPECT_TRUE(track->isUserKeyframe(3));
        EXPECT_EQ(t.context->getMarkerByName("matched"), track);
        refusePointTracker = false;
        t.dock();
    });
    refusePointTracker = false;
    EXPECT_EQ(status, 0);
}

TEST(TrackerPanel, PresetsWithATrackThatCannotBeMadeAreRefusedAndLeaveTheTracksAsTheyWere) {
    GuiApp program;
    QString errors;
    program.whenModal = [&](QWidget* dialog) {
        errors += dialog->windowTitle() + "|";
        for (QObject* child : dialog->findChildren<QObject*>()) errors += child->property("text").toString();
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    };
    refusePointTracker = false;
    const int status = program.run({}, [&](GuiApp& app) {
        ASSERT_TRUE(registerPointTracker());
        Tracker t = makeTracker(app);
        ASSERT_TRUE(t.panel);
        clickButton(t.panel->getTrackButton(kAdd));
        const auto tracks = [&] {
            std::vector<TrackMarkerPtr> all;
            t.context->getAllMarkers(&all);
            return all;
        };
        const std::vector<TrackMarkerPtr> before = tracks();
        ASSERT_EQ(before.size(), 1u);

        // Presets of this tracker holding a plain track, then a pattern-matching one.
        std::list<NodeSerializationPtr> records;
        t.item->serializeInternal(&records);
        ASSERT_EQ(records.size(), 1u);
        auto saved = std::make_shared<TrackerContextSerialization>();
        TrackSerialization plain, matched;
        plain.scriptName = "plain";
        matched.scriptName = "matched";
        matched.isPatternMatching = true;
        saved->tracks = {plain, matched};
        records.front()->trackerContext = saved;
        const std::string path = app.home().path() + "/tracks.oxs";
        writeNodePresets(path, records);

        // Once the plug-in can make no node, neither a load of the tracks nor the presets add any of them; the
        // presets are refused with the reason, and leave no step.
        refusePointTracker = true;
        EXPECT_ANY_THROW(t.context->load(*saved));
        EXPECT_EQ(tracks(), before);
        QUndoStack* history = t.settings()->getUndoStack().get();
        const int steps = history->count();
        EXPECT_FALSE(importNodePresets(t.item, path, t.settings()));
        EXPECT_TRUE(errors.contains("no point tracker")) << errors.toStdString();
        EXPECT_EQ(tracks(), before);
        EXPECT_EQ(t.panel->getRowMarker(0), before.front());
        EXPECT_FALSE(t.panel->getRowMarker(1));
        EXPECT_EQ(history->count(), steps);

        // With the plug-in back, the same presets bring both tracks, in one step that undo takes back.
        refusePointTracker = false;
        ASSERT_TRUE(importNodePresets(t.item, path, t.settings()));
        std::vector<std::string> names;
        for (const TrackMarkerPtr& track : tracks()) names.push_back(track->getScriptName_mt_safe());
        EXPECT_EQ(names, (std::vector<std::string>{"plain", "matched"}));
        ASSERT_EQ(history->count(), steps + 1);
        history->undo();
        EXPECT_EQ(tracks(), before);
        t.dock();
    });
    refusePointTracker = false;
    EXPECT_EQ(status, 0);
}

TEST(TrackerPanel, ALabelGivenByAScriptShowsInTheTable) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t = makeTracker(app);
        ASSERT_TRUE(t.panel);
        clickButton(t.panel->getTrackButton(kAdd));
        const TrackMarkerPtr track = t.panel->getRowMarker(0);
        ASSERT_TRUE(track);
        track->setLabel("Left corner");
        app.wait(20);
        EXPECT_EQ(t.panel->getItemAt(0, 1)->text(), QStringLiteral("Left corner"));
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

/// A script keeps a handle to a track that "-" took out, and renames it: the tracker's attributes stay those of the
/// tracks in its list (a new track has taken the old name meanwhile), and undo brings the track back under its new one.
TEST(TrackerPanel, AScriptsRenameOfATrackTakenOutLeavesTheTrackersAttributesToItsTracks) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t = makeTracker(app);
        ASSERT_TRUE(t.panel);
        clickButton(t.panel->getTrackButton(kAdd));
        const TrackMarkerPtr removed = t.panel->getRowMarker(0);
        ASSERT_TRUE(removed);
        clickButton(t.panel->getTrackButton(kRemove));
        ASSERT_EQ(t.panel->rowCount(), 0);
        std::unique_ptr<Scripting::Track> made(Scripting::Tracker(t.context).createTrack());
        ASSERT_TRUE(made);
        ASSERT_EQ(made->getScriptName(), QStringLiteral("track1")) << "the name that the removed track left";
        Scripting::Track(removed).setScriptName(QStringLiteral("side"));
        const std::string tracker = "app1." + t.node->getScriptName() + ".tracker";
        Python::ScriptResult result = Python::runScript("assert " + tracker + ".track1.getScriptName() == 'track1'\n" +
                                                        "assert not hasattr(" + tracker + ", 'side')\n");
        EXPECT_TRUE(result.succeeded()) << result.error;

        t.settings()->getUndoStack()->undo();
        ASSERT_EQ(t.panel->rowCount(), 2);
        result = Python::runScript("assert " + tracker + ".track1.getScriptName() == 'track1'\n" + "assert " +
                                   tracker + ".side.getScriptName() == 'side'\n");
        EXPECT_TRUE(result.succeeded()) << result.error;
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

/// The tracker's "Enabled" and "Motion model" show the selected track's own; an edit in the table's box or menu, which
/// selects that track first, shows there too.
TEST(TrackerPanel, TheTablesEnabledBoxAndMotionModelShowInTheTrackersPerTrackParameters) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t;
        ASSERT_NO_FATAL_FAILURE(makeTrackerWithTwoTracks(app, t));
        const TrackMarkerPtr first = t.panel->getRowMarker(0);
        const TrackMarkerPtr second = t.panel->getRowMarker(1);
        const KnobBoolPtr shownEnabled = t.context->params().perTrackEnabled();
        const KnobChoicePtr shownModel = t.context->params().perTrackMotionModel();
        ASSERT_TRUE(first && second && shownEnabled && shownModel);
        TableView* view = t.panel->getView();

        // The first row's box, while the second track is selected.
        ASSERT_EQ(selectedOf(t), std::list<TrackMarkerPtr>{second});
        QTest::mouseClick(view->cellWidget(0, 0)->findChild<AnimatedCheckBox*>(), Qt::LeftButton);
        ASSERT_EQ(selectedOf(t), std::list<TrackMarkerPtr>{first});
        ASSERT_FALSE(first->isEnabled(first->getCurrentTime()));
        EXPECT_FALSE(shownEnabled->getValue(0)) << "the box unchecked shows unchecked";

        // The second row's menu, while the first track is selected.
        qobject_cast<ComboBox*>(view->cellWidget(1, 2))->setCurrentIndex(3);
        ASSERT_EQ(selectedOf(t), std::list<TrackMarkerPtr>{second});
        ASSERT_EQ(second->getMotionModelKnob()->getValue(0), 3);
        EXPECT_EQ(shownModel->getValue(0), 3);
        EXPECT_TRUE(shownEnabled->getValue(0)) << "the second track is enabled";
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

/// The table starts no drags, so a drag that ends over it (rows of another table of the program, or of another
/// program) has none of its rows to move: each row still shows its own track, with its box and its menu.
TEST(TrackerPanel, ADropOnTheTableLeavesEachRowWithItsTrack) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t = makeTracker(app);
        ASSERT_TRUE(t.panel);
        for (int i = 0; i < 3; ++i) clickButton(t.panel->getTrackButton(kAdd));
        clickRow(t, 0);
        TableView* view = t.panel->getView();
        QMimeData rows;
        rows.setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), QByteArray("rows"));
        const QRect last = view->visualItemRect(t.panel->getItemAt(2, 1));
        const QPoint below(last.center().x(), last.bottom() - 1);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(below, actions, &rows, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        EXPECT_FALSE(enter.isAccepted());
        QDragMoveEvent move(below, actions, &rows, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QDropEvent drop(below, actions, &rows, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        EXPECT_FALSE(drop.isAccepted());

        std::vector<TrackMarkerPtr> tracks;
        t.context->getAllMarkers(&tracks);
        ASSERT_EQ(tracks.size(), 3u);
        for (int row = 0; row < 3; ++row) {
            ASSERT_TRUE(view->item(row, 1)) << row;
            EXPECT_EQ(view->item(row, 1)->text().toStdString(), tracks[row]->getLabel()) << row;
            EXPECT_EQ(t.panel->getRowMarker(row), tracks[row]) << row;
            EXPECT_TRUE(view->cellWidget(row, 0) && view->cellWidget(row, 2)) << row;
        }
        // A click on a row still selects the track that it shows.
        clickRow(t, 2);
        EXPECT_EQ(selectedOf(t), std::list<TrackMarkerPtr>{tracks[2]});
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

/// A tracking run, a script or the curve editor may change a track between a step of the panel and its undo: undo and
/// redo take back and give again what the step changed, and leave what the others set since (keys at other frames,
/// values of parameters that the step did not touch).
TEST(TrackerPanel, UndoAndRedoOfAPanelStepLeaveWhatWasSetOnTheTrackSince) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t;
        ASSERT_NO_FATAL_FAILURE(makeTrackerWithTwoTracks(app, t));
        const TrackMarkerPtr track = t.panel->getRowMarker(0);
        const KnobDoublePtr center = track->getCenterKnob();
        const KnobDoublePtr offset = track->getOffsetKnob();
        const auto stack = t.settings()->getUndoStack();
        const TimeLinePtr timeline = app.firstInstance()->getTimeLine();
        const auto userKeys = [&] {
            std::set<int> keys;
            track->getUserKeyframes(&keys);
            return keys;
        };
        const auto centerKeys = [&] {
            std::set<double> keys;
            track->getCenterKeyframes(&keys);
            return keys;
        };

        // A value typed at frame 1, then a run that keys the centre on the next frames and a script's offset.
        t.panel->getItemAt(0, 3)->setData(Qt::DisplayRole, 120.5);
        for (int frame = 2; frame <= 4; ++frame) {
            center->setValueAtTime(frame, 10. * frame, ViewSpec::all(), 0);
            center->setValueAtTime(frame, 5. * frame, ViewSpec::all(), 1);
        }
        offset->setValue(3., ViewSpec::all(), 0);
        for (const bool undo : {true, false}) {
            undo ? stack->undo() : stack->redo();
            EXPECT_EQ(centerKeys(), (std::set<double>{2, 3, 4})) << undo;
            EXPECT_DOUBLE_EQ(center->getValueAtTime(3, 0), 30.) << undo;
            EXPECT_DOUBLE_EQ(center->getValueAtTime(3, 1), 15.) << undo;
            EXPECT_DOUBLE_EQ(offset->getValue(0), 3.) << undo;
        }

        // A pattern key added from the bar, then one a script sets at another frame.
        t.context->addTracksToSelection({track}, kViewer);
        timeline->seekFrame(12, false, nullptr, eTimelineChangeReasonOtherSeek);
        clickButton(static_cast<QAbstractButton*>(t.panel->getKeyframeBarWidget(kAddKey)));
        ASSERT_EQ(userKeys(), std::set<int>{12});
        track->setUserKeyframe(30);
        stack->undo();
        EXPECT_EQ(userKeys(), std::set<int>{30});
        stack->redo();
        EXPECT_EQ(userKeys(), (std::set<int>{12, 30}));

        // A click on the enabled box, then a key that a script sets on the switch.
        auto* box = t.panel->getView()->cellWidget(0, 0)->findChild<AnimatedCheckBox*>();
        ASSERT_TRUE(box);
        QTest::mouseClick(box, Qt::LeftButton);
        const KnobIPtr enabled = track->getEnabledKnob();
        std::dynamic_pointer_cast<KnobBool>(enabled)->setValueAtTime(30, true, ViewSpec::all(), 0);
        for (const bool undo : {true, false}) {
            undo ? stack->undo() : stack->redo();
            const KeyFrameSet keys = enabled->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe();
            ASSERT_EQ(keys.size(), 1u) << undo;
            EXPECT_EQ(keys.begin()->getTime(), 30.) << undo;
        }

        // A rename in the table, then a script's rename of the same track: undo and redo leave the script's names.
        t.panel->getItemAt(0, 1)->setData(Qt::DisplayRole, QStringLiteral("typed"));
        ASSERT_EQ(track->getScriptName_mt_safe(), "typed");
        track->setLabel("scripted");
        track->setScriptName("scripted");
        for (const bool undo : {true, false}) {
            undo ? stack->undo() : stack->redo();
            EXPECT_EQ(track->getLabel(), "scripted") << undo;
            EXPECT_EQ(track->getScriptName_mt_safe(), "scripted") << undo;
            EXPECT_EQ(t.panel->getItemAt(0, 1)->data(Qt::DisplayRole).toString(), QStringLiteral("scripted")) << undo;
        }

        // A reset, then a run that keys the track again: undo brings back what the reset took and keeps the run's keys.
        clickButton(t.panel->getTrackButton(kReset));
        ASSERT_TRUE(centerKeys().empty());
        center->setValueAtTime(50, 1., ViewSpec::all(), 0);
        track->setUserKeyframe(60);
        stack->undo();
        EXPECT_EQ(centerKeys(), (std::set<double>{2, 3, 4, 50}));
        EXPECT_EQ(userKeys(), (std::set<int>{12, 30, 60}));
        stack->redo();
        EXPECT_EQ(centerKeys(), std::set<double>{50});
        EXPECT_EQ(userKeys(), std::set<int>{60});
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

/// Counts how often the table measures a cell.
class CountingDelegate : public TrackerTableItemDelegate {
public:
    using TrackerTableItemDelegate::TrackerTableItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++measured;
        return TrackerTableItemDelegate::sizeHint(option, index);
    }
    mutable int measured = 0;
};

/// Tracks that come by the hundred (a script, an undone removal) each get their row without the table measuring all
/// its rows for every cell made, which held the window for a minute over 600 tracks; the columns fit their contents
/// once the window lays out.
TEST(TrackerPanel, TracksAddedToALongTableGetTheirRowsWithoutMeasuringTheTableForEachCell) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t = makeTracker(app);
        ASSERT_TRUE(t.panel);
        for (int i = 0; i < 200; ++i) t.context->createMarker();
        TableView* view = t.panel->getView();
        auto* counting = new CountingDelegate(view, t.panel);
        view->setItemDelegate(counting);
        // The table lays out its first rows before the count starts; the rows added next are made in one go, with
        // nothing from the event loop in between, so what the count then holds is theirs alone.
        app.settle();
        counting->measured = 0;
        constexpr int added = 20;
        for (int i = 0; i < added; ++i) t.context->createMarker();
        ASSERT_EQ(t.panel->rowCount(), 200 + added);
        EXPECT_LT(counting->measured, added * 8 * 4) << "the other rows are not measured for each new cell";
        // The label column fits the longest label, one of a new row.
        t.panel->getRowMarker(200 + added - 1)->setLabel("a label longer than any of the others");
        const auto* measure = static_cast<const QAbstractItemView*>(view);
        EXPECT_TRUE(app.waitFor([&] { return view->header()->sectionSize(1) >= measure->sizeHintForColumn(1); }, 2000))
            << view->header()->sectionSize(1) << " " << measure->sizeHintForColumn(1);
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

/// What the tracks hold, in the context's order: names, labels, pattern keys, and each parameter that the panel edits
/// with its value and keys.
std::string tracksState(const TrackerContextPtr& context) {
    std::ostringstream out;
    std::vector<TrackMarkerPtr> tracks;
    context->getAllMarkers(&tracks);
    const auto knob = [&](const char* name, const KnobIPtr& k) {
        out << " " << name << ":";
        if (!k) return;
        for (int d = 0; d < k->getDimension(); ++d) {
            out << "[";
            // The value that shows without keys; with keys, the keys alone.
            const CurvePtr curve = k->getCurve(ViewSpec(0), d);
            if (!curve || curve->getKeyFrames_mt_safe().empty()) {
                if (const auto typed = std::dynamic_pointer_cast<Knob<double>>(k)) out << typed->getValue(d);
                if (const auto typed = std::dynamic_pointer_cast<Knob<int>>(k)) out << typed->getValue(d);
                if (const auto typed = std::dynamic_pointer_cast<Knob<bool>>(k)) out << typed->getValue(d);
            }
            if (curve) {
                for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) out << " " << key.getTime() << "=" << key.getValue();
            }
            out << "]";
        }
    };
    for (const TrackMarkerPtr& track : tracks) {
        out << track->getScriptName_mt_safe() << " '" << track->getLabel() << "' user:";
        std::set<int> user;
        track->getUserKeyframes(&user);
        for (int f : user) out << " " << f;
        knob("center", track->getCenterKnob());
        knob("offset", track->getOffsetKnob());
        knob("enabled", track->getEnabledKnob());
        knob("model", track->getMotionModelKnob());
        out << "\n";
    }
    return out.str();
}

/// The time line's marks that the panel owes: the pattern keys and the centre's x keys (their frames) of each
/// selected track of the tracker, each key once.
std::pair<std::vector<int>, std::vector<int>> owedMarks(const TrackerContextPtr& context) {
    std::vector<int> keys, user;
    std::list<TrackMarkerPtr> selected;
    context->getSelectedMarkers(&selected);
    for (const TrackMarkerPtr& track : selected) {
        if (context->getMarkerIndex(track) < 0) continue;
        std::set<double> centre;
        track->getCenterKeyframes(&centre);
        for (double time : centre) keys.push_back(int(std::clamp(std::trunc(time), double(INT_MIN), double(INT_MAX))));
        std::set<int> own;
        track->getUserKeyframes(&own);
        user.insert(user.end(), own.begin(), own.end());
    }
    std::sort(keys.begin(), keys.end());
    std::sort(user.begin(), user.end());
    return {keys, user};
}

/// Random histories of the panel's steps (tracks added, removed, reset and averaged, values typed, tracks renamed,
/// switched on and off and given another motion model, pattern keys added and removed, rows clicked, the time
/// moved): undone to the start, each state as it was, then redone to the end.
TEST(TrackerPanel, EveryRandomHistoryOfThePanelUndoesToItsStartAndRedoesToItsEnd) {
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        GuiApp program;
        program.whenModal = [](QWidget* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) box->accept();
        };
        const int status = program.run({}, [&](GuiApp& app) {
            Tracker t = makeTracker(app);
            ASSERT_TRUE(t.panel);
            std::mt19937 random(seed);
            const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
            const auto stack = t.settings()->getUndoStack();
            const TimeLinePtr timeline = app.firstInstance()->getTimeLine();
            // Two tracks keyed on a few frames, made before the history, as a file or a script gives them.
            for (int i = 0; i < 2; ++i) {
                const TrackMarkerPtr track = t.context->createMarker();
                for (int f = 1; f <= 3; ++f) track->getCenterKnob()->setValueAtTime(f * (i + 2), 10. * f + i, ViewSpec::all(), 0);
                track->setUserKeyframe(2 + i);
            }
            std::vector<std::string> states = {tracksState(t.context)};
            std::vector<int> indexes = {stack->index()};
            std::string history;
            for (int step = 0; step < 40; ++step) {
                const int rows = t.panel->rowCount();
                const int kind = rows == 0 ? 0 : pick(12);
                const int row = rows ? pick(rows) : 0;
                history += std::to_string(kind) + "@" + std::to_string(row) + " ";
                switch (kind) {
                case 0: clickButton(t.panel->getTrackButton(kAdd)); break;
                case 1: clickButton(t.panel->getTrackButton(kRemove)); break;
                case 2: clickRow(t, row); break;
                case 3: t.panel->getItemAt(row, 3 + pick(4))->setData(Qt::DisplayRole, double(pick(200))); break;
                case 4: t.panel->getItemAt(row, 1)->setData(Qt::DisplayRole, QStringLiteral("p%1").arg(pick(5))); break;
                case 5:
                    QTest::mouseClick(t.panel->getView()->cellWidget(row, 0)->findChild<AnimatedCheckBox*>(),
                                      Qt::LeftButton);
                    break;
                case 6: qobject_cast<ComboBox*>(t.panel->getView()->cellWidget(row, 2))->setCurrentIndex(pick(3)); break;
                case 7:
                    clickButton(static_cast<QAbstractButton*>(
                        t.panel->getKeyframeBarWidget(pick(2) ? kAddKey : (pick(2) ? kRemoveKey : kClearKeys))));
                    break;
                case 8: clickButton(t.panel->getTrackButton(kReset)); break;
                case 9: clickButton(t.panel->getTrackButton(kAverage)); break;
                case 10: timeline->seekFrame(1 + pick(20), false, nullptr, eTimelineChangeReasonOtherSeek); break;
                default: t.context->selectAll(kViewer); break;
                }
                EXPECT_EQ(marks(app.firstInstance()), owedMarks(t.context)) << "seed " << seed << " step " << step
                                                                               << "\n" << history;
                if (stack->index() != indexes.back()) {
                    states.push_back(tracksState(t.context));
                    indexes.push_back(stack->index());
                } else {
                    states.back() = tracksState(t.context);
                }
            }
            for (std::size_t i = states.size() - 1; i > 0; --i) {
                while (stack->index() > indexes[i - 1]) stack->undo();
                EXPECT_EQ(tracksState(t.context), states[i - 1]) << "seed " << seed << " undo to " << i - 1 << "\n"
                                                                 << history;
                EXPECT_EQ(marks(app.firstInstance()), owedMarks(t.context)) << "seed " << seed << " undo to " << i - 1;
            }
            for (std::size_t i = 1; i < states.size(); ++i) {
                while (stack->index() < indexes[i]) stack->redo();
                EXPECT_EQ(tracksState(t.context), states[i]) << "seed " << seed << " redo to " << i << "\n" << history;
                EXPECT_EQ(marks(app.firstInstance()), owedMarks(t.context)) << "seed " << seed << " redo to " << i;
            }
            t.dock();
        });
        EXPECT_EQ(status, 0);
    }
}

/// The time line marks each key of a selected track on its frame, whatever edits its keys one by one: keys set at
/// fractions of frames, two on one frame, keys before frame 0 and beyond the ends of the frames, all moved at once by
/// a frame as a drag in the dope sheet moves them, removed, and pattern keys set twice.
TEST(TrackerPanel, TheMarksOfASelectedTrackFollowEachOfItsKeys) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t;
        ASSERT_NO_FATAL_FAILURE(makeTrackerWithTwoTracks(app, t));
        const TrackMarkerPtr track = t.panel->getRowMarker(1);
        ASSERT_EQ(selectedOf(t), std::list<TrackMarkerPtr>{track});
        const KnobDoublePtr center = track->getCenterKnob();
        const GuiAppInstancePtr instance = app.firstInstance();
        int step = 0;
        const auto check = [&] { EXPECT_EQ(marks(instance), owedMarks(t.context)) << "after step " << ++step; };
        for (const double time : {-3.5, -0.5, 0.25, 12.2, 12.7, 3e9, -3e9, 40.}) {
            center->setValueAtTime(time, time, ViewSpec::all(), 0);
            check();
        }
        center->setValueAtTime(7.5, 1., ViewSpec::all(), 1);
        check();
        std::vector<KeyFrame> keys = center->getCurve(ViewSpec(0), 0)->getKeyFramesInOrder();
        ASSERT_TRUE(center->moveValuesAtTime(eCurveChangeReasonFromDopeSheet, ViewSpec::all(), 0, 1, 0, &keys));
        check();
        keys = center->getCurve(ViewSpec(0), 0)->getKeyFramesInOrder();
        ASSERT_TRUE(center->moveValuesAtTime(eCurveChangeReasonFromDopeSheet, ViewSpec::all(), 0, -0.5, 0, &keys));
        check();
        for (const double time : {13.2 - 0.5, 0.75, 3e9 + 0.5}) {
            center->deleteValueAtTime(eCurveChangeReasonFromDopeSheet, time, ViewSpec::all(), 0, false);
            check();
        }
        for (const int frame : {5, 5, -2}) {
            track->setUserKeyframe(frame);
            check();
        }
        track->removeUserKeyframe(5);
        check();
        track->removeUserKeyframe(5);
        check();
        EXPECT_FALSE(marks(instance).first.empty());
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

/// The magnification window shows the picture under the track where it now is: a centre or offset typed into the
/// table, set by a script or given back by an undo takes the picture again, or the window would go on showing the
/// old place with the pattern drawn beside it. A move of another track leaves the window alone.
TEST(TrackerPanel, ATrackMovedFromTheTableOrAScriptTakesItsMagnifiedPictureAgain) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Tracker t = makeTracker(app);
        ASSERT_TRUE(t.panel);
        const auto pictures = fakeMagnifierFor(t);
        ASSERT_TRUE(pictures);
        clickButton(t.panel->getTrackButton(kAdd));
        clickButton(t.panel->getTrackButton(kAdd));
        ASSERT_EQ(t.panel->rowCount(), 2);
        // The second track, the one just made, is the only one selected and so the magnified one.
        const TrackMarkerPtr magnified = t.panel->getRowMarker(1);
        const TrackMarkerPtr other = t.panel->getRowMarker(0);
        QUndoStack* history = t.settings()->getUndoStack().get();
        const std::pair<const char*, std::function<void()>> moves[] = {
            {"centre x typed", [&] { t.panel->getItemAt(1, 3)->setData(Qt::DisplayRole, 700.); }},
            {"offset y typed", [&] { t.panel->getItemAt(1, 6)->setData(Qt::DisplayRole, 12.); }},
            {"undo of the typing", [&] { history->undo(); }},
            {"centre set by a script",
             [&] { magnified->getCenterKnob()->setValues(90, 40, ViewSpec::all(), eValueChangedReasonPluginEdited); }},
            {"search window set by a script",
             [&] { magnified->getSearchWindowTopRightKnob()->setValue(80., ViewSpec::all(), 0); }},
        };
        for (const auto& [what, move] : moves) {
            pictures->refreshes = 0;
            move();
            EXPECT_GT(pictures->refreshes, 0) << what;
        }
        pictures->refreshes = 0;
        t.panel->getItemAt(0, 3)->setData(Qt::DisplayRole, 300.);
        EXPECT_DOUBLE_EQ(other->getCenterKnob()->getValue(0), 300.);
        EXPECT_EQ(pictures->refreshes, 0) << "another track moved";
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

TEST(TrackerPanel, ASolveCancelledInTheProgressPanelLeavesTheTransformAsItWasAndOutOfDate) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Tracker t;
        makeTrackerWithTwoTracks(app, t);
        ASSERT_TRUE(t.panel);
        std::vector<TrackMarkerPtr> tracks;
        t.context->getAllMarkers(&tracks);
        ASSERT_EQ(tracks.size(), 2u);
        for (int frame = 1; frame <= 50; ++frame) {
            for (std::size_t i = 0; i < tracks.size(); ++i) {
                const KnobDoublePtr centre = tracks[i]->getCenterKnob();
                centre->setValueAtTime(frame, 100. + 3. * frame + 200. * i, ViewSpec::all(), 0);
                centre->setValueAtTime(frame, 100. - frame, ViewSpec::all(), 1);
            }
        }
        TrackerParams& params = t.context->params();
        params.referenceFrame()->setValue(1);
        params.autoComputeTransform()->setValue(false);
        params.transformType()->setValue(eTrackerTransformNodeTransform);
        params.motionType()->setValue(eTrackerMotionTypeStabilize);
        params.computeTransform()->trigger();
        const auto solved = [&] { return t.context->solveState() && !t.context->solveState()->isSolving(); };
        ASSERT_TRUE(app.waitFor(solved));
        const KnobDoublePtr translate = params.translate();
        ASSERT_EQ(translate->getKeyFramesCount(ViewSpec::current(), 0), 50);
        const double shift = translate->getValueAtTime(50, 0);
        EXPECT_NEAR(shift, 147., 1e-9);
        EXPECT_TRUE(params.invert()->getValue());

        // Both tracks move further at the last frame: a finished solve would move the transform there.
        for (const TrackMarkerPtr& track : tracks) {
            const KnobDoublePtr centre = track->getCenterKnob();
            centre->setValueAtTime(50, centre->getValueAtTime(50, 0) + 10., ViewSpec::all(), 0);
        }
        params.motionType()->setValue(eTrackerMotionTypeMatchMove);
        params.computeTransform()->trigger();
        ProgressPanel* progress = instance->getGui()->getProgressPanel();
        const ProgressTaskInfoPtr task = progress->getTask(t.node);
        ASSERT_TRUE(task);
        EXPECT_FALSE(params.motionType()->isEnabled(0)) << "the solver's parameters wait for the solve";
        task->onCancelTriggered();
        ASSERT_TRUE(app.waitFor(solved));

        EXPECT_EQ(translate->getKeyFramesCount(ViewSpec::current(), 0), 50);
        EXPECT_DOUBLE_EQ(translate->getValueAtTime(50, 0), shift);
        EXPECT_TRUE(params.invert()->getValue());
        EXPECT_FALSE(params.transformOutOfDate()->getIsSecret());
        EXPECT_TRUE(params.motionType()->isEnabled(0));
        EXPECT_EQ(progress->getTask(t.node), nullptr);
        t.dock();
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
