#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <functional>
#include <sstream>

#include "engine/animation/Curve.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/project/Project.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/core/KnobI.h"
#include "gui/dialogs/LinkToKnobDialog.h"
#include "gui/knobs/EditExpressionDialog.h"
#include "gui/knobs/KnobGuiBool.h"
#include "gui/knobs/KnobGuiChoice.h"
#include "gui/knobs/KnobGuiString.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/knobs/KnobWidgetDnD.h"
#include "gui/nodegraph/NodeCreationDialog.h"
#include "gui/python/ScriptEditorTextEdits.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/ScaleSlider.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/SpinBox.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/window/Gui.h"
#include "tests/gui/knobs/KnobsFixture.h"
#include "tests/gui/knobs/ProbeKnobGui.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/WaitClock.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

/// The entries of a menu and its submenus, as "text|data|enabled", submenus as "text>" followed by their entries.
std::vector<std::string> entries(const QMenu& menu) {
    std::vector<std::string> out;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            out.push_back("-");
        } else if (action->menu()) {
            out.push_back(action->text().toStdString() + (action->isEnabled() ? ">" : " (off)>"));
            for (const std::string& sub : entries(*action->menu())) out.push_back("  " + sub);
        } else {
            out.push_back(action->text().toStdString() + "|" +
                          (action->data().isValid() ? std::to_string(action->data().toInt()) : "") +
                          (action->isEnabled() ? "" : "|off"));
        }
    }
    return out;
}

/// Triggers the entry of the menu for `dimension` whose text is `text`, as a click does.
void choose(KnobGui& gui, int dimension, const QString& text) {
    QMenu menu;
    gui.createAnimationMenu(&menu, dimension);
    const QList<QAction*> actions = menu.actions();
    std::vector<QAction*> all(actions.begin(), actions.end());
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i]->menu()) {
            for (QAction* sub : all[i]->menu()->actions()) all.push_back(sub);
        }
    }
    for (QAction* action : all) {
        if (action->text() == text) {
            ASSERT_TRUE(action->isEnabled()) << text.toStdString();
            action->trigger();
            return;
        }
    }
    FAIL() << "no entry " << text.toStdString();
}

std::vector<int> markersOf(const MarkersApp& app) {
    return {app.markers.begin(), app.markers.end()};
}

/// Every key of every dimension, as (dimension, time, value, left, right, interpolation).
std::vector<std::tuple<int, double, double, double, double, int>> keysOf(const KnobI& knob) {
    std::vector<std::tuple<int, double, double, double, double, int>> keys;
    for (int d = 0; d < knob.getDimension(); ++d) {
        for (const KeyFrame& k : knob.getCurve(ViewSpec(0), d, true)->getKeyFrames_mt_safe()) {
            keys.emplace_back(d, k.getTime(), k.getValue(), k.getLeftDerivative(), k.getRightDerivative(),
                              int(k.getInterpolation()));
        }
    }
    return keys;
}

/// An empty group at the top of the project; null when it could not be made.
std::shared_ptr<NodeGroup> makeEmptyGroup(MarkersApp& app) {
    CreateNodeArgs args(kPluginIdGroup, app.getProject());
    args.setProperty(kCreateNodeArgsPropNodeGroupDisableCreateInitialNodes, true);
    const NodePtr node = app.createNode(args);
    return node ? std::dynamic_pointer_cast<NodeGroup>(node->getEffectInstance()) : nullptr;
}

/// A test effect made inside `group`.
NodePtr makeEffectIn(MarkersApp& app, const std::shared_ptr<NodeGroup>& group) {
    CreateNodeArgs args("test.KnobsEffect", group);
    return app.createNode(args);
}

