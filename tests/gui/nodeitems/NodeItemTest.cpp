#include <QAbstractButton>
#include <QUndoStack>
#include <QColorDialog>
#include <QFile>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QSignalSpy>
#include <QToolTip>
#include <algorithm>
#include <functional>
#include <limits>
#include <tuple>

#include <QUndoGroup>
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/base/time/TimeLine.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobTable.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/InspectorNode.h"
#include "engine/node/NodeMetadata.h"
#include "engine/node/UndoCommand.h"
#include "engine/node/graph/NodeHash.h"
#include "engine/project/Project.h"
#include "engine/scripting/Effect.h"
#include "engine/serialization/NodeSerialization.h"
#include "gui/dialogs/PreviewThread.h"
#include "gui/knobs/KnobGui.h"
#include "gui/nodegraph/BackdropGui.h"
#include "gui/nodegraph/ConnectCommand.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/ExpressionReads.h"
#include "gui/nodegraph/LinkArrow.h"
#include "gui/nodegraph/LoadNodePresetsCommand.h"
#include "gui/nodegraph/RenameNodeUndoRedoCommand.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/ProjectGuiSerialization.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/GuiScale.h"
#include "tests/gui/nodegraph/GraphFixture.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {

namespace {

class NodeItems : public GraphFixture {};

}  // namespace

/// An error or a warning shown on a node with a stream issue takes the tip while it stands; once it is cleared, the
/// tip tells of the stream issue again, until that too is cleared.
TEST_F(NodeItems, ClearingAMessageGivesTheTipBackToTheStreamIssueThatStillStands) {
    const NodePtr gain = createNode("test.Gain", 300, 100);
    const NodeGuiPtr item = itemOf(gain);
    for (const MessageTypeEnum type : {eMessageTypeError, eMessageTypeWarning}) {
        gain->setStreamWarning(Node::eStreamWarningFrameRate, "The frame rates differ.");
        QApplication::processEvents();
        EXPECT_TRUE(item->toolTip().contains("The frame rates differ.")) << item->toolTip().toStdString();

        gain->setPersistentMessage(type, "The input has no image");
        QApplication::processEvents();
        EXPECT_TRUE(item->toolTip().contains("The input has no image")) << item->toolTip().toStdString();

        gain->clearPersistentMessage(false);
        QApplication::processEvents();
        EXPECT_TRUE(item->getPersistentMessageLabel().isEmpty()) << type;
        EXPECT_TRUE(item->toolTip().contains("The frame rates differ.")) << type << item->toolTip().toStdString();

        gain->clearStreamWarning(Node::eStreamWarningFrameRate);
        QApplication::processEvents();
        EXPECT_TRUE(item->toolTip().isEmpty()) << type << item->toolTip().toStdString();
    }
}

TEST_F(NodeItems, AnErrorShowsItsLabelHaloAndMessageAndADisabledNodeIsCrossed) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 300, 100);
    const NodePtr other = createNode("test.Gain", 500, 100);
    graph()->clearSelection();
    const NodeGuiPtr item = itemOf(gain);
    EXPECT_TRUE(item->getPersistentMessageLabel().isEmpty());
    EXPECT_FALSE(item->getStateIndicatorColor().isValid());

    gain->setPersistentMessage(eMessageTypeError, "The input has no image");
    QApplication::processEvents();
    EXPECT_EQ(item->getPersistentMessageLabel(), "ERROR");
    EXPECT_EQ(item->getStateIndicatorColor(), QColor(128, 0, 0));
    EXPECT_TRUE(item->toolTip().contains("The input has no image")) << item->toolTip().toStdString();

    other->setPersistentMessage(eMessageTypeWarning, "Careful");
    QApplication::processEvents();
    EXPECT_EQ(itemOf(other)->getPersistentMessageLabel(), "WARNING");
    EXPECT_EQ(itemOf(other)->getStateIndicatorColor(), QColor(80, 180, 0));

    ramp->setNodeDisabled(true);
    QApplication::processEvents();
    EXPECT_TRUE(itemOf(ramp)->isDisabledCrossVisible());
    screenshot("node_states");

    gain->clearPersistentMessage(false);
    ramp->setNodeDisabled(false);
    QApplication::processEvents();
    EXPECT_TRUE(item->getPersistentMessageLabel().isEmpty());
    EXPECT_FALSE(item->getStateIndicatorColor().isValid());
    EXPECT_TRUE(item->toolTip().isEmpty());
    EXPECT_FALSE(itemOf(ramp)->isDisabledCrossVisible());

    // A selected node shows white whatever its message.
    gain->setPersistentMessage(eMessageTypeError, "Again");
    graph()->selectNode(item, false);
    QApplication::processEvents();
    EXPECT_EQ(item->getStateIndicatorColor(), QColor(Qt::white));
}

TEST_F(NodeItems, ANodeOutsideItsLifetimeIsCrossedWhateverItsDisabledValue) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 300);
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    const auto range = std::dynamic_pointer_cast<KnobInt>(gain->getKnobByName("nodeLifeTime"));
    const auto enabled = std::dynamic_pointer_cast<KnobBool>(gain->getKnobByName("enableNodeLifeTime"));
    ASSERT_TRUE(range && enabled);
    range->setValue(10, ViewSpec::all(), 0);
    range->setValue(20, ViewSpec::all(), 1);
    enabled->setValue(true);
    const TimeLinePtr timeline = app()->getTimeLine();
    const auto crossedAt = [&](int frame) {
        timeline->seekFrame(frame, false, nullptr, eTimelineChangeReasonUserSeek);
        for (int i = 0; i < 50; ++i) QApplication::processEvents();
        return itemOf(gain)->isDisabledCrossVisible();
    };
    EXPECT_TRUE(crossedAt(9));
    EXPECT_FALSE(crossedAt(15));
    EXPECT_TRUE(crossedAt(21));
    gain->setNodeDisabled(true);
    EXPECT_TRUE(crossedAt(15)) << "disabled";
}

/// The render states are refreshed every few hundred milliseconds and each node then draws itself again only where
/// what it shows changed: each change of what a node or its input arrow shows still draws that item again, by then,
/// and a node far from it stays as drawn.
TEST_F(NodeItems, EachChangeOfANodesStateDrawsItsItemAgainAndNoOther) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 300);
    const NodePtr far = createNode("test.Gain", 900, 900);
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    graph()->clearSelection();
    const NodeGuiPtr item = itemOf(gain);
    Edge* input = item->getInputArrow(0);
    ASSERT_TRUE(input);
    const auto amount = std::dynamic_pointer_cast<KnobDouble>(gain->getKnobByName("amount"));
    const KnobBoolPtr disabled = gain->getDisabledKnob();
    ASSERT_TRUE(amount && disabled);
    const double frame = app()->getTimeLine()->currentFrame();
    QGraphicsItem* const box = item.get();
    const std::tuple<const char*, QGraphicsItem*, bool, std::function<void()>> changes[] = {
        {"the node starts rendering", box, true, [&] { ASSERT_TRUE(gain->notifyRenderingStarted()); }},
        {"it is selected while it renders", box, true, [&] { graph()->selectNode(item, false); }},
        {"it stops rendering", box, true, [&] { gain->notifyRenderingEnded(); }},
        {"it is deselected", box, true, [&] { graph()->clearSelection(); }},
        {"its input starts rendering", input, true, [&] { ASSERT_TRUE(gain->notifyInputNIsRendering(0)); }},
        {"its input stops rendering", input, true, [&] { gain->notifyInputNIsFinishedRendering(0); }},
        {"it gets an error", box, true, [&] { gain->setPersistentMessage(eMessageTypeError, "The input has no image"); }},
        {"the error is cleared", box, true, [&] { gain->clearPersistentMessage(false); }},
        {"it is disabled", box, true, [&] { disabled->setValue(true); }},
        {"it is enabled", box, true, [&] { disabled->setValue(false); }},
        {"a key disables it here", box, true, [&] { disabled->setValueAtTime(frame, true, ViewSpec::all(), 0); }},
        {"its key enables it again", box, true, [&] { disabled->setValueAtTime(frame, false, ViewSpec::all(), 0); }},
        {"an expression reads another node",
         box, false, [&] { amount->setExpression(0, "thisGroup." + ramp->getScriptName() + ".amount.get()", false, true); }},
        {"the expression is cleared", box, false, [&] { amount->clearExpression(0, true); }},
        {"a merge hint points at it", box, true, [&] { item->setMergeHintActive(true); }},
        {"the hint goes", box, true, [&] { item->setMergeHintActive(false); }},
    };
    QGraphicsScene* scene = graph()->scene();
    for (const auto& [what, drawn, alone, change] : changes) {
        GuiApp::settle();
        const SceneChanges seen(scene);
        change();
        graph()->onRefreshNodesRenderStateTimerTimeout();
        GuiApp::settle();
        EXPECT_TRUE(seen.meets(drawn->sceneBoundingRect())) << what;
        if (alone) {
            EXPECT_FALSE(seen.meets(itemOf(far)->sceneBoundingRect())) << what;
        }
    }
    EXPECT_FALSE(item->getStateIndicatorColor().isValid());
    EXPECT_FALSE(item->isDisabledCrossVisible());
    EXPECT_FALSE(item->isExpressionIndicatorVisible());
}

TEST_F(NodeItems, UndoingTheDisableKeyGivesBackTheSwitchOfANodeOutsideItsLifetime) {
    const NodePtr gain = createNode("test.Gain", 100, 100);
    const auto range = std::dynamic_pointer_cast<KnobInt>(gain->getKnobByName("nodeLifeTime"));
    const auto enabled = std::dynamic_pointer_cast<KnobBool>(gain->getKnobByName("enableNodeLifeTime"));
    ASSERT_TRUE(range && enabled);
    range->setValue(10, ViewSpec::all(), 0);
    range->setValue(20, ViewSpec::all(), 1);
    enabled->setValue(true);
    app()->getTimeLine()->seekFrame(30, false, nullptr, eTimelineChangeReasonUserSeek);
    ASSERT_TRUE(gain->isNodeDisabled()) << "out of its lifetime";
    const KnobBoolPtr disabled = gain->getDisabledKnob();
    graph()->selectNode(itemOf(gain), false);
    // Its own switch is off, so the key turns it on; undo must turn it off again, whatever the lifetime says.
    key(Qt::Key_D);
    EXPECT_TRUE(disabled->getValue());
    undoStack()->undo();
    EXPECT_FALSE(disabled->getValue());
    undoStack()->redo();
    EXPECT_TRUE(disabled->getValue());
    undoStack()->undo();
    EXPECT_FALSE(disabled->getValue());

    // With nothing selected the key has nothing to switch, and leaves no step.
    graph()->clearSelection();
    undoStack()->redo();
    const QStringList steps = undoTexts();
    key(Qt::Key_D);
    EXPECT_EQ(undoTexts(), steps);
}

/// Switching a whole chain at once refreshes what lies below each switched node only after the last switch; the
/// chain must still end as each node alone would leave it: the frame rate that the top node prefers while enabled
/// reaches every node below, and every hash agrees with its inputs, after the key, its undo and its redo.
TEST_F(NodeItems, TheDisableKeyOverAChainLeavesEveryNodeBelowRefreshedAfterTheEditItsUndoAndItsRedo) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    effectOf<RampEffect>(ramp)->preferMetadata = [](NodeMetadata& metadata) { metadata.setOutputFrameRate(25); };
    ramp->getEffectInstance()->refreshMetadata_public(true);
    std::vector<NodePtr> chain{ramp};
    for (int i = 1; i <= 4; ++i) {
        chain.push_back(createNode("test.Gain", 100, 100 + 150 * i));
        ASSERT_TRUE(chain.back()->connectInput(chain[i - 1], 0));
    }
    const double defaultRate = app()->getProject()->getProjectFrameRate();
    ASSERT_NE(defaultRate, 25.);
    const auto expectChain = [&](bool disabled, double rate, const char* step) {
        QApplication::processEvents();
        for (const NodePtr& node : chain) {
            const std::string name = node->getScriptName_mt_safe() + " after " + step;
            EXPECT_EQ(node->getDisabledKnob()->getValue(), disabled) << name;
            EXPECT_EQ(itemOf(node)->isDisabledCrossVisible(), disabled) << name;
            EXPECT_EQ(node->getEffectInstance()->getFrameRate(), rate) << name;
            EXPECT_FALSE(computeHashInternal(*node)) << name << ": its hash lagged behind its inputs'";
        }
    };
    expectChain(false, 25, "the start");
    graph()->selectAllNodes(false);
    key(Qt::Key_D);
    expectChain(true, defaultRate, "the key");
    undoStack()->undo();
    expectChain(false, 25, "the undo");
    undoStack()->redo();
    expectChain(true, defaultRate, "the redo");
}

TEST_F(NodeItems, ANodeDraggedOntoAnotherIsDrawnAboveIt) {
    const NodePtr first = createNode("test.Gain", 100, 100);
    const NodePtr second = createNode("test.Gain", 400, 100);
    graph()->clearSelection();
    // The node that the user sees at the middle of `item`'s box.
    const auto topmostAt = [&](const NodeGuiPtr& item) -> NodeGui* {
        for (QGraphicsItem* found : graph()->items(viewPointOf(item))) {
            if (auto* node = dynamic_cast<NodeGui*>(found)) return node;
        }
        return nullptr;
    };
    const auto dragOnto = [&](const NodePtr& moved, const NodePtr& onto) {
        // Taken by its top-left corner, which the other node does not cover.
        const QPoint from = viewPointOf(itemOf(moved), QPointF(1, 1));
        const QPoint to = viewPointOf(itemOf(onto), QPointF(1, 1)) + QPoint(20, 12);
        moveTo(from, Qt::NoButton);
        drag(from, to);
    };
    dragOnto(first, second);
    EXPECT_EQ(topmostAt(itemOf(second)), itemOf(first).get()) << "the first node, made before, moved onto the second";
    screenshot("node_above");
    // A click where they overlap takes the node drawn above.
    const auto clickAt = [&](const NodeGuiPtr& item) {
        graph()->clearSelection();
        const QPoint overlap = viewPointOf(item);
        press(overlap);
        release(overlap);
        return graph()->getSelectedNodes();
    };
    EXPECT_EQ(clickAt(itemOf(second)), NodesGuiList{itemOf(first)});
    dragOnto(second, first);
    EXPECT_EQ(topmostAt(itemOf(first)), itemOf(second).get());
    EXPECT_EQ(clickAt(itemOf(first)), NodesGuiList{itemOf(second)});
}

TEST_F(NodeItems, DeletingAMiddleNodeBridgesItAndUndoGivesBackTheSameItemsConnectionsAndPositions) {
    const NodePtr a = createNode("test.Ramp", 100, 100);
    const NodePtr b = createNode("test.Gain", 100, 250);
    const NodePtr c = createNode("test.Gain", 100, 400);
    const NodePtr d = createNode("test.Gain", 300, 400);
    ASSERT_TRUE(b->connectInput(a, 0));
    ASSERT_TRUE(c->connectInput(b, 0));
    ASSERT_TRUE(d->connectInput(b, 0));
    const NodeGuiPtr itemB = itemOf(b);
    const QPointF posB = itemB->getPos_mt_safe();

    graph()->setSelection({itemB});
    key(Qt::Key_Delete);
    EXPECT_FALSE(b->isActivated());
    EXPECT_EQ(c->getInput(0), a) << "a single removed node is bridged";
    EXPECT_EQ(d->getInput(0), a);

    undoStack()->undo();
    QApplication::processEvents();
    EXPECT_TRUE(b->isActivated());
    EXPECT_EQ(itemOf(b), itemB) << "the same item comes back";
    EXPECT_EQ(b->getInput(0), a);
    EXPECT_EQ(c->getInput(0), b);
    EXPECT_EQ(d->getInput(0), b);
    EXPECT_EQ(itemB->getPos_mt_safe(), posB);
    EXPECT_TRUE(itemB->isVisible());

    // Several nodes: only the links that lead out of them are cut, and undo restores just those.
    graph()->setSelection({itemOf(a), itemB});
    key(Qt::Key_Delete);
    EXPECT_EQ(c->getInput(0), nullptr);
    EXPECT_EQ(b->getInput(0), a) << "links among the removed nodes stay";
    undoStack()->undo();
    EXPECT_EQ(c->getInput(0), b);
    EXPECT_EQ(d->getInput(0), b);
    EXPECT_EQ(b->getInput(0), a);
}

TEST_F(NodeItems, ADraggedNodeSnapsIntoLineWithItsInputAndLetsGoAfterThirtyPixels) {
    appPTR->getCurrentSettings()->getKnobByName("enableSnapToNode");
    const NodePtr a = createNode("test.Ramp", 100, 100);
    const NodePtr b = createNode("test.Gain", 110, 300);
    ASSERT_TRUE(b->connectInput(a, 0));
    undoStack()->clear();
    const NodeGuiPtr ia = itemOf(a), ib = itemOf(b);
    const double centreA = ia->scenePos().x() + ia->getSize().width() / 2;
    const auto centreB = [&] { return ib->scenePos().x() + ib->getSize().width() / 2; };
    ASSERT_NE(centreA, centreB());

    graph()->clearSelection();
    const QPointF before = ib->getPos_mt_safe();
    const QPoint start = viewPointOf(ib);
    press(start);
    moveTo(start + QPoint(2, 0));
    EXPECT_EQ(centreB(), centreA) << "within 20 of its input's centre line it jumps onto it";
    moveTo(start + QPoint(12, 0));
    EXPECT_EQ(centreB(), centreA) << "it holds while dragged less than 30";
    moveTo(start + QPoint(40, 0));
    EXPECT_NE(centreB(), centreA) << "it lets go after 30";
    release(start + QPoint(40, 0));
    QApplication::processEvents();
    ASSERT_EQ(undoStack()->count(), 1) << undoTexts().join(", ").toStdString();
    EXPECT_EQ(undoStack()->text(0), "Move nodes");
    const QPointF moved = ib->getPos_mt_safe();
    undoStack()->undo();
    EXPECT_EQ(ib->getPos_mt_safe(), before) << "one step gives the position back exactly";
    undoStack()->redo();
    EXPECT_EQ(ib->getPos_mt_safe(), moved);
}

TEST_F(NodeItems, ADotSnapsByTheCentreOfItsDiscAndANodeSnapsUnderADotsDisc) {
    const NodePtr a = createNode("test.Ramp", 100, 100);
    const NodePtr dot = createNode(kPluginIdDot, 150, 250);
    const NodePtr b = createNode("test.Gain", 110, 400);
    ASSERT_TRUE(dot->connectInput(a, 0));
    ASSERT_TRUE(b->connectInput(dot, 0));
    const NodeGuiPtr ia = itemOf(a), idot = itemOf(dot), ib = itemOf(b);
    const auto centreX = [](const NodeGuiPtr& item) { return item->sceneBoundingRect().center().x(); };
    EXPECT_EQ(idot->getSize(), idot->boundingRect().size().toSize()) << "a dot is as big as its disc";

    const struct {
        const char* what;
        NodeGuiPtr moved, onto;
    } cases[] = {
        {"the dot under its input", idot, ia},
        {"a node under the dot", ib, idot},
    };
    for (const auto& c : cases) {
        // Dragged to within a few units of the line through the other's centre, it jumps onto that line.
        const QPointF p = c.moved->getPos_mt_safe();
        const double off = centreX(c.onto) + 4 - centreX(c.moved);
        c.moved->refreshPosition(p.x() + off, p.y(), false, c.moved->scenePos());
        // Centres are taken at whole halves of the boxes: an odd width leaves half a unit.
        EXPECT_NEAR(centreX(c.moved), centreX(c.onto), 1.) << c.what;
    }
}

/// A node's extent with its arrows is what its box and each arrow shown cover in the scene, however the item stands:
/// moved to a fraction of a unit, under a panned graph, magnified, turned, in a backdrop, or a dot.
TEST_F(NodeItems, ANodesExtentIsWhatItsBoxAndArrowsCoverInTheScene) {
    const NodePtr backdrop = createNode(kPluginIdBackdrop, -50, -50);
    const NodePtr ramp = createNode("test.Ramp", 100.25, 100.5);
    const NodePtr gain = createNode("test.Gain", 130, 300);
    const NodePtr dot = createNode(kPluginIdDot, 400, 250);
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    ASSERT_TRUE(dot->connectInput(gain, 0));
    itemOf(backdrop)->setSize(500, 500);
    const auto covered = [](const NodeGuiPtr& item) {
        QRectF box = item->mapRectToScene(item->boundingRect());
        for (Edge* edge : item->getInputsArrows()) {
            if (edge && edge->isVisible()) box |= edge->mapRectToScene(edge->boundingRect());
        }
        if (Edge* output = item->getOutputArrow(); output && output->isVisible()) {
            box |= output->mapRectToScene(output->boundingRect());
        }
        return box;
    };
    const std::pair<const char*, std::function<void()>> placings[] = {
        {"as made", [] {}},
        {"after a pan", [&] { graph()->moveRootInternal(33.3, -12.7); }},
        {"magnified", [&] { itemOf(gain)->setScale_ombrix(1.7); }},
        {"turned", [&] { itemOf(dot)->setRotation(30); }},
    };
    for (const auto& [what, place] : placings) {
        place();
        for (const NodePtr& node : {backdrop, ramp, gain, dot}) {
            EXPECT_EQ(itemOf(node)->boundingRectWithEdges(), covered(itemOf(node))) << what << ", " << node->getLabel();
        }
    }
}

TEST_F(NodeItems, APreviewShowsTheNodesImageAfterItIsDrawn) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodeGuiPtr item = itemOf(ramp);
    if (!ramp->isPreviewEnabled()) item->togglePreview();
    ASSERT_TRUE(ramp->isPreviewEnabled());
    // 104 × 78 at 72 dpi: the preview's width replaces half of the default width.
    EXPECT_EQ(item->getSize(),
              QSize(int(scaledX(64) + scaledX(80) - 0.5 * scaledX(80)), scaledY(30) + scaledY(38) + 10));
    QSignalSpy computed(item.get(), &NodeGui::previewImageComputed);
    item->forceComputePreview(1);
    ASSERT_TRUE(computed.count() > 0 || computed.wait(10000));
    const QImage preview = item->getPreviewImage();
    ASSERT_FALSE(preview.isNull());
    EXPECT_LE(preview.width(), 64);
    EXPECT_LE(preview.height(), 38);
    // The ramp's image is bright; the placeholder that stands before the first image is black.
    EXPECT_GT(qRed(preview.pixel(preview.width() / 2, preview.height() / 2)), 200);
    QApplication::processEvents();
    screenshot("node_preview");
}

/// A node whose input is cut, or whose render fails, gives no picture: its preview goes blank instead of showing the
/// picture it lost, and shows the picture again once the node renders again.
TEST_F(NodeItems, APreviewGoesBlankWhenItsNodesInputIsCutOrItsRenderFailsAndComesBackWithIt) {
    // The picture of one request can come while a later one still renders: the effect is steered only once the
    // previews have stopped, which drops what is queued; each step asks again for the preview it waits for.
    const auto stopPreviews = [] {
        if (auto* previews = QCoreApplication::instance()->findChild<PreviewThread*>()) {
            previews->quitThread(true);
            previews->waitForThreadToQuit_enforce_blocking();
        }
    };
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 300);
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    const NodeGuiPtr item = itemOf(gain);
    if (!gain->isPreviewEnabled()) item->togglePreview();
    const auto bright = [&] {
        const QImage preview = item->getPreviewImage();
        return !preview.isNull() && qRed(preview.pixel(preview.width() / 2, preview.height() / 2)) > 200;
    };
    item->forceComputePreview(1);
    ASSERT_TRUE(QTest::qWaitFor(bright, 10000));
    gain->disconnectInput(0);
    item->forceComputePreview(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bright(); }, 10000)) << "the preview still shows the lost picture";
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    item->forceComputePreview(1);
    EXPECT_TRUE(QTest::qWaitFor(bright, 10000));

    // A render that fails gives no picture either; once it renders again, the picture is back.
    const auto effect = effectOf<GainEffect>(gain);
    ASSERT_TRUE(effect);
    stopPreviews();
    effect->beforeRender = [](const RenderActionArgs&) { return eStatusFailed; };
    effect->amount()->setValue(0.9);
    item->forceComputePreview(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bright(); }, 10000)) << "a failed render keeps the lost picture";
    stopPreviews();
    effect->beforeRender = nullptr;
    effect->amount()->setValue(0.8);
    item->forceComputePreview(1);
    EXPECT_TRUE(QTest::qWaitFor(bright, 10000));

    // Nor does one that fails before it starts, asking its input for more than any image holds.
    stopPreviews();
    effect->regionOfInterest = RectD::infinite();
    effect->amount()->setValue(0.7);
    item->forceComputePreview(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bright(); }, 10000)) << "a render that failed to start keeps it";
    stopPreviews();
    effect->regionOfInterest.reset();
    effect->amount()->setValue(0.6);
    item->forceComputePreview(1);
    EXPECT_TRUE(QTest::qWaitFor(bright, 10000));
}

/// A preview that a script turns on or off is drawn as one that the user turns: the box takes the size with a
/// preview and the node's picture, then its initial size again.
TEST_F(NodeItems, APreviewThatAScriptTurnsOnOrOffSizesTheBoxAndShowsThePicture) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodeGuiPtr item = itemOf(ramp);
    const auto preview = std::dynamic_pointer_cast<KnobBool>(ramp->getKnobByName("enablePreview"));
    ASSERT_TRUE(preview);
    preview->setValue(false);
    int w = 0, h = 0;
    item->getInitialSize(&w, &h);
    ASSERT_EQ(item->getSize(), QSize(w, h));
    preview->setValue(true);
    EXPECT_EQ(item->getSize(), QSize(int(scaledX(64) + w - 0.5 * scaledX(80)), h + scaledY(38) + 10));
    const auto bright = [&] {
        const QImage image = item->getPreviewImage();
        return !image.isNull() && qRed(image.pixel(image.width() / 2, image.height() / 2)) > 200;
    };
    EXPECT_TRUE(QTest::qWaitFor(bright, 10000)) << "the preview shows the node's picture";
    preview->setValue(false);
    EXPECT_EQ(item->getSize(), QSize(w, h));
}

