// The curve editor in the real windowed program: a node's curves in the pane, dragged, edited and undone.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QEnterEvent>
#include <QUndoGroup>
#include <QUndoStack>
#include <QWheelEvent>
#include <cmath>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/base/time/TimeLine.h"
#include "engine/group/NodeCollection.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/knobs/types/KnobParametric.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiGroup.h"
#include "gui/knobs/KnobKeyframeCommands.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/node/RenderingFlagSetter.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveEditorTree.h"
#include "gui/curves/CurveEditorUndoCommands.h"
#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidget.h"
#include "gui/curves/CurveWidgetPrivate.h"
#include "gui/curves/EditKeyFrameDialog.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/TabWidget.h"
#include "gui/roto/TrackerPanelV1.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/LineEdit.h"
#include "gui/widgets/SpinBox.h"
#include "gui/viewer/TimeLineGui.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/viewer/NodeViewerContext.h"
#include "gui/window/Gui.h"
#include "tests/gui/curves/CurveTestSupport.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/OldTracker.h"

namespace Ombrix::Test {
namespace {

struct OpenNode {
    NodePtr node;
    NodeGuiPtr item;
    std::shared_ptr<KnobDouble> mix;
};

/// A curve view in a window of its own, as a parametric parameter's widget has one.
struct OwnCurveView {
    QWidget holder;
    CurveWidget* view;
    explicit OwnCurveView(Gui* window) : view(new CurveWidget(window, nullptr, TimeLinePtr(), &holder)) {
        holder.resize(700, 420);
        view->resize(700, 420);
        holder.show();
    }
    bool shown() { return QTest::qWaitForWindowExposed(&holder); }
};

/// A one-dimension parametric parameter added to `node`, to show in such a view.
std::shared_ptr<KnobParametric> parametricOn(const NodePtr& node, const char* name) {
    return std::dynamic_pointer_cast<KnobParametric>(
        KnobFactory::createKnob<KnobParametric>(node->getEffectInstance().get(), name, 1));
}

/// The curve item of the first dimension of `lookup`, added to `view`.
std::shared_ptr<KnobCurveGui> addLookupCurve(CurveWidget* view, const std::shared_ptr<KnobParametric>& lookup) {
    auto item = std::make_shared<KnobCurveGui>(view, lookup->getParametricCurve(0), lookup, RotoContextPtr(), 0,
                                               "lookup", Qt::white, 1);
    view->addCurveAndSetColor(item);
    return item;
}

/// A Merge node whose "mix" has keys at 10 (0.2) and 30 (0.8), its panel open.
OpenNode openMergeWithKeys(GuiApp& app) {
    OpenNode open;
    CreateNodeArgs args(kPluginIdOfxMerge,
                        std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
    open.node = app.firstInstance()->createNode(args);
    if (!open.node) return open;
    open.mix = std::dynamic_pointer_cast<KnobDouble>(open.node->getKnobByName("mix"));
    if (!open.mix) return open;
    open.mix->setValueAtTime(10, 0.2, ViewSpec::all(), 0);
    open.mix->setValueAtTime(30, 0.8, ViewSpec::all(), 0);
    open.item = std::dynamic_pointer_cast<NodeGui>(open.node->getNodeGui());
    if (open.item) open.item->setVisibleSettingsPanel(true);
    return open;
}

/// A node made by `pluginId` at the top of the project, its panel closed; null when it could not be made.
NodePtr createInProject(GuiApp& app, const std::string& pluginId) {
    CreateNodeArgs args(pluginId, std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
    return app.firstInstance()->createNode(args);
}

/// A Transform node and its "translate", with no key and its panel closed.
void createTransform(GuiApp& app, NodePtr& transform, std::shared_ptr<KnobDouble>& translate) {
    transform = createInProject(app, kPluginIdOfxTransform);
    ASSERT_TRUE(transform);
    translate = std::dynamic_pointer_cast<KnobDouble>(transform->getKnobByName("translate"));
    ASSERT_TRUE(translate);
}

/// A Transform node with a user parameter "Amount" on a page "Controls", keyed 1 at 10 and 2 at 20, its panel open
/// and its user parameters built; `item` is null when any of it could not be made.
struct UserAmount {
    NodePtr node;
    KnobPagePtr page;
    std::shared_ptr<KnobDouble> amount;
    NodeGuiPtr item;
};

UserAmount openTransformWithUserAmount(GuiApp& app) {
    UserAmount open;
    open.node = createInProject(app, kPluginIdOfxTransform);
    if (!open.node) return open;
    const EffectInstancePtr effect = open.node->getEffectInstance();
    open.page = effect->createPageKnob("controls", "Controls");
    open.amount = effect->createDoubleKnob("amount", "Amount", 1);
    open.amount->setAsUserKnob(true);
    open.page->addKnob(open.amount);
    open.amount->setValueAtTime(10, 1., ViewSpec::all(), 0);
    open.amount->setValueAtTime(20, 2., ViewSpec::all(), 0);
    open.item = std::dynamic_pointer_cast<NodeGui>(open.node->getNodeGui());
    if (!open.item) return open;
    open.item->setVisibleSettingsPanel(true);
    open.item->getSettingsPanel()->recreateUserKnobs(true);
    return open;
}

/// A Blur node whose "size" has an expression on y ("frame * 2") and no key, its panel open.
void openBlurWithSizeExpression(GuiApp& app, NodePtr& blur, std::shared_ptr<KnobDouble>& size) {
    blur = createInProject(app, kPluginIdOfxBlur);
    ASSERT_TRUE(blur);
    size = std::dynamic_pointer_cast<KnobDouble>(blur->getKnobByName("size"));
    ASSERT_TRUE(size);
    size->setExpression(1, "frame * 2", false, true);
    std::dynamic_pointer_cast<NodeGui>(blur->getNodeGui())->setVisibleSettingsPanel(true);
}

CurveEditor* showEditor(GuiApp& app) {
    Gui* window = app.firstInstance()->getGui();
    CurveEditor* editor = curveEditorOf(window);
    if (!editor) return nullptr;
    if (TabWidget* pane = editor->getParentPane()) pane->setCurrentWidget(editor);
    app.waitFor([&] { return editor->getCurveWidget()->isVisible() && editor->getCurveWidget()->width() > 100; });
    return editor;
}

/// A roto node with its panel open on one shape of two points, keyed at frame 5, whose opacity has keys at 5 (0.5)
/// and 15 (1).
void openRotoWithKeyedShape(GuiApp& app, NodePtr& roto, BezierPtr& shape) {
    CreateNodeArgs args(kPluginIdRoto, std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
    roto = app.firstInstance()->createNode(args);
    ASSERT_TRUE(roto && roto->getRotoContext());
    shape = roto->getRotoContext()->makeBezier(100, 100, "Bezier", 0, false);
    shape->addControlPoint(200, 100, 0);
    shape->setKeyframe(5);
    shape->getOpacityKnob()->setValueAtTime(5, 0.5, ViewSpec::all(), 0);
    shape->getOpacityKnob()->setValueAtTime(15, 1., ViewSpec::all(), 0);
    std::dynamic_pointer_cast<NodeGui>(roto->getNodeGui())->setVisibleSettingsPanel(true);
}

QTreeWidgetItem* rowWithText(QTreeWidget* tree, const QString& text) {
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

/// Selects the row of the roto node alone, so that the view shows the curves of its items; the last one shown of
/// type `Item`, or null.
template <typename Item>
CurveGuiPtr showRotoRowCurve(CurveEditor* editor, const NodePtr& roto) {
    QTreeWidgetItem* row = rowWithText(editor->getTreeWidget(), QString::fromStdString(roto->getLabel()));
    if (!row) return nullptr;
    editor->getTreeWidget()->clearSelection();
    row->setSelected(true);
    CurveGuiPtr found;
    for (const CurveGuiPtr& curve : editor->getCurveWidget()->getCurves())
        if (curve->isVisible() && dynamic_cast<Item*>(curve.get())) found = curve;
    return found;
}

/// The curve editor shown with the row of `open`'s node selected, so that the view shows its curves; null when the
/// editor or the row is missing.
CurveEditor* showNodeRow(GuiApp& app, const OpenNode& open) {
    CurveEditor* editor = showEditor(app);
    QTreeWidgetItem* nodeRow =
        editor ? rowWithText(editor->getTreeWidget(), QString::fromStdString(open.node->getLabel())) : nullptr;
    if (!nodeRow) return nullptr;
    nodeRow->setSelected(true);
    return editor;
}

/// Runs `body` in a program of its own with the curve editor showing openMergeWithKeys's node, its row selected; the
/// program's exit status.
int withMergeRowShown(const std::function<void(GuiApp&, const OpenNode&, CurveEditor*)>& body) {
    GuiApp program;
    return program.run({}, [&](GuiApp& app) {
        const OpenNode open = openMergeWithKeys(app);
        ASSERT_TRUE(open.item && open.mix);
        CurveEditor* editor = showNodeRow(app, open);
        ASSERT_TRUE(editor);
        body(app, open, editor);
    });
}

QPointF keyPosition(CurveWidget* view, double t, double v) {
    return view->toWidgetCoordinates(t, v);
}

/// The colour of the view's pixel at a widget position, read from what it drew.
QColor pixelAt(CurveWidget* view, QPointF pos) {
    const QImage image = view->grabFramebuffer();
    const QPoint p = pos.toPoint() * image.devicePixelRatio();
    return image.pixelColor(std::clamp(p.x(), 0, image.width() - 1), std::clamp(p.y(), 0, image.height() - 1));
}

TEST(CurveEditorPane, AnOpenPanelListsTheNodeAndASelectedRowShowsItsFramedCurve) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const OpenNode open = openMergeWithKeys(app);
        ASSERT_TRUE(open.item && open.mix);
        // Another tab of the editor's pane in front: the window brings the curve editor on top of it.
        Gui* window = app.firstInstance()->getGui();
        CurveEditor* pending = curveEditorOf(window);
        ASSERT_TRUE(pending && pending->getParentPane());
        TabWidget* pane = pending->getParentPane();
        ASSERT_GE(pane->count(), 2);
        pane->makeCurrentTab(pane->tabAt(0) == pending ? 1 : 0);
        ASSERT_NE(pane->currentWidget(), pending);
        window->setCurveEditorOnTop();
        EXPECT_EQ(pane->currentWidget(), pending);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        QTreeWidget* tree = editor->getTreeWidget();
        QTreeWidgetItem* nodeRow = rowWithText(tree, QString::fromStdString(open.node->getLabel()));
        ASSERT_TRUE(nodeRow);
        EXPECT_FALSE(nodeRow->isHidden());
        QTreeWidgetItem* mixRow = rowWithText(tree, QString::fromStdString(open.mix->getLabel()));
        ASSERT_TRUE(mixRow);
        EXPECT_FALSE(mixRow->isHidden()) << "an animated parameter has a row";
        // Opening the panel again lists the node once.
        editor->addNode(open.item);
        EXPECT_EQ(tree->findItems(nodeRow->text(0), Qt::MatchExactly).size(), 1);

        tree->clearSelection();
        nodeRow->setSelected(true);
        CurveWidget* view = editor->getCurveWidget();
        std::vector<CurveGuiPtr> visible;
        view->getVisibleCurves(&visible);
        ASSERT_EQ(visible.size(), 1u);
        EXPECT_TRUE(mixRow->isSelected()) << "the rows below a selected row are selected too";
        QTest::keyClick(view, Qt::Key_A);  // "Frame All Curves"
        view->repaint();
        // Framing on the keys: x from 0 - 3 to 30 + 3.3, so both keys are inside, 10 % in from the edges.
        const QPointF first = keyPosition(view, 10, 0.2), last = keyPosition(view, 30, 0.8);
        EXPECT_GT(first.x(), 0);
        EXPECT_LT(last.x(), view->width());
        EXPECT_GT(last.y(), 0);
        EXPECT_LT(first.y(), view->height());
        const QColor dot = pixelAt(view, first);
        const QColor background = pixelAt(view, QPointF(view->width() - 3, view->height() / 2.));
        EXPECT_NE(dot, background) << "a keyframe dot is drawn on the key";
        app.save(editor->grab().toImage(), "curve_editor_framed");

        // Parameters rebuilt in the panel are listed again with their new widgets.
        open.item->getSettingsPanel()->refreshGuiForKnobsChanges(false);
        const auto rebuilt = std::dynamic_pointer_cast<KnobGui>(open.mix->getKnobGuiPointer());
        EXPECT_EQ(editor->findCurve(rebuilt, 0).size(), 1u);
        EXPECT_EQ(tree->findItems(QString::fromStdString(open.node->getLabel()), Qt::MatchExactly).size(), 1);

        // Closing the panel takes the node out with its selected keys, and empties the bar.
        tree->clearSelection();
        rowWithText(tree, QString::fromStdString(open.node->getLabel()))->setSelected(true);
        view->selectAllKeyFrames();
        ASSERT_EQ(view->getSelectedKeyFrames().size(), 1u);
        ASSERT_TRUE(view->isSelectedKeysBoxShown());
        open.item->setVisibleSettingsPanel(false);
        EXPECT_FALSE(rowWithText(tree, QString::fromStdString(open.node->getLabel())));
        EXPECT_FALSE(editor->getSelectedCurve());
        EXPECT_TRUE(view->getSelectedKeyFrames().empty());
        EXPECT_FALSE(view->isSelectedKeysBoxShown()) << "no box is left around keys that went";
    });
    EXPECT_EQ(status, 0);
}

TEST(CurveEditorPane, ANodeListedAgainShowsItsAnimatedCurvesFramedAsAtItsFirstListing) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const OpenNode open = openMergeWithKeys(app);
        ASSERT_TRUE(open.item && open.mix);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        CurveWidget* view = editor->getCurveWidget();
        NodeGraph* graph = app.firstInstance()->getGui()->getNodeGraph();
        ASSERT_TRUE(graph);
        // The curve drawn in the view, with both keys inside it.
        const auto expectShownAndFramed = [&](const char* when) {
            std::vector<CurveGuiPtr> visible;
            view->getVisibleCurves(&visible);
            ASSERT_EQ(visible.size(), 1u) << when;
            EXPECT_EQ(visible.front()->getKeyFrames().size(), 2u) << when << ": the curve of mix";
            for (const QPointF key : {keyPosition(view, 10, 0.2), keyPosition(view, 30, 0.8)}) {
                EXPECT_TRUE(QRectF(view->rect()).contains(key)) << when;
            }
            // Well inside: not squeezed into a corner of a view framed on something else.
            EXPECT_GT(keyPosition(view, 30, 0.8).x() - keyPosition(view, 10, 0.2).x(), view->width() / 2.) << when;
        };
        expectShownAndFramed("at the first listing");
        const std::pair<const char*, std::function<void()>> ways[] = {
            {"its panel closed and opened again",
             [&] {
                 open.item->setVisibleSettingsPanel(false);
                 open.item->setVisibleSettingsPanel(true);
             }},
            {"its deletion undone",
             [&] {
                 graph->setSelection({open.item});
                 graph->deleteSelection();
                 ASSERT_FALSE(open.node->isActivated());
                 graph->getUndoStack()->undo();
                 ASSERT_TRUE(open.node->isActivated());
             }},
        };
        for (const auto& [way, listAgain] : ways) {
            listAgain();
            QApplication::processEvents();
            expectShownAndFramed(way);
            // With no key selected, F frames the shown curve as A does.
            view->centerOn(-100, 500, -10, 10);
            view->setSelectedKeys(KeySelection());
            QTest::keyClick(view, Qt::Key_F);
            expectShownAndFramed(way);
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(CurveEditorPane, CurvesThatWentWhileThePaneWasBehindAnotherTabAreGoneWhenItComesBack) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const OpenNode open = openMergeWithKeys(app);
        ASSERT_TRUE(open.item && open.mix);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor && editor->getParentPane());
        TabWidget* pane = editor->getParentPane();
        ASSERT_GE(pane->count(), 2);
        QTreeWidgetItem* nodeRow = rowWithText(editor->getTreeWidget(), QString::fromStdString(open.node->getLabel()));
        ASSERT_TRUE(nodeRow);
        nodeRow->setSelected(true);
        CurveWidget* view = editor->getCurveWidget();
        QTest::keyClick(view, Qt::Key_A);  // "Frame All Curves"
        // What the screen shows of the view, as the user sees it.
        const auto onScreen = [&] {
            app.settle();
            const QPoint at = view->mapToGlobal(QPoint(0, 0));
            return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), view->width(), view->height())
                .toImage();
        };
        const QImage withCurve = onScreen();

        // The node's panel closes while another tab is in front: its curve leaves the view.
        pane->makeCurrentTab(pane->tabAt(0) == editor ? 1 : 0);
        ASSERT_TRUE(app.waitFor([&] { return !view->isVisible(); }));
        open.item->setVisibleSettingsPanel(false);
        std::vector<CurveGuiPtr> visible;
        view->getVisibleCurves(&visible);
        ASSERT_TRUE(visible.empty());
        pane->setCurrentWidget(editor);
        ASSERT_TRUE(app.waitFor([&] { return view->isVisible(); }));
        const QImage shown = onScreen();
        view->repaint();
        const QImage redrawn = onScreen();
        EXPECT_FALSE(withCurve == redrawn) << "the view was framed elsewhere and shows no curve";
        EXPECT_TRUE(shown == redrawn) << "the view comes back with what it holds now, not with its last picture";
    });
    EXPECT_EQ(status, 0);
}