TEST_F(KnobsTest, MenuOfAThreeDimensionParameterOffersWhatApplies) {
    const auto gui = container->add<ProbeKnobGui>(effect()->translate);
    setFrame(10);
    QMenu menu;
    gui->createAnimationMenu(&menu, 1);
    EXPECT_THAT(entries(menu),
                ElementsAre("Set Key (all dimensions)|-1", "-", "Set Key|1", "-", "Copy>", "  Copy Value|1",
                            "  Copy Link|1", "  Copy Values (all dimensions)|-1", "  Copy Link (all dimensions)|-1",
                            "Reset to default (all dimensions)|-1", "Reset to default|1", "-",
                            "Set expression (all dimensions)|-1", "Set expression...|1",
                            "Link to (all dimensions)|-1", "Link to...|1"));

    // Keyed on dimension 1: its own entries follow the key, and the animation entries appear.
    choose(*gui, 1, "Set Key");
    gui->createAnimationMenu(&menu, 1);
    EXPECT_THAT(entries(menu),
                ElementsAre("Set Key (all dimensions)|-1", "Remove animation (all dimensions)|-1", "-",
                            "Remove Key|1", "Remove animation|1", "-", "Show in curve editor|",
                            "Interpolation (all dimensions)>", "  Constant|-1", "  Linear|-1", "  Smooth|-1",
                            "  Catmull-Rom|-1", "  Cubic|-1", "  Horizontal|-1", "Interpolation>", "  Constant|1",
                            "  Linear|1", "  Smooth|1", "  Catmull-Rom|1", "  Cubic|1", "  Horizontal|1", "Copy>",
                            "  Copy Animation|1", "  Copy Value|1", "  Copy Link|1",
                            "  Copy Animation (all dimensions)|-1", "  Copy Values (all dimensions)|-1",
                            "  Copy Link (all dimensions)|-1", "Reset to default (all dimensions)|-1",
                            "Reset to default|1", "-", "Set expression (all dimensions)|-1", "Set expression...|1",
                            "Link to (all dimensions)|-1", "Link to...|1"));

    // Folded, a click on the field stands for all dimensions only.
    gui->folded = true;
    gui->createAnimationMenu(&menu, 0);
    for (const std::string& entry : entries(menu)) {
        EXPECT_TRUE(entry.find("|0") == std::string::npos) << entry;
    }

    // Disabled everywhere: the edits grey out, copying stays.
    gui->folded = false;
    for (int d = 0; d < 3; ++d) effect()->translate->setEnabled(d, false);
    gui->createAnimationMenu(&menu, 2);
    const std::vector<std::string> disabled = entries(menu);
    EXPECT_EQ(disabled[0], "Set Key (all dimensions)|-1|off");
    EXPECT_NE(std::find(disabled.begin(), disabled.end(), "  Copy Value|2"), disabled.end());
    EXPECT_NE(std::find(disabled.begin(), disabled.end(), "Set expression...|2|off"), disabled.end());

    // Refilled at every right-click, the menu keeps the submenus of its last fill only.
    for (int i = 0; i < 3; ++i) gui->createAnimationMenu(&menu, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(menu.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size(), 3);
}

TEST_F(KnobsTest, ADimensionBesideALinkedOneKeepsItsEntriesActive) {
    CreateNodeArgs args("test.KnobsEffect", app().getProject());
    const NodePtr masterNode = app().createNode(args);
    const auto master = std::dynamic_pointer_cast<KnobsEffect>(masterNode->getEffectInstance());
    ASSERT_TRUE(master);
    const KnobDoublePtr translate = effect()->translate;
    ASSERT_TRUE(translate->slaveTo(0, master->translate, 0));
    const auto gui = container->add<ProbeKnobGui>(translate);
    QMenu menu;
    gui->createAnimationMenu(&menu, 0);
    const std::vector<std::string> linked = entries(menu);
    EXPECT_NE(std::find(linked.begin(), linked.end(),
                        "Unlink from " + masterNode->getScriptName() + ".translate.x|0"),
              linked.end());
    // Dimension 1 is free and editable: what the menu offers for it is active.
    gui->createAnimationMenu(&menu, 1);
    EXPECT_THAT(entries(menu), ElementsAre("Set Key|1", "-", "Copy>", "  Copy Value|1", "  Copy Link|1",
                                           "  Copy Values (all dimensions)|-1", "  Copy Link (all dimensions)|-1",
                                           "Reset to default|1", "-", "Set expression...|1", "Link to...|1"));
    // A dimension that the node itself greys out still greys out the others' entries.
    translate->setEnabled(2, false);
    gui->createAnimationMenu(&menu, 1);
    EXPECT_EQ(entries(menu)[0], "Set Key|1|off");
    translate->setEnabled(2, true);
    choose(*gui, 1, "Set Key");
    EXPECT_EQ(translate->getKeyFramesCount(ViewSpec(0), 1), 1);
}

// Redone over a key that a script set at its frame after their undo, a set key and a removed key are undone again
// down to that key.
TEST_F(KnobsTest, KeyActionsRedoneOverAKeySetSinceTheirUndoAreUndoneToThatKey) {
    const KnobDoublePtr knob = effect()->translate;
    const auto gui = container->add<ProbeKnobGui>(knob);
    knob->setValue(2., ViewSpec::all(), 0);
    processEvents();
    setFrame(10);
    choose(*gui, 0, "Set Key");
    ASSERT_EQ(knob->getKeyFramesCount(ViewSpec(0), 0), 1);
    container->stack.undo();
    ASSERT_EQ(knob->getKeyFramesCount(ViewSpec(0), 0), 0);
    knob->setKeyFrame(KeyFrame(10., 5.), ViewSpec::all(), 0, eValueChangedReasonPluginEdited);  // a script
    container->stack.redo();
    EXPECT_EQ(knob->getValueAtTime(10., 0), 2.);
    container->stack.undo();
    ASSERT_EQ(knob->getKeyFramesCount(ViewSpec(0), 0), 1) << "the script's key";
    EXPECT_EQ(knob->getValueAtTime(10., 0), 5.);

    // So is a removed key: undone again, it comes back as the script left it.
    choose(*gui, 0, "Remove Key");
    ASSERT_EQ(knob->getKeyFramesCount(ViewSpec(0), 0), 0);
    container->stack.undo();
    knob->setKeyFrame(KeyFrame(10., 8.), ViewSpec::all(), 0, eValueChangedReasonPluginEdited);  // a script
    container->stack.redo();
    EXPECT_EQ(knob->getKeyFramesCount(ViewSpec(0), 0), 0);
    EXPECT_EQ(knob->getValue(0), 8.) << "the value of the key the redo took";
    container->stack.undo();
    EXPECT_EQ(knob->getValueAtTime(10., 0), 8.);
}

TEST_F(KnobsTest, KeyActionsUndoExactlyWhatTheyDid) {
    const KnobDoublePtr knob = effect()->translate;
    const auto gui = container->add<ProbeKnobGui>(knob);
    // The user's own key on dimension 1 at frame 10, with tangents of its own.
    knob->setKeyFrame(KeyFrame(10., 7., 0.5, -0.5, eKeyframeTypeFree), ViewSpec::all(), 1,
                      eValueChangedReasonPluginEdited);
    knob->setKeyFrame(KeyFrame(20., 3., 0., 0., eKeyframeTypeLinear), ViewSpec::all(), 1,
                      eValueChangedReasonPluginEdited);
    knob->setValue(2., ViewSpec::all(), 0);
    processEvents();
    setFrame(10);
    const auto before = keysOf(*knob);

    choose(*gui, -1, "Set Key (all dimensions)");
    // Dimension 1 keeps the user's key, whose value is the current one; 0 and 2 get one each with their values.
    auto expected = before;
    expected.insert(expected.begin(), {0, 10., 2., 0., 0., int(eKeyframeTypeSmooth)});
    expected.push_back({2, 10., 0., 0., 0., int(eKeyframeTypeSmooth)});
    EXPECT_EQ(keysOf(*knob), expected);
    container->stack.undo();
    EXPECT_EQ(keysOf(*knob), before);
    EXPECT_EQ(knob->getValue(0), 2.);
    container->stack.redo();
    container->stack.undo();
    EXPECT_EQ(keysOf(*knob), before);

    // Under an expression the current value is the expression's: the key at this frame takes it, keeping its
    // tangents, and undo gives the old value back.
    knob->setExpression(1, "frame * 2", false, false);
    processEvents();
    choose(*gui, 1, "Set Key");
    auto replaced = before[0];
    std::get<2>(replaced) = 20.;
    ASSERT_EQ(keysOf(*knob).size(), before.size());
    EXPECT_EQ(keysOf(*knob)[0], replaced);
    container->stack.undo();
    EXPECT_EQ(keysOf(*knob), before);
    knob->setExpression(1, "", false, false);
    processEvents();
    // A dimension without keys keeps its own value under its expression, which the key it is given does not hold:
    // undo leaves it that value.
    knob->setExpression(0, "frame * 3", false, false);
    processEvents();
    choose(*gui, 0, "Set Key");
    container->stack.undo();
    knob->setExpression(0, "", false, false);
    processEvents();
    EXPECT_EQ(keysOf(*knob), before);
    EXPECT_EQ(knob->getValue(0), 2.);

    choose(*gui, 1, "Remove Key");
    ASSERT_EQ(keysOf(*knob).size(), 1u);
    EXPECT_EQ(std::get<1>(keysOf(*knob)[0]), 20.);
    EXPECT_EQ(gui->fields[1]->text(), "3");
    container->stack.undo();
    EXPECT_EQ(keysOf(*knob), before);
    // The key that comes back at the current frame is what the field shows again.
    EXPECT_EQ(gui->fields[1]->text(), "7");

    choose(*gui, -1, "Remove animation (all dimensions)");
    EXPECT_THAT(keysOf(*knob), IsEmpty());
    container->stack.undo();
    EXPECT_EQ(keysOf(*knob), before);
    EXPECT_EQ(container->stack.index(), 0);

    // An interpolation change applies to every key at once and is no step of the history.
    // Between two keys, the field shows the value that the new interpolation gives.
    setFrame(15);
    EXPECT_NE(gui->fields[1]->text(), "7");
    const int steps = container->stack.count();
    choose(*gui, 1, "Constant");
    EXPECT_EQ(gui->fields[1]->text(), "7");
    for (const auto& key : keysOf(*knob)) EXPECT_EQ(std::get<5>(key), int(eKeyframeTypeConstant));
    EXPECT_EQ(keysOf(*knob).size(), before.size());
    EXPECT_EQ(container->stack.count(), steps);
}

// Removing the last key leaves the value of the frame shown: a redo at another frame leaves that same value.
TEST_F(KnobsTest, RedoneAnimationRemovalKeepsTheValueOfItsOwnFrame) {
    const KnobDoublePtr knob = effect()->gain;
    const auto gui = container->add<ProbeKnobGui>(knob);
    knob->setValueAtTime(0., 0., ViewSpec::all(), 0);
    knob->setValueAtTime(20., 8., ViewSpec::all(), 0);
    setFrame(20);
    choose(*gui, 0, "Remove animation");
    ASSERT_EQ(knob->getKeyFramesCount(ViewSpec(0), 0), 0);
    ASSERT_EQ(knob->getValue(), 8.);
    setFrame(5);
    container->stack.undo();
    EXPECT_EQ(knob->getKeyFramesCount(ViewSpec(0), 0), 2);
    container->stack.redo();
    EXPECT_EQ(knob->getKeyFramesCount(ViewSpec(0), 0), 0);
    EXPECT_EQ(knob->getValue(), 8.);
    EXPECT_EQ(gui->fields[0]->text(), "8");
}

// A key between two frames (moved in the curve editor, set by a script) stands at the frame before it, where the
// field shows it as a key and the menu offers to remove it: "Remove Key" removes it. A key at the frame itself is
// the one removed, and a key beside it stays.
TEST_F(KnobsTest, RemoveKeyRemovesTheKeyThatTheFrameShows) {
    const KnobDoublePtr knob = effect()->translate;
    const auto gui = container->add<ProbeKnobGui>(knob);
    knob->setValueAtTime(0., 1., ViewSpec::all(), 0);
    knob->setValueAtTime(10.5, 4., ViewSpec::all(), 0);
    knob->setValueAtTime(10., 2., ViewSpec::all(), 1);
    knob->setValueAtTime(10.5, 3., ViewSpec::all(), 1);
    setFrame(10);
    const auto before = keysOf(*knob);
    const struct {
        int dimension;
        std::vector<double> left;  // the times of the dimension's keys after the removal
    } cases[] = {{0, {0.}}, {1, {10.5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dimension);
        const int steps = container->stack.index();
        choose(*gui, c.dimension, "Remove Key");
        std::vector<double> left;
        for (const KeyFrame& k : knob->getCurve(ViewSpec(0), c.dimension)->getKeyFrames_mt_safe())
            left.push_back(k.getTime());
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(container->stack.index(), steps + 1);
        container->stack.undo();
        EXPECT_EQ(keysOf(*knob), before);
    }
}

TEST_F(KnobsTest, TimelineShowsOneMarkerPerKeyOfTheOpenPanels) {
    const KnobDoublePtr translate = effect()->translate;
    const KnobDoublePtr gain = effect()->gain;
    const auto translateGui = container->add<ProbeKnobGui>(translate);
    const auto gainGui = container->add<ProbeKnobGui>(gain);
    setFrame(5);
    choose(*translateGui, -1, "Set Key (all dimensions)");
    EXPECT_THAT(markersOf(app()), ElementsAre(5, 5, 5));
    choose(*gainGui, 0, "Set Key");
    EXPECT_THAT(markersOf(app()), ElementsAre(5, 5, 5, 5));
    setFrame(12);
    // A key that a script sets counts once; setting it again changes nothing.
    gain->setValueAtTime(12.7, 1., ViewSpec::all(), 0);
    gain->setValueAtTime(12.7, 2., ViewSpec::all(), 0);
    processEvents();
    EXPECT_THAT(markersOf(app()), ElementsAre(5, 5, 5, 5, 12));
    choose(*translateGui, 1, "Set Key");
    EXPECT_THAT(markersOf(app()), ElementsAre(5, 5, 5, 5, 12, 12));
    choose(*translateGui, 1, "Remove Key");
    EXPECT_THAT(markersOf(app()), ElementsAre(5, 5, 5, 5, 12));
    container->stack.undo();
    EXPECT_THAT(markersOf(app()), ElementsAre(5, 5, 5, 5, 12, 12));
    choose(*translateGui, -1, "Remove animation (all dimensions)");
    EXPECT_THAT(markersOf(app()), ElementsAre(5, 12));
    container->stack.undo();
    EXPECT_THAT(markersOf(app()), ElementsAre(5, 5, 5, 5, 12, 12));
    translateGui->resetDefault(-1);
    processEvents();
    EXPECT_THAT(markersOf(app()), ElementsAre(5, 12));
    container->stack.undo();
    processEvents();
    EXPECT_THAT(markersOf(app()), ElementsAre(5, 5, 5, 5, 12, 12));
    container->stack.redo();
    processEvents();
    EXPECT_THAT(markersOf(app()), ElementsAre(5, 12));
    // A key at a negative fraction of a frame belongs to frame 0, as everywhere.
    gain->setValueAtTime(-0.5, 1., ViewSpec::all(), 0);
    processEvents();
    EXPECT_THAT(markersOf(app()), ElementsAre(0, 5, 12));
    effect()->gain->setSecret(true);
    processEvents();
    EXPECT_THAT(markersOf(app()), IsEmpty());
    effect()->gain->setSecret(false);
    processEvents();
    EXPECT_THAT(markersOf(app()), ElementsAre(0, 5, 12));
    // The panel closes: its markers go with it.
    container->clear();
    EXPECT_THAT(markersOf(app()), IsEmpty());
}

TEST_F(KnobsTest, ALinkedDimensionMarksItsMastersKeysWhenOnlyItsOwnWidgetIsShown) {
    const KnobDoublePtr translate = effect()->translate;
    const KnobDoublePtr gain = effect()->gain;
    ASSERT_TRUE(gain->slaveTo(0, translate, 1));
    const auto gainGui = container->add<ProbeKnobGui>(gain);  // the master has no widget
    translate->setValueAtTime(5., 1., ViewSpec::all(), 1);
    translate->setValueAtTime(9., 2., ViewSpec::all(), 1);
    processEvents();
    EXPECT_THAT(markersOf(app()), ElementsAre(5, 9));
    translate->deleteValueAtTime(eCurveChangeReasonFromEngine, 9., ViewSpec::all(), 1, true);
    processEvents();
    EXPECT_THAT(markersOf(app()), ElementsAre(5));
}

TEST_F(KnobsTest, ARowMakesItsMenuAtTheFirstRightClickAndTakesItWithIt) {
    // A panel outlives the widgets that it rebuilds, and holds their menus.
    const auto menus = [&] { return container->window->findChildren<QMenu*>().size(); };
    const int before = menus();
    QStringList opened;
    for (int i = 0; i < 3; ++i) {
        auto gui = container->add<ProbeKnobGui>(effect()->gain);
        // Most rows are never right-clicked: they keep no menu, which every restyle would go through.
        EXPECT_EQ(menus(), before);
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            EXPECT_EQ(menu->parentWidget(), container->window.get());
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator()) opened << action->text();
            }
            menu->close();
        });
        gui->showRightClickMenuForDimension(QPoint(), 0);
        EXPECT_EQ(menus(), before + 2);  // the menu and its "Copy" submenu
        // The next right-click fills the same menu again.
        QTimer::singleShot(0, [] {
            if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
        });
        gui->showRightClickMenuForDimension(QPoint(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(menus(), before + 2);
        container->clear();
        gui.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(menus(), before);
    }
    EXPECT_TRUE(opened.contains("Set Key")) << opened.join(", ").toStdString();
    EXPECT_TRUE(opened.contains("Copy")) << opened.join(", ").toStdString();
}

