// The key popup, the ASCII files and the key commands' undo, in the real windowed program.

#include <gtest/gtest.h>

#include <QFile>
#include <QMenu>
#include <QFontMetrics>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "gui/app/GuiAppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/group/NodeCollection.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobParametric.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/node/RenderingFlagSetter.h"
#include "engine/project/Project.h"
#include "gui/curves/CurveAscii.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveEditorUndoCommands.h"
#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidget.h"
#include "gui/curves/EditKeyFrameDialog.h"
#include "engine/base/time/TimeLine.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/panel/DockablePanel.h"
#include <QAction>
#include <QWheelEvent>
#include <cmath>
#include <optional>
#include <set>
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/model/RotoContext.h"
#include "gui/curves/CurveWidgetPrivate.h"
#include "gui/widgets/Menu.h"
#include "gui/widgets/Label.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panes/TabWidget.h"
#include "gui/python/PyModalDialog.h"
#include "engine/scripting/params/IntParams.h"
#include "gui/widgets/LineEdit.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"
#include "tests/gui/curves/CurveTestSupport.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/ProgramRun.h"

namespace Ombrix::Test {
namespace {

/// A node of `plugin` with its panel open and its row selected in the shown curve editor.
struct Shown {
    NodePtr node;
    CurveEditor* editor = nullptr;
    CurveWidget* view = nullptr;
};

Shown showNode(GuiApp& app, const char* plugin, const std::function<void(const NodePtr&)>& animate) {
    Shown shown;
    CreateNodeArgs args(plugin, std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
    shown.node = app.firstInstance()->createNode(args);
    if (!shown.node) return shown;
    animate(shown.node);
    auto item = std::dynamic_pointer_cast<NodeGui>(shown.node->getNodeGui());
    if (!item) return shown;
    item->setVisibleSettingsPanel(true);
    shown.editor = curveEditorOf(app.firstInstance()->getGui());
    if (!shown.editor) return shown;
    if (TabWidget* pane = shown.editor->getParentPane()) pane->setCurrentWidget(shown.editor);
    shown.view = shown.editor->getCurveWidget();
    app.waitFor([&] { return shown.view->isVisible() && shown.view->width() > 100; });
    QTreeWidget* tree = shown.editor->getTreeWidget();
    const auto rows = tree->findItems(QString::fromStdString(shown.node->getLabel()), Qt::MatchExactly);
    if (!rows.isEmpty()) rows.front()->setSelected(true);
    shown.view->frameAll();
    shown.view->repaint();
    return shown;
}

std::shared_ptr<KnobDouble> doubleKnob(const NodePtr& node, const char* name) {
    return std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName(name));
}

/// A key of a Blur's size: its time, value and dimension.
struct SizeKey {
    double time, value;
    int dimension;
};

/// A Blur whose size holds `keys`, set in their order, shown as showNode() does.
Shown showBlurWithSizeKeys(GuiApp& app, const std::vector<SizeKey>& keys) {
    return showNode(app, kPluginIdOfxBlur, [&](const NodePtr& node) {
        const auto size = doubleKnob(node, "size");
        for (const SizeKey& key : keys) size->setValueAtTime(key.time, key.value, ViewSpec::all(), key.dimension);
    });
}

/// A Merge whose mix is keyed at 0.2 on frame 10 and 0.8 on frame 30, shown as showNode() does.
Shown showMergeWithMixKeys(GuiApp& app) {
    return showNode(app, kPluginIdOfxMerge, [](const NodePtr& node) {
        const auto mix = doubleKnob(node, "mix");
        mix->setValueAtTime(10, 0.2, ViewSpec::all(), 0);
        mix->setValueAtTime(30, 0.8, ViewSpec::all(), 0);
    });
}

/// A merge shown with keys on its mix as showMergeWithMixKeys gives it, made after another merge whose mix, keyed at
/// 5, is there to link the shown one's to: `masterMix` is that other mix.
void showMergeBesideAMaster(GuiApp& app, std::shared_ptr<KnobDouble>& masterMix, Shown& shown) {
    CreateNodeArgs args(kPluginIdOfxMerge, std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
    const NodePtr master = app.firstInstance()->createNode(args);
    ASSERT_TRUE(master);
    masterMix = doubleKnob(master, "mix");
    masterMix->setValueAtTime(5, 0.5, ViewSpec::all(), 0);
    shown = showMergeWithMixKeys(app);
    ASSERT_TRUE(shown.view);
}

/// The parameter's own curve once it holds what the view shows: the parameter of a node that is rendering takes an
/// edit once that render ends.
CurvePtr settled(const KnobIPtr& knob, int dimension = 0) {
    const CurvePtr own = knob->getCurve(ViewSpec(0), dimension);
    const CurvePtr shown = knob->getGuiCurve(ViewSpec(0), dimension);
    if (own && shown) GuiApp::waitFor([&] { return snapshot(own) == snapshot(shown); }, 5000);
    return own;
}

/// Keys `knob` at `time` as a script would, once the key is there: a value set during a render waits for its end.
void keyAsAScriptWould(const std::shared_ptr<KnobDouble>& knob, double time, double value) {
    knob->setValueAtTime(time, value, ViewSpec::all(), 0);
    KeyFrame key;
    GuiApp::waitFor([&] { return settled(knob)->getKeyFrameWithTime(time, &key) && key.getValue() == value; }, 5000);
}

/// A parametric parameter "lookupTest" made on the shown node, with control points at the (x, y) given.
std::shared_ptr<KnobParametric> addLookup(const Shown& shown, std::initializer_list<std::pair<double, double>> points) {
    const auto lookup = std::dynamic_pointer_cast<KnobParametric>(
        KnobFactory::createKnob<KnobParametric>(shown.node->getEffectInstance().get(), "lookupTest", 1));
    if (!lookup) return lookup;
    for (const auto& [x, y] : points) lookup->addControlPoint(eValueChangedReasonUserEdited, 0, x, y);
    return lookup;
}

/// The item of the curve of `lookup` for `view`, not added to the view yet.
std::shared_ptr<KnobCurveGui> lookupItemOf(CurveWidget* view, const std::shared_ptr<KnobParametric>& lookup) {
    return std::make_shared<KnobCurveGui>(view, lookup->getParametricCurve(0), lookup, RotoContextPtr(), 0, "lookup",
                                          Qt::white, 1);
}

/// The mix of a merge shown as showMergeWithMixKeys gives it, and a parametric parameter made on the merge, whose
/// curve the view lists after the mix's.
struct MixAndLookup : Shown {
    struct {
        std::shared_ptr<KnobDouble> mix;
        std::shared_ptr<KnobParametric> lookup;
        std::shared_ptr<KnobCurveGui> lookupItem;
        CurveGuiPtr mixItem;
    } curves;
};

void showMixAndLookup(GuiApp& app, MixAndLookup& shown) {
    static_cast<Shown&>(shown) = showMergeWithMixKeys(app);
    ASSERT_TRUE(shown.view);
    auto& c = shown.curves;
    c.mix = doubleKnob(shown.node, "mix");
    c.lookup = addLookup(shown, {{0., 0.}, {0.5, 0.5}, {1., 1.}});
    ASSERT_TRUE(c.lookup);
    c.lookupItem = lookupItemOf(shown.view, c.lookup);
    shown.view->addCurveAndSetColor(c.lookupItem);
    std::vector<CurveGuiPtr> visible;
    shown.view->getVisibleCurves(&visible);
    ASSERT_FALSE(visible.empty());
    c.mixItem = visible.front();
}

/// Runs `body` in a program of its own on the Merge of showMergeWithMixKeys and its view; the program then ends well.
void withMergeShown(const std::function<void(GuiApp&, const Shown&, CurveWidget* view)>& body) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Shown shown = showMergeWithMixKeys(app);
        ASSERT_TRUE(shown.view);
        body(app, shown, shown.view);
    });
    EXPECT_EQ(status, 0);
}

/// Runs `body` in a program of its own on the merge of showMixAndLookup, its view and its two curves; the program
/// then ends well.
void withMixAndLookup(const std::function<void(GuiApp&, CurveWidget* view, const std::shared_ptr<KnobDouble>& mix,
                                               const std::shared_ptr<KnobParametric>& lookup, const CurveGuiPtr& mixItem,
                                               const std::shared_ptr<KnobCurveGui>& lookupItem)>& body) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        MixAndLookup shown;
        ASSERT_NO_FATAL_FAILURE(showMixAndLookup(app, shown));
        const auto& c = shown.curves;
        body(app, shown.view, c.mix, c.lookup, c.mixItem, c.lookupItem);
    });
    EXPECT_EQ(status, 0);
}