/// Every key removed while a render holds the node, from the curve editor or from the parameter's menu: once the
/// render ends the keys go, and a redo after an undo, at another frame, removes them again and leaves the value that
/// the first removal left.
TEST(CurveEditorPane, AKeyRemovalMadeDuringARenderIsRedoneAsItWasMade) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const OpenNode open = openMergeWithKeys(app);
        ASSERT_TRUE(open.item && open.mix);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        CurveWidget* view = editor->getCurveWidget();
        const auto knobGui = std::dynamic_pointer_cast<KnobGui>(open.mix->getKnobGuiPointer());
        ASSERT_TRUE(knobGui);
        const std::list<CurveGuiPtr> found = editor->findCurve(knobGui, 0);
        ASSERT_EQ(found.size(), 1u);
        const CurvePtr curve = open.mix->getCurve(ViewSpec(0), 0);
        const KeyFrameSet all = curve->getKeyFrames_mt_safe();
        const std::vector<KeyFrame> keys(all.begin(), all.end());
        ASSERT_EQ(keys.size(), 2u);
        TimeLinePtr timeLine = app.firstInstance()->getTimeLine();
        const std::vector<std::pair<const char*, std::function<QUndoCommand*()>>> removals = {
            {"curve editor",
             [&]() -> QUndoCommand* {
                 return new RemoveKeysCommand(view, {{found.front(), keys}});
             }},
            {"parameter menu", [&]() -> QUndoCommand* { return new RemoveKnobKeysCommand(knobGui, {{0, keys}}); }},
        };
        for (const auto& [name, make] : removals) {
            SCOPED_TRACE(name);
            timeLine->seekFrame(20, false, nullptr, eTimelineChangeReasonOtherSeek);
            {
                const RenderingFlagSetter rendering(open.node);
                view->pushUndoCommand(make());
            }
            ASSERT_TRUE(GuiApp::waitFor([&] { return curve->getKeyFramesCount() == 0; }, 5000));
            const double left = open.mix->getValue(0);
            QUndoStack* stack = view->getUndoStack();
            stack->undo();
            ASSERT_TRUE(GuiApp::waitFor([&] { return curve->getKeyFramesCount() == 2; }, 5000));
            timeLine->seekFrame(28, false, nullptr, eTimelineChangeReasonOtherSeek);
            stack->redo();
            EXPECT_TRUE(GuiApp::waitFor([&] { return curve->getKeyFramesCount() == 0; }, 2000))
                << "the redo removes the keys";
            EXPECT_EQ(open.mix->getValue(0), left);
            stack->undo();
            ASSERT_TRUE(GuiApp::waitFor([&] { return curve->getKeyFramesCount() == 2; }, 5000));
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(CurveEditorPane, DraggingAKeyMovesItByWholeFramesAlongOneAxisAndOneUndoRestoresIt) {
    const int status = withMergeRowShown([&](GuiApp& app, const OpenNode& open, CurveEditor* editor) {
        CurveWidget* view = editor->getCurveWidget();
        view->frameAll();
        app.firstInstance()->getTimeLine()->seekFrame(10, false, nullptr, eTimelineChangeReasonOtherSeek);
        const SettingsPtr& settings = appPTR->getCurrentSettings();
        KnobHolder* holder = open.mix->getHolder();
        const CurvePtr curve = open.mix->getCurve(ViewSpec(0), 0);
        // The copy that the view draws and drags; the parameter's own curve takes it when no render holds the node.
        const CurvePtr shown = open.mix->getGuiCurve(ViewSpec(0), 0);
        ASSERT_TRUE(shown);
        const CurveSnapshot before = snapshot(curve);
        const double pixelsPerFrame = keyPosition(view, 11, 0).x() - keyPosition(view, 10, 0).x();
        ASSERT_GT(pixelsPerFrame, 2.);

        const struct {
            const char* name;
            bool onRelease;
            bool heldByRender;
        } cases[] = {
            {"render during the drag", false, false},
            // A drag step or the release can come while a render of the node still runs (the renders that the drag
            // starts itself do so at random): here one holds the node from before the drag to after the release.
            {"render during the drag, a render holding the node", false, true},
            {"render on release", true, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            settings->setRenderOnEditingFinishedOnly(c.onRelease);
            const int steps = view->getUndoStack()->index();
            const std::uint64_t hashBefore = open.node->getHashValue();
            const QPointF from = keyPosition(view, 10, 0.2);
            // 3.4 frames to the right and a little down: the first pixels decide the horizontal axis.
            const QPointF to = from + QPointF(3.4 * pixelsPerFrame, 4);
            auto rendering = c.heldByRender ? std::make_unique<RenderingFlagSetter>(open.node) : nullptr;
            bool bracketOpenDuringDrag = true;
            drag(view, from, to, Qt::NoModifier, [&] { bracketOpenDuringDrag = holder->isEvaluationBlocked(); });
            EXPECT_FALSE(bracketOpenDuringDrag) << "no change bracket is left open by a drag step";
            EXPECT_FALSE(holder->isEvaluationBlocked());
            KeyFrame moved;
            if (rendering) {
                // The render goes on with the key where it found it; the view and the panel show where it went.
                ASSERT_TRUE(curve->getKeyFrameWithIndex(0, &moved));
                EXPECT_EQ(moved.getTime(), 10.) << "a render sees the same keys from start to finish";
                KeyFrame drawn;
                ASSERT_TRUE(shown->getKeyFrameWithIndex(0, &drawn));
                EXPECT_EQ(drawn.getTime(), 13.);
                EXPECT_NEAR(open.mix->getValueAtTime(13, 0), 0.2, 1e-9);
                rendering.reset();
            }
            // The parameter of a node that is rendering takes the edit once that render ends.
            GuiApp::waitFor([&] { return curve->getKeyFrameWithIndex(0, &moved) && moved.getTime() == 13.; }, 5000);
            EXPECT_EQ(moved.getTime(), 13.) << "whole frames";
            EXPECT_EQ(moved.getValue(), 0.2) << "locked to the horizontal axis";
            EXPECT_EQ(view->getUndoStack()->index(), steps + 1) << "one drag, one step";
            EXPECT_EQ(editor->getKnobLabel()->text().toStdString(), open.node->getFullyQualifiedName() + ".mix")
                << "the bar names the curve whose key was dragged";
            EXPECT_NE(open.node->getHashValue(), hashBefore) << "the node renders again after the release";
            // The panel's value follows the curve: at frame 10 the value now lies between the two keys.
            EXPECT_NEAR(open.mix->getValueAtTime(13, 0), 0.2, 1e-9);
            app.save(editor->grab().toImage(), c.onRelease ? "curve_drag_release" : "curve_drag_live");

            // The window's Edit > Undo (Ctrl+Z) undoes the view's stack, which the drag made the active one.
            QAction* undo = app.firstInstance()->getGui()->getCurrentUndoAction();
            ASSERT_TRUE(undo);
            EXPECT_TRUE(undo->text().contains("Move multiple keys")) << undo->text().toStdString();
            undo->trigger();
            EXPECT_EQ(view->getUndoStack()->index(), steps);
            EXPECT_TRUE(GuiApp::waitFor([&] { return snapshot(curve) == before; }, 5000))
                << "one undo puts the key back exactly";
            EXPECT_FALSE(holder->isEvaluationBlocked());
            const auto selectedTimes = [&] {
                std::vector<double> times;
                for (const auto& entry : view->getSelectedKeyFrames())
                    for (const SelectedKeyPtr& key : entry.second) times.push_back(key->key.getTime());
                return times;
            };
            EXPECT_EQ(selectedTimes(), std::vector<double>{10.}) << "the undone key stays selected where it went back";
        }

        // One gesture past the next key and back: the key stops a frame before its neighbour and then follows the
        // pointer again, landing where the pointer is released.
        const QPointF from = keyPosition(view, 10, 0.2);
        const QPointF past = keyPosition(view, 36, 0.2);
        const QPointF back = keyPosition(view, 25, 0.2);
        const auto moveTo = [&](QPointF a, QPointF b) {
            for (int i = 1; i <= 40; ++i) mouse(view, QEvent::MouseMove, a + (b - a) * (i / 40.), Qt::NoButton, Qt::LeftButton);
        };
        mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        moveTo(from, past);
        KeyFrame held;
        ASSERT_TRUE(shown->getKeyFrameWithIndex(0, &held));
        EXPECT_EQ(held.getTime(), 29.) << "held back by the key at 30";
        moveTo(past, back);
        mouse(view, QEvent::MouseButtonRelease, back, Qt::LeftButton, Qt::NoButton);
        KeyFrame landed;
        ASSERT_TRUE(shown->getKeyFrameWithIndex(0, &landed));
        EXPECT_EQ(landed.getTime(), 25.) << "the key is under the pointer at the release";
        EXPECT_EQ(snapshot(shown).size(), before.size());
        EXPECT_TRUE(GuiApp::waitFor([&] { return snapshot(curve) == snapshot(shown); }, 5000));
        view->getUndoStack()->undo();
        EXPECT_TRUE(GuiApp::waitFor([&] { return snapshot(curve) == before; }, 5000));

        // Both keys by the box's cross, five frames right and two back in one gesture: one step, both keys 3 later.
        view->selectAllKeyFrames();
        const QRectF box = view->getSelectedKeysBox();
        const QPointF cross = view->toWidgetCoordinates(box.center().x(), box.center().y());
        const int steps = view->getUndoStack()->index();
        mouse(view, QEvent::MouseButtonPress, cross, Qt::LeftButton, Qt::LeftButton);
        moveTo(cross, cross + QPointF(5 * pixelsPerFrame, 0));
        moveTo(cross + QPointF(5 * pixelsPerFrame, 0), cross + QPointF(3 * pixelsPerFrame, 0));
        mouse(view, QEvent::MouseButtonRelease, cross + QPointF(3 * pixelsPerFrame, 0), Qt::LeftButton, Qt::NoButton);
        std::vector<std::pair<double, double>> shifted, now;
        for (const auto& k : before) shifted.emplace_back(std::get<0>(k) + 3, std::get<1>(k));
        for (const auto& k : snapshot(shown)) now.emplace_back(std::get<0>(k), std::get<1>(k));
        EXPECT_EQ(now, shifted);
        EXPECT_TRUE(GuiApp::waitFor([&] { return snapshot(curve) == snapshot(shown); }, 5000));
        EXPECT_EQ(view->getUndoStack()->index(), steps + 1) << "turning back within a drag is still one step";
        view->getUndoStack()->undo();
        EXPECT_TRUE(GuiApp::waitFor([&] { return snapshot(curve) == before; }, 5000));

        // Two drags of the cross, of the very same selected keys, are two steps.
        view->selectAllKeyFrames();
        for (int i = 0; i < 2; ++i) {
            const QRectF keys = view->getSelectedKeysBox();
            const QPointF centre = view->toWidgetCoordinates(keys.center().x(), keys.center().y());
            drag(view, centre, centre + QPointF(2 * pixelsPerFrame, 0));
        }
        EXPECT_EQ(view->getUndoStack()->index(), steps + 2);
        view->getUndoStack()->undo();
        std::vector<std::pair<double, double>> once;
        for (const auto& k : before) once.emplace_back(std::get<0>(k) + 2, std::get<1>(k));
        now.clear();
        for (const auto& k : snapshot(shown)) now.emplace_back(std::get<0>(k), std::get<1>(k));
        EXPECT_EQ(now, once) << "one undo takes back the second drag only";
        view->getUndoStack()->undo();
        EXPECT_TRUE(GuiApp::waitFor([&] { return snapshot(curve) == before; }, 5000));

        // The viewers render in draft while keys are dragged, and in full again once the drag ends, also when the
        // drag moved nothing: less than half a frame, or a key held against its unselected neighbour.
        Gui* window = app.firstInstance()->getGui();
        EXPECT_FALSE(window->isDraftRenderEnabled());
        const QPointF start = keyPosition(view, 10, 0.2);
        const double nudge = 0.4 * pixelsPerFrame;
        ASSERT_GT(nudge, 5.) << "past the pixels that decide the axis";
        open.mix->setValueAtTime(11, 0.5, ViewSpec::all(), 0);
        // A click away from the curve leaves no selection, and so no box whose corner would be on the key.
        drag(view, keyPosition(view, 20, 0.95), keyPosition(view, 20, 0.95));
        ASSERT_FALSE(view->isSelectedKeysBoxShown());
        for (const QPointF& end : {start + QPointF(nudge, 0), start + QPointF(3 * pixelsPerFrame, 0)}) {
            const int stepsBefore = view->getUndoStack()->index();
            bool draftDuringDrag = false;
            drag(view, start, end, Qt::NoModifier, [&] { draftDuringDrag = window->isDraftRenderEnabled(); });
            EXPECT_EQ(view->getUndoStack()->index(), stepsBefore) << "nothing moved";
            EXPECT_TRUE(draftDuringDrag);
            EXPECT_FALSE(window->isDraftRenderEnabled()) << "full renders again after the release";
        }
    });
    EXPECT_EQ(status, 0);
}

/// A drag of keys, or of the side of their box, brought back to where it started changes nothing: it leaves no step
/// to undo, and the steps there were to redo are still there, also when Undo is chosen there before the release,
/// with the Undo key or from a menu that opens while the button is down. A menu that opens while the drag has changed
/// the keys puts its step on the stack, in place of the steps to redo; the drag goes on, and brought back to where it
/// started, its step goes at the release all the same. Undo pressed during a drag takes back the drag so far whether
/// or not there are steps to redo.
TEST(CurveEditorPane, AKeyDragBroughtBackToWhereItStartedKeepsTheStepsToRedo) {
    const int status = withMergeRowShown([&](GuiApp& app, const OpenNode& open, CurveEditor* editor) {
        CurveWidget* view = editor->getCurveWidget();
        view->frameAll();
        app.settle();
        QUndoStack* stack = view->getUndoStack();
        const CurvePtr curve = open.mix->getCurve(ViewSpec(0), 0);
        const CurveSnapshot before = snapshot(curve);
        const double pixelsPerFrame = keyPosition(view, 11, 0).x() - keyPosition(view, 10, 0).x();
        ASSERT_GT(pixelsPerFrame, 2.);
        const QPointF key = keyPosition(view, 10, 0.2);
        // The key at 10 by itself, the selection's box by its right side: its steps' factors multiply to about one,
        // and the keys of whole frames land back on their own frames.
        const auto boxSide = [&] {
            view->selectAllKeyFrames();
            mouse(view, QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton);
            EXPECT_TRUE(view->isSelectedKeysBoxShown());
            const QRectF box = view->getSelectedKeysBox();
            return view->toWidgetCoordinates(box.right(), box.center().y());
        };
        const struct {
            const char* what;
            std::function<QPointF()> from;
            QPointF by;
        } drags[] = {
            {"a key in time, by whole frames", [&] { return key; }, QPointF(3.4 * pixelsPerFrame, 0)},
            {"a key in value, by what the pointer's steps add up to", [&] { return key; }, QPointF(0, 37)},
            {"the box's side", boxSide, QPointF(5.6 * pixelsPerFrame, 0)},
        };
        view->window()->activateWindow();
        view->setFocus();
        ASSERT_TRUE(GuiApp::waitFor([&] { return view->hasFocus(); }));
        // With a step to redo and without one; released as it stands, or after Undo chosen back at the start, which
        // then finds no step of the drag to take back. The menu's case goes through the window system, so that the
        // button is known to be down when the menu takes the keyboard.
        enum class Undo { none, key, menu, menuAway };
        QWindow* window = view->window()->windowHandle();
        for (const bool toRedo : {false, true}) {
            if (toRedo) {
                stack->push(new QUndoCommand("a step to redo"));
                stack->undo();
            }
            const int index = stack->index();
            for (const Undo undo : {Undo::none, Undo::key, Undo::menu, Undo::menuAway}) {
                for (const auto& d : drags) {
                    SCOPED_TRACE(std::string(d.what) + (toRedo ? ", a step to redo" : "") +
                                 (undo == Undo::key        ? ", undo pressed"
                                  : undo == Undo::menu     ? ", undo from a menu"
                                  : undo == Undo::menuAway ? ", a menu away from the start"
                                                           : ""));
                    // The step to redo that a menu away from the start let go.
                    if (toRedo && !stack->canRedo()) {
                        stack->push(new QUndoCommand("a step to redo"));
                        stack->undo();
                    }
                    const QPointF from = d.from(), by = d.by;
                    const QPoint inWindow = view->mapTo(view->window(), from.toPoint());
                    if (undo == Undo::menu || undo == Undo::menuAway) {
                        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, inWindow);
                        ASSERT_EQ(QApplication::mouseButtons(), Qt::LeftButton);
                    } else {
                        mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
                    }
                    for (const QPointF& at : {from + by / 3, from + by}) mouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
                    EXPECT_TRUE(GuiApp::waitFor([&] { return snapshot(curve) != before; })) << "the drag moved nothing on its way";
                    if (undo == Undo::menuAway) {
                        QMenu menu(view);
                        menu.addAction("nothing");
                        menu.popup(view->mapToGlobal(QPoint(10, 10)));
                        ASSERT_TRUE(GuiApp::waitFor([&] { return menu.isVisible() && !stack->canRedo(); }))
                            << "the drag's step went to the stack as the menu took the keyboard";
                        menu.close();
                    }
                    for (const QPointF& at : {from + by * 2 / 3, from + by / 7, from}) {
                        mouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
                    }
                    if (undo == Undo::key) QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
                    if (undo == Undo::menu) {
                        QMenu menu(view);
                        QAction* undoAction = stack->createUndoAction(&menu);
                        menu.addAction(undoAction);
                        menu.popup(view->mapToGlobal(QPoint(10, 10)));
                        ASSERT_TRUE(GuiApp::waitFor([&] { return menu.isVisible(); }));
                        undoAction->trigger();
                        menu.close();
                    }
                    if (undo == Undo::menu || undo == Undo::menuAway) {
                        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, inWindow);
                    } else {
                        mouse(view, QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
                    }
                    app.settle();
                    ASSERT_TRUE(GuiApp::waitFor([&] { return snapshot(curve) == before; }));
                    EXPECT_EQ(stack->index(), index);
                    EXPECT_EQ(stack->canRedo(), toRedo && undo != Undo::menuAway);
                    if (stack->canRedo()) EXPECT_EQ(stack->redoText(), "a step to redo");
                    // A click on empty space drops the selection, for the next drag.
                    mouse(view, QEvent::MouseButtonPress, QPointF(3, 3), Qt::LeftButton, Qt::LeftButton);
                    mouse(view, QEvent::MouseButtonRelease, QPointF(3, 3), Qt::LeftButton, Qt::NoButton);
                }
            }
        }
        // Undo pressed during a drag takes back what the drag did so far, as with nothing to redo: the move before
        // it stays, and undoing every step gives back the keys as they were.
        const auto keyTimes = [&] {
            std::vector<double> times;
            for (const auto& k : snapshot(curve)) times.push_back(std::get<0>(k));
            return times;
        };
        stack->clear();
        for (const bool toRedo : {false, true}) {
            SCOPED_TRACE(toRedo ? "undo mid-drag, a step to redo" : "undo mid-drag");
            const QPointF from = keyPosition(view, 10, 0.2);
            drag(view, from, from + QPointF(2 * pixelsPerFrame, 0));
            ASSERT_TRUE(GuiApp::waitFor([&] { return keyTimes() == std::vector<double>{12, 30}; }));
            if (toRedo) {
                stack->push(new QUndoCommand("a step to redo"));
                stack->undo();
            }
            const QPointF at = keyPosition(view, 12, 0.2);
            mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            for (const double frames : {1.5, 3.}) {
                mouse(view, QEvent::MouseMove, at + QPointF(frames * pixelsPerFrame, 0), Qt::NoButton, Qt::LeftButton);
            }
            ASSERT_TRUE(GuiApp::waitFor([&] { return keyTimes() == std::vector<double>{15, 30}; }));
            view->window()->activateWindow();
            view->setFocus();
            ASSERT_TRUE(GuiApp::waitFor([&] { return view->hasFocus(); }));
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_TRUE(GuiApp::waitFor([&] { return keyTimes() == std::vector<double>{12, 30}; }))
                << "the drag so far is taken back, the move before it stays";
            mouse(view, QEvent::MouseButtonRelease, at + QPointF(3 * pixelsPerFrame, 0), Qt::LeftButton, Qt::NoButton);
            app.settle();
            while (stack->canUndo()) stack->undo();
            EXPECT_TRUE(GuiApp::waitFor([&] { return snapshot(curve) == before; })) << "every step undone";
            stack->clear();
        }
    });
    EXPECT_EQ(status, 0);
}

/// Whether the curve comes to what `holds` asks; a parameter whose node is rendering takes an edit or an undo once
/// that render ends.
bool comesTo(const std::function<CurvePtr()>& curve, const std::function<bool(const CurveSnapshot&)>& holds) {
    return GuiApp::waitFor([&] { return holds(snapshot(curve())); }, 5000);
}

bool comesBack(const std::function<CurvePtr()>& curve, const CurveSnapshot& expected) {
    return comesTo(curve, [&](const CurveSnapshot& now) { return now == expected; });
}

bool leaves(const std::function<CurvePtr()>& curve, const CurveSnapshot& before) {
    return comesTo(curve, [&](const CurveSnapshot& now) { return now != before; });
}

/// Delete, interpolation, box scaling and a tangent drag on `curve` (the only curve shown by `view`), each undone
/// to exactly the curve it started from.
void editAndUndoEach(GuiApp& app, CurveWidget* view, const CurveGuiPtr& item, const std::function<CurvePtr()>& curve,
                     const char* what) {
    SCOPED_TRACE(what);
    view->showCurvesAndHideOthers({item});
    view->centerOn({item}, false);
    view->repaint();
    QUndoStack* stack = view->getUndoStack();
    const CurveSnapshot before = snapshot(curve());
    ASSERT_GE(before.size(), 3u);
    // Every edit, and its undo, leaves a change of the project to save.
    const ProjectPtr project = app.firstInstance()->getProject();
    const std::string folder = app.home().file("");
    const auto save = [&] { ASSERT_TRUE(project->saveProject(QString::fromStdString(folder), "curves.oxp")); };
    const auto undoChanges = [&](const char* edit) {
        SCOPED_TRACE(edit);
        EXPECT_FALSE(project->isSaveUpToDate()) << "the edit is a change to save";
        save();
        stack->undo();
        EXPECT_TRUE(comesBack(curve, before));
        EXPECT_FALSE(project->isSaveUpToDate()) << "its undo is a change to save";
        save();
    };
    save();

    view->selectAllKeyFrames();
    view->deleteSelectedKeyFrames();
    EXPECT_TRUE(comesTo(curve, [](const CurveSnapshot& now) { return now.empty(); })) << "deleted";
    undoChanges("deletion");

    view->selectAllKeyFrames();
    view->linearInterpForSelectedKeyFrames();
    EXPECT_TRUE(leaves(curve, before)) << "the interpolation changed";
    undoChanges("interpolation");

    // The middle-right handle of the box dragged to the right widens the keys' time span about the box centre.
    view->selectAllKeyFrames();
    mouse(view, QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(view->isSelectedKeysBoxShown());
    const QRectF box = view->getSelectedKeysBox();
    const QPointF handle = view->toWidgetCoordinates(box.x() + box.width(), box.y() + box.height() / 2);
    const int steps = stack->index();
    drag(view, handle, handle + QPointF(30, 0));
    EXPECT_EQ(stack->index(), steps + 1) << "one scaling, one step";
    EXPECT_TRUE(leaves(curve, before)) << "scaled";
    undoChanges("scaling");

    // A click on empty space drops the selection and its box; a press on the middle key then selects it alone, and
    // its right tangent handle is dragged upwards.
    mouse(view, QEvent::MouseButtonPress, QPointF(3, 3), Qt::LeftButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, QPointF(3, 3), Qt::LeftButton, Qt::NoButton);
    const auto& middle = before[1];
    const QPointF keyPos = view->toWidgetCoordinates(std::get<0>(middle), std::get<1>(middle));
    mouse(view, QEvent::MouseButtonPress, keyPos, Qt::LeftButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, keyPos, Qt::LeftButton, Qt::NoButton);
    const KeySelection& selection = view->getSelectedKeyFrames();
    ASSERT_EQ(selection.size(), 1u);
    ASSERT_EQ(selection.begin()->second.size(), 1u);
    const SelectedKeyPtr key = selection.begin()->second.front();
    const QPointF tangent = view->toWidgetCoordinates(key->rightTangentX, key->rightTangentY);
    drag(view, tangent, tangent + QPointF(0, -25));
    EXPECT_TRUE(leaves(curve, before)) << "the tangent moved";
    undoChanges("tangent drag");

    // The middle key dragged to the right, and a key added with Control and Alt on the curve between two keys.
    drag(view, keyPos, keyPos + QPointF(25, 0));
    EXPECT_TRUE(leaves(curve, before)) << "the key moved";
    undoChanges("key drag");
    const double between = (std::get<0>(before[0]) + std::get<0>(before[1])) / 2;
    const QPointF onCurve = view->toWidgetCoordinates(between, item->evaluate(false, between));
    mouse(view, QEvent::MouseButtonPress, onCurve, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
    mouse(view, QEvent::MouseButtonRelease, onCurve, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(comesTo(curve, [&](const CurveSnapshot& now) { return now.size() == before.size() + 1; })) << "added";
    undoChanges("added key");
    app.save(view->grabFramebuffer(), QString("curve_edits_%1").arg(what));
}

TEST(CurveEditorPane, EditsOfNodeParametricAndRotoItemCurvesUndoToTheExactPreviousCurve) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const OpenNode open = openMergeWithKeys(app);
        ASSERT_TRUE(open.item && open.mix);
        open.mix->setValueAtTime(20, 0.9, ViewSpec::all(), 0);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        CurveWidget* view = editor->getCurveWidget();
        const auto knobGui = std::dynamic_pointer_cast<KnobGui>(open.mix->getKnobGuiPointer());
        const std::list<CurveGuiPtr> found = editor->findCurve(knobGui, 0);
        ASSERT_EQ(found.size(), 1u);
        editAndUndoEach(app, view, found.front(), [&] { return open.mix->getCurve(ViewSpec(0), 0); }, "node");

        // A parametric curve, in a view of its own as a parametric parameter's widget has one.
        Gui* window = app.firstInstance()->getGui();
        OwnCurveView own(window);
        ASSERT_TRUE(own.shown());
        CurveWidget* parametricView = own.view;
        const auto lookup = parametricOn(open.node, "lookupTest");
        ASSERT_TRUE(lookup);
        lookup->addControlPoint(eValueChangedReasonUserEdited, 0, 0., 0.);
        lookup->addControlPoint(eValueChangedReasonUserEdited, 0, 0.5, 0.7, 0.3, -0.4, eKeyframeTypeBroken);
        lookup->addControlPoint(eValueChangedReasonUserEdited, 0, 1., 1.);
        auto parametricItem = std::make_shared<KnobCurveGui>(parametricView, lookup->getParametricCurve(0), lookup,
                                                             RotoContextPtr(), 0, "lookup", Qt::white, 1);
        parametricView->addCurveAndSetColor(parametricItem);
        editAndUndoEach(app, parametricView, parametricItem, [&] { return lookup->getParametricCurve(0); },
                        "parametric");

        // A roto item's parameter: a shape's opacity.
        CreateNodeArgs args(kPluginIdRoto,
                            std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
        const NodePtr roto = app.firstInstance()->createNode(args);
        ASSERT_TRUE(roto && roto->getRotoContext());
        const BezierPtr shape = roto->getRotoContext()->makeBezier(100, 100, "Bezier", 0, false);
        ASSERT_TRUE(shape);
        const KnobDoublePtr opacity = shape->getOpacityKnob();
        opacity->setValueAtTime(5, 0.25, ViewSpec::all(), 0);
        opacity->setValueAtTime(12, 0.75, ViewSpec::all(), 0);
        opacity->setValueAtTime(20, 0.5, ViewSpec::all(), 0);
        auto rotoItem = std::make_shared<KnobCurveGui>(parametricView, opacity->getCurve(ViewSpec(0), 0, true), opacity,
                                                       roto->getRotoContext(), 0, "opacity", Qt::white, 1);
        parametricView->addCurveAndSetColor(rotoItem);
        editAndUndoEach(app, parametricView, rotoItem, [&] { return opacity->getCurve(ViewSpec(0), 0); }, "roto");
        parametricView->removeCurve(parametricItem.get());
        parametricView->removeCurve(rotoItem.get());
    });
    EXPECT_EQ(status, 0);
}


/// The view of a parametric parameter sits in a panel whose own stack is another: once the pointer went over another
/// panel, which makes that panel's stack the one the window undoes, coming back over the view makes its edits the
/// ones undone again.
TEST(CurveEditorPane, ThePointerBackOverAParametricViewUndoesItsEditsAgain) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const OpenNode open = openMergeWithKeys(app);
        ASSERT_TRUE(open.node);
        Gui* window = app.firstInstance()->getGui();
        OwnCurveView own(window);
        ASSERT_TRUE(own.shown());
        CurveWidget* view = own.view;
        const auto lookup = parametricOn(open.node, "lookupTest");
        ASSERT_TRUE(lookup);
        lookup->addControlPoint(eValueChangedReasonUserEdited, 0, 0., 0.);
        lookup->addControlPoint(eValueChangedReasonUserEdited, 0, 1., 1.);
        auto item = addLookupCurve(view, lookup);
        view->centerOn(-0.1, 1.1, -0.1, 1.1);
        const CurveSnapshot before = snapshot(lookup->getParametricCurve(0));
        view->selectAllKeyFrames();
        view->deleteSelectedKeyFrames();
        ASSERT_NE(snapshot(lookup->getParametricCurve(0)), before);

        CurveEditor* other = showEditor(app);
        ASSERT_TRUE(other);
        // Over the other panel: its stack is the window's.
        QEvent enterOther(QEvent::Enter);
        QApplication::sendEvent(other, &enterOther);
        other->getUndoStack()->setActive(true);
        ASSERT_NE(window->getUndoGroup()->activeStack(), view->getUndoStack());
        // Back over the view.
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(view->mapToGlobal(QPoint(20, 20))));
        QApplication::sendEvent(view, &enter);
        EXPECT_EQ(window->getUndoGroup()->activeStack(), view->getUndoStack());
        window->getUndoGroup()->undo();
        EXPECT_EQ(snapshot(lookup->getParametricCurve(0)), before) << "the window's undo";
        view->removeCurve(item.get());
    });
    EXPECT_EQ(status, 0);
}