// A script that deletes the node while the menu of one of its parameters is open takes the menu with it: an entry
// chosen then would edit the deleted node, which the undo of the deletion would bring back so edited. So does one that
// removes the parameter itself, which the clipboard (or the script) may keep alive: its entries would edit a parameter
// that no node has any more, in a step of the panel's history. And one that links the parameter: the entries were
// made for a free one, and a key or a default set under the link is an edit that nothing shows.
TEST_F(KnobsTest, AMenuOpenWhenItsNodeOrParameterIsDeletedOrLinkedClosesWithoutAnEdit) {
    enum class Change { nodeDeleted, parameterRemoved, parameterLinked };
    for (const Change change : {Change::nodeDeleted, Change::parameterRemoved, Change::parameterLinked}) {
        SCOPED_TRACE(int(change));
        CreateNodeArgs args("test.KnobsEffect", app().getProject());
        const NodePtr otherNode = app().createNode(args);
        const auto other = std::dynamic_pointer_cast<KnobsEffect>(otherNode->getEffectInstance());
        ASSERT_TRUE(other);
        const KnobDoublePtr knob =
            change == Change::parameterRemoved ? other->createDoubleKnob("extra", "Extra", 1) : other->gain;
        const auto gui = container->add<ProbeKnobGui>(knob);
        bool stillOpen = true;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(QApplication::activePopupWidget());
            if (change == Change::nodeDeleted) {
                otherNode->deactivate();
            } else if (change == Change::parameterRemoved) {
                // As a script's removeParam does, with the panel dropping the parameter's row.
                other->deleteKnob(knob.get(), true);
                gui->removeGui();
            } else {
                ASSERT_TRUE(knob->slaveTo(0, effect()->gain, 0, false));
            }
            QCoreApplication::processEvents();
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            stillOpen = menu;
            if (!menu) return;
            for (QAction* action : menu->actions()) {
                if (action->text() == QLatin1String("Set Key")) action->trigger();
            }
            menu->close();
        });
        const int steps = container->stack.count();
        gui->showRightClickMenuForDimension(QPoint(), 0);
        EXPECT_FALSE(stillOpen);
        EXPECT_EQ(knob->getCurve(ViewSpec(0), 0, true)->getKeyFramesCount(), 0);
        EXPECT_EQ(container->stack.count(), steps);
        if (change == Change::nodeDeleted) otherNode->activate();
        if (change == Change::parameterLinked) knob->unSlave(0, false);
    }
}

TEST_F(KnobsTest, SameRowSpacingIsScaledOnce) {
    // The container's own spacing is in pixels; a parameter's is in points.
    const struct {
        int requested;
        int pixels;
    } cases[] = {{0, container->getItemsSpacingOnSameLine()}, {6, int(logicalDPIRatioX() * 6)}};
    for (const auto& c : cases) {
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        ProbeKnobGui gui(effect()->gain, container.get());
        gui.createGUI(&row, nullptr, nullptr, nullptr, layout, false, c.requested, {});
        ASSERT_GT(layout->count(), 0);
        QSpacerItem* spacer = layout->itemAt(0)->spacerItem();
        ASSERT_TRUE(spacer) << c.requested;
        EXPECT_EQ(spacer->sizeHint().width(), c.pixels) << c.requested;
        gui.setGuiRemoved();
    }
}

TEST_F(KnobsTest, ToolTipShowsScriptNameExpressionAndHelp) {
    const auto gui = container->add<ProbeKnobGui>(effect()->gain);
    EXPECT_EQ(gui->toolTip().toStdString(), "<font size = 4><b>gain</b></font><p>How much brighter.</p>");
    effect()->gain->setExpression(0, "frame * 2", false, false);
    processEvents();
    EXPECT_EQ(gui->toolTip().toStdString(),
              "<font size = 4><b>gain</b></font><br />ret = <b>frame * 2</b><p>How much brighter.</p>");
    EXPECT_EQ(container->labels[effect()->gain]->toolTip(), gui->toolTip());
    EXPECT_EQ(gui->animation[0], 3);
    // One of several lines shows line by line, with its blank lines and its indentation.
    const std::string lines = "a = frame*2\n\nif a > 1:\n    a *= x\nret = a";
    QTextDocument shown;
    effect()->gain->setExpression(0, lines, true, false);
    processEvents();
    shown.setHtml(gui->toolTip());
    EXPECT_THAT(shown.toPlainText().toStdString(), testing::HasSubstr("ret = " + lines));

    // In Markdown each dimension's expression is listed, trimmed, and one without any shows the dimension's name
    // alone; the heading comes out large.
    const KnobDoublePtr translate = effect()->translate;
    translate->setHintToolTip("Moves the *image*.");
    translate->setHintIsMarkdown(true);
    const auto moved = container->add<ProbeKnobGui>(translate);
    translate->setExpression(0, "  frame  ", false, false);
    translate->setExpression(2, "1 < 2", false, false);
    processEvents();
    EXPECT_EQ(moved->toolTip().toStdString(),
              "<h1 style=\"font-size:large;\">translate</h1>\n<p>x = <strong>frame</strong></p>\n<p>y =</p>\n"
              "<p>z = <strong>1 &lt; 2</strong></p>\n<p>Moves the <em>image</em>.</p>\n");
    // An expression's "*" is a product and its "_" part of a name, not Markdown's emphasis: each shows as typed.
    translate->setExpression(1, "x*2*y_z_", false, false);
    processEvents();
    shown.setHtml(moved->toolTip());
    EXPECT_THAT(shown.toPlainText().toStdString(), testing::HasSubstr("y = x*2*y_z_"));
    for (int d = 0; d < 3; ++d) translate->setExpression(d, "frame*2*_3_", false, false);
    processEvents();
    shown.setHtml(moved->toolTip());
    EXPECT_THAT(shown.toPlainText().toStdString(), testing::HasSubstr("ret = frame*2*_3_"));
    // Several lines, as in rich text.
    for (int d = 0; d < 3; ++d) translate->setExpression(d, lines, true, false);
    processEvents();
    shown.setHtml(moved->toolTip());
    EXPECT_THAT(shown.toPlainText().toStdString(), testing::HasSubstr("ret = " + lines));

    // The label follows the parameter's; an empty one hides it.
    QLabel* label = container->labels[effect()->gain];
    effect()->gain->setLabel("Brightness");
    processEvents();
    EXPECT_EQ(label->text(), "Brightness");
    effect()->gain->setLabel("");
    processEvents();
    EXPECT_FALSE(label->isVisibleTo(container->window.get()));
    // Hiding the row and showing it again leaves the empty label hidden; a text brings it back.
    gui->hide();
    gui->show(0);
    EXPECT_FALSE(label->isVisibleTo(container->window.get()));
    effect()->gain->setLabel("Gain");
    processEvents();
    EXPECT_TRUE(label->isVisibleTo(container->window.get()));
}

TEST_F(KnobsTest, InvalidExpressionWarningGoesWithTheExpression) {
    const auto gui = container->add<ProbeKnobGui>(effect()->gain);
    QLabel* indicator = container->warnings[effect()->gain];
    effect()->gain->setExpression(0, "noSuchName + 1", false, false);
    processEvents();
    EXPECT_TRUE(indicator->isVisibleTo(container->window.get()));
    EXPECT_THAT(indicator->toolTip().toStdString(), testing::HasSubstr("Invalid expression(s)"));
    // Python's message reads as it wrote it, line by line, "<...>" of its traceback included.
    std::string error;
    ASSERT_FALSE(effect()->gain->isExpressionValid(0, &error));
    QTextDocument shown;
    shown.setHtml(indicator->toolTip());
    for (const QString& line : QString::fromStdString(error).trimmed().split('\n')) {
        EXPECT_THAT(shown.toPlainText().toStdString(), testing::HasSubstr(line.trimmed().toStdString()));
    }
    // On several dimensions each bad one is named, by the plug-in's name for it, as written.
    const KnobDoublePtr translate = effect()->translate;
    translate->setDimensionName(1, "<i>up</i>");
    const auto moved = container->add<ProbeKnobGui>(translate);
    translate->setExpression(1, "noSuchName + 1", false, false);
    processEvents();
    shown.setHtml(container->warnings[translate]->toolTip());
    EXPECT_THAT(shown.toPlainText().toStdString(), testing::HasSubstr("<i>up</i>"));
    // So does the row's tooltip, which lists each dimension's expression by that name.
    shown.setHtml(moved->toolTip());
    EXPECT_THAT(shown.toPlainText().toStdString(), testing::HasSubstr("<i>up</i> = noSuchName + 1"));
    effect()->gain->setExpression(0, "", false, false);
    processEvents();
    EXPECT_FALSE(indicator->isVisibleTo(container->window.get()));
    EXPECT_TRUE(gui->getWarningValue(KnobGui::eKnobWarningBadExpression).isEmpty());
}

TEST_F(KnobsTest, AnimationStateFollowsKeysAndExpressions) {
    const auto gui = container->add<ProbeKnobGui>(effect()->gain);
    setFrame(1);
    EXPECT_EQ(gui->animation[0], 0);
    choose(*gui, 0, "Set Key");
    processEvents();
    EXPECT_EQ(gui->animation[0], 2);
    setFrame(4);
    EXPECT_EQ(gui->animation[0], 1);
    effect()->gain->setExpression(0, "3", false, false);
    processEvents();
    EXPECT_EQ(gui->animation[0], 3);
    effect()->gain->setExpression(0, "", false, false);
    processEvents();
    EXPECT_EQ(gui->animation[0], 1);
}

TEST_F(KnobsTest, ARenderFreezesTheEditorsAndGivesEachItsOwnStateBack) {
    // A number under an expression stays editable (typing edits the expression); a check box under one does not;
    // a linked dimension is not editable.
    const auto number = container->add<KnobGuiDouble>(effect()->translate);
    number->expandAllDimensions();
    const auto check = container->add<KnobGuiBool>(effect()->check);
    effect()->translate->setExpression(0, "frame", false, false);
    ASSERT_TRUE(effect()->translate->slaveTo(1, effect()->gain, 0));
    effect()->check->setExpression(0, "True", false, false);
    processEvents();
    const auto readOnly = [&] {
        std::vector<bool> states;
        for (int d = 0; d < 3; ++d) {
            SpinBox* field = nullptr;
            number->getSpinBox(d, &field);
            states.push_back(!field || field->isReadOnly());
        }
        states.push_back(check->getCheckBox()->isReadOnly());
        return states;
    };
    const std::vector<bool> before = readOnly();
    ASSERT_EQ(before, (std::vector<bool>{false, true, false, true}));
    for (const KnobIPtr& knob : {KnobIPtr(effect()->translate), KnobIPtr(effect()->check)}) knob->setIsFrozen(true);
    processEvents();
    EXPECT_EQ(readOnly(), (std::vector<bool>{true, true, true, true}));
    for (const KnobIPtr& knob : {KnobIPtr(effect()->translate), KnobIPtr(effect()->check)}) knob->setIsFrozen(false);
    processEvents();
    EXPECT_EQ(readOnly(), before);

    // A row made while the node renders (its panel opened meanwhile) is frozen as the others are, until the end.
    effect()->setKnobsFrozen(true);
    const auto late = container->add<KnobGuiDouble>(effect()->gain);
    SpinBox* field = nullptr;
    late->getSpinBox(0, &field);
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isReadOnly());
    effect()->setKnobsFrozen(false);
    processEvents();
    EXPECT_FALSE(field->isReadOnly());
}