TEST_F(NodeItems, AClonesPreviewShowsItsMastersImageAsSoonAsItIsMade) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodeGuiPtr item = itemOf(ramp);
    if (!ramp->isPreviewEnabled()) item->togglePreview();
    graph()->setSelection({item});
    graph()->cloneSelectedNodes(QPointF(400, 100));
    NodePtr clone;
    for (const NodeGuiPtr& each : graph()->getAllActiveNodes()) {
        if (each->getNode() != ramp) clone = each->getNode();
    }
    ASSERT_TRUE(clone);
    ASSERT_TRUE(clone->isPreviewEnabled());
    const NodeGuiPtr cloneItem = itemOf(clone);
    // Nothing else asks for the clone's picture: without a request of its own it keeps the black placeholder.
    const auto bright = [&] {
        const QImage preview = cloneItem->getPreviewImage();
        return !preview.isNull() && qRed(preview.pixel(preview.width() / 2, preview.height() / 2)) > 200;
    };
    EXPECT_TRUE(QTest::qWaitFor(bright, 10000));
}

TEST_F(NodeItems, TurningAPreviewOnGrowsOnlyABoxTooSmallForItAndTurningItOffGivesTheInitialSize) {
    const NodePtr gain = createNode("test.Gain", 100, 100);
    const NodeGuiPtr item = itemOf(gain);
    if (gain->isPreviewEnabled()) item->togglePreview();
    const QSize initial(scaledX(80), scaledY(30));
    const QSize withPreview(int(scaledX(64) + scaledX(80) - 0.5 * scaledX(80)), scaledY(30) + scaledY(38) + 10);
    ASSERT_EQ(item->getSize(), initial);
    struct Case {
        QSize before;
        QSize on;
    };
    const Case cases[] = {
        {initial, withPreview},
        {QSize(300, 150), QSize(300, 150)},
        {withPreview, withPreview},
        {QSize(300, 40), withPreview},  // wide enough but too short
    };
    for (const Case& c : cases) {
        item->resize(c.before.width(), c.before.height());
        item->togglePreview();
        ASSERT_TRUE(gain->isPreviewEnabled());
        EXPECT_EQ(item->getSize(), c.on) << c.before.width() << "x" << c.before.height();
        item->togglePreview();
        EXPECT_EQ(item->getSize(), initial) << "the preview turned off";
    }
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

namespace {

class Grouping : public GraphFixture {
protected:
    /// I -> A -> B, with N taking B on both its inputs.
    void SetUp() override {
        GraphFixture::SetUp();
        i = createNode("test.Ramp", 100, 100);
        a = createNode("test.Blur", 100, 250);
        b = createNode("test.Gain", 100, 400);
        n = createNode("test.Merge", 100, 550);
        ASSERT_TRUE(a->connectInput(i, 0));
        ASSERT_TRUE(b->connectInput(a, 0));
        ASSERT_TRUE(n->connectInput(b, 0));
        ASSERT_TRUE(n->connectInput(b, 1));
        undoStack()->clear();
    }
    NodePtr groupNode() const {
        const NodesGuiList selected = graph()->getSelectedNodes();
        return selected.size() == 1 ? selected.front()->getNode() : nullptr;
    }
    NodePtr inside(NodeGroup* group, const std::string& pluginID) const {
        for (const NodePtr& node : group->getNodes()) {
            if (node->getPluginID() == pluginID) return node;
        }
        return nullptr;
    }
    /// Groups A and B and gives their copies in the group, after the group node.
    std::tuple<NodePtr, NodePtr, NodePtr> groupAAndB() const {
        graph()->setSelection({itemOf(a), itemOf(b)});
        graph()->createGroupFromSelection();
        const NodePtr group = groupNode();
        NodePtr copyA, copyB;
        if (group && group->isEffectGroup()) {
            for (const NodePtr& node : group->isEffectGroup()->getNodes()) {
                if (node->getScriptName() == a->getScriptName()) copyA = node;
                if (node->getScriptName() == b->getScriptName()) copyB = node;
            }
        }
        return {group, copyA, copyB};
    }
    NodePtr i, a, b, n;
};

}  // namespace

TEST_F(Grouping, AGroupedChainIsWiredInsideItsConsumersTakeItAndUndoGivesTheGraphBack) {
    graph()->setSelection({itemOf(a), itemOf(b)});
    key(Qt::Key_G, Qt::ControlModifier);
    ASSERT_EQ(undoTexts(), QStringList{"Group from selection"}) << dialogs().size();
    const NodePtr group = groupNode();
    ASSERT_TRUE(group && group->isEffectGroup());
    NodeGroup* inner = group->isEffectGroup();
    const NodePtr input = inside(inner, "velkafx.built-in.Input");
    const NodePtr output = inside(inner, "velkafx.built-in.Output");
    ASSERT_TRUE(input && output);
    NodePtr copyA, copyB;
    for (const NodePtr& node : inner->getNodes()) {
        if (node->getScriptName() == a->getScriptName()) copyA = node;
        if (node->getScriptName() == b->getScriptName()) copyB = node;
    }
    ASSERT_TRUE(copyA && copyB) << "the copies keep the script names";
    EXPECT_EQ(copyA->getRealGuiInput(0), input);
    EXPECT_EQ(input->getLabel(), a->getLabel() + "_" + a->getInputLabel(0));
    EXPECT_EQ(copyB->getRealGuiInput(0), copyA);
    EXPECT_EQ(output->getRealGuiInput(0), copyB);
    EXPECT_EQ(group->getRealGuiInput(0), i);
    EXPECT_EQ(n->getRealGuiInput(0), group);
    EXPECT_EQ(n->getRealGuiInput(1), group) << "a consumer taking the selection twice takes the group twice";
    EXPECT_FALSE(a->isActivated());
    EXPECT_FALSE(b->isActivated());
    ASSERT_NE(itemOf(group)->getInputArrow(0), nullptr) << "the group's new input has its edge";
    EXPECT_EQ(itemOf(group)->getInputArrow(0)->getSource(), itemOf(i));
    EXPECT_EQ(itemOf(n)->getInputArrow(0)->getSource(), itemOf(group)) << "the consumer's edge comes from the group";
    screenshot("grouped");

    undoStack()->undo();
    EXPECT_TRUE(a->isActivated());
    EXPECT_TRUE(b->isActivated());
    EXPECT_FALSE(group->isActivated());
    EXPECT_EQ(a->getRealGuiInput(0), i);
    EXPECT_EQ(b->getRealGuiInput(0), a);
    EXPECT_EQ(n->getRealGuiInput(0), b);
    EXPECT_EQ(n->getRealGuiInput(1), b);
    std::vector<std::string> live = liveLabels();
    std::sort(live.begin(), live.end());
    EXPECT_EQ(live, (std::vector<std::string>{a->getLabel(), b->getLabel(), n->getLabel(), i->getLabel()}));

    undoStack()->redo();
    EXPECT_TRUE(group->isActivated()) << "redo takes the same group node";
    EXPECT_EQ(n->getRealGuiInput(1), group);
    EXPECT_FALSE(a->isActivated());

    // Expanding puts working copies back, wired as the group was.
    graph()->setSelection({itemOf(group)});
    key(Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(undoStack()->count(), 2);
    EXPECT_EQ(undoStack()->text(1), "Inline group(s)");
    EXPECT_FALSE(group->isActivated());
    const NodePtr nodeA = n->getRealGuiInput(0);
    ASSERT_TRUE(nodeA);
    EXPECT_EQ(n->getRealGuiInput(1), nodeA);
    EXPECT_NE(nodeA, b);
    EXPECT_TRUE(nodeA->isActivated());
    const NodePtr expandedA = nodeA->getRealGuiInput(0);
    ASSERT_TRUE(expandedA);
    EXPECT_EQ(expandedA->getRealGuiInput(0), i);
    EXPECT_EQ(graph()->getSelectedNodes().size(), 2u);
    screenshot("expanded");
    undoStack()->undo();
    EXPECT_TRUE(group->isActivated());
    EXPECT_EQ(n->getRealGuiInput(0), group);
    EXPECT_FALSE(nodeA->isActivated());
}

TEST_F(Grouping, AGroupsInputAndOutputNodesWearNoPassThroughSign) {
    graph()->setSelection({itemOf(a)});
    graph()->createGroupFromSelection();
    const NodePtr group = groupNode();
    ASSERT_TRUE(group && group->isEffectGroup());
    QApplication::processEvents();
    const auto passThroughSign = [](const NodePtr& node) {
        for (QGraphicsItem* child : itemOf(node)->childItems()) {
            if (child->isVisible() && child->toolTip().contains("pass-through")) return true;
        }
        return false;
    };
    for (const char* id : {"velkafx.built-in.Input", "velkafx.built-in.Output"}) {
        const NodePtr end = inside(group->isEffectGroup(), id);
        ASSERT_TRUE(end) << id;
        EXPECT_FALSE(passThroughSign(end)) << id;
    }
    b->setNodeDisabled(true);
    QApplication::processEvents();
    EXPECT_TRUE(passThroughSign(b)) << "a disabled node passes its input through";
}

TEST_F(Grouping, TheGroupsInputEdgeShowsTheLabelOfItsInputNodeAsItIsRenamed) {
    graph()->setSelection({itemOf(a)});
    key(Qt::Key_G, Qt::ControlModifier);
    const NodePtr group = groupNode();
    ASSERT_TRUE(group && group->isEffectGroup());
    const NodePtr input = inside(group->isEffectGroup(), "velkafx.built-in.Input");
    ASSERT_TRUE(input);
    const auto edgeLabel = [&] {
        QApplication::processEvents();
        Edge* edge = itemOf(group)->getInputArrow(0);
        for (QGraphicsItem* child : edge ? edge->childItems() : QList<QGraphicsItem*>()) {
            if (const auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(child)) return text->text().toStdString();
        }
        return std::string();
    };
    // The edge of the selected group is drawn in the selection's white.
    const auto drawnWhite = [&] {
        Edge* edge = itemOf(group)->getInputArrow(0);
        const QRectF box = edge->boundingRect();
        QImage image(box.size().toSize() + QSize(1, 1), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(-box.topLeft());
        edge->paint(&painter, nullptr, nullptr);
        painter.end();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == qRgb(255, 255, 255)) return true;
            }
        }
        return false;
    };
    EXPECT_EQ(edgeLabel(), input->getLabel()) << "named after the input it stands for, from the start";
    EXPECT_TRUE(drawnWhite());
    input->setLabel("Plate");
    EXPECT_EQ(edgeLabel(), "Plate");
    EXPECT_EQ(itemOf(group)->getInputArrow(0)->getSource(), itemOf(i)) << "the edge keeps its source";
    EXPECT_TRUE(drawnWhite()) << "and the look of its selected node";
}

TEST_F(Grouping, AGroupsRecordHoldsTheRecordsOfItsNodesAndOfTheGroupsInsideIt) {
    graph()->setSelection({itemOf(a)});
    key(Qt::Key_G, Qt::ControlModifier);
    const NodePtr group = groupNode();
    ASSERT_TRUE(group && group->isEffectGroup());
    NodeGroup* inner = group->isEffectGroup();
    const NodeCollectionPtr innerCollection(group->getEffectInstance(), inner);
    CreateNodeArgs nestedArgs(kPluginIdGroup, innerCollection);
    const NodePtr nested = app()->createNode(nestedArgs);
    ASSERT_TRUE(nested && nested->isEffectGroup() && itemOf(nested));
    // Made as the user makes a node, the nested group is the selection of the graph it is in: it leaves it, so that
    // the records tell the selected group from the other.
    ASSERT_TRUE(itemOf(nested)->getIsSelected());
    itemOf(nested)->getDagGui()->deselectNode(itemOf(nested));
    const NodeCollectionPtr nestedCollection(nested->getEffectInstance(), nested->isEffectGroup());
    CreateNodeArgs deepArgs("test.Gain", nestedCollection);
    const NodePtr deep = app()->createNode(deepArgs);
    ASSERT_TRUE(deep && itemOf(deep));

    // The names that a record and its children hold, one level down.
    const auto namesOf = [](const NodeGuiSerialization& record) {
        std::vector<std::string> names;
        for (const auto& child : record.children) names.push_back(child->fullyQualifiedName);
        return names;
    };
    const auto expected = [](NodeGroup* g) {
        std::vector<std::string> names;
        NodesList nodes;
        g->getActiveNodes(&nodes);
        for (const NodePtr& node : nodes)
            if (node->isPartOfProject() && node->getNodeGui()) names.push_back(node->getFullyQualifiedName());
        return names;
    };
    NodeGuiSerialization record;
    itemOf(group)->serialize(&record);
    EXPECT_EQ(record.fullyQualifiedName, group->getFullyQualifiedName());
    EXPECT_TRUE(record.selected);
    EXPECT_EQ(namesOf(record), expected(inner));
    const auto nestedRecord = std::find_if(record.children.begin(), record.children.end(), [&](const auto& child) {
        return child->fullyQualifiedName == nested->getFullyQualifiedName();
    });
    ASSERT_NE(nestedRecord, record.children.end());
    EXPECT_EQ(namesOf(**nestedRecord), expected(nested->isEffectGroup()));
    EXPECT_THAT(namesOf(**nestedRecord), testing::Contains(deep->getFullyQualifiedName()));
    EXPECT_FALSE((*nestedRecord)->selected);

    // A node that the group keeps for itself, out of the project, has no record.
    CreateNodeArgs hiddenArgs("test.Gain", nestedCollection);
    hiddenArgs.setProperty<bool>(kCreateNodeArgsPropOutOfProject, true);
    const NodePtr hidden = app()->createNode(hiddenArgs);
    ASSERT_TRUE(hidden && !hidden->isPartOfProject() && itemOf(hidden));
    NodeGuiSerialization again;
    itemOf(nested)->serialize(&again);
    EXPECT_THAT(namesOf(again), testing::Contains(deep->getFullyQualifiedName()));
    EXPECT_THAT(namesOf(again), testing::Not(testing::Contains(hidden->getFullyQualifiedName())));
}

TEST_F(Grouping, TwoChainsFeedingOutsideAreRefusedWithNoChange) {
    const NodePtr other = createNode("test.Gain", 400, 250);
    ASSERT_TRUE(n->replaceInput(other, 1));
    undoStack()->clear();
    graph()->setSelection({itemOf(b), itemOf(other)});
    graph()->createGroupFromSelection();
    EXPECT_EQ(undoStack()->count(), 0);
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs().front().kind, "error");
    EXPECT_EQ(n->getRealGuiInput(0), b);
    EXPECT_EQ(n->getRealGuiInput(1), other);
    EXPECT_TRUE(b->isActivated());
    EXPECT_EQ(liveLabels().size(), 5u) << "no group node is left behind";
}

/// The group gives out the result of its last node only: a node before it that another node outside also takes
/// would leave that node without its input, so the grouping is refused; a viewer watching that node does not stop it.
TEST_F(Grouping, ANodeBeforeTheLastThatFeedsOutsideIsRefusedUnlessOnlyAViewerWatchesIt) {
    const NodePtr watcher = createNode("test.Gain", 400, 300);
    ASSERT_TRUE(watcher->connectInput(a, 0));
    undoStack()->clear();
    graph()->setSelection({itemOf(a), itemOf(b)});
    graph()->createGroupFromSelection();
    EXPECT_EQ(undoStack()->count(), 0);
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs().front().kind, "error");
    EXPECT_THAT(dialogs().front().message, testing::HasSubstr(a->getLabel()));
    EXPECT_TRUE(a->isActivated());
    EXPECT_EQ(watcher->getRealGuiInput(0), a);
    EXPECT_EQ(n->getRealGuiInput(0), b);

    watcher->disconnectInput(0);
    const NodePtr viewer = createNode(kPluginIdViewer, 400, 300);
    ASSERT_TRUE(viewer->connectInput(a, 0));
    undoStack()->clear();
    graph()->setSelection({itemOf(a), itemOf(b)});
    graph()->createGroupFromSelection();
    EXPECT_EQ(undoTexts(), QStringList{"Group from selection"});
}

/// A viewer in the selection stays outside the group and watches the group in place of the node it watched: it
/// neither feeds the group's Output node nor asks for an Input node per input.
TEST_F(Grouping, AViewerInTheSelectionStaysOutsideAndWatchesTheGroup) {
    const NodePtr viewer = createNode(kPluginIdViewer, 400, 550);
    ASSERT_TRUE(viewer->connectInput(b, 0));
    undoStack()->clear();
    graph()->setSelection({itemOf(viewer), itemOf(a), itemOf(b)});
    graph()->createGroupFromSelection();
    const NodePtr group = groupNode();
    ASSERT_TRUE(group && group->isEffectGroup());
    EXPECT_TRUE(viewer->isActivated());
    EXPECT_EQ(viewer->getRealGuiInput(0), group);
    const NodePtr output = inside(group->isEffectGroup(), "velkafx.built-in.Output");
    ASSERT_TRUE(output && output->getRealGuiInput(0));
    EXPECT_EQ(output->getRealGuiInput(0)->getScriptName(), b->getScriptName());
    for (const NodePtr& node : group->isEffectGroup()->getNodes()) EXPECT_FALSE(node->isEffectViewer());
    undoStack()->undo();
    EXPECT_EQ(viewer->getRealGuiInput(0), b);
}

/// A node whose inputs are added as they are used gets Input nodes for the inputs that the graph shows on it, not
/// for every input that it could take.
TEST_F(Grouping, ANodeWithManyFreeInputsGetsInputNodesForTheInputsItShows) {
    const NodePtr roto = createNode(kPluginIdRoto, 900, 300);
    ASSERT_GT(roto->getNInputs(), 3) << "a node with inputs added as they are used";
    ASSERT_TRUE(roto->connectInput(i, 0));
    graph()->setSelection({itemOf(roto)});  // a selected node shows all the inputs it offers
    int shown = 0;
    for (int k = 0; k < roto->getNInputs(); ++k) {
        Edge* edge = itemOf(roto)->getInputArrow(k);
        shown += edge && edge->isVisible() ? 1 : 0;
    }
    graph()->createGroupFromSelection();
    const NodePtr group = groupNode();
    ASSERT_TRUE(group && group->isEffectGroup());
    int inputs = 0;
    for (const NodePtr& node : group->isEffectGroup()->getNodes()) {
        inputs += node->getPluginID() == "velkafx.built-in.Input" ? 1 : 0;
    }
    EXPECT_EQ(inputs, shown);
}

TEST_F(Grouping, ExtractingANodeBridgesItsConsumerAndUndoPutsItBack) {
    n->disconnectInput(1);
    undoStack()->clear();
    const QPointF before = itemOf(b)->getPos_mt_safe();
    graph()->setSelection({itemOf(b)});
    graph()->extractSelectedNode();
    EXPECT_EQ(undoTexts(), QStringList{"Extract node"});
    EXPECT_EQ(n->getRealGuiInput(0), a) << "one consumer, one entry: bridged";
    EXPECT_EQ(b->getRealGuiInput(0), nullptr);
    EXPECT_EQ(itemOf(b)->getPos_mt_safe(), before + QPointF(200, 0));
    undoStack()->undo();
    EXPECT_EQ(n->getRealGuiInput(0), b);
    EXPECT_EQ(b->getRealGuiInput(0), a);
    EXPECT_EQ(itemOf(b)->getPos_mt_safe(), before);
}

/// The undo and the redo of an extraction change each input only from what the step found or left there: a source
/// that a script gave the consumer or the extracted node since stays.
TEST_F(Grouping, UndoAndRedoOfAnExtractionLeaveWhatAScriptConnectedSince) {
    n->disconnectInput(1);
    const NodePtr other = createNode("test.Ramp", 400, 100);
    undoStack()->clear();
    graph()->setSelection({itemOf(b)});
    graph()->extractSelectedNode();
    ASSERT_EQ(n->getRealGuiInput(0), a);

    // The bridge replaced by a script, then the undo.
    ASSERT_TRUE(n->replaceInput(other, 0));
    undoStack()->undo();
    EXPECT_EQ(n->getRealGuiInput(0), other);
    EXPECT_EQ(b->getRealGuiInput(0), a);

    // Sources given between the undo and the redo.
    ASSERT_TRUE(n->replaceInput(b, 0));
    undoStack()->redo();
    undoStack()->undo();
    ASSERT_EQ(n->getRealGuiInput(0), b) << "without an edit in between, the consumer takes the node back";
    ASSERT_TRUE(n->replaceInput(other, 0));
    ASSERT_TRUE(b->replaceInput(i, 0));
    undoStack()->redo();
    EXPECT_EQ(n->getRealGuiInput(0), other);
    EXPECT_EQ(b->getRealGuiInput(0), i);
    undoStack()->undo();
    EXPECT_EQ(n->getRealGuiInput(0), other);
    EXPECT_EQ(b->getRealGuiInput(0), i);
}

/// The undo and the redo of an extraction move each node only from where the step left it or found it: a node that a
/// script put elsewhere since stays where the script put it, and the others of the chain still move.
TEST_F(Grouping, UndoAndRedoOfAnExtractionLeaveANodeThatAScriptMovedSince) {
    n->disconnectInput(1);
    const NodeGuiPtr itemA = itemOf(a), itemB = itemOf(b);
    const QPointF aBefore = itemA->getPos_mt_safe(), bBefore = itemB->getPos_mt_safe();
    graph()->setSelection({itemA, itemB});
    graph()->extractSelectedNode();
    ASSERT_EQ(itemB->getPos_mt_safe(), bBefore + QPointF(200, 0));

    Scripting::Effect(b).setPosition(-300, -300);
    undoStack()->undo();
    EXPECT_EQ(itemB->getPos_mt_safe(), QPointF(-300, -300)) << "moved by the script after the extraction";
    EXPECT_EQ(itemA->getPos_mt_safe(), aBefore);
    EXPECT_EQ(n->getRealGuiInput(0), b);

    Scripting::Effect(a).setPosition(-500, 600);
    undoStack()->redo();
    EXPECT_EQ(itemA->getPos_mt_safe(), QPointF(-500, 600)) << "moved by the script after the undo";
    EXPECT_EQ(itemB->getPos_mt_safe(), QPointF(-300, -300));

    // Put back where the step found them, they move with it again.
    Scripting::Effect(a).setPosition(aBefore.x(), aBefore.y());
    Scripting::Effect(b).setPosition(bBefore.x(), bBefore.y());
    undoStack()->undo();
    undoStack()->redo();
    EXPECT_EQ(itemA->getPos_mt_safe(), aBefore + QPointF(200, 0));
    EXPECT_EQ(itemB->getPos_mt_safe(), bBefore + QPointF(200, 0));
    undoStack()->undo();
    EXPECT_EQ(itemA->getPos_mt_safe(), aBefore);
    EXPECT_EQ(itemB->getPos_mt_safe(), bBefore);

    // A node at the edge of the graph's coordinates, which the shift cannot take further, is not pushed back by the
    // undo either.
    const double edge = 1e9 - 100;
    Scripting::Effect(b).setPosition(edge, bBefore.y());
    graph()->setSelection({itemB});
    graph()->extractSelectedNode();
    ASSERT_EQ(itemB->getPos_mt_safe(), QPointF(edge, bBefore.y()));
    undoStack()->undo();
    EXPECT_EQ(itemB->getPos_mt_safe(), QPointF(edge, bBefore.y()));
}

/// The undo and the redo of a grouping and of an expansion change a consumer's input only from what the step found
/// or left there: a source that a script gave it since stays.
TEST_F(Grouping, UndoAndRedoOfAGroupingOrAnExpansionLeaveWhatAScriptConnectedToAConsumerSince) {
    const NodePtr other = createNode("test.Ramp", 400, 100);
    undoStack()->clear();
    const NodePtr group = std::get<0>(groupAAndB());
    ASSERT_TRUE(group);
    ASSERT_EQ(n->getRealGuiInput(1), group);

    undoStack()->undo();
    ASSERT_EQ(n->getRealGuiInput(1), b);
    ASSERT_TRUE(n->replaceInput(other, 1));
    undoStack()->redo();
    EXPECT_EQ(n->getRealGuiInput(0), group);
    EXPECT_EQ(n->getRealGuiInput(1), other) << "given by the script after the undo";
    ASSERT_TRUE(n->replaceInput(other, 0));
    undoStack()->undo();
    EXPECT_EQ(n->getRealGuiInput(0), other) << "given by the script after the grouping";
    EXPECT_EQ(n->getRealGuiInput(1), other);
    // A node that the redo takes into the group is no source to keep.
    ASSERT_TRUE(n->replaceInput(a, 1));
    undoStack()->redo();
    EXPECT_EQ(n->getRealGuiInput(1), group) << "not the grouped node, which is out of the graph";

    // The same of an expansion: both inputs take the group again, then the copies.
    ASSERT_TRUE(n->replaceInput(group, 0));
    ASSERT_TRUE(n->replaceInput(group, 1));
    undoStack()->clear();
    graph()->setSelection({itemOf(group)});
    graph()->expandSelectedGroups();
    const NodePtr copyB = n->getRealGuiInput(0);
    ASSERT_TRUE(copyB && copyB != group);
    ASSERT_TRUE(n->replaceInput(other, 1));
    undoStack()->undo();
    EXPECT_EQ(n->getRealGuiInput(0), group);
    EXPECT_EQ(n->getRealGuiInput(1), other) << "given by the script after the expansion";
    ASSERT_TRUE(n->replaceInput(i, 0));
    undoStack()->redo();
    EXPECT_EQ(n->getRealGuiInput(0), i) << "given by the script after the undo";
    EXPECT_EQ(n->getRealGuiInput(1), other);
    // A copy that the undo takes away is no source to keep.
    const NodePtr copyA = copyB->getRealGuiInput(0);
    ASSERT_TRUE(copyA && n->replaceInput(copyA, 1));
    undoStack()->undo();
    EXPECT_EQ(n->getRealGuiInput(1), group) << "not the copy, which is out of the graph";
}