/// Keys of whole frames go no further than the frame numbers go, by a drag, by the box nor by a click that adds one.
TEST(CurveEditorPane, KeysDraggedWidenedOrAddedPastTheFirstOrLastFrameNumberStayWithinThem) {
    const int status = withMergeRowShown([&](GuiApp&, const OpenNode& open, CurveEditor* editor) {
        CurveWidget* view = editor->getCurveWidget();
        const CurvePtr shown = open.mix->getGuiCurve(ViewSpec(0), 0);
        ASSERT_TRUE(shown);
        // A key 7 frames from the last frame number (8 from the first) is dragged 20 frames on, away from the
        // other key.
        const struct {
            double other, dragged, end;
        } cases[] = {{2147483600., 2147483640., 2147483647.}, {-2147483600., -2147483640., -2147483648.}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.dragged);
            // The new keys first: a curve left without keys would leave the view with its row.
            const CurveSnapshot old = snapshot(shown);
            open.mix->setValueAtTime(c.other, 0.2, ViewSpec::all(), 0);
            open.mix->setValueAtTime(c.dragged, 0.8, ViewSpec::all(), 0);
            for (const auto& k : old)
                open.mix->deleteValueAtTime(eCurveChangeReasonFromEngine, std::get<0>(k), ViewSpec::all(), 0, false);
            // Framing all would take in frame 0 too.
            view->centerOn(std::min(c.other, c.dragged) - 30, std::max(c.other, c.dragged) + 30, -0.5, 1.5);
            // A render that holds the node passes the script's keys on to the view once it ends.
            const auto shownTimes = [&] {
                std::vector<double> times;
                for (const auto& k : snapshot(shown)) times.push_back(std::get<0>(k));
                return times;
            };
            const std::vector<double> keyed = {std::min(c.other, c.dragged), std::max(c.other, c.dragged)};
            ASSERT_TRUE(GuiApp::waitFor([&] { return shownTimes() == keyed; }, 5000));
            const CurveSnapshot before = snapshot(shown);
            const QPointF from = keyPosition(view, c.dragged, 0.8);
            const QPointF to = keyPosition(view, c.dragged + (c.end > c.dragged ? 20 : -20), 0.8);
            drag(view, from, to);
            const CurveSnapshot after = snapshot(shown);
            ASSERT_EQ(after.size(), 2u);
            const auto& moved = c.end > 0 ? after.back() : after.front();
            EXPECT_EQ(std::int64_t(std::get<0>(moved)), std::int64_t(c.end)) << "no time line shows a frame beyond";
            EXPECT_EQ(std::get<1>(moved), 0.8);
            view->getUndoStack()->undo();
            EXPECT_EQ(snapshot(shown), before);

            // Both keys widened by the box's side handle that faces the end: the key there stops on it.
            view->selectAllKeyFrames();
            const QRectF box = view->getSelectedKeysBox();
            const QPointF side = view->toWidgetCoordinates(c.end > 0 ? box.right() : box.left(), box.center().y());
            drag(view, side, side + QPointF(c.end > 0 ? 150 : -150, 0));
            const CurveSnapshot widened = snapshot(shown);
            ASSERT_EQ(widened.size(), 2u);
            const auto& outer = c.end > 0 ? widened.back() : widened.front();
            const auto& inner = c.end > 0 ? widened.front() : widened.back();
            EXPECT_EQ(std::int64_t(std::get<0>(outer)), std::int64_t(c.end));
            EXPECT_NE(std::get<0>(inner), c.other) << "the keys were widened as far as the end allows";
            view->getUndoStack()->undo();
            EXPECT_EQ(snapshot(shown), before);

            // Short steps, each of which leaves the keys between frames before they go to the nearest, then a fast
            // one far past the end: the drag's steps taken together, from where the keys stood, stop there too.
            const double outward = c.end > 0 ? 1 : -1;
            for (int first = 1; first <= 8; ++first) {
                SCOPED_TRACE(first);
                view->selectAllKeyFrames();
                const QPointF far = side + QPointF(outward * 300, 0);
                mouse(view, QEvent::MouseButtonPress, side, Qt::LeftButton, Qt::LeftButton);
                for (const double step : {double(first), first + 6.})
                    mouse(view, QEvent::MouseMove, side + QPointF(outward * step, 0), Qt::NoButton, Qt::LeftButton);
                mouse(view, QEvent::MouseMove, far, Qt::NoButton, Qt::LeftButton);
                mouse(view, QEvent::MouseButtonRelease, far, Qt::LeftButton, Qt::NoButton);
                const CurveSnapshot fast = snapshot(shown);
                ASSERT_EQ(fast.size(), 2u);
                const auto reached = std::int64_t(std::get<0>(c.end > 0 ? fast.back() : fast.front()));
                EXPECT_LE(std::abs(reached), std::abs(std::int64_t(c.end))) << "no time line shows a frame beyond";
                EXPECT_GT(std::abs(reached), std::abs(std::int64_t(c.dragged)));
                view->getUndoStack()->undo();
                EXPECT_EQ(snapshot(shown), before);
            }

            // Control+Alt on the curve's line past the end adds no key there, nor anywhere.
            const int steps = view->getUndoStack()->index();
            const QPointF beyond = keyPosition(view, c.end + (c.end > 0 ? 10 : -10), 0.8);
            mouse(view, QEvent::MouseButtonPress, beyond, Qt::LeftButton, Qt::LeftButton,
                  Qt::ControlModifier | Qt::AltModifier);
            mouse(view, QEvent::MouseButtonRelease, beyond, Qt::LeftButton, Qt::NoButton,
                  Qt::ControlModifier | Qt::AltModifier);
            EXPECT_EQ(snapshot(shown), before);
            EXPECT_EQ(view->getUndoStack()->index(), steps);
        }
    });
    EXPECT_EQ(status, 0);
}

/// A drag whose release went to another window ends at the next press: that press and the drag it starts move no key
/// of the first drag, which stays one step of its own.
TEST(CurveEditorPane, APressAfterADragWhoseReleaseWentElsewhereMovesNoKeyOfThatDrag) {
    const int status = withMergeRowShown([&](GuiApp&, const OpenNode& open, CurveEditor* editor) {
        CurveWidget* view = editor->getCurveWidget();
        view->frameAll();
        const CurvePtr shown = open.mix->getGuiCurve(ViewSpec(0), 0);
        ASSERT_TRUE(shown);
        const QPointF step(3 * (keyPosition(view, 11, 0).x() - keyPosition(view, 10, 0).x()), 0);
        const auto firstKeyTime = [&] {
            KeyFrame k;
            return shown->getKeyFrameWithIndex(0, &k) ? k.getTime() : -1.;
        };
        const QPointF from = keyPosition(view, 10, 0.2);
        mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 10; ++i) mouse(view, QEvent::MouseMove, from + step * (i / 10.), Qt::NoButton, Qt::LeftButton);
        ASSERT_EQ(firstKeyTime(), 13.);
        // No release: the next press (Control+Alt away from any curve, which adds no key) drags nothing.
        const QPointF away = keyPosition(view, 20, -0.6);
        const int steps = view->getUndoStack()->index();
        const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::AltModifier;
        mouse(view, QEvent::MouseButtonPress, away, Qt::LeftButton, Qt::LeftButton, both);
        for (int i = 1; i <= 10; ++i)
            mouse(view, QEvent::MouseMove, away + step * (i / 10.), Qt::NoButton, Qt::LeftButton, both);
        mouse(view, QEvent::MouseButtonRelease, away + step, Qt::LeftButton, Qt::NoButton, both);
        EXPECT_EQ(firstKeyTime(), 13.);
        EXPECT_EQ(snapshot(shown).size(), 2u);
        EXPECT_EQ(view->getUndoStack()->index(), steps) << "the first drag was already its own step";
        view->getUndoStack()->undo();
        EXPECT_TRUE(GuiApp::waitFor([&] { return firstKeyTime() == 10.; }, 5000));
    });
    EXPECT_EQ(status, 0);
}

/// Runs `body` in a program of its own on the Merge of openMergeWithKeys and a curve view of its own, shown; the
/// program then ends well.
void withMergeAndOwnView(const std::function<void(const OpenNode&, OwnCurveView&)>& body) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const OpenNode open = openMergeWithKeys(app);
        ASSERT_TRUE(open.node);
        OwnCurveView own(app.firstInstance()->getGui());
        ASSERT_TRUE(own.shown());
        body(open, own);
    });
    EXPECT_EQ(status, 0);
}

/// On a curve of free times a key follows the pointer; Control, pressed on the way, locks it to the drag's first axis
/// from where it is, without a jump by what the drag already moved it.
TEST(CurveEditorPane, ControlPressedDuringAFreeDragLocksTheKeyWhereItIs) {
    withMergeAndOwnView([&](const OpenNode& open, OwnCurveView& own) {
        QWidget& holderWindow = own.holder;
        CurveWidget* view = own.view;
        const auto lookup = parametricOn(open.node, "lookupTest");
        ASSERT_TRUE(lookup);
        lookup->addControlPoint(eValueChangedReasonUserEdited, 0, 0., 0.);
        lookup->addControlPoint(eValueChangedReasonUserEdited, 0, 0.5, 0.5);
        lookup->addControlPoint(eValueChangedReasonUserEdited, 0, 1., 1.);
        auto item = addLookupCurve(view, lookup);
        view->centerOn(0.3, 1.2, -0.5, 1.5);
        view->repaint();
        const QPointF from = view->toWidgetCoordinates(0.5, 0.5);
        const double pixelsPerUnit = 100 / (view->toZoomCoordinates(from.x() + 100, from.y()).x() - 0.5);
        ASSERT_GT(pixelsPerUnit, 300.);
        const auto keyTime = [&] {
            KeyFrame key;
            return lookup->getParametricCurve(0)->getKeyFrameWithIndex(1, &key) ? key.getTime() : -1.;
        };
        mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        QPointF at = from;
        for (int i = 0; i < 20; ++i) {
            at += QPointF(3, 0);
            mouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        }
        EXPECT_NEAR(keyTime(), 0.5 + 60 / pixelsPerUnit, 6 / pixelsPerUnit) << "the key follows the pointer";
        // The window system tells of Control, as a hand on the keyboard does.
        QTest::keyPress(holderWindow.windowHandle(), Qt::Key_Control, Qt::ControlModifier);
        ASSERT_EQ(QApplication::keyboardModifiers(), Qt::ControlModifier);
        for (int i = 0; i < 5; ++i) {
            at += QPointF(3, 2);
            mouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
        }
        mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
        QTest::keyRelease(holderWindow.windowHandle(), Qt::Key_Control, Qt::NoModifier);
        EXPECT_NEAR(keyTime(), 0.5 + 75 / pixelsPerUnit, 1e-6) << "measured from the press, along the first axis";
        KeyFrame key;
        ASSERT_TRUE(lookup->getParametricCurve(0)->getKeyFrameWithIndex(1, &key));
        EXPECT_NEAR(key.getValue(), 0.5, 1e-9);
        view->getUndoStack()->undo();
        EXPECT_EQ(keyTime(), 0.5) << "one step";
        view->removeCurve(item.get());
    });
}