TEST_F(KnobsTest, ExpressionDialogShowsResultsAndStopsAScriptThatNeverEnds) {
    const auto gui = container->add<ProbeKnobGui>(effect()->gain);
    setFrame(3);
    EditExpressionDialog dialog(nullptr, 0, gui, container->window.get());
    dialog.create(QString(), true);
    dialog.show();
    auto* input = dialog.findChild<QPlainTextEdit*>();
    ASSERT_TRUE(input);
    QTest::keyClicks(input, "frame * 2");
    EXPECT_TRUE(GuiApp::waitFor([&] { return dialog.getResultText() == "6"; })) << "the result once the pause has passed";
    EXPECT_EQ(dialog.getResultText().toStdString(), "6");

    // A syntax error shows at once, without waiting for the pause.
    input->clear();
    QTest::keyClicks(input, "frame *");
    EXPECT_THAT(dialog.getResultText().toStdString(), testing::StartsWith("ERROR: "));

    // A loop typed halfway never ends; it is stopped, and the window still answers.
    input->clear();
    QTest::mouseClick(dialog.findChild<QAbstractButton*>(), Qt::LeftButton);  // Multi-line
    ASSERT_TRUE(dialog.isUseRetButtonChecked());
    input->setPlainText("ret = 0\nwhile ret < frame: ret");
    // Counted in the time this program was let run: a machine that holds every program up is no loop left running.
    const WaitClock start;
    // The pause passes and the loop runs, until it is stopped.
    EXPECT_TRUE(GuiApp::waitFor([&] { return dialog.getResultText().contains("stopped"); }));
    dialog.compileAndSetResult(input->toPlainText());
    EXPECT_LT(start.elapsedMs(), 10000);
    EXPECT_THAT(dialog.getResultText().toStdString(), testing::StartsWith("ERROR: "));
    EXPECT_THAT(dialog.getResultText().toStdString(), testing::HasSubstr("stopped"));
    input->setPlainText("ret = 0\nwhile ret < frame: ret += 1");
    dialog.compileAndSetResult(input->toPlainText());
    EXPECT_EQ(dialog.getResultText().toStdString(), "3");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Set expression on gain");
}

// The help names what the expression may use, ending on the drag note that names the Control key alone; the title
// names the dimension edited, when there is one of several.
TEST_F(KnobsTest, ExpressionDialogNamesItsModulesVariablesKeyAndDimension) {
    struct Case {
        KnobIPtr knob;
        int dimension;
        std::string title;
    };
    const Case cases[] = {
        {effect()->translate, -1, "Set expression on translate"},
        {effect()->colorRGB, 1, "Set expression on " + effect()->colorRGB->getName() + "." +
                                    effect()->colorRGB->getDimensionName(1)},
        {effect()->gain, 0, "Set expression on gain"},
    };
    for (const Case& c : cases) {
        const auto gui = container->add<ProbeKnobGui>(c.knob);
        EditExpressionDialog dialog(nullptr, c.dimension, gui, container->window.get());
        dialog.create(QString(), true);
        EXPECT_EQ(dialog.windowTitle().toStdString(), c.title);
        QString help;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->text().contains(QLatin1String("Python"))) help = label->text();
        }
        for (const char* expected : {"from math import *", "<b>thisNode</b>", "<b>thisGroup</b>", "<b>thisParam</b>",
                                     "<b>dimension</b>", "<b>frame</b>"}) {
            EXPECT_TRUE(help.contains(QLatin1String(expected))) << expected;
        }
        const QString control = QKeySequence(Qt::CTRL).toString(QKeySequence::NativeText).remove(QLatin1Char('+'));
        EXPECT_TRUE(help.endsWith(QStringLiteral("while holding %1 on their widget</p>").arg(control)))
            << help.toStdString();
    }
}

TEST_F(KnobsTest, ExpressionDialogTakesTheKeysTypedNextFromTheField) {
    effect()->gain->setValue(0.5);
    const auto gui = container->add<KnobGuiDouble>(effect()->gain);
    container->window->show();
    container->window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(container->window.get()));
    SpinBox* field = nullptr;
    gui->getSpinBox(0, &field);
    ASSERT_TRUE(field);
    field->setFocus(Qt::MouseFocusReason);  // the right-click that opened the menu left it there
    choose(*gui, 0, "Set expression...");
    auto* dialog = container->window->findChild<EditExpressionDialog*>();
    ASSERT_TRUE(dialog);
    // A window that its parent leads counts as active with it: the dialog must be the one that has the keyboard.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }));
    // The window system hands typed keys to the active window, and the window to its focus widget.
    QWidget* typedInto = QApplication::focusWidget();
    ASSERT_TRUE(typedInto);
    QTest::keyClicks(typedInto, "frame");
    EXPECT_EQ(dialog->getExpression(nullptr).toStdString(), "frame");
    EXPECT_EQ(effect()->gain->getValue(), 0.5);
    dialog->reject();
    processEvents();
    EXPECT_FALSE(effect()->gain->hasExpression(0));
}

TEST_F(KnobsTest, ExpressionDialogAppliesATurnToMultiLineOfTheSameText) {
    const KnobDoublePtr gain = effect()->gain;
    // Typed as one line, a script of statements cannot run.
    gain->setExpression(0, "a = 2\nret = a", false, false);
    EXPECT_FALSE(gain->isExpressionValid(0));
    const auto gui = container->add<KnobGuiDouble>(gain);
    container->window->show();
    processEvents();
    const auto run = [&](bool turnMultiLine) {
        choose(*gui, 0, "Edit expression...");
        auto* dialog = container->window->findChild<EditExpressionDialog*>();
        ASSERT_TRUE(dialog);
        if (turnMultiLine) {
            for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
                if (b->text() == "Multi-line") b->click();
            }
        }
        dialog->accept();
        processEvents();
        delete dialog;  // scheduled for deletion, which the test's event loop does not do
    };

    // The same text and mode: nothing to apply.
    run(false);
    EXPECT_EQ(container->stack.count(), 0);
    // The same text as statements: one step, and the expression runs.
    run(true);
    EXPECT_EQ(container->stack.count(), 1);
    EXPECT_TRUE(gain->isExpressionUsingRetVariable(0));
    EXPECT_TRUE(gain->isExpressionValid(0));
    EXPECT_EQ(gain->getValue(), 2.);
    container->stack.undo();
    EXPECT_FALSE(gain->isExpressionUsingRetVariable(0));
}

TEST_F(KnobsTest, ExpressionDialogForAllDimensionsAppliesTheFirstDimensionsTextToTheOthers) {
    const KnobDoublePtr translate = effect()->translate;
    translate->setExpression(0, "frame", false, false);
    translate->setExpression(1, "frame * 2", false, false);
    const auto gui = container->add<KnobGuiDouble>(translate);
    container->window->show();
    processEvents();
    // The dialog opens on the first dimension's text; accepted as it is, every dimension takes it, in one step.
    choose(*gui, 1, "Edit expression (all dimensions)");
    auto* dialog = container->window->findChild<EditExpressionDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->getExpression(nullptr).toStdString(), "frame");
    dialog->accept();
    processEvents();
    delete dialog;
    EXPECT_EQ(container->stack.count(), 1);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(translate->getExpression(d), "frame") << d;
    container->stack.undo();
    EXPECT_EQ(translate->getExpression(1), "frame * 2");
    EXPECT_EQ(translate->getExpression(2), "");

    // Once they all have it, accepting it again is no edit.
    container->stack.redo();
    choose(*gui, 1, "Edit expression (all dimensions)");
    dialog = container->window->findChild<EditExpressionDialog*>();
    ASSERT_TRUE(dialog);
    dialog->accept();
    processEvents();
    delete dialog;
    EXPECT_EQ(container->stack.count(), 1);
}

// A script may remove the parameter while its expression is being typed; the clipboard, or the script, may keep it
// alive. The dialog goes with it: accepted, it would set an expression on a parameter that no node has any more, in a
// step of the panel's history.
TEST_F(KnobsTest, ExpressionDialogGoesWithItsParameter) {
    const KnobDoublePtr extra = effect()->createDoubleKnob("extra", "Extra", 1);
    const auto gui = container->add<KnobGuiDouble>(extra);
    container->window->show();
    processEvents();
    choose(*gui, 0, "Set expression...");
    const QPointer<EditExpressionDialog> dialog = container->window->findChild<EditExpressionDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    auto* input = dialog->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(input);
    input->setPlainText(QStringLiteral("frame"));
    effect()->deleteKnob(extra.get(), true);
    processEvents();
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    if (dialog && dialog->isVisible()) dialog->accept();
    processEvents();
    delete dialog.data();
    EXPECT_EQ(container->stack.count(), 0);
    EXPECT_FALSE(extra->hasExpression(0));
}