/// The undo and the redo of a grouping and of an expansion tie a parameter outside only from what the step found or
/// left: a link that a script gave it since stays.
TEST_F(Grouping, UndoAndRedoOfAGroupingOrAnExpansionLeaveALinkThatAScriptMadeSince) {
    const NodePtr outside = createNode("test.Gain", 400, 250), other = createNode("test.Gain", 600, 250);
    const KnobIPtr slave = effectOf<GainEffect>(outside)->amount();
    const KnobIPtr otherAmount = effectOf<GainEffect>(other)->amount();
    ASSERT_TRUE(slave->slaveTo(0, effectOf<GainEffect>(a)->amount(), 0));
    const auto follows = [&] {
        const KnobIPtr master = slave->getMaster(0).second;
        auto* holder = master ? dynamic_cast<EffectInstance*>(master->getHolder()) : nullptr;
        return holder ? holder->getNode() : nullptr;
    };
    const auto relink = [&] {
        slave->unSlave(0, true);
        ASSERT_TRUE(slave->slaveTo(0, otherAmount, 0));
    };
    undoStack()->clear();
    graph()->setSelection({itemOf(a)});
    graph()->createGroupFromSelection();
    const NodePtr group = groupNode();
    ASSERT_TRUE(group && follows() && follows() != a) << "the link follows the copy";
    relink();
    undoStack()->undo();
    EXPECT_EQ(follows(), other) << "linked by the script after the grouping";
    slave->unSlave(0, true);
    ASSERT_TRUE(slave->slaveTo(0, effectOf<GainEffect>(a)->amount(), 0));
    undoStack()->redo();
    ASSERT_NE(follows(), a);
    undoStack()->undo();
    ASSERT_EQ(follows(), a);
    relink();
    undoStack()->redo();
    EXPECT_EQ(follows(), other) << "linked by the script after the undo";

    // The same of an expansion, of a group that the link follows into.
    slave->unSlave(0, true);
    undoStack()->undo();
    undoStack()->redo();
    const NodePtr copy = inside(group->isEffectGroup(), a->getPluginID());
    ASSERT_TRUE(copy);
    ASSERT_TRUE(slave->slaveTo(0, effectOf<GainEffect>(copy)->amount(), 0));
    undoStack()->clear();
    graph()->setSelection({itemOf(group)});
    graph()->expandSelectedGroups();
    ASSERT_TRUE(follows() && follows() != copy) << "the link follows the expanded copy";
    relink();
    undoStack()->undo();
    EXPECT_EQ(follows(), other) << "linked by the script after the expansion";
    slave->unSlave(0, true);
    ASSERT_TRUE(slave->slaveTo(0, effectOf<GainEffect>(copy)->amount(), 0));
    undoStack()->redo();
    undoStack()->undo();
    ASSERT_EQ(follows(), copy);
    relink();
    undoStack()->redo();
    EXPECT_EQ(follows(), other) << "linked by the script after the undo";

    // A clone that a script declones after the grouping stays its own.
    const NodePtr clone = createNode("test.Gain", 800, 250);
    clone->getEffectInstance()->slaveAllKnobs(b->getEffectInstance().get(), false);
    undoStack()->clear();
    graph()->setSelection({itemOf(b)});
    graph()->createGroupFromSelection();
    ASSERT_TRUE(clone->getMasterNode() && clone->getMasterNode() != b) << "the clone follows the copy";
    clone->getEffectInstance()->unslaveAllKnobs();
    undoStack()->undo();
    EXPECT_EQ(clone->getMasterNode(), nullptr) << "decloned by the script after the grouping";
}

TEST_F(Grouping, ExtractingTwoBranchesOfOneNodeKeepsBothOnItAndCutsOnlyWhatFeedsThemFromOutside) {
    // A feeds B and C; all three are extracted, B and C each the end of a chain of the selection.
    const NodePtr c = createNode("test.Gain", 400, 400);
    ASSERT_TRUE(c->connectInput(a, 0));
    undoStack()->clear();
    const QPointF aBefore = itemOf(a)->getPos_mt_safe(), cBefore = itemOf(c)->getPos_mt_safe();
    const std::vector<NodesGuiList> orders = {{itemOf(a), itemOf(b), itemOf(c)}, {itemOf(c), itemOf(a), itemOf(b)}};
    for (const NodesGuiList& order : orders) {
        graph()->setSelection(order);
        graph()->extractSelectedNode();
        EXPECT_EQ(b->getRealGuiInput(0), a);
        EXPECT_EQ(c->getRealGuiInput(0), a) << "the selection keeps the connections among its nodes";
        EXPECT_EQ(a->getRealGuiInput(0), nullptr) << "what fed it from outside is cut";
        EXPECT_EQ(itemOf(a)->getPos_mt_safe(), aBefore + QPointF(200, 0));
        EXPECT_EQ(itemOf(c)->getPos_mt_safe(), cBefore + QPointF(200, 0));
        undoStack()->undo();
        EXPECT_EQ(a->getRealGuiInput(0), i);
        EXPECT_EQ(c->getRealGuiInput(0), a);
        EXPECT_EQ(n->getRealGuiInput(0), b);
        EXPECT_EQ(itemOf(c)->getPos_mt_safe(), cBefore);
    }
}

TEST_F(Grouping, ANodeExtractedFromAConsumerThatTakesItTwiceLeavesBothInputsAndUndoGivesBothBack) {
    undoStack()->clear();
    graph()->setSelection({itemOf(b)});
    graph()->extractSelectedNode();
    EXPECT_NE(n->getRealGuiInput(0), b);
    EXPECT_NE(n->getRealGuiInput(1), b);
    EXPECT_EQ(b->getRealGuiInput(0), nullptr);
    undoStack()->undo();
    EXPECT_EQ(n->getRealGuiInput(0), b);
    EXPECT_EQ(n->getRealGuiInput(1), b);
    EXPECT_EQ(b->getRealGuiInput(0), a);
    undoStack()->redo();
    EXPECT_NE(n->getRealGuiInput(0), b);
    EXPECT_NE(n->getRealGuiInput(1), b);
}

TEST_F(Grouping, ANodeExtractedFromAViewerThatAlsoShowsItsInputGivesTheViewerBothInputsBackOnUndo) {
    const NodePtr viewer = createNode(kPluginIdViewer, 400, 550);
    ASSERT_TRUE(viewer->connectInput(b, 0));
    ASSERT_TRUE(viewer->connectInput(a, 1));
    n->disconnectInput(0);
    n->disconnectInput(1);
    undoStack()->clear();
    graph()->setSelection({itemOf(b)});
    graph()->extractSelectedNode();
    EXPECT_EQ(viewer->getRealGuiInput(0), a) << "bridged: the viewer shows the node's input where it showed the node";
    for (int pass = 0; pass < 2; ++pass) {
        undoStack()->undo();
        EXPECT_EQ(viewer->getRealGuiInput(0), b) << pass;
        EXPECT_EQ(viewer->getRealGuiInput(1), a) << pass;
        EXPECT_EQ(b->getRealGuiInput(0), a) << pass;
        undoStack()->redo();
        EXPECT_EQ(viewer->getRealGuiInput(0), a) << pass;
    }
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

TEST_F(NodeItems, PresetsLoadAsOneStepAndUndoGivesBackTheValuesAndTheLinks) {
    const NodePtr master = createNode("test.Gain", 100, 100);
    const NodePtr node = createNode("test.Gain", 300, 100);
    const KnobIPtr amount = node->getKnobByName("amount");
    const KnobIPtr masterAmount = master->getKnobByName("amount");
    ASSERT_TRUE(amount && masterAmount);
    ASSERT_TRUE(amount->slaveTo(0, masterAmount, 0));
    QApplication::processEvents();
    const NodeGuiPtr item = itemOf(node);
    EXPECT_TRUE(item->isExpressionIndicatorVisible());
    ASSERT_EQ(item->getLinkArrows().size(), 1u) << "one arrow from the master";
    EXPECT_EQ(item->getLinkArrows().front()->toolTip().toStdString(),
              "<p>" + master->getLabel() + ".amount (master) ------->" + node->getLabel() + ".amount (slave)</p>");
    screenshot("link_arrow");

    // Presets: the same node with the parameter free and at 3.
    const NodePtr donor = createNode("test.Gain", 500, 100);
    std::dynamic_pointer_cast<KnobDouble>(donor->getKnobByName("amount"))->setValue(3.);
    const auto presets = std::make_shared<NodeSerialization>(donor, false);
    undoStack()->clear();
    auto* command = new LoadNodePresetsCommand(item, {presets});
    graph()->pushUndoCommand(command);
    QApplication::processEvents();
    EXPECT_EQ(undoTexts(), QStringList{"Load presets"});
    EXPECT_FALSE(amount->isSlave(0));
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<KnobDouble>(amount)->getValue(), 3.);
    EXPECT_TRUE(item->getLinkArrows().empty());
    EXPECT_FALSE(item->isExpressionIndicatorVisible());

    undoStack()->undo();
    QApplication::processEvents();
    EXPECT_TRUE(amount->isSlave(0)) << "the former link comes back";
    EXPECT_EQ(item->getLinkArrows().size(), 1u);
}

/// Undo and redo of presets change a parameter only from what the step found or left there: what a script set since
/// stays, on the parameters that the presets brought and on the others.
TEST_F(NodeItems, UndoAndRedoOfPresetsLeaveTheParametersThatAScriptSetSince) {
    const NodePtr node = createNode("test.Gain", 100, 100);
    const NodePtr donor = createNode("test.Gain", 300, 100);
    const KnobDoublePtr amount = effectOf<GainEffect>(node)->amount();
    amount->setValue(5.);
    effectOf<GainEffect>(donor)->amount()->setValue(3.);
    undoStack()->clear();
    graph()->pushUndoCommand(new LoadNodePresetsCommand(itemOf(node), {std::make_shared<NodeSerialization>(donor, false)}));
    ASSERT_DOUBLE_EQ(amount->getValue(), 3.);

    node->getDisabledKnob()->setValue(true);
    undoStack()->undo();
    EXPECT_DOUBLE_EQ(amount->getValue(), 5.);
    EXPECT_TRUE(node->getDisabledKnob()->getValue()) << "disabled by a script after the load";
    amount->setValue(8.);
    undoStack()->redo();
    EXPECT_DOUBLE_EQ(amount->getValue(), 8.) << "set by a script after the undo";
    EXPECT_TRUE(node->getDisabledKnob()->getValue());
    amount->setValue(3.);
    undoStack()->undo();
    EXPECT_DOUBLE_EQ(amount->getValue(), 5.) << "back to what the presets gave, it goes with their undo";
}

namespace {

KnobDoublePtr amount(const NodePtr& node) {
    return std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName("amount"));
}

}  // namespace