/// On a periodic curve the last key's next neighbour is the first key a period on: when both move, a quick motion
/// that jumps further than the gap between them still takes the keys all the way.
TEST(CurveEditorPane, KeysOfAPeriodicCurveDraggedTogetherAreNotHeldBackAcrossTheWrap) {
    withMergeAndOwnView([&](const OpenNode& open, OwnCurveView& own) {
        CurveWidget* view = own.view;
        const auto hue = parametricOn(open.node, "hueTest");
        ASSERT_TRUE(hue);
        hue->setParametricRange(0., 1.);
        hue->setPeriodic(true);
        for (const double t : {0.2, 0.5, 0.8}) hue->addControlPoint(eValueChangedReasonUserEdited, 0, t, t);
        const CurvePtr curve = hue->getParametricCurve(0);
        ASSERT_TRUE(curve->isCurvePeriodic());
        auto item = std::make_shared<KnobCurveGui>(view, curve, hue, RotoContextPtr(), 0, "hue", Qt::white, 1);
        view->addCurveAndSetColor(item);
        view->centerOn(0., 1.75, -0.5, 1.5);
        view->repaint();
        const double pixelsPerUnit = view->toWidgetCoordinates(1., 0.).x() - view->toWidgetCoordinates(0., 0.).x();
        ASSERT_GT(pixelsPerUnit, 300.);

        // Past the 5 pixels that decide the axis, then 0.6 in one motion, further than the 0.4 across the wrap.
        view->selectAllKeyFrames();
        const QRectF box = view->getSelectedKeysBox();
        const QPointF cross = view->toWidgetCoordinates(box.center().x(), box.center().y());
        const QPointF axis = cross + QPointF(10, 0), end = axis + QPointF(0.6 * pixelsPerUnit, 0);
        mouse(view, QEvent::MouseButtonPress, cross, Qt::LeftButton, Qt::LeftButton);
        mouse(view, QEvent::MouseMove, axis, Qt::NoButton, Qt::LeftButton);
        mouse(view, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
        const double moved = view->toZoomCoordinates(end.x(), end.y()).x() - view->toZoomCoordinates(cross.x(), 0).x();
        std::vector<double> times;
        for (const KeyFrame& k : curve->getKeyFrames_mt_safe()) times.push_back(k.getTime());
        ASSERT_EQ(times.size(), 3u);
        for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], 0.2 + 0.3 * i + moved, 1e-6) << i;
        view->removeCurve(item.get());
    });
}

/// A parametric curve edited outside its view (a script, the widget's reset) takes the view's selection along: a
/// selected point that went leaves it, the one kept shows its new value and neighbours, and a delete then removes
/// only what is there.
TEST(CurveEditorPane, SelectedPointsOfAParametricCurveFollowEditsMadeOutsideTheView) {
    withMergeAndOwnView([&](const OpenNode& open, OwnCurveView& own) {
        CurveWidget* view = own.view;
        const auto lookup = parametricOn(open.node, "lookupTest");
        ASSERT_TRUE(lookup);
        for (double t : {0., 0.5, 1.}) lookup->addControlPoint(eValueChangedReasonUserEdited, 0, t, t);
        auto item = addLookupCurve(view, lookup);
        view->centerOn(-0.1, 1.1, -0.1, 1.1);
        KeySelection selection;
        for (double t : {0.5, 1.}) {
            selection[item].push_back(
                std::make_shared<SelectedKey>(item, KeyFrame(t, t), false, KeyFrame(), false, KeyFrame()));
        }
        view->setSelectedKeys(selection);

        ASSERT_EQ(lookup->deleteControlPoint(eValueChangedReasonUserEdited, 0, 1), eStatusOK);
        ASSERT_EQ(lookup->setNthControlPoint(eValueChangedReasonUserEdited, 0, 1, 1., 0.25), eStatusOK);
        const std::list<SelectedKeyPtr>& kept = view->getSelectedKeyFrames().at(item);
        ASSERT_EQ(kept.size(), 1u) << "the deleted point left the selection";
        EXPECT_EQ(kept.front()->key.getTime(), 1.);
        EXPECT_EQ(kept.front()->key.getValue(), 0.25);
        EXPECT_TRUE(kept.front()->hasPreviousKey);
        EXPECT_EQ(kept.front()->previousKey.getTime(), 0.);

        view->deleteSelectedKeyFrames();
        EXPECT_EQ(lookup->getParametricCurve(0)->getKeyFramesCount(), 1) << "the point at 0 stays";
        view->getUndoStack()->undo();
        EXPECT_EQ(snapshot(lookup->getParametricCurve(0)).size(), 2u);
        view->removeCurve(item.get());
    });
}

/// The text that the parameter shows at each of `times`.
std::vector<std::string> textsAt(const KnobStringPtr& text, std::initializer_list<double> times) {
    std::vector<std::string> out;
    for (const double t : times) out.push_back(text->getValueAtTime(t, 0));
    return out;
}

/// A Transform with a text parameter "words" keyed "alpha", "beta" and "gamma" at 10, 20 and 30, on a page that
/// `more` may add parameters to, and the node's panel open; null where the node could not be made.
KnobStringPtr keyedWords(GuiApp& app, NodePtr* node,
                         const std::function<void(const EffectInstancePtr&, const KnobPagePtr&)>& more = {}) {
    *node = createInProject(app, kPluginIdOfxTransform);
    const auto nodeGui = *node ? std::dynamic_pointer_cast<NodeGui>((*node)->getNodeGui()) : NodeGuiPtr();
    if (!nodeGui) return {};
    const EffectInstancePtr effect = (*node)->getEffectInstance();
    const KnobPagePtr page = effect->createPageKnob("controls", "Controls");
    const KnobStringPtr text = effect->createStringKnob("words", "words", true);
    page->addKnob(text);
    text->setValueAtTime(10, std::string("alpha"), ViewSpec::all(), 0);
    text->setValueAtTime(20, std::string("beta"), ViewSpec::all(), 0);
    text->setValueAtTime(30, std::string("gamma"), ViewSpec::all(), 0);
    if (more) more(effect, page);
    nodeGui->setVisibleSettingsPanel(true);
    nodeGui->getSettingsPanel()->recreateUserKnobs(true);
    return text;
}

/// The keys of a text parameter designate its texts by their place among them: a deleted key's undo and a new
/// key's undo leave every key with its own text.
TEST(CurveEditorPane, TheKeysOfATextParameterComeBackWithTheirTexts) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        NodePtr node;
        KnobStringPtr others;
        const KnobStringPtr text = keyedWords(app, &node, [&](const EffectInstancePtr& effect, const KnobPagePtr& page) {
            others = effect->createStringKnob("others", "others", true);
            page->addKnob(others);
            others->setValueAtTime(0, std::string("one"), ViewSpec::all(), 0);
            others->setValueAtTime(100, std::string("two"), ViewSpec::all(), 0);
        });
        ASSERT_TRUE(text);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        CurveWidget* view = editor->getCurveWidget();
        const auto knobGui = std::dynamic_pointer_cast<KnobGui>(text->getKnobGuiPointer());
        ASSERT_TRUE(knobGui);
        const std::list<CurveGuiPtr> found = editor->findCurve(knobGui, 0);
        ASSERT_EQ(found.size(), 1u);
        const CurveGuiPtr item = found.front();
        view->showCurvesAndHideOthers({item});
        view->centerOn({item}, false);
        view->repaint();
        QUndoStack* stack = view->getUndoStack();
        const auto all = {10., 15., 20., 25., 30., 35.};
        const std::vector<std::string> original = textsAt(text, all);
        ASSERT_EQ(original, (std::vector<std::string>{"alpha", "alpha", "beta", "beta", "gamma", "gamma"}));
        const auto keyCount = [&] { return text->getCurve(ViewSpec(0), 0)->getKeyFramesCount(); };

        // The middle key, picked with a click and deleted.
        KeyFrame middle;
        ASSERT_TRUE(text->getCurve(ViewSpec(0), 0)->getKeyFrameWithTime(20, &middle));
        const QPointF at = view->toWidgetCoordinates(20, middle.getValue());
        mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        ASSERT_EQ(view->getSelectedKeyFrames().size(), 1u);
        ASSERT_EQ(view->getSelectedKeyFrames().begin()->second.size(), 1u);
        view->deleteSelectedKeyFrames();
        ASSERT_EQ(keyCount(), 2);
        EXPECT_EQ(textsAt(text, {20, 25}), (std::vector<std::string>{"alpha", "alpha"}));
        stack->undo();
        EXPECT_EQ(keyCount(), 3);
        EXPECT_EQ(textsAt(text, all), original) << "the deleted key's text is back";
        stack->redo();
        stack->undo();
        EXPECT_EQ(textsAt(text, all), original) << "and again after a redo";

        // A key before the others, set as the panel sets one: with the text shown there.
        double value = 0.;
        text->stringToKeyFrameValue(5, ViewSpec(0), text->getValueAtTime(5, 0), &value);
        KeyFrame first;
        first.setTime(5);
        first.setValue(value);
        std::list<AddKeysCommand::KeyToAdd> entries{{item, knobGui, 0, {first}, {}}};
        view->pushUndoCommand(new AddKeysCommand(view, entries));
        ASSERT_EQ(keyCount(), 4);
        EXPECT_EQ(textsAt(text, all), original);
        stack->undo();
        EXPECT_EQ(keyCount(), 3);
        EXPECT_EQ(textsAt(text, all), original) << "the new key's undo";

        // All three copied, and pasted on the other text parameter: there they show the copied texts, and the
        // paste's undo gives back the texts it had.
        view->selectAllKeyFrames();
        view->copySelectedKeyFramesToClipBoard();
        const auto othersGui = std::dynamic_pointer_cast<KnobGui>(others->getKnobGuiPointer());
        ASSERT_TRUE(othersGui);
        const std::list<CurveGuiPtr> othersFound = editor->findCurve(othersGui, 0);
        ASSERT_EQ(othersFound.size(), 1u);
        view->showCurvesAndHideOthers({othersFound.front()});
        item->setSelected(false);
        othersFound.front()->setSelected(true);
        const std::vector<std::string> othersBefore = textsAt(others, {0, 10, 50, 100});
        ASSERT_EQ(othersBefore, (std::vector<std::string>{"one", "one", "one", "two"}));
        view->pasteKeyFramesFromClipBoardToSelectedCurve();
        EXPECT_EQ(textsAt(others, {0, 10, 20, 30, 100}),
                  (std::vector<std::string>{"one", "alpha", "beta", "gamma", "two"}));
        stack->undo();
        EXPECT_EQ(textsAt(others, {0, 10, 50, 100}), othersBefore);
        stack->redo();
        EXPECT_EQ(textsAt(others, {0, 10, 20, 30, 100}),
                  (std::vector<std::string>{"one", "alpha", "beta", "gamma", "two"})) << "the paste's redo";
        stack->undo();
        EXPECT_EQ(textsAt(others, {0, 10, 50, 100}), othersBefore);
        EXPECT_EQ(textsAt(text, all), original);

        // Undone after the panel keyed the parameter elsewhere, the edit goes key by key and keeps that key: the
        // deleted key, and the key that a pasted one replaced, come back with their own texts.
        view->showCurvesAndHideOthers({item});
        const auto keyedElsewhere = [&](double time, const char* word) {
            text->setValueAtTime(time, std::string(word), ViewSpec::all(), 0);
        };
        std::map<CurveGuiPtr, std::vector<KeyFrame>> removed{{item, {middle}}};
        view->pushUndoCommand(new RemoveKeysCommand(view, removed));
        ASSERT_EQ(keyCount(), 2);
        keyedElsewhere(40, "delta");
        stack->undo();
        EXPECT_EQ(textsAt(text, {10, 20, 30, 40}), (std::vector<std::string>{"alpha", "beta", "gamma", "delta"}))
            << "a removal's undo";
        KeyFrame over = middle;
        std::list<AddKeysCommand::KeyToAdd> pasted{{item, knobGui, 0, {over}, {std::string("zeta")}}};
        view->pushUndoCommand(new AddKeysCommand(view, pasted));
        ASSERT_EQ(textsAt(text, {20}), (std::vector<std::string>{"zeta"}));
        keyedElsewhere(50, "epsilon");
        stack->undo();
        EXPECT_EQ(textsAt(text, {10, 20, 30, 40, 50}),
                  (std::vector<std::string>{"alpha", "beta", "gamma", "delta", "epsilon"}))
            << "the undo of a paste over a key";

        // The three keys pasted again onto the other parameter, keyed meanwhile before them and then between them:
        // undo and redo take and give back the pasted keys alone, and each key keeps its own text.
        using Texts = std::vector<std::string>;
        view->showCurvesAndHideOthers({othersFound.front()});
        item->setSelected(false);
        othersFound.front()->setSelected(true);
        view->pasteKeyFramesFromClipBoardToSelectedCurve();
        ASSERT_EQ(textsAt(others, {0, 10, 20, 30, 100}), (Texts{"one", "alpha", "beta", "gamma", "two"}));
        others->setValueAtTime(5, std::string("five"), ViewSpec::all(), 0);
        stack->undo();
        EXPECT_EQ(textsAt(others, {0, 5, 10, 30, 100}), (Texts{"one", "five", "five", "five", "two"}));
        stack->redo();
        EXPECT_EQ(textsAt(others, {0, 5, 10, 20, 30, 100}), (Texts{"one", "five", "alpha", "beta", "gamma", "two"}));
        others->setValueAtTime(25, std::string("mid"), ViewSpec::all(), 0);
        stack->undo();
        EXPECT_EQ(textsAt(others, {0, 5, 10, 25, 30, 100}), (Texts{"one", "five", "five", "mid", "mid", "two"}));
        EXPECT_EQ(others->getCurve(ViewSpec(0), 0)->getKeyFramesCount(), 4);
        stack->redo();
        EXPECT_EQ(textsAt(others, {5, 10, 20, 25, 30, 100}), (Texts{"five", "alpha", "beta", "mid", "gamma", "two"}));

        // A text key's value only designates its text: the key popup moves it in time, as a drag does, and never
        // gives it another value.
        view->showCurvesAndHideOthers({item});
        view->selectAllKeyFrames();
        const std::vector<std::string> textsBefore = textsAt(text, {10, 20, 30, 40, 50});
        SelectedKeyPtr textKey;
        for (const auto& entry : view->getSelectedKeyFrames())
            if (entry.first == item && !entry.second.empty()) textKey = entry.second.front();
        ASSERT_TRUE(textKey);
        const double keyValue = textKey->key.getValue();
        const int steps = stack->index();
        {
            EditKeyFrameDialog popup(EditKeyFrameDialog::eEditModeKeyframePosition, view, textKey, view);
            ASSERT_TRUE(popup.valueSpinBox());
            EXPECT_TRUE(popup.valueSpinBox()->isReadOnly());
            popup.onYSpinBoxValueChanged(keyValue + 1);
        }
        EXPECT_EQ(textsAt(text, {10, 20, 30, 40, 50}), textsBefore);
        KeyFrame after;
        ASSERT_TRUE(text->getCurve(ViewSpec(0), 0)->getKeyFrameWithTime(textKey->key.getTime(), &after));
        EXPECT_EQ(after.getValue(), keyValue);
        EXPECT_EQ(stack->index(), steps);
    });
    EXPECT_EQ(status, 0);
}

/// Keys of a number parameter pasted onto a text parameter key there the text it shows at their times, as a key set
/// from the panel would, and keep it when a text is keyed before them; the paste's undo and redo give back the texts.
TEST(CurveEditorPane, NumberKeysPastedOntoATextParameterKeyTheTextShownThere) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        NodePtr node;
        const KnobStringPtr text = keyedWords(app, &node);
        ASSERT_TRUE(text);
        const auto rotate = std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName("rotate"));
        ASSERT_TRUE(rotate);
        rotate->setValueAtTime(12, 2., ViewSpec::all(), 0);
        rotate->setValueAtTime(40, 0., ViewSpec::all(), 0);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        CurveWidget* view = editor->getCurveWidget();
        const auto curveOf = [&](const KnobIPtr& knob) {
            const std::list<CurveGuiPtr> found =
                editor->findCurve(std::dynamic_pointer_cast<KnobGui>(knob->getKnobGuiPointer()), 0);
            return found.size() == 1 ? found.front() : CurveGuiPtr();
        };
        const CurveGuiPtr words = curveOf(text), angle = curveOf(rotate);
        ASSERT_TRUE(words && angle);
        view->showCurvesAndHideOthers({angle});
        view->selectAllKeyFrames();
        view->copySelectedKeyFramesToClipBoard();
        view->showCurvesAndHideOthers({words});
        angle->setSelected(false);
        words->setSelected(true);
        const auto all = {10., 12., 20., 30., 40.};
        const std::vector<std::string> original = textsAt(text, all);
        ASSERT_EQ(original, (std::vector<std::string>{"alpha", "alpha", "beta", "gamma", "gamma"}));
        const auto keyCount = [&] { return text->getCurve(ViewSpec(0), 0)->getKeyFramesCount(); };
        QUndoStack* stack = view->getUndoStack();
        view->pasteKeyFramesFromClipBoardToSelectedCurve();
        ASSERT_EQ(keyCount(), 5);
        EXPECT_EQ(textsAt(text, all), original) << "each pasted key shows what was shown at its time";
        text->setValueAtTime(5, std::string("first"), ViewSpec::all(), 0);
        EXPECT_EQ(textsAt(text, all), original) << "a text keyed before leaves the pasted keys theirs";
        text->deleteValueAtTime(eCurveChangeReasonFromEngine, 5, ViewSpec::all(), 0, false);
        stack->undo();
        EXPECT_EQ(keyCount(), 3);
        EXPECT_EQ(textsAt(text, all), original);
        stack->redo();
        EXPECT_EQ(keyCount(), 5);
        EXPECT_EQ(textsAt(text, all), original) << "the redo";
    });
    EXPECT_EQ(status, 0);
}

/// A Transform with its panel open in the shown curve editor, its translate, and the editor's rows of the node and of
/// translate, which holds a row for each of its two dimensions.
struct TranslateRows {
    NodePtr node;
    std::shared_ptr<KnobDouble> translate;
    NodeGuiPtr nodeGui;
    CurveEditor* editor = nullptr;
    QTreeWidget* tree = nullptr;
    QTreeWidgetItem* nodeRow = nullptr;
    QTreeWidgetItem* knobRow = nullptr;
};

/// Runs `body` in a program of its own on its TranslateRows; the program then ends well.
void withTranslateRows(const std::function<void(GuiApp&, const TranslateRows&)>& body) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        TranslateRows rows;
        rows.node = createInProject(app, kPluginIdOfxTransform);
        ASSERT_TRUE(rows.node);
        rows.translate = std::dynamic_pointer_cast<KnobDouble>(rows.node->getKnobByName("translate"));
        ASSERT_TRUE(rows.translate && rows.translate->getDimension() == 2);
        rows.nodeGui = std::dynamic_pointer_cast<NodeGui>(rows.node->getNodeGui());
        rows.nodeGui->setVisibleSettingsPanel(true);
        rows.editor = showEditor(app);
        ASSERT_TRUE(rows.editor);
        rows.tree = rows.editor->getTreeWidget();
        rows.nodeRow = rowWithText(rows.tree, QString::fromStdString(rows.node->getLabel()));
        rows.knobRow = rowWithText(rows.tree, QString::fromStdString(rows.translate->getLabel()));
        ASSERT_TRUE(rows.nodeRow && rows.knobRow && rows.knobRow->childCount() == 2);
        body(app, rows);
    });
    EXPECT_EQ(status, 0);
}