/// Double-clicks the view at `pos` and answers the popup that opens there.
EditKeyFrameDialog* openPopup(CurveWidget* view, QPointF pos) {
    mouse(view, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
    const QList<EditKeyFrameDialog*> dialogs = view->findChildren<EditKeyFrameDialog*>();
    for (EditKeyFrameDialog* dialog : dialogs)
        if (dialog->isVisible()) return dialog;
    return nullptr;
}

/// Clicks the key of `view` at `time` and `value`, which selects it; returns where the key stands in the view.
QPointF clickKey(CurveWidget* view, double time, double value) {
    const QPointF key = view->toWidgetCoordinates(time, value);
    mouse(view, QEvent::MouseButtonPress, key, Qt::LeftButton, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, key, Qt::LeftButton, Qt::NoButton);
    return key;
}

/// The Merge of showMergeWithMixKeys shown with its key at 30 (0.8) clicked, so the one key selected, and the view
/// drawn since: `mix` is its parameter, `key` where the key stands in the view.
void clickMixKeyAt30(GuiApp& app, Shown& shown, KnobIPtr& mix, QPointF& key) {
    shown = showMergeWithMixKeys(app);
    ASSERT_TRUE(shown.view);
    mix = doubleKnob(shown.node, "mix");
    key = clickKey(shown.view, 30, 0.8);
    ASSERT_EQ(shown.view->getSelectedKeyFrames().size(), 1u);
    shown.view->repaint();
}

/// Runs `body` in a program of its own on the Merge of clickMixKeyAt30, its key at 30 clicked; the program's exit
/// status.
int withMixKeyAt30Clicked(const std::function<void(GuiApp&, const Shown&, const KnobIPtr&, QPointF)>& body) {
    GuiApp program;
    return program.run({}, [&](GuiApp& app) {
        Shown shown;
        KnobIPtr mix;
        QPointF key;
        ASSERT_NO_FATAL_FAILURE(clickMixKeyAt30(app, shown, mix, key));
        body(app, shown, mix, key);
    });
}

TEST(CurveKeyPopup, ATypedValueIsOneStepAndEscapeOrAClickOutsideLeavesTheKeyAsItWas) {
    const int status = withMixKeyAt30Clicked([&](GuiApp& app, const Shown& shown, const KnobIPtr& mix, QPointF key) {
        CurveWidget* view = shown.view;
        QUndoStack* stack = view->getUndoStack();
        app.save(view->grabFramebuffer(), "popup_selected_key");

        // The text "x: 30, y: 0.8" under the key opens the popup on the key's time and value.
        const QPointF text = key + QPointF(12, 8);
        EditKeyFrameDialog* dialog = openPopup(view, text);
        ASSERT_TRUE(dialog);
        // What is typed at once replaces the key's time.
        QWidget* typedInto = QApplication::focusWidget();
        EXPECT_EQ(typedInto, dialog->firstSpinBox());
        if (!typedInto) typedInto = dialog;
        QTest::keyClicks(typedInto, "31");
        QTest::keyClick(typedInto, Qt::Key_Return);
        EXPECT_GE(settled(mix)->keyFrameIndex(31), 0) << "the key went to frame 31";
        if (settled(mix)->keyFrameIndex(30) < 0) stack->undo();
        ASSERT_GE(settled(mix)->keyFrameIndex(30), 0);
        app.settle();
        dialog = openPopup(view, text);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(dialog->valueSpinBox());
        app.save(view->window()->grab().toImage(), "popup_open");
        const int steps = stack->index();
        app.firstInstance()->getTimeLine()->seekFrame(30, false, nullptr, eTimelineChangeReasonOtherSeek);
        dialog->valueSpinBox()->selectAll();
        QTest::keyClicks(dialog->valueSpinBox(), "0.55");
        QTest::keyClick(dialog->valueSpinBox(), Qt::Key_Return);
        KeyFrame k;
        ASSERT_TRUE(settled(mix)->getKeyFrameWithTime(30, &k));
        EXPECT_EQ(k.getValue(), 0.55);
        // The panel's field of the parameter follows the key at the current frame.
        DockablePanel* panel = std::dynamic_pointer_cast<NodeGui>(shown.node->getNodeGui())->getSettingsPanel();
        EXPECT_TRUE(GuiApp::waitFor([&] {
            for (SpinBox* box : panel->findChildren<SpinBox*>())
                if (box->isVisible() && std::abs(box->value() - 0.55) < 1e-9) return true;
            return false;
        }, 3000)) << "a field of the panel shows 0.55";
        EXPECT_EQ(stack->index(), steps + 1) << "one step";
        EXPECT_FALSE(dialog->isVisible());
        app.settle();

        // Escape after an edit puts the key back exactly.
        const CurveSnapshot typed = snapshot(settled(mix));
        const QPointF movedText = view->toWidgetCoordinates(30, 0.55) + QPointF(12, 8);
        dialog = openPopup(view, movedText);
        ASSERT_TRUE(dialog);
        dialog->onYSpinBoxValueChanged(0.3);  // as the value box reports each change
        dialog->onYSpinBoxValueChanged(0.35);
        EXPECT_NE(snapshot(settled(mix)), typed) << "each step applies at once";
        // Escape typed in the field that has the focus.
        ASSERT_EQ(QApplication::focusWidget(), dialog->firstSpinBox());
        QTest::keyClick(dialog->firstSpinBox(), Qt::Key_Escape);
        EXPECT_EQ(snapshot(settled(mix)), typed);
        app.settle();

        // In a slope mode: Escape with nothing edited pushes nothing; a click outside after an edit puts back
        // the interpolation and both slopes as they were.
        const SelectedKeyPtr selected = view->getSelectedKeyFrames().begin()->second.front();
        const QPointF slopeText = view->toWidgetCoordinates(selected->leftTangentX, selected->leftTangentY) +
                                  QPointF(12, 8);
        const int before = stack->index();
        dialog = openPopup(view, slopeText);
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(dialog->valueSpinBox()) << "a slope popup has no value";
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_EQ(stack->index(), before) << "nothing edited, nothing pushed";
        app.settle();
        dialog = openPopup(view, slopeText);
        ASSERT_TRUE(dialog);
        QTest::keyClick(dialog->firstSpinBox(), Qt::Key_Up);
        EXPECT_NE(snapshot(settled(mix)), typed) << "the typed slope applies at once";
        // A click elsewhere closes the popup.
        dialog->hide();
        EXPECT_EQ(snapshot(settled(mix)), typed) << "interpolation and both derivatives as at opening";
        app.settle();

        // A drag of the key and then a value typed for it are two steps.
        const QPointF at = view->toWidgetCoordinates(30, 0.55);
        const int dragged = stack->index();
        drag(view, at, at + QPointF(0, -20));
        ASSERT_EQ(stack->index(), dragged + 1);
        const SelectedKeyPtr draggedKey = view->getSelectedKeyFrames().begin()->second.front();
        dialog = openPopup(view, view->toWidgetCoordinates(30, draggedKey->key.getValue()) + QPointF(12, 8));
        ASSERT_TRUE(dialog);
        dialog->onYSpinBoxValueChanged(0.1);
        QTest::keyClick(dialog, Qt::Key_Return);
        EXPECT_EQ(stack->index(), dragged + 2);
        stack->undo();
        EXPECT_NE(snapshot(settled(mix)), typed) << "the undo takes back the typed value only";
    });
    EXPECT_EQ(status, 0);
}

/// On a curve of whole frames a key added between frames, or a time typed between frames, goes to the nearest frame:
/// a key added there takes the curve's value at that frame.
TEST(CurveKeyPopup, AKeyAddedOrATimeTypedBetweenFramesLandsOnTheNearestFrame) {
    withMergeShown([&](GuiApp&, const Shown& shown, CurveWidget* view) {
        const KnobIPtr mix = doubleKnob(shown.node, "mix");
        QUndoStack* stack = view->getUndoStack();
        std::vector<CurveGuiPtr> visible;
        view->getVisibleCurves(&visible);
        ASSERT_EQ(visible.size(), 1u);
        const CurveGuiPtr item = visible.front();
        const CurveSnapshot before = snapshot(settled(mix));
        const struct {
            const char* gesture;
            double at, expected;
        } cases[] = {{"Control+Alt press", 20.4, 20}, {"double click", 14.6, 15}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.gesture);
            const double expectedValue = item->evaluate(false, c.expected);
            const QPointF pos = view->toWidgetCoordinates(c.at, item->evaluate(false, c.at));
            if (c.at == 20.4) {
                mouse(view, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton,
                      Qt::ControlModifier | Qt::AltModifier);
                mouse(view, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton,
                      Qt::ControlModifier | Qt::AltModifier);
            } else {
                mouse(view, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
                mouse(view, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
                mouse(view, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
                mouse(view, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
            }
            const CurvePtr curve = settled(mix);
            ASSERT_EQ(curve->getKeyFramesCount(), 3);
            KeyFrame k;
            ASSERT_TRUE(curve->getKeyFrameWithTime(c.expected, &k));
            EXPECT_NEAR(k.getValue(), expectedValue, 1e-9);
            stack->undo();
            EXPECT_EQ(snapshot(settled(mix)), before);
        }

        // The key popup of a key that a script left between frames: 35.4 typed moves it to 35, and the box shows
        // 35; Escape puts it back where it was.
        keyAsAScriptWould(doubleKnob(shown.node, "mix"), 32.5, 0.5);
        const CurveSnapshot scripted = snapshot(settled(mix));
        const QPointF key = clickKey(view, 32.5, 0.5);
        view->repaint();
        EditKeyFrameDialog* dialog = openPopup(view, key + QPointF(12, 8));
        ASSERT_TRUE(dialog);
        dialog->onXSpinBoxValueChanged(35.4);  // as the time box reports each change
        EXPECT_GE(settled(mix)->keyFrameIndex(35), 0);
        EXPECT_EQ(dialog->firstSpinBox()->value(), 35.);
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_EQ(snapshot(settled(mix)), scripted);
    });
}

/// A frame is a whole number of the time line's range: a time typed beyond it, which no drag can reach either,
/// leaves the key where it is.
TEST(CurveKeyPopup, ATimeTypedBeyondTheFramesOfTheTimeLineLeavesTheKey) {
    const int status = withMixKeyAt30Clicked([&](GuiApp& app, const Shown& shown, const KnobIPtr& mix, QPointF key) {
        QUndoStack* stack = shown.view->getUndoStack();
        const CurveSnapshot before = snapshot(settled(mix));
        const int steps = stack->index();
        for (const char* typed : {"1e300", "-3e9", "2147483648"}) {
            SCOPED_TRACE(typed);
            EditKeyFrameDialog* dialog = openPopup(shown.view, key + QPointF(12, 8));
            ASSERT_TRUE(dialog);
            dialog->firstSpinBox()->selectAll();
            QTest::keyClicks(dialog->firstSpinBox(), typed);
            QTest::keyClick(dialog->firstSpinBox(), Qt::Key_Return);
            EXPECT_EQ(snapshot(settled(mix)), before);
            EXPECT_EQ(stack->index(), steps);
            if (dialog->isVisible()) QTest::keyClick(dialog, Qt::Key_Escape);
            app.settle();
        }
        // The last frame of that range is still a time a key can take.
        EditKeyFrameDialog* dialog = openPopup(shown.view, key + QPointF(12, 8));
        ASSERT_TRUE(dialog);
        dialog->firstSpinBox()->selectAll();
        QTest::keyClicks(dialog->firstSpinBox(), "2147483647");
        QTest::keyClick(dialog->firstSpinBox(), Qt::Key_Return);
        EXPECT_GE(settled(mix)->keyFrameIndex(2147483647.), 0);
    });
    EXPECT_EQ(status, 0);
}

TEST(CurveKeyPopup, WhatIsTypedForAKeyAScriptRemovedMeanwhileLeavesNoStep) {
    const int status = withMixKeyAt30Clicked([&](GuiApp&, const Shown& shown, const KnobIPtr& mix, QPointF key) {
        QUndoStack* stack = shown.view->getUndoStack();
        EditKeyFrameDialog* dialog = openPopup(shown.view, key + QPointF(12, 8));
        ASSERT_TRUE(dialog);
        mix->deleteValueAtTime(eCurveChangeReasonFromEngine, 30, ViewSpec::all(), 0, false);
        ASSERT_TRUE(GuiApp::waitFor([&] { return settled(mix)->keyFrameIndex(30) < 0; }, 5000));
        const CurveSnapshot before = snapshot(settled(mix));
        const int steps = stack->index();
        for (SpinBox* box : {dialog->firstSpinBox(), dialog->valueSpinBox()}) {
            ASSERT_TRUE(box);
            box->selectAll();
            QTest::keyClicks(box, box == dialog->firstSpinBox() ? "35" : "0.5");
            QTest::keyClick(box, Qt::Key_Tab);
        }
        EXPECT_EQ(snapshot(settled(mix)), before);
        EXPECT_EQ(stack->index(), steps) << "no step that changes nothing";
        if (dialog->isVisible()) QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_EQ(stack->index(), steps);
    });
    EXPECT_EQ(status, 0);
}

/// The popup of a key whose curve a script takes out of the view meanwhile, deleting its node or hiding its
/// parameter, moves nothing: the key is no longer shown, or belongs to a node no longer in the project.
TEST(CurveKeyPopup, WhatIsTypedForAKeyWhoseCurveAScriptTookAwayMeanwhileLeavesNoStep) {
    for (const bool deleted : {true, false}) {
    SCOPED_TRACE(deleted ? "node deleted" : "parameter hidden");
    const int status = withMixKeyAt30Clicked([&](GuiApp&, const Shown& shown, const KnobIPtr& mix, QPointF key) {
        QUndoStack* stack = shown.view->getUndoStack();
        EditKeyFrameDialog* dialog = openPopup(shown.view, key + QPointF(12, 8));
        ASSERT_TRUE(dialog);
        const QPointer<EditKeyFrameDialog> popup(dialog);
        if (deleted) {
            shown.node->destroyNode(true, false);
        } else {
            mix->setSecret(true);
        }
        const CurveSnapshot before = snapshot(mix->getCurve(ViewSpec(0), 0));
        const int steps = stack->index();
        if (popup) {
            QTest::keyClicks(popup->firstSpinBox(), "35");
            QTest::keyClick(popup->firstSpinBox(), Qt::Key_Return);
        }
        EXPECT_EQ(snapshot(mix->getCurve(ViewSpec(0), 0)), before);
        EXPECT_EQ(stack->index(), steps) << "no step on a key no longer shown";
    });
    EXPECT_EQ(status, 0);
    }
}

/// A drag whose curve a script takes out of the view on the way, deleting its node or hiding its parameter, edits
/// nothing more: the rest of the drag moves neither the key nor the handle it took.
TEST(CurveKeyCommands, ADragWhoseCurveAScriptTakesAwayOnTheWayEditsNothingMore) {
    const struct {
        const char* script;
        std::function<void(const Shown&, const KnobIPtr&)> run;
    } scripts[] = {
        {"node deleted", [](const Shown& shown, const KnobIPtr&) { shown.node->destroyNode(true, false); }},
        {"parameter hidden", [](const Shown&, const KnobIPtr& mix) { mix->setSecret(true); }},
    };
    for (const auto& script : scripts)
    for (const bool handle : {false, true}) {
        SCOPED_TRACE(std::string(script.script) + (handle ? ", the key's handle" : ", the key"));
        const int status = withMixKeyAt30Clicked([&](GuiApp&, const Shown& shown, const KnobIPtr& mix, QPointF key) {
            CurveWidget* view = shown.view;
            const SelectedKeyPtr selected = view->getSelectedKeyFrames().begin()->second.front();
            const QPointF from =
                handle ? view->toWidgetCoordinates(selected->leftTangentX, selected->leftTangentY) : key;
            mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            for (int i = 1; i <= 5; ++i)
                mouse(view, QEvent::MouseMove, from + QPointF(0, 4 * i), Qt::NoButton, Qt::LeftButton);
            script.run(shown, mix);
            const CurveSnapshot before = snapshot(mix->getCurve(ViewSpec(0), 0));
            const int steps = view->getUndoStack()->index();
            for (int i = 6; i <= 10; ++i)
                mouse(view, QEvent::MouseMove, from + QPointF(0, 4 * i), Qt::NoButton, Qt::LeftButton);
            mouse(view, QEvent::MouseButtonRelease, from + QPointF(0, 40), Qt::LeftButton, Qt::NoButton);
            EXPECT_EQ(snapshot(mix->getCurve(ViewSpec(0), 0)), before);
            EXPECT_EQ(view->getUndoStack()->index(), steps);
        });
        EXPECT_EQ(status, 0);
    }
}

TEST(CurveKeyPopup, ReturnWithNothingTypedClosesThePopupAndChangesNothing) {
    const int status = withMixKeyAt30Clicked([&](GuiApp& app, const Shown& shown, const KnobIPtr& mix, QPointF key) {
        CurveWidget* view = shown.view;
        QUndoStack* stack = view->getUndoStack();
        const SelectedKeyPtr selected = view->getSelectedKeyFrames().begin()->second.front();
        const CurveSnapshot before = snapshot(settled(mix));
        const int steps = stack->index();
        // The key's time and value, then its left slope: Return in the box that has the focus, nothing typed.
        const QPointF texts[] = {
            key + QPointF(12, 8),
            view->toWidgetCoordinates(selected->leftTangentX, selected->leftTangentY) + QPointF(12, 8)};
        for (const QPointF& text : texts) {
            EditKeyFrameDialog* dialog = openPopup(view, text);
            ASSERT_TRUE(dialog);
            ASSERT_EQ(QApplication::focusWidget(), dialog->firstSpinBox());
            QTest::keyClick(dialog->firstSpinBox(), Qt::Key_Return);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(snapshot(settled(mix)), before) << "the key keeps its place, slopes and interpolation";
            EXPECT_EQ(stack->index(), steps) << "no step that gives nothing back";
            app.settle();
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(CurveKeyPopup, TabMovesBetweenTheBoxesAndAppliesWhatWasTypedInTheOneLeft) {
    const int status = withMixKeyAt30Clicked([&](GuiApp&, const Shown& shown, const KnobIPtr& mix, QPointF key) {
        CurveWidget* view = shown.view;
        QUndoStack* stack = view->getUndoStack();
        EditKeyFrameDialog* dialog = openPopup(view, key + QPointF(12, 8));
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(dialog->valueSpinBox());
        const int steps = stack->index();
        ASSERT_EQ(QApplication::focusWidget(), dialog->firstSpinBox());

        // The time typed, then Tab: the key moves and the value box takes the typing.
        QTest::keyClicks(QApplication::focusWidget(), "31");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), dialog->valueSpinBox());
        EXPECT_GE(settled(mix)->keyFrameIndex(31), 0) << "the time typed before Tab applies";
        EXPECT_TRUE(dialog->isVisible());

        // The value typed, then Shift-Tab back to the time box: the value applies too.
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClicks(QApplication::focusWidget(), "0.55");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), dialog->firstSpinBox());
        KeyFrame k;
        EXPECT_TRUE(settled(mix)->getKeyFrameWithTime(31, &k));
        EXPECT_EQ(k.getValue(), 0.55) << "the value typed before Shift-Tab applies";

        // Return keeps both as one step; nothing typed since, so nothing more moves.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(settled(mix)->getKeyFrameWithTime(31, &k));
        EXPECT_EQ(k.getValue(), 0.55);
        EXPECT_EQ(stack->index(), steps + 1) << "one step";
    });
    EXPECT_EQ(status, 0);
}

TEST(CurveAscii, LinesSplitAtWhiteSpaceOrUnderscoresAndRefuseEmptyFields) {
    const struct {
        const char* line;
        bool ok;
        std::vector<double> fields;
    } cases[] = {
        {"1.5_2.5", true, {1.5, 2.5}},
        {"1.5000000000 0 -2.2500000000", true, {1.5, 0, -2.25}},
        {"1.5_", true, {1.5}},
        {"1.5 2.5 _", true, {1.5, 2.5}},
        {"  3\t4 ", true, {3, 4}},
        {"_1.5", false, {}},
        {"1.5__2", false, {}},
        {"1.5 x", false, {}},
        {"nan 1", false, {}},
        {"1_-inf", false, {}},
        {"", true, {}},
    };
    for (const auto& c : cases) {
        std::vector<double> fields;
        EXPECT_EQ(parseAsciiCurveLine(QString::fromLatin1(c.line), &fields), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(fields, c.fields) << c.line;
        }
    }
}

/// Fills the next ASCII dialog and accepts it.
std::function<void(QWidget*)> fillDialog(const QString& path, const QString& start, const QString& end,
                                         const QString& increment) {
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<ImportExportCurveDialog*>(modal);
        if (!dialog) return;
        dialog->fileLineEdit()->setText(path);
        dialog->startLineEdit()->setText(start);
        dialog->incrLineEdit()->setText(increment);
        if (dialog->endLineEdit()) dialog->endLineEdit()->setText(end);
        GuiApp::save(dialog->grab().toImage(), dialog->endLineEdit() ? "ascii_export_dialog" : "ascii_import_dialog");
        dialog->accept();
    };
}

TEST(CurveAscii, TwoCurvesExportedAndImportedBackRecreateTheKeysAndFailuresLeaveTheFile) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Shown shown = showBlurWithSizeKeys(app, {{10, 1., 0}, {20, 5., 0}, {10, 2., 1}, {20, 3., 1}});
        ASSERT_TRUE(shown.view);
        std::vector<CurveGuiPtr> visible;
        shown.view->getVisibleCurves(&visible);
        ASSERT_EQ(visible.size(), 2u);
        const auto size = doubleKnob(shown.node, "size");
        const QString path = QString::fromStdString(app.home().file("curves.txt"));
        {
            ModalWatcher watcher(app, fillDialog(path, "0", "30", "1"));
            shown.view->exportCurveToAscii();
            EXPECT_TRUE(watcher.messages.empty()) << (watcher.messages.empty() ? std::string() : watcher.messages.front().toStdString());
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        file.close();
        ASSERT_EQ(lines.size(), 31);
        EXPECT_EQ(lines[10], "1.0000000000 2.0000000000");
        EXPECT_EQ(lines[20], "5.0000000000 3.0000000000");

        // Read back into curves without keys, with a box left from keys selected before.
        shown.view->selectAllKeyFrames();
        ASSERT_TRUE(shown.view->isSelectedKeysBoxShown());
        size->removeAnimation(ViewSpec::all(), 0);
        size->removeAnimation(ViewSpec::all(), 1);
        shown.view->showCurvesAndHideOthers(visible);
        {
            ModalWatcher watcher(app, fillDialog(path, "0", "", "1"));
            shown.view->importCurveFromAscii();
            EXPECT_TRUE(watcher.messages.empty());
        }
        EXPECT_TRUE(shown.view->getSelectedKeyFrames().empty());
        EXPECT_FALSE(shown.view->isSelectedKeysBoxShown()) << "no box is left of the keys the import replaced";
        for (int d = 0; d < 2; ++d) {
            const CurvePtr curve = settled(size, d);
            ASSERT_EQ(curve->getKeyFramesCount(), 31) << d;
            KeyFrame k;
            ASSERT_TRUE(curve->getKeyFrameWithTime(10, &k));
            EXPECT_EQ(k.getValue(), d == 0 ? 1. : 2.);
            EXPECT_EQ(k.getInterpolation(), eKeyframeTypeLinear);
            ASSERT_TRUE(curve->getKeyFrameWithTime(20, &k));
            EXPECT_EQ(k.getValue(), d == 0 ? 5. : 3.);
        }

        // An X field that does not evaluate, and a path that cannot be written: an error each, the file as it was.
        file.open(QIODevice::ReadOnly);
        const QByteArray written = file.readAll();
        file.close();
        struct Refused {
            QString path, start, end, message;
        };
        const QString missing = QString::fromStdString(app.home().file("missing/dir/x.txt"));
        // Two thousand million lines would not fit in memory, and one line more than an import reads would make a
        // file that does not read back.
        const auto tooMany = [](const char* values) {
            return QString("The X range holds %1 values: at most 20000 lines can be exported. Choose a larger X "
                           "increment.")
                .arg(values);
        };
        for (const Refused& attempt : {Refused{path, "0", "oops(", "The X fields could not be evaluated."},
                                       Refused{path, "float('inf')", "30", "The X fields could not be evaluated."},
                                       Refused{path, "0", "2e9", tooMany("2000000001")},
                                       Refused{path, "0", "20000", tooMany("20001")},
                                       Refused{missing, "0", "30", ""}}) {
            ModalWatcher watcher(app, fillDialog(attempt.path, attempt.start, attempt.end, "1"));
            shown.view->exportCurveToAscii();
            ASSERT_EQ(watcher.messages.size(), 1u) << attempt.path.toStdString();
            if (!attempt.message.isEmpty()) {
                EXPECT_EQ(watcher.messages.front(), attempt.message);
            }
            file.open(QIODevice::ReadOnly);
            EXPECT_EQ(file.readAll(), written);
            file.close();
        }
        EXPECT_FALSE(QFile::exists(QString::fromStdString(app.home().file("missing/dir/x.txt"))));
        const QString kNoColumn = "One of the curve column index is not a valid index for the given file.";
        // A column number typed with too many digits would make lines of two thousand million columns; 419 columns
        // of 20000 lines are fewer values than that bound, but more bytes than an import reads.
        const struct {
            int column;
            const char* end;
            QString message;
        } wide[] = {
            {2000000000, "30",
             "The file would hold 2000000000 columns of 31 values: at most 8388608 values can be exported. Choose "
             "lower column numbers or a larger X increment."},
            {418, "19999",
             "The file would be larger than 16 MB, which is the most that can be imported. Choose lower column "
             "numbers or a larger X increment."},
            // No column of a file: the lowest number, one less than which is no int, and 0.
            {std::numeric_limits<int>::min(), "30", kNoColumn},
            {0, "30", kNoColumn},
        };
        for (const auto& w : wide) {
            const auto fill = fillDialog(path, "0", w.end, "1");
            ModalWatcher watcher(app, [&](QWidget* modal) {
                if (auto* column = modal->findChild<SpinBox*>()) column->setValue(w.column);
                fill(modal);
            });
            shown.view->exportCurveToAscii();
            ASSERT_EQ(watcher.messages.size(), 1u) << w.column;
            EXPECT_EQ(watcher.messages.front(), w.message);
            file.open(QIODevice::ReadOnly);
            EXPECT_EQ(file.readAll(), written);
            file.close();
        }
        {
            const int steps = shown.view->getUndoStack()->index();
            const auto fill = fillDialog(path, "0", "", "1");
            ModalWatcher watcher(app, [&](QWidget* modal) {
                if (auto* column = modal->findChild<SpinBox*>()) column->setValue(std::numeric_limits<int>::min());
                fill(modal);
            });
            shown.view->importCurveFromAscii();
            ASSERT_EQ(watcher.messages.size(), 1u);
            EXPECT_EQ(watcher.messages.front(), kNoColumn);
            EXPECT_EQ(shown.view->getUndoStack()->index(), steps);
        }
        // The longest file the export writes reads back whole.
        {
            const QString longest = QString::fromStdString(app.home().file("longest.txt"));
            {
                ModalWatcher watcher(app, fillDialog(longest, "0", "19999", "1"));
                shown.view->exportCurveToAscii();
                EXPECT_TRUE(watcher.messages.empty());
            }
            const int steps = shown.view->getUndoStack()->index();
            {
                ModalWatcher watcher(app, fillDialog(longest, "0", "", "1"));
                shown.view->importCurveFromAscii();
                EXPECT_TRUE(watcher.messages.empty())
                    << (watcher.messages.empty() ? std::string() : watcher.messages.front().toStdString());
            }
            EXPECT_EQ(settled(size, 0)->getKeyFramesCount(), 20000);
            EXPECT_EQ(settled(size, 1)->getKeyFramesCount(), 20000);
            EXPECT_EQ(shown.view->getUndoStack()->index(), steps + 1) << "one import of two curves, one step";
            shown.view->getUndoStack()->undo();
            EXPECT_EQ(settled(size, 0)->getKeyFramesCount(), 31);
            EXPECT_EQ(settled(size, 1)->getKeyFramesCount(), 31);
        }

        // A file that fails anywhere, or X fields that do not evaluate: one clear error, no curve touched, no step.
        const std::vector<CurveSnapshot> keyed = {snapshot(settled(size, 0)), snapshot(settled(size, 1))};
        const QString bad = QString::fromStdString(app.home().file("bad.txt"));
        struct Failing {
            QByteArray content;
            QString start;
            QString message;
            QString increment = "1";
        };
        const QString tooSmall = "The X increment is too small: several lines would be placed at the same time.";
        const QString tooLarge = "The file is too large: at most 20000 lines and 16 MB can be imported.";
        const QString beyondFrames =
            "Some lines would be placed beyond the frames of the time line, from -2147483648 to 2147483647.";
        QByteArray manyLines;
        for (int i = 0; i <= 20000; ++i) manyLines += "1 2\n";
        const std::vector<Failing> failing = {
            {"1 2\n3 4\n5 x\n", "0", "The file could not be read."},
            {"1 2\nnan 4\n", "0", "The file could not be read."},
            {manyLines, "0", tooLarge},
            {"1 2\n" + QByteArray(17 * 1024 * 1024, ' ') + "3 4\n", "0", tooLarge},
            {"1 2\n3 4\n_5 6\n", "0", "The file could not be read."},
            {"1 2\n3 4\n5\n", "0", "The file contains less curves than what you selected."},
            {"1 2\n3 4\n", "oops(", "The X fields could not be evaluated."},
            {"1 2\n3 4\n", "float('inf')", "The X fields could not be evaluated."},
            {QByteArray(), "0", "File not found."},
            // Keys at one time would leave a single key of the whole file.
            {"1 2\n3 4\n", "0", tooSmall, "0"},
            {"1 2\n3 4\n", "1e20", tooSmall, "1"},
            // The second line's time would be past the largest double.
            {"1 2\n3 4\n", "1e308", "The X increment is too large: some lines would be placed beyond the largest time.",
             "1e308"},
            // Keys of whole frames stand on frames of the time line, as a drag keeps them.
            {"1 2\n3 4\n", "2147483647", beyondFrames, "1"},
            {"1 2\n3 4\n", "-1e15", beyondFrames, "1"},
        };
        for (const Failing& f : failing) {
            SCOPED_TRACE(f.content.left(40).toStdString() + " / " + f.start.toStdString() + " / " + f.increment.toStdString());
            QFile::remove(bad);
            if (!f.content.isEmpty()) {
                QFile out(bad);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                out.write(f.content);
            }
            const int steps = shown.view->getUndoStack()->index();
            ModalWatcher watcher(app, fillDialog(bad, f.start, "", f.increment));
            shown.view->importCurveFromAscii();
            ASSERT_EQ(watcher.messages.size(), 1u);
            EXPECT_EQ(watcher.messages.front(), f.message);
            EXPECT_EQ(shown.view->getUndoStack()->index(), steps);
            for (int d = 0; d < 2; ++d) EXPECT_EQ(snapshot(settled(size, d)), keyed[size_t(d)]) << d;
        }
        // A file without a value, empty or of blank lines, changes no curve and leaves no step to undo; the keys
        // selected before are let go all the same.
        for (const QByteArray& content : {QByteArray(), QByteArray("\n  \r\n\n")}) {
            {
                QFile out(bad);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                out.write(content);
            }
            shown.view->selectAllKeyFrames();
            const int steps = shown.view->getUndoStack()->index();
            ModalWatcher watcher(app, fillDialog(bad, "0", "", "1"));
            shown.view->importCurveFromAscii();
            EXPECT_TRUE(watcher.messages.empty());
            EXPECT_EQ(shown.view->getUndoStack()->index(), steps) << content.size() << " bytes";
            EXPECT_TRUE(shown.view->getSelectedKeyFrames().empty());
            for (int d = 0; d < 2; ++d) EXPECT_EQ(snapshot(settled(size, d)), keyed[size_t(d)]) << d;
        }

        // A negative increment places the lines backwards in time, one key each, whichever way the lines end: a
        // lone carriage return ends a line too, as in files of older systems.
        for (const QByteArray& content : {QByteArray("1 2\n3 4\n5 6\n"), QByteArray("1 2\r3 4\r5 6\r")}) {
            SCOPED_TRACE(content.toStdString());
            {
                QFile out(bad);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                out.write(content);
            }
            {
                ModalWatcher watcher(app, fillDialog(bad, "10", "", "-1"));
                shown.view->importCurveFromAscii();
                EXPECT_TRUE(watcher.messages.empty());
            }
            for (int d = 0; d < 2; ++d) {
                const CurvePtr curve = settled(size, d);
                ASSERT_EQ(curve->getKeyFramesCount(), 3) << d;
                for (const auto& [time, first] : {std::pair(10., 1.), std::pair(9., 3.), std::pair(8., 5.)}) {
                    KeyFrame k;
                    ASSERT_TRUE(curve->getKeyFrameWithTime(time, &k)) << d << " at " << time;
                    EXPECT_EQ(k.getValue(), first + d) << d << " at " << time;
                }
                EXPECT_DOUBLE_EQ(curve->getValueAt(8.5), 4. + d) << "between the keys the curve is linear";
            }
        }

        // A curve's name in the dialog reads as written, even where a plug-in's label looks like markup.
        {
            const QString name = visible.front()->getName();
            visible.front()->setName("<b>Size</b> & <i>x</i>");
            ImportExportCurveDialog dialog(true, {visible.front()}, nullptr, nullptr);
            visible.front()->setName(name);
            const Label* column = nullptr;
            for (const Label* label : dialog.findChildren<Label*>())
                if (label->text().endsWith(" column:")) column = label;
            ASSERT_TRUE(column);
            EXPECT_EQ(column->text(), "<b>Size</b> & <i>x</i> column:");
            EXPECT_GE(column->sizeHint().width(), QFontMetrics(column->font()).horizontalAdvance(column->text()))
                << "the tags are shown, not taken as markup";
        }

        // The line count: integer texts divide as integers; no line lies past the end, and a range the increment
        // divides keeps the line at the end itself.
        int count = 0;
        const struct {
            const char *start, *end, *increment;
            int lines;
        } counts[] = {{"0", "1", "2", 1},      {"0", "1", "1./255", 256}, {"0", "10", "1", 11}, {"0", "10", "3", 4},
                      {"0", "1", "0.4", 3},    {"0", "1", "0.3", 4},      {"0", "0.7", "0.1", 8}, {"0", "0.9", "0.3", 4},
                      {"0", "-0.3", "1", 0}};
        for (const auto& c : counts) {
            ASSERT_TRUE(asciiCurveLineCount(c.start, c.end, c.increment, &count));
            EXPECT_EQ(count, c.lines) << c.start << " to " << c.end << " by " << c.increment;
        }
        EXPECT_FALSE(asciiCurveLineCount("0", "oops(", "1", &count));
        ASSERT_TRUE(asciiCurveLineCount("0", "1e12", "1", &count));
        EXPECT_EQ(count, std::numeric_limits<int>::max());
    });
    EXPECT_EQ(status, 0);
}

// While the node renders, an edit is in the curve the view draws and not yet in the parameter's own: the export
// writes what the view shows.
TEST(CurveAscii, AnExportDuringARenderWritesTheCurveTheViewShows) {
    withMergeShown([&](GuiApp&, const Shown& shown, CurveWidget* view) {
        std::vector<CurveGuiPtr> visible;
        view->getVisibleCurves(&visible);
        ASSERT_EQ(visible.size(), 1u);
        const RenderingFlagSetter rendering(shown.node);
        view->pushUndoCommand(new AddKeysCommand(view, visible.front(), {KeyFrame(20, 0.9, 0, 0, eKeyframeTypeLinear)}));
        EXPECT_EQ(asciiCurveText({{0, visible.front()}}, 10, 10, 3), "0.2000000000\n0.9000000000\n0.8000000000\n");
    });
}

// The keys of a linked or disabled parameter stay as they are, whatever a file holds: the import takes only the
// curves that may change, and tells so when none is left.
/// An edit over a key changes the keys and nothing else, whatever it writes under them on the way: once it is undone,
/// and the edits before it too, down to a parameter without keys, the parameter has the value that it had before its
/// first key.
TEST(CurveKeyCommands, UndoneEditsDownToNoKeyLeaveTheValueThatTheParameterHadBefore) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Shown shown = showNode(app, kPluginIdOfxMerge, [](const NodePtr&) {});
        ASSERT_TRUE(shown.view);
        CurveWidget* view = shown.view;
        const auto mix = doubleKnob(shown.node, "mix");
        ASSERT_EQ(mix->getValue(), 1.);
        // A value set while the node renders is taken once the render ends.
        const auto valueBecomes = [&](double value) {
            return GuiApp::waitFor([&] { return mix->getValue() == value; }, 5000);
        };
        DockablePanel* panel = std::dynamic_pointer_cast<NodeGui>(shown.node->getNodeGui())->getSettingsPanel();
        const auto mixGui = std::dynamic_pointer_cast<KnobGuiValue>(panel->getKnobGui(mix));
        ASSERT_TRUE(mixGui);
        QUndoStack* panelStack = panel->getUndoStack().get();
        app.firstInstance()->getTimeLine()->seekFrame(10, false, nullptr, eTimelineChangeReasonOtherSeek);
        const QString path = QString::fromStdString(app.home().file("two.txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
        file.write("0.3\n0.7\n");
        file.close();

        // The value kept under the keys: a typed value's undo gives it back at once, an import's once the first key
        // goes.
        const struct {
            const char* name;
            bool undoGivesTheValueUnderTheKeys;
            std::function<QUndoStack*()> edit;
        } overTheKey[] = {
            {"a value typed in the panel", true,
             [&] {
                 SpinBox* field = nullptr;
                 mixGui->getSpinBox(0, &field);
                 field->setFocus();
                 field->selectAll();
                 QTest::keyClicks(field, "0.8");
                 QTest::keyClick(field, Qt::Key_Return);
                 EXPECT_TRUE(valueBecomes(0.8));
                 return panelStack;
             }},
            {"an import of two lines at frame 20", false,
             [&] {
                 ModalWatcher watcher(app, fillDialog(path, "20", "", "1"));
                 view->importCurveFromAscii();
                 EXPECT_TRUE(watcher.messages.empty());
                 EXPECT_EQ(settled(mix)->getKeyFramesCount(), 2);
                 return view->getUndoStack();
             }},
        };
        for (const auto& over : overTheKey) {
            SCOPED_TRACE(over.name);
            // A key from the panel at frame 10, dragged down in the view, then the edit over it.
            QMenu menu;
            mixGui->createAnimationMenu(&menu, 0);
            QAction* setKey = GuiApp::menuEntry(menu, "Set Key");
            ASSERT_TRUE(setKey);
            setKey->trigger();
            ASSERT_EQ(snapshot(settled(mix)).size(), 1u);
            view->centerOn(0, 20, 0, 2);
            view->repaint();
            const QPointF key = clickKey(view, 10, 1.);
            drag(view, key, key + QPointF(0, 60));
            KeyFrame down;
            ASSERT_TRUE(settled(mix)->getKeyFrameWithIndex(0, &down));
            const double dragged = down.getValue();
            ASSERT_LT(dragged, 0.95) << "the key went down";
            ASSERT_TRUE(valueBecomes(dragged));
            QUndoStack* stack = over.edit();

            stack->undo();
            ASSERT_TRUE(valueBecomes(dragged));
            if (over.undoGivesTheValueUnderTheKeys) {
                EXPECT_TRUE(GuiApp::waitFor([&] { return mix->getRawValue(0) == 1.; }, 5000))
                    << "under the keys: " << mix->getRawValue(0);
            }
            view->getUndoStack()->undo();
            ASSERT_TRUE(valueBecomes(1.));
            panelStack->undo();
            ASSERT_EQ(settled(mix)->getKeyFramesCount(), 0);
            EXPECT_TRUE(valueBecomes(1.)) << "the parameter shows " << mix->getValue()
                                          << ", the value that the edit left under the key";
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(CurveAscii, AnImportLeavesTheKeysOfALinkedOrDisabledParameter) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        std::shared_ptr<KnobDouble> masterMix;
        Shown shown;
        ASSERT_NO_FATAL_FAILURE(showMergeBesideAMaster(app, masterMix, shown));
        const auto mix = doubleKnob(shown.node, "mix");
        const std::list<CurveGuiPtr> found =
            shown.editor->findCurve(std::dynamic_pointer_cast<KnobGui>(mix->getKnobGuiPointer()), 0);
        ASSERT_EQ(found.size(), 1u);
        const QString path = QString::fromStdString(app.home().file("linked.txt"));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("0.1\n0.2\n0.3\n");
        }
        const auto own = [&] { return snapshot(mix->getCurve(ViewSpec(0), 0, /*byPassMaster=*/true)); };
        const std::pair<const char*, std::function<void(bool)>> frozen[] = {
            {"linked", [&](bool on) {
                 if (on) {
                     ASSERT_TRUE(mix->slaveTo(0, masterMix, 0));
                 } else {
                     mix->unSlave(0, false);
                 }
             }},
            {"disabled", [&](bool on) { mix->setEnabled(0, !on); }},
        };
        for (const auto& [state, freeze] : frozen) {
            freeze(true);
            shown.view->showCurvesAndHideOthers({found.front()});
            const CurveSnapshot keys = own(), masterKeys = snapshot(settled(masterMix));
            const int steps = shown.view->getUndoStack()->index();
            ModalWatcher watcher(app, fillDialog(path, "0", "", "1"));
            shown.view->importCurveFromAscii();
            ASSERT_EQ(watcher.messages.size(), 1u) << state;
            EXPECT_EQ(watcher.messages.front(), "The curves shown belong to linked or disabled parameters, whose keys "
                                                "cannot change.")
                << state;
            EXPECT_EQ(shown.view->getUndoStack()->index(), steps) << state;
            EXPECT_EQ(own(), keys) << state;
            EXPECT_EQ(snapshot(settled(masterMix)), masterKeys) << state;
            freeze(false);
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(CurveKeyCommands, AnAddOverAKeyedTimeUndoesToTheUsersKeyAndAFramingWithoutRangeKeepsTheView) {
    withMergeShown([&](GuiApp& app, const Shown& shown, CurveWidget*) {
        std::vector<CurveGuiPtr> visible;
        shown.view->getVisibleCurves(&visible);
        ASSERT_EQ(visible.size(), 1u);
        const CurvePtr curve = doubleKnob(shown.node, "mix")->getCurve(ViewSpec(0), 0);
        const CurveSnapshot before = snapshot(curve);
        // A paste of a key onto the keyed frame 30, then undo: the user's key comes back.
        shown.view->pushUndoCommand(
            new AddKeysCommand(shown.view, visible.front(), {KeyFrame(30, 0.1, 0.5, 0.5, eKeyframeTypeFree)}));
        KeyFrame k;
        ASSERT_TRUE(settled(doubleKnob(shown.node, "mix"))->getKeyFrameWithTime(30, &k));
        EXPECT_EQ(k.getValue(), 0.1);
        shown.view->getUndoStack()->undo();
        EXPECT_TRUE(GuiApp::waitFor([&] { return snapshot(curve) == before; }, 5000));

        // The parameter's own "Set Key" goes through the curve editor's command while the editor shows its curve.
        const auto mix = doubleKnob(shown.node, "mix");
        const auto knobGui = std::dynamic_pointer_cast<KnobGui>(mix->getKnobGuiPointer());
        ASSERT_TRUE(knobGui);
        app.firstInstance()->getTimeLine()->seekFrame(20, false, nullptr, eTimelineChangeReasonOtherSeek);
        QAction setKey(nullptr);
        setKey.setData(-1);
        QObject::connect(&setKey, &QAction::triggered, knobGui.get(), &KnobGui::onSetKeyActionTriggered);
        setKey.trigger();
        EXPECT_TRUE(settled(mix)->getKeyFrameWithTime(20, &k));
        const std::shared_ptr<QUndoStack> panelStack =
            std::dynamic_pointer_cast<NodeGui>(shown.node->getNodeGui())->getSettingsPanel()->getUndoStack();
        ASSERT_TRUE(panelStack && panelStack->index() > 0);
        EXPECT_EQ(panelStack->text(panelStack->index() - 1), "Add multiple keyframes");
        panelStack->undo();
        EXPECT_TRUE(GuiApp::waitFor([&] { return snapshot(curve) == before; }, 5000));

        // "Set key on all parameters" on the keyed frame 30 after the value changed there, then undo: the user's
        // key comes back exactly; "Remove animation on all parameters" undoes to the same curve.
        DockablePanel* panel = std::dynamic_pointer_cast<NodeGui>(shown.node->getNodeGui())->getSettingsPanel();
        mix->moveDerivativesAtTime(eCurveChangeReasonFromCurveEditor, ViewSpec(0), 0, 30, 0.25, -0.5);
        const CurveSnapshot userKeys = snapshot(settled(mix));
        app.firstInstance()->getTimeLine()->seekFrame(30, false, nullptr, eTimelineChangeReasonOtherSeek);
        panel->setKeyOnAllParameters();
        EXPECT_EQ(panelStack->text(panelStack->index() - 1), "Set key on all parameters");
        EXPECT_NE(snapshot(settled(mix)), userKeys) << "the new key replaced the free one";
        panelStack->undo();
        EXPECT_TRUE(GuiApp::waitFor([&] { return snapshot(curve) == userKeys; }, 5000));
        panel->removeAnimationOnAllParameters();
        EXPECT_TRUE(GuiApp::waitFor([&] { return snapshot(curve).empty(); }, 5000));
        panelStack->undo();
        EXPECT_TRUE(GuiApp::waitFor([&] { return snapshot(curve) == userKeys; }, 5000));

        double left, bottom, zoom, aspect;
        shown.view->getProjection(&left, &bottom, &zoom, &aspect);
        shown.view->centerOn(5, 5, 1, 1);
        shown.view->centerOn(7, 3);
        double left2, bottom2, zoom2, aspect2;
        shown.view->getProjection(&left2, &bottom2, &zoom2, &aspect2);
        EXPECT_EQ(std::make_tuple(left, bottom, zoom, aspect), std::make_tuple(left2, bottom2, zoom2, aspect2));
    });
}

TEST(CurveKeyCommands, DraggingOnlyKeysOfADisabledParameterLeavesThemTheSelectionAndTheStackAsTheyWere) {
    withMergeShown([&](GuiApp&, const Shown& shown, CurveWidget* view) {
        const KnobIPtr mix = doubleKnob(shown.node, "mix");
        view->selectAllKeyFrames();
        ASSERT_EQ(view->getSelectedKeyFrames().size(), 1u);
        const CurveGuiPtr item = view->getSelectedKeyFrames().begin()->first;
        // Keys of a disabled parameter stay where they are. Disabled, its curve leaves the view with its selected
        // keys; shown again here, its keys are selected once more.
        mix->setEnabled(0, false);
        view->showCurvesAndHideOthers({item});
        view->selectAllKeyFrames();
        ASSERT_TRUE(view->isSelectedKeysBoxShown());
        const CurveSnapshot before = snapshot(mix->getCurve(ViewSpec(0), 0, true));
        const QRectF box = view->getSelectedKeysBox();
        const QPointF cross = view->toWidgetCoordinates(box.center().x(), box.center().y());
        const QPointF corner = view->toWidgetCoordinates(box.right(), box.top());
        const int steps = view->getUndoStack()->index();
        for (const auto& [from, name] : {std::pair{cross, "the cross"}, std::pair{corner, "a corner"}}) {
            drag(view, from, from + QPointF(60, -30));
            EXPECT_EQ(view->getUndoStack()->index(), steps) << name << ": no step that changes nothing";
            EXPECT_EQ(snapshot(mix->getCurve(ViewSpec(0), 0, true)), before) << name;
            size_t selected = 0;
            for (const auto& entry : view->getSelectedKeyFrames()) selected += entry.second.size();
            EXPECT_EQ(selected, 2u) << name << ": the keys stay selected";
        }
    });
}

/// What the panel does not let the user change, the curve editor does not change either: no key added, removed,
/// retyped or pasted on a parameter that is disabled or linked to another, and no step to undo. Once editable again
/// the same edits take.
TEST(CurveKeyCommands, ADisabledOrLinkedParameterTakesNeitherKeyEditsNorExpressionsFromTheEditor) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        std::shared_ptr<KnobDouble> masterMix;
        Shown shown;
        ASSERT_NO_FATAL_FAILURE(showMergeBesideAMaster(app, masterMix, shown));
        CurveWidget* view = shown.view;
        const auto mix = doubleKnob(shown.node, "mix");
        const std::list<CurveGuiPtr> found =
            shown.editor->findCurve(std::dynamic_pointer_cast<KnobGui>(mix->getKnobGuiPointer()), 0);
        ASSERT_EQ(found.size(), 1u);
        const CurveGuiPtr item = found.front();
        QUndoStack* stack = view->getUndoStack();
        view->showCurvesAndHideOthers({item});
        view->selectAllKeyFrames();
        view->copySelectedKeyFramesToClipBoard();
        const auto own = [&] { return snapshot(mix->getCurve(ViewSpec(0), 0, /*byPassMaster=*/true)); };

        const std::pair<const char*, std::function<void()>> edits[] = {
            {"add", [&] { view->addKey(item, 20, 0.5); }},
            {"interpolation", [&] { view->constantInterpForSelectedKeyFrames(); }},
            {"paste", [&] {
                 item->setSelected(true);
                 view->pasteKeyFramesFromClipBoardToSelectedCurve();
             }},
            {"delete", [&] { view->deleteSelectedKeyFrames(); }},
            {"expression", [&] {
                 shown.editor->setSelectedCurve(item);
                 EXPECT_TRUE(shown.editor->getExpressionLineEdit()->isReadOnly()) << "nothing to type in the bar";
                 shown.editor->setSelectedCurveExpression("0.25");
             }},
            {"negate", [&] {
                 shown.editor->setSelectedCurve(item);
                 view->negateSelectedCurve();
             }},
            {"loop", [&] {
                 shown.editor->setSelectedCurve(item);
                 int asked = 0;
                 ModalWatcher watcher(app, [&](QWidget* modal) {
                     ++asked;
                     static_cast<QDialog*>(modal)->accept();
                 });
                 view->loopSelectedCurve();
                 EXPECT_EQ(asked, 0) << "no frame range asked for";
             }},
        };
        const std::pair<const char*, std::function<void(bool)>> frozen[] = {
            {"disabled", [&](bool on) { mix->setEnabled(0, !on); }},
            {"linked", [&](bool on) {
                 if (on) {
                     ASSERT_TRUE(mix->slaveTo(0, masterMix, 0));
                 } else {
                     mix->unSlave(0, false);
                 }
             }},
        };
        for (const auto& [state, freeze] : frozen) {
            freeze(true);
            const CurveSnapshot keys = own(), masterKeys = snapshot(settled(masterMix));
            for (const auto& [name, edit] : edits) {
                view->selectAllKeyFrames();
                const int steps = stack->index();
                edit();
                EXPECT_EQ(stack->index(), steps) << state << ", " << name;
                EXPECT_EQ(own(), keys) << state << ", " << name;
                EXPECT_EQ(snapshot(settled(masterMix)), masterKeys) << state << ", " << name;
                EXPECT_TRUE(mix->getExpression(0).empty()) << state << ", " << name;
                EXPECT_TRUE(masterMix->getExpression(0).empty()) << state << ", " << name;
            }
            // The bar's field follows the parameter while its curve stays selected.
            shown.editor->setSelectedCurve(item);
            freeze(false);
            EXPECT_FALSE(shown.editor->getExpressionLineEdit()->isReadOnly()) << state << ": typing taken again";
            freeze(true);
            EXPECT_TRUE(shown.editor->getExpressionLineEdit()->isReadOnly()) << state;
            freeze(false);
        }
        const int steps = stack->index();
        view->selectAllKeyFrames();
        view->deleteSelectedKeyFrames();
        EXPECT_EQ(stack->index(), steps + 1);
        EXPECT_TRUE(own().empty());
    });
    EXPECT_EQ(status, 0);
}

// The curve picked in the view and then hidden by another row of the tree is not where a paste goes: the keys would
// land on a curve that the view does not show.
TEST(CurveKeyCommands, APasteGoesToNoCurveThatTheViewHides) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Shown shown = showBlurWithSizeKeys(app, {{10, 1., 0}, {10, 2., 1}, {20, 3., 1}});
        ASSERT_TRUE(shown.view);
        CurveWidget* view = shown.view;
        const auto size = doubleKnob(shown.node, "size");
        const auto sizeGui = std::dynamic_pointer_cast<KnobGui>(size->getKnobGuiPointer());
        const std::list<CurveGuiPtr> x = shown.editor->findCurve(sizeGui, 0), y = shown.editor->findCurve(sizeGui, 1);
        ASSERT_EQ(x.size(), 1u);
        ASSERT_EQ(y.size(), 1u);
        view->showCurvesAndHideOthers({x.front(), y.front()});
        view->frameAll();
        view->repaint();
        clickKey(view, 10, 1.);
        ASSERT_TRUE(x.front()->isSelected());
        view->showCurvesAndHideOthers({y.front()});
        view->selectAllKeyFrames();
        view->copySelectedKeyFramesToClipBoard();
        const CurveSnapshot before = snapshot(settled(size, 0));
        const int steps = view->getUndoStack()->index();
        ModalWatcher watcher(app);
        view->pasteKeyFramesFromClipBoardToSelectedCurve();
        ASSERT_EQ(watcher.messages.size(), 1u);
        EXPECT_EQ(watcher.messages.front(), "You must select a curve first.");
        EXPECT_EQ(view->getUndoStack()->index(), steps);
        EXPECT_EQ(snapshot(settled(size, 0)), before);
    });
    EXPECT_EQ(status, 0);
}

