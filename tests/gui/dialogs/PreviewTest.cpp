// Node previews in the real windowed program: the preview thread renders the node's pixels into its item, and a
// node deleted while its preview renders is neither drawn nor crashes the program, and shows its pixels once back.

#include <gmock/gmock.h>

#include <QSignalSpy>

#include "engine/app/CreateNodeArgs.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

NodePtr createConstant(const GuiAppInstancePtr& app, double r, double g, double b) {
    CreateNodeArgs args("kelvo.openfx.ConstantPlugin", app->getProject());
    const NodePtr node = app->createNode(args);
    if (!node) return node;
    if (auto color = std::dynamic_pointer_cast<Knob<double>>(node->getKnobByName("color"))) {
        color->setValue(r, ViewSpec::all(), 0);
        color->setValue(g, ViewSpec::all(), 1);
        color->setValue(b, ViewSpec::all(), 2);
        color->setValue(1., ViewSpec::all(), 3);
    }
    return node;
}

QRgb centre(const QImage& image) {
    return image.pixel(image.width() / 2, image.height() / 2);
}

/// Waits until the preview thread has handed over every request made so far. The thread renders in order: a request
/// made now for `witness`, an item whose own preview is off and so asks for none itself, lands after all of them.
bool previewsHandedOver(GuiApp& app, const NodeGuiPtr& witness) {
    QSignalSpy landed(witness.get(), &NodeGui::previewImageComputed);
    app.settle();
    app.manager().appendTaskToPreviewThread(witness, 1);
    if (!app.waitFor([&] { return landed.count() > 0; })) return false;
    app.settle();
    return true;
}

TEST(Previews, ANodePreviewShowsRenderedPixelsAndADeletedNodeIsNotDrawn) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const NodePtr witnessNode = createConstant(instance, 1., 1., 1.);
        ASSERT_NE(witnessNode, nullptr);
        const auto witness = std::dynamic_pointer_cast<NodeGui>(witnessNode->getNodeGui());
        ASSERT_NE(witness, nullptr);
        if (witnessNode->isPreviewEnabled()) witness->togglePreview();
        const NodePtr node = createConstant(instance, 1., 0., 0.);
        ASSERT_NE(node, nullptr);
        const auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
        ASSERT_NE(item, nullptr);
        if (!node->isPreviewEnabled()) item->togglePreview();
        item->forceComputePreview(1);
        ASSERT_TRUE(app.waitFor([&] { return !item->getPreviewImage().isNull(); }));
        const QRgb red = centre(item->getPreviewImage());
        EXPECT_GT(qRed(red), 200);
        EXPECT_LT(qGreen(red), 40);
        EXPECT_LT(qBlue(red), 40);
        NodeGraph* graph = instance->getGui()->getNodeGraph();
        graph->centerOnItem(item.get());
        app.save(graph->grab().toImage(), "node_preview");

        // A new colour asked for and the node deleted before the thread hands the pixels over: nothing is drawn.
        std::dynamic_pointer_cast<Knob<double>>(node->getKnobByName("color"))->setValue(0., ViewSpec::all(), 0);
        std::dynamic_pointer_cast<Knob<double>>(node->getKnobByName("color"))->setValue(1., ViewSpec::all(), 1);
        QSignalSpy drawn(item.get(), &NodeGui::previewImageComputed);
        item->forceComputePreview(2);
        graph->selectNode(item, false);
        graph->deleteSelection();
        EXPECT_FALSE(node->isActivated());
        ASSERT_TRUE(previewsHandedOver(app, witness));
        EXPECT_EQ(drawn.count(), 0);
        EXPECT_EQ(centre(item->getPreviewImage()), red);
        // Back through the undo, it shows what it renders now, not the colour it was deleted with.
        graph->getUndoStack()->undo();
        ASSERT_TRUE(node->isActivated());
        EXPECT_TRUE(app.waitFor([&] { return qGreen(centre(item->getPreviewImage())) > 200; }));
        EXPECT_LT(qRed(centre(item->getPreviewImage())), 40);

        // Many requests for nodes that go away at once end without a crash.
        for (int i = 0; i < 10; ++i) {
            const NodePtr other = createConstant(instance, 0., 0., 1.);
            auto otherItem = std::dynamic_pointer_cast<NodeGui>(other->getNodeGui());
            if (!other->isPreviewEnabled()) otherItem->togglePreview();
            otherItem->forceComputePreview(1);
            graph->selectNode(otherItem, false);
            graph->deleteSelection();
        }
        EXPECT_TRUE(previewsHandedOver(app, witness));
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