/// Undo and redo of presets give back exactly what each side held, whatever form the parameter takes on either side
/// (at its default, animated, under an expression or linked), also where both sides read the same value and where
/// the time line moved between the steps: a project saved after them is the one saved before them.
TEST_F(NodeItems, UndoAndRedoOfPresetsGiveBackEachParameterExactly) {
    const NodePtr master = createNode("test.Gain", 100, 300);
    const NodePtr other = createNode("test.Gain", 300, 300);
    const NodePtr moving = createNode("test.Gain", 500, 300);
    amount(master)->setValue(3.);
    amount(other)->setValue(3.);
    amount(moving)->setValueAtTime(1, 3., ViewSpec::all(), 0);
    amount(moving)->setValueAtTime(20, 6., ViewSpec::all(), 0);
    using Form = std::function<void(const KnobDoublePtr&)>;
    const Form atDefault = [](const KnobDoublePtr&) {};
    const Form plain = [](const KnobDoublePtr& knob) { knob->setValue(3.); };
    const Form animated = [](const KnobDoublePtr& knob) {
        knob->setValueAtTime(1, 3., ViewSpec::all(), 0);
        knob->setValueAtTime(20, 6., ViewSpec::all(), 0);
    };
    const Form expression = [](const KnobDoublePtr& knob) { knob->setExpression(0, "3", false, false); };
    const auto linkedTo = [&](const NodePtr& to) -> Form {
        return [&, to](const KnobDoublePtr& knob) { ASSERT_TRUE(knob->slaveTo(0, amount(to), 0)); };
    };
    const struct {
        const char* what;
        Form own, presets;
    } cases[] = {
        {"linked, presets plain at the same value", linkedTo(master), plain},
        {"plain, presets linked at the same value", plain, linkedTo(master)},
        {"linked, presets linked to another master at the same value", linkedTo(master), linkedTo(other)},
        {"linked to an animated master, presets plain", linkedTo(moving), plain},
        {"plain, presets linked to an animated master", plain, linkedTo(moving)},
        {"animated, presets at the default", animated, atDefault},
        {"at the default, presets under an expression", atDefault, expression},
        {"under an expression, presets linked", expression, linkedTo(master)},
        {"linked, presets animated", linkedTo(master), animated},
    };
    const ProjectPtr project = app()->getProject();
    const TimeLinePtr timeline = app()->getTimeLine();
    const auto seek = [&](int frame) { timeline->seekFrame(frame, false, nullptr, eTimelineChangeReasonUserSeek); };
    QTemporaryDir folder;
    // The project at frame 1, without what changes at every save or edit of any parameter.
    const auto saved = [&] {
        seek(1);
        EXPECT_TRUE(project->saveProject(folder.path(), "presets.oxp"));
        QFile file(folder.filePath("presets.oxp"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList lines;
        bool saveDate = false;
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
            saveDate = saveDate || line.contains("<Name>lastSaveDate</Name>");
            if (saveDate && line.contains("<Value>")) {
                saveDate = false;
            } else if (!line.contains("<KnobsAge>")) {
                lines << line;
            }
        }
        return lines.join('\n').toStdString();
    };
    for (const auto& c : cases) {
        const NodePtr node = createNode("test.Gain", 300, 100);
        const NodePtr donor = createNode("test.Gain", 500, 100);
        c.own(amount(node));
        c.presets(amount(donor));
        const auto presets = std::make_shared<NodeSerialization>(donor, false);
        donor->destroyNode(false, false);
        undoStack()->clear();
        const std::string own = saved();
        graph()->pushUndoCommand(new LoadNodePresetsCommand(itemOf(node), {presets}));
        const std::string loaded = saved();
        ASSERT_NE(own, loaded) << c.what;
        for (int pass = 0; pass < 2; ++pass) {
            seek(10);
            undoStack()->undo();
            EXPECT_EQ(saved(), own) << c.what << ", undo " << pass;
            seek(10);
            undoStack()->redo();
            EXPECT_EQ(saved(), loaded) << c.what << ", redo " << pass;
        }
        undoStack()->clear();
        node->destroyNode(false, false);
    }

    // A master that a script changed between the steps leaves its follower the step's to set.
    const NodePtr node = createNode("test.Gain", 300, 100);
    ASSERT_TRUE(amount(node)->slaveTo(0, amount(master), 0));
    const NodePtr donor = createNode("test.Gain", 500, 100);
    amount(donor)->setValue(5.);
    graph()->pushUndoCommand(new LoadNodePresetsCommand(itemOf(node), {std::make_shared<NodeSerialization>(donor, false)}));
    undoStack()->undo();
    ASSERT_TRUE(amount(node)->isSlave(0));
    amount(master)->setValue(4.);
    undoStack()->redo();
    EXPECT_FALSE(amount(node)->isSlave(0));
    EXPECT_DOUBLE_EQ(amount(node)->getValue(), 5.);
    amount(master)->setValue(2.);
    undoStack()->undo();
    EXPECT_TRUE(amount(node)->isSlave(0));
    EXPECT_DOUBLE_EQ(amount(node)->getValue(), 2.);
}

/// Presets that give a parameter its plain value in place of an expression reach what reads that parameter, even
/// when the plain value under the expression was the same; undo brings the expression back to them too.
TEST_F(NodeItems, PresetsThatReplaceAnExpressionReachTheExpressionsThatReadIt) {
    const NodePtr node = createNode("test.Gain", 100, 100);
    const NodePtr reader = createNode("test.Gain", 300, 100);
    const NodePtr donor = createNode("test.Gain", 500, 100);
    const double plain = amount(donor)->getValue();
    amount(node)->setExpression(0, "5", false, false);
    amount(reader)->setExpression(0, node->getScriptName() + ".amount.get() * 2", false, false);
    ASSERT_DOUBLE_EQ(amount(reader)->getValue(), 10.);
    undoStack()->clear();
    graph()->pushUndoCommand(new LoadNodePresetsCommand(itemOf(node), {std::make_shared<NodeSerialization>(donor, false)}));
    EXPECT_DOUBLE_EQ(amount(node)->getValue(), plain);
    EXPECT_DOUBLE_EQ(amount(reader)->getValue(), 2 * plain);
    undoStack()->undo();
    EXPECT_DOUBLE_EQ(amount(node)->getValue(), 5.);
    EXPECT_DOUBLE_EQ(amount(reader)->getValue(), 10.);
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

TEST_F(NodeItems, RearrangingPutsAFirstInputStraightAboveItsNodeAndUndoPutsThemBack) {
    const NodePtr input = createNode("test.Gain", 400, 100);
    const NodePtr node = createNode("test.Gain", 100, 400);
    ASSERT_TRUE(node->connectInput(input, 0));
    const NodeGuiPtr in = itemOf(input), n = itemOf(node);
    const QPointF inBefore = in->getPos_mt_safe(), nBefore = n->getPos_mt_safe();
    undoStack()->clear();
    graph()->setSelection({in, n});
    key(Qt::Key_L);
    ASSERT_EQ(undoTexts(), QStringList{"Rearrange nodes"});
    const double centreN = n->getPos_mt_safe().x() + n->getSize().width() * 0.5;
    EXPECT_DOUBLE_EQ(in->getPos_mt_safe().x() + in->getSize().width() * 0.5, centreN);
    EXPECT_DOUBLE_EQ(in->getPos_mt_safe().y() + in->getSize().height(), n->getPos_mt_safe().y() - 10)
        << "a gap of 10 above its node";
    EXPECT_EQ(n->getPos_mt_safe(), nBefore) << "the root stays";
    // Laid out already, or a single node: nothing moves, and no step is left that would undo nothing.
    for (const NodesGuiList& selection : {NodesGuiList{in, n}, NodesGuiList{n}}) {
        graph()->setSelection(selection);
        key(Qt::Key_L);
        EXPECT_EQ(undoTexts(), QStringList{"Rearrange nodes"}) << selection.size();
    }
    undoStack()->undo();
    EXPECT_EQ(in->getPos_mt_safe(), inBefore);
}

/// A backdrop frames nodes and is laid out with none: rearranging a selection that holds one leaves it where it is,
/// and the nodes' trees line up among themselves.
TEST_F(NodeItems, RearrangingLeavesASelectedBackdropWhereItIs) {
    const NodePtr input = createNode("test.Gain", 400, 100);
    const NodePtr node = createNode("test.Gain", 100, 400);
    const NodePtr loose = createNode("test.Ramp", 700, 300);
    ASSERT_TRUE(node->connectInput(input, 0));
    const NodePtr backdrop = createNode(kPluginIdBackdrop, 100, -800);
    const NodeGuiPtr in = itemOf(input), n = itemOf(node), frame = itemOf(backdrop);
    const QPointF looseBefore = itemOf(loose)->getPos_mt_safe(), frameBefore = frame->getPos_mt_safe();
    undoStack()->clear();
    graph()->setSelection({in, n, itemOf(loose), frame});
    key(Qt::Key_L);
    ASSERT_EQ(undoTexts(), QStringList{"Rearrange nodes"});
    EXPECT_EQ(frame->getPos_mt_safe(), frameBefore);
    EXPECT_EQ(itemOf(loose)->getPos_mt_safe(), looseBefore) << "the highest leaf is the loose node's, not the frame";
    EXPECT_DOUBLE_EQ(itemOf(loose)->getPos_mt_safe().y() + itemOf(loose)->getSize().height() * 0.5,
                     in->getPos_mt_safe().y() + in->getSize().height() * 0.5);
}

/// Undo and redo of a rearrange move a node only from where the step left it or found it: a node that a script put
/// elsewhere since stays where the script put it, and the others still move.
TEST_F(NodeItems, UndoAndRedoOfARearrangeLeaveANodeThatAScriptMovedSince) {
    const NodePtr top = createNode("test.Ramp", 700, 100);
    const NodePtr middle = createNode("test.Gain", 400, 250);
    const NodePtr bottom = createNode("test.Gain", 100, 400);
    ASSERT_TRUE(middle->connectInput(top, 0));
    ASSERT_TRUE(bottom->connectInput(middle, 0));
    const NodeGuiPtr t = itemOf(top), m = itemOf(middle);
    const QPointF topBefore = t->getPos_mt_safe(), middleBefore = m->getPos_mt_safe();
    undoStack()->clear();
    graph()->setSelection({t, m, itemOf(bottom)});
    key(Qt::Key_L);
    ASSERT_EQ(undoTexts(), QStringList{"Rearrange nodes"});
    const QPointF middleLaidOut = m->getPos_mt_safe();
    ASSERT_NE(middleLaidOut, middleBefore);

    Scripting::Effect(top).setPosition(-300, -300);
    undoStack()->undo();
    EXPECT_EQ(t->getPos_mt_safe(), QPointF(-300, -300)) << "moved by the script after the rearrange";
    EXPECT_EQ(m->getPos_mt_safe(), middleBefore);

    Scripting::Effect(middle).setPosition(-500, 600);
    undoStack()->redo();
    EXPECT_EQ(t->getPos_mt_safe(), QPointF(-300, -300));
    EXPECT_EQ(m->getPos_mt_safe(), QPointF(-500, 600)) << "moved by the script after the undo";

    // Put back where the step found them, they move with it again.
    Scripting::Effect(top).setPosition(topBefore.x(), topBefore.y());
    Scripting::Effect(middle).setPosition(middleBefore.x(), middleBefore.y());
    undoStack()->undo();
    undoStack()->redo();
    EXPECT_EQ(m->getPos_mt_safe(), middleLaidOut);
    EXPECT_NE(t->getPos_mt_safe(), topBefore);
}

/// A node that feeds two nodes of the selection is laid out under both; it takes one place, the same at each redo,
/// and undo puts it back.
TEST_F(NodeItems, ANodeThatFeedsTwoRearrangedTreesTakesTheSamePlaceAtEachRedo) {
    const NodePtr source = createNode("test.Ramp", 300, 100);
    const NodePtr left = createNode("test.Gain", 100, 400);
    const NodePtr right = createNode("test.Gain", 500, 450);
    ASSERT_TRUE(left->connectInput(source, 0));
    ASSERT_TRUE(right->connectInput(source, 0));
    const NodeGuiPtr shared = itemOf(source);
    const QPointF before = shared->getPos_mt_safe();
    undoStack()->clear();
    graph()->setSelection({shared, itemOf(left), itemOf(right)});
    key(Qt::Key_L);
    ASSERT_EQ(undoTexts(), QStringList{"Rearrange nodes"});
    const QPointF laidOut = shared->getPos_mt_safe();
    ASSERT_NE(laidOut, before);
    for (int pass = 0; pass < 2; ++pass) {
        undoStack()->undo();
        EXPECT_EQ(shared->getPos_mt_safe(), before) << pass;
        undoStack()->redo();
        EXPECT_EQ(shared->getPos_mt_safe(), laidOut) << pass;
    }
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

TEST_F(NodeItems, AClonePaintsTheCloneColourWithAnArrowFromItsMasterUntilDeclonedAndExpressionsDrawOneArrow) {
    const NodePtr master = createNode("test.Gain", 100, 100);
    graph()->setSelection({itemOf(master)});
    graph()->cloneSelectedNodes(QPointF(400, 100));
    QApplication::processEvents();
    NodePtr clone;
    for (const NodeGuiPtr& item : graph()->getAllActiveNodes()) {
        if (item->getNode() != master) clone = item->getNode();
    }
    ASSERT_TRUE(clone);
    ASSERT_EQ(clone->getMasterNode(), master);
    const NodeGuiPtr item = itemOf(clone);
    ASSERT_EQ(item->getLinkArrows().size(), 1u) << "the clone arrow";
    graph()->clearSelection();
    QApplication::processEvents();
    const QImage shot = graph()->grab().toImage();
    const QPoint inside = graph()->mapFromScene(item->mapToScene(QPointF(4, 4)));
    EXPECT_EQ(shot.pixelColor(inside), QColor(200, 70, 100)) << "the box wears the clone colour";
    screenshot("clone");

    graph()->setSelection({item});
    graph()->decloneSelectedNodes();
    QApplication::processEvents();
    EXPECT_TRUE(item->getLinkArrows().empty());
    undoStack()->undo();
    QApplication::processEvents();
    EXPECT_EQ(item->getLinkArrows().size(), 1u) << "undoing the declone makes it a clone again";

    // Two parameters of one node depending on one other node draw one arrow.
    const NodePtr a = createNode("test.Gain", 100, 300);
    const NodePtr b = createNode("test.Blur", 400, 300);
    b->getKnobByName("amount")->setExpression(0, "thisGroup." + a->getScriptName() + ".amount.get()", false, false);
    QApplication::processEvents();
    EXPECT_EQ(itemOf(b)->getLinkArrows().size(), 1u);
    EXPECT_TRUE(itemOf(b)->isExpressionIndicatorVisible());
    screenshot("expression_arrow");
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

TEST_F(NodeItems, AnExpressionArrowHidesWhileItsExpressionIsInvalidAndShowsAgainOnceItIsMended) {
    const NodePtr a = createNode("test.Gain", 100, 300);
    // Whether or not the node's panel ever opened.
    CreateNodeArgs args("test.Blur", app()->getProject());
    args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    const NodePtr withoutPanel = app()->createNode(args);
    ASSERT_EQ(itemOf(withoutPanel)->getSettingsPanel(), nullptr);
    const NodePtr b = createNode("test.Blur", 400, 300);
    const NodeGuiPtr item = itemOf(b);
    item->setVisibleSettingsPanel(true);
    QApplication::processEvents();
    const KnobIPtr amount = b->getKnobByName("amount");
    const std::string source = "thisGroup." + a->getScriptName() + ".amount.get()";
    const auto arrowShownOn = [&](const NodePtr& node) {
        QApplication::processEvents();
        const std::vector<LinkArrow*>& arrows = itemOf(node)->getLinkArrows();
        return arrows.size() == 1 && arrows.front()->isVisible();
    };
    const auto arrowShown = [&] { return arrowShownOn(b); };

    // Valid where it is set, at frame 1; it fails where it divides by zero.
    for (const NodePtr& node : {b, withoutPanel}) {
        const KnobIPtr knob = node->getKnobByName("amount");
        knob->setExpression(0, source + " / (frame - 5)", false, false);
        EXPECT_TRUE(arrowShownOn(node)) << "a valid expression";
        const auto value = std::dynamic_pointer_cast<KnobDouble>(knob);
        value->getValueAtTime(5);
        ASSERT_FALSE(knob->isExpressionValid(0, nullptr));
        ASSERT_EQ(itemOf(node)->getLinkArrows().size(), 1u) << "the link to the other node stays";
        EXPECT_FALSE(arrowShownOn(node)) << node->getLabel() << ": its only expression is invalid";
        value->getValueAtTime(2);
        ASSERT_TRUE(knob->isExpressionValid(0, nullptr));
        EXPECT_TRUE(arrowShownOn(node)) << node->getLabel() << ": valid again";
    }

    // While the graph shows no links, an expression mended meanwhile leaves its arrow hidden until they are shown.
    graph()->toggleKnobLinksVisible();
    amount->setExpression(0, source + " / 0", false, false);
    ASSERT_FALSE(amount->isExpressionValid(0, nullptr));
    amount->setExpression(0, source + " * 2", false, false);
    ASSERT_TRUE(amount->isExpressionValid(0, nullptr));
    EXPECT_FALSE(arrowShown()) << "the graph shows no links";
    graph()->toggleKnobLinksVisible();
    EXPECT_TRUE(arrowShown());
}

TEST_F(NodeItems, ALinkedNodeThatUndoBringsBackShowsItsArrowsAsTheLinkDisplayWants) {
    const NodePtr master = createNode("test.Gain", 100, 100);
    const NodePtr byExpression = createNode("test.Gain", 400, 100);
    const NodePtr byLink = createNode("test.Gain", 400, 300);
    effectOf<GainEffect>(byExpression)
        ->amount()
        ->setExpression(0, "thisGroup." + master->getScriptName() + ".amount.get() * 2", false, true);
    ASSERT_TRUE(effectOf<GainEffect>(byLink)->amount()->slaveTo(0, effectOf<GainEffect>(master)->amount(), 0));
    const auto arrowShown = [&](const NodePtr& node) {
        QApplication::processEvents();
        const std::vector<LinkArrow*>& arrows = itemOf(node)->getLinkArrows();
        return arrows.size() == 1 && arrows.front()->isVisible();
    };
    const auto deleteAndUndo = [&](const NodePtr& node) {
        graph()->setSelection({itemOf(node)});
        graph()->deleteSelection();
        EXPECT_FALSE(arrowShown(node)) << node->getLabel() << " is away";
        undoStack()->undo();
    };
    for (const NodePtr& node : {byExpression, byLink}) {
        ASSERT_TRUE(arrowShown(node)) << node->getLabel();
        deleteAndUndo(node);
        EXPECT_TRUE(arrowShown(node)) << node->getLabel() << " is back with its arrow";
    }
    graph()->toggleKnobLinksVisible();
    ASSERT_FALSE(graph()->areKnobLinksVisible());
    deleteAndUndo(byExpression);
    EXPECT_FALSE(arrowShown(byExpression)) << "the links are not shown";
    graph()->toggleKnobLinksVisible();
    EXPECT_TRUE(arrowShown(byExpression));
}

/// The arrows that come from a deleted node go with it, whatever reads it and however: an expression of a node that
/// it fed, of one that it did not, and a link, of nodes whose panels never opened; undo shows them again.
TEST_F(NodeItems, TheArrowsFromADeletedNodeHideWithItAndComeBackWithUndo) {
    const auto made = [&](double x, double y) {
        CreateNodeArgs args("test.Gain", app()->getProject());
        args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
        args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
        args.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, x, 0);
        args.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, y, 1);
        return app()->createNode(args);
    };
    const NodePtr source = made(100, 0), master = made(100, 150);
    const NodePtr fed = made(100, 300), apart = made(400, 150), linked = made(400, 300);
    ASSERT_TRUE(master->connectInput(source, 0));
    ASSERT_TRUE(fed->connectInput(master, 0));
    const std::string reads = "app." + master->getScriptName() + ".amount.get() - 0.1";
    effectOf<GainEffect>(fed)->amount()->setExpression(0, reads, false, false);
    effectOf<GainEffect>(apart)->amount()->setExpression(0, reads, false, false);
    ASSERT_TRUE(effectOf<GainEffect>(linked)->amount()->slaveTo(0, effectOf<GainEffect>(master)->amount(), 0));
    const auto shown = [&](const NodePtr& node) {
        QApplication::processEvents();
        const std::vector<LinkArrow*>& arrows = itemOf(node)->getLinkArrows();
        return std::count_if(arrows.begin(), arrows.end(), [](LinkArrow* arrow) { return arrow->isVisible(); });
    };
    for (const NodePtr& node : {fed, apart, linked}) ASSERT_EQ(shown(node), 1) << node->getLabel();
    graph()->setSelection({itemOf(master)});
    graph()->deleteSelection();
    ASSERT_FALSE(master->isActivated());
    screenshot("arrows_of_deleted_node");
    for (const NodePtr& node : {fed, apart, linked}) EXPECT_EQ(shown(node), 0) << node->getLabel();
    undoStack()->undo();
    for (const NodePtr& node : {fed, apart, linked}) EXPECT_EQ(shown(node), 1) << node->getLabel() << " after undo";
}

TEST_F(NodeItems, ADeletedNodesOpenPanelClosesAndOpensAgainWithUndo) {
    const NodePtr node = createNode("test.Gain", 100, 100);
    const NodeGuiPtr item = itemOf(node);
    item->setVisibleSettingsPanel(true);
    QApplication::processEvents();
    ASSERT_NE(item->getSettingsPanel(), nullptr) << "the fixture's window lets panels open";
    EXPECT_TRUE(item->isSettingsPanelVisible());
    graph()->setSelection({item});
    key(Qt::Key_Delete);
    EXPECT_FALSE(item->isSettingsPanelVisible());
    undoStack()->undo();
    QApplication::processEvents();
    EXPECT_TRUE(item->isSettingsPanelVisible()) << "undo brings the panel back open";
    screenshot("panel_after_undo");

    // A panel floating in a window of its own comes back in such a window, where that window stood.
    DockablePanel* panel = item->getSettingsPanel();
    panel->floatPanel();
    QApplication::processEvents();
    ASSERT_TRUE(panel->isFloating());
    panel->window()->move(panel->window()->pos() + QPoint(37, 23));
    QApplication::processEvents();
    const QRect floated = panel->window()->geometry();
    for (int pass = 0; pass < 2; ++pass) {
        key(Qt::Key_Delete);
        QApplication::processEvents();
        EXPECT_FALSE(item->isSettingsPanelVisible()) << pass;
        undoStack()->undo();
        QApplication::processEvents();
        ASSERT_TRUE(item->isSettingsPanelVisible()) << pass;
        EXPECT_TRUE(panel->isFloating()) << pass;
        EXPECT_EQ(panel->window()->geometry(), floated) << pass;
        graph()->setSelection({item});
    }
}

/// A gain that counts the edits that its node's item begins and ends, as a plug-in is told of them.
class EditCountingGain : public GainEffect {
public:
    explicit EditCountingGain(const NodePtr& node) : GainEffect(node, "EditCountingGain") {}
    void beginEditKnobs() override { ++begun; }
    void endEditKnobs() override { ++ended; }
    static inline int begun = 0, ended = 0;
};

TEST_F(NodeItems, AnEditedNodeEndsItsEditWhenDeletedAndBeginsItAgainWhenUndoBringsItBack) {
    static const bool registered = [] {
        PluginDescription description;
        description.id = "test.EditCountingGain";
        description.label = "EditCountingGain";
        description.grouping = QStringList{"Test"};
        description.buildEffect = [](const NodePtr& n) -> EffectInstancePtr { return std::make_shared<EditCountingGain>(n); };
        return appPTR->registerPlugin(description) != nullptr;
    }();
    ASSERT_TRUE(registered);
    EditCountingGain::begun = EditCountingGain::ended = 0;
    const NodePtr edited = createNode("test.EditCountingGain", 100, 100);
    const NodePtr untouched = createNode("test.EditCountingGain", 300, 100);
    itemOf(edited)->beginEditKnobs();
    ASSERT_EQ(EditCountingGain::begun, 1);

    const struct {
        const char* step;
        std::function<void()> run;
        int begun, ended;
    } steps[] = {
        {"delete both", [&] { graph()->setSelection({itemOf(edited), itemOf(untouched)}); key(Qt::Key_Delete); }, 1, 1},
        {"undo", [&] { undoStack()->undo(); }, 2, 1},
        {"redo", [&] { undoStack()->redo(); }, 2, 2},
    };
    for (const auto& s : steps) {
        s.run();
        EXPECT_EQ(EditCountingGain::begun, s.begun) << s.step;
        EXPECT_EQ(EditCountingGain::ended, s.ended) << s.step;
    }
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

TEST_F(NodeItems, ANewNodeTakesTheColourOfItsKind) {
    const auto rgb = [](double r, double g, double b) { return QColor::fromRgbF(r, g, b).rgb(); };
    const struct {
        const char* pluginID;
        QRgb colour;
    } cases[] = {
        {"test.Ramp", rgb(0.3, 0.5, 0.2)},   // a generator
        {"test.Blur", rgb(0.8, 0.5, 0.3)},   // grouping "Filter"
        {"test.Gain", rgb(0.7, 0.7, 0.7)},   // no grouping
    };
    double x = 100;
    for (const auto& c : cases) {
        const NodeGuiPtr item = itemOf(createNode(c.pluginID, x += 150, 100));
        const QRgb got = item->getCurrentColor().rgb();
        // The preferences hold floats: a unit of rounding either way.
        EXPECT_LE(std::abs(qRed(got) - qRed(c.colour)) + std::abs(qGreen(got) - qGreen(c.colour)) +
                      std::abs(qBlue(got) - qBlue(c.colour)),
                  3)
            << c.pluginID;
    }
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

TEST(NodeLabel, TheNameTheExtraLabelAndTheLayerTextMakeOneCentredRichText) {
    const QString font = R"(<font size="6" color="#ff0000" face="Sans">)";
    const struct {
        QString label, layer, html;
    } cases[] = {
        {"", "", R"(<div align="center">Blur1</div>)"},
        {"", "(All)", R"(<div align="center">Blur1<br />(All)</div>)"},
        {"note", "(Backward)", R"(<div align="center">Blur1<br />note<br />(Backward)</div>)"},
        // The program's block loses its tags, and the name goes inside the label's font.
        {R"(<Ombrix><font size="4">x</font></Ombrix>)", "", R"(<div align="center"><font size="4">Blur1<br />x</font></div>)"},
        {font + "x</font>", "(All)", R"(<div align="center">)" + font + "Blur1<br />x<br />(All)</font></div>"},
        {font + "</font>", "(All)", R"(<div align="center">)" + font + "Blur1<br />(All)</font></div>"},
        // The label's own font stands at its start, behind only its bold and italic; one further in is the user's
        // markup, and the name stays out of it.
        {"<i><b>" + font + "x</font></b></i>", "", R"(<div align="center"><i><b>)" + font + "Blur1<br />x</font></b></i></div>"},
        {"note " + font + "x</font>", "(All)", R"(<div align="center">Blur1<br />note )" + font + "x</font><br />(All)</div>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nodeLabelHtml("Blur1", c.label, c.layer).toStdString(), c.html.toStdString())
            << c.label.toStdString() << " | " << c.layer.toStdString();
    }
}

TEST(NodeLabel, ANameOrLayerTextWithMarkupOrAmpersandsShowsAsWritten) {
    const QString font = R"(<font size="6" color="#ff0000">)";
    const struct {
        QString name, label, layer, shown;
    } cases[] = {
        {"R&D <v2>", "", "", "R&D <v2>"},
        {"A &amp; B", "", "(a<b)", "A &amp; B\n(a<b)"},
        {"x<b>y</b>", "note", "", "x<b>y</b>\nnote"},
        // In the extra label's own font, the name stays text too.
        {"1<2 && 3>2", font + "x</font>", "(All)", "1<2 && 3>2\nx\n(All)"},
        // The extra label is rich text: its markup and references work, and what starts none shows as written.
        {"Blur1", font + "x < y && z</font>", "", "Blur1\nx < y && z"},
        {"Blur1", "<b>bold</b> &amp; R&D", "", "Blur1\nbold & R&D"},
        {"Blur1", "&#65;&#x42;&lt; &#; &#x; &#1x; &1; &x1 &a", "", "Blur1\nAB< &#; &#x; &#1x; &1; &x1 &a"},
    };
    for (const auto& c : cases) {
        QTextDocument shown;
        shown.setHtml(nodeLabelHtml(c.name, c.label, c.layer));
        EXPECT_EQ(shown.toPlainText().toStdString(), c.shown.toStdString()) << c.name.toStdString();
    }
    EXPECT_EQ(nodeLabelHtml(font + "x</font>", "", "").indexOf("<font size="), -1)
        << "a name that looks like a font tag gives the item no font";
}

// A label from a project file may open element after element without closing them, or nest tables in tables: laid out
// as markup it would hold up the graph for minutes, or overflow the stack. Such a label shows as it is written.
TEST(NodeLabel, AnExtraLabelNestedDeeperThanAnyLabelNeedsShowsAsWritten) {
    for (const QString& label :
         {QStringLiteral("<b>").repeated(5000) + "deep", QStringLiteral("<font color=red><i>").repeated(300) + "deep",
          QStringLiteral("<table><tr><td>").repeated(12) + "cell"}) {
        QTextDocument shown;
        shown.setHtml(nodeLabelHtml("Blur1", label, ""));
        EXPECT_EQ(shown.toPlainText().toStdString(), ("Blur1\n" + label).toStdString()) << label.left(30).toStdString();
    }
}

TEST_F(NodeItems, AColourSetByAScriptShowsOnTheBoxAndInTheOpenPanel) {
    const NodePtr node = createNode("test.Gain", 100, 100);
    const NodeGuiPtr item = itemOf(node);
    item->setVisibleSettingsPanel(true);
    DockablePanel* panel = item->getSettingsPanel();
    ASSERT_TRUE(panel);
    QSignalSpy changed(item.get(), &NodeGui::colorChanged);
    // The swatches of the panel: the buttons whose icon is one plain colour.
    const auto panelShows = [&](const QColor& color) {
        for (QAbstractButton* button : panel->findChildren<QAbstractButton*>()) {
            const QImage icon = button->icon().pixmap(12, 12).toImage();
            if (!icon.isNull() && icon.pixelColor(icon.width() / 2, icon.height() / 2) == color) return true;
        }
        return false;
    };
    ASSERT_FALSE(panelShows(QColor(255, 0, 0)));
    item->setColor(1, 0, 0);
    QApplication::processEvents();
    EXPECT_EQ(item->getCurrentColor(), QColor(255, 0, 0));
    EXPECT_TRUE(panelShows(QColor(255, 0, 0)));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front().front().value<QColor>(), QColor(255, 0, 0));
}

// A colour picked in the panel's dialog is an edit like a new name there: one undo gives the old colour back to the
// box and to the panel's swatch, and a redo the new one.
TEST_F(NodeItems, AColourChosenInThePanelIsOneStepOfThePanelsUndo) {
    const NodePtr node = createNode("test.Gain", 100, 100);
    const NodeGuiPtr item = itemOf(node);
    item->setVisibleSettingsPanel(true);
    DockablePanel* panel = item->getSettingsPanel();
    ASSERT_TRUE(panel && panel->getUndoStack());
    const QColor before = item->getCurrentColor(), chosen(20, 180, 60);
    ASSERT_NE(before, chosen);
    const auto swatch = [&] {
        const QImage icon =
            panel->getHeaderButton(DockablePanel::HeaderButton::NodeColor)->icon().pixmap(12, 12).toImage();
        return icon.pixelColor(icon.width() / 2, icon.height() / 2).rgb();
    };
    QTimer::singleShot(100, [&] {
        auto* dialog = panel->findChild<QColorDialog*>();
        ASSERT_TRUE(dialog);
        dialog->setCurrentColor(chosen);
        dialog->accept();
    });
    const int steps = panel->getUndoStack()->count();
    panel->onColorButtonClicked();
    EXPECT_EQ(item->getCurrentColor(), chosen);
    ASSERT_EQ(panel->getUndoStack()->count(), steps + 1);

    panel->getUndoStack()->undo();
    EXPECT_EQ(item->getCurrentColor(), before);
    EXPECT_EQ(swatch(), before.rgb());
    panel->getUndoStack()->redo();
    EXPECT_EQ(item->getCurrentColor(), chosen);
    EXPECT_EQ(swatch(), chosen.rgb());

    // Undo and redo change the colour only from the one the step left or found: a script's colour since stays.
    const QColor script = QColor::fromRgbF(0.2, 0.4, 0.8), later = QColor::fromRgbF(0.6, 0.2, 0.2);
    Scripting::Effect(node).setColor(script.redF(), script.greenF(), script.blueF());
    panel->getUndoStack()->undo();
    EXPECT_EQ(item->getCurrentColor(), script) << "set by the script after the choice";
    Scripting::Effect(node).setColor(later.redF(), later.greenF(), later.blueF());
    panel->getUndoStack()->redo();
    EXPECT_EQ(item->getCurrentColor(), later) << "set by the script after the undo";
    EXPECT_EQ(swatch(), later.rgb());
}

TEST_F(NodeItems, AScriptThatMovesResizesOrColoursANodeLeavesChangesToSave) {
    const NodePtr node = createNode("test.Gain", 100, 100);
    Scripting::Effect effect(node);
    const ProjectPtr project = app()->getProject();
    QTemporaryDir folder;
    const struct {
        const char* what;
        std::function<void()> edit;
    } edits[] = {
        {"position", [&] { effect.setPosition(240, 180); }},
        {"size", [&] { effect.setSize(150, 60); }},
        {"colour", [&] { effect.setColor(0.2, 0.4, 0.6); }},
    };
    for (const auto& e : edits) {
        ASSERT_TRUE(project->saveProject(folder.path(), "script.oxp")) << e.what;
        ASSERT_TRUE(project->isSaveUpToDate()) << e.what;
        e.edit();
        EXPECT_FALSE(project->isSaveUpToDate()) << e.what;
    }
    double x = 0, y = 0, w = 0, h = 0;
    effect.getPosition(&x, &y);
    effect.getSize(&w, &h);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(240., 180.));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(150., 60.));
    // Putting a node where it already is changes nothing.
    ASSERT_TRUE(project->saveProject(folder.path(), "script.oxp"));
    effect.setPosition(240, 180);
    effect.setSize(150, 60);
    EXPECT_TRUE(project->isSaveUpToDate());
}

TEST_F(NodeItems, AScriptCannotMakeABoxShorterThanWhatItShows) {
    const NodePtr gain = createNode("test.Gain", 100, 100);
    const NodePtr previewed = createNode("test.Gain", 300, 100);
    const NodePtr merge = createNode(kPluginIdOfxMerge, 500, 100);
    merge->replaceCustomDataInlabel("(over)");
    if (!previewed->isPreviewEnabled()) itemOf(previewed)->togglePreview();
    if (gain->isPreviewEnabled()) itemOf(gain)->togglePreview();
    if (merge->isPreviewEnabled()) itemOf(merge)->togglePreview();
    QApplication::processEvents();
    const int line = QFontMetrics(QApplication::font()).height();
    const struct {
        NodePtr node;
        int least;
    } cases[] = {
        {gain, line},
        {previewed, line + scaledY(38)},
        {merge, std::max(line, itemOf(merge)->getMergeIcon().height())},
    };
    for (const auto& c : cases) {
        Scripting::Effect(c.node).setSize(200, 4);
        const QSize size = itemOf(c.node)->getSize();
        EXPECT_EQ(size.width(), 200) << c.node->getLabel();
        EXPECT_GE(size.height(), c.least) << c.node->getLabel();
    }
}

/// A position, a size or a colour that is not a number, from a script or a project file, leaves the node where it
/// was, as large and in its colour: the node does not vanish from the graph.
TEST_F(NodeItems, APositionSizeOrColourThatIsNotAUsableNumberLeavesTheNodeAsItWas) {
    const NodePtr node = createNode("test.Gain", 100, 100);
    const NodeGuiPtr item = itemOf(node);
    Scripting::Effect effect(node);
    effect.setPosition(120, 140);
    effect.setSize(150, 40);
    effect.setColor(0.25, 0.5, 0.75);
    const QPointF position = item->getPos_mt_safe();
    const QSize size = item->getSize();
    const QColor color = item->getCurrentColor();
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const auto& [a, b] : {std::pair(nan, 10.), std::pair(10., inf), std::pair(-inf, nan), std::pair(1e300, 10.)}) {
        effect.setPosition(a, b);
        effect.setSize(a, b);
        effect.setColor(a, b, 0.5);
        EXPECT_EQ(item->getPos_mt_safe(), position) << a << " " << b;
        EXPECT_EQ(item->pos(), position) << a << " " << b;
        EXPECT_EQ(item->getSize(), size) << a << " " << b;
        EXPECT_EQ(item->getCurrentColor(), color) << a << " " << b;
        // The same size in a pasted record.
        NodeGuiSerialization record;
        item->serialize(&record);
        record.width = a;
        record.height = b;
        item->copyFrom(record);
        EXPECT_EQ(item->getSize(), size) << "pasted " << a << " " << b;
    }
}

TEST_F(NodeItems, SwitchingTheFirstTwoInputsLeavesChangesToSave) {
    const NodePtr a = createNode("test.Ramp", 0, 100);
    const NodePtr b = createNode("test.Ramp", 200, 100);
    const NodePtr merge = createNode("test.Merge", 100, 300);
    ASSERT_TRUE(merge->connectInput(a, 0));
    ASSERT_TRUE(merge->connectInput(b, 1));
    const ProjectPtr project = app()->getProject();
    QTemporaryDir folder;
    ASSERT_TRUE(project->saveProject(folder.path(), "switch.oxp"));
    ASSERT_TRUE(project->isSaveUpToDate());
    itemOf(merge)->onSwitchInputActionTriggered();
    EXPECT_EQ(merge->getInput(0), b);
    EXPECT_FALSE(project->isSaveUpToDate());
}

TEST_F(NodeItems, AGroupThatBecomesAPythonPlugInShowsItsIconAndStaysCentred) {
    QTemporaryDir folder;
    const QString iconPath = folder.filePath("plug.png");
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(QColor(0, 255, 0));
    ASSERT_TRUE(icon.save(iconPath));
    CreateNodeArgs args(kPluginIdGroup, app()->getProject());
    const NodePtr group = app()->createNode(args);
    ASSERT_TRUE(group);
    const NodeGuiPtr item = itemOf(group);
    item->setPosition(200, 200);
    const QSize before = item->getSize();
    const QPointF centre = item->getPos_mt_safe() + QPointF(before.width() / 2., 0);

    group->setPluginIDAndVersionForGui({"Color"}, "Grade Kit", "studio.GradeKit", "", iconPath.toStdString(), 1);
    QApplication::processEvents();
    const QSize after = item->getSize();
    EXPECT_EQ(after.width(), scaledX(80) + scaledX(20) + 2 * scaledX(2));
    EXPECT_NEAR(item->getPos_mt_safe().x() + after.width() / 2., centre.x(), 1.) << "centred where it was";
    EXPECT_EQ(item->getPos_mt_safe().y(), 200);
    // The icon, shrunk to the column, is drawn on the left of the box.
    const QPoint left = graph()->mapFromScene(item->mapToScene(QPointF(scaledX(2) + scaledX(10), after.height() / 2.)));
    const QImage drawn = graph()->viewport()->grab(QRect(left - QPoint(2, 2), QSize(5, 5))).toImage();
    EXPECT_EQ(drawn.pixelColor(2, 2), QColor(0, 255, 0));
    screenshot("pyplug_icon");

    // A file that is no picture leaves the box as it was: no empty column, no move.
    const QString brokenPath = folder.filePath("broken.png");
    QFile broken(brokenPath);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly) && broken.write("not a picture") > 0);
    broken.close();
    const NodePtr other = app()->createNode(args);
    const NodeGuiPtr otherItem = itemOf(other);
    otherItem->setPosition(400, 200);
    other->setPluginIDAndVersionForGui({"Color"}, "Broken Kit", "studio.BrokenKit", "", brokenPath.toStdString(), 1);
    QApplication::processEvents();
    EXPECT_EQ(otherItem->getSize(), before);
    EXPECT_EQ(otherItem->getPos_mt_safe(), QPointF(400, 200));
}

TEST_F(NodeItems, AMergeNodeShowsItsOperatorsIconInTheColumnAndNoIconForANameThatIsNoOperator) {
    const NodePtr merge = createNode(kPluginIdOfxMerge, 100, 100);
    const NodeGuiPtr item = itemOf(merge);
    const int plainWidth = scaledX(80), withColumn = scaledX(80) + scaledX(20) + 2 * scaledX(2);
    // What the column shows where the icon is drawn, centred in it.
    const auto drawnIcon = [&] {
        const QSize size = item->getSize();
        const QPoint centre = graph()->mapFromScene(item->mapToScene(QPointF(withColumn - plainWidth, size.height()) / 2.));
        return graph()->viewport()->grab(QRect(centre - QPoint(scaledX(10), scaledX(10)), QSize(scaledX(20), scaledX(20))))
            .toImage();
    };
    merge->replaceCustomDataInlabel("(over)");
    QApplication::processEvents();
    const QImage over = item->getMergeIcon().toImage();
    ASSERT_FALSE(over.isNull());
    EXPECT_EQ(over.size(), QSize(scaledX(20), scaledX(20)));
    EXPECT_EQ(item->getSize().width(), withColumn);
    const QImage drawnOver = drawnIcon();
    screenshot("merge_over");

    merge->replaceCustomDataInlabel("(multiply)");
    QApplication::processEvents();
    const QImage multiply = item->getMergeIcon().toImage();
    ASSERT_FALSE(multiply.isNull());
    EXPECT_NE(multiply, over);
    EXPECT_NE(drawnIcon(), drawnOver) << "the graph shows the new icon";
    EXPECT_EQ(item->getSize().width(), withColumn);

    merge->replaceCustomDataInlabel("(overlord)");
    QApplication::processEvents();
    EXPECT_TRUE(item->getMergeIcon().isNull());
    EXPECT_EQ(item->getSize().width(), plainWidth) << "no column without an icon";

    // Only a merge node reads an operator from its label.
    const NodePtr gain = createNode("test.Gain", 300, 100);
    gain->replaceCustomDataInlabel("(over)");
    QApplication::processEvents();
    EXPECT_TRUE(itemOf(gain)->getMergeIcon().isNull());
    EXPECT_EQ(itemOf(gain)->getSize().width(), plainWidth);
}

