#include <QSignalSpy>

#include "engine/app/Settings.h"
#include "engine/knobs/types/KnobTypes.h"
#include "gui/nodegraph/Edge.h"
#include "gui/widgets/GuiScale.h"
#include "tests/gui/nodegraph/GraphFixture.h"

namespace Ombrix::Test {

namespace {

class NodeItems : public GraphFixture {};

}  // namespace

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

TEST_F(NodeItems, APreviewShowsTheNodesImageAfterItIsDrawn) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodeGuiPtr item = itemOf(ramp);
    if (!ramp->isPreviewEnabled()) item->togglePreview();
    ASSERT_TRUE(ramp->isPreviewEnabled());
    // 104 × 78 at 72 dpi: the preview's width replaces half of the default width.
    EXPECT_EQ(item->getSize(), QSize(int(scaledX(64) + scaledX(80) - 0.5 * scaledX(80)), scaledY(30) + scaledY(38) + 10));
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

}  // namespace Ombrix::Test