TEST(CurveEditorPane, RowsShowWithTheirFirstKeyAndHideWithTheirLastUpToTheNodeRow) {
    withTranslateRows([&](GuiApp&, const TranslateRows& rows) {
        QTreeWidgetItem* xRow = rows.knobRow->child(0);
        QTreeWidgetItem* yRow = rows.knobRow->child(1);
        const auto visibleRows = [&] {
            return std::vector<bool>{!rows.nodeRow->isHidden(), !rows.knobRow->isHidden(), !xRow->isHidden(),
                                     !yRow->isHidden()};
        };
        EXPECT_EQ(visibleRows(), (std::vector<bool>{false, false, false, false})) << "nothing animated";

        // The first key of y: its rows show, are selected with the rows above, and the view frames its curve.
        rows.tree->clearSelection();
        rows.translate->setValueAtTime(5, 30, ViewSpec::all(), 1);
        EXPECT_EQ(visibleRows(), (std::vector<bool>{true, true, false, true}));
        EXPECT_TRUE(yRow->isSelected() && rows.knobRow->isSelected() && rows.nodeRow->isSelected());
        const auto knobGui = std::dynamic_pointer_cast<KnobGui>(rows.translate->getKnobGuiPointer());
        const std::list<CurveGuiPtr> yCurve = rows.editor->findCurve(knobGui, 1);
        ASSERT_EQ(yCurve.size(), 1u);
        CurveWidget* view = rows.editor->getCurveWidget();
        std::vector<CurveGuiPtr> shown;
        view->getVisibleCurves(&shown);
        EXPECT_EQ(shown, std::vector<CurveGuiPtr>{yCurve.front()});
        const QPointF key = keyPosition(view, 5, 30);
        EXPECT_TRUE(QRectF(0, 0, view->width(), view->height()).contains(key)) << "framed on the key";

        // A rename reaches the node's row.
        rows.node->setLabel("Slide");
        EXPECT_EQ(rows.nodeRow->text(0), "Slide");

        // The last key goes: the rows hide up to the node's, and the bar, which showed that curve, empties.
        rows.editor->setSelectedCurve(yCurve.front());
        ASSERT_EQ(rows.editor->getSelectedCurve(), yCurve.front());
        rows.translate->deleteValueAtTime(eCurveChangeReasonFromEngine, 5, ViewSpec::all(), 1, false);
        EXPECT_EQ(visibleRows(), (std::vector<bool>{false, false, false, false}));
        EXPECT_FALSE(rows.editor->getSelectedCurve());
        EXPECT_FALSE(yCurve.front()->isVisible());
    });
}

TEST(CurveEditorPane, AShapesRowHidesWhenAllItsKeysGoAtOnceAndShowsWhenACopyGivesThemBack) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        NodePtr roto;
        BezierPtr shape;
        ASSERT_NO_FATAL_FAILURE(openRotoWithKeyedShape(app, roto, shape));
        const KnobDoublePtr opacity = shape->getOpacityKnob();
        QTreeWidgetItem* rotoRow = rowWithText(editor->getTreeWidget(), QString::fromStdString(roto->getLabel()));
        ASSERT_TRUE(rotoRow && rotoRow->childCount() == 1);
        QTreeWidgetItem* opacityRow = nullptr;
        for (QTreeWidgetItemIterator it(rotoRow->child(0)); *it && !opacityRow; ++it) {
            if ((*it)->text(0) == QString::fromStdString(opacity->getLabel())) opacityRow = *it;
        }
        ASSERT_TRUE(opacityRow);
        ASSERT_FALSE(opacityRow->isHidden());
        // Both keys in one batch, as a script removes them.
        opacity->deleteValuesAtTime(eCurveChangeReasonFromEngine, {5., 15.}, ViewSpec::all(), 0, false);
        ASSERT_EQ(opacity->getCurve(ViewSpec(0), 0)->getKeyFramesCount(), 0);
        EXPECT_TRUE(opacityRow->isHidden());
        // A parameter keyed as the old one was and copied over: its keys come in one batch too.
        const KnobDoublePtr keyed = shape->getFeatherKnob();
        ASSERT_TRUE(keyed);
        keyed->setValueAtTime(5, 0.5, ViewSpec::all(), 0);
        keyed->setValueAtTime(15, 1., ViewSpec::all(), 0);
        opacity->cloneAndUpdateGui(keyed.get());
        ASSERT_EQ(opacity->getCurve(ViewSpec(0), 0)->getKeyFramesCount(), 2);
        EXPECT_FALSE(opacityRow->isHidden());
    });
    EXPECT_EQ(status, 0);
}

/// A shape without keyframes draws no line in the view: a click, a Control+Alt click or a double click where its line
/// would lie picks nothing and keys nothing. Keyed, its line is there and takes them.
TEST(CurveEditorPane, AShapeWithoutKeyframesTakesNoClickWhereItDrawsNothing) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        NodePtr roto;
        BezierPtr shape;
        ASSERT_NO_FATAL_FAILURE(openRotoWithKeyedShape(app, roto, shape));
        shape->removeAnimation();
        ASSERT_EQ(shape->getKeyframesCount(), 0);
        CurveWidget* view = editor->getCurveWidget();
        const CurveGuiPtr shapeCurve = showRotoRowCurve<BezierCPCurveGui>(editor, roto);
        ASSERT_TRUE(shapeCurve) << "the shape's keyframe curve is shown with its row";
        // Frame 30, value 0: far from the opacity's keys and line, on the level of the shape's first keyframe.
        view->centerOn(0, 40, -1, 2);
        const QPointF at = view->toWidgetCoordinates(30, 0);
        const auto click = [&](Qt::KeyboardModifiers mods) {
            mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
            mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
        };
        const auto doubleClick = [&] {
            click(Qt::NoModifier);
            mouse(view, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
            mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        };
        const struct {
            const char* gesture;
            std::function<void()> make;
        } gestures[] = {
            {"click", [&] { click(Qt::NoModifier); }},
            {"Control+Alt click", [&] { click(Qt::ControlModifier | Qt::AltModifier); }},
            {"double click", doubleClick},
        };
        for (const auto& g : gestures) {
            SCOPED_TRACE(g.gesture);
            const int steps = view->getUndoStack()->index();
            g.make();
            EXPECT_EQ(shape->getKeyframesCount(), 0);
            EXPECT_EQ(view->getUndoStack()->index(), steps);
            EXPECT_FALSE(shapeCurve->isSelected()) << "picked, it would take the next paste";
        }
        shape->setKeyframe(20);
        doubleClick();
        EXPECT_EQ(shape->getKeyframesCount(), 2) << "keyed, the shape's line is there and takes a new keyframe";
        EXPECT_TRUE(shapeCurve->isSelected());
    });
    EXPECT_EQ(status, 0);
}

/// The Merge of openMergeWithKeys and a roto node's keyed shape (openRotoWithKeyedShape), with the curve editor shown:
/// the shape's opacity is there to link to the Merge's mix.
struct MergeAndShape {
    OpenNode merge;
    CurveEditor* editor = nullptr;
    NodePtr roto;
    BezierPtr shape;

    /// The keys of the opacity's own curve, not those of a master it is linked to.
    CurveSnapshot ownOpacityKeys() const {
        return snapshot(shape->getOpacityKnob()->getCurve(ViewSpec(0), 0, /*byPassMaster=*/true));
    }
    CurveSnapshot masterKeys() const { return snapshot(merge.mix->getCurve(ViewSpec(0), 0)); }
};

void openMergeAndShape(GuiApp& app, MergeAndShape& open) {
    open.merge = openMergeWithKeys(app);
    ASSERT_TRUE(open.merge.item && open.merge.mix);
    open.editor = showEditor(app);
    ASSERT_TRUE(open.editor);
    ASSERT_NO_FATAL_FAILURE(openRotoWithKeyedShape(app, open.roto, open.shape));
}

/// A shape's parameter linked to a node's, as a script may link it, follows that parameter: its own keys, still drawn,
/// take no edit from the view, as those of a linked node parameter take none.
TEST(CurveEditorPane, TheKeysOfALinkedShapeParameterTakeNoEditFromTheView) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        MergeAndShape open;
        ASSERT_NO_FATAL_FAILURE(openMergeAndShape(app, open));
        const KnobDoublePtr opacity = open.shape->getOpacityKnob();
        ASSERT_TRUE(opacity->slaveTo(0, open.merge.mix, 0));
        CurveWidget* view = open.editor->getCurveWidget();
        const CurveGuiPtr item = showRotoRowCurve<KnobCurveGui>(open.editor, open.roto);
        ASSERT_TRUE(item);
        view->showCurvesAndHideOthers({item});
        view->centerOn(0, 40, -0.5, 1.5);
        const auto own = [&] { return open.ownOpacityKeys(); };
        const CurveSnapshot keys = own(), masterKeys = open.masterKeys();
        ASSERT_EQ(keys.size(), 2u);
        const std::pair<const char*, std::function<void()>> edits[] = {
            {"add", [&] { view->addKey(item, 25, 0.5); }},
            {"interpolation", [&] { view->constantInterpForSelectedKeyFrames(); }},
            {"drag", [&] {
                 const QPointF from = view->toWidgetCoordinates(15, 1.);
                 drag(view, from, from + QPointF(40, 0));
             }},
            {"delete", [&] { view->deleteSelectedKeyFrames(); }},
        };
        QUndoStack* stack = view->getUndoStack();
        for (const auto& [name, edit] : edits) {
            view->selectAllKeyFrames();
            const int steps = stack->index();
            edit();
            EXPECT_EQ(stack->index(), steps) << name;
            EXPECT_EQ(own(), keys) << name;
            EXPECT_EQ(open.masterKeys(), masterKeys) << name;
        }
        opacity->unSlave(0, false);
        view->selectAllKeyFrames();
        view->deleteSelectedKeyFrames();
        EXPECT_TRUE(own().empty()) << "unlinked, the keys are the shape's to edit again";
    });
    EXPECT_EQ(status, 0);
}

/// The key popup of a shape's parameter that a script links while the popup is open moves nothing: neither what is
/// typed next nor the Escape that would put back what was typed before, even where the linked curve shows a key at
/// the popup's frame.
TEST(CurveEditorPane, TheKeyPopupOfAShapeParameterLinkedMeanwhileEditsNothing) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        MergeAndShape open;
        ASSERT_NO_FATAL_FAILURE(openMergeAndShape(app, open));
        const KnobDoublePtr opacity = open.shape->getOpacityKnob();
        const CurveGuiPtr item = showRotoRowCurve<KnobCurveGui>(open.editor, open.roto);
        ASSERT_TRUE(item);
        CurveWidget* view = open.editor->getCurveWidget();
        view->showCurvesAndHideOthers({item});
        view->selectAllKeyFrames();
        SelectedKeyPtr key;
        for (const auto& entry : view->getSelectedKeyFrames())
            if (entry.first == item && !entry.second.empty()) key = entry.second.front();
        ASSERT_TRUE(key);
        ASSERT_EQ(key->key.getTime(), 5);
        QUndoStack* stack = view->getUndoStack();
        const auto own = [&] { return open.ownOpacityKeys(); };
        EditKeyFrameDialog popup(EditKeyFrameDialog::eEditModeKeyframePosition, view, key, view);
        popup.onYSpinBoxValueChanged(0.6);
        ASSERT_EQ(std::get<1>(own().front()), 0.6) << "the popup's own step, before the link";
        // The master keyed at the popup's frame too, so that the linked curve shows a key there.
        open.merge.mix->setValueAtTime(5, 0.3, ViewSpec::all(), 0);
        ASSERT_TRUE(opacity->slaveTo(0, open.merge.mix, 0));
        ASSERT_TRUE(item->isVisible());
        const CurveSnapshot keys = own(), masterKeys = open.masterKeys();
        const int steps = stack->index();
        popup.onYSpinBoxValueChanged(0.7);
        popup.onXSpinBoxValueChanged(8);
        EXPECT_EQ(own(), keys) << "typed";
        EXPECT_EQ(stack->index(), steps) << "typed";
        QTest::keyClick(&popup, Qt::Key_Escape);
        EXPECT_EQ(own(), keys) << "Escape";
        EXPECT_EQ(stack->index(), steps) << "Escape";
        EXPECT_EQ(open.masterKeys(), masterKeys);
    });
    EXPECT_EQ(status, 0);
}

/// A track has no item in the graph nor a panel of its own: a double click on its row, or on the row of one of its
/// parameters, brings its tracker's panel to the top.
TEST(CurveEditorPane, ADoubleClickOnATracksRowPutsItsTrackersPanelFirst) {
    GuiApp program;
    program.bundledPlugins = false;
    const int status = program.run({}, [&](GuiApp& app) {
        registerOldTracker(kPluginIdOfxPointTracker);
        const auto project = std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject());
        const auto create = [&] {
            CreateNodeArgs args(kPluginIdOfxPointTracker, project);
            return app.firstInstance()->createNode(args);
        };
        const NodePtr tracker = create(), other = create();
        ASSERT_TRUE(tracker && other);
        const auto itemOf = [](const NodePtr& node) { return std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()); };
        itemOf(tracker)->setVisibleSettingsPanel(true);
        auto* tracks = dynamic_cast<TrackerPanelV1*>(itemOf(tracker)->getMultiInstancePanel().get());
        ASSERT_TRUE(tracks);
        tracks->onAddButtonClicked();
        ASSERT_EQ(tracks->getInstances().size(), 1u);
        const NodePtr track = tracks->getInstances().front().first.lock();
        ASSERT_TRUE(track);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        QTreeWidgetItem* trackRow = rowWithText(editor->getTreeWidget(), QString::fromStdString(track->getLabel()));
        ASSERT_TRUE(trackRow);
        ASSERT_GT(trackRow->childCount(), 0);
        Gui* window = app.firstInstance()->getGui();
        for (QTreeWidgetItem* row : {trackRow, trackRow->child(0)}) {
            itemOf(other)->setVisibleSettingsPanel(true);
            window->putSettingsPanelFirst(itemOf(other)->getSettingsPanel());
            QApplication::processEvents();
            ASSERT_EQ(window->getVisiblePanels().front(), itemOf(other)->getSettingsPanel());
            editor->onItemDoubleClicked(row, 0);
            ASSERT_FALSE(window->getVisiblePanels().empty());
            EXPECT_EQ(window->getVisiblePanels().front(), itemOf(tracker)->getSettingsPanel())
                << row->text(0).toStdString();
        }
    });
    EXPECT_EQ(status, 0);
}

// Keys set on every dimension from the panel's menu and undone there: each dimension's rows go with its keys.
TEST(CurveEditorPane, KeysSetFromThePanelAndUndoneThereTakeEveryDimensionsRowAway) {
    withTranslateRows([&](GuiApp& app, const TranslateRows& rows) {
        const auto visibleRows = [&] {
            return std::vector<bool>{!rows.nodeRow->isHidden(), !rows.knobRow->isHidden(),
                                     !rows.knobRow->child(0)->isHidden(), !rows.knobRow->child(1)->isHidden()};
        };
        const auto knobGui = std::dynamic_pointer_cast<KnobGui>(rows.translate->getKnobGuiPointer());
        ASSERT_TRUE(knobGui);
        QUndoStack* panelStack = rows.nodeGui->getSettingsPanel()->getUndoStack().get();
        QAction setKey;
        setKey.setData(-1);  // every dimension
        QObject::connect(&setKey, &QAction::triggered, knobGui.get(), &KnobGui::onSetKeyActionTriggered);
        setKey.trigger();
        ASSERT_EQ(panelStack->index(), 1);
        EXPECT_EQ(visibleRows(), (std::vector<bool>{true, true, true, true}));
        panelStack->undo();
        app.waitFor([&] { return visibleRows() == std::vector<bool>{false, false, false, false}; });
        EXPECT_FALSE(rows.translate->getCurve(ViewSpec(0), 1, true)->isAnimated());
        EXPECT_EQ(visibleRows(), (std::vector<bool>{false, false, false, false}));
        panelStack->redo();
        app.waitFor([&] { return visibleRows() == std::vector<bool>{true, true, true, true}; });
        EXPECT_EQ(visibleRows(), (std::vector<bool>{true, true, true, true}));
    });
}

TEST(CurveEditorPane, AParameterFoldedAwayInItsGroupKeepsItsCurveAndASecretOneLosesIt) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const NodePtr node = createInProject(app, kPluginIdOfxTransform);
        ASSERT_TRUE(node);
        const EffectInstancePtr effect = node->getEffectInstance();
        const KnobPagePtr page = effect->createPageKnob("controls", "Controls");
        const KnobGroupPtr group = effect->createGroupKnob("box", "Box");
        const auto amount = effect->createDoubleKnob("amount", "Amount", 1);
        page->addKnob(group);
        group->addKnob(amount);
        amount->setValueAtTime(10, 1., ViewSpec::all(), 0);
        amount->setValueAtTime(20, 2., ViewSpec::all(), 0);
        const auto hidden = effect->createDoubleKnob("hidden", "Hidden", 1);
        const auto off = effect->createDoubleKnob("off", "Off", 1);
        page->addKnob(hidden);
        page->addKnob(off);
        hidden->setSecret(true);
        off->setEnabled(0, false);
        const auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
        ASSERT_TRUE(item);
        item->setVisibleSettingsPanel(true);
        ASSERT_TRUE(item->getSettingsPanel());
        item->getSettingsPanel()->recreateUserKnobs(true);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        QTreeWidgetItem* row = rowWithText(editor->getTreeWidget(), QStringLiteral("Amount"));
        const auto groupGui = std::dynamic_pointer_cast<KnobGuiGroup>(group->getKnobGuiPointer());
        ASSERT_TRUE(row && groupGui);
        // Folding and unfolding the group in the panel hides and shows its rows there, not in the curve editor.
        for (const bool unfolded : {false, true, false}) {
            groupGui->setChecked(unfolded);
            app.settle();
            EXPECT_FALSE(row->isHidden()) << "unfolded " << unfolded;
        }
        // Disabled, it leaves the editor, and a fold and unfold do not bring it back.
        amount->setEnabled(0, false);
        app.waitFor([&] { return row->isHidden(); });
        EXPECT_TRUE(row->isHidden());
        for (const bool unfolded : {false, true}) {
            groupGui->setChecked(unfolded);
            app.settle();
            EXPECT_TRUE(row->isHidden()) << "disabled, unfolded " << unfolded;
        }
        amount->setEnabled(0, true);
        app.waitFor([&] { return !row->isHidden(); });
        EXPECT_FALSE(row->isHidden());
        // Secret, it stays out of the editor whatever becomes of its enabled state.
        amount->setSecret(true);
        app.waitFor([&] { return row->isHidden(); });
        EXPECT_TRUE(row->isHidden());
        amount->setEnabled(0, false);
        amount->setEnabled(0, true);
        app.settle();
        EXPECT_TRUE(row->isHidden()) << "secret, enabled again";
        // A secret or disabled parameter that a script first keys, or gives an expression, stays out as well.
        for (const bool secret : {true, false}) {
            QTreeWidgetItem* spareRow = rowWithText(editor->getTreeWidget(), secret ? QStringLiteral("Hidden") : QStringLiteral("Off"));
            ASSERT_TRUE(spareRow);
            EXPECT_TRUE(spareRow->isHidden());
            const auto spare = secret ? hidden : off;
            spare->setValueAtTime(30, 3., ViewSpec::all(), 0);
            app.settle();
            EXPECT_TRUE(spareRow->isHidden()) << "keyed, secret " << secret;
            spare->removeAnimation(ViewSpec::all(), 0);
            spare->setExpression(0, "frame", false, false);
            app.settle();
            EXPECT_TRUE(spareRow->isHidden()) << "under an expression, secret " << secret;
        }
    });
    EXPECT_EQ(status, 0);
}

// A parameter made secret while its keys are selected takes them out of the selection: a delete pressed next would
// take keys that the view no longer shows.
TEST(CurveEditorPane, KeysOfAParameterMadeSecretLeaveTheSelectionAndNoDeleteReachesThem) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const OpenNode open = openMergeWithKeys(app);
        ASSERT_TRUE(open.item && open.mix);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        QTreeWidget* tree = editor->getTreeWidget();
        tree->clearSelection();
        QTreeWidgetItem* nodeRow = rowWithText(tree, QString::fromStdString(open.node->getLabel()));
        ASSERT_TRUE(nodeRow);
        nodeRow->setSelected(true);
        CurveWidget* view = editor->getCurveWidget();
        view->selectAllKeyFrames();
        ASSERT_TRUE(view->isSelectedKeysBoxShown());
        const CurveSnapshot before = snapshot(open.mix->getCurve(ViewSpec(0), 0));
        ASSERT_EQ(before.size(), 2u);

        const auto selected = [&] {
            size_t count = 0;
            for (const auto& entry : view->getSelectedKeyFrames()) count += entry.second.size();
            return count;
        };
        open.mix->setSecret(true);
        EXPECT_TRUE(app.waitFor([&] { return selected() == 0; }, 2000));
        EXPECT_EQ(selected(), 0u) << "the hidden curve's keys";
        EXPECT_FALSE(view->isSelectedKeysBoxShown());
        view->deleteSelectedKeyFrames();
        EXPECT_EQ(snapshot(open.mix->getCurve(ViewSpec(0), 0)), before);
    });
    EXPECT_EQ(status, 0);
}