// A script may link the dimension while its expression is being typed. The expression would then stand over the link,
// which the menu never offers and which a saved project does not give back (a load keeps the link): the dialog's OK
// sets nothing there. The text of a dimension left free is set.
TEST_F(KnobsTest, ExpressionDialogSetsNothingOnADimensionLinkedMeanwhile) {
    const auto other = makeOtherEffect();
    ASSERT_TRUE(other);
    const KnobDoublePtr master = other->gain;
    const KnobDoublePtr translate = effect()->translate;
    const auto gui = container->add<KnobGuiDouble>(translate);
    container->window->show();
    processEvents();
    const auto type = [&](const char* entry, int dimension, const QString& text) {
        choose(*gui, dimension, entry);
        const QPointer<EditExpressionDialog> dialog = container->window->findChild<EditExpressionDialog*>();
        EXPECT_TRUE(dialog);
        if (!dialog) return QPointer<EditExpressionDialog>();
        dialog->findChild<QPlainTextEdit*>()->setPlainText(text);
        return dialog;
    };
    gui->expandAllDimensions();
    const struct {
        const char* entry;
        int dimension;
    } cases[] = {{"Set expression...", 1}, {"Set expression (all dimensions)", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const int steps = container->stack.count();
        const QPointer<EditExpressionDialog> dialog = type(c.entry, c.dimension < 0 ? 0 : c.dimension, "3");
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(translate->slaveTo(1, master, 0, false));
        dialog->accept();
        processEvents();
        delete dialog.data();
        EXPECT_EQ(container->stack.count(), steps);
        for (int d = 0; d < 3; ++d) EXPECT_FALSE(translate->hasExpression(d)) << d;
        translate->unSlave(1, false);
    }
    // Linked on another dimension, the one typed for takes its expression.
    const QPointer<EditExpressionDialog> dialog = type("Set expression...", 0, "3");
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(translate->slaveTo(1, master, 0, false));
    dialog->accept();
    processEvents();
    delete dialog.data();
    EXPECT_EQ(translate->getExpression(0), "3");
}

TEST_F(KnobsTest, ExpressionDialogReturnOnItsButtonsAcceptsAndEscapeCancels) {
    const auto gui = container->add<ProbeKnobGui>(effect()->gain);
    const struct {
        const char* button;
        Qt::Key key;
        QDialog::DialogCode result;
        bool pressedFirst;  // the button is clicked first: Multi-line then shows pressed
    } cases[] = {{"Help", Qt::Key_Return, QDialog::Accepted, false},
                 {"Multi-line", Qt::Key_Enter, QDialog::Accepted, false},
                 {"Help", Qt::Key_Escape, QDialog::Rejected, false},
                 {"Multi-line", Qt::Key_Escape, QDialog::Rejected, true}};
    for (const auto& c : cases) {
        EditExpressionDialog dialog(nullptr, 0, gui, container->window.get());
        dialog.create(QStringLiteral("frame"), true);
        dialog.show();
        QAbstractButton* button = nullptr;
        for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
            if (b->text() == c.button) button = b;
        }
        ASSERT_TRUE(button) << c.button;
        button->setFocus(Qt::TabFocusReason);
        if (c.pressedFirst) button->click();
        const bool down = button->isDown();
        int presses = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++presses; });
        QTest::keyClick(button, c.key);
        EXPECT_EQ(dialog.result(), c.result) << c.button << " " << c.key;
        EXPECT_EQ(presses, 0) << c.button << ": the key is the dialog's, not the button's";
        EXPECT_EQ(button->isDown(), down) << c.button << " " << c.key;
    }
}

TEST_F(KnobsTest, ExpressionDialogTakesDroppedParameterLinksAndColoursPython) {
    const auto gui = container->add<ProbeKnobGui>(effect()->gain);
    // The dialog of a window whose application records the parameter drags.
    const auto windowApp = std::make_shared<GuiAppInstance>(77);
    Gui window(windowApp);
    EditExpressionDialog dialog(&window, 0, gui, container->window.get());
    dialog.create(QString(), true);
    dialog.show();
    auto* input = dialog.findChild<InputScriptTextEdit*>();
    ASSERT_TRUE(input);
    EXPECT_TRUE(input->getHighlighter());
    ASSERT_TRUE(dialog.findChild<OutputScriptTextEdit*>());

    // A parameter dragged with Control carries only "KnobLink"; the parameter travels in the drag record.
    QMimeData data;
    data.setData(QStringLiteral("KnobLink"), QByteArray());
    windowApp->setKnobDnDData(nullptr, effect()->gain, -1);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input->viewport(), &drop);
    const std::string expected = effect()->getNode()->getFullyQualifiedName() + ".gain.get()";
    EXPECT_EQ(input->toPlainText().toStdString(), expected);
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

TEST_F(KnobsTest, ClipboardPastesValuesAnimationAndLinksUndoably) {
    const KnobDoublePtr translate = effect()->translate;
    const KnobDoublePtr gain = effect()->gain;
    const auto translateGui = container->add<ProbeKnobGui>(translate);
    const auto gainGui = container->add<ProbeKnobGui>(gain);
    translate->setValue(4., ViewSpec::all(), 1);

    // One dimension onto another parameter's only one: allowed, and one undo step.
    translateGui->copyValuesToClipboard(1);
    gainGui->pasteClipBoard(0);
    EXPECT_EQ(gain->getValue(), 4.);
    container->stack.undo();
    EXPECT_EQ(gain->getValue(), 0.);

    // Animation: the keys come with it, and go with the undo.
    translate->setValueAtTime(3., 1., ViewSpec::all(), 1);
    translate->setValueAtTime(9., 2., ViewSpec::all(), 1);
    translateGui->copyAnimationToClipboard(1);
    gainGui->pasteClipBoard(0);
    EXPECT_EQ(gain->getKeyFramesCount(ViewSpec(0), 0), 2);
    // A value onto the animated parameter keys it at the current frame, where it shows; undo takes the key back.
    const double before = gain->getValue();
    translate->setValue(5., ViewSpec::all(), 0);
    translateGui->copyValuesToClipboard(0);
    gainGui->pasteClipBoard(0);
    EXPECT_EQ(gain->getValue(), 5.);
    EXPECT_EQ(gain->getKeyFramesCount(ViewSpec(0), 0), 3);
    container->stack.undo();
    EXPECT_EQ(gain->getValue(), before);
    EXPECT_EQ(gain->getKeyFramesCount(ViewSpec(0), 0), 2);
    container->stack.undo();
    EXPECT_EQ(gain->getKeyFramesCount(ViewSpec(0), 0), 0);

    // A link: the menu then offers to unlink, naming the master, and unlinking keeps the value.
    translateGui->copyLinkToClipboard(1);
    gainGui->pasteClipBoard(0);
    EXPECT_TRUE(gain->isSlave(0));
    QMenu menu;
    gainGui->createAnimationMenu(&menu, 0);
    QAction* unlink = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->text().startsWith("Unlink")) unlink = action;
    }
    ASSERT_TRUE(unlink);
    EXPECT_EQ(unlink->text().toStdString(), "Unlink from KnobsEffect1.translate.y");
    unlink->trigger();
    EXPECT_FALSE(gain->isSlave(0));

    // Pasting all dimensions onto a parameter with another count is refused, with nothing pushed.
    const int steps = container->stack.count();
    translateGui->copyValuesToClipboard(-1);
    gainGui->pasteClipBoard(-1);
    EXPECT_EQ(container->stack.count(), steps);
}

// Linked, a dimension takes its master's expression: the undone link paste leaves it the state it had of its own.
TEST_F(KnobsTest, AnUndoneLinkPasteLeavesNoneOfTheMastersExpression) {
    const KnobDoublePtr translate = effect()->translate;
    const KnobDoublePtr gain = effect()->gain;
    const auto translateGui = container->add<ProbeKnobGui>(translate);
    const auto gainGui = container->add<ProbeKnobGui>(gain);
    translate->setExpression(2, "frame * 2", false, false);
    gain->setValueAtTime(20., 7.5, ViewSpec::all(), 0);
    setFrame(20);
    const auto keys = keysOf(*gain);
    translateGui->copyLinkToClipboard(2);
    gainGui->pasteClipBoard(0);
    ASSERT_TRUE(gain->isSlave(0));
    container->stack.undo();
    EXPECT_FALSE(gain->isSlave(0));
    EXPECT_EQ(gain->getExpression(0), "");
    EXPECT_EQ(gain->getValue(0), 7.5);
    EXPECT_EQ(keysOf(*gain), keys);
    EXPECT_EQ(translate->getExpression(2), "frame * 2");
}

// The links of a chain, pasted one after the other from a root that is keyed, under an expression or both, and then
// undone: each undo gives back what every dimension read before its link, and each redo what it read after it.
TEST_F(KnobsTest, UndoneAndRedoneLinksOfAChainGiveBackWhatEachDimensionRead) {
    CreateNodeArgs args("test.KnobsEffect", app().getProject());
    const auto other = std::dynamic_pointer_cast<KnobsEffect>(app().createNode(args)->getEffectInstance());
    ASSERT_TRUE(other);
    const KnobDoublePtr root = other->gain, middle = effect()->translate, end = effect()->gain;
    const auto rootGui = container->add<ProbeKnobGui>(root);
    const auto middleGui = container->add<ProbeKnobGui>(middle);
    const auto endGui = container->add<ProbeKnobGui>(end);
    const auto read = [&] {
        std::ostringstream text;
        for (const KnobDoublePtr& knob : {root, middle, end}) {
            for (int d = 0; d < knob->getDimension(); ++d) {
                text << knob->getName() << d << " '" << knob->getExpression(d) << "' " << knob->isSlave(d) << ' ';
                for (double frame : {1., 6., 11.}) text << knob->getValueAtTime(frame, d) << ' ';
                text << knob->getValue(d) << '\n';
            }
        }
        return text.str();
    };
    middle->setValue(0.5, ViewSpec::all(), 1);
    end->setValue(0.25);
    setFrame(6);
    const struct {
        const char* what;
        bool keyed;
        const char* expression;
    } roots[] = {{"keyed", true, ""}, {"under an expression", false, "frame * 2"},
                 {"keyed under an expression", true, "curve(frame) * 2"}};
    for (const auto& r : roots) {
        SCOPED_TRACE(r.what);
        if (r.keyed) root->setValueAtTime(1., 1., ViewSpec::all(), 0), root->setValueAtTime(11., 5., ViewSpec::all(), 0);
        root->setExpression(0, r.expression, false, false);
        const int steps = container->stack.index();
        std::vector<std::string> states{read()};
        rootGui->copyLinkToClipboard(0);
        middleGui->pasteClipBoard(1);
        states.push_back(read());
        middleGui->copyLinkToClipboard(1);
        endGui->pasteClipBoard(0);
        states.push_back(read());
        ASSERT_EQ(container->stack.index(), steps + 2);
        ASSERT_TRUE(middle->isSlave(1) && end->isSlave(0));

        for (int i = 2; i > 0; --i) {
            container->stack.undo();
            EXPECT_EQ(read(), states[i - 1]) << "undo of link " << i;
        }
        for (int i = 1; i <= 2; ++i) {
            container->stack.redo();
            EXPECT_EQ(read(), states[i]) << "redo of link " << i;
        }
        container->stack.undo(), container->stack.undo();
        root->clearExpression(0, true);
        root->removeAnimation(ViewSpec::all(), 0);
    }
}