TEST_F(NodeItems, APreviewStandsCentredAboveTheLabelRightOfTheIconColumn) {
    const NodePtr merge = createNode(kPluginIdOfxMerge, 100, 100);
    const NodeGuiPtr item = itemOf(merge);
    merge->replaceCustomDataInlabel("(over)");
    if (!merge->isPreviewEnabled()) item->togglePreview();
    QApplication::processEvents();
    ASSERT_FALSE(item->getMergeIcon().isNull());
    const QSize size = item->getSize();
    QImage drawn(size, QImage::Format_ARGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        item->paint(&painter, nullptr, nullptr);
    }
    // The preview, black while a merge of nothing has no image, across the row through its middle; the box's
    // outline and the column are lighter.
    const int row = 5 + scaledY(38) / 2;
    int first = -1, last = -1;
    for (int x = 0; x < size.width(); ++x) {
        if (qGray(drawn.pixel(x, row)) > 10) continue;
        if (first < 0) first = x;
        last = x;
    }
    const int column = scaledX(20) + 2 * scaledX(2);
    ASSERT_GT(first, column) << "the preview lies right of the column";
    EXPECT_NEAR((first + last + 1) / 2., column + (size.width() - column) / 2., 1.)
        << "under the label's centre, as wide as it is: " << first << ".." << last;
}

TEST_F(NodeItems, TheExtraLabelShowsUnderTheNameAndTheBoxGrowsToHoldIt) {
    const NodePtr node = createNode("test.Gain", 100, 100);
    const NodeGuiPtr item = itemOf(node);
    const int height = item->getSize().height();
    std::dynamic_pointer_cast<KnobString>(node->getKnobByName("userTextArea"))
        ->setValue("<font color=\"#ff0000\">first</font>\nsecond");
    QApplication::processEvents();
    EXPECT_GT(item->getSize().height(), height);
    screenshot("extra_label");
    // The label is drawn in its own colour.
    const QRect box = graph()->mapFromScene(item->mapToScene(item->boundingRect())).boundingRect();
    const QImage drawn = graph()->viewport()->grab(box).toImage();
    int red = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++red;
        }
    }
    EXPECT_GT(red, 10) << "red pixels in the box";
}

TEST_F(NodeItems, CheckingAllPlanesWritesAllUnderTheNameAndUncheckingTakesItAway) {
    const NodePtr node = createNode("test.Gain", 100, 100);
    const NodeGuiPtr item = itemOf(node);
    const KnobBoolPtr allPlanes = node->getProcessAllLayersKnob();
    ASSERT_TRUE(allPlanes);
    ASSERT_FALSE(allPlanes->getValue());
    allPlanes->setValue(true, ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    QApplication::processEvents();
    EXPECT_EQ(item->getLayerLabelText(), "(All)");
    allPlanes->setValue(false, ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    QApplication::processEvents();
    EXPECT_EQ(item->getLayerLabelText(), "");
}

// A name in a large font, or a long one, widens the box so that it shows whole; the box narrows back with it.
TEST_F(NodeItems, TheBoxWidensToShowItsWholeLabelAndNarrowsBackWithIt) {
    const NodePtr node = createNode("test.Gain", 100, 100);
    const NodeGuiPtr item = itemOf(node);
    const auto extra = std::dynamic_pointer_cast<KnobString>(node->getKnobByName("userTextArea"));
    ASSERT_TRUE(item && extra);
    const int width = item->getSize().width();
    const std::string name = node->getLabel();
    struct Case {
        const char* what;
        std::string label, extraLabel;
        QFont font;
        bool oneLine;
    };
    const Case cases[] = {
        {"a 14 point font", name, R"(<font size="14" color="#000000" face="Sans"></font>)", QFont("Sans", 14), true},
        {"a long name", "AMuchLongerNameThanTheBox1", "", QApplication::font(), false},
    };
    // A font tag that the user wrote inside the text sizes its own word only: the box keeps its width.
    extra->setValue(R"(note <font size="40" face="Sans">x</font>)");
    QApplication::processEvents();
    EXPECT_EQ(item->getSize().width(), width) << "the name is not drawn in the user's font";
    extra->setValue("");
    QApplication::processEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        node->setLabel(c.label);
        extra->setValue(c.extraLabel);
        QApplication::processEvents();
        const int wide = item->getSize().width();
        EXPECT_GT(wide, width);
        screenshot(QString("wide_label_") + (c.extraLabel.empty() ? "name" : "font"));
        // A name of one short word stays on one line; a long one may wrap, in a box still wider than its own.
        if (c.oneLine) {
            EXPECT_GE(wide, QFontMetrics(c.font).horizontalAdvance(QString::fromStdString(c.label))) << "the name fits";
        }
        node->setLabel(name);
        extra->setValue("");
        QApplication::processEvents();
        EXPECT_EQ(item->getSize().width(), width) << "back to its own width";
    }
}

// A label of many words wraps, and the box grows taller to hold all its lines; a height that a script asked of the box
// is kept when the extra label changes.
TEST_F(NodeItems, ALabelThatWrapsMakesTheBoxTallerAndAHeightAskedOfTheBoxIsKept) {
    const NodePtr node = createNode("test.Gain", 100, 100);
    const NodeGuiPtr item = itemOf(node);
    if (node->isPreviewEnabled()) item->togglePreview();
    const auto extra = std::dynamic_pointer_cast<KnobString>(node->getKnobByName("userTextArea"));
    ASSERT_TRUE(extra);
    const QFontMetrics metrics(QApplication::font());
    const QString label = "A label of many words that wraps onto lines of its own inside the box";
    node->setLabel(label.toStdString());
    QApplication::processEvents();
    const QSize size = item->getSize();
    const int lines = (metrics.horizontalAdvance(label) + size.width() - 1) / size.width();
    ASSERT_GE(lines, 2) << "the label wraps";
    EXPECT_GE(size.height(), lines * metrics.height()) << "every line is inside the box";
    screenshot("wrapped_label");

    node->setLabel("Gain1");
    QApplication::processEvents();
    Scripting::Effect(node).setSize(size.width(), 200);
    for (const char* text : {"a note", ""}) {
        extra->setValue(text);
        QApplication::processEvents();
        EXPECT_EQ(item->getSize().height(), 200) << "extra label: " << text;
    }
}

}  // namespace Ombrix::Test

#include "engine/python/Interpreter.h"

namespace Ombrix::Test {

TEST_F(NodeItems, ANodeMadeByAScriptGetsItsItemInTheGraph) {
    std::string error;
    const std::string script = app()->getAppIDString() + ".createNode(\"test.Gain\")";
    ASSERT_TRUE(Python::interpretPythonScript(script, &error, nullptr)) << error;
    QApplication::processEvents();
    const std::vector<std::string> live = liveLabels();
    ASSERT_EQ(live.size(), 1u);
    const NodeGuiPtr item = itemOf(nodeLabelled(live.front()));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(item->scene(), graph()->scene());
}

/// An edit that the engine pushes on a node whose panel was never opened, as a script's edit of a tracker or a
/// plug-in's own edit can be, is the window's next undo: Control+Z takes it back and then redoes it.
TEST_F(NodeItems, AnEditPushedOnANodeWithoutItsPanelIsTheWindowsNextUndo) {
    CreateNodeArgs args("test.Gain", app()->getProject());
    args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
    const NodePtr node = app()->createNode(args);
    const NodeGuiPtr item = itemOf(node);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->getSettingsPanel(), nullptr) << "made as a script makes it";
    struct Count : UndoCommand {
        int* value;
        explicit Count(int* v) : value(v) { setLabel("Count"); }
        void redo() override { ++*value; }
        void undo() override { --*value; }
    };
    int value = 0;
    // Some other stack was the window's last.
    graph()->pushUndoCommand(new RenameNodeUndoRedoCommand(item, QString::fromStdString(node->getLabel()), "Counted"));
    node->pushUndoCommand(std::make_shared<Count>(&value));
    ASSERT_EQ(value, 1);
    QUndoGroup* group = graph()->getGui()->getUndoGroup();
    ASSERT_EQ(group->activeStack(), item->getUndoStack());
    group->undo();
    EXPECT_EQ(value, 0);
    EXPECT_EQ(node->getLabel(), "Counted") << "the graph's step is not the one undone";
    group->redo();
    EXPECT_EQ(value, 1);
}

}  // namespace Ombrix::Test

#include "gui/nodegraph/RenameNodeUndoRedoCommand.h"

namespace Ombrix::Test {

TEST_F(NodeItems, UndoingARenameGivesBackTheScriptNameAndTheLabel) {
    const NodePtr node = createNode("test.Blur", 100, 100);
    node->setLabel("My Blur");
    const std::string scriptName = node->getScriptName();
    ASSERT_NE(scriptName, "My_Blur");
    undoStack()->clear();
    graph()->pushUndoCommand(new RenameNodeUndoRedoCommand(itemOf(node), "My Blur", "Sharp"));
    EXPECT_EQ(node->getLabel(), "Sharp");
    undoStack()->undo();
    EXPECT_EQ(node->getLabel(), "My Blur");
    EXPECT_EQ(node->getScriptName(), scriptName) << "not the name made from the label";
    EXPECT_EQ(undoStack()->text(0), "Rename node");

    // The name given again as it stands, script name and all, is no step; the same label whose script name differs
    // still is one.
    const NodePtr plain = createNode("test.Gain", 300, 100);
    const QString same = QString::fromStdString(plain->getLabel());
    ASSERT_EQ(plain->getScriptName(), plain->getLabel());
    const int steps = undoStack()->count();
    graph()->pushUndoCommand(new RenameNodeUndoRedoCommand(itemOf(plain), same, same));
    EXPECT_EQ(undoStack()->count(), steps);
    graph()->pushUndoCommand(new RenameNodeUndoRedoCommand(itemOf(node), "My Blur", "My Blur"));
    EXPECT_EQ(node->getScriptName(), "My_Blur");
    EXPECT_EQ(undoStack()->count(), steps + 1);
}

TEST_F(NodeItems, ARenameToANameTakenByAnotherNodeOrToNoNameIsRefusedWithAMessageAndLeavesNothingToUndo) {
    const NodePtr first = createNode("test.Blur", 100, 100);
    const NodePtr second = createNode("test.Blur", 300, 100);
    const std::string label = second->getLabel(), scriptName = second->getScriptName();
    const struct {
        QString name;
        std::string said;
    } cases[] = {{QString::fromStdString(first->getScriptName()), first->getScriptName()},
                 {"", "empty"},
                 {"  \t", "empty"}};
    for (const auto& refused : cases) {
        undoStack()->clear();
        dialogs().clear();
        graph()->pushUndoCommand(new RenameNodeUndoRedoCommand(itemOf(second), QString::fromStdString(label), refused.name));
        EXPECT_EQ(second->getLabel(), label) << refused.name.toStdString();
        EXPECT_EQ(second->getScriptName(), scriptName);
        ASSERT_EQ(dialogs().size(), 1u) << refused.name.toStdString();
        EXPECT_EQ(dialogs()[0].kind, "error");
        EXPECT_EQ(dialogs()[0].title, "Rename node");
        EXPECT_NE(dialogs()[0].message.find(refused.said), std::string::npos) << dialogs()[0].message;
        EXPECT_EQ(undoStack()->count(), 0) << "no rename that did not happen";
    }
}

/// A group's Output node keeps the script name by which the group finds its output; renaming it changes its label.
TEST_F(Grouping, RenamingAGroupsOutputNodeChangesItsLabelAndKeepsItsScriptName) {
    graph()->setSelection({itemOf(a)});
    graph()->createGroupFromSelection();
    const NodePtr group = groupNode();
    ASSERT_TRUE(group && group->isEffectGroup());
    const NodePtr output = inside(group->isEffectGroup(), kPluginIdOutput);
    ASSERT_TRUE(output && itemOf(output));
    const std::string label = output->getLabel(), scriptName = output->getScriptName();
    dialogs().clear();
    QUndoStack stack;
    stack.push(new RenameNodeUndoRedoCommand(itemOf(output), QString::fromStdString(label), "Final comp"));
    EXPECT_TRUE(dialogs().empty()) << (dialogs().empty() ? "" : dialogs()[0].message);
    EXPECT_EQ(output->getLabel(), "Final comp");
    EXPECT_EQ(output->getScriptName(), scriptName);
    ASSERT_EQ(stack.count(), 1);
    stack.undo();
    EXPECT_EQ(output->getLabel(), label);
    EXPECT_EQ(output->getScriptName(), scriptName);
}

TEST_F(Grouping, AnInputNodeForAnUnconnectedInputStandsJustAboveItsCopy) {
    const NodePtr lone = createNode("test.Blur", 600, 300);
    undoStack()->clear();
    graph()->setSelection({itemOf(lone)});
    graph()->createGroupFromSelection();
    const NodePtr group = groupNode();
    ASSERT_TRUE(group && group->isEffectGroup());
    NodePtr input, copy;
    for (const NodePtr& node : group->isEffectGroup()->getNodes()) {
        if (node->getPluginID() == "velkafx.built-in.Input") input = node;
        if (node->getScriptName() == lone->getScriptName()) copy = node;
    }
    ASSERT_TRUE(input && copy);
    double ix = 0, iy = 0, cx = 0, cy = 0;
    input->getPosition(&ix, &iy);
    copy->getPosition(&cx, &cy);
    EXPECT_LT(iy, cy);
    EXPECT_GT(iy, cy - 200) << "just above, not at twice the node's coordinates";
    EXPECT_NEAR(ix, cx, 1);
    EXPECT_EQ(copy->getRealGuiInput(0), input);
}

/// The group's graph shows everything the group holds, not only the node made last in it.
TEST_F(Grouping, TheGroupsGraphFramesEveryNodeInside) {
    graph()->setSelection({itemOf(a), itemOf(b)});
    graph()->createGroupFromSelection();
    const NodePtr group = groupNode();
    ASSERT_TRUE(group && group->isEffectGroup());
    auto* inner = dynamic_cast<NodeGraph*>(group->isEffectGroup()->getNodeGraph());
    ASSERT_TRUE(inner);
    EXPECT_TRUE(inner->getSelectedNodes().empty());
    const QRectF shown = inner->mapToScene(inner->viewport()->rect()).boundingRect();
    const NodesGuiList items = inner->getAllActiveNodes();
    ASSERT_EQ(items.size(), 4u) << "two copies, an Input and the Output";
    for (const NodeGuiPtr& item : items) {
        EXPECT_TRUE(shown.contains(item->mapToScene(item->boundingRect()).boundingRect()))
            << item->getNode()->getLabel();
    }
}

/// A backdrop goes into the group with the nodes it holds, whether it is selected alone or with them behind it: the
/// nodes leave the graph, the chain inside feeds the Output node and undo gives the graph back.
TEST_F(Grouping, AGroupedBackdropTakesTheNodesItHolds) {
    const NodePtr source = createNode("test.Ramp", 900, 100);
    const NodePtr held = createNode("test.Blur", 900, 500);
    const NodePtr consumer = createNode("test.Gain", 900, 900);
    ASSERT_TRUE(held->connectInput(source, 0));
    ASSERT_TRUE(consumer->connectInput(held, 0));
    graph()->setSelection({itemOf(held)});
    CreateNodeArgs args(kPluginIdBackdrop, app()->getProject());
    const NodePtr backdrop = app()->createNode(args);
    ASSERT_TRUE(backdrop);
    ASSERT_THAT(graph()->getNodesWithinBackdrop(itemOf(backdrop)), testing::Contains(itemOf(held)));
    ASSERT_EQ(graph()->getNodesWithinBackdrop(itemOf(backdrop)).size(), 2u) << "the node and the backdrop";
    const NodesGuiList selections[] = {{itemOf(backdrop)}, {itemOf(backdrop), itemOf(held)}};
    for (const NodesGuiList& selection : selections) {
        SCOPED_TRACE(selection.size());
        undoStack()->clear();
        graph()->setSelection(selection);
        graph()->createGroupFromSelection();
        const NodePtr group = groupNode();
        ASSERT_TRUE(group && group->isEffectGroup());
        EXPECT_FALSE(held->isActivated());
        EXPECT_FALSE(backdrop->isActivated());
        // The new group stands where the backdrop is, over it: it is none of the nodes that the backdrop holds.
        EXPECT_EQ(group->isEffectGroup()->getNodes().size(), 4u)
            << "the copies of the node and the backdrop, an Input for the node's connected input, the Output";
        EXPECT_FALSE(inside(group->isEffectGroup(), "velkafx.built-in.Group")) << "no copy of the group in itself";
        const NodePtr output = inside(group->isEffectGroup(), "velkafx.built-in.Output");
        ASSERT_TRUE(output);
        const NodePtr fed = output->getRealGuiInput(0);
        ASSERT_TRUE(fed) << "the node, not the backdrop, feeds the Output node";
        EXPECT_EQ(fed->getScriptName(), held->getScriptName());
        EXPECT_EQ(group->getRealGuiInput(0), source);
        EXPECT_EQ(consumer->getRealGuiInput(0), group);

        undoStack()->undo();
        EXPECT_TRUE(held->isActivated());
        EXPECT_TRUE(backdrop->isActivated());
        EXPECT_EQ(consumer->getRealGuiInput(0), held);
    }
}

/// A backdrop holds nodes: grouped with a merge it holds, it pushes neither the Input node of the merge's free input
/// from just above the copy nor the Output node from below it; only its header, which names it and takes the
/// presses that move it, is kept clear: an Input node that would stand on it stands just above the backdrop.
TEST_F(Grouping, AGroupedBackdropLeavesTheInputAndOutputNodesAtTheirPlaces) {
    for (const bool onTheHeader : {false, true}) {
        SCOPED_TRACE(onTheHeader ? "the merge just below the header" : "the merge well below the header");
        // Each case far from the other's nodes, which its backdrop would hold.
        const double left = onTheHeader ? 2900 : 900;
        const NodePtr merge = createNode("test.Merge", left, 500);
        // Its source far up to the right: the connection runs clear of the free input's Input node.
        ASSERT_TRUE(merge->connectInput(createNode("test.Ramp", left + 1000, 300), 0));
        graph()->setSelection({itemOf(merge)});
        CreateNodeArgs args(kPluginIdBackdrop, app()->getProject());
        const NodePtr backdrop = app()->createNode(args);
        ASSERT_TRUE(backdrop);
        double corner = 0, top = 0, backdropW = 0, backdropH = 0;
        backdrop->getPosition(&corner, &top);
        backdrop->getSize(&backdropW, &backdropH);
        const double header = itemOf(backdrop)->getFrameNameHeight();
        // The free input's Input node goes 50 above the merge: there it meets the header, or lies well below it.
        double inputW = 0, inputH = 0;
        createNode("velkafx.built-in.Input", left, 2000)->getSize(&inputW, &inputH);
        const double mergeY = onTheHeader ? top + 50 + inputH / 2 : top + header + inputH + 200;
        itemOf(backdrop)->resize(int(backdropW), int(backdropH + 300));
        merge->setPosition(left, mergeY);
        undoStack()->clear();
        graph()->setSelection({itemOf(backdrop)});
        graph()->createGroupFromSelection();
        const NodePtr group = groupNode();
        ASSERT_TRUE(group && group->isEffectGroup());
        const NodePtr copy = group->isEffectGroup()->getNodeByName(merge->getScriptName());
        const NodePtr output = inside(group->isEffectGroup(), "velkafx.built-in.Output");
        const NodePtr free = copy ? copy->getRealGuiInput(1) : nullptr;
        ASSERT_TRUE(copy && output && free);
        double x = 0, y = 0, w = 0, h = 0;
        copy->getSize(&w, &h);
        output->getPosition(&x, &y);
        EXPECT_EQ(x, left);
        EXPECT_EQ(y, mergeY + 2 * h);
        free->getPosition(&x, &y);
        EXPECT_EQ(x, left);
        EXPECT_EQ(y, onTheHeader ? top - inputH : mergeY - inputH - 50);
        undoStack()->undo();
    }
}

/// Expanding a group makes room where the copies come to stand, at the group's place, wherever the pointer is: the
/// nodes below that the copies would cover move down out of their way, and the others stay where they are.
TEST_F(Grouping, ExpandingAGroupMakesRoomAtTheGroupsPlaceWhereverThePointerIs) {
    const QPoint pointer(graph()->viewport()->width() / 2, graph()->viewport()->height() - 5);
    const QPointF at = graph()->mapToScene(pointer) - QPointF(0, 1500);
    const NodePtr left = createNode("test.Ramp", at.x() - 150, at.y());
    const NodePtr right = createNode("test.Ramp", at.x() + 150, at.y());
    const NodePtr merge = createNode("test.Merge", at.x(), at.y() + 150);
    const NodePtr consumer = createNode("test.Gain", at.x(), at.y() + 400);
    ASSERT_TRUE(merge->connectInput(left, 0));
    ASSERT_TRUE(merge->connectInput(right, 1));
    ASSERT_TRUE(consumer->connectInput(merge, 0));
    graph()->setSelection({itemOf(left), itemOf(right), itemOf(merge)});
    graph()->createGroupFromSelection();
    const NodePtr group = groupNode();
    ASSERT_TRUE(group && group->isEffectGroup());
    // The consumer now stands just below the group, where its contents will go.
    const QPointF groupPos = itemOf(group)->getPos_mt_safe();
    itemOf(consumer)->setPosition(groupPos.x(), groupPos.y() + 60);
    const QRectF consumerBefore = itemOf(consumer)->sceneBoundingRect();

    moveTo(pointer, Qt::NoButton);
    graph()->setSelection({itemOf(group)});
    graph()->expandSelectedGroups();
    const NodesGuiList copies = graph()->getSelectedNodes();
    ASSERT_EQ(copies.size(), 3u);
    const QRectF consumerAfter = itemOf(consumer)->sceneBoundingRect();
    QRectF copiesBox;
    for (const NodeGuiPtr& copy : copies) copiesBox |= copy->sceneBoundingRect();
    EXPECT_TRUE(copiesBox.intersects(consumerBefore)) << "the copies stand at the group's place";
    EXPECT_FALSE(copiesBox.intersects(consumerAfter)) << "the consumer moved out of their way";
    EXPECT_GT(consumerAfter.top(), copiesBox.bottom());
    EXPECT_LT(consumerAfter.top(), copiesBox.bottom() + 500) << "just below them, not far away";
    EXPECT_EQ(consumerAfter.left(), consumerBefore.left());

    // Undo and redo move the consumer only from where they left it: where a script put it since, it stays.
    const QPointF pushed = itemOf(consumer)->getPos_mt_safe();
    undoStack()->undo();
    EXPECT_EQ(itemOf(consumer)->getPos_mt_safe(), groupPos + QPointF(0, 60));
    undoStack()->redo();
    EXPECT_EQ(itemOf(consumer)->getPos_mt_safe(), pushed);
    Scripting::Effect(consumer).setPosition(-700, 900);
    undoStack()->undo();
    EXPECT_EQ(itemOf(consumer)->getPos_mt_safe(), QPointF(-700, 900)) << "moved by the script after the expansion";
    Scripting::Effect(consumer).setPosition(-650, 950);
    undoStack()->redo();
    EXPECT_EQ(itemOf(consumer)->getPos_mt_safe(), QPointF(-650, 950)) << "moved by the script after the undo";
}

/// A node that two groups expanded together push down in turn goes back by both steps at the undo, and down by
/// both again at the redo.
TEST_F(Grouping, ANodePushedByTwoGroupsExpandedTogetherGoesBackWhereItStood) {
    const auto grouped = [&](const NodesGuiList& items) {
        graph()->setSelection(items);
        graph()->createGroupFromSelection();
        return groupNode();
    };
    const NodePtr low = grouped({itemOf(createNode("test.Ramp", 200, 0))});
    const NodePtr top = createNode("test.Ramp", 600, 0), middle = createNode("test.Gain", 600, 150);
    const NodePtr bottom = createNode("test.Gain", 600, 300);
    ASSERT_TRUE(middle->connectInput(top, 0));
    ASSERT_TRUE(bottom->connectInput(middle, 0));
    const NodePtr tall = grouped({itemOf(top), itemOf(middle), itemOf(bottom)});
    ASSERT_TRUE(low && tall && low != tall);
    // The tall group's copies stand over the low one's and reach further down.
    itemOf(tall)->setPosition(210, 0);
    const NodePtr consumer = createNode("test.Merge", 220, 60);
    ASSERT_TRUE(consumer->connectInput(low, 0));
    ASSERT_TRUE(consumer->connectInput(tall, 1));
    const QPointF before = itemOf(consumer)->getPos_mt_safe();

    graph()->setSelection({itemOf(low), itemOf(tall)});
    graph()->expandSelectedGroups();
    ASSERT_EQ(graph()->getSelectedNodes().size(), 4u);
    const QPointF pushed = itemOf(consumer)->getPos_mt_safe();
    ASSERT_GT(pushed.y(), before.y());
    undoStack()->undo();
    EXPECT_EQ(itemOf(consumer)->getPos_mt_safe(), before);
    undoStack()->redo();
    EXPECT_EQ(itemOf(consumer)->getPos_mt_safe(), pushed);
}

/// A group whose Output node takes one of its Input nodes straight, as a new group does, expands too: what took
/// the group takes what fed that input, and undo gives the group back.
TEST_F(Grouping, AGroupThatPassesItsInputThroughExpandsToADirectConnection) {
    const NodePtr group = createNode("velkafx.built-in.Group", 900, 300);
    ASSERT_TRUE(group && group->isEffectGroup());
    const NodePtr output = inside(group->isEffectGroup(), "velkafx.built-in.Output");
    ASSERT_TRUE(output && output->getRealGuiInput(0)) << "a new group passes its input through";
    const NodePtr source = createNode("test.Ramp", 900, 100);
    const NodePtr consumer = createNode("test.Gain", 900, 500);
    ASSERT_TRUE(group->connectInput(source, 0));
    ASSERT_TRUE(consumer->connectInput(group, 0));
    undoStack()->clear();
    graph()->setSelection({itemOf(group)});
    graph()->expandSelectedGroups();
    ASSERT_EQ(undoTexts(), QStringList{"Inline group(s)"});
    EXPECT_FALSE(group->isActivated());
    EXPECT_EQ(consumer->getRealGuiInput(0), source);
    undoStack()->undo();
    EXPECT_TRUE(group->isActivated());
    EXPECT_EQ(consumer->getRealGuiInput(0), group);
    undoStack()->redo();
    EXPECT_EQ(consumer->getRealGuiInput(0), source);
}

/// A group whose Output node is fed by a node that the copy leaves out (as it leaves out a hidden item) cannot be
/// expanded: it stays as it was and the user is told which groups were left, whether the others expanded or not.
TEST_F(Grouping, AGroupThatCannotBeExpandedIsNamedInAWarningAndLeftAsItWas) {
    graph()->setSelection({itemOf(a)});
    graph()->createGroupFromSelection();
    const NodePtr first = groupNode();
    graph()->setSelection({itemOf(b)});
    graph()->createGroupFromSelection();
    const NodePtr second = groupNode();
    ASSERT_TRUE(first && first->isEffectGroup() && second && second->isEffectGroup());
    const NodePtr fed = second->isEffectGroup()->getOutputNodeInput(true);
    ASSERT_TRUE(fed && itemOf(fed));
    itemOf(fed)->setVisible(false);
    const std::string label = second->getLabel();

    const struct {
        NodesGuiList selected;
        QStringList steps;
    } cases[] = {{{itemOf(second)}, {}}, {{itemOf(first), itemOf(second)}, {"Inline group(s)"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected.size());
        undoStack()->clear();
        dialogs().clear();
        graph()->setSelection(c.selected);
        graph()->expandSelectedGroups();
        EXPECT_EQ(undoTexts(), c.steps);
        ASSERT_EQ(dialogs().size(), 1u);
        EXPECT_EQ(dialogs()[0].title, "Expand group");
        EXPECT_THAT(dialogs()[0].message, testing::HasSubstr(": " + label));
        EXPECT_THAT(dialogs()[0].message, testing::Not(testing::HasSubstr(first->getLabel())));
        EXPECT_TRUE(second->isActivated());
        EXPECT_EQ(n->getRealGuiInput(0), second);
        EXPECT_EQ(first->isActivated(), c.steps.empty());
    }
}

/// Two groups, one feeding the other, expanded together: the copies of the first feed those of the second, and
/// undo gives back both groups wired as they were.
TEST_F(Grouping, TwoChainedGroupsExpandedTogetherAreWiredToEachOthersCopies) {
    graph()->setSelection({itemOf(a)});
    graph()->createGroupFromSelection();
    const NodePtr first = groupNode();
    graph()->setSelection({itemOf(b)});
    graph()->createGroupFromSelection();
    const NodePtr second = groupNode();
    ASSERT_TRUE(first && first->isEffectGroup() && second && second->isEffectGroup());
    ASSERT_EQ(second->getRealGuiInput(0), first);
    ASSERT_EQ(n->getRealGuiInput(0), second);
    for (const auto& order : {NodesGuiList{itemOf(first), itemOf(second)}, NodesGuiList{itemOf(second), itemOf(first)}}) {
        undoStack()->clear();
        graph()->setSelection(order);
        graph()->expandSelectedGroups();
        ASSERT_EQ(undoTexts(), QStringList{"Inline group(s)"});
        const NodePtr copyB = n->getRealGuiInput(0);
        ASSERT_TRUE(copyB && copyB->isActivated());
        EXPECT_EQ(n->getRealGuiInput(1), copyB);
        const NodePtr copyA = copyB->getRealGuiInput(0);
        ASSERT_TRUE(copyA) << "the second group's copy takes the first group's copy";
        EXPECT_TRUE(copyA->isActivated());
        EXPECT_NE(copyA, first);
        EXPECT_EQ(copyA->getRealGuiInput(0), i);
        EXPECT_EQ(itemOf(copyB)->getInputArrow(0)->getSource(), itemOf(copyA));

        undoStack()->undo();
        EXPECT_TRUE(first->isActivated() && second->isActivated());
        EXPECT_EQ(first->getRealGuiInput(0), i);
        EXPECT_EQ(second->getRealGuiInput(0), first);
        EXPECT_EQ(n->getRealGuiInput(0), second);
        EXPECT_EQ(n->getRealGuiInput(1), second);
        undoStack()->redo();
        EXPECT_EQ(n->getRealGuiInput(0), copyB);
        EXPECT_EQ(copyB->getRealGuiInput(0), copyA);
        undoStack()->undo();
    }
}

/// Only the names that read nodes of the expression's own graph are rewritten: not an attribute of anything else, a
/// string, a comment or a longer name.
TEST(ExpressionReads, OnlyTheNamesThatReadNodesOfTheGraphChange) {
    const std::set<std::string> names{"Ramp1", "Blur1"};
    const struct {
        const char* text;
        const char* dropped;
        const char* kept;
    } cases[] = {
        {"Ramp1.mix.get()", "app.Ramp1.mix.get()", "Group1.Ramp1.mix.get()"},
        {"thisGroup.Ramp1.mix.get()", "app.Ramp1.mix.get()", "thisGroup.Group1.Ramp1.mix.get()"},
        {"thisGroup . Blur1.size.get() * 2", "app.Blur1.size.get() * 2", "thisGroup . Group1.Blur1.size.get() * 2"},
        {"thisNode.Ramp1.get() + Ramp12.mix.get()", "thisNode.Ramp1.get() + Ramp12.mix.get()",
         "thisNode.Ramp1.get() + Ramp12.mix.get()"},
        {"x.thisGroup.Ramp1", "x.thisGroup.Ramp1", "x.thisGroup.Ramp1"},
        {"getNode('Ramp1') # Blur1", "getNode('Ramp1') # Blur1", "getNode('Ramp1') # Blur1"},
        {"1.5e3 + Blur1.x", "1.5e3 + app.Blur1.x", "1.5e3 + Group1.Blur1.x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readingThrough(c.text, names, "app", true), c.dropped) << c.text;
        EXPECT_EQ(readingThrough(c.text, names, "Group1", false), c.kept) << c.text;
    }
    const std::map<std::string, std::string> renamed{{"Blur1", "Blur1_2"}};
    EXPECT_EQ(readingOutOf("Group1.Blur1.size.get() + thisGroup.Group1 . Blur1.x", "Group1", renamed),
              "Blur1_2.size.get() + thisGroup.Blur1_2.x");
    EXPECT_EQ(readingOutOf("Group1.Ramp1.x + a.Group1.Blur1.x + 'Group1.Blur1'", "Group1", renamed),
              "Group1.Ramp1.x + a.Group1.Blur1.x + 'Group1.Blur1'");

    // By the full name of the graph: the application's, or a group's inside it.
    const std::vector<std::string> top{"app", "app1"}, nested{"app.Group2", "app1.Group2"};
    const struct {
        const char* text;
        const std::vector<std::string>& paths;
        const char* through;
        const char* byFullName;
    } full[] = {
        {"app.Ramp1.mix.get() + app1 . Blur1.x", top, "app.Group1.Ramp1.mix.get() + app1 . Group1.Blur1.x",
         "app.Group1.Ramp1.mix.get() + app1 . Group1.Blur1.x"},
        {"Ramp1.x + thisGroup.Blur1.x + app1.Ramp1.x", top,
         "Group1.Ramp1.x + thisGroup.Group1.Blur1.x + app1.Group1.Ramp1.x",
         "Ramp1.x + thisGroup.Blur1.x + app1.Group1.Ramp1.x"},
        {"myapp.Ramp1.x + x.app.Ramp1.x + app.Group2.Ramp1.x", top,
         "myapp.Ramp1.x + x.app.Ramp1.x + app.Group2.Ramp1.x", "myapp.Ramp1.x + x.app.Ramp1.x + app.Group2.Ramp1.x"},
        {"app.Group2.Ramp1.x + app.Ramp1.x", nested, "app.Group2.Group1.Ramp1.x + app.Ramp1.x",
         "app.Group2.Group1.Ramp1.x + app.Ramp1.x"},
    };
    for (const auto& c : full) {
        EXPECT_EQ(readingThrough(c.text, names, "Group1", false, c.paths), c.through) << c.text;
        EXPECT_EQ(readingByFullNameThrough(c.text, names, "Group1", c.paths), c.byFullName) << c.text;
    }
    EXPECT_EQ(readingOutOf("Group1.Blur1.x + app.Group1.Blur1.x + app.Group2.Group1.Blur1.x", "Group1", renamed, top),
              "Blur1_2.x + app.Blur1_2.x + app.Group2.Group1.Blur1.x");
    EXPECT_EQ(readingOutOf("Group1.Blur1.x + thisGroup.Group1.Blur1.x + app1.Group1.Blur1.x", "Group1", renamed, top,
                           true),
              "Group1.Blur1.x + thisGroup.Group1.Blur1.x + app1.Blur1_2.x");
}

/// An expression that reads a grouped node by its full name, outside the group or in a node grouped with it, reads
/// that node's copy by its full name in the group, and the node of the expanded group again once it is expanded.
TEST_F(Grouping, ExpressionsThatNameNodesInFullFollowThemIntoAndOutOfTheGroup) {
    const NodePtr reader = createNode("test.Gain", 600, 400);
    const auto amount = [](const NodePtr& node) {
        return std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName("amount"));
    };
    amount(b)->setValue(3.);
    const std::string readerReads = "app." + b->getScriptName() + ".amount.get() - 1";
    const std::string aReads = "app." + b->getScriptName() + ".amount.get() * 2";
    amount(reader)->setExpression(0, readerReads, false, false);
    amount(a)->setExpression(0, aReads, false, false);
    ASSERT_DOUBLE_EQ(amount(reader)->getValue(), 2.);

    const auto [group, copyA, copyB] = groupAAndB();
    ASSERT_TRUE(group && copyA && copyB);
    amount(copyB)->setValue(7.);
    EXPECT_DOUBLE_EQ(amount(reader)->getValue(), 6.) << amount(reader)->getExpression(0);
    EXPECT_DOUBLE_EQ(amount(copyA)->getValue(), 14.) << amount(copyA)->getExpression(0);
    undoStack()->undo();
    EXPECT_EQ(amount(reader)->getExpression(0), readerReads);
    undoStack()->redo();

    graph()->setSelection({itemOf(group)});
    graph()->expandSelectedGroups();
    const NodePtr expandedB = n->getRealGuiInput(0);
    ASSERT_TRUE(expandedB && expandedB != b && expandedB != copyB);
    amount(expandedB)->setValue(10.);
    EXPECT_DOUBLE_EQ(amount(reader)->getValue(), 9.) << amount(reader)->getExpression(0);
    const NodePtr expandedA = expandedB->getRealGuiInput(0);
    ASSERT_TRUE(expandedA);
    EXPECT_DOUBLE_EQ(amount(expandedA)->getValue(), 20.) << amount(expandedA)->getExpression(0);
}

/// Inside a group, an expression left outside the new group that names the grouped node by its full path follows the
/// undo and the redo also after the enclosing group was renamed.
TEST_F(Grouping, AFullPathExpressionFollowsUndoAndRedoAfterTheEnclosingGroupsRename) {
    CreateNodeArgs outerArgs(kPluginIdGroup, app()->getProject());
    outerArgs.setProperty<bool>(kCreateNodeArgsPropNodeGroupDisableCreateInitialNodes, true);
    const NodePtr outer = app()->createNode(outerArgs);
    ASSERT_NE(outer, nullptr);
    auto* outerGraph = dynamic_cast<NodeGraph*>(outer->isEffectGroup()->getNodeGraph());
    ASSERT_NE(outerGraph, nullptr);
    const auto inOuter = [&](double y) {
        CreateNodeArgs args("test.Gain", std::dynamic_pointer_cast<NodeCollection>(outer->getEffectInstance()));
        const NodePtr node = app()->createNode(args);
        if (node) node->setPosition(100, y);
        return node;
    };
    const NodePtr source = inOuter(100), reader = inOuter(400);
    ASSERT_TRUE(source && reader);
    const auto amount = [](const NodePtr& node) {
        return std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName("amount"));
    };
    amount(reader)->setExpression(0, "app." + source->getFullyQualifiedName() + ".amount.get() - 1", false, false);
    const auto reads = [&](const NodePtr& node, double value) {
        amount(node)->setValue(value);
        return amount(reader)->getValue() == value - 1;
    };
    ASSERT_TRUE(reads(source, 3.)) << amount(reader)->getExpression(0);
    outerGraph->setSelection({itemOf(source)});
    outerGraph->createGroupFromSelection();
    const NodesGuiList selected = outerGraph->getSelectedNodes();
    ASSERT_EQ(selected.size(), 1u);
    const NodePtr group = selected.front()->getNode();
    ASSERT_TRUE(group && group->isEffectGroup());
    const NodePtr copy = group->isEffectGroup()->getNodeByName(source->getScriptName());
    ASSERT_TRUE(copy);
    ASSERT_TRUE(reads(copy, 4.)) << amount(reader)->getExpression(0);

    outer->setScriptName("Renamed");
    ASSERT_TRUE(reads(copy, 5.)) << amount(reader)->getExpression(0);
    outerGraph->getUndoStack()->undo();
    EXPECT_TRUE(reads(source, 6.)) << amount(reader)->getExpression(0);
    outerGraph->getUndoStack()->redo();
    EXPECT_TRUE(reads(copy, 7.)) << amount(reader)->getExpression(0);

    // The same for an expansion of the group.
    outerGraph->setSelection({itemOf(group)});
    outerGraph->expandSelectedGroups();
    ASSERT_FALSE(group->isActivated());
    const NodePtr expanded = outer->isEffectGroup()->getNodeByName(source->getScriptName());
    ASSERT_TRUE(expanded && expanded != source && expanded != copy);
    ASSERT_TRUE(reads(expanded, 8.)) << amount(reader)->getExpression(0);
    outer->setScriptName("RenamedAgain");
    outerGraph->getUndoStack()->undo();
    EXPECT_TRUE(reads(copy, 9.)) << amount(reader)->getExpression(0);
    // Renamed again between the undo and the redo.
    outer->setScriptName("RenamedThrice");
    outerGraph->getUndoStack()->redo();
    EXPECT_TRUE(reads(expanded, 10.)) << amount(reader)->getExpression(0);
}

/// An expression of a grouped node that reads a node left outside reads it still from inside the group, whether it
/// names that node through its group or alone, while one that reads another grouped node reads that node's copy;
/// an expression left outside that reads a grouped node reads its copy, until undo.
TEST_F(Grouping, GroupedExpressionsReadTheNodesLeftOutsideAndTheCopiesInside) {
    const NodePtr m = createNode("test.Gain", 600, 100);
    const NodePtr reader = createNode("test.Gain", 600, 400);
    const auto amount = [](const NodePtr& node) {
        return std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName("amount"));
    };
    amount(m)->setValue(3.);
    const std::string aReads = "thisGroup." + m->getScriptName() + ".amount.get() * 2";
    const std::string bReads = m->getScriptName() + ".amount.get() + " + a->getScriptName() + ".amount.get()";
    const std::string readerReads = "thisGroup." + b->getScriptName() + ".amount.get() - 1";
    amount(a)->setExpression(0, aReads, false, false);
    amount(b)->setExpression(0, bReads, false, false);
    amount(reader)->setExpression(0, readerReads, false, false);
    ASSERT_DOUBLE_EQ(amount(a)->getValue(), 6.);
    ASSERT_DOUBLE_EQ(amount(b)->getValue(), 9.);
    ASSERT_DOUBLE_EQ(amount(reader)->getValue(), 8.);