// The panel builds the widgets of its user parameters again when one is added or changed: the edits made before in
// the curve editor on those parameters' curves still undo and redo.
TEST(CurveEditorPane, EditsMadeBeforeThePanelRebuiltItsUserParametersStillUndo) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const UserAmount open = openTransformWithUserAmount(app);
        ASSERT_TRUE(open.item);
        const EffectInstancePtr effect = open.node->getEffectInstance();
        const KnobPagePtr& page = open.page;
        const NodeGuiPtr& item = open.item;
        const std::shared_ptr<KnobDouble>& amount = open.amount;
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        CurveWidget* view = editor->getCurveWidget();
        QTreeWidgetItem* row = rowWithText(editor->getTreeWidget(), QStringLiteral("Amount"));
        ASSERT_TRUE(row);
        editor->getTreeWidget()->clearSelection();
        row->setSelected(true);
        const CurvePtr curve = amount->getCurve(ViewSpec(0), 0);
        const CurveSnapshot before = snapshot(curve);
        QUndoStack* stack = view->getUndoStack();

        const std::function<void()> edits[] = {
            [&] { view->deleteSelectedKeyFrames(); },
            [&] { view->constantInterpForSelectedKeyFrames(); },
            // A vertical drag of the keys, as one step.
            [&] {
                MoveKeysCommand::KeysToMoveMap keys;
                for (const auto& [curveItem, selected] : view->getSelectedKeyFrames()) {
                    for (const SelectedKeyPtr& key : selected) {
                        MoveKeysCommand::KeyToMove record;
                        record.key = key;
                        keys[curveItem].push_back(record);
                    }
                }
                view->pushUndoCommand(new MoveKeysCommand(view, keys, 0, 0.5, true));
            },
        };
        for (size_t i = 0; i < std::size(edits); ++i) {
            SCOPED_TRACE(i);
            view->selectAllKeyFrames();
            const int steps = stack->index();
            edits[i]();
            ASSERT_EQ(stack->index(), steps + 1);
            const CurveSnapshot edited = snapshot(curve);
            ASSERT_NE(edited, before);
            // Another user parameter: the panel makes the widgets of its user parameters again.
            const std::shared_ptr<KnobDouble> more = effect->createDoubleKnob("more" + std::to_string(i), "More", 1);
            more->setAsUserKnob(true);
            page->addKnob(more);
            const std::weak_ptr<KnobGuiI> widget = amount->getKnobGuiPointer();
            ASSERT_FALSE(widget.expired());
            item->getSettingsPanel()->recreateUserKnobs(true);
            ASSERT_TRUE(widget.expired()) << "the widget that the edit went through is gone";
            stack->undo();
            EXPECT_EQ(snapshot(curve), before) << "undone";
            stack->redo();
            EXPECT_EQ(snapshot(curve), edited) << "redone";
            stack->undo();
            EXPECT_EQ(snapshot(curve), before) << "undone again";
        }
    });
    EXPECT_EQ(status, 0);
}

/// A move of the keys selected in `view` by (0, dv), as one step of a drag.
QUndoCommand* moveSelectedBy(CurveWidget* view, double dv) {
    MoveKeysCommand::KeysToMoveMap keys;
    for (const auto& [curveItem, selected] : view->getSelectedKeyFrames()) {
        for (const SelectedKeyPtr& key : selected) keys[curveItem].push_back({key, false, false});
    }
    return new MoveKeysCommand(view, keys, 0, dv, true);
}

/// Selects every key of `view`, pushes the two steps of one drag, then undoes and redoes it twice: each undo gives
/// back `curve` as it was, each redo as the drag left it, and the selection holds the keys where they stand.
void expectDragRedoneAsItLanded(CurveWidget* view, const CurvePtr& curve,
                                const std::function<QUndoCommand*()>& first,
                                const std::function<QUndoCommand*()>& second) {
    QUndoStack* stack = view->getUndoStack();
    const CurveSnapshot before = snapshot(curve);
    view->selectAllKeyFrames();
    const int steps = stack->index();
    view->pushUndoCommand(first());
    view->pushUndoCommand(second());
    ASSERT_EQ(stack->index(), steps + 1) << "one drag, one step";
    const CurveSnapshot dragged = snapshot(curve);
    ASSERT_NE(dragged, before);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        stack->undo();
        EXPECT_EQ(snapshot(curve), before);
        stack->redo();
        EXPECT_EQ(snapshot(curve), dragged);
    }
    // A further step starts from the selected keys.
    std::vector<double> selected, values;
    for (const auto& [curveItem, keys] : view->getSelectedKeyFrames())
        for (const SelectedKeyPtr& key : keys) selected.push_back(key->key.getValue());
    for (const auto& key : dragged) values.push_back(std::get<1>(key));
    std::sort(selected.begin(), selected.end());
    std::sort(values.begin(), values.end());
    EXPECT_EQ(selected, values);
    stack->undo();
    ASSERT_EQ(snapshot(curve), before);
}

// A drag adds each step to where the keys stand; its redo after an undo gives the keys back where the last step
// left them, not where the steps summed into one, which round otherwise, would put them.
TEST(CurveEditorPane, ARedoneDragOfKeysGivesBackTheValuesTheDragLeftToTheLastBit) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const UserAmount open = openTransformWithUserAmount(app);
        ASSERT_TRUE(open.item);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        CurveWidget* view = editor->getCurveWidget();
        QTreeWidgetItem* row = rowWithText(editor->getTreeWidget(), QStringLiteral("Amount"));
        ASSERT_TRUE(row);
        editor->getTreeWidget()->clearSelection();
        row->setSelected(true);
        // The keys stand at 1 and 2: the two steps land them otherwise than the two summed into one.
        expectDragRedoneAsItLanded(view, open.amount->getCurve(ViewSpec(0), 0),
                                   [&] { return moveSelectedBy(view, 0.2); },
                                   [&] { return moveSelectedBy(view, 0.35); });
    });
    EXPECT_EQ(status, 0);
}

// The points of a parametric curve lie between frames: each step of a drag, moving or scaling them, starts from where
// the step before left them, and a redo after an undo gives them back there, not where the steps taken at once
// would put them.
TEST(CurveEditorPane, ARedoneDragOfParametricPointsGivesBackThePointsTheDragLeft) {
    withMergeAndOwnView([&](const OpenNode& open, OwnCurveView& own) {
        CurveWidget* view = own.view;
        const auto lookup = parametricOn(open.node, "lookupTest");
        ASSERT_TRUE(lookup);
        const std::pair<double, double> points[] = {{0.1, 0.37}, {0.55, 0.81}, {0.9, 0.13}};
        for (const auto& [x, y] : points) lookup->addControlPoint(eValueChangedReasonUserEdited, 0, x, y);
        auto item = addLookupCurve(view, lookup);
        view->showCurvesAndHideOthers({item});
        const auto scaleBy = [&](double sx, double sy) {
            return new TransformKeysCommand(view, view->getSelectedKeyFrames(), 0.5, 0.45, 0, 0, sx, sy, true);
        };
        // Each pair of steps lands the points otherwise than the two taken at once.
        const struct {
            const char* name;
            std::function<QUndoCommand*()> first, second;
        } cases[] = {
            {"vertical move", [&] { return moveSelectedBy(view, 0.2); }, [&] { return moveSelectedBy(view, 0.35); }},
            {"scale", [&] { return scaleBy(1.3, 1.1); }, [&] { return scaleBy(1.1, 0.9); }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            expectDragRedoneAsItLanded(view, lookup->getParametricCurve(0), c.first, c.second);
        }
        view->removeCurve(item.get());
    });
}

// A parameter that a script removes from its node while the panel is open leaves the tree and the view with its
// widget: its curve item holds the engine curve, which must not outlive the parameter that owns it.
TEST(CurveEditorPane, AParameterRemovedFromItsNodeLeavesTheTreeAndTheView) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        UserAmount open = openTransformWithUserAmount(app);
        ASSERT_TRUE(open.item);
        const NodePtr node = open.node;
        const EffectInstancePtr effect = node->getEffectInstance();
        std::shared_ptr<KnobDouble> amount = std::move(open.amount);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        QTreeWidget* tree = editor->getTreeWidget();
        CurveWidget* view = editor->getCurveWidget();
        QTreeWidgetItem* row = rowWithText(tree, QStringLiteral("Amount"));
        ASSERT_TRUE(row);
        tree->clearSelection();
        row->setSelected(true);
        std::weak_ptr<CurveGui> curve;
        {
            const std::list<CurveGuiPtr> curves =
                editor->findCurve(std::dynamic_pointer_cast<KnobGui>(amount->getKnobGuiPointer()), 0);
            ASSERT_EQ(curves.size(), 1u);
            curve = curves.front();
            editor->setSelectedCurve(curves.front());
        }
        view->selectAllKeyFrames();
        ASSERT_FALSE(view->getSelectedKeyFrames().empty());

        const std::weak_ptr<KnobI> gone = amount;
        effect->deleteKnob(amount.get(), true);
        amount.reset();
        app.waitFor([&] { return gone.expired() && curve.expired(); });
        EXPECT_TRUE(gone.expired());
        EXPECT_FALSE(rowWithText(tree, QStringLiteral("Amount")));
        EXPECT_TRUE(curve.expired()) << "no curve item is left of the parameter";
        EXPECT_TRUE(view->getSelectedKeyFrames().empty());
        EXPECT_FALSE(editor->getSelectedCurve());
        // The node's other rows are still there, and the view draws.
        EXPECT_TRUE(rowWithText(tree, QString::fromStdString(node->getLabel())));
        QTest::keyClick(view, Qt::Key_A);
        view->repaint();
    });
    EXPECT_EQ(status, 0);
}

// With triple sync, the viewers' time lines follow a zoom of the view, to as many frames as a time line holds.
TEST(CurveEditorPane, WithTripleSyncTheTimeLinesFollowAZoomOfTheViewEvenFarOut) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        CreateNodeArgs args(kPluginIdViewer,
                            std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
        ASSERT_TRUE(app.firstInstance()->createNode(args));
        Gui* window = app.firstInstance()->getGui();
        ASSERT_TRUE(app.waitFor([&] { return !window->getViewersList().empty(); }));
        ViewerTab* viewer = window->getViewersList().front();
        auto* timeline = viewer->findChild<TimeLineGui*>();
        ASSERT_TRUE(timeline);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        CurveWidget* view = editor->getCurveWidget();
        viewer->toggleTripleSync(true);
        ASSERT_TRUE(window->isTripleSyncEnabled());
        const auto zoomOut = [&](double halfRange) {
            view->centerOn(-halfRange, halfRange, -1, 1);
            const QPoint middle = view->rect().center();
            QWheelEvent wheel(middle, view->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &wheel);
            SequenceTime left = 0, right = 0;
            timeline->getVisibleRange(&left, &right);
            return std::pair<double, double>(left, right);
        };
        const RectD shown = [&] {
            zoomOut(1000.);
            return view->getViewportRect();
        }();
        const auto [nearLeft, nearRight] = zoomOut(1000.);
        EXPECT_NEAR(nearLeft, std::trunc(shown.x1), 1.);
        EXPECT_NEAR(nearRight, shown.x2, 2.);
        // Beyond the frames a time line counts, it shows as many of them as it can, centred as the view is.
        const auto [farLeft, farRight] = zoomOut(5e9);
        EXPECT_LT(farLeft, -5e8);
        EXPECT_GT(farRight, 5e8);
        EXPECT_NEAR(farLeft, -farRight, 2.);
        viewer->toggleTripleSync(false);
    });
    EXPECT_EQ(status, 0);
}

// In a floating window, a key that the view does not use reaches the main window once, as it does from a docked
// editor: twice would run a window shortcut twice (a toggle would undo itself).
TEST(CurveEditorPane, AKeyTheFloatingViewLeavesReachesTheMainWindowOnce) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor && editor->getParentPane());
        Gui* window = app.firstInstance()->getGui();
        struct Counter : QObject {
            int presses = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                presses += e->type() == QEvent::KeyPress;
                return false;
            }
        };
        for (const bool floating : {false, true}) {
            SCOPED_TRACE(floating ? "floating" : "docked");
            if (floating) {
                editor->getParentPane()->setCurrentWidget(editor);
                editor->getParentPane()->floatCurrentWidget();
                ASSERT_TRUE(GuiApp::waitFor([&] {
                    return editor->getParentPane() && editor->getParentPane()->isFloatingWindowChild() &&
                           editor->getCurveWidget()->isVisible();
                }));
            }
            Counter counter;
            window->installEventFilter(&counter);
            QTest::keyClick(editor->getCurveWidget(), Qt::Key_F35);
            window->removeEventFilter(&counter);
            EXPECT_EQ(counter.presses, 1);
        }
    });
    EXPECT_EQ(status, 0);
}

// The rows that a filter hid come back selected as they were when it is cleared: the view shows their curves again,
// not an empty view beside selected rows.
TEST(CurveEditorPane, RowsSelectedBeforeAFilterShowTheirCurvesOnceItIsCleared) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const OpenNode open = openMergeWithKeys(app);
        ASSERT_TRUE(open.item && open.mix);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        QTreeWidget* tree = editor->getTreeWidget();
        QTreeWidgetItem* mixRow = rowWithText(tree, QString::fromStdString(open.mix->getLabel()));
        ASSERT_TRUE(mixRow);
        tree->clearSelection();
        mixRow->setSelected(true);
        CurveWidget* view = editor->getCurveWidget();
        const auto shownCurves = [&] {
            std::vector<CurveGuiPtr> visible;
            view->getVisibleCurves(&visible);
            return visible.size();
        };
        ASSERT_EQ(shownCurves(), 1u);
        editor->getFilterLineEdit()->setText(QStringLiteral("no such node"));
        EXPECT_TRUE(mixRow->isHidden());
        EXPECT_EQ(shownCurves(), 0u);
        editor->getFilterLineEdit()->clear();
        ASSERT_FALSE(mixRow->isHidden());
        EXPECT_EQ(mixRow->isSelected() ? 1u : 0u, shownCurves()) << "a selected row shows its curve";

        // The rows of a roto node's shapes, which the filter hides as well: their curves go and come back with them.
        NodePtr roto;
        BezierPtr shape;
        ASSERT_NO_FATAL_FAILURE(openRotoWithKeyedShape(app, roto, shape));
        QTreeWidgetItem* rotoRow = rowWithText(tree, QString::fromStdString(roto->getLabel()));
        ASSERT_TRUE(rotoRow);
        tree->clearSelection();
        rotoRow->setSelected(true);
        ASSERT_EQ(shownCurves(), 2u) << "the shape's keyframe curve and its opacity";
        editor->getFilterLineEdit()->setText(QStringLiteral("no such node"));
        EXPECT_EQ(shownCurves(), 0u) << "the shape's rows are hidden";
        // A shape drawn meanwhile follows the filter as the others do.
        roto->getRotoContext()->makeBezier(300, 300, "Bezier", 0, false);
        ASSERT_EQ(rotoRow->childCount(), 2);
        EXPECT_TRUE(rotoRow->child(1)->isHidden());
        editor->getFilterLineEdit()->clear();
        EXPECT_FALSE(rotoRow->child(1)->isHidden());
        EXPECT_EQ(shownCurves(), 3u) << "and the new shape's keyframe curve";
    });
    EXPECT_EQ(status, 0);
}

// A key set on a node that the filter leaves out keeps the node's rows out of sight, for an ordinary node and for a
// roto node's shape: the tree shows only the nodes that the filter names, and the view none of the others' curves.
TEST(CurveEditorPane, AKeySetOnANodeTheFilterLeavesOutKeepsItsRowsOutOfSight) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const OpenNode merge = openMergeWithKeys(app);
        ASSERT_TRUE(merge.item && merge.mix);
        NodePtr transform;
        std::shared_ptr<KnobDouble> translate;
        ASSERT_NO_FATAL_FAILURE(createTransform(app, transform, translate));
        std::dynamic_pointer_cast<NodeGui>(transform->getNodeGui())->setVisibleSettingsPanel(true);
        NodePtr roto;
        BezierPtr shape;
        ASSERT_NO_FATAL_FAILURE(openRotoWithKeyedShape(app, roto, shape));
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        QTreeWidget* tree = editor->getTreeWidget();
        CurveWidget* view = editor->getCurveWidget();
        QTreeWidgetItem* transformRow = rowWithText(tree, QString::fromStdString(transform->getLabel()));
        QTreeWidgetItem* shapeRow = rowWithText(tree, QString::fromStdString(shape->getLabel()));
        ASSERT_TRUE(transformRow && shapeRow);
        tree->clearSelection();
        editor->getFilterLineEdit()->setText(QString::fromStdString(merge.node->getLabel()));
        ASSERT_TRUE(transformRow->isHidden());
        ASSERT_TRUE(shapeRow->isHidden());

        translate->setValueAtTime(5, 30, ViewSpec::all(), 1);
        shape->getFeatherKnob()->setValueAtTime(25, 3., ViewSpec::all(), 0);
        QApplication::processEvents();
        EXPECT_TRUE(transformRow->isHidden()) << "a key of a node the filter leaves out";
        EXPECT_TRUE(shapeRow->isHidden()) << "a key of a shape of a roto node the filter leaves out";
        std::vector<CurveGuiPtr> shown;
        view->getVisibleCurves(&shown);
        EXPECT_TRUE(shown.empty()) << "no curve of the nodes left out shows";
        // Nor does a parameter shown again in its panel.
        translate->setSecret(true);
        translate->setSecret(false);
        EXPECT_TRUE(transformRow->isHidden()) << "a parameter of a node the filter leaves out shown again";
        // Nor its parameter's "Show in curve editor", which selects no hidden row and shows no curve beside it.
        const auto translateGui = std::dynamic_pointer_cast<KnobGui>(translate->getKnobGuiPointer());
        ASSERT_TRUE(translateGui);
        translateGui->onShowInCurveEditorActionTriggered();
        EXPECT_TRUE(transformRow->isHidden());
        view->getVisibleCurves(&shown);
        EXPECT_TRUE(shown.empty()) << "no curve shows beside its hidden row";
        for (QTreeWidgetItem* row : tree->selectedItems()) EXPECT_FALSE(row->isHidden()) << row->text(0).toStdString();

        // Cleared, the filter lets their rows show again.
        editor->getFilterLineEdit()->clear();
        EXPECT_FALSE(transformRow->isHidden());
        EXPECT_FALSE(shapeRow->isHidden());
    });
    EXPECT_EQ(status, 0);
}

// A node renamed while a filter is typed follows the filter under its new name, an ordinary node as a roto node.
TEST(CurveEditorPane, ANodeRenamedWhileAFilterIsTypedFollowsItUnderItsNewName) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const OpenNode merge = openMergeWithKeys(app);
        ASSERT_TRUE(merge.item && merge.mix);
        NodePtr roto;
        BezierPtr shape;
        ASSERT_NO_FATAL_FAILURE(openRotoWithKeyedShape(app, roto, shape));
        merge.node->setLabel("Comp");
        roto->setLabel("Matte");
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        QTreeWidget* tree = editor->getTreeWidget();
        QTreeWidgetItem* mergeRow = rowWithText(tree, QStringLiteral("Comp"));
        QTreeWidgetItem* shapeRow = rowWithText(tree, QString::fromStdString(shape->getLabel()));
        ASSERT_TRUE(mergeRow && shapeRow);
        editor->getFilterLineEdit()->setText(QStringLiteral("comp"));
        ASSERT_FALSE(mergeRow->isHidden());
        ASSERT_TRUE(shapeRow->isHidden());

        merge.node->setLabel("Grade");
        roto->setLabel("Comp matte");
        EXPECT_TRUE(mergeRow->isHidden()) << "no longer named by the filter";
        EXPECT_FALSE(shapeRow->isHidden()) << "named by the filter now";
        merge.node->setLabel("Final comp");
        EXPECT_FALSE(mergeRow->isHidden());
    });
    EXPECT_EQ(status, 0);
}