TEST_F(KnobsTest, LinkToFromTheMenuSetsAnExpressionReadingThePickedParameter) {
    CreateNodeArgs args("test.KnobsEffect", app().getProject());
    const NodePtr otherNode = app().createNode(args);
    const auto other = std::dynamic_pointer_cast<KnobsEffect>(otherNode->getEffectInstance());
    ASSERT_TRUE(other);
    other->translate->setValue(6., ViewSpec::all(), 1);
    const auto gui = container->add<ProbeKnobGui>(effect()->gain);
    // Answers the dialog the entry opens: picks `parameter` of `node`, or cancels without a node.
    int dialogs = 0;
    const auto answer = [&](const NodePtr& node, const QString& parameter, std::function<void()> meanwhile = {}) {
        QTimer::singleShot(0, [&, node, parameter, meanwhile] {
            auto* dialog = qobject_cast<LinkToKnobDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            ++dialogs;
            if (!node) return dialog->reject();
            dialog->nodeField()->setText(QString::fromStdString(node->getLabel()));
            dialog->onNodeComboEditingFinished();
            for (int i = 0; i < dialog->paramCombo()->count(); ++i) {
                if (dialog->paramCombo()->itemText(i) == parameter) dialog->paramCombo()->setCurrentIndex(i);
            }
            if (meanwhile) meanwhile();
            dialog->accept();
        });
    };

    answer(nullptr, QString());
    choose(*gui, 0, "Link to...");
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(effect()->gain->hasExpression(0)) << "cancelled";

    answer(otherNode, QStringLiteral("translate"));
    choose(*gui, 0, "Link to...");
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(effect()->gain->getExpression(0), otherNode->getFullyQualifiedName() + ".translate.get()[dimension]");
    // The link is one step of the history, which undo takes back and redo makes again.
    ASSERT_EQ(container->stack.count(), 1);
    container->stack.undo();
    EXPECT_FALSE(effect()->gain->hasExpression(0));
    container->stack.redo();
    EXPECT_TRUE(effect()->gain->hasExpression(0));

    // With an expression in place the link is refused before any dialog opens.
    gui->linkTo(0);
    EXPECT_EQ(dialogs, 2);
    // And once the dialog returns, when a script set one while it waited: the script's expression stays.
    container->stack.undo();
    ASSERT_FALSE(effect()->gain->hasExpression(0));
    answer(otherNode, QStringLiteral("translate"), [&] { effect()->gain->setExpression(0, "frame", false, false); });
    choose(*gui, 0, "Link to...");
    EXPECT_EQ(dialogs, 3);
    EXPECT_EQ(effect()->gain->getExpression(0), "frame");
    EXPECT_EQ(container->stack.index(), 0);
    effect()->gain->setExpression(0, "", false, false);

    // Inside a group, a parameter of the group's own node is read through the group's name in expressions.
    CreateNodeArgs groupArgs(kPluginIdGroup, app().getProject());
    groupArgs.setProperty(kCreateNodeArgsPropNodeGroupDisableCreateInitialNodes, true);
    const NodePtr groupNode = app().createNode(groupArgs);
    const auto group = std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance());
    ASSERT_TRUE(group);
    group->createDoubleKnob("amount", "Amount", 1);
    CreateNodeArgs innerArgs("test.KnobsEffect", group);
    const auto inner = std::dynamic_pointer_cast<KnobsEffect>(app().createNode(innerArgs)->getEffectInstance());
    ASSERT_TRUE(inner);
    const auto innerGui = container->add<ProbeKnobGui>(inner->gain);
    answer(groupNode, QStringLiteral("amount"));
    choose(*innerGui, 0, "Link to...");
    EXPECT_EQ(dialogs, 4);
    EXPECT_EQ(inner->gain->getExpression(0), "thisGroup.amount.get()");

    // A node beside this one in the group is read through the group too: its name alone, or its full name, would
    // find no node there, or another one.
    const NodePtr besideNode = app().createNode(innerArgs);
    const auto beside = std::dynamic_pointer_cast<KnobsEffect>(besideNode->getEffectInstance());
    ASSERT_TRUE(beside);
    beside->translate->setValue(6., ViewSpec::all(), 0);
    inner->gain->clearExpression(0, true);
    answer(besideNode, QStringLiteral("translate"));
    choose(*innerGui, 0, "Link to...");
    EXPECT_EQ(dialogs, 5);
    EXPECT_EQ(inner->gain->getExpression(0), "thisGroup." + besideNode->getScriptName() + ".translate.get()[dimension]");
    EXPECT_TRUE(inner->gain->isExpressionValid(0));
    EXPECT_EQ(inner->gain->getValue(), 6.);
}

/// A script or a callback may delete a node while the "Link to" dialog waits: once the dialog is accepted, no link
/// is made to or from a node that has gone, and nothing reads the parameter's former node.
TEST_F(KnobsTest, LinkToMakesNoLinkWhenANodeIsDeletedWhileTheDialogIsOpen) {
    for (const bool linkedNodeGoes : {true, false}) {
        SCOPED_TRACE(linkedNodeGoes ? "the parameter's node is destroyed" : "the picked node is deleted");
        CreateNodeArgs args("test.KnobsEffect", app().getProject());
        const NodePtr linkedNode = app().createNode(args);
        const NodePtr pickedNode = app().createNode(args);
        ASSERT_TRUE(linkedNode && pickedNode);
        const KnobIPtr gain = std::dynamic_pointer_cast<KnobsEffect>(linkedNode->getEffectInstance())->gain;
        const auto gui = container->add<ProbeKnobGui>(gain);
        bool answered = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<LinkToKnobDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            dialog->nodeField()->setText(QString::fromStdString(pickedNode->getLabel()));
            dialog->onNodeComboEditingFinished();
            EXPECT_GT(dialog->paramCombo()->count(), 0);
            if (linkedNodeGoes) {
                // As a script removes it: the node lets its effect go, and the parameter is left without one.
                linkedNode->destroyNode(true, false);
                EXPECT_EQ(gain->getHolder(), nullptr);
            } else {
                // As the graph deletes it: the node stays, deactivated, for undo to bring it back.
                pickedNode->deactivate({}, true, false, true, false);
            }
            answered = true;
            dialog->accept();
        });
        choose(*gui, 0, "Link to...");
        EXPECT_TRUE(answered);
        EXPECT_FALSE(gain->hasExpression(0));
        EXPECT_FALSE(gain->isSlave(0));
    }
}

TEST_F(KnobsTest, ACopiedLinkIsNotPastedOnceItsNodeIsDeleted) {
    CreateNodeArgs args("test.KnobsEffect", app().getProject());
    const NodePtr otherNode = app().createNode(args);
    const auto other = std::dynamic_pointer_cast<KnobsEffect>(otherNode->getEffectInstance());
    ASSERT_TRUE(other);
    const auto sourceGui = container->add<ProbeKnobGui>(other->gain);
    const auto targetGui = container->add<ProbeKnobGui>(effect()->gain);
    sourceGui->copyLinkToClipboard(0);

    // The node went while its parameter sat on the clipboard: the link would reach nothing in the project.
    otherNode->deactivate();
    const int steps = container->stack.count();
    targetGui->pasteClipBoard(0);
    EXPECT_FALSE(effect()->gain->isSlave(0));
    EXPECT_EQ(container->stack.count(), steps);

    // Back in the graph, it links; and a redo after a second deletion links nothing.
    otherNode->activate();
    targetGui->pasteClipBoard(0);
    EXPECT_TRUE(effect()->gain->isSlave(0));
    container->stack.undo();
    EXPECT_FALSE(effect()->gain->isSlave(0));
    otherNode->deactivate();
    container->stack.redo();
    EXPECT_FALSE(effect()->gain->isSlave(0));
}

TEST_F(KnobsTest, NothingIsPastedUnderAnExpression) {
    const KnobDoublePtr translate = effect()->translate;
    const KnobDoublePtr gain = effect()->gain;
    const auto translateGui = container->add<ProbeKnobGui>(translate);
    const auto gainGui = container->add<ProbeKnobGui>(gain);
    translate->setValue(4., ViewSpec::all(), 1);
    translate->setValueAtTime(3., 1., ViewSpec::all(), 1);
    gain->setExpression(0, "2.5", false, false);
    const std::function<void()> copies[] = {[&] { translateGui->copyValuesToClipboard(1); },
                                            [&] { translateGui->copyAnimationToClipboard(1); },
                                            [&] { translateGui->copyLinkToClipboard(1); }};
    for (const auto& copy : copies) {
        copy();
        gainGui->pasteClipBoard(0);
        EXPECT_EQ(container->stack.count(), 0);
        EXPECT_EQ(gain->getExpression(0), "2.5");
        EXPECT_FALSE(gain->isSlave(0));
        EXPECT_EQ(gain->getKeyFramesCount(ViewSpec(0), 0), 0);
        EXPECT_EQ(gain->getValue(), 2.5);
    }
    // A dimension that no expression drives still takes the paste; onto all dimensions, any expression refuses it.
    translate->setExpression(2, "7", false, false);
    gainGui->copyValuesToClipboard(0);
    translateGui->pasteClipBoard(0);
    EXPECT_EQ(container->stack.count(), 1);
    EXPECT_EQ(translate->getValue(0), 2.5);
    translateGui->copyValuesToClipboard(-1);
    effect()->colorRGB->setValue(0.5, ViewSpec::all(), 0);
    const auto tintGui = container->add<ProbeKnobGui>(effect()->colorRGB);
    effect()->colorRGB->setExpression(1, "0.25", false, false);
    tintGui->pasteClipBoard(-1);
    EXPECT_EQ(container->stack.count(), 1);
    EXPECT_EQ(effect()->colorRGB->getValue(0), 0.5);
}

TEST_F(KnobsTest, AValuePastesBetweenIntegerAndFloatingPointParameters) {
    const auto tintGui = container->add<ProbeKnobGui>(effect()->colorRGB);
    const auto countGui = container->add<ProbeKnobGui>(effect()->count);
    const auto gainGui = container->add<ProbeKnobGui>(effect()->gain);
    effect()->colorRGB->setValue(2.6, ViewSpec::all(), 1);
    effect()->count->setValue(-7);

    // The paste is allowed between numbers: it gives the value, rounded for an integer, in one undo step.
    tintGui->copyValuesToClipboard(1);
    countGui->pasteClipBoard(0);
    EXPECT_EQ(effect()->count->getValue(), 3);
    container->stack.undo();
    EXPECT_EQ(effect()->count->getValue(), -7);

    countGui->copyValuesToClipboard(0);
    gainGui->pasteClipBoard(0);
    EXPECT_EQ(effect()->gain->getValue(), -7.);
}

TEST_F(KnobsTest, PastedAnimationOfATextKeepsItsTexts) {
    const auto title = KnobFactory::createKnob<KnobString>(effect().get(), "Title");
    const auto caption = KnobFactory::createKnob<KnobString>(effect().get(), "Caption");
    const auto titleGui = container->add<ProbeKnobGui>(title);
    const auto captionGui = container->add<ProbeKnobGui>(caption);
    title->setValueAtTime(1., "dawn", ViewSpec::all(), 0);
    title->setValueAtTime(5., "dusk", ViewSpec::all(), 0);
    caption->setValueAtTime(3., "noon", ViewSpec::all(), 0);

    titleGui->copyAnimationToClipboard(0);
    captionGui->pasteClipBoard(0);
    EXPECT_EQ(caption->getKeyFramesCount(ViewSpec(0), 0), 2);
    EXPECT_EQ(caption->getValueAtTime(1.), "dawn");
    EXPECT_EQ(caption->getValueAtTime(5.), "dusk");
    container->stack.undo();
    EXPECT_EQ(caption->getKeyFramesCount(ViewSpec(0), 0), 1);
    EXPECT_EQ(caption->getValueAtTime(3.), "noon");
    EXPECT_EQ(title->getValueAtTime(5.), "dusk");
}