/// A paste of a clipboard that holds no key (the copy had nothing selected) changes nothing and leaves no step in the
/// history, where a paste of keys is one step.
TEST(CurveKeyCommands, APasteOfNoKeyLeavesNoStep) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Shown shown = showBlurWithSizeKeys(app, {{10, 1., 0}});
        ASSERT_TRUE(shown.view);
        CurveWidget* view = shown.view;
        const auto size = doubleKnob(shown.node, "size");
        view->frameAll();
        view->repaint();
        clickKey(view, 10, 1.);
        ASSERT_FALSE(view->getSelectedKeyFrames().empty());
        view->setSelectedKeys(KeySelection());
        view->copySelectedKeyFramesToClipBoard();
        const CurveSnapshot before = snapshot(settled(size, 0));
        const int steps = view->getUndoStack()->index();
        ModalWatcher watcher(app);
        view->pasteKeyFramesFromClipBoardToSelectedCurve();
        EXPECT_TRUE(watcher.messages.empty());
        EXPECT_EQ(view->getUndoStack()->index(), steps) << "no step for a paste of nothing";
        EXPECT_EQ(snapshot(settled(size, 0)), before);

        clickKey(view, 10, 1.);
        view->copySelectedKeyFramesToClipBoard();
        view->pasteKeyFramesFromClipBoardToSelectedCurve();
        EXPECT_EQ(view->getUndoStack()->index(), steps + 1) << "a paste of a key is one step";
    });
    EXPECT_EQ(status, 0);
}