// The expression bar names the selected curve by its node's full name, its roto item and its dimension, which
// follow a rename of the node, of a group it lies in, of the item or of the dimension.
TEST(CurveEditorPane, TheExpressionBarNamesTheCurveAfterItsNodeOrGroupIsRenamed) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const auto project = std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject());
        CreateNodeArgs groupArgs(kPluginIdGroup, project);
        const NodePtr group = app.firstInstance()->createNode(groupArgs);
        ASSERT_TRUE(group && group->isEffectGroup());
        CreateNodeArgs args(kPluginIdOfxMerge, std::dynamic_pointer_cast<NodeCollection>(group->getEffectInstance()));
        const NodePtr merge = app.firstInstance()->createNode(args);
        ASSERT_TRUE(merge);
        const auto mix = std::dynamic_pointer_cast<KnobDouble>(merge->getKnobByName("mix"));
        ASSERT_TRUE(mix);
        mix->setValueAtTime(10, 0.2, ViewSpec::all(), 0);
        const auto item = std::dynamic_pointer_cast<NodeGui>(merge->getNodeGui());
        ASSERT_TRUE(item);
        item->setVisibleSettingsPanel(true);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        const std::list<CurveGuiPtr> curves =
            editor->findCurve(std::dynamic_pointer_cast<KnobGui>(mix->getKnobGuiPointer()), 0);
        ASSERT_EQ(curves.size(), 1u);
        editor->setSelectedCurve(curves.front());
        const auto barName = [&] { return editor->getKnobLabel()->text().toStdString(); };
        ASSERT_EQ(barName(), group->getScriptName() + "." + merge->getScriptName() + ".mix");

        merge->setScriptName("Over");
        EXPECT_EQ(barName(), group->getScriptName() + ".Over.mix");
        group->setScriptName("Comp");
        EXPECT_EQ(barName(), "Comp.Over.mix");

        NodePtr transform;
        std::shared_ptr<KnobDouble> translate;
        ASSERT_NO_FATAL_FAILURE(createTransform(app, transform, translate));
        std::dynamic_pointer_cast<NodeGui>(transform->getNodeGui())->setVisibleSettingsPanel(true);
        const std::list<CurveGuiPtr> y =
            editor->findCurve(std::dynamic_pointer_cast<KnobGui>(translate->getKnobGuiPointer()), 1);
        ASSERT_EQ(y.size(), 1u);
        editor->setSelectedCurve(y.front());
        translate->setDimensionName(1, "up");
        EXPECT_EQ(barName(), transform->getScriptName() + ".translate.up");

        NodePtr roto;
        BezierPtr shape;
        ASSERT_NO_FATAL_FAILURE(openRotoWithKeyedShape(app, roto, shape));
        roto->getRotoContext()->select(shape, RotoItem::eSelectionReasonOther);
        const auto opacity = std::dynamic_pointer_cast<KnobGui>(roto->getKnobByName("opacity")->getKnobGuiPointer());
        ASSERT_TRUE(opacity);
        const std::list<CurveGuiPtr> shapeOpacity = editor->findCurve(opacity, 0);
        ASSERT_EQ(shapeOpacity.size(), 1u);
        editor->setSelectedCurve(shapeOpacity.front());
        ASSERT_TRUE(shape->setScriptName("Mask"));
        EXPECT_EQ(barName(), roto->getScriptName() + ".Mask.opacity");
    });
    EXPECT_EQ(status, 0);
}

// A script renaming a parameter, or one of its dimensions, renames its rows and the curves drawn in the view.
TEST(CurveEditorPane, RowsAndCurvesOfAParameterTakeTheNamesAScriptGivesIt) {
    const int status = withMergeRowShown([](GuiApp& app, const OpenNode& merge, CurveEditor* editor) {
        NodePtr transform;
        std::shared_ptr<KnobDouble> translate;
        ASSERT_NO_FATAL_FAILURE(createTransform(app, transform, translate));
        std::dynamic_pointer_cast<NodeGui>(transform->getNodeGui())->setVisibleSettingsPanel(true);
        QTreeWidget* tree = editor->getTreeWidget();
        const auto curveName = [&](const KnobIPtr& knob, int dimension) {
            const std::list<CurveGuiPtr> curves =
                editor->findCurve(std::dynamic_pointer_cast<KnobGui>(knob->getKnobGuiPointer()), dimension);
            return curves.size() == 1 ? curves.front()->getName().toStdString() : std::string("no curve");
        };
        QTreeWidgetItem* mixRow = rowWithText(tree, QString::fromStdString(merge.mix->getLabel()));
        QTreeWidgetItem* translateRow = rowWithText(tree, QString::fromStdString(translate->getLabel()));
        ASSERT_TRUE(mixRow && translateRow && translateRow->childCount() == 2);

        merge.mix->setLabel("Blend");
        translate->setLabel("Shift");
        translate->setDimensionName(1, "up");
        EXPECT_EQ(mixRow->text(0).toStdString(), "Blend");
        EXPECT_EQ(curveName(merge.mix, 0), "Blend");
        EXPECT_EQ(translateRow->text(0).toStdString(), "Shift");
        EXPECT_EQ(translateRow->child(1)->text(0).toStdString(), "up");
        EXPECT_EQ(curveName(translate, 0), "Shift." + translate->getDimensionName(0));
        EXPECT_EQ(curveName(translate, 1), "Shift.up");
    });
    EXPECT_EQ(status, 0);
}

// "Frame All Curves" frames the curves that the view shows, not those of rows left unselected: a key far away on a
// curve that the view hides no longer squeezes the curves shown into a corner.
TEST(CurveEditorPane, FrameAllFramesTheCurvesShownAndNotTheHiddenOnes) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const OpenNode merge = openMergeWithKeys(app);  // keys at 10 (0.2) and 30 (0.8)
        ASSERT_TRUE(merge.item && merge.mix);
        NodePtr transform;
        std::shared_ptr<KnobDouble> translate;
        ASSERT_NO_FATAL_FAILURE(createTransform(app, transform, translate));
        translate->setValueAtTime(1000, 500, ViewSpec::all(), 0);
        std::dynamic_pointer_cast<NodeGui>(transform->getNodeGui())->setVisibleSettingsPanel(true);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        QTreeWidget* tree = editor->getTreeWidget();
        QTreeWidgetItem* mergeRow = rowWithText(tree, QString::fromStdString(merge.node->getLabel()));
        ASSERT_TRUE(mergeRow);
        tree->clearSelection();
        mergeRow->setSelected(true);
        CurveWidget* view = editor->getCurveWidget();
        std::vector<CurveGuiPtr> shown;
        view->getVisibleCurves(&shown);
        ASSERT_EQ(shown.size(), 1u) << "the mix curve alone";

        view->frameAll();
        // Framed on the keys of mix alone: x from 0 - 3 to 30 + 3.3, the two keys 20 / 36.3 of the width apart.
        const QPointF first = keyPosition(view, 10, 0.2), last = keyPosition(view, 30, 0.8);
        EXPECT_NEAR((last.x() - first.x()) / view->width(), 20. / 36.3, 0.01);
        EXPECT_GT(first.y() - last.y(), view->height() / 2.) << "the values spread over the height";
    });
    EXPECT_EQ(status, 0);
}

// A node that the editor does not list, deleted or its panel closed, leaves the view where the user put it.
TEST(CurveEditorPane, ANodeNotListedThatGoesLeavesTheViewWhereItWas) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const OpenNode merge = openMergeWithKeys(app);
        ASSERT_TRUE(merge.item && merge.mix);
        const NodePtr blur = createInProject(app, kPluginIdOfxBlur);
        ASSERT_TRUE(blur);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        const auto blurItem = std::dynamic_pointer_cast<NodeGui>(blur->getNodeGui());
        ASSERT_TRUE(blurItem);
        blurItem->setVisibleSettingsPanel(false);
        ASSERT_FALSE(editor->isNodeListed(blurItem.get()));
        CurveWidget* view = editor->getCurveWidget();
        view->setProjection(3, -2, 40, 0.5);
        blur->destroyNode(true, false);
        double left, bottom, zoom, aspect;
        view->getProjection(&left, &bottom, &zoom, &aspect);
        EXPECT_EQ(std::vector<double>({left, bottom, zoom, aspect}), std::vector<double>({3, -2, 40, 0.5}));
    });
    EXPECT_EQ(status, 0);
}

// The selected curve of a row shown for its expression alone: the expression removed, the row goes, and the bar
// empties, as for a curve that is not the selected one.
TEST(CurveEditorPane, TheSelectedCurvesRowGoesWithTheOnlyExpressionThatShowedIt) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        NodePtr blur;
        std::shared_ptr<KnobDouble> size;
        ASSERT_NO_FATAL_FAILURE(openBlurWithSizeExpression(app, blur, size));
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        QTreeWidget* tree = editor->getTreeWidget();
        QTreeWidgetItem* blurRow = rowWithText(tree, QString::fromStdString(blur->getLabel()));
        ASSERT_TRUE(blurRow);
        ASSERT_FALSE(blurRow->isHidden());
        const auto sizeGui = std::dynamic_pointer_cast<KnobGui>(size->getKnobGuiPointer());
        const std::list<CurveGuiPtr> yCurve = editor->findCurve(sizeGui, 1);
        ASSERT_EQ(yCurve.size(), 1u);
        editor->setSelectedCurve(yCurve.front());
        ASSERT_EQ(editor->getSelectedCurve(), yCurve.front());

        size->clearExpression(1, true);
        EXPECT_TRUE(blurRow->isHidden()) << "nothing left to show";
        EXPECT_FALSE(editor->getSelectedCurve());
        EXPECT_TRUE(editor->getExpressionLineEdit()->isReadOnly());
    });
    EXPECT_EQ(status, 0);
}

// Selected keys follow edits made elsewhere (a panel, a script), for a node's parameter and for a roto shape's, which
// has no widget of its own: no later edit of the view works on a key that went or on a value that changed.
TEST(CurveEditorPane, SelectedKeysFollowEditsMadeElsewhereWithOrWithoutAParameterWidget) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const OpenNode merge = openMergeWithKeys(app);  // keys at 10 (0.2) and 30 (0.8)
        ASSERT_TRUE(merge.item && merge.mix);
        const NodePtr roto = createInProject(app, kPluginIdRoto);
        ASSERT_TRUE(roto && roto->getRotoContext());
        const BezierPtr shape = roto->getRotoContext()->makeBezier(100, 100, "Bezier", 0, false);
        shape->addControlPoint(200, 100, 0);
        const auto opacity = shape->getOpacityKnob();
        opacity->setValueAtTime(10, 0.2, ViewSpec::all(), 0);
        opacity->setValueAtTime(30, 0.8, ViewSpec::all(), 0);
        std::dynamic_pointer_cast<NodeGui>(roto->getNodeGui())->setVisibleSettingsPanel(true);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        QTreeWidget* tree = editor->getTreeWidget();
        CurveWidget* view = editor->getCurveWidget();
        const std::pair<NodePtr, std::shared_ptr<KnobDouble>> params[] = {{merge.node, merge.mix},
                                                                           {roto, opacity}};
        for (const auto& [node, knob] : params) {
            SCOPED_TRACE(knob->getName());
            QTreeWidgetItem* nodeRow = rowWithText(tree, QString::fromStdString(node->getLabel()));
            ASSERT_TRUE(nodeRow);
            tree->clearSelection();
            nodeRow->setSelected(true);
            CurveGuiPtr item;
            for (const CurveGuiPtr& c : view->getCurves()) {
                auto* knobCurve = dynamic_cast<KnobCurveGui*>(c.get());
                if (c->isVisible() && knobCurve && knobCurve->getInternalKnob() == knob) item = c;
            }
            ASSERT_TRUE(item);
            view->showCurvesAndHideOthers({item});
            view->selectAllKeyFrames();
            const auto selected = [&] {
                std::vector<std::pair<double, double>> keys;
                for (const SelectedKeyPtr& k : view->getSelectedKeyFrames().at(item))
                    keys.emplace_back(k->key.getTime(), k->key.getValue());
                return keys;
            };
            ASSERT_EQ(selected(), (std::vector<std::pair<double, double>>{{10, 0.2}, {30, 0.8}}));
            // The selection is read again once the change is over, from the event loop.
            const std::vector<std::pair<double, double>> changed{{10, 0.2}, {30, 0.25}}, left{{30, 0.25}};
            knob->setValueAtTime(30, 0.25, ViewSpec::all(), 0);
            EXPECT_TRUE(app.waitFor([&] { return selected() == changed; }, 2000));
            EXPECT_EQ(selected(), changed) << "a new value";
            knob->deleteValueAtTime(eCurveChangeReasonFromEngine, 10, ViewSpec::all(), 0, false);
            EXPECT_TRUE(app.waitFor([&] { return selected() == left; }, 2000));
            EXPECT_EQ(selected(), left) << "the key that went";
            // The view's own drag, whose steps the parameter tells of too, keeps the key selected where it goes.
            view->centerOn(0, 60, -0.5, 1.5);
            view->repaint();
            const QPointF from = view->toWidgetCoordinates(30, 0.25);
            drag(view, from, from + QPointF(80, 0));
            const KeyFrameTimeSet keys = item->getKeyFrames();
            ASSERT_EQ(keys.size(), 1u);
            EXPECT_GT(keys.begin()->getTime(), 30.);
            EXPECT_EQ(selected(), (std::vector<std::pair<double, double>>{{keys.begin()->getTime(), 0.25}}));
        }

        // The shape's own keyframes, numbered in time order: one removed elsewhere leaves the selection, and the
        // next one takes its number.
        shape->setKeyframe(5);
        shape->setKeyframe(15);
        QTreeWidgetItem* rotoRow = rowWithText(tree, QString::fromStdString(roto->getLabel()));
        ASSERT_TRUE(rotoRow);
        tree->clearSelection();
        rotoRow->setSelected(true);
        CurveGuiPtr shapeCurve;
        for (const CurveGuiPtr& c : view->getCurves())
            if (c->isVisible() && dynamic_cast<BezierCPCurveGui*>(c.get())) shapeCurve = c;
        ASSERT_TRUE(shapeCurve);
        view->showCurvesAndHideOthers({shapeCurve});
        view->selectAllKeyFrames();
        const auto shapeKeys = [&](bool fromSelection) {
            std::vector<std::pair<double, double>> keys;
            if (fromSelection) {
                for (const SelectedKeyPtr& k : view->getSelectedKeyFrames().at(shapeCurve))
                    keys.emplace_back(k->key.getTime(), k->key.getValue());
            } else {
                for (const KeyFrame& k : shapeCurve->getKeyFrames()) keys.emplace_back(k.getTime(), k.getValue());
            }
            return keys;
        };
        const size_t count = shapeKeys(false).size();
        ASSERT_GE(count, 2u);
        ASSERT_EQ(shapeKeys(true), shapeKeys(false));
        shape->removeKeyframe(5);
        EXPECT_TRUE(app.waitFor(
            [&] { return shapeKeys(false).size() == count - 1 && shapeKeys(true) == shapeKeys(false); }, 2000));
        ASSERT_EQ(shapeKeys(false).size(), count - 1);
        EXPECT_EQ(shapeKeys(true), shapeKeys(false)) << "the keyframe that went, and the numbers of those after it";
        // Dragged in the view, the last keyframe stays selected where it goes.
        view->setSelectedKeys({});
        view->centerOn(-5, 45, -1, 3);
        view->repaint();
        const std::pair<double, double> last = shapeKeys(false).back();
        const QPointF from = view->toWidgetCoordinates(last.first, last.second);
        drag(view, from, from + QPointF(80, 0));
        EXPECT_GT(shapeKeys(false).back().first, last.first);
        EXPECT_EQ(shapeKeys(true), (std::vector<std::pair<double, double>>{shapeKeys(false).back()}));
    });
    EXPECT_EQ(status, 0);
}