TEST_F(KnobsTest, TypedExpressionThatNeverEndsIsStopped) {
    const KnobDoublePtr gain = effect()->gain;
    gain->setValue(0.5);
    const auto gui = container->add<KnobGuiDouble>(gain);
    container->window->show();
    processEvents();
    SpinBox* field = nullptr;
    gui->getSpinBox(0, &field);
    ASSERT_TRUE(field);
    const WaitClock start;
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "=[0 for x in iter(int, 1)][0]");
    QTest::keyClick(field, Qt::Key_Return);
    processEvents();
    EXPECT_LT(start.elapsedMs(), 10000);
    EXPECT_EQ(gain->getValue(), 0.5);
    EXPECT_FALSE(gain->hasExpression(0));
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

TEST_F(KnobsTest, AliasOnTheGroupDrivesTheParameterUntilRemoved) {
    const auto group = makeEmptyGroup(app());
    ASSERT_TRUE(group);
    const NodePtr inner = makeEffectIn(app(), group);
    const auto innerEffect = std::dynamic_pointer_cast<KnobsEffect>(inner->getEffectInstance());
    const auto gui = container->add<ProbeKnobGui>(innerEffect->gain);

    QMenu menu;
    gui->createAnimationMenu(&menu, 0);
    QAction* create = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->text() == "Create alias on group") create = action;
    }
    ASSERT_TRUE(create);
    create->trigger();
    const KnobIPtr onGroup = group->getKnobByName(inner->getScriptName() + "gain");
    ASSERT_TRUE(onGroup);
    EXPECT_EQ(innerEffect->gain->getAliasMaster(), onGroup);
    std::dynamic_pointer_cast<KnobDouble>(onGroup)->setValue(3.);
    EXPECT_EQ(innerEffect->gain->getValue(), 3.);

    // On the parameter, the unlink entry ends the alias.
    gui->createAnimationMenu(&menu, 0);
    QAction* remove = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->text().startsWith("Remove Alias link")) remove = action;
    }
    ASSERT_TRUE(remove);
    remove->trigger();
    EXPECT_EQ(innerEffect->gain->getAliasMaster(), nullptr);
    std::dynamic_pointer_cast<KnobDouble>(onGroup)->setValue(5.);
    EXPECT_EQ(innerEffect->gain->getValue(), 3.);

    // Made an alias again, the master's own menu ends it too, also when parameters that link to the master come
    // before the alias among those that read it. The readers are kept in the order of their addresses, so the alias
    // is the gain of the inner node that sorts last, and the other inner gains come before it whatever the heap did.
    std::vector<KnobDoublePtr> gains{innerEffect->gain};
    for (int i = 0; i < 3; ++i) {
        CreateNodeArgs moreArgs("test.KnobsEffect", group);
        const NodePtr more = app().createNode(moreArgs);
        ASSERT_TRUE(more);
        gains.push_back(std::dynamic_pointer_cast<KnobsEffect>(more->getEffectInstance())->gain);
    }
    KnobDoublePtr aliasGain = gains.front();
    for (const KnobDoublePtr& gain : gains) {
        if (std::owner_less<KnobIWPtr>()(KnobIWPtr(aliasGain), KnobIWPtr(gain))) aliasGain = gain;
    }
    ASSERT_TRUE(aliasGain->setKnobAsAliasOfThis(onGroup, true));
    const KnobIWPtr alias = aliasGain;
    std::vector<KnobIPtr> readers;
    for (const KnobDoublePtr& gain : gains) {
        if (gain != aliasGain) readers.push_back(gain);
    }
    for (const KnobIPtr& reader : std::vector<KnobIPtr>{effect()->gain, effect()->translate, effect()->colorRGB,
                                                        innerEffect->translate, innerEffect->colorRGB}) {
        if (std::owner_less<KnobIWPtr>()(reader, alias)) readers.push_back(reader);
    }
    for (const KnobIPtr& reader : readers) {
        ASSERT_TRUE(std::owner_less<KnobIWPtr>()(reader, alias));
        ASSERT_TRUE(reader->slaveTo(0, onGroup, 0));
    }
    ASSERT_GE(readers.size(), 3u);
    const auto masterGui = container->add<ProbeKnobGui>(onGroup);
    masterGui->createAnimationMenu(&menu, 0);
    QAction* fromMaster = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->text() == "Remove alias link") fromMaster = action;
    }
    ASSERT_TRUE(fromMaster);
    fromMaster->trigger();
    EXPECT_EQ(aliasGain->getAliasMaster(), nullptr);
    std::dynamic_pointer_cast<KnobDouble>(onGroup)->setValue(7.);
    EXPECT_NE(aliasGain->getValue(), 7.);
    for (const KnobIPtr& reader : readers) EXPECT_TRUE(reader->isSlave(0));
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

// The alias's name would hide a node of the group from scripts: the refusal is shown, and the group keeps no half-made
// parameter nor a user page made for it.
TEST_F(KnobsTest, AnAliasThatCannotBeNamedLeavesTheGroupAsItWas) {
    const auto group = makeEmptyGroup(app());
    ASSERT_TRUE(group);
    const NodePtr inner = makeEffectIn(app(), group);
    const auto innerEffect = std::dynamic_pointer_cast<KnobsEffect>(inner->getEffectInstance());
    const NodePtr beside = makeEffectIn(app(), group);
    const std::string aliasName = inner->getScriptName() + "gain";
    beside->setScriptName(aliasName);
    ASSERT_EQ(beside->getScriptName(), aliasName);
    const auto gui = container->add<ProbeKnobGui>(innerEffect->gain);
    const std::size_t knobsBefore = group->getKnobs().size();
    ASSERT_FALSE(group->getUserPageKnob());

    choose(*gui, 0, "Create alias on group");
    EXPECT_FALSE(group->getKnobByName(aliasName));
    EXPECT_FALSE(group->getUserPageKnob());
    EXPECT_EQ(group->getKnobs().size(), knobsBefore);
    EXPECT_FALSE(innerEffect->gain->getAliasMaster());
    EXPECT_EQ(beside->getScriptName(), aliasName);
}

// A parameter of the group that already has the alias's name, of the same type or another, keeps its value and its
// place: the alias takes the next free name.
TEST_F(KnobsTest, AnAliasOnTheGroupTakesAFreeNameBesideTheGroupsOwnParameters) {
    const auto group = makeEmptyGroup(app());
    ASSERT_TRUE(group);
    const NodePtr inner = makeEffectIn(app(), group);
    const auto innerEffect = std::dynamic_pointer_cast<KnobsEffect>(inner->getEffectInstance());
    const std::string prefix = inner->getScriptName();
    const KnobDoublePtr sameType = group->createDoubleKnob(prefix + "gain", "Mine", 1);
    sameType->setValue(5.);
    const KnobStringPtr otherType = group->createStringKnob(prefix + "translate", "Words");
    otherType->setValue("kept");
    innerEffect->gain->setValue(0.25);

    const struct {
        KnobIPtr parameter;
        KnobIPtr taken;
    } cases[] = {{innerEffect->gain, sameType}, {innerEffect->translate, otherType}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter->getName());
        const auto gui = container->add<ProbeKnobGui>(c.parameter);
        choose(*gui, 0, "Create alias on group");
        const KnobIPtr alias = group->getKnobByName(prefix + c.parameter->getName() + "2");
        ASSERT_TRUE(alias);
        EXPECT_EQ(c.parameter->getAliasMaster(), alias);
        EXPECT_EQ(group->getKnobByName(prefix + c.parameter->getName()), c.taken);
    }
    EXPECT_EQ(sameType->getValue(), 5.);
    EXPECT_EQ(sameType->getLabel(), "Mine");
    EXPECT_EQ(otherType->getValue(), "kept");
    EXPECT_EQ(std::dynamic_pointer_cast<KnobDouble>(group->getKnobByName(prefix + "gain2"))->getValue(), 0.25);
}

TEST_F(KnobsTest, UndoableValueRequestsThatDoNotConvertPushNothing) {
    const KnobIntPtr count = effect()->count;
    count->setValue(2);
    container->add<ProbeKnobGui>(count);
    const KnobSignalSlotHandlerPtr handler = count->getSignalSlotHandler();
    Q_EMIT handler->setValueWithUndoStack(QVariant(QStringLiteral("many")), ViewSpec::all(), 0);
    EXPECT_EQ(count->getValue(), 2);
    EXPECT_EQ(container->stack.count(), 0);
    Q_EMIT handler->setValueWithUndoStack(QVariant(7), ViewSpec::all(), 0);
    EXPECT_EQ(count->getValue(), 7);
    container->stack.undo();
    EXPECT_EQ(count->getValue(), 2);
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

/// A press with Control and a move start one link drag. The host widget still sees the moves (a text edit scrolls
/// itself under the held button on a timer of its own), and a move that reaches the parameter while the drag's loop
/// runs starts no second drag inside the first.
TEST_F(KnobsTest, OnePressStartsOneParameterDrag) {
    const auto gui = container->add<ProbeKnobGui>(effect()->gain);
    QWidget host(container->window.get());
    host.resize(120, 24);
    host.show();
    const auto dnd = KnobWidgetDnD::create(gui, 0, &host);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(dnd->mousePress(&press));
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 12), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    int drags = -1;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        dnd->mouseMove(&move);
        drags = host.findChildren<QDrag*>().size();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&host, &escape);
    });
    dnd->mouseMove(&move);
    ASSERT_TRUE(ran) << "the drag ran its own loop";
    EXPECT_EQ(drags, 1);
    // Nor does a move after the drag ended, with no new press.
    QMouseEvent later(QEvent::MouseMove, QPointF(90, 12), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    bool inALoop = false;
    QTimer::singleShot(0, [&] {
        inALoop = true;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&host, &escape);
    });
    dnd->mouseMove(&later);
    EXPECT_FALSE(inALoop) << "a drag started with no press";
    GuiApp::settle();
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

/// A container that belongs to a window, whose application records the parameter drags.
class WindowContainer : public TestContainer {
public:
    explicit WindowContainer(Gui* gui) : _gui(gui) {}
    Gui* getGui() const override { return _gui; }

private:
    Gui* _gui;
};