/// A key of an on/off parameter dragged up or down goes to the other state, whichever it starts from.
TEST(CurveKeyCommands, AKeyOfAnOnOffCurveDraggedUpOrDownTakesTheOtherState) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Shown shown = showNode(app, kPluginIdOfxTransform, [](const NodePtr& node) {
            const auto uniform = std::dynamic_pointer_cast<KnobBool>(node->getKnobByName("uniform"));
            ASSERT_TRUE(uniform);
            uniform->setValueAtTime(10, true, ViewSpec::all(), 0);
            uniform->setValueAtTime(30, false, ViewSpec::all(), 0);
        });
        ASSERT_TRUE(shown.view);
        CurveWidget* view = shown.view;
        const KnobIPtr uniform = shown.node->getKnobByName("uniform");
        // The parameter's own keys once the render that an edit started has handed them over.
        const auto valueAt = [&](double t) {
            KeyFrame key;
            const CurvePtr curve = settled(uniform);
            return curve && curve->getKeyFrameWithTime(t, &key) ? key.getValue() : -1.;
        };
        const double unit = view->toWidgetCoordinates(0., 0.).y() - view->toWidgetCoordinates(0., 1.).y();
        ASSERT_GT(unit, 20.);
        const struct {
            double time, from, to;
        } cases[] = {{10, 1, 0}, {30, 0, 1}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.time);
            const int steps = view->getUndoStack()->index();
            const QPointF key = view->toWidgetCoordinates(c.time, c.from);
            drag(view, key, key + QPointF(0, (c.from - c.to) * unit));
            EXPECT_EQ(valueAt(c.time), c.to);
            EXPECT_EQ(view->getUndoStack()->index(), steps + 1) << "one step";
            view->getUndoStack()->undo();
            EXPECT_EQ(valueAt(c.time), c.from);
        }
    });
    EXPECT_EQ(status, 0);
}

/// A key dragged in the view, then the curve changed from the panel: undoing the drag moves the key back and keeps
/// what the panel did, and once the panel took the animation away, brings none of it back.
TEST(CurveKeyCommands, UndoingADragAfterThePanelChangedTheCurveKeepsThePanelsEdit) {
    withMergeShown([&](GuiApp&, const Shown& shown, CurveWidget* view) {
        QUndoStack* stack = view->getUndoStack();
        const auto mix = doubleKnob(shown.node, "mix");
        auto* panel = std::dynamic_pointer_cast<NodeGui>(shown.node->getNodeGui())->getSettingsPanel();
        const std::shared_ptr<QUndoStack> panelStack = panel->getUndoStack();
        const auto value = [&](double time) {
            KeyFrame k;
            return settled(mix)->getKeyFrameWithTime(time, &k) ? k.getValue() : -1.;
        };
        const QPointF key = clickKey(view, 30, 0.8);
        drag(view, key, key + QPointF(0, 40));
        const double dragged = value(30);
        ASSERT_LT(dragged, 0.75) << "the key went down";
        ASSERT_EQ(stack->text(stack->index() - 1), "Move multiple keys");

        // Another key set meanwhile stays when the drag is undone, and the dragged one goes back.
        keyAsAScriptWould(mix, 50, 0.4);
        ASSERT_EQ(settled(mix)->getKeyFramesCount(), 3);
        stack->undo();
        EXPECT_DOUBLE_EQ(value(30), 0.8);
        EXPECT_DOUBLE_EQ(value(50), 0.4) << "the key set after the drag is kept";
        stack->redo();
        EXPECT_DOUBLE_EQ(value(30), dragged);
        EXPECT_DOUBLE_EQ(value(50), 0.4);

        // The panel takes the animation away: the drag's undo and redo bring no key back, and once the panel's undo
        // gives the keys back, the drag's undo moves its key back again.
        panel->removeAnimationOnAllParameters();
        ASSERT_EQ(settled(mix)->getKeyFramesCount(), 0);
        stack->undo();
        EXPECT_EQ(settled(mix)->getKeyFramesCount(), 0) << "undoing the drag brought keys back";
        stack->redo();
        EXPECT_EQ(settled(mix)->getKeyFramesCount(), 0);
        panelStack->undo();
        ASSERT_EQ(settled(mix)->getKeyFramesCount(), 3);
        EXPECT_DOUBLE_EQ(value(30), dragged);
        stack->undo();
        EXPECT_DOUBLE_EQ(value(30), 0.8);
        EXPECT_DOUBLE_EQ(value(50), 0.4);
        EXPECT_DOUBLE_EQ(value(10), 0.2);
    });
}

/// "Remove animation" of the parameter's menu goes through the editor that shows the curve; the value left once the
/// last key is gone is that of the frame the removal was made at, also when it is redone at another frame.
TEST(CurveKeyCommands, ARedoneAnimationRemovalKeepsTheValueOfItsOwnFrame) {
    withMergeShown([&](GuiApp& app, const Shown& shown, CurveWidget*) {
        const auto mix = doubleKnob(shown.node, "mix");
        const auto knobGui = std::dynamic_pointer_cast<KnobGui>(mix->getKnobGuiPointer());
        ASSERT_TRUE(knobGui);
        const std::shared_ptr<QUndoStack> panelStack =
            std::dynamic_pointer_cast<NodeGui>(shown.node->getNodeGui())->getSettingsPanel()->getUndoStack();
        const TimeLinePtr timeline = app.firstInstance()->getTimeLine();
        timeline->seekFrame(30, false, nullptr, eTimelineChangeReasonOtherSeek);
        QAction removeAnimation;
        removeAnimation.setData(0);
        QObject::connect(&removeAnimation, &QAction::triggered, knobGui.get(),
                         &KnobGui::onRemoveAnimationActionTriggered);
        removeAnimation.trigger();
        ASSERT_EQ(panelStack->text(panelStack->index() - 1), "Remove multiple keyframes");
        ASSERT_EQ(settled(mix)->getKeyFramesCount(), 0);
        ASSERT_DOUBLE_EQ(mix->getValue(), 0.8);
        timeline->seekFrame(10, false, nullptr, eTimelineChangeReasonOtherSeek);
        panelStack->undo();
        ASSERT_EQ(settled(mix)->getKeyFramesCount(), 2);
        EXPECT_DOUBLE_EQ(mix->getValue(), 0.2);
        panelStack->redo();
        EXPECT_EQ(settled(mix)->getKeyFramesCount(), 0);
        EXPECT_DOUBLE_EQ(mix->getValue(), 0.8) << "the redo took the value of the frame shown at the redo";
    });
}