    const auto [group, copyA, copyB] = groupAAndB();
    ASSERT_TRUE(group && copyA && copyB);
    EXPECT_DOUBLE_EQ(amount(copyA)->getValue(), 6.) << amount(copyA)->getExpression(0);
    EXPECT_DOUBLE_EQ(amount(copyB)->getValue(), 9.) << amount(copyB)->getExpression(0);
    amount(m)->setValue(4.);
    EXPECT_DOUBLE_EQ(amount(copyA)->getValue(), 8.);
    amount(copyA)->setExpression(0, "", false, false);
    amount(copyA)->setValue(1.);
    EXPECT_DOUBLE_EQ(amount(copyB)->getValue(), 5.) << "the copy of B reads the copy of A";
    EXPECT_DOUBLE_EQ(amount(reader)->getValue(), 4.) << amount(reader)->getExpression(0);

    undoStack()->undo();
    EXPECT_EQ(amount(a)->getExpression(0), aReads);
    EXPECT_EQ(amount(b)->getExpression(0), bReads);
    EXPECT_EQ(amount(reader)->getExpression(0), readerReads);
    EXPECT_DOUBLE_EQ(amount(b)->getValue(), 12.);
    EXPECT_DOUBLE_EQ(amount(reader)->getValue(), 11.);
    undoStack()->redo();
    EXPECT_DOUBLE_EQ(amount(reader)->getValue(), 4.);

    // An expression that the user writes meanwhile stays as written.
    undoStack()->undo();
    const std::string edited = "thisGroup." + b->getScriptName() + ".amount.get() + 100";
    amount(reader)->setExpression(0, edited, false, false);
    undoStack()->redo();
    EXPECT_EQ(amount(reader)->getExpression(0), edited);
}

/// An expression left outside follows the grouping's undo and redo also when the group, a copy or a grouped node was
/// renamed meanwhile (by a script, or in a panel, whose history is its own): it reads the node that stands in the
/// graph, under its name of now.
TEST_F(Grouping, AnExpressionLeftOutsideFollowsUndoAndRedoAfterARename) {
    const NodePtr reader = createNode("test.Gain", 600, 400);
    const auto amount = [](const NodePtr& node) {
        return std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName("amount"));
    };
    amount(b)->setValue(3.);
    amount(reader)->setExpression(0, b->getScriptName() + ".amount.get() - 1", false, false);
    ASSERT_DOUBLE_EQ(amount(reader)->getValue(), 2.);
    const auto [group, copyA, copyB] = groupAAndB();
    ASSERT_TRUE(group && copyA && copyB);
    const auto reads = [&](const NodePtr& node, double value) {
        amount(node)->setValue(value);
        return amount(reader)->getValue() == value - 1;
    };
    ASSERT_TRUE(reads(copyB, 3.)) << amount(reader)->getExpression(0);

    const struct {
        const char* what;
        std::function<void()> rename;
    } cases[] = {
        {"the group renamed", [&] { group->setScriptName("Comp"); }},
        {"the copy renamed", [&] { copyB->setScriptName("Graded"); }},
    };
    for (const auto& c : cases) {
        c.rename();
        ASSERT_TRUE(reads(copyB, 5.)) << c.what << ": " << amount(reader)->getExpression(0);
        undoStack()->undo();
        EXPECT_TRUE(reads(b, 6.)) << c.what << ": " << amount(reader)->getExpression(0);
        undoStack()->redo();
        EXPECT_TRUE(reads(copyB, 7.)) << c.what << ": " << amount(reader)->getExpression(0);
    }
    undoStack()->undo();
    b->setScriptName("Graded_original");
    ASSERT_TRUE(reads(b, 8.)) << amount(reader)->getExpression(0);
    undoStack()->redo();
    EXPECT_TRUE(reads(copyB, 9.)) << "the grouped node renamed: " << amount(reader)->getExpression(0);
    undoStack()->undo();
    EXPECT_TRUE(reads(b, 10.)) << amount(reader)->getExpression(0);

    // The same for an expansion, whose copy is renamed; an expression written with spaces keeps them while nothing
    // it reads is renamed.
    undoStack()->redo();
    const NodePtr spaced = createNode("test.Gain", 600, 600);
    const std::string spacedReads = group->getScriptName() + " . " + copyB->getScriptName() + ".amount.get()";
    amount(spaced)->setExpression(0, spacedReads, false, false);
    graph()->setSelection({itemOf(group)});
    graph()->expandSelectedGroups();
    const NodePtr expandedB = n->getRealGuiInput(0);
    ASSERT_TRUE(expandedB && expandedB != b && expandedB != copyB);
    ASSERT_TRUE(reads(expandedB, 11.)) << amount(reader)->getExpression(0);
    EXPECT_DOUBLE_EQ(amount(spaced)->getValue(), 11.) << amount(spaced)->getExpression(0);
    undoStack()->undo();
    EXPECT_EQ(amount(spaced)->getExpression(0), spacedReads);
    undoStack()->redo();
    expandedB->setScriptName("Expanded");
    undoStack()->undo();
    EXPECT_TRUE(reads(copyB, 12.)) << "the copy renamed: " << amount(reader)->getExpression(0);
    undoStack()->redo();
    EXPECT_TRUE(reads(expandedB, 13.)) << amount(reader)->getExpression(0);
}

/// The group's own parameters go with it when it is expanded: a copy that read one through the group keeps what it
/// read, its value and its keys, in place of an expression that would find nothing; undo gives the group back.
TEST_F(Grouping, ExpandingAGroupGivesTheCopiesTheValuesTheyReadFromTheGroupsParameters) {
    graph()->setSelection({itemOf(a), itemOf(b)});
    graph()->createGroupFromSelection();
    const NodePtr group = groupNode();
    ASSERT_TRUE(group && group->isEffectGroup());
    const auto groupEffect = std::dynamic_pointer_cast<NodeGroup>(group->getEffectInstance());
    const KnobDoublePtr strength = groupEffect->createDoubleKnob("strength", "Strength", 1);
    strength->setValueAtTime(10, 1., ViewSpec::all(), 0);
    strength->setValueAtTime(20, 3., ViewSpec::all(), 0);
    groupEffect->createDoubleKnob("level", "Level", 1)->setValue(0.5);
    NodePtr inner, innerA;
    for (const NodePtr& node : group->isEffectGroup()->getNodes()) {
        if (node->getScriptName() == b->getScriptName()) inner = node;
        if (node->getScriptName() == a->getScriptName()) innerA = node;
    }
    ASSERT_TRUE(inner && innerA);
    const auto amountOf = [](const NodePtr& node) {
        return std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName("amount"));
    };
    amountOf(inner)->setExpression(0, "thisGroup.strength.getValueAtTime(frame) * 2", false, false);
    amountOf(innerA)->setExpression(0, "thisGroup.level.get() + 1", false, false);
    std::map<double, double> read;
    for (const double frame : {5., 10., 15., 20., 25.}) read[frame] = amountOf(inner)->getValueAtTime(frame);
    ASSERT_DOUBLE_EQ(read[10], 2.);
    ASSERT_DOUBLE_EQ(read[20], 6.);

    graph()->setSelection({itemOf(group)});
    graph()->expandSelectedGroups();
    const NodePtr copy = n->getRealGuiInput(0);
    ASSERT_TRUE(copy && copy != group && copy->isActivated());
    std::string why;
    EXPECT_TRUE(amountOf(copy)->getExpression(0).empty() || amountOf(copy)->isExpressionValid(0, &why))
        << amountOf(copy)->getExpression(0) << ": " << why;
    for (const auto& [frame, value] : read) EXPECT_DOUBLE_EQ(amountOf(copy)->getValueAtTime(frame), value) << frame;
    const NodePtr copyA = copy->getRealGuiInput(0);
    ASSERT_TRUE(copyA && copyA != a);
    EXPECT_EQ(amountOf(copyA)->getExpression(0), "");
    EXPECT_FALSE(amountOf(copyA)->isAnimated(0));
    EXPECT_DOUBLE_EQ(amountOf(copyA)->getValue(), 1.5);
    undoStack()->undo();
    EXPECT_TRUE(group->isActivated());
    EXPECT_DOUBLE_EQ(amountOf(inner)->getValueAtTime(20), 6.);
}

/// A parameter of a node inside a group that is linked to the group's own parameter, as a parameter that the group
/// shows is, does not stay linked to the group that expanding takes away: the copy keeps the values and the keys it
/// read and is the user's to edit. Undo gives the group back with its node linked as before.
TEST_F(Grouping, ExpandingAGroupLetsTheCopiesGoOfTheGroupsParametersKeepingWhatTheyShowed) {
    const auto [group, copyA, copyB] = groupAAndB();
    ASSERT_TRUE(group && copyB);
    const auto groupEffect = std::dynamic_pointer_cast<NodeGroup>(group->getEffectInstance());
    const KnobDoublePtr strength = groupEffect->createDoubleKnob("strength", "Strength", 1);
    strength->setValueAtTime(10, 2., ViewSpec::all(), 0);
    strength->setValueAtTime(20, 4., ViewSpec::all(), 0);
    const auto amountOf = [](const NodePtr& node) {
        return std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName("amount"));
    };
    ASSERT_TRUE(amountOf(copyB)->slaveTo(0, strength, 0));

    graph()->setSelection({itemOf(group)});
    graph()->expandSelectedGroups();
    const NodePtr expanded = n->getRealGuiInput(0);
    ASSERT_TRUE(expanded && expanded != b && expanded != copyB && expanded->isActivated());
    const KnobDoublePtr amount = amountOf(expanded);
    EXPECT_FALSE(amount->isSlave(0)) << "still linked to the parameter of the group taken away";
    EXPECT_DOUBLE_EQ(amount->getValueAtTime(10), 2.);
    EXPECT_DOUBLE_EQ(amount->getValueAtTime(20), 4.);
    amount->setValueAtTime(20, 9., ViewSpec::all(), 0);
    EXPECT_DOUBLE_EQ(amount->getValueAtTime(20), 9.) << "the copy takes the user's edit";
    EXPECT_DOUBLE_EQ(strength->getValueAtTime(20), 4.);

    undoStack()->undo();
    EXPECT_TRUE(group->isActivated());
    EXPECT_EQ(amountOf(copyB)->getMaster(0).second, strength);
    undoStack()->redo();
    EXPECT_FALSE(amount->isSlave(0));
    EXPECT_DOUBLE_EQ(amount->getValueAtTime(20), 9.);
}

/// A parameter of an inner node exposed on the group (the group's parameter, of which it is the alias) goes with the
/// group when it is expanded: an expression outside that read it reads the expanded node's parameter instead, which
/// shows the same value, and reads the group's again at undo.
TEST_F(Grouping, AnExpressionOutsideThatReadAnExposedParameterReadsTheExpandedNodesParameter) {
    const auto [group, copyA, copyB] = groupAAndB();
    ASSERT_TRUE(group && copyB);
    const auto amountOf = [](const NodePtr& node) {
        return std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName("amount"));
    };
    const auto groupEffect = std::dynamic_pointer_cast<NodeGroup>(group->getEffectInstance());
    const auto exposed = std::dynamic_pointer_cast<KnobDouble>(amountOf(copyB)->createDuplicateOnHolder(
        groupEffect.get(), KnobPagePtr(), KnobGroupPtr(), -1, true, "exposedAmount", "Amount", "", true, true));
    ASSERT_TRUE(exposed);
    ASSERT_EQ(amountOf(copyB)->getAliasMaster(), exposed);
    exposed->setValue(5.);
    const NodePtr reader = createNode("test.Gain", 600, 400);
    const std::string reads = group->getScriptName() + ".exposedAmount.get() + 1";
    amountOf(reader)->setExpression(0, reads, false, false);
    ASSERT_DOUBLE_EQ(amountOf(reader)->getValue(), 6.);

    graph()->setSelection({itemOf(group)});
    graph()->expandSelectedGroups();
    const NodePtr expanded = n->getRealGuiInput(0);
    ASSERT_TRUE(expanded && expanded != copyB && expanded->isActivated());
    EXPECT_DOUBLE_EQ(amountOf(reader)->getValue(), 6.) << amountOf(reader)->getExpression(0);
    amountOf(expanded)->setValue(7.);
    EXPECT_DOUBLE_EQ(amountOf(reader)->getValue(), 8.) << amountOf(reader)->getExpression(0);
    undoStack()->undo();
    EXPECT_EQ(amountOf(reader)->getExpression(0), reads);
    EXPECT_DOUBLE_EQ(amountOf(reader)->getValue(), 6.);
    undoStack()->redo();
    EXPECT_DOUBLE_EQ(amountOf(reader)->getValue(), 8.) << amountOf(reader)->getExpression(0);
}