/// Every widget that edits a parameter hands its events to the parameter's link handler: a Control drop of a
/// dragged parameter links its own parameter to it, and a Control press and move on it starts a link drag. A text
/// edit gets the pointer and the drags on its viewport.
TEST_F(KnobsTest, EveryParameterWidgetTakesLinkDropsAndStartsLinkDrags) {
    const auto windowApp = std::make_shared<GuiAppInstance>(78);
    Gui window(windowApp);
    WindowContainer panel(&window);
    const auto gui = panel.add<ProbeKnobGui>(effect()->colorRGB);
    using Make = std::function<QWidget*(QWidget*)>;
    const std::pair<const char*, Make> hosts[] = {
        {"check box", [&](QWidget* p) { return new Bool_CheckBox(gui, -1, p); }},
        {"drop-down", [&](QWidget* p) { return new KnobComboBox(gui, -1, p); }},
        {"line", [&](QWidget* p) { return new KnobLineEdit(gui, -1, p); }},
        {"text area", [&](QWidget* p) { return new AnimatingTextEdit(gui, -1, p); }},
        {"spin box", [&](QWidget* p) { return new KnobSpinBox(p, SpinBox::eSpinBoxTypeDouble, gui, -1); }},
        {"row label", [&](QWidget* p) { return new KnobClickableLabel(QStringLiteral("Tint"), gui, p); }},
    };
    const KnobIPtr tint = effect()->colorRGB;
    for (const auto& [name, make] : hosts) {
        SCOPED_TRACE(name);
        std::unique_ptr<QWidget> host(make(panel.window.get()));
        host->resize(120, 40);
        host->show();
        auto* area = dynamic_cast<QAbstractScrollArea*>(host.get());
        QWidget* target = area ? area->viewport() : host.get();

        QMimeData data;
        data.setData(QStringLiteral("KnobLink"), QByteArray());
        windowApp->setKnobDnDData(nullptr, effect()->translate, -1);
        QDragEnterEvent enter(QPoint(5, 5), Qt::LinkAction, &data, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::LinkAction, &data, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(target, &drop);
        for (int d = 0; d < 3; ++d) EXPECT_EQ(tint->getMaster(d).second, effect()->translate) << d;
        panel.stack.undo();
        EXPECT_FALSE(tint->isSlave(0)) << "undo takes the link back";

        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(target, &press);
        int drags = -1;
        QTimer::singleShot(0, [&] {
            drags = host->findChildren<QDrag*>().size();
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(host.get(), &escape);
        });
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 20), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(target, &move);
        EXPECT_EQ(drags, 1) << "a link drag started";
        windowApp->setKnobDnDData(nullptr, KnobIPtr(), -1);
        GuiApp::settle();
    }
}

/// The panel makes its rows again while a link drag from one of them runs (a script recreates the parameters, the
/// node's panel closes): the field that the drag started from goes inside the drag's loop, and the move that started
/// the drag ends there, handled, without reaching the field again, and it leaves no parameter behind for a later drop.
TEST_F(KnobsTest, AFieldThatGoesDuringItsOwnLinkDragIsLeftAlone) {
    const auto windowApp = std::make_shared<GuiAppInstance>(79);
    Gui window(windowApp);
    WindowContainer panel(&window);
    const KnobIPtr gain = effect()->gain;
    std::weak_ptr<KnobGui> weak = panel.add<KnobGuiDouble>(gain);
    panel.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.window.get()));
    SpinBox* box = nullptr;
    std::static_pointer_cast<KnobGuiDouble>(weak.lock())->getSpinBox(0, &box);
    ASSERT_TRUE(box);
    const QPointer<SpinBox> field(box);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(box, &press);
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        gain->setKnobGuiPointer(KnobGuiIPtr());
        if (const KnobGuiPtr gui = weak.lock()) gui->removeGui();
        EXPECT_EQ(knobDragOf(windowApp).knob, gain) << "the drag is recorded";
        panel.widgets.erase(gain);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(field.isNull()) << "the field went during the drag";
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(panel.window.get(), &escape);
    });
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 12), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    const bool handled = QApplication::sendEvent(box, &move);
    ASSERT_TRUE(ran) << "the drag ran its own loop";
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(handled);
    EXPECT_FALSE(knobDragOf(windowApp).knob) << "a later drop would find the parameter of a drag that ended";
    GuiApp::settle();
}

}  // namespace
}  // namespace Ombrix::Test
namespace Ombrix::Test {
namespace {
TEST_F(KnobsTest, KeyEditsInTheViewersToolBarReachTheTimeLineAndTheEditors) {
    // The viewer's tool bar shows the parameter too; its panel's widget keeps the markers and the editors' curves.
    const auto panelGui = container->add<ProbeKnobGui>(effect()->gain);
    TestContainer toolBar;
    toolBar.viewerToolBar = true;
    const auto toolBarGui = toolBar.add<ProbeKnobGui>(effect()->gain);
    int editorsTold = 0;
    QObject::connect(panelGui.get(), &KnobGui::keyFrameSet, [&] { ++editorsTold; });
    QObject::connect(panelGui.get(), &KnobGui::keyFrameRemoved, [&] { ++editorsTold; });
    setFrame(5);
    choose(*toolBarGui, 0, "Set Key");
    processEvents();
    EXPECT_EQ(effect()->gain->getKeyFramesCount(ViewSpec(0), 0), 1);
    EXPECT_THAT(markersOf(app()), ElementsAre(5));
    EXPECT_GE(editorsTold, 1);
    editorsTold = 0;
    toolBar.stack.undo();
    processEvents();
    EXPECT_THAT(markersOf(app()), IsEmpty());
    EXPECT_GE(editorsTold, 1);

    // An interpolation chosen there reaches the curve that the panel's widget shows in the editors, which redraw.
    effect()->gain->setValueAtTime(1., 1., ViewSpec::all(), 0);
    effect()->gain->setValueAtTime(9., 3., ViewSpec::all(), 0);
    processEvents();
    int redrawn = 0;
    QObject::connect(panelGui.get(), &KnobGui::keyInterpolationChanged, [&] { ++redrawn; });
    choose(*toolBarGui, 0, "Constant");
    ASSERT_TRUE(panelGui->getCurve(ViewSpec(0), 0));
    for (const KeyFrame& key : panelGui->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe()) {
        EXPECT_EQ(key.getInterpolation(), eKeyframeTypeConstant) << key.getTime();
    }
    EXPECT_EQ(redrawn, 1);
}

TEST_F(KnobsTest, AnInterpolationChosenInAWidgetTheEditorsDoNotReadReachesItsCurve) {
    // The parameter no longer names this widget as the one the editors read: its keys take the interpolation all the
    // same, and the widget's own curve shows them as they are.
    const KnobDoublePtr gain = effect()->gain;
    const auto gui = container->add<ProbeKnobGui>(gain);
    gain->setValueAtTime(1., 1., ViewSpec::all(), 0);
    gain->setValueAtTime(9., 3., ViewSpec::all(), 0);
    processEvents();
    const CurvePtr own = gui->getCurve(ViewSpec(0), 0);
    ASSERT_TRUE(own);
    ASSERT_EQ(own->getKeyFramesCount(), 2);
    gain->setKnobGuiPointer(KnobGuiIPtr());
    choose(*gui, 0, "Constant");
    for (const CurvePtr& curve : {gain->getCurve(ViewSpec(0), 0), own}) {
        ASSERT_EQ(curve->getKeyFramesCount(), 2);
        for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) {
            EXPECT_EQ(key.getInterpolation(), eKeyframeTypeConstant) << (curve == own) << " " << key.getTime();
        }
    }
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

// A redo gives back what the edit did, neither the frame shown by then nor what the copied parameter holds by then
// changes it.
TEST_F(KnobsTest, UndoStepsOfPastesTypedExpressionsAndDragsRedoAsDone) {
    const KnobDoublePtr translate = effect()->translate;
    const KnobDoublePtr gain = effect()->gain;
    const auto translateGui = container->add<KnobGuiDouble>(translate);
    const auto gainGui = container->add<KnobGuiDouble>(gain);
    container->window->show();
    processEvents();

    // A value read from an expression at frame 5, pasted onto a still and onto an animated dimension.
    gain->setExpression(0, "frame * 4", false, false);
    translate->setValueAtTime(0., 1., ViewSpec::all(), 2);
    setFrame(5);
    gainGui->copyValuesToClipboard(0);
    translateGui->pasteClipBoard(1);
    translateGui->pasteClipBoard(2);
    ASSERT_EQ(container->stack.count(), 2);
    const auto pasted = keysOf(*translate);
    ASSERT_EQ(translate->getValueAtTime(0., 1), 20.);
    setFrame(20);
    container->stack.undo();
    container->stack.undo();
    EXPECT_EQ(translate->getValueAtTime(0., 1), 0.);
    container->stack.redo();
    container->stack.redo();
    EXPECT_EQ(translate->getValueAtTime(0., 1), 20.);
    EXPECT_EQ(keysOf(*translate), pasted);

    // An expression typed into the field of a keyed dimension leaves its key as it was, on redo too.
    gain->setExpression(0, "", false, false);
    gain->setValueAtTime(10., 2., ViewSpec::all(), 0);
    setFrame(10);
    SpinBox* field = nullptr;
    gainGui->getSpinBox(0, &field);
    ASSERT_TRUE(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "=frame*3");
    QTest::keyClick(field, Qt::Key_Return);
    processEvents();
    ASSERT_EQ(gain->getExpression(0), "frame*3");
    const auto typed = keysOf(*gain);
    const int steps = container->stack.index();
    while (container->stack.index() > 2) container->stack.undo();
    EXPECT_FALSE(gain->hasExpression(0));
    while (container->stack.index() < steps) container->stack.redo();
    EXPECT_EQ(gain->getExpression(0), "frame*3");
    EXPECT_EQ(keysOf(*gain), typed);

    // A slider drag over a keyed dimension, whose field then sets the value it holds already: the edits that
    // changed nothing key no other frame on redo.
    gain->setExpression(0, "", false, false);
    container->stack.clear();
    setFrame(10);
    for (double v : {0.3, 0.5, 0.7}) Q_EMIT gainGui->getSlider()->positionChanged(v);
    Q_EMIT gainGui->getSlider()->editingFinished(true);
    processEvents();
    const auto dragged = keysOf(*gain);
    ASSERT_EQ(dragged.size(), 1u);
    setFrame(20);
    while (container->stack.canUndo()) container->stack.undo();
    while (container->stack.canRedo()) container->stack.redo();
    EXPECT_EQ(keysOf(*gain), dragged);

    // Moves that round to the value the slider gave last make no step of their own.
    container->stack.clear();
    for (double v : {0.2, 0.3, 0.8, 0.9}) Q_EMIT gainGui->getSlider()->positionChanged(v);
    Q_EMIT gainGui->getSlider()->editingFinished(true);
    processEvents();
    for (int i = 0; i < container->stack.count(); ++i) {
        container->stack.setIndex(i);
        const double before = gain->getValue();
        container->stack.setIndex(i + 1);
        EXPECT_NE(gain->getValue(), before) << "step " << i << " of " << container->stack.count();
    }
}

}  // namespace
}  // namespace Ombrix::Test