/// Each kind of key edit made in the view, then a key set on the curve from elsewhere (the panel, the dope sheet,
/// a script): undoing the edit gives back what it changed and keeps the other key, and so does a second round. Keys
/// set between an undo and the redo are what the undo of that redo gives back.
TEST(CurveKeyCommands, UndoingAnEditAfterTheCurveWasKeyedElsewhereKeepsThatKey) {
    withMergeShown([&](GuiApp&, const Shown& shown, CurveWidget* view) {
        QUndoStack* stack = view->getUndoStack();
        const auto mix = doubleKnob(shown.node, "mix");
        std::vector<CurveGuiPtr> visible;
        view->getVisibleCurves(&visible);
        ASSERT_EQ(visible.size(), 1u);
        const CurveGuiPtr item = visible.front();
        // The key at 10 has slopes of its own, which nothing recomputes.
        mix->moveDerivativesAtTime(eCurveChangeReasonFromCurveEditor, ViewSpec(0), 0, 10, 0.3, 0.3);
        const auto selectedAt = [&](double time) {
            view->selectAllKeyFrames();
            for (const auto& entry : view->getSelectedKeyFrames())
                for (const SelectedKeyPtr& key : entry.second)
                    if (key->key.getTime() == time) return key;
            return SelectedKeyPtr();
        };
        const std::vector<std::pair<const char*, std::function<QUndoCommand*()>>> edits = {
            {"add", [&] { return new AddKeysCommand(view, item, {KeyFrame(20, 0.5, 0, 0, eKeyframeTypeSmooth)}); }},
            {"remove", [&] { return new RemoveKeysCommand(view, {{item, {selectedAt(10)->key}}}); }},
            {"import",
             [&] {
                 return new SetKeysCommand(view, item, {KeyFrame(15, 0.3, 0, 0, eKeyframeTypeLinear),
                                                        KeyFrame(25, 0.6, 0, 0, eKeyframeTypeLinear)});
             }},
            {"interpolation",
             [&] {
                 return new SetKeysInterpolationCommand(
                     view, {KeyInterpolationChange(eKeyframeTypeFree, eKeyframeTypeConstant, selectedAt(10))});
             }},
            {"slope",
             [&] { return new MoveTangentCommand(view, MoveTangentCommand::eSelectedTangentLeft, selectedAt(30), 2.); }},
            {"move",
             [&] {
                 MoveKeysCommand::KeysToMoveMap keys;
                 keys[item].push_back({selectedAt(10), false, false});
                 return new MoveKeysCommand(view, keys, 5, 0.25, true);
             }},
            {"scale",
             [&] {
                 view->selectAllKeyFrames();
                 return new TransformKeysCommand(view, view->getSelectedKeyFrames(), 20, 0.5, 0, 0, 0.5, 1, true);
             }},
        };
        // What an undo must give back: every key's time, value and interpolation, and the slopes of the key at 10
        // (those of the key at 30 follow its new neighbour at 50).
        const auto essentials = [](CurveSnapshot keys) {
            keys.erase(std::remove_if(keys.begin(), keys.end(), [](const auto& k) { return std::get<0>(k) == 50.; }),
                       keys.end());
            for (auto& k : keys) {
                if (std::get<0>(k) != 10.) std::get<2>(k) = std::get<3>(k) = 0;
            }
            return keys;
        };
        for (const auto& [name, make] : edits) {
            SCOPED_TRACE(name);
            QUndoCommand* command = make();
            const CurveSnapshot before = snapshot(settled(mix));
            view->pushUndoCommand(command);
            ASSERT_NE(snapshot(settled(mix)), before);
            for (int round = 0; round < 2; ++round) {
                keyAsAScriptWould(mix, 50, 0.4 + round * 0.1);
                stack->undo();
                KeyFrame other;
                EXPECT_TRUE(settled(mix)->getKeyFrameWithTime(50, &other) && other.getValue() == 0.4 + round * 0.1)
                    << "the key set elsewhere is kept, round " << round;
                EXPECT_EQ(essentials(snapshot(settled(mix))), essentials(before)) << "the edit is undone, round " << round;
                stack->redo();
                EXPECT_TRUE(settled(mix)->getKeyFrameWithTime(50, &other)) << "kept by the redo, round " << round;
            }
            stack->undo();
            mix->deleteValueAtTime(eCurveChangeReasonFromEngine, 50, ViewSpec::all(), 0, false);
            ASSERT_EQ(essentials(snapshot(settled(mix))), essentials(before));
            // Keyed between the undo and the redo, at the frame the move and the scale take the key at 10 to and far
            // from the keys: the next undo gives back the curve as the script left it.
            keyAsAScriptWould(mix, 15, 0.4);
            keyAsAScriptWould(mix, 50, 0.6);
            const CurveSnapshot scriptLeft = snapshot(settled(mix));
            stack->redo();
            stack->undo();
            EXPECT_EQ(snapshot(settled(mix)), scriptLeft) << "the undo of a redo gives back what the script left";
            for (const double time : {15., 50.})
                mix->deleteValueAtTime(eCurveChangeReasonFromEngine, time, ViewSpec::all(), 0, false);
            ASSERT_TRUE(
                GuiApp::waitFor([&] { return essentials(snapshot(settled(mix))) == essentials(before); }, 5000));
        }
    });
}

/// Keys moved, scaled, removed or added, then a key set elsewhere at a time one of them left or took: the undo takes
/// that time back for the edited key, and the redo gives it back to the other key, so that undo and redo go between
/// the same two curves.
TEST(CurveKeyCommands, AKeySetWhereAnEditedKeyStoodComesBackWithTheRedo) {
    withMixAndLookup([&](GuiApp& app, CurveWidget* view, const auto& mix, const auto& lookup, const auto& mixItem,
                         const auto& lookupItem) {
        QUndoStack* stack = view->getUndoStack();
        // Moved: the key at `moved` by `dt`; removed: that key. Scaled: every key, halved about `centre`, which the
        // first key leaves. Added: a key at `added`. A second round is undone after a key set elsewhere at `far`.
        const struct {
            const char* name;
            CurveGuiPtr item;
            std::function<CurvePtr()> curve;
            double moved, dt, centre, added, far;
            std::function<void(double)> keyElsewhere;
            std::function<void(double)> unkeyElsewhere;
        } curves[] = {
            {"node parameter", mixItem, [&] { return settled(mix); }, 10., 5., 20., 20., 1000.,
             [&](double time) { keyAsAScriptWould(mix, time, 0.5); },
             [&](double time) {
                 mix->deleteValueAtTime(eCurveChangeReasonFromEngine, time, ViewSpec::all(), 0, false);
             }},
            {"parametric", lookupItem, [&] { return lookup->getParametricCurve(0); }, 0.5, 0.25, 0.5, 0.25, 0.95,
             [&](double time) { lookup->addControlPoint(eValueChangedReasonUserEdited, 0, time, 0.3); },
             [&](double time) {
                 lookup->deleteControlPoint(eValueChangedReasonUserEdited, 0,
                                            lookup->getParametricCurve(0)->keyFrameIndex(time));
             }},
        };
        const auto timesAndValues = [](const CurveSnapshot& keys) {
            std::vector<std::pair<double, double>> pairs;
            for (const auto& k : keys) pairs.emplace_back(std::get<0>(k), std::get<1>(k));
            return pairs;
        };
        for (const auto& c : curves) {
            view->showCurvesAndHideOthers({c.item});
            for (const std::string edit : {"moved", "scaled", "removed", "added"}) {
                SCOPED_TRACE(c.name + (", " + edit));
                const CurveSnapshot before = snapshot(c.curve());
                const double left = edit == "scaled"  ? std::get<0>(before.front())
                                    : edit == "added" ? c.added
                                                      : c.moved;
                view->selectAllKeyFrames();
                SelectedKeyPtr key;
                for (const SelectedKeyPtr& k : view->getSelectedKeyFrames().at(c.item))
                    if (k->key.getTime() == c.moved) key = k;
                ASSERT_TRUE(key);
                if (edit == "scaled") {
                    view->pushUndoCommand(
                        new TransformKeysCommand(view, view->getSelectedKeyFrames(), c.centre, 0.5, 0, 0, 0.5, 1, true));
                } else if (edit == "moved") {
                    view->pushUndoCommand(new MoveKeysCommand(view, {{c.item, {{key, false, false}}}}, c.dt, 0., true));
                } else if (edit == "removed") {
                    view->pushUndoCommand(new RemoveKeysCommand(view, {{c.item, {key->key}}}));
                } else {
                    view->pushUndoCommand(
                        new AddKeysCommand(view, c.item, {KeyFrame(c.added, 0.9, 0, 0, eKeyframeTypeSmooth)}));
                }
                c.keyElsewhere(left);
                const CurveSnapshot keyedElsewhere = snapshot(c.curve());
                ASSERT_EQ(keyedElsewhere.size(), before.size() + (edit == "removed" ? 0 : 1));
                for (int round = 0; round < 2; ++round) {
                    SCOPED_TRACE(round);
                    auto was = timesAndValues(before), redone = timesAndValues(keyedElsewhere);
                    if (round == 1) {
                        c.keyElsewhere(c.far);
                        was.emplace_back(c.far, c.item == lookupItem ? 0.3 : 0.5);
                        redone.push_back(was.back());
                        std::sort(was.begin(), was.end());
                        std::sort(redone.begin(), redone.end());
                    }
                    stack->undo();
                    EXPECT_EQ(timesAndValues(snapshot(c.curve())), was) << "the edited keys are back";
                    stack->redo();
                    if (round == 0) {
                        EXPECT_EQ(snapshot(c.curve()), keyedElsewhere) << "and the other key with the redo";
                    }
                    EXPECT_EQ(timesAndValues(snapshot(c.curve())), redone) << "and the other keys with the redo";
                    if (c.item != lookupItem) {
                        std::list<int> marks;
                        app.firstInstance()->getKeyframes(&marks);
                        EXPECT_NE(std::find(marks.begin(), marks.end(), int(left)), marks.end())
                            << "the time line marks it again";
                    }
                }
                stack->undo();
                c.unkeyElsewhere(c.far);
            }
        }

        // A scale whose undo cannot take the keys back, one of them removed by the script, takes no key's place.
        view->showCurvesAndHideOthers({mixItem});
        view->selectAllKeyFrames();
        view->pushUndoCommand(new TransformKeysCommand(view, view->getSelectedKeyFrames(), 20, 0.5, 0, 0, 0.5, 1, true));
        keyAsAScriptWould(mix, 10, 0.5);
        mix->deleteValueAtTime(eCurveChangeReasonFromEngine, 25, ViewSpec::all(), 0, false);
        ASSERT_TRUE(GuiApp::waitFor([&] { return settled(mix)->keyFrameIndex(25) < 0; }, 5000));
        const CurveSnapshot scriptLeft = snapshot(settled(mix));
        stack->undo();
        EXPECT_EQ(snapshot(settled(mix)), scriptLeft);
    });
}

/// A key added, imported or removed, undone, then keyed or unkeyed at its time by a script before the redo: the next
/// undo gives back the curve as the redo found it, the script's key or no key, and not the one the edit first met
/// there.
TEST(CurveKeyCommands, AnEditRedoneAfterAScriptChangedItsTimeIsUndoneToWhatTheScriptLeft) {
    withMixAndLookup([&](GuiApp&, CurveWidget* view, const auto& mix, const auto& lookup, const auto& mixItem,
                         const auto& lookupItem) {
        QUndoStack* stack = view->getUndoStack();
        // `free`: a time without a key, `keyed`: the time of a key. Each case starts from what the one before left.
        const struct {
            const char* name;
            CurveGuiPtr item;
            std::function<CurvePtr()> curve;
            double free, keyed;
            std::function<void(double, double)> keyByScript;
            std::function<void(double)> unkeyByScript;
        } curves[] = {
            {"node parameter", mixItem, [&] { return settled(mix); }, 20., 10.,
             [&](double time, double value) { keyAsAScriptWould(mix, time, value); },
             [&](double time) {
                 mix->deleteValueAtTime(eCurveChangeReasonFromEngine, time, ViewSpec::all(), 0, false);
                 GuiApp::waitFor([&] { return settled(mix)->keyFrameIndex(time) < 0; }, 5000);
             }},
            {"parametric", lookupItem, [&] { return lookup->getParametricCurve(0); }, 0.25, 0.5,
             [&](double time, double value) { lookup->addControlPoint(eValueChangedReasonUserEdited, 0, time, value); },
             [&](double time) {
                 lookup->deleteControlPoint(eValueChangedReasonUserEdited, 0,
                                            lookup->getParametricCurve(0)->keyFrameIndex(time));
             }},
        };
        enum class Edit { Add, Import, Remove };
        enum class Script { Keys, Unkeys };
        const struct {
            const char* name;
            Edit edit;
            Script script;
        } edits[] = {{"added, keyed by the script", Edit::Add, Script::Keys},
                     {"imported, keyed by the script", Edit::Import, Script::Keys},
                     {"removed, keyed by the script", Edit::Remove, Script::Keys},
                     {"removed, unkeyed by the script", Edit::Remove, Script::Unkeys}};
        for (const auto& c : curves) {
            view->showCurvesAndHideOthers({c.item});
            double scriptValue = 0.6;
            for (const auto& e : edits) {
                SCOPED_TRACE(std::string(c.name) + ", " + e.name);
                scriptValue += 0.05;
                const bool add = e.edit != Edit::Remove;
                const double time = add ? c.free : c.keyed;
                KeyFrame there;
                ASSERT_TRUE(c.curve()->getKeyFrameWithTime(c.keyed, &there));
                const CurveSnapshot before = snapshot(c.curve());
                const KeyFrame added(time, 0.4, 0, 0, eKeyframeTypeSmooth);
                if (e.edit == Edit::Add) {
                    view->pushUndoCommand(new AddKeysCommand(view, c.item, {added}));
                } else if (e.edit == Edit::Import) {
                    view->pushUndoCommand(new SetKeysCommand(view, c.item, {added}));
                } else {
                    view->pushUndoCommand(new RemoveKeysCommand(view, {{c.item, {there}}}));
                }
                stack->undo();
                ASSERT_EQ(snapshot(c.curve()), before);
                if (e.script == Script::Keys) {
                    c.keyByScript(time, scriptValue);
                } else {
                    c.unkeyByScript(time);
                }
                const CurveSnapshot scriptLeft = snapshot(c.curve());
                ASSERT_NE(scriptLeft, before);
                stack->redo();
                EXPECT_EQ(c.curve()->keyFrameIndex(time) >= 0, add) << "the edit is redone";
                stack->undo();
                EXPECT_EQ(snapshot(c.curve()), scriptLeft) << "the undo gives back what the script left";
            }
        }
    });
}

/// While the node renders, an edit lands in the curve the view shows, and in the parameter's own curve only once the
/// render ends: a command made meanwhile starts from the keys the view shows, and its undo keeps the edit before it.
/// So does the undo of a key edit redone over an edit made elsewhere after its first undo.
TEST(CurveKeyCommands, AnEditMadeMeanwhileIsKeptByTheUndoOfTheNextOne) {
    withMergeShown([&](GuiApp&, const Shown& shown, CurveWidget* view) {
        const auto mix = doubleKnob(shown.node, "mix");
        std::vector<CurveGuiPtr> visible;
        view->getVisibleCurves(&visible);
        ASSERT_EQ(visible.size(), 1u);
        const auto times = [&] {
            std::vector<double> at;
            for (const auto& k : snapshot(settled(mix))) at.push_back(std::get<0>(k));
            return at;
        };
        {
            const RenderingFlagSetter rendering(shown.node);
            view->pushUndoCommand(
                new AddKeysCommand(view, visible.front(), {KeyFrame(20, 0.5, 0, 0, eKeyframeTypeSmooth)}));
            view->pushUndoCommand(
                new RemoveKeysCommand(view, {{visible.front(), {KeyFrame(30, 0.8, 0, 0, eKeyframeTypeSmooth)}}}));
            view->getUndoStack()->undo();
        }
        shown.node->dequeueActions();
        EXPECT_EQ(times(), (std::vector<double>{10, 20, 30})) << "the key added first is kept";
        view->getUndoStack()->undo();
        EXPECT_EQ(times(), (std::vector<double>{10, 30}));

        // Redone over a key that a script set at its frame after its undo, an added key is undone again down to that
        // key, and a removal redone over it puts that key back at its undo.
        const auto keyAt20 = [&] {
            KeyFrame key;
            return settled(mix)->getKeyFrameWithTime(20, &key) ? key.getValue() : -1.;
        };
        view->pushUndoCommand(new AddKeysCommand(view, visible.front(), {KeyFrame(20, 0.5, 0, 0, eKeyframeTypeSmooth)}));
        view->getUndoStack()->undo();
        ASSERT_EQ(keyAt20(), -1.);
        mix->setValueAtTime(20, 0.7, ViewSpec::all(), 0);  // a script
        view->getUndoStack()->redo();
        EXPECT_EQ(keyAt20(), 0.5);
        view->getUndoStack()->undo();
        EXPECT_EQ(keyAt20(), 0.7) << "the script's key";

        view->pushUndoCommand(
            new RemoveKeysCommand(view, {{visible.front(), {KeyFrame(20, 0.7, 0, 0, eKeyframeTypeSmooth)}}}));
        ASSERT_EQ(keyAt20(), -1.);
        view->getUndoStack()->undo();
        mix->setValueAtTime(20, 0.3, ViewSpec::all(), 0);  // a script
        view->getUndoStack()->redo();
        EXPECT_EQ(keyAt20(), -1.);
        view->getUndoStack()->undo();
        EXPECT_EQ(keyAt20(), 0.3) << "the script's key";

        // A removal of every key, redone over keys that a script set since, leaves the value of those keys, not the
        // one that the first removal left.
        const KeyFrameSet keyed = settled(mix)->getKeyFrames_mt_safe();
        view->pushUndoCommand(new RemoveKeysCommand(view, {{visible.front(), {keyed.begin(), keyed.end()}}}));
        GuiApp::waitFor([&] { return !settled(mix)->isAnimated(); }, 5000);
        ASSERT_NE(mix->getValue(), 0.9);
        view->getUndoStack()->undo();
        for (const KeyFrame& key : keyed) keyAsAScriptWould(mix, key.getTime(), 0.9);
        view->getUndoStack()->redo();
        GuiApp::waitFor([&] { return !settled(mix)->isAnimated(); }, 5000);
        EXPECT_DOUBLE_EQ(mix->getValue(), 0.9);
    });
}