/// So does a node left outside whose parameter is linked to the group's own parameter, whichever way the group goes
/// away, expanded or its making undone, as when the group is deleted: it keeps its value and takes edits while the
/// group is away, and is linked again once the group is back.
TEST_F(Grouping, AGroupTakenAwayUnlinksTheNodesOutsideFromItsParametersUntilItIsBack) {
    const struct {
        const char* way;
        std::function<void(const NodePtr&)> takeAway;
        std::function<void()> bringBack;
    } ways[] = {
        {"undoing the grouping", [&](const NodePtr&) { undoStack()->undo(); }, [&] { undoStack()->redo(); }},
        {"expanding",
         [&](const NodePtr& group) {
             graph()->setSelection({itemOf(group)});
             graph()->expandSelectedGroups();
         },
         [&] { undoStack()->undo(); }},
    };
    const auto outside = std::dynamic_pointer_cast<KnobDouble>(n->getKnobByName("amount"));
    ASSERT_TRUE(outside);
    for (const auto& way : ways) {
        const auto [group, copyA, copyB] = groupAAndB();
        ASSERT_TRUE(group) << way.way;
        const auto groupEffect = std::dynamic_pointer_cast<NodeGroup>(group->getEffectInstance());
        const KnobDoublePtr strength = groupEffect->createDoubleKnob("strength", "Strength", 1);
        strength->setValue(3.);
        ASSERT_TRUE(outside->slaveTo(0, strength, 0));

        way.takeAway(group);
        ASSERT_FALSE(group->isActivated()) << way.way;
        EXPECT_FALSE(outside->isSlave(0)) << way.way << ": still linked to the group taken away";
        EXPECT_DOUBLE_EQ(outside->getValue(), 3.) << way.way;
        outside->setValue(5.);
        EXPECT_DOUBLE_EQ(outside->getValue(), 5.) << way.way;

        way.bringBack();
        ASSERT_TRUE(group->isActivated()) << way.way;
        EXPECT_EQ(outside->getMaster(0).second, strength) << way.way;
        EXPECT_DOUBLE_EQ(outside->getValue(), 3.) << way.way;
        outside->unSlave(0, false);
        // Back to the graph before the grouping.
        while (undoStack()->canUndo()) undoStack()->undo();
        ASSERT_TRUE(a->isActivated() && b->isActivated()) << way.way;
    }
}

/// The Input and Output nodes of a group make the group's inputs and output: grouping nodes inside the group leaves
/// them there, feeding and taking the new group, so that the group keeps its connections, and undo too.
TEST_F(Grouping, AGroupsInputAndOutputNodesStayInItWhenNodesInsideItAreGrouped) {
    const NodePtr group = createNode("velkafx.built-in.Group", 900, 300);
    ASSERT_TRUE(group && group->isEffectGroup());
    const NodePtr source = createNode("test.Ramp", 900, 100);
    const NodePtr consumer = createNode("test.Gain", 900, 500);
    ASSERT_TRUE(group->connectInput(source, 0));
    ASSERT_TRUE(consumer->connectInput(group, 0));
    auto* inner = dynamic_cast<NodeGraph*>(group->isEffectGroup()->getNodeGraph());
    ASSERT_TRUE(inner);
    const NodePtr input = inside(group->isEffectGroup(), "velkafx.built-in.Input");
    const NodePtr output = inside(group->isEffectGroup(), "velkafx.built-in.Output");
    ASSERT_TRUE(input && output);
    CreateNodeArgs args("test.Gain", std::dynamic_pointer_cast<NodeGroup>(group->getEffectInstance()));
    args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    const NodePtr x = app()->createNode(args);
    ASSERT_TRUE(x && x->connectInput(input, 0) && output->replaceInput(x, 0));
    inner->getUndoStack()->clear();

    inner->setSelection({itemOf(input), itemOf(x), itemOf(output)});
    inner->createGroupFromSelection();
    ASSERT_EQ(inner->getUndoStack()->count(), 1);
    EXPECT_TRUE(input->isActivated() && output->isActivated());
    EXPECT_FALSE(x->isActivated());
    const NodePtr nested = output->getRealGuiInput(0);
    ASSERT_TRUE(nested && nested->isEffectGroup());
    EXPECT_EQ(nested->getRealGuiInput(0), input);
    EXPECT_EQ(group->getRealGuiInput(0), source);
    EXPECT_EQ(consumer->getRealGuiInput(0), group);

    inner->getUndoStack()->undo();
    EXPECT_EQ(x->getRealGuiInput(0), input);
    EXPECT_EQ(output->getRealGuiInput(0), x);
    EXPECT_EQ(group->getRealGuiInput(0), source);
    EXPECT_EQ(consumer->getRealGuiInput(0), group);

    dialogs().clear();
    inner->setSelection({itemOf(input), itemOf(output)});
    inner->createGroupFromSelection();
    ASSERT_EQ(dialogs().size(), 1u) << "nothing to group";
    EXPECT_EQ(dialogs().front().kind, "error");
    EXPECT_TRUE(input->isActivated() && output->isActivated());
    EXPECT_EQ(group->getRealGuiInput(0), source);
}

/// A node inside the selection that also takes a node from outside keeps that input: the group gets an input for
/// it, so that the group gives the picture that its nodes gave.
TEST_F(Grouping, AnInputFedFromOutsideTheSelectionBecomesAGroupInputWhereverItIs) {
    const NodePtr plate = createNode("test.Ramp", 600, 100);
    const NodePtr matte = createNode("test.Ramp", 900, 100);
    const NodePtr blur = createNode("test.Blur", 600, 250);
    const NodePtr merge = createNode("test.Merge", 700, 400);
    ASSERT_TRUE(blur->connectInput(plate, 0));
    ASSERT_TRUE(merge->connectInput(blur, 0));
    ASSERT_TRUE(merge->connectInput(matte, 1));
    graph()->setSelection({itemOf(blur), itemOf(merge)});
    graph()->createGroupFromSelection();
    const NodePtr group = groupNode();
    ASSERT_TRUE(group && group->isEffectGroup());
    EXPECT_EQ(group->getRealGuiInput(0), plate);
    NodePtr mergeCopy;
    for (const NodePtr& node : group->isEffectGroup()->getNodes()) {
        if (node->getScriptName() == merge->getScriptName()) mergeCopy = node;
    }
    ASSERT_TRUE(mergeCopy);
    const NodePtr input = mergeCopy->getRealGuiInput(1);
    ASSERT_TRUE(input) << "the merge's second input still takes something";
    EXPECT_EQ(input->getPluginID(), "velkafx.built-in.Input");
    EXPECT_EQ(input->getLabel(), merge->getLabel() + "_" + merge->getInputLabel(1));
    int fedBy = -1;
    for (int k = 0; k < group->getNInputs(); ++k) {
        if (group->getRealGuiInput(k) == matte) fedBy = k;
    }
    EXPECT_GE(fedBy, 0) << "the node outside feeds the group";
    undoStack()->undo();
    EXPECT_EQ(merge->getRealGuiInput(1), matte);
}

/// The Input nodes of a grouped node's free inputs stand side by side above the copy, and clear of the Input node
/// of a fed input that sits against the copy as its source sat against the node, and those of inputs fed by one
/// source stand side by side where it sat, clear of a grouped node beside it; the Output node below keeps clear of a
/// source's Input node there: none lies on or touches another, nor stands on another's connection or its label.
TEST_F(Grouping, TheInputNodesOfANodesFreeInputsStandClearOfEveryOtherInputNode) {
    // A free input's Input node goes 50 above the copy; the source's Input node sits against the copy as the source
    // sat against the merge at y 300.
    double width = 0, h = 0;
    createNode("test.Gain", 0, 0)->getSize(&width, &h);
    struct Case {
        const char* what;
        double sourceY;
        int fedInputs;
        bool groupedBesideSource;
    };
    for (const Case& c : {Case{"no input fed", 0, 0, false},
                          Case{"a source where a free input's node goes", 300 - h - 50, 1, false},
                          Case{"a source just above that place", 300 - 2 * h - 51, 1, false},
                          Case{"one source on both inputs", 150, 2, false}, Case{"a source below", 300 + 2 * h, 1, false},
                          Case{"one source on both inputs, a grouped node beside it", 150, 2, true},
                          Case{"a source straight above, on one input", 150, 1, false}}) {
        SCOPED_TRACE(c.what);
        const NodePtr merge = createNode("test.Merge", 600, 300);
        const NodePtr source = c.fedInputs > 0 ? createNode("test.Gain", 600, c.sourceY) : nullptr;
        for (int i = 0; i < c.fedInputs; ++i) ASSERT_TRUE(merge->connectInput(source, i));
        // Where the second Input node of the source would go, right of the first.
        const NodePtr beside = c.groupedBesideSource ? createNode("test.Gain", 600 + width + 40, c.sourceY) : nullptr;
        undoStack()->clear();
        graph()->setSelection(beside ? NodesGuiList{itemOf(merge), itemOf(beside)} : NodesGuiList{itemOf(merge)});
        graph()->createGroupFromSelection();
        const NodePtr group = groupNode();
        ASSERT_TRUE(group && group->isEffectGroup());
        std::vector<std::pair<std::string, QRectF>> boxes;
        for (const NodePtr& node : group->isEffectGroup()->getNodes()) {
            double x = 0, y = 0, boxW = 0, boxH = 0;
            node->getPosition(&x, &y);
            node->getSize(&boxW, &boxH);
            boxes.emplace_back(node->getLabel(), QRectF(x, y, boxW, boxH).adjusted(-2, -2, 2, 2));
        }
        // The merge, its two Input nodes and the Output node; the node beside, with the Input node of its input.
        ASSERT_EQ(boxes.size(), beside ? 6u : 4u);
        for (size_t k = 0; k < boxes.size(); ++k) {
            for (size_t l = k + 1; l < boxes.size(); ++l) {
                EXPECT_FALSE(boxes[k].second.intersects(boxes[l].second))
                    << boxes[k].first << " and " << boxes[l].first << " overlap";
            }
        }
        // Nor does a node stand on a connection that joins two others, or on its label.
        for (const NodePtr& node : group->isEffectGroup()->getNodes()) {
            for (int i = 0; i < node->getNInputs(); ++i) {
                const Edge* edge = itemOf(node)->getInputArrow(i);
                const NodePtr source = edge && edge->hasSource() ? edge->getSource()->getNode() : nullptr;
                if (!source) continue;
                const QLineF line(edge->mapToScene(edge->line().p1()), edge->mapToScene(edge->line().p2()));
                const QRectF label = edge->connectedInputLabelSceneRect();
                for (const NodePtr& other : group->isEffectGroup()->getNodes()) {
                    if (other == node || other == source) continue;
                    const NodeGuiPtr item = itemOf(other);
                    const QRectF box = item->mapToScene(QRectF(QPointF(), QSizeF(item->getSize()))).boundingRect();
                    QPointF crossing;
                    EXPECT_FALSE(box.contains(line.p1()) || box.contains(line.p2()) ||
                                 intersectBox(line, box, &crossing))
                        << other->getLabel() << " stands on the line from " << source->getLabel();
                    EXPECT_FALSE(label.intersects(box))
                        << other->getLabel() << " hides the label of the line from " << source->getLabel();
                }
            }
        }
        undoStack()->undo();
    }
}

/// A group's Input and Output nodes first stand wherever a new node of its graph would, and only then go to their
/// places: the Input nodes of a node's free inputs stand side by side just above the copy wherever the node sat,
/// pushed aside by none of those first places.
TEST_F(Grouping, TheInputNodesOfFreeInputsStandJustAboveTheCopyWhereverItSat) {
    // A new node of a new group's graph goes to the middle of that graph's view, or along its row.
    CreateNodeArgs args(kPluginIdGroup, app()->getProject());
    args.setProperty<bool>(kCreateNodeArgsPropNodeGroupDisableCreateInitialNodes, true);
    const NodePtr probe = app()->createNode(args);
    ASSERT_TRUE(probe && probe->isEffectGroup());
    auto* probeGraph = dynamic_cast<NodeGraph*>(probe->isEffectGroup()->getNodeGraph());
    ASSERT_NE(probeGraph, nullptr);
    const QPointF middle = probeGraph->visibleSceneRect().center();
    undoStack()->clear();
    // Merges whose Input nodes go along that row, across the places the new nodes take first.
    for (double dx = -300; dx <= 900; dx += 60) {
        SCOPED_TRACE(dx);
        const QPointF above(middle.x() + dx, middle.y());
        const NodePtr merge = createNode("test.Merge", above.x(), above.y() + 100);
        undoStack()->clear();
        graph()->setSelection({itemOf(merge)});
        graph()->createGroupFromSelection();
        const NodePtr group = groupNode();
        ASSERT_TRUE(group && group->isEffectGroup());
        std::vector<QPointF> inputs;
        double w = 0, h = 0;
        for (const NodePtr& node : group->isEffectGroup()->getNodes()) {
            if (node->getPluginID() != "velkafx.built-in.Input") continue;
            double x = 0, y = 0;
            node->getPosition(&x, &y);
            node->getSize(&w, &h);
            inputs.emplace_back(x, y + h + 50);
        }
        std::sort(inputs.begin(), inputs.end(), [](const QPointF& l, const QPointF& r) { return l.x() < r.x(); });
        const QPointF copy = above + QPointF(0, 100);
        EXPECT_EQ(inputs, (std::vector<QPointF>{copy, copy + QPointF(w + 20, 0)}))
            << inputs.front().x() << ", " << inputs.back().x();
        undoStack()->undo();
    }
}

}  // namespace Ombrix::Test

#include "gui/nodegraph/MoveMultipleNodesCommand.h"

namespace Ombrix::Test {

TEST_F(Grouping, AnUndoneGroupingThatLeavesTheHistoryTakesItsGroupNodeWithIt) {
    graph()->setSelection({itemOf(a), itemOf(b)});
    graph()->createGroupFromSelection();
    const std::weak_ptr<Node> group = groupNode();
    ASSERT_FALSE(group.expired());
    undoStack()->undo();
    // A new step drops the undone one from the history.
    graph()->pushUndoCommand(new MoveMultipleNodesCommand({itemOf(a)}, 10, 0));
    for (int i = 0; i < 10 && !group.expired(); ++i) QApplication::processEvents();
    EXPECT_TRUE(group.expired()) << "the group node is destroyed, not left deactivated until the program quits";
    EXPECT_TRUE(a->isActivated());
    EXPECT_EQ(n->getRealGuiInput(0), b);
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

TEST_F(NodeItems, DisconnectedInputsSpreadOverTheTopFromTheRight) {
    const NodeGuiPtr merge = itemOf(createNode("test.Merge", 200, 200));
    Edge* first = merge->getInputArrow(0);
    Edge* second = merge->getInputArrow(1);
    ASSERT_TRUE(first && second);
    const QPointF centre = merge->mapToScene(merge->boundingRect().center());
    const auto freeEnd = [&](Edge* edge) {
        const QPointF p1 = edge->mapToScene(edge->line().p1()), p2 = edge->mapToScene(edge->line().p2());
        return QLineF(p1, centre).length() > QLineF(p2, centre).length() ? p1 : p2;
    };
    const QPointF a = freeEnd(first), b = freeEnd(second);
    EXPECT_GT(a.x(), centre.x()) << "the first input at 60 degrees, on the right";
    EXPECT_LT(b.x(), centre.x()) << "the second at 120 degrees, on the left";
    EXPECT_LT(a.y(), centre.y());
    EXPECT_NEAR(a.y(), b.y(), 1);
    screenshot("merge_inputs");
}

/// However long their names, the labels of a node's free inputs can all be read, however many they are: one that
/// would lie on another, the one of the input straight up among them, moves up clear of it, also after the node moves.
TEST_F(NodeItems, TheLabelsOfAGroupsFreeInputsDoNotLieOnOneAnother) {
    const char* names[] = {"Foreground", "Background", "Holdout", "Displacement", "Reflections", "Matte"};
    for (const int count : {3, 4, 6}) {
        const NodePtr group = createNode(kPluginIdGroup, 300, 300);
        NodeGroup* inner = group ? group->isEffectGroup() : nullptr;
        ASSERT_TRUE(inner);
        const NodeCollectionPtr collection(group->getEffectInstance(), inner);
        while (inner->getNInputs() < count) {
            CreateNodeArgs args(kPluginIdInput, collection);
            args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
            ASSERT_TRUE(app()->createNode(args));
        }
        std::vector<NodePtr> inputs;
        inner->getInputs(&inputs, false);
        ASSERT_EQ(int(inputs.size()), count);
        for (int i = 0; i < count; ++i) inputs[i]->setLabel(names[i]);
        const NodeGuiPtr item = itemOf(group);
        for (const bool moved : {false, true}) {
            if (moved) item->setPosition(500, 350);
            QApplication::processEvents();
            std::vector<QRectF> labels;
            for (int i = 0; i < count; ++i) {
                Edge* edge = item->getInputArrow(i);
                ASSERT_TRUE(edge);
                for (QGraphicsItem* child : edge->childItems()) {
                    if (const auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(child)) {
                        EXPECT_EQ(text->text(), names[i]);
                        labels.push_back(text->sceneBoundingRect());
                    }
                }
            }
            ASSERT_EQ(int(labels.size()), count);
            screenshot(QString("free_inputs_%1").arg(count));
            for (int i = 0; i < count; ++i) {
                for (int j = i + 1; j < count; ++j) {
                    EXPECT_FALSE(labels[i].intersects(labels[j])) << count << ": " << names[i] << " " << names[j];
                }
                EXPECT_FALSE(labels[i].intersects(item->sceneBoundingRect())) << names[i] << " stays off the box";
            }
        }
        group->destroyNode(false, false);
    }
}

/// The label of a free input keeps clear of the label of a connection that comes in beside its arrow, wherever the
/// connection's source stands.
TEST_F(NodeItems, AFreeInputsLabelDoesNotLieOnTheLabelOfAConnection) {
    const NodePtr merge = createNode("test.Merge", 300, 300);
    const NodePtr source = createNode("test.Ramp", 0, 0);
    ASSERT_TRUE(merge->connectInput(source, 0));
    const NodeGuiPtr item = itemOf(merge);
    const auto labelOf = [&item](int input) -> QGraphicsSimpleTextItem* {
        for (QGraphicsItem* child : item->getInputArrow(input)->childItems()) {
            if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(child)) return text;
        }
        return nullptr;
    };
    QGraphicsSimpleTextItem* connected = labelOf(0);
    QGraphicsSimpleTextItem* free = labelOf(1);
    ASSERT_TRUE(connected && free);
    graph()->setSelection({item});  // the free input shows with its label
    const QPointF box = item->getPos_mt_safe();
    int overlapsPossible = 0;
    for (int dx = -360; dx <= 0; dx += 20) {
        for (int dy = -200; dy <= 40; dy += 20) {
            itemOf(source)->setPosition(box.x() + dx, box.y() + dy);
            QApplication::processEvents();
            if (!connected->isVisible() || !free->isVisible()) continue;
            ++overlapsPossible;
            EXPECT_FALSE(connected->sceneBoundingRect().intersects(free->sceneBoundingRect()))
                << "source at " << dx << "," << dy;
        }
    }
    EXPECT_GT(overlapsPossible, 0);
}

/// A free input's arrow, leaning to either side, does not run through its own label.
TEST_F(NodeItems, AFreeInputsArrowDoesNotRunThroughItsLabel) {
    const NodePtr merge = createNode("test.Merge", 200, 300);
    const NodePtr group = createNode(kPluginIdGroup, 600, 300);
    NodeGroup* inner = group ? group->isEffectGroup() : nullptr;
    ASSERT_TRUE(merge && inner);
    const NodeCollectionPtr collection(group->getEffectInstance(), inner);
    while (inner->getNInputs() < 3) {
        CreateNodeArgs args(kPluginIdInput, collection);
        args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
        ASSERT_TRUE(app()->createNode(args));
    }
    graph()->setSelection({itemOf(merge), itemOf(group)});  // every free input shows with its label
    QApplication::processEvents();
    int checked = 0;
    for (const NodePtr& node : {merge, group}) {
        const NodeGuiPtr item = itemOf(node);
        for (int i = 0; i < node->getNInputs(); ++i) {
            Edge* edge = item->getInputArrow(i);
            ASSERT_TRUE(edge);
            for (QGraphicsItem* child : edge->childItems()) {
                const auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(child);
                if (!text || !text->isVisible() || !edge->isVisible()) continue;
                ++checked;
                const QRectF label = text->sceneBoundingRect();
                const QLineF line(edge->mapToScene(edge->line().p1()), edge->mapToScene(edge->line().p2()));
                for (int k = 0; k <= 100; ++k) {
                    EXPECT_FALSE(label.contains(line.pointAt(k / 100.)))
                        << node->getLabel() << " input " << i << " (" << text->text().toStdString() << ")";
                }
            }
        }
    }
    EXPECT_EQ(checked, 5);
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

TEST_F(NodeItems, AViewerOffersOneFreeInputBeyondItsFirstSoThatNoArrowsLieOnOneAnother) {
    const NodePtr viewer = createNode("velkafx.built-in.Viewer", 300, 300);
    const NodePtr a = createNode("test.Gain", 100, 100);
    const NodePtr b = createNode("test.Gain", 300, 100);
    ASSERT_TRUE(viewer && a && b);
    const NodeGuiPtr item = itemOf(viewer);
    ASSERT_GE(item->getInputsArrows().size(), 5u);
    const auto shown = [&] {
        QApplication::processEvents();
        std::vector<int> visible;
        for (int i = 0; i < int(item->getInputsArrows().size()); ++i) {
            if (item->getInputArrow(i)->isVisible()) visible.push_back(i);
        }
        return visible;
    };
    EXPECT_EQ(shown(), (std::vector<int>{0, 1})) << "nothing connected: the first input and one free one";
    ASSERT_TRUE(viewer->connectInput(a, 0));
    ASSERT_TRUE(viewer->connectInput(b, 3));
    EXPECT_EQ(shown(), (std::vector<int>{0, 1, 3})) << "the connected ones and the first free one after the first";
    screenshot("viewer_inputs");
    viewer->disconnectInput(3);
    EXPECT_EQ(shown(), (std::vector<int>{0, 1}));
}

TEST_F(NodeItems, AViewerDrawsTheInputsItDoesNotShowDashed) {
    const NodePtr viewer = createNode("velkafx.built-in.Viewer", 300, 300);
    const NodePtr a = createNode("test.Gain", 100, 100);
    const NodePtr b = createNode("test.Gain", 300, 100);
    auto* inspector = qobject_cast<InspectorNode*>(viewer.get());
    ASSERT_TRUE(inspector);
    const NodeGuiPtr item = itemOf(viewer);
    ASSERT_GE(item->getInputsArrows().size(), 4u);
    const auto dashed = [&] {
        QApplication::processEvents();
        std::vector<int> found;
        for (int i = 0; i < 4; ++i) {
            if (item->getInputArrow(i)->isDashed()) found.push_back(i);
        }
        return found;
    };
    EXPECT_EQ(dashed(), (std::vector<int>{1, 2, 3})) << "with nothing connected the first input stays solid";
    ASSERT_TRUE(viewer->connectInput(a, 0));
    ASSERT_TRUE(viewer->connectInput(b, 2));
    inspector->setInputA(0);
    inspector->setInputB(2);
    EXPECT_EQ(dashed(), (std::vector<int>{1, 3}));
    inspector->setInputB(0);
    EXPECT_EQ(dashed(), (std::vector<int>{1, 2, 3}));
    // A report that the viewer passes nothing through keeps its sides.
    item->onIdentityStateChanged(-1);
    EXPECT_EQ(dashed(), (std::vector<int>{1, 2, 3}));
}

TEST_F(NodeItems, HoveringALetterSignTellsWhatItMeans) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 300);
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    ramp->setLabel("Plate");
    gain->setLabel("Gain of a long name");  // a label that fills its box
    graph()->clearSelection();
    const NodeGuiPtr item = itemOf(gain);
    // The tool tip that a user resting the mouse at `inItem` sees.
    const auto tipAt = [&](QPointF inItem) {
        QToolTip::hideText();
        QApplication::processEvents();
        const QPoint at = viewPointOf(item, inItem);
        QHelpEvent help(QEvent::ToolTip, at, graph()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(graph()->viewport(), &help);
        return QToolTip::text().toStdString();
    };
    // The signs sit on the box's edge, where they cover none of its label.
    const QSizeF box = item->boundingRect().size();
    const QPointF topRight(box.width(), 0), bottomRight(box.width(), box.height()), topMiddle(box.width() / 2, 0);
    const std::string expressions = "involving values of parameters of other nodes in the project";
    for (const QPointF& corner : {topRight, bottomRight, topMiddle}) EXPECT_EQ(tipAt(corner), "") << "no sign yet";

    gain->getKnobByName("amount")->setExpression(0, "thisGroup." + ramp->getScriptName() + ".amount.get()", false,
                                                 false);
    gain->setNodeDisabled(true);  // a disabled node passes its first input through
    gain->setStreamWarning(Node::eStreamWarningFrameRate, "The frame rates differ.");
    QApplication::processEvents();
    const std::string own = item->toolTip().toStdString();
    EXPECT_THAT(tipAt(topRight), testing::HasSubstr(expressions));
    EXPECT_THAT(tipAt(bottomRight),
                testing::HasSubstr("This node is a pass-through and produces the same results as Plate."));
    EXPECT_THAT(tipAt(topMiddle), testing::HasSubstr("The frame rates differ."));
    EXPECT_EQ(tipAt(QPointF(box.width() / 2, box.height() / 2)), own) << "between the signs, the node's own tip";
    // No sign lies over the label, which fills the box but for a margin.
    const QRectF label(scaledX(5), box.height() / 2 - scaledY(6), box.width() - 2 * scaledX(5), scaledY(12));
    for (QGraphicsItem* child : item->childItems()) {
        if (child->isVisible() && child->toolTip() != QString()) {
            EXPECT_FALSE(child->mapToParent(child->boundingRect()).boundingRect().intersects(label));
        }
    }
    screenshot("node_signs");

    // The signs follow the box when it grows.
    item->resize(int(box.width()) + 60, int(box.height()) + 40);
    EXPECT_THAT(tipAt(QPointF(box.width() + 60, 0)), testing::HasSubstr(expressions));
    EXPECT_EQ(tipAt(topRight + QPointF(0, 3)), own) << "where the sign was";

    gain->setNodeDisabled(false);
    QApplication::processEvents();
    EXPECT_EQ(tipAt(QPointF(box.width() + 60, box.height() + 40)), own);
}

/// Each letter sign is a lit disc: white or bright at its centre, its own colour towards the rim, and its letter in
/// a colour that stands out from the disc.
TEST_F(NodeItems, EachLetterSignIsALitDiscOfItsOwnColour) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 300);
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    gain->getKnobByName("amount")->setExpression(0, "thisGroup." + ramp->getScriptName() + ".amount.get()", false,
                                                 false);
    gain->setNodeDisabled(true);
    gain->setStreamWarning(Node::eStreamWarningFrameRate, "The frame rates differ.");
    graph()->clearSelection();
    const NodeGuiPtr item = itemOf(gain);
    constexpr double kZoom = 3;
    graph()->resetTransform();
    graph()->scale(kZoom, kZoom);
    graph()->centerOn(item.get());
    QApplication::processEvents();
    const QImage view = graph()->viewport()->grab().toImage();
    const QSizeF box = item->boundingRect().size();
    const double radius = scaledX(7) * kZoom;
    const struct {
        const char* sign;
        QPointF centre;
        std::function<bool(QColor)> rim;
        std::function<bool(QColor)> letter;
    } cases[] = {
        {"E", {box.width(), 0}, [](QColor c) { return c.green() > 100 && c.red() < 90 && c.blue() < 90; }, nullptr},
        {"P", {box.width(), box.height()}, [](QColor c) { return c.blue() > 140 && c.red() < 40; },
         [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }},
        {"C", {box.width() / 2, 0}, [](QColor c) { return c.red() > 200 && c.green() > 140 && c.blue() < 40; },
         [](QColor c) { return c.red() < 60 && c.green() < 60 && c.blue() < 60; }},
    };
    for (const auto& c : cases) {
        const QPoint centre = viewPointOf(item, c.centre);
        // Right of the letter, inside the outline.
        const QColor rim = view.pixelColor(centre + QPoint(int(0.8 * radius), 0));
        EXPECT_TRUE(c.rim(rim)) << c.sign << " towards its rim: " << rim.name().toStdString();
        if (!c.letter) continue;
        bool found = false;
        for (int dx = -int(radius / 2); dx <= int(radius / 2) && !found; ++dx) {
            for (int dy = -int(radius / 2); dy <= int(radius / 2) && !found; ++dy) {
                found = c.letter(view.pixelColor(centre + QPoint(dx, dy)));
            }
        }
        EXPECT_TRUE(found) << c.sign << ": its letter";
    }
}