TEST(CurveEditorPane, TheFilterTheExpressionBarAndRotoRowsFollowTheNodes) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const OpenNode merge = openMergeWithKeys(app);
        ASSERT_TRUE(merge.item && merge.mix);
        NodePtr blur;
        std::shared_ptr<KnobDouble> size;
        ASSERT_NO_FATAL_FAILURE(openBlurWithSizeExpression(app, blur, size));
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        QTreeWidget* tree = editor->getTreeWidget();
        QTreeWidgetItem* mergeRow = rowWithText(tree, QString::fromStdString(merge.node->getLabel()));
        QTreeWidgetItem* blurRow = rowWithText(tree, QString::fromStdString(blur->getLabel()));
        ASSERT_TRUE(mergeRow && blurRow);
        EXPECT_FALSE(blurRow->isHidden()) << "shown for its expression";

        // The filter matches labels whatever their case; rows shown for an expression alone go too.
        editor->getFilterLineEdit()->setText(QString::fromStdString(merge.node->getLabel()).toLower());
        EXPECT_FALSE(mergeRow->isHidden());
        EXPECT_TRUE(blurRow->isHidden());
        // A node whose panel opens meanwhile follows the filter too.
        auto blurItem = std::dynamic_pointer_cast<NodeGui>(blur->getNodeGui());
        blurItem->setVisibleSettingsPanel(false);
        blurItem->setVisibleSettingsPanel(true);
        blurRow = rowWithText(tree, QString::fromStdString(blur->getLabel()));
        ASSERT_TRUE(blurRow);
        EXPECT_TRUE(blurRow->isHidden()) << "listed while the filter leaves it out";
        editor->getFilterLineEdit()->clear();
        EXPECT_FALSE(mergeRow->isHidden());
        EXPECT_FALSE(blurRow->isHidden());

        // "Show in curve editor" selects the parameter's rows and shows and frames its animated curves; hiding the
        // parameter (made secret) takes its curve out of the view, showing it again brings it back.
        const auto mixGui = std::dynamic_pointer_cast<KnobGui>(merge.mix->getKnobGuiPointer());
        ASSERT_TRUE(mixGui);
        // The rows selected before, the Blur's, give way to the parameter's own.
        tree->clearSelection();
        blurRow->setSelected(true);
        ASSERT_GT(tree->selectedItems().size(), 1);
        mixGui->onShowInCurveEditorActionTriggered();
        QTreeWidgetItem* mixRow = rowWithText(tree, QString::fromStdString(merge.mix->getLabel()));
        ASSERT_TRUE(mixRow);
        EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{mixRow});
        const std::list<CurveGuiPtr> mixCurve = editor->findCurve(mixGui, 0);
        ASSERT_EQ(mixCurve.size(), 1u);
        EXPECT_TRUE(mixCurve.front()->isVisible());
        merge.mix->setSecret(true);
        EXPECT_FALSE(mixCurve.front()->isVisible());
        EXPECT_TRUE(mixRow->isHidden());
        merge.mix->setSecret(false);
        EXPECT_TRUE(mixCurve.front()->isVisible());
        EXPECT_FALSE(mixRow->isHidden());
        // With its tab closed, the editor comes back into a pane to show the curves.
        editor->getParentPane()->removeTab(editor, false);
        ASSERT_FALSE(editor->getParentPane());
        mixGui->onShowInCurveEditorActionTriggered();
        ASSERT_TRUE(editor->getParentPane());
        EXPECT_EQ(editor->getParentPane()->currentWidget(), editor);
        EXPECT_TRUE(GuiApp::waitFor([&] { return editor->isVisible(); }));

        // Return in the bar's field with the expression as it stands, or still without one, is no edit.
        editor->setSelectedCurve(mixCurve.front());
        QUndoStack* stack = editor->getCurveWidget()->getUndoStack();
        const int barSteps = stack->index();
        // The pointer passing over the view while an expression is typed leaves the typing where it is.
        app.firstInstance()->getGui()->activateWindow();
        editor->getExpressionLineEdit()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(GuiApp::waitFor([&] { return editor->getExpressionLineEdit()->hasFocus(); }));
        QTest::keyClicks(editor->getExpressionLineEdit(), "fra");
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(editor->getCurveWidget(), &enter);
        EXPECT_TRUE(editor->getExpressionLineEdit()->hasFocus());
        EXPECT_EQ(stack->index(), barSteps);
        editor->getExpressionLineEdit()->clear();
        QTest::keyClick(editor->getExpressionLineEdit(), Qt::Key_Return);
        EXPECT_EQ(stack->index(), barSteps);
        EXPECT_EQ(editor->getResultLabel()->text(), "= ") << "no expression, no result";
        QTest::keyClicks(editor->getExpressionLineEdit(), "0.5");
        QTest::keyClick(editor->getExpressionLineEdit(), Qt::Key_Return);
        EXPECT_EQ(merge.mix->getExpression(0), "0.5");
        EXPECT_EQ(stack->index(), barSteps + 1);
        QTest::keyClick(editor->getExpressionLineEdit(), Qt::Key_Return);
        EXPECT_EQ(stack->index(), barSteps + 1) << "the same expression again";
        stack->undo();
        ASSERT_TRUE(merge.mix->getExpression(0).empty());
        // Its expression undone, the bar shows the curve's own value, which follows the frame.
        EXPECT_NE(editor->getResultLabel()->text(), "= ") << "its expression undone, the value";
        app.firstInstance()->getTimeLine()->seekFrame(10, false, nullptr, eTimelineChangeReasonOtherSeek);
        EXPECT_EQ(editor->getResultLabel()->text(), "= 0.2");
        app.firstInstance()->getTimeLine()->seekFrame(30, false, nullptr, eTimelineChangeReasonOtherSeek);
        EXPECT_EQ(editor->getResultLabel()->text(), "= 0.8");

        // An expression set from the bar and undone: the bar follows the parameter, the expression's removal too.
        editor->setSelectedCurveExpression("-curve(frame, 0)");
        EXPECT_EQ(merge.mix->getExpression(0), "-curve(frame, 0)");
        EXPECT_EQ(editor->getExpressionLineEdit()->text(), "-curve(frame, 0)");
        editor->getCurveWidget()->getUndoStack()->undo();
        ASSERT_TRUE(merge.mix->getExpression(0).empty());
        EXPECT_TRUE(editor->getExpressionLineEdit()->text().isEmpty());
        editor->getCurveWidget()->getUndoStack()->redo();
        EXPECT_EQ(editor->getExpressionLineEdit()->text(), "-curve(frame, 0)");
        editor->getCurveWidget()->getUndoStack()->undo();

        // The bar shows the selected curve's full name and expression, and goes empty when its node leaves.
        const auto blurGui = std::dynamic_pointer_cast<KnobGui>(size->getKnobGuiPointer());
        const std::list<CurveGuiPtr> yCurve = editor->findCurve(blurGui, 1);
        ASSERT_EQ(yCurve.size(), 1u);
        editor->setSelectedCurve(yCurve.front());
        EXPECT_EQ(editor->getKnobLabel()->text(), QString::fromStdString(blur->getFullyQualifiedName()) + ".size.y");
        EXPECT_EQ(editor->getExpressionLineEdit()->text(), "frame * 2");
        // Its result follows the current frame.
        app.firstInstance()->getTimeLine()->seekFrame(7, false, nullptr, eTimelineChangeReasonOtherSeek);
        EXPECT_EQ(editor->getResultLabel()->text(), "= 14");
        // An expression being typed while the frame changes (a playback) stays as typed.
        editor->getExpressionLineEdit()->setText("frame * 3");
        app.firstInstance()->getTimeLine()->seekFrame(8, false, nullptr, eTimelineChangeReasonOtherSeek);
        EXPECT_EQ(editor->getExpressionLineEdit()->text(), "frame * 3");
        EXPECT_EQ(size->getExpression(1), "frame * 2");
        editor->getExpressionLineEdit()->setText("frame * 2");
        app.firstInstance()->getTimeLine()->seekFrame(7, false, nullptr, eTimelineChangeReasonOtherSeek);
        EXPECT_EQ(editor->getResultLabel()->text(), "= 14");
        app.save(editor->grab().toImage(), "curve_editor_bar");
        std::dynamic_pointer_cast<NodeGui>(blur->getNodeGui())->setVisibleSettingsPanel(false);
        EXPECT_FALSE(editor->getSelectedCurve());
        EXPECT_TRUE(editor->getExpressionLineEdit()->text().isEmpty());
        EXPECT_TRUE(editor->getExpressionLineEdit()->isReadOnly());

        // A roto node: a row per shape with its parameters and its "Animation" row; selecting the node row shows
        // the shape's keyframe curve and its animated parameters, each once.
        NodePtr roto;
        BezierPtr shape;
        ASSERT_NO_FATAL_FAILURE(openRotoWithKeyedShape(app, roto, shape));
        QTreeWidgetItem* rotoRow = rowWithText(tree, QString::fromStdString(roto->getLabel()));
        ASSERT_TRUE(rotoRow);
        ASSERT_EQ(rotoRow->childCount(), 1);
        QTreeWidgetItem* shapeRow = rotoRow->child(0);
        EXPECT_EQ(shapeRow->text(0), QString::fromStdString(shape->getLabel()));
        EXPECT_EQ(shapeRow->child(shapeRow->childCount() - 1)->text(0), "Animation");
        tree->clearSelection();
        rotoRow->setSelected(true);
        std::vector<CurveGuiPtr> shown;
        editor->getCurveWidget()->getVisibleCurves(&shown);
        EXPECT_EQ(shown.size(), 2u) << "the shape's keyframe curve and its opacity";
        int shapeCurves = 0;
        for (const CurveGuiPtr& c : shown) shapeCurves += dynamic_cast<BezierCPCurveGui*>(c.get()) != nullptr;
        EXPECT_EQ(shapeCurves, 1);
        // The shape's layer removed and put back, as its undo does: the shape has its rows again, once.
        const RotoLayerPtr layer = shape->getParentLayer();
        ASSERT_TRUE(layer);
        roto->getRotoContext()->removeItem(layer, RotoItem::eSelectionReasonOther);
        EXPECT_EQ(rotoRow->childCount(), 0);
        roto->getRotoContext()->addItem(layer->getParentLayer(), 0, layer, RotoItem::eSelectionReasonOther);
        ASSERT_EQ(rotoRow->childCount(), 1);
        shapeRow = rotoRow->child(0);
        EXPECT_EQ(shapeRow->text(0), QString::fromStdString(shape->getLabel()));
        tree->clearSelection();
        rotoRow->setSelected(true);
        shown.clear();
        editor->getCurveWidget()->getVisibleCurves(&shown);
        EXPECT_EQ(shown.size(), 2u);
        // A renamed shape: its row and its keyframe curve, drawn with its name, take the new one.
        shape->setLabel("Matte");
        EXPECT_EQ(shapeRow->text(0), "Matte");
        for (const CurveGuiPtr& c : shown) {
            if (dynamic_cast<BezierCPCurveGui*>(c.get())) {
                EXPECT_EQ(c->getName(), "Matte");
            }
        }
        editor->getCurveWidget()->frameAll();
        app.save(editor->grab().toImage(), "curve_editor_roto");

        // The shape's opacity as the selected curve, kept alive by an edit on the undo stack: it is no longer the
        // selected curve once its shape goes, nor once its node leaves the editor, so that the predefined
        // expressions cannot reach it there.
        const auto opacityCurve = [&]() -> CurveGuiPtr {
            std::vector<CurveGuiPtr> visible;
            editor->getCurveWidget()->getVisibleCurves(&visible);
            for (const CurveGuiPtr& c : visible)
                if (dynamic_cast<KnobCurveGui*>(c.get())) return c;
            return nullptr;
        };
        const auto selectOpacity = [&] {
            tree->clearSelection();
            rowWithText(tree, QString::fromStdString(roto->getLabel()))->setSelected(true);
            const CurveGuiPtr opacity = opacityCurve();
            if (!opacity) return false;
            editor->getCurveWidget()->addKey(opacity, 25, 0.5);
            editor->setSelectedCurve(opacity);
            return editor->getSelectedCurve() == opacity;
        };
        ASSERT_TRUE(selectOpacity());
        roto->getRotoContext()->removeItem(layer, RotoItem::eSelectionReasonOther);
        EXPECT_FALSE(editor->getSelectedCurve()) << "its shape went";
        roto->getRotoContext()->addItem(layer->getParentLayer(), 0, layer, RotoItem::eSelectionReasonOther);
        ASSERT_TRUE(selectOpacity());
        // An expression typed in the bar on the shape's opacity is checked and set as one on a node's parameter:
        // it sees the frame, the parameter and the roto node.
        EXPECT_EQ(editor->getKnobLabel()->text().toStdString(),
                  roto->getFullyQualifiedName() + "." + shape->getScriptName() + ".opacity");
        const int opacitySteps = editor->getCurveWidget()->getUndoStack()->index();
        editor->getExpressionLineEdit()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(GuiApp::waitFor([&] { return editor->getExpressionLineEdit()->hasFocus(); }));
        editor->getExpressionLineEdit()->clear();
        QTest::keyClicks(editor->getExpressionLineEdit(),
                         "frame / 100.0 + thisParam.getDefaultValue() * len(thisNode.getScriptName()) * 0");
        QTest::keyClick(editor->getExpressionLineEdit(), Qt::Key_Return);
        EXPECT_EQ(shape->getOpacityKnob()->getExpression(0),
                  "frame / 100.0 + thisParam.getDefaultValue() * len(thisNode.getScriptName()) * 0");
        EXPECT_EQ(editor->getResultLabel()->text(), "= 0.07");
        EXPECT_DOUBLE_EQ(shape->getOpacity(40), 0.4);
        editor->getCurveWidget()->getUndoStack()->undo();
        EXPECT_EQ(editor->getCurveWidget()->getUndoStack()->index(), opacitySteps);
        EXPECT_TRUE(shape->getOpacityKnob()->getExpression(0).empty());
        // The bar follows the undo, and the redo and a script's expression as well: a Return in the field, or the
        // field left, sets nothing the parameter no longer has.
        EXPECT_TRUE(editor->getExpressionLineEdit()->text().isEmpty());
        QTest::keyClick(editor->getExpressionLineEdit(), Qt::Key_Return);
        EXPECT_TRUE(shape->getOpacityKnob()->getExpression(0).empty()) << "the undone expression set again";
        EXPECT_EQ(editor->getCurveWidget()->getUndoStack()->index(), opacitySteps);
        ASSERT_TRUE(editor->getCurveWidget()->getUndoStack()->canRedo()) << "the redo kept";
        editor->getCurveWidget()->getUndoStack()->redo();
        EXPECT_EQ(editor->getExpressionLineEdit()->text().toStdString(), shape->getOpacityKnob()->getExpression(0));
        editor->getCurveWidget()->getUndoStack()->undo();
        shape->getOpacityKnob()->setExpression(0, "0.25", false, true);
        EXPECT_EQ(editor->getExpressionLineEdit()->text(), "0.25");
        EXPECT_EQ(editor->getResultLabel()->text(), "= 0.25");
        shape->getOpacityKnob()->clearExpression(0, true);
        EXPECT_TRUE(editor->getExpressionLineEdit()->text().isEmpty());
        std::dynamic_pointer_cast<NodeGui>(roto->getNodeGui())->setVisibleSettingsPanel(false);
        EXPECT_FALSE(editor->getSelectedCurve()) << "its node's panel closed";
    });
    EXPECT_EQ(status, 0);
}

/// The window closes while rows of several nodes are selected in the curve editor: each node's rows leave the tree
/// in turn, and the selected rows still there are not looked up among the nodes already gone.
TEST(CurveEditorPane, TheWindowClosesWhileRowsOfSeveralNodesAreSelected) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        std::vector<OpenNode> nodes;
        for (int i = 0; i < 6; ++i) nodes.push_back(openMergeWithKeys(app));
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        QTreeWidget* tree = editor->getTreeWidget();
        tree->clearSelection();
        for (std::size_t i = 1; i < nodes.size(); ++i) {
            QTreeWidgetItem* row = rowWithText(tree, QString::fromStdString(nodes[i].node->getLabel()));
            ASSERT_TRUE(row);
            row->setSelected(true);
        }
        ASSERT_GE(tree->selectedItems().size(), static_cast<int>(nodes.size()) - 1);
    });
    EXPECT_EQ(status, 0);
}

/// "Show in curve editor" on a parameter's row in a viewer's tool bar shows the curves that its panel lists, as the
/// same entry of the panel does: the tool bar's widget has no curves of its own in the editor.
TEST(CurveEditorPane, ShowInCurveEditorFromAViewersRowShowsTheParametersCurves) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        const QList<ViewerTab*> viewers = window->findChildren<ViewerTab*>();
        ASSERT_FALSE(viewers.isEmpty());
        ViewerTab* viewer = viewers.front();
        CreateNodeArgs args(kPluginIdOfxMerge,
                            std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
        const NodePtr node = app.firstInstance()->createNode(args);
        ASSERT_TRUE(node);
        const auto mix = std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName("mix"));
        ASSERT_TRUE(mix);
        node->getEffectInstance()->addKnobToViewerUI(mix);
        mix->setValueAtTime(10, 0.2, ViewSpec::all(), 0);
        mix->setValueAtTime(30, 0.8, ViewSpec::all(), 0);
        const auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
        ASSERT_TRUE(item);
        item->setVisibleSettingsPanel(true);
        // The viewer makes the node's row again, now with the parameter in it.
        viewer->removeNodeViewerInterface(item, true, false);
        viewer->createNodeViewerInterface(item);
        ASSERT_TRUE(app.waitFor([&] { return !viewer->priv().activeNodeContexts.empty(); }));
        const auto rowGui =
            std::dynamic_pointer_cast<KnobGui>(viewer->priv().activeNodeContexts.front().context->getKnobGui(mix));
        const auto panelGui = std::dynamic_pointer_cast<KnobGui>(mix->getKnobGuiPointer());
        ASSERT_TRUE(rowGui && panelGui);
        ASSERT_NE(rowGui, panelGui);

        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        QTreeWidget* tree = editor->getTreeWidget();
        tree->clearSelection();
        const std::list<CurveGuiPtr> shown = editor->findCurve(panelGui, 0);
        ASSERT_EQ(shown.size(), 1u);
        shown.front()->setVisible(false);
        rowGui->onShowInCurveEditorActionTriggered();
        QTreeWidgetItem* mixRow = rowWithText(tree, QString::fromStdString(mix->getLabel()));
        ASSERT_TRUE(mixRow);
        EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{mixRow});
        EXPECT_TRUE(shown.front()->isVisible());
    });
    EXPECT_EQ(status, 0);
}

/// "Show in curve editor" on a parameter of a roto node's panel, which shows the selected shape's values: the
/// editor selects the shape's row of that parameter and shows its curve, in place of what it showed.
TEST(CurveEditorPane, ShowInCurveEditorFromARotoPanelShowsTheSelectedShapesCurve) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const OpenNode open = openMergeWithKeys(app);
        ASSERT_TRUE(open.item);
        CreateNodeArgs args(kPluginIdRoto, std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
        const NodePtr roto = app.firstInstance()->createNode(args);
        ASSERT_TRUE(roto && roto->getRotoContext());
        const BezierPtr shape = roto->getRotoContext()->makeBezier(100, 100, "Bezier", 0, false);
        ASSERT_TRUE(shape);
        shape->getOpacityKnob()->setValueAtTime(5, 0.5, ViewSpec::all(), 0);
        shape->getOpacityKnob()->setValueAtTime(15, 1., ViewSpec::all(), 0);
        roto->getRotoContext()->select(shape, RotoItem::eSelectionReasonOther);
        std::dynamic_pointer_cast<NodeGui>(roto->getNodeGui())->setVisibleSettingsPanel(true);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        QTreeWidget* tree = editor->getTreeWidget();
        // The Merge's curve shown before.
        tree->clearSelection();
        QTreeWidgetItem* mergeRow = rowWithText(tree, QString::fromStdString(open.node->getLabel()));
        ASSERT_TRUE(mergeRow);
        mergeRow->setSelected(true);

        const auto panelGui = std::dynamic_pointer_cast<KnobGui>(roto->getKnobByName("opacity")->getKnobGuiPointer());
        ASSERT_TRUE(panelGui);
        const std::list<CurveGuiPtr> shapeOpacity = editor->findCurve(panelGui, 0);
        ASSERT_EQ(shapeOpacity.size(), 1u);
        panelGui->onShowInCurveEditorActionTriggered();
        std::vector<CurveGuiPtr> shown;
        editor->getCurveWidget()->getVisibleCurves(&shown);
        EXPECT_EQ(shown, std::vector<CurveGuiPtr>{shapeOpacity.front()});
        const QList<QTreeWidgetItem*> selected = tree->selectedItems();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.front()->text(0), QString::fromStdString(shape->getOpacityKnob()->getLabel()));
        EXPECT_EQ(selected.front()->parent()->text(0), QString::fromStdString(shape->getLabel()));
    });
    EXPECT_EQ(status, 0);
}

/// A track's own parameters are keyed from its tracker's table, not from a panel of its own: while the tracker's
/// panel is open, the track's row shows its animated centre, at once when a key is set and again when the panel is
/// opened anew.
TEST(CurveEditorPane, ATracksKeyedCentreShowsUnderItsRow) {
    GuiApp program;
    program.bundledPlugins = false;
    const int status = program.run({}, [&](GuiApp& app) {
        registerOldTracker(kPluginIdOfxPointTracker);
        CreateNodeArgs args(kPluginIdOfxPointTracker,
                            std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
        const NodePtr tracker = app.firstInstance()->createNode(args);
        ASSERT_TRUE(tracker);
        const auto trackerGui = std::dynamic_pointer_cast<NodeGui>(tracker->getNodeGui());
        trackerGui->setVisibleSettingsPanel(true);
        auto* tracks = dynamic_cast<TrackerPanelV1*>(trackerGui->getMultiInstancePanel().get());
        ASSERT_TRUE(tracks);
        tracks->onAddButtonClicked();
        ASSERT_EQ(tracks->getInstances().size(), 1u);
        const NodePtr track = tracks->getInstances().front().first.lock();
        ASSERT_TRUE(track);
        const auto center = std::dynamic_pointer_cast<KnobDouble>(track->getKnobByName("center"));
        ASSERT_TRUE(center);
        CurveEditor* editor = showEditor(app);
        ASSERT_TRUE(editor);
        QTreeWidget* tree = editor->getTreeWidget();
        // The track's row, its centre's row and the centre's two dimension rows, each shown or not.
        const auto rows = [&] {
            QTreeWidgetItem* trackRow = rowWithText(tree, QString::fromStdString(track->getLabel()));
            QTreeWidgetItem* centerRow = nullptr;
            for (int i = 0; trackRow && i < trackRow->childCount(); ++i) {
                if (trackRow->child(i)->text(0) == QString::fromStdString(center->getLabel()))
                    centerRow = trackRow->child(i);
            }
            if (!centerRow || centerRow->childCount() != 2) return std::vector<int>();
            return std::vector<int>{!trackRow->isHidden(), !centerRow->isHidden(), !centerRow->child(0)->isHidden(),
                                    !centerRow->child(1)->isHidden()};
        };
        EXPECT_EQ(rows(), (std::vector<int>{0, 0, 0, 0}));
        center->setValueAtTime(4, 10., ViewSpec::all(), 0);
        QApplication::processEvents();
        EXPECT_EQ(rows(), (std::vector<int>{1, 1, 1, 0}));
        trackerGui->setVisibleSettingsPanel(false);
        trackerGui->setVisibleSettingsPanel(true);
        QApplication::processEvents();
        EXPECT_EQ(rows(), (std::vector<int>{1, 1, 1, 0}));
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