TEST(CurveKeyCommands, InterpolationSlopeAndScaleEditsLeaveTheSelectedKeysAsTheCurveHoldsThem) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Shown shown = showNode(app, kPluginIdOfxMerge, [](const NodePtr& node) {
            const auto mix = doubleKnob(node, "mix");
            for (const auto& [t, v] : {std::pair{10., 0.2}, {20., 0.9}, {30., 0.3}, {40., 0.8}})
                mix->setValueAtTime(t, v, ViewSpec::all(), 0);
        });
        ASSERT_TRUE(shown.view);
        const CurvePtr curve = doubleKnob(shown.node, "mix")->getCurve(ViewSpec(0), 0);
        // An edit of one key changes its neighbours' slopes too, and undo puts whole curves back: the selection, whose
        // tangent handles, typed slopes and drag limits start from its records, holds the curve's keys afterwards.
        const auto selectionMatchesCurve = [&] {
            size_t count = 0;
            for (const auto& entry : shown.view->getSelectedKeyFrames()) {
                for (const SelectedKeyPtr& key : entry.second) {
                    KeyFrame onCurve;
                    if (!curve->getKeyFrameWithTime(key->key.getTime(), &onCurve)) return false;
                    if (onCurve.getLeftDerivative() != key->key.getLeftDerivative() ||
                        onCurve.getRightDerivative() != key->key.getRightDerivative() ||
                        onCurve.getInterpolation() != key->key.getInterpolation())
                        return false;
                    // Its neighbours too, which give its handles their length and its drags their limits.
                    const KeyFrameSet all = curve->getKeyFrames_mt_safe();
                    const auto at = all.find(onCurve);
                    const bool hasPrevious = at != all.begin(), hasFollowing = std::next(at) != all.end();
                    if (key->hasPreviousKey != hasPrevious || key->hasFollowingKey != hasFollowing) return false;
                    if (hasPrevious && key->previousKey.getTime() != std::prev(at)->getTime()) return false;
                    if (hasFollowing && key->followingKey.getTime() != std::next(at)->getTime()) return false;
                    ++count;
                }
            }
            return count == 4;
        };
        shown.view->selectAllKeyFrames();
        ASSERT_TRUE(selectionMatchesCurve());
        using Slot = void (CurveWidget::*)();
        for (const Slot slot : {Slot(&CurveWidget::linearInterpForSelectedKeyFrames),
                                Slot(&CurveWidget::smoothForSelectedKeyFrames),
                                Slot(&CurveWidget::cubicInterpForSelectedKeyFrames)}) {
            (shown.view->*slot)();
            EXPECT_TRUE(selectionMatchesCurve());
        }
        // Every key is cubic already: nothing changes, and no step is left to undo.
        {
            const int steps = shown.view->getUndoStack()->index();
            shown.view->cubicInterpForSelectedKeyFrames();
            EXPECT_EQ(shown.view->getUndoStack()->index(), steps);
        }
        // A typed slope on the key at 20 changes the slopes of its cubic neighbours.
        SelectedKeyPtr second;
        for (const auto& entry : shown.view->getSelectedKeyFrames())
            for (const SelectedKeyPtr& key : entry.second)
                if (key->key.getTime() == 20.) second = key;
        ASSERT_TRUE(second);
        shown.view->pushUndoCommand(
            new MoveTangentCommand(shown.view, MoveTangentCommand::eSelectedTangentLeft, second, 0.5));
        EXPECT_TRUE(selectionMatchesCurve()) << "after a typed slope";
        shown.view->getUndoStack()->undo();
        EXPECT_TRUE(GuiApp::waitFor(selectionMatchesCurve, 5000)) << "after undoing the slope";
        // The keys' times halved about 25, then undone.
        const KeySelection all = shown.view->getSelectedKeyFrames();
        shown.view->pushUndoCommand(new TransformKeysCommand(shown.view, all, 25, 0.5, 0, 0, 0.5, 1, true));
        EXPECT_TRUE(selectionMatchesCurve()) << "after a scale";
        shown.view->getUndoStack()->undo();
        EXPECT_TRUE(GuiApp::waitFor(selectionMatchesCurve, 5000)) << "after undoing the scale";
        shown.view->getUndoStack()->undo();
        EXPECT_TRUE(GuiApp::waitFor(selectionMatchesCurve, 5000)) << "after undo";
        shown.view->getUndoStack()->redo();
        EXPECT_TRUE(GuiApp::waitFor(selectionMatchesCurve, 5000)) << "after redo";
        // A curve that has left the view (its panel closed) does not come back into the selection with an undo.
        shown.view->getUndoStack()->redo();  // the scale
        const CurveGuiPtr item = all.begin()->first;
        shown.view->removeCurve(item.get());
        shown.view->getUndoStack()->undo();
        EXPECT_EQ(shown.view->getSelectedKeyFrames().count(item), 0u);
    });
    EXPECT_EQ(status, 0);
}

/// A handle drag whose fixed point moves on the way (Shift pressed or let go over a middle handle) is one undo step:
/// its redo puts the keys where the drag left them.
/// How a dragged handle or a typed slope sets a key's slopes, and its undo.
TEST(CurveKeyCommands, ASlopeChangesOneSideOfAnEndOrBrokenKeyAndBothOfAnyOtherAndUndoesExactly) {
    withMergeShown([&](GuiApp&, const Shown& shown, CurveWidget* view) {
        const auto mix = doubleKnob(shown.node, "mix");
        mix->setValueAtTime(20, 0.9, ViewSpec::all(), 0);
        const auto keyAt = [&](double time) {
            view->selectAllKeyFrames();
            for (const auto& entry : view->getSelectedKeyFrames())
                for (const SelectedKeyPtr& key : entry.second)
                    if (key->key.getTime() == time) return key;
            return SelectedKeyPtr();
        };
        using Side = MoveTangentCommand::SelectedTangentEnum;
        constexpr Side left = MoveTangentCommand::eSelectedTangentLeft, right = MoveTangentCommand::eSelectedTangentRight;
        // The handle's offset from the key (key minus handle), or a typed slope when there is no offset.
        const struct {
            const char* name;
            double time;
            KeyframeTypeEnum start;
            Side side;
            std::optional<std::pair<double, double>> offset;
            double typed;
            KeyframeTypeEnum interpolation;
            std::optional<double> left, right;  // none: as before
        } cases[] = {
            {"first key, smooth: the dragged side only", 10, eKeyframeTypeSmooth, right, {{-2, -1}}, 0,
             eKeyframeTypeBroken, std::nullopt, 0.5},
            {"middle key: both sides", 20, eKeyframeTypeSmooth, left, {{2, 1}}, 0, eKeyframeTypeFree, 0.5, 0.5},
            {"left handle right of the key: steep", 20, eKeyframeTypeSmooth, left, {{-1, -1}}, 0, eKeyframeTypeFree,
             -10000., -10000.},
            {"typed on a smooth key: both sides", 30, eKeyframeTypeSmooth, left, std::nullopt, -2, eKeyframeTypeFree,
             -2., -2.},
            // Last: it breaks every key.
            {"typed on a broken key: that side only", 20, eKeyframeTypeBroken, right, std::nullopt, 3,
             eKeyframeTypeBroken, std::nullopt, 3.},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.start == eKeyframeTypeBroken) view->breakDerivativesForSelectedKeyFrames();
            const SelectedKeyPtr key = keyAt(c.time);
            ASSERT_TRUE(key);
            ASSERT_EQ(key->key.getInterpolation(), c.start);
            const KeyFrame was = key->key;
            const CurveSnapshot before = snapshot(settled(mix));
            const int steps = view->getUndoStack()->index();
            view->pushUndoCommand(c.offset ? new MoveTangentCommand(view, c.side, key, c.offset->first,
                                                                     c.offset->second, true)
                                           : new MoveTangentCommand(view, c.side, key, c.typed));
            KeyFrame now;
            ASSERT_TRUE(settled(mix)->getKeyFrameWithTime(c.time, &now));
            EXPECT_EQ(now.getInterpolation(), c.interpolation);
            EXPECT_DOUBLE_EQ(now.getLeftDerivative(), c.left.value_or(was.getLeftDerivative()));
            EXPECT_DOUBLE_EQ(now.getRightDerivative(), c.right.value_or(was.getRightDerivative()));
            EXPECT_DOUBLE_EQ(key->key.getRightDerivative(), now.getRightDerivative()) << "the selection follows";
            view->getUndoStack()->undo();
            EXPECT_EQ(snapshot(settled(mix)), before);
            view->getUndoStack()->setIndex(steps);
        }
    });
}

TEST(CurveKeyCommands, AScaleDragAboutTwoFixedPointsRedoesToWhereItLeftTheKeys) {
    withMergeShown([&](GuiApp&, const Shown& shown, CurveWidget* view) {
        const auto mix = doubleKnob(shown.node, "mix");
        const auto times = [&] {
            std::vector<double> at;
            for (const auto& k : snapshot(settled(mix))) at.push_back(std::get<0>(k));
            return at;
        };
        view->selectAllKeyFrames();
        const KeySelection keys = view->getSelectedKeyFrames();
        // Twice as long about 20 (10 and 30 to 0 and 40), then half as long about 40 (to 20 and 40).
        view->pushUndoCommand(new TransformKeysCommand(view, keys, 20, 0.5, 0, 0, 2, 1, true));
        view->pushUndoCommand(new TransformKeysCommand(view, keys, 40, 0.5, 0, 0, 0.5, 1, true));
        ASSERT_EQ(times(), (std::vector<double>{20, 40}));
        ASSERT_EQ(view->getUndoStack()->count(), 1) << "one drag, one step";
        view->getUndoStack()->undo();
        EXPECT_EQ(times(), (std::vector<double>{10, 30}));
        view->getUndoStack()->redo();
        EXPECT_EQ(times(), (std::vector<double>{20, 40}));
    });
}

/// A curve of whole frames takes keys pasted from a parametric curve, and keys scaled, on the frame nearest; a scale
/// dragged slowly, whose steps move the keys by less than half a frame each, still takes them where a quick one would.
TEST(CurveKeyCommands, KeysPastedOrScaledOntoACurveOfWholeFramesLandOnWholeFrames) {
    withMergeShown([&](GuiApp&, const Shown& shown, CurveWidget* view) {
        const auto mix = doubleKnob(shown.node, "mix");
        const auto times = [&] {
            std::vector<double> at;
            for (const auto& k : snapshot(settled(mix))) at.push_back(std::get<0>(k));
            return at;
        };
        const std::list<CurveGuiPtr> found =
            shown.editor->findCurve(std::dynamic_pointer_cast<KnobGui>(mix->getKnobGuiPointer()), 0);
        ASSERT_EQ(found.size(), 1u);
        const CurveGuiPtr mixItem = found.front();
        // The last point has no frame number: no time line could show a key there.
        const auto lookup = addLookup(shown, {{14.4, 0.5}, {20.6, 0.5}, {3e9, 0.5}});
        ASSERT_TRUE(lookup);
        auto lookupItem = lookupItemOf(view, lookup);
        view->addCurveAndSetColor(lookupItem);
        QUndoStack* stack = view->getUndoStack();

        const auto pasteLookupOntoMix = [&] {
            view->showCurvesAndHideOthers({lookupItem});
            view->selectAllKeyFrames();
            view->copySelectedKeyFramesToClipBoard();
            view->showCurvesAndHideOthers({mixItem});
            lookupItem->setSelected(false);
            mixItem->setSelected(true);
            view->pasteKeyFramesFromClipBoardToSelectedCurve();
        };
        pasteLookupOntoMix();
        EXPECT_EQ(times(), (std::vector<double>{10, 14, 21, 30}));
        stack->undo();
        ASSERT_EQ(times(), (std::vector<double>{10, 30}));
        // Only keys beyond the frame numbers: nothing to paste, and no step.
        lookup->deleteControlPoint(eValueChangedReasonUserEdited, 0, 0);
        lookup->deleteControlPoint(eValueChangedReasonUserEdited, 0, 0);
        const int steps = stack->index();
        pasteLookupOntoMix();
        EXPECT_EQ(times(), (std::vector<double>{10, 30}));
        EXPECT_EQ(stack->index(), steps);
        EXPECT_TRUE(stack->canRedo()) << "the undone paste is still there to redo";

        view->selectAllKeyFrames();
        const KeySelection keys = view->getSelectedKeyFrames();
        const int before = stack->index();
        for (int step = 0; step < 20; ++step) {
            view->pushUndoCommand(new TransformKeysCommand(view, keys, 0, 0.5, 0, 0, 1.01, 1, true));
        }
        // 10 and 30 times 1.01 to the twentieth, about 12.2 and 36.6.
        EXPECT_EQ(times(), (std::vector<double>{12, 37}));
        EXPECT_EQ(stack->index(), before + 1) << "one drag, one step";
        stack->undo();
        EXPECT_EQ(times(), (std::vector<double>{10, 30}));
        stack->redo();
        EXPECT_EQ(times(), (std::vector<double>{12, 37}));
        view->removeCurve(lookupItem.get());
    });
}

/// Keys of a curve of whole frames dragged together with points of a parametric curve move by whole frames, whichever
/// curve the selection lists first.
TEST(CurveKeyCommands, ADragWithAParametricCurveMovesTheKeysOfWholeFramesByWholeFrames) {
    withMergeShown([&](GuiApp&, const Shown& shown, CurveWidget* view) {
        const auto mix = doubleKnob(shown.node, "mix");
        const auto lookup = addLookup(shown, {{20., 0.5}});
        ASSERT_TRUE(lookup);
        const auto lookupItem = lookupItemOf(view, lookup);
        // The selection lists its curves in the order of their addresses: the parametric one is to come first.
        std::vector<std::shared_ptr<KnobCurveGui>> made;
        std::shared_ptr<KnobCurveGui> mixItem;
        for (int i = 0; i < 1000 && !mixItem; ++i) {
            made.push_back(std::make_shared<KnobCurveGui>(view, mix->getCurve(ViewSpec(0), 0), mix, RotoContextPtr(),
                                                          0, "mix", Qt::white, 1));
            if (made.back().get() > lookupItem.get()) mixItem = made.back();
        }
        ASSERT_TRUE(mixItem);
        view->addCurveAndSetColor(lookupItem);
        view->addCurveAndSetColor(mixItem);
        view->showCurvesAndHideOthers({lookupItem, mixItem});
        view->selectAllKeyFrames();
        ASSERT_EQ(view->getSelectedKeyFrames().begin()->first, lookupItem);

        // A free drag of 2.4 frames to the right, in one step.
        CurveWidgetPrivate& d = view->priv();
        const QPointF start = view->toWidgetCoordinates(20, 0.5);
        d.dragStartPosition = start;
        d.lastDragMovement = QPointF();
        d.dragAxisX = 1;
        d.dragAxisY = 0;
        const QPointF from = view->toZoomCoordinates(start.x(), start.y());
        d.moveSelectedKeyFrames(from, from + QPointF(2.4, 0));
        std::vector<double> times;
        for (const auto& k : snapshot(settled(mix))) times.push_back(std::get<0>(k));
        EXPECT_EQ(times, (std::vector<double>{12, 32}));
        view->removeCurve(lookupItem.get());
        view->removeCurve(mixItem.get());
    });
}

/// A scale that would put a selected key on the time of a key left out of the selection leaves that curve as it was,
/// on a node's parameter as on a parametric curve.
TEST(CurveKeyCommands, AScaleNeverRemovesAKeyLeftOutOfTheSelection) {
    withMergeShown([&](GuiApp&, const Shown& shown, CurveWidget* view) {
        const auto mix = doubleKnob(shown.node, "mix");
        keyAsAScriptWould(mix, 20, 0.5);
        const auto lookup = addLookup(shown, {{10., 10. / 40}, {20., 20. / 40}, {30., 30. / 40}});
        ASSERT_TRUE(lookup);
        auto lookupItem = lookupItemOf(view, lookup);
        view->addCurveAndSetColor(lookupItem);

        view->selectAllKeyFrames();
        KeySelection keys = view->getSelectedKeyFrames();
        ASSERT_EQ(keys.size(), 2u);
        for (auto& [curve, selected] : keys) {
            selected.remove_if([](const SelectedKeyPtr& k) { return k->key.getTime() == 30.; });
            ASSERT_EQ(selected.size(), 2u);
        }
        const CurveSnapshot mixBefore = snapshot(settled(mix));
        const CurveSnapshot lookupBefore = snapshot(lookup->getParametricCurve(0));
        // One and a half times as long about 0: the key at 20 would land on the one at 30.
        view->pushUndoCommand(new TransformKeysCommand(view, keys, 0, 0, 0, 0, 1.5, 1, true));
        EXPECT_EQ(snapshot(settled(mix)), mixBefore);
        EXPECT_EQ(snapshot(lookup->getParametricCurve(0)), lookupBefore);
        // The drag goes on to a scale that fits: the refused step is no part of it, then nor at its redo.
        view->pushUndoCommand(new TransformKeysCommand(view, keys, 0, 0, 0, 0, 1.2, 1, true));
        // To a millionth of a frame: a parametric curve's points take the scale's rounding errors along.
        const auto times = [](const CurveSnapshot& keys) {
            std::vector<double> at;
            for (const auto& k : keys) at.push_back(std::round(std::get<0>(k) * 1e6) / 1e6);
            return at;
        };
        EXPECT_EQ(times(snapshot(settled(mix))), (std::vector<double>{12, 24, 30}));
        EXPECT_EQ(times(snapshot(lookup->getParametricCurve(0))), (std::vector<double>{12, 24, 30}));
        view->getUndoStack()->undo();
        EXPECT_EQ(snapshot(settled(mix)), mixBefore);
        view->getUndoStack()->redo();
        EXPECT_EQ(times(snapshot(settled(mix))), (std::vector<double>{12, 24, 30}));
        EXPECT_EQ(times(snapshot(lookup->getParametricCurve(0))), (std::vector<double>{12, 24, 30}));
        view->getUndoStack()->undo();

        // A drag of its own where only the node's curve keeps a key out of the selection: the first step scales the
        // other curve alone, and each curve's redo gives what the drag left it.
        view->beginEditGesture();
        view->selectAllKeyFrames();
        keys = view->getSelectedKeyFrames();
        for (auto& [curve, selected] : keys) {
            if (curve != lookupItem)
                selected.remove_if([](const SelectedKeyPtr& k) { return k->key.getTime() == 30.; });
        }
        view->pushUndoCommand(new TransformKeysCommand(view, keys, 0, 0, 0, 0, 1.5, 1, true));
        view->pushUndoCommand(new TransformKeysCommand(view, keys, 0, 0, 0, 0, 1.2, 1, true));
        EXPECT_EQ(times(snapshot(settled(mix))), (std::vector<double>{12, 24, 30}));
        EXPECT_EQ(times(snapshot(lookup->getParametricCurve(0))), (std::vector<double>{18, 36, 54}));
        view->getUndoStack()->undo();
        EXPECT_EQ(snapshot(settled(mix)), mixBefore);
        EXPECT_EQ(snapshot(lookup->getParametricCurve(0)), lookupBefore);
        view->getUndoStack()->redo();
        EXPECT_EQ(times(snapshot(settled(mix))), (std::vector<double>{12, 24, 30}));
        EXPECT_EQ(times(snapshot(lookup->getParametricCurve(0))), (std::vector<double>{18, 36, 54}));
        view->removeCurve(lookupItem.get());
    });
}