TEST_F(NodeItems, ThePassThroughSignNamesTheNodeNowOnThePassedInput) {
    const NodePtr first = createNode("test.Ramp", 100, 100);
    const NodePtr second = createNode("test.Ramp", 400, 100);
    const NodePtr gain = createNode("test.Gain", 100, 300);
    first->setLabel("First plate");
    second->setLabel("Second plate");
    ASSERT_TRUE(gain->connectInput(first, 0));
    gain->setNodeDisabled(true);
    graph()->clearSelection();
    QApplication::processEvents();
    const NodeGuiPtr item = itemOf(gain);
    const auto signTip = [&] {
        QToolTip::hideText();
        QApplication::processEvents();
        const QPoint at = viewPointOf(item, item->boundingRect().bottomRight());
        QHelpEvent help(QEvent::ToolTip, at, graph()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(graph()->viewport(), &help);
        return QToolTip::text().toStdString();
    };
    EXPECT_THAT(signTip(), testing::HasSubstr("the same results as First plate."));
    ASSERT_TRUE(gain->replaceInput(second, 0));
    QApplication::processEvents();
    EXPECT_THAT(signTip(), testing::HasSubstr("the same results as Second plate."));
    second->setLabel("Renamed plate");
    QApplication::processEvents();
    EXPECT_THAT(signTip(), testing::HasSubstr("the same results as Renamed plate."));
}

TEST_F(NodeItems, OfTwoEdgesCrossingARectangleTheOneNearerItsCentreIsFound) {
    const NodePtr a = createNode("test.Ramp", 0, 100);
    const NodePtr b = createNode("test.Ramp", 400, 100);
    const NodePtr merge = createNode("test.Merge", 200, 400);
    ASSERT_TRUE(merge->connectInput(a, 0));
    ASSERT_TRUE(merge->connectInput(b, 1));
    QApplication::processEvents();
    const NodeGuiPtr item = itemOf(merge);
    Edge* first = item->getInputArrow(0);
    Edge* second = item->getInputArrow(1);
    // A strip wide enough to cross both edges, centred on one of them.
    const auto stripAt = [](const Edge* edge) {
        const QPointF middle = edge->mapToScene(edge->line().center());
        return QRectF(middle.x() - 400, middle.y() - 10, 800, 20);
    };
    EXPECT_EQ(item->hasEdgeNearbyRect(stripAt(second)), second);
    EXPECT_EQ(item->hasEdgeNearbyRect(stripAt(first)), first);
    EXPECT_EQ(item->hasEdgeNearbyRect(QRectF(-2000, -2000, 10, 10)), nullptr);
}

TEST_F(NodeItems, ANodeConnectedToAnotherInputOfAViewerLeavesTheOneItWasOnAndUndoPutsItBack) {
    const NodePtr viewer = createNode("velkafx.built-in.Viewer", 300, 300);
    const NodePtr source = createNode("test.Gain", 100, 100);
    ASSERT_TRUE(viewer->connectInput(source, 0));
    undoStack()->clear();
    const NodeGuiPtr item = itemOf(viewer);
    ConnectCommand* command = ConnectCommand::create(graph(), item->getInputArrow(1), nullptr, itemOf(source));
    ASSERT_TRUE(command);
    undoStack()->push(command);
    EXPECT_EQ(viewer->getInput(0), nullptr);
    EXPECT_EQ(viewer->getInput(1), source);
    int a = -1, b = -1;
    qobject_cast<InspectorNode*>(viewer.get())->getActiveInputs(a, b);
    EXPECT_EQ(a, 1) << "the viewer shows the node where it went";
    undoStack()->undo();
    EXPECT_EQ(viewer->getInput(0), source);
    EXPECT_EQ(viewer->getInput(1), nullptr);
    undoStack()->redo();
    EXPECT_EQ(viewer->getInput(0), nullptr);
    EXPECT_EQ(viewer->getInput(1), source);
}

TEST_F(NodeItems, TheOutputArrowShowsOnlyWhileNothingTakesTheNode) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 300);
    QApplication::processEvents();
    Edge* output = itemOf(ramp)->getOutputArrow();
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->isVisible());
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    QApplication::processEvents();
    EXPECT_FALSE(output->isVisible());
    gain->disconnectInput(0);
    QApplication::processEvents();
    EXPECT_TRUE(output->isVisible());
    // A node that comes back from a deletion shows it again as its outputs say.
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    graph()->setSelection({itemOf(ramp)});
    key(Qt::Key_Delete);
    undoStack()->undo();
    QApplication::processEvents();
    EXPECT_FALSE(itemOf(ramp)->getOutputArrow()->isVisible());
}

TEST_F(NodeItems, AnInputThatItsNodeRenamesOrHidesChangesOnItsEdge) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 300);
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    QApplication::processEvents();
    Edge* edge = itemOf(gain)->getInputArrow(0);
    ASSERT_TRUE(edge && edge->isVisible());
    const auto labelOf = [](const Edge* e) {
        for (QGraphicsItem* child : e->childItems()) {
            if (const auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(child)) return text->text();
        }
        return QString();
    };
    gain->setInputLabel(0, "Matte");
    QApplication::processEvents();
    EXPECT_EQ(labelOf(edge), "Matte");
    gain->setInputVisible(0, false);
    QApplication::processEvents();
    EXPECT_FALSE(edge->isVisible());
    gain->setInputVisible(0, true);
    QApplication::processEvents();
    EXPECT_TRUE(edge->isVisible());
}

}  // namespace Ombrix::Test

#include <QTimer>

#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobGroup.h"
#include "gui/python/PyModalDialog.h"

namespace Ombrix::Test {

namespace {

/// A group parameter "Advanced" (advanced) of `effect`, shown as a dialog, holding a parameter "Strength"
/// (strength); both user parameters when `user`.
std::shared_ptr<KnobGroup> addAdvancedDialog(const EffectInstancePtr& effect, bool user,
                                             KnobDoublePtr* strengthOut = nullptr) {
    const auto group = KnobFactory::createKnob<KnobGroup>(effect.get(), "Advanced", 1, false);
    group->setName("advanced");
    if (user) group->setAsUserKnob(true);
    group->setAsDialog(true);
    const auto strength = KnobFactory::createKnob<KnobDouble>(effect.get(), "Strength", 1, false);
    strength->setName("strength");
    if (user) strength->setAsUserKnob(true);
    group->addKnob(strength);
    if (strengthOut) *strengthOut = strength;
    return group;
}

/// What became of a group parameter's dialog while a script ran as it waited.
struct ScriptWhileTheDialogWaits {
    bool opened = false;  // the dialog was open when the script ran
    bool ran = false;     // the script ran; if not, `error` says why
    bool closed = false;  // no dialog was left open after the script
    std::string error;
};

/// Opens the dialog of `group` as a click on it does, runs the script that `script` gives while the dialog waits,
/// then closes whatever was left open.
ScriptWhileTheDialogWaits runWhileTheDialogWaits(KnobGroup* group, std::function<std::string()> script) {
    const auto result = std::make_shared<ScriptWhileTheDialogWaits>();
    QTimer::singleShot(200, [result, script] {
        result->opened = dynamic_cast<Scripting::PyModalDialog*>(QApplication::activeModalWidget());
        result->ran = Python::interpretPythonScript(script(), &result->error, nullptr);
        QApplication::processEvents();
        result->closed = !QApplication::activeModalWidget();
        if (QWidget* left = QApplication::activeModalWidget()) left->close();
    });
    group->setValue(true, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
    QApplication::processEvents();
    return *result;
}

}  // namespace

TEST_F(NodeItems, AGroupParameterShownAsADialogOpensItsParametersAsAliasesAndIsReleasedWhenItCloses) {
    const NodePtr node = createNode("test.Gain", 200, 200);
    KnobDoublePtr strength;
    const std::shared_ptr<KnobGroup> group = addAdvancedDialog(node->getEffectInstance(), false, &strength);

    QString title;
    KnobDoublePtr alias;
    QTimer::singleShot(200, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = dynamic_cast<Scripting::PyModalDialog*>(modal);
        if (!dialog) {
            if (modal) modal->close();
            return;
        }
        title = dialog->windowTitle();
        alias = std::dynamic_pointer_cast<KnobDouble>(dialog->getKnobsHolder()->getKnobByName("strength"));
        // An edit in the dialog is the node's own.
        if (alias) alias->setValue(4.5);
        dialog->close();
    });
    group->setValue(true, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
    EXPECT_EQ(title, "Advanced");
    ASSERT_TRUE(alias) << "the dialog holds the group's parameter";
    EXPECT_DOUBLE_EQ(strength->getValue(), 4.5);
    EXPECT_FALSE(group->getValue()) << "the group is released as its dialog closes";
}

// A script run while the dialog waits may remove the node: the dialog goes with it.
TEST_F(NodeItems, AGroupParameterDialogClosesWhenAScriptRemovesItsNode) {
    std::weak_ptr<Node> weakNode;
    KnobGroup* group = nullptr;
    std::string name;
    {
        const NodePtr node = createNode("test.Gain", 200, 200);
        const std::shared_ptr<KnobGroup> advanced = addAdvancedDialog(node->getEffectInstance(), false);
        name = node->getScriptName();
        weakNode = node;
        group = advanced.get();
    }
    const std::string script = app()->getAppIDString() + "." + name + ".destroy()";
    const ScriptWhileTheDialogWaits run = runWhileTheDialogWaits(group, [script] { return script; });
    ASSERT_TRUE(run.opened);
    EXPECT_TRUE(run.ran) << run.error;
    EXPECT_TRUE(run.closed) << "the dialog went with its node";
    const NodePtr node = weakNode.lock();
    EXPECT_TRUE(!node || !node->isActivated());
}

// A script run while the dialog waits may remove the group parameter alone: its dialog closes all the same.
TEST_F(NodeItems, AGroupParameterDialogClosesWhenAScriptRemovesTheGroup) {
    const NodePtr node = createNode("test.Gain", 200, 200);
    // Held as the panel's command holds the parameter it sets.
    const std::shared_ptr<KnobGroup> group = addAdvancedDialog(node->getEffectInstance(), true);
    const ScriptWhileTheDialogWaits run = runWhileTheDialogWaits(group.get(), [this, node] {
        const std::string self = app()->getAppIDString() + "." + node->getScriptName();
        return self + ".removeParam(" + self + ".getParam('advanced'))";
    });
    ASSERT_TRUE(run.opened);
    EXPECT_TRUE(run.ran) << run.error;
    EXPECT_FALSE(node->getKnobByName("advanced")) << "the script removed the group";
    EXPECT_TRUE(run.closed) << "the dialog went with its group";
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

TEST_F(NodeItems, LabelsShowNoPictureThatTheirTextNames) {
    QTemporaryDir folder;
    const QString picture = folder.filePath("tall.png");
    QImage tall(8, 200, QImage::Format_RGB32);
    tall.fill(Qt::red);
    ASSERT_TRUE(tall.save(picture));
    const std::string withPicture = "x<img src='" + picture.toStdString() + "'>";

    const NodePtr node = createNode("test.Gain", 100, 100);
    const auto extra = std::dynamic_pointer_cast<KnobString>(node->getKnobByName("userTextArea"));
    CreateNodeArgs args(kPluginIdBackdrop, app()->getProject());
    const NodePtr backdrop = app()->createNode(args);
    const auto label = std::dynamic_pointer_cast<KnobString>(backdrop->getKnobByName("Label"));
    ASSERT_TRUE(extra && label);
    const auto heights = [&](const std::string& text) {
        extra->setValue(text);
        label->setValue(text);
        QApplication::processEvents();
        return std::pair(itemOf(node)->getSize(), itemOf(backdrop)->getSize());
    };
    const auto plain = heights("x");
    EXPECT_EQ(heights(withPicture), plain) << "a 200 pixel picture would make both taller";
}

// A label from a project file that nests its markup deeper than any label needs shows as written on a node and on a
// backdrop, instead of holding up the graph while it is laid out.
TEST_F(NodeItems, ALabelNestedDeeperThanAnyLabelNeedsShowsAsWritten) {
    const NodePtr node = createNode("test.Gain", 100, 100);
    const auto extra = std::dynamic_pointer_cast<KnobString>(node->getKnobByName("userTextArea"));
    CreateNodeArgs args(kPluginIdBackdrop, app()->getProject());
    const NodePtr backdrop = app()->createNode(args);
    const auto label = std::dynamic_pointer_cast<KnobString>(backdrop->getKnobByName("Label"));
    const auto frame = std::dynamic_pointer_cast<BackdropGui>(itemOf(backdrop));
    ASSERT_TRUE(extra && label && frame);
    const QString deep = QStringLiteral("<b>").repeated(5000) + "deep";
    extra->setValue(deep.toStdString());
    label->setValue(deep.toStdString());
    QApplication::processEvents();
    EXPECT_EQ(itemOf(node)->getLabelPlainText(), QString::fromStdString(node->getLabel()) + "\n" + deep);
    EXPECT_EQ(frame->getLabelText(), deep);
}

/// A label or a message is shown in a tip as the text it is: markup in it neither formats it nor names a file to read.
TEST_F(NodeItems, TipsShowLabelsAndMessagesAsTheirText) {
    const std::string markup = "<img src='/dev/zero'><b>A</b>";
    const NodePtr master = createNode("test.Gain", 100, 100);
    const NodePtr linked = createNode("test.Gain", 400, 100);
    master->setLabel(markup);
    ASSERT_TRUE(effectOf<GainEffect>(linked)->amount()->slaveTo(0, effectOf<GainEffect>(master)->amount(), 0));
    linked->setPersistentMessage(eMessageTypeError, markup + " failed");
    QApplication::processEvents();
    const auto shown = [](const QString& tip) {
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText().toStdString();
    };
    ASSERT_EQ(itemOf(linked)->getLinkArrows().size(), 1u);
    EXPECT_THAT(shown(itemOf(linked)->getLinkArrows().front()->toolTip()), testing::HasSubstr(markup + ".amount (master) "));
    EXPECT_THAT(shown(itemOf(linked)->toolTip()), testing::HasSubstr(markup + " failed"));

    // The sign of a node that passes its input through names that input.
    const NodePtr passing = createNode("test.Gain", 100, 300);
    ASSERT_TRUE(passing->connectInput(master, 0));
    passing->setNodeDisabled(true);
    graph()->clearSelection();
    QApplication::processEvents();
    const NodeGuiPtr item = itemOf(passing);
    QToolTip::hideText();
    const QPoint at = viewPointOf(item, item->boundingRect().bottomRight());
    QHelpEvent help(QEvent::ToolTip, at, graph()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(graph()->viewport(), &help);
    EXPECT_EQ(shown(QToolTip::text()), "This node is a pass-through and produces the same results as " + markup + ".");

    // The sign of a node with several views names them as the project writes them.
    app()->getProject()->createProjectViews({markup, "right"});
    const NodePtr views = createNode("test.Gain", 400, 300);
    const auto available = KnobFactory::createKnob<KnobString>(views->getEffectInstance().get(), "availableViews");
    ASSERT_TRUE(available);
    available->setValue(markup + ",Right");
    views->refreshCreatedViews(available.get(), true);
    QApplication::processEvents();
    const NodeGuiPtr viewsItem = itemOf(views);
    QToolTip::hideText();
    const QPoint corner = viewPointOf(viewsItem, viewsItem->boundingRect().topLeft());
    QHelpEvent viewsHelp(QEvent::ToolTip, corner, graph()->viewport()->mapToGlobal(corner));
    QApplication::sendEvent(graph()->viewport(), &viewsHelp);
    EXPECT_EQ(shown(QToolTip::text()), "The following views are available in this node: " + markup + ",Right");

    // The project writes a view anew: the sign follows, though the node's own views did not change.
    const auto viewsList = std::dynamic_pointer_cast<KnobTable>(app()->getProject()->getKnobByName("viewsList"));
    ASSERT_TRUE(viewsList);
    std::list<std::string> names;
    viewsList->getTableSingleCol(&names);
    ASSERT_NE(std::find(names.begin(), names.end(), "Right"), names.end());
    std::replace(names.begin(), names.end(), std::string("Right"), std::string("RIGHT"));
    viewsList->setTableSingleCol(names);
    QApplication::processEvents();
    QToolTip::hideText();
    QHelpEvent renamedHelp(QEvent::ToolTip, corner, graph()->viewport()->mapToGlobal(corner));
    QApplication::sendEvent(graph()->viewport(), &renamedHelp);
    EXPECT_EQ(shown(QToolTip::text()), "The following views are available in this node: " + markup + ",RIGHT");
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

/// A link arrow follows a rename of either of its nodes: its tip names both by the labels they have now, and it
/// joins the centres of their boxes, which widen and narrow with their labels, and grow while magnified.
TEST_F(NodeItems, ALinkArrowFollowsTheRenameOfEitherOfItsNodes) {
    const NodePtr master = createNode("test.Gain", 100, 100);
    const NodePtr linked = createNode("test.Gain", 300, 300);
    ASSERT_TRUE(linked->getKnobByName("amount")->slaveTo(0, master->getKnobByName("amount"), 0));
    QApplication::processEvents();
    const auto tip = [&] {
        QApplication::processEvents();
        const std::vector<LinkArrow*>& arrows = itemOf(linked)->getLinkArrows();
        return arrows.size() == 1 ? arrows.front()->toolTip().toStdString() : std::string("no single arrow");
    };
    const auto expectArrowJoinsTheCentres = [&](const char* after) {
        ASSERT_EQ(itemOf(linked)->getLinkArrows().size(), 1u);
        const LinkArrow* arrow = itemOf(linked)->getLinkArrows().front();
        EXPECT_EQ(arrow->mapToScene(arrow->line().p1()), itemOf(linked)->sceneBoundingRect().center()) << after;
        EXPECT_EQ(arrow->mapToScene(arrow->line().p2()), itemOf(master)->sceneBoundingRect().center()) << after;
    };
    itemOf(master)->setName("AlphaWithAVeryLongNameIndeed");
    EXPECT_EQ(tip(), "<p>AlphaWithAVeryLongNameIndeed.amount (master) ------->" + linked->getLabel() +
                         ".amount (slave)</p>");
    expectArrowJoinsTheCentres("the master widened");
    itemOf(linked)->setName("Beta");
    EXPECT_EQ(tip(), "<p>AlphaWithAVeryLongNameIndeed.amount (master) ------->Beta.amount (slave)</p>");
    // A rename undone, as the rename command does it through the node.
    master->setLabel("Gamma");
    EXPECT_EQ(tip(), "<p>Gamma.amount (master) ------->Beta.amount (slave)</p>");
    expectArrowJoinsTheCentres("the master narrowed");
    // A node that comes back from a deletion finds its master under the name given meanwhile.
    graph()->setSelection({itemOf(linked)});
    graph()->deleteSelection();
    itemOf(master)->setName("DeltaWithAnotherLongName");
    undoStack()->undo();
    EXPECT_EQ(tip(), "<p>DeltaWithAnotherLongName.amount (master) ------->Beta.amount (slave)</p>");
    expectArrowJoinsTheCentres("the master renamed while its follower was deleted");
    // Control and the wheel magnify a box about its corner, and let it go back to its size.
    for (const double scale : {2.5, 1.}) {
        itemOf(master)->setScale_ombrix(scale);
        expectArrowJoinsTheCentres(scale > 1 ? "the master magnified" : "the master back at its size");
    }
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

/// Of several chains grouped together, the one that nodes outside take gives the group's result, whichever comes
/// first in the selection: what took it takes the group and gets the same picture.
TEST_F(Grouping, TheOutputNodeTakesTheChainThatNodesOutsideTakeWhateverTheSelectionsOrder) {
    const NodePtr lone = createNode("test.Gain", 400, 250);
    undoStack()->clear();
    for (const NodesGuiList& selection : {NodesGuiList{itemOf(lone), itemOf(a), itemOf(b)},
                                          NodesGuiList{itemOf(a), itemOf(b), itemOf(lone)}}) {
        graph()->setSelection(selection);
        graph()->createGroupFromSelection();
        const NodePtr group = groupNode();
        ASSERT_TRUE(group && group->isEffectGroup()) << dialogs().size();
        EXPECT_EQ(n->getRealGuiInput(0), group);
        const NodePtr output = inside(group->isEffectGroup(), "velkafx.built-in.Output");
        ASSERT_TRUE(output && output->getRealGuiInput(0));
        EXPECT_EQ(output->getRealGuiInput(0)->getScriptName(), b->getScriptName())
            << "selection starting with " << selection.front()->getNode()->getLabel();
        undoStack()->undo();
        EXPECT_EQ(n->getRealGuiInput(0), b);
    }
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

// A declone gives the clone the master's expressions; its undo gives the clone back as it was, without them: no
// failing expression's look stays on a parameter that follows its master again.
TEST_F(NodeItems, AnUndoneDecloneLeavesTheCloneNoneOfTheMastersExpressions) {
    const NodePtr master = createNode("test.Gain", 100, 100);
    master->getKnobByName("amount")->setExpression(0, "nosuchname + 1", false, false);
    graph()->setSelection({itemOf(master)});
    graph()->cloneSelectedNodes(QPointF(400, 100));
    NodePtr clone;
    for (const NodeGuiPtr& item : graph()->getAllActiveNodes()) {
        if (item->getNode() != master) clone = item->getNode();
    }
    ASSERT_TRUE(clone);
    itemOf(clone)->setVisibleSettingsPanel(true);
    QApplication::processEvents();
    const KnobIPtr amount = clone->getKnobByName("amount");
    const auto gui = std::dynamic_pointer_cast<KnobGui>(amount->getKnobGuiPointer());
    ASSERT_TRUE(gui);
    const auto expect = [&](bool declone, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(amount->isSlave(0), !declone);
        EXPECT_EQ(amount->getExpression(0), declone ? "nosuchname + 1" : "");
        EXPECT_EQ(gui->getWarningValue(KnobGui::eKnobWarningBadExpression).isEmpty(), !declone);
    };
    expect(false, "a fresh clone");
    graph()->setSelection({itemOf(clone)});
    graph()->decloneSelectedNodes();
    expect(true, "decloned");
    undoStack()->undo();
    expect(false, "the declone undone");
    undoStack()->redo();
    expect(true, "the declone redone");
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

/// A group that passes its first input through draws its other inputs dashed, also once it has rebuilt its inputs
/// (an Input node inside renamed).
TEST_F(Grouping, APassThroughGroupKeepsItsOtherInputsDashedWhenItsInputsAreRebuilt) {
    graph()->setSelection({itemOf(n)});
    key(Qt::Key_G, Qt::ControlModifier);
    const NodePtr group = groupNode();
    ASSERT_TRUE(group && group->isEffectGroup());
    std::vector<NodePtr> inputs;
    group->isEffectGroup()->getInputs(&inputs, false);
    ASSERT_EQ(inputs.size(), 2u);
    group->setNodeDisabled(true);
    QApplication::processEvents();
    const NodeGuiPtr item = itemOf(group);
    const auto dashes = [&] {
        QApplication::processEvents();
        std::string drawn;
        for (int k = 0; k < 2; ++k) drawn += item->getInputArrow(k) && item->getInputArrow(k)->isDashed() ? '-' : '|';
        return drawn;
    };
    ASSERT_EQ(dashes(), "|-") << "the first input passes through, the second is dashed";
    inputs[1]->setLabel("Matte");
    QApplication::processEvents();
    QString label;
    for (QGraphicsItem* child : item->getInputArrow(1)->childItems()) {
        if (const auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(child)) label = text->text();
    }
    ASSERT_EQ(label, "Matte") << "the inputs were rebuilt";
    EXPECT_EQ(dashes(), "|-");
}

}  // namespace Ombrix::Test