// A parameter with an expression refreshes the editor at each key it moves: the moved keys stay selected, so that a
// drag goes on after its first step and the popup's next value still applies, with the expression as without.
TEST(CurveKeyCommands, KeysOfAParameterWithAnExpressionStaySelectedWhileTheyMove) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        std::optional<double> draggedTo;
        for (const char* expression : {"", "curve(frame, 0) * 2"}) {
            SCOPED_TRACE(std::string("expression \"") + expression + "\"");
            Shown shown;
            KnobIPtr mix;
            QPointF key;
            ASSERT_NO_FATAL_FAILURE(clickMixKeyAt30(app, shown, mix, key));
            if (*expression) mix->setExpression(0, expression, false, false);
            CurveWidget* view = shown.view;
            QUndoStack* stack = view->getUndoStack();
            const int steps = stack->index();
            const auto selectedTime = [&]() -> std::optional<double> {
                const KeySelection& selection = view->getSelectedKeyFrames();
                if (selection.size() != 1 || selection.begin()->second.size() != 1) return std::nullopt;
                return selection.begin()->second.front()->key.getTime();
            };

            drag(view, key, key + QPointF(-60, 0));
            ASSERT_EQ(stack->index(), steps + 1);
            const double time = settled(mix)->getKeyFrames_mt_safe().rbegin()->getTime();
            EXPECT_LT(time, 28) << "the drag went the whole way";
            EXPECT_EQ(selectedTime(), std::optional<double>(time));
            if (draggedTo) {
                EXPECT_EQ(time, *draggedTo) << "as far as without an expression";
            }
            draggedTo = time;

            // The popup's second value moves the same key again.
            view->repaint();
            EditKeyFrameDialog* dialog = openPopup(view, view->toWidgetCoordinates(time, 0.8) + QPointF(12, 8));
            ASSERT_TRUE(dialog);
            dialog->onXSpinBoxValueChanged(22);
            dialog->onXSpinBoxValueChanged(24);
            QTest::keyClick(dialog, Qt::Key_Return);
            EXPECT_GE(settled(mix)->keyFrameIndex(24), 0);
            EXPECT_EQ(selectedTime(), std::optional<double>(24));
            EXPECT_EQ(stack->index(), steps + 2);

            stack->undo();
            stack->undo();
            EXPECT_GE(settled(mix)->keyFrameIndex(30), 0);
            EXPECT_EQ(selectedTime(), std::optional<double>(30));
            shown.node->destroyNode(true, false);
            app.settle();
        }
    });
    EXPECT_EQ(status, 0);
}

// The box around the selected keys stays through a scale or a move of them and through their undo and redo: putting a
// curve back, or a parameter with an expression, announces the keys going and coming meanwhile.
TEST(CurveKeyCommands, TheBoxOfTheSelectedKeysStaysThroughAScaleOrAMoveAndTheirUndo) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        for (const char* expression : {"", "curve(frame, 0) * 2"}) {
            SCOPED_TRACE(std::string("expression \"") + expression + "\"");
            const Shown shown = showMergeWithMixKeys(app);
            ASSERT_TRUE(shown.view);
            CurveWidget* view = shown.view;
            const auto mix = doubleKnob(shown.node, "mix");
            if (*expression) mix->setExpression(0, expression, false, false);
            view->selectAllKeyFrames();
            ASSERT_TRUE(view->isSelectedKeysBoxShown());
            const KeySelection keys = view->getSelectedKeyFrames();
            MoveKeysCommand::KeysToMoveMap moved;
            for (const SelectedKeyPtr& k : keys.begin()->second) moved[keys.begin()->first].push_back({k, false, false});
            const auto expectBoxAroundBoth = [&](const char* after) {
                const KeySelection& now = view->getSelectedKeyFrames();
                EXPECT_TRUE(now.size() == 1 && now.begin()->second.size() == 2) << after;
                EXPECT_TRUE(view->isSelectedKeysBoxShown()) << after;
            };
            QUndoStack* stack = view->getUndoStack();
            view->pushUndoCommand(new TransformKeysCommand(view, keys, 20, 0.5, 0, 0, 2, 1, true));
            expectBoxAroundBoth("the scale");
            view->beginEditGesture();
            view->pushUndoCommand(new MoveKeysCommand(view, moved, 5, 0, true));
            expectBoxAroundBoth("the move");
            stack->undo();
            expectBoxAroundBoth("the move's undo");
            stack->undo();
            expectBoxAroundBoth("the scale's undo");
            EXPECT_EQ(settled(mix)->keyFrameIndex(10), 0);
            stack->redo();
            expectBoxAroundBoth("the scale's redo");
            shown.node->destroyNode(true, false);
            app.settle();
        }
    });
    EXPECT_EQ(status, 0);
}

// A scale undone or redone while the user looks at another node's curves selects none of the keys it scaled: no box
// stands around keys that do not show, and no Delete reaches them.
TEST(CurveKeyCommands, AScaleUndoneOrRedoneSelectsNoKeyOfACurveTheViewHides) {
    withMergeShown([&](GuiApp& app, const Shown& shown, CurveWidget* view) {
        const auto mix = doubleKnob(shown.node, "mix");
        view->selectAllKeyFrames();
        view->pushUndoCommand(new TransformKeysCommand(view, view->getSelectedKeyFrames(), 20, 0.5, 0, 0, 2, 1, true));
        // Another node's row alone is selected: the view shows its curve, and no longer the scaled one.
        const Shown other = showMergeWithMixKeys(app);
        ASSERT_TRUE(other.view == view);
        QTreeWidget* tree = shown.editor->getTreeWidget();
        const auto otherRows = tree->findItems(QString::fromStdString(other.node->getLabel()), Qt::MatchExactly);
        ASSERT_FALSE(otherRows.isEmpty());
        tree->clearSelection();
        otherRows.front()->setSelected(true);
        std::vector<CurveGuiPtr> visible;
        view->getVisibleCurves(&visible);
        ASSERT_EQ(visible.size(), 1u);
        QUndoStack* stack = view->getUndoStack();
        for (const bool undo : {true, false}) {
            SCOPED_TRACE(undo ? "undo" : "redo");
            undo ? stack->undo() : stack->redo();
            for (const auto& entry : view->getSelectedKeyFrames())
                EXPECT_TRUE(entry.second.empty() || entry.first == visible.front());
            EXPECT_FALSE(view->isSelectedKeysBoxShown());
            view->deleteSelectedKeyFrames();
            EXPECT_EQ(settled(mix)->getKeyFramesCount(), 2);
        }
    });
}

/// A roto node shown in the curve editor, with a shape of two points drawn on it at frame 0.
struct ShownShape {
    Shown shown;
    RotoContextPtr context;
    BezierPtr shape;

    /// The x of the shape's second point at `time`.
    double pointAt(double time) const {
        double x = 0, y = 0;
        shape->getControlPointAtIndex(1)->getPositionAtTime(false, time, ViewIdx(0), &x, &y);
        return x;
    }
    std::set<double> keyTimes() const {
        std::set<double> times;
        shape->getKeyframeTimes(&times);
        return times;
    }
    /// The shape as a curve of the view.
    std::shared_ptr<BezierCPCurveGui> curve() const {
        return std::make_shared<BezierCPCurveGui>(shown.view, shape, context, "Bezier", Qt::white, 1);
    }
};

ShownShape showShape(GuiApp& app) {
    ShownShape s;
    s.shown = showNode(app, kPluginIdRoto, [](const NodePtr&) {});
    if (!s.shown.view || !s.shown.node->getRotoContext()) return s;
    s.context = s.shown.node->getRotoContext();
    s.shape = s.context->makeBezier(100, 100, "Bezier", 0, false);
    s.shape->addControlPoint(200, 100, 0);
    return s;
}

/// Keys of a shape scaled in time land whole where the scale puts them, each with its own shape, also where one
/// lands on the time that another leaves; a step that would land a key on one left out of the selection changes
/// nothing, as it would remove that key.
TEST(CurveKeyCommands, AShapesKeysScaledInTimeKeepTheirShapesAndRemoveNoKey) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const ShownShape drawn = showShape(app);
        ASSERT_TRUE(drawn.shape);
        const Shown& shown = drawn.shown;
        // The shape has a key at 0, where it was drawn; the second point stands further right on each later key.
        for (const double time : {5., 10., 20.}) {
            drawn.shape->setKeyframe(time);
            drawn.shape->movePointByIndex(1, time, time, 0);
        }
        const auto pointAt = [&](double time) { return drawn.pointAt(time); };
        const auto keyTimes = [&] { return drawn.keyTimes(); };
        ASSERT_EQ(keyTimes(), (std::set<double>{0, 5, 10, 20}));
        const double at5 = pointAt(5), at10 = pointAt(10), at20 = pointAt(20);
        ASSERT_LT(at5, at10);
        ASSERT_LT(at10, at20);
        const auto item = drawn.curve();
        const auto select = [&](std::initializer_list<double> times) {
            KeySelection keys;
            for (const double time : times)
                keys[item].push_back(std::make_shared<SelectedKey>(item, KeyFrame(time, 1.), false, KeyFrame(), false,
                                                                   KeyFrame()));
            return keys;
        };
        QUndoStack* stack = shown.view->getUndoStack();

        // 10 and 20 scaled by 2 about 0: 10 goes to where 20 was, 20 to 40.
        shown.view->pushUndoCommand(new TransformKeysCommand(shown.view, select({10, 20}), 0, 0, 0, 0, 2, 1, true));
        EXPECT_EQ(keyTimes(), (std::set<double>{0, 5, 20, 40}));
        EXPECT_EQ(pointAt(20), at10) << "the key from 10";
        EXPECT_EQ(pointAt(40), at20) << "the key from 20";
        stack->undo();
        EXPECT_EQ(keyTimes(), (std::set<double>{0, 5, 10, 20}));
        EXPECT_EQ(pointAt(10), at10);
        EXPECT_EQ(pointAt(20), at20);

        // The same the other way: 10 and 20 scaled by a half about 0 would put 10 on 5, where a key left out stands.
        const int steps = stack->index();
        shown.view->pushUndoCommand(new TransformKeysCommand(shown.view, select({10, 20}), 0, 0, 0, 0, 0.5, 1, true));
        EXPECT_EQ(keyTimes(), (std::set<double>{0, 5, 10, 20})) << "the key at 5 stays";
        EXPECT_EQ(pointAt(5), at5);
        EXPECT_EQ(pointAt(10), at10);
        EXPECT_EQ(pointAt(20), at20);
        EXPECT_LE(stack->index(), steps + 1);
    });
    EXPECT_EQ(status, 0);
}

/// The keys of a shape's keyframe curve hold the shape's own interpolations: the view's interpolation entries set each
/// of them, smooth too, and an entry asking for the one held leaves no step.
TEST(CurveKeyCommands, AShapesKeysTakeEveryInterpolationTheViewSets) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const ShownShape drawn = showShape(app);
        ASSERT_TRUE(drawn.shape);
        CurveWidget* view = drawn.shown.view;
        drawn.shape->setKeyframe(10);
        drawn.shape->setKeyframe(20);
        const auto interpolations = [&] {
            std::list<std::pair<double, KeyframeTypeEnum>> keys;
            drawn.shape->getKeyframeTimesAndInterpolation(&keys);
            std::vector<KeyframeTypeEnum> types;
            for (const auto& key : keys) types.push_back(key.second);
            return types;
        };
        const auto all = [](KeyframeTypeEnum type) { return std::vector<KeyframeTypeEnum>(3, type); };
        ASSERT_EQ(interpolations().size(), 3u);
        const std::vector<KeyframeTypeEnum> first = interpolations();
        const auto item = drawn.curve();
        view->addCurveAndSetColor(item);
        item->setVisible(true);
        QUndoStack* stack = view->getUndoStack();
        const struct {
            const char* entry;
            void (CurveWidget::*slot)();
            KeyframeTypeEnum type;
        } entries[] = {
            {"smooth", &CurveWidget::smoothForSelectedKeyFrames, eKeyframeTypeSmooth},
            {"constant", &CurveWidget::constantInterpForSelectedKeyFrames, eKeyframeTypeConstant},
            {"smooth again", &CurveWidget::smoothForSelectedKeyFrames, eKeyframeTypeSmooth},
            {"linear", &CurveWidget::linearInterpForSelectedKeyFrames, eKeyframeTypeLinear},
        };
        for (const auto& e : entries) {
            SCOPED_TRACE(e.entry);
            const std::vector<KeyframeTypeEnum> before = interpolations();
            view->selectAllKeyFrames();
            const int steps = stack->index();
            (view->*e.slot)();
            EXPECT_EQ(interpolations(), all(e.type));
            EXPECT_EQ(stack->index(), steps + (before == all(e.type) ? 0 : 1));
            view->selectAllKeyFrames();
            (view->*e.slot)();
            EXPECT_EQ(stack->index(), steps + (before == all(e.type) ? 0 : 1)) << "held already";
            if (stack->index() == steps) continue;
            stack->undo();
            EXPECT_EQ(interpolations(), before);
            stack->redo();
        }
        while (stack->canUndo()) stack->undo();
        EXPECT_EQ(interpolations(), first);
        view->removeCurve(item.get());
    });
    EXPECT_EQ(status, 0);
}

TEST(CurveKeyCommands, AShapesKeysComeBackWithTheirShapeWhenARemoveAnAddOverThemOrAScaleIsUndone) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const ShownShape drawn = showShape(app);
        ASSERT_TRUE(drawn.shape);
        const Shown& shown = drawn.shown;
        const BezierPtr& shape = drawn.shape;
        shape->setKeyframe(5);
        shape->setKeyframe(15);
        shape->movePointByIndex(1, 15, 50, 0);  // the second point is at x 250 on the key at 15 only
        const auto pointAt15 = [&] { return drawn.pointAt(15); };
        const auto keyTimes = [&] { return drawn.keyTimes(); };
        ASSERT_EQ(pointAt15(), 250.);
        const std::set<double> before = keyTimes();
        ASSERT_EQ(before.count(15.), 1u);
        const auto item = drawn.curve();
        shown.view->pushUndoCommand(new RemoveKeysCommand(shown.view, {{item, {KeyFrame(15, 1.)}}}));
        EXPECT_EQ(keyTimes().count(15.), 0u);
        shown.view->getUndoStack()->undo();
        EXPECT_EQ(keyTimes(), before);
        EXPECT_EQ(pointAt15(), 250.) << "the removed key's shape comes back";
        // A key pasted onto the shape's key at 15, then undone, leaves that key as it was.
        shown.view->pushUndoCommand(new AddKeysCommand(shown.view, item, {KeyFrame(15, 1.)}));
        shown.view->getUndoStack()->undo();
        EXPECT_EQ(keyTimes(), before);
        EXPECT_EQ(pointAt15(), 250.);
        // The key at 15 scaled in time about 5 by a third, then undone: back on its frame with its shape.
        KeySelection keys;
        keys[item].push_back(std::make_shared<SelectedKey>(item, KeyFrame(15, 2.), true, KeyFrame(5, 1.), false,
                                                           KeyFrame()));
        shown.view->pushUndoCommand(new TransformKeysCommand(shown.view, keys, 5, 0, 0, 0, 1. / 3, 1, true));
        EXPECT_EQ(keyTimes().count(15.), 0u);
        shown.view->getUndoStack()->undo();
        EXPECT_EQ(keyTimes(), before);
        EXPECT_EQ(pointAt15(), 250.);

        // Each edit, then the point moved at the key the edit left, as the viewer moves it: the edit's undo takes
        // the key back and keeps the point where the viewer put it.
        const auto keyAt15 = [&] {
            KeySelection selection;
            selection[item].push_back(std::make_shared<SelectedKey>(item, KeyFrame(15, 1.), true, KeyFrame(5, 0.),
                                                                    false, KeyFrame()));
            return selection;
        };
        const auto pointAt = [&](double time) { return drawn.pointAt(time); };
        const std::vector<std::pair<const char*, std::function<QUndoCommand*()>>> edits = {
            {"move",
             [&] {
                 MoveKeysCommand::KeysToMoveMap moves;
                 MoveKeysCommand::KeyToMove record;
                 record.key = keyAt15()[item].front();
                 moves[item].push_back(record);
                 return new MoveKeysCommand(shown.view, moves, 5, 0, true);
             }},
            {"scale", [&] { return new TransformKeysCommand(shown.view, keyAt15(), 5, 0, 0, 0, 1.5, 1, true); }},
        };
        std::set<double> moved = before;
        moved.erase(15.);
        moved.insert(20.);
        for (const auto& [name, make] : edits) {
            SCOPED_TRACE(name);
            shown.view->beginEditGesture();
            shown.view->pushUndoCommand(make());
            ASSERT_EQ(keyTimes(), moved);
            shape->movePointByIndex(1, 20, 30, 0);
            ASSERT_EQ(pointAt(20), 280.);
            shown.view->getUndoStack()->undo();
            EXPECT_EQ(keyTimes(), before);
            EXPECT_EQ(pointAt(15), 280.) << "the viewer's edit is kept";
            shape->movePointByIndex(1, 15, 250. - pointAt(15), 0);
            // The point moved at another key between the undo and the redo: the undo of the redo keeps that too.
            const double at5 = pointAt(5);
            shape->movePointByIndex(1, 5, 30, 0);
            shown.view->getUndoStack()->redo();
            EXPECT_EQ(keyTimes(), moved);
            shown.view->getUndoStack()->undo();
            EXPECT_EQ(keyTimes(), before);
            EXPECT_EQ(pointAt(15), 250.);
            EXPECT_EQ(pointAt(5), at5 + 30) << "the viewer's edit between the undo and the redo is kept";
            shape->movePointByIndex(1, 5, -30, 0);
        }

        // The key moved, then the shape keyed by the viewer where the key stood: the undo takes that frame back for
        // the moved key, and the redo gives it back to the viewer's key, so that undo and redo go between the same
        // two shapes.
        const auto editThenKeyAt15 = [&](const std::function<QUndoCommand*()>& make) {
            shown.view->beginEditGesture();
            shown.view->pushUndoCommand(make());
            EXPECT_EQ(keyTimes(), moved);
            shape->setKeyframe(15);
            shape->movePointByIndex(1, 15, 70, 0);
        };
        editThenKeyAt15(edits.front().second);
        const std::set<double> keyedElsewhere = keyTimes();
        ASSERT_EQ(keyedElsewhere.size(), before.size() + 1);
        const double viewers = pointAt(15);
        // Two rounds of an undo followed by `undone`, then a redo followed by `redone`.
        const auto undoAndRedoTwice = [&](const std::function<void()>& undone, const std::function<void()>& redone) {
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round);
                shown.view->getUndoStack()->undo();
                undone();
                shown.view->getUndoStack()->redo();
                redone();
            }
        };
        undoAndRedoTwice(
            [&] {
                EXPECT_EQ(keyTimes(), before);
                EXPECT_EQ(pointAt(15), 250.) << "the moved key is back";
            },
            [&] {
                EXPECT_EQ(keyTimes(), keyedElsewhere);
                EXPECT_EQ(pointAt(15), viewers) << "and the viewer's key with the redo";
                EXPECT_EQ(pointAt(20), 250.);
            });
        shown.view->getUndoStack()->undo();
        shape->movePointByIndex(1, 15, 250. - pointAt(15), 0);

        // The key scaled, then the shape keyed by the viewer where the key stood: the undo, which would land the key
        // on the viewer's, leaves it where the scale put it, and so does the redo, which scales it no further.
        editThenKeyAt15(edits.back().second);
        // An undo, then a redo, each followed by `check`.
        const auto undoThenRedo = [&](const std::function<void()>& check) {
            for (const bool undo : {true, false}) {
                SCOPED_TRACE(undo ? "undo" : "redo");
                if (undo) {
                    shown.view->getUndoStack()->undo();
                } else {
                    shown.view->getUndoStack()->redo();
                }
                check();
            }
        };
        undoThenRedo([&] {
            EXPECT_EQ(keyTimes(), keyedElsewhere);
            EXPECT_EQ(pointAt(15), viewers);
            EXPECT_EQ(pointAt(20), 250.);
        });
        shape->removeKeyframe(15);
        shown.view->getUndoStack()->undo();
        ASSERT_EQ(keyTimes(), before);

        // The key removed, then the shape keyed by the viewer where it stood: the undo brings the removed key back,
        // and the redo the viewer's.
        shown.view->pushUndoCommand(new RemoveKeysCommand(shown.view, {{item, {KeyFrame(15, 1.)}}}));
        shape->setKeyframe(15);
        shape->movePointByIndex(1, 15, 70, 0);
        const double viewersKey = pointAt(15);
        ASSERT_NE(viewersKey, 250.);
        const auto keysAsBeforeWith15At = [&](double x) {
            EXPECT_EQ(keyTimes(), before);
            EXPECT_EQ(pointAt(15), x);
        };
        undoAndRedoTwice([&] { keysAsBeforeWith15At(250.); }, [&] { keysAsBeforeWith15At(viewersKey); });
        shown.view->getUndoStack()->undo();
        ASSERT_EQ(pointAt(15), 250.);

        // A key added, then its shape changed by the viewer: the undo takes the key, and the redo brings it back as
        // the viewer left it.
        shown.view->pushUndoCommand(new AddKeysCommand(shown.view, item, {KeyFrame(25, 1.)}));
        shape->movePointByIndex(1, 25, 70, 0);
        const double viewersAdded = pointAt(25);
        std::set<double> added = before;
        added.insert(25.);
        undoAndRedoTwice([&] { EXPECT_EQ(keyTimes(), before); },
                         [&] {
                             EXPECT_EQ(keyTimes(), added);
                             EXPECT_EQ(pointAt(25), viewersAdded) << "the viewer's edit comes back with the redo";
                         });
        shown.view->getUndoStack()->undo();
        ASSERT_EQ(keyTimes(), before);

        // The key moved, then removed by the viewer: the undo has no key to take back, and makes none.
        shown.view->beginEditGesture();
        shown.view->pushUndoCommand(edits.front().second());
        shape->removeKeyframe(20);
        const std::set<double> removedElsewhere = keyTimes();
        undoThenRedo([&] { EXPECT_EQ(keyTimes(), removedElsewhere); });

        // A shape without keys takes its first one from a key added on its curve.
        shape->removeAnimation();
        ASSERT_TRUE(keyTimes().empty());
        {
            ModalWatcher watcher(app);
            shown.view->addKey(item, 7, item->evaluate(false, 7));
            EXPECT_TRUE(watcher.messages.empty()) << watcher.messages.front().toStdString();
        }
        EXPECT_EQ(keyTimes(), (std::set<double>{7}));
    });
    EXPECT_EQ(status, 0);
}

/// Wheel notches of the X server over the view, as a mouse gives them: the toolkit turns one with Alt held into a
/// horizontal one.
TEST(CurveViewInput, RealWheelNotchesZoomBothAxesTheTimeAxisWithControlAndTheValuesWithControlAndAlt) {
    withMergeShown([&](GuiApp&, const Shown&, CurveWidget* view) {
        const QPoint middle = view->mapToGlobal(view->rect().center());
        xdotool({"mousemove", QString::number(middle.x()), QString::number(middle.y())});
        const double notch = std::pow(1.00152, 120);
        // The factor by which one notch up scales each axis, in pixels per unit.
        struct Case {
            QStringList keys;
            double time, values;
        };
        const Case cases[] = {{{}, notch, notch}, {{"ctrl"}, notch, 1.}, {{"ctrl", "alt"}, 1., notch}};
        for (const Case& c : cases) {
            double left, bottom, zoom, aspect;
            view->getProjection(&left, &bottom, &zoom, &aspect);
            QStringList arguments;
            for (const QString& key : c.keys) arguments << "keydown" << key;
            arguments << "click" << "4";
            for (const QString& key : c.keys) arguments << "keyup" << key;
            xdotool(arguments);
            double left2 = left, bottom2 = bottom, zoom2 = zoom, aspect2 = aspect;
            GuiApp::waitFor(
                [&] {
                    view->getProjection(&left2, &bottom2, &zoom2, &aspect2);
                    return zoom2 != zoom || aspect2 != aspect;
                },
                3000);
            const std::string keys = c.keys.join('+').toStdString();
            EXPECT_NEAR(zoom2 * aspect2 / (zoom * aspect), c.time, 1e-9) << keys;
            EXPECT_NEAR(zoom2 / zoom, c.values, 1e-9) << keys;
        }
    });
}

/// A band or a select all that catches no key shows no box, whose cross would then take the clicks meant for the
/// keys around the origin.
TEST(CurveViewInput, ABandOrASelectAllThatCatchesNoKeyLeavesNoBox) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Shown shown = showBlurWithSizeKeys(app, {{0, 0., 0}, {20, 5., 0}, {10, 2., 1}, {30, 3., 1}});
        ASSERT_TRUE(shown.view);
        CurveWidget* view = shown.view;
        std::vector<CurveGuiPtr> visible;
        view->getVisibleCurves(&visible);
        ASSERT_EQ(visible.size(), 2u);
        // A band over an empty corner, far from both curves.
        const QPointF from = view->toWidgetCoordinates(25, 0.5);
        drag(view, from, from + QPointF(12, 8));
        EXPECT_FALSE(view->isSelectedKeysBoxShown()) << "no key, no box";
        const QPointF origin = view->toWidgetCoordinates(0., 0.);
        mouse(view, QEvent::MouseButtonPress, origin, Qt::LeftButton, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, origin, Qt::LeftButton, Qt::NoButton);
        std::vector<double> selected;
        for (const auto& entry : view->getSelectedKeyFrames())
            for (const SelectedKeyPtr& key : entry.second) selected.push_back(key->key.getTime());
        EXPECT_EQ(selected, std::vector<double>{0.}) << "the click on the key at the origin selects it";
        // Select all with no curve shown.
        view->showCurvesAndHideOthers({});
        view->selectAllKeyFrames();
        EXPECT_TRUE(view->getSelectedKeyFrames().empty());
        EXPECT_FALSE(view->isSelectedKeysBoxShown());
    });
    EXPECT_EQ(status, 0);
}

/// A key's texts are drawn only while it is the one selected key: with two selected, the place of a text is empty
/// space, where a double click opens nothing and a press starts a band.
TEST(CurveViewInput, TheTextsOfAKeyReactOnlyWhileTheyAreDrawn) {
    withMergeShown([&](GuiApp&, const Shown&, CurveWidget* view) {
        const QPointF first = view->toWidgetCoordinates(10, 0.2), second = view->toWidgetCoordinates(30, 0.8);
        mouse(view, QEvent::MouseButtonPress, first, Qt::LeftButton, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, first, Qt::LeftButton, Qt::NoButton);
        mouse(view, QEvent::MouseButtonPress, second, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        mouse(view, QEvent::MouseButtonRelease, second, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
        ASSERT_EQ(view->getSelectedKeyFrames().size(), 1u);
        ASSERT_EQ(view->getSelectedKeyFrames().begin()->second.size(), 2u);
        const QPointF text = first + QPointF(12, 8);
        EXPECT_FALSE(openPopup(view, text)) << "no text is drawn there";
        mouse(view, QEvent::MouseButtonPress, text, Qt::LeftButton, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, text, Qt::LeftButton, Qt::NoButton);
        EXPECT_TRUE(view->getSelectedKeyFrames().empty() || view->getSelectedKeyFrames().begin()->second.empty())
            << "the press is one in empty space";
        // Alone, the key shows its text, which opens the popup.
        mouse(view, QEvent::MouseButtonPress, first, Qt::LeftButton, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, first, Qt::LeftButton, Qt::NoButton);
        EditKeyFrameDialog* dialog = openPopup(view, text);
        ASSERT_TRUE(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
}

/// A press soon after a click at the same place comes as a double-click: on a key it still grabs the key, and the
/// drag that follows moves it.
TEST(CurveViewInput, APressSoonAfterAClickStillGrabsTheKeyUnderIt) {
    withMergeShown([&](GuiApp&, const Shown& shown, CurveWidget* view) {
        QUndoStack* stack = shown.editor->getUndoStack();
        const int before = stack->index();
        const QPointF at = clickKey(view, 30, 0.8);
        mouse(view, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        const QPointF to = view->toWidgetCoordinates(34, 0.8);
        for (int i = 1; i <= 8; ++i)
            mouse(view, QEvent::MouseMove, at + (to - at) * (i / 8.), Qt::NoButton, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        EXPECT_TRUE(view->findChildren<EditKeyFrameDialog*>().isEmpty()) << "a key under the pointer opens no popup";
        const CurveSnapshot keys = snapshot(settled(doubleKnob(shown.node, "mix")));
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(std::get<0>(keys[0]), 10.);
        EXPECT_NEAR(std::get<0>(keys[1]), 34., 0.5) << "the key follows the drag";
        EXPECT_DOUBLE_EQ(std::get<1>(keys[1]), 0.8);
        EXPECT_EQ(stack->index(), before + 1);
    });
}

TEST(CurveViewInput, MenuWheelRubberBandScrubAndPredefinedExpressions) {
    withMergeShown([&](GuiApp& app, const Shown& shown, CurveWidget* view) {
        app.save(app.firstInstance()->getGui()->grab().toImage(), "curve_editor_in_window");

        // The context menu of the panel's view, with its "Predefined" submenu.
        view->priv().createMenu();
        QStringList titles;
        for (QAction* action : view->priv().rightClickMenu->actions()) titles << action->text();
        EXPECT_EQ(titles, QStringList({"File", "Edit", "Interpolation", "View", "Predefined", "Options"}));

        // "Update on mouse release only" turns the preference over, and the next start finds it so.
        const SettingsPtr& settings = appPTR->getCurrentSettings();
        for (int i = 0; i < 2; ++i) {
            const bool before = settings->getRenderOnEditingFinishedOnly();
            view->onUpdateOnPenUpActionTriggered();
            EXPECT_NE(settings->getRenderOnEditingFinishedOnly(), before);
            settings->restoreAllSettings();  // as the next start reads them
            EXPECT_NE(settings->getRenderOnEditingFinishedOnly(), before) << "kept in the settings store";
        }

        // One wheel notch zooms both axes by 1.00152^120 about the pointer.
        double left, bottom, zoom, aspect;
        view->getProjection(&left, &bottom, &zoom, &aspect);
        const QPointF at(300, 200);
        const QPointF under = view->toZoomCoordinates(at.x(), at.y());
        QWheelEvent wheel(at, view->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        double left2, bottom2, zoom2, aspect2;
        view->getProjection(&left2, &bottom2, &zoom2, &aspect2);
        EXPECT_NEAR(zoom2 / zoom, std::pow(1.00152, 120), 1e-9);
        EXPECT_EQ(aspect2, aspect);
        const QPointF stays = view->toZoomCoordinates(at.x(), at.y());
        EXPECT_NEAR(stays.x(), under.x(), 1e-9);
        EXPECT_NEAR(stays.y(), under.y(), 1e-9);
        view->frameAll();

        // A rubber band that catches no key leaves nothing for Backspace to delete: no step.
        const int before = view->getUndoStack()->index();
        drag(view, QPointF(5, 5), QPointF(25, 25));
        ASSERT_FALSE(view->getSelectedKeyFrames().empty()) << "an entry for each curve the band went over";
        QTest::keyClick(view, Qt::Key_Backspace);
        EXPECT_EQ(view->getUndoStack()->index(), before);

        // A rubber band around both keys selects them and shows their box at the release.
        const QPointF a = view->toWidgetCoordinates(10, 0.2), b = view->toWidgetCoordinates(30, 0.8);
        drag(view, QPointF(a.x() - 10, a.y() + 10), QPointF(b.x() + 10, b.y() - 10));
        ASSERT_EQ(view->getSelectedKeyFrames().size(), 1u);
        EXPECT_EQ(view->getSelectedKeyFrames().begin()->second.size(), 2u);
        EXPECT_TRUE(view->isSelectedKeysBoxShown());
        view->repaint();
        app.save(view->grabFramebuffer(), "curve_rubber_band_box");

        // The current-frame triangle at the bottom drags the time line to the truncated time under the pointer.
        const TimeLinePtr timeline = app.firstInstance()->getTimeLine();
        const QPointF triangle(view->toWidgetCoordinates(timeline->currentFrame(), 0).x(), view->height() - 3);
        const QPointF target = view->toWidgetCoordinates(17.6, 0);
        drag(view, triangle, QPointF(target.x(), view->height() - 3));
        EXPECT_EQ(timeline->currentFrame(), 17);
        {
            // Zoomed out as far as the view goes, a pixel spans a hundred million frames: the drag goes as far as
            // frame numbers go, and the same way as the pointer.
            double left, bottom, zoom, aspect;
            view->getProjection(&left, &bottom, &zoom, &aspect);
            view->setProjection(17 - 100 * (1e8 / zoom), bottom, zoom, 1e-8 / zoom);
            view->repaint();
            const QPointF far(view->toWidgetCoordinates(17, 0).x(), view->height() - 3);
            drag(view, far, far + QPointF(60, 0));
            EXPECT_GT(timeline->currentFrame(), 17);
            // By the last frame numbers, the drag goes to the frame under the pointer and stops on the last.
            timeline->seekFrame(2147483600, false, nullptr, eTimelineChangeReasonOtherSeek);
            view->centerOn(2147483590., 2147483660., -0.5, 1.5);
            view->repaint();
            const QPointF late(view->toWidgetCoordinates(2147483600, 0).x(), view->height() - 3);
            drag(view, late, QPointF(view->toWidgetCoordinates(2147483620.4, 0).x(), view->height() - 3));
            EXPECT_EQ(timeline->currentFrame(), 2147483620);
            drag(view, QPointF(view->toWidgetCoordinates(2147483620, 0).x(), view->height() - 3),
                 QPointF(view->toWidgetCoordinates(2147483655, 0).x(), view->height() - 3));
            EXPECT_EQ(timeline->currentFrame(), 2147483647);
            view->setProjection(left, bottom, zoom, aspect);
            timeline->seekFrame(17, false, nullptr, eTimelineChangeReasonOtherSeek);
            view->repaint();
        }

        // Negate on the selected curve puts its expression on the parameter, undoably.
        const auto mix = doubleKnob(shown.node, "mix");
        std::vector<CurveGuiPtr> visible;
        view->getVisibleCurves(&visible);
        ASSERT_EQ(visible.size(), 1u);
        shown.editor->setSelectedCurve(visible.front());
        view->negateSelectedCurve();
        EXPECT_EQ(mix->getExpression(0), "-curve(frame, 0)");
        view->reverseSelectedCurve();
        EXPECT_EQ(mix->getExpression(0), "curve(-frame, 0)");
        view->getUndoStack()->undo();
        EXPECT_EQ(mix->getExpression(0), "-curve(frame, 0)");
        // Loop asks for its frames in a dialog of two frame parameters; a last frame before the first is refused.
        for (const auto& [first, last, expected] : {std::tuple{1, 10, "curve(((frame - 1) % (10 - 1 + 1)) + 1, 0)"},
                                                    std::tuple{10, 1, "curve(((frame - 1) % (10 - 1 + 1)) + 1, 0)"}}) {
            SCOPED_TRACE(std::to_string(first) + " to " + std::to_string(last));
            ModalWatcher watcher(app, [first = first, last = last](QWidget* modal) {
                auto* dialog = qobject_cast<Scripting::PyModalDialog*>(modal);
                if (!dialog) return;
                const std::unique_ptr<Scripting::Param> firstFrame(dialog->getParam("firstFrame"));
                const std::unique_ptr<Scripting::Param> lastFrame(dialog->getParam("lastFrame"));
                auto* f = dynamic_cast<Scripting::IntParam*>(firstFrame.get());
                auto* l = dynamic_cast<Scripting::IntParam*>(lastFrame.get());
                if (f && l) {
                    f->setValue(first);
                    l->setValue(last);
                }
                dialog->accept();
            });
            view->loopSelectedCurve();
            EXPECT_EQ(mix->getExpression(0), expected);
            EXPECT_EQ(watcher.messages.size(), first <= last ? 0u : 1u);
        }
        // A roto item's curve has no widget: negate sets the expression on its parameter, as on a node's, in one
        // step, and the bar shows its result.
        CreateNodeArgs rotoArgs(kPluginIdRoto,
                                std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
        const NodePtr roto = app.firstInstance()->createNode(rotoArgs);
        const BezierPtr shape = roto->getRotoContext()->makeBezier(100, 100, "Bezier", 0, false);
        const KnobDoublePtr opacity = shape->getOpacityKnob();
        opacity->setValueAtTime(5, 0.5, ViewSpec::all(), 0);
        auto rotoCurve = std::make_shared<KnobCurveGui>(view, opacity->getCurve(ViewSpec(0), 0, true), opacity,
                                                        roto->getRotoContext(), 0, "opacity", Qt::white, 1);
        shown.editor->setSelectedCurve(rotoCurve);
        const int steps = view->getUndoStack()->index();
        view->negateSelectedCurve();
        EXPECT_EQ(opacity->getExpression(0), "-curve(frame, 0)");
        EXPECT_EQ(shown.editor->getResultLabel()->text(), "= -0.5");
        EXPECT_EQ(view->getUndoStack()->index(), steps + 1);
    });
}

}  // namespace
}  // namespace Ombrix::Test
