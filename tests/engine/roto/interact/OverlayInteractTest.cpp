/*
 * Follows the overlay from a real node to the pixels: knobs and selection are read into the
 * overlay state, and the effect draws through its interaction into whichever context is current.
 * The drawing tests hand the effect a fake viewport, then make an offscreen canvas, which stays
 * current while it lives, and only then draw. Results are read back from the canvas or, when the
 * context cannot draw, from the application's error log.
 */
#include "engine/app/AppManager.h"
#include "engine/effect/OverlaySupport.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/roto/interact/RotoPaintInteract.h"
#include "tests/engine/roto/interact/OverlayCanvas.h"
#include "tests/support/FakeViewport.h"

namespace Ombrix::Test {
namespace {

/// A viewer whose pixels are two canonical units wide, showing (0, 0)-(128, 128), with the pointer outside.
FakeViewport overlayViewport() {
    // The scale ties the other values together: 64 pixels of 2 units span the 128 units of the
    // rectangle. The pointer at -10 lies outside it, which keeps the brush circle away until a
    // test moves the pointer in.
    FakeViewport viewport;
    viewport.width = viewport.height = 64.;
    viewport.pixelScale = 2.;
    viewport.rect = RectD(0, 0, 128, 128);
    viewport.cursorX = viewport.cursorY = -10.;
    return viewport;
}

using RotoOverlayInteract = RotoOverlayTest;

TEST_F(RotoOverlayInteract, TheStateOfTheInteractionAndTheNodesBrushReachTheDrawing) {
    const auto effect = std::dynamic_pointer_cast<RotoPaint>(node->getEffectInstance());
    ASSERT_TRUE(effect);
    const auto interact = std::dynamic_pointer_cast<RotoPaintInteract>(effect->getInteract());
    ASSERT_TRUE(interact);
    effect->getKnobByNameAndType<KnobDouble>("sizeSpinbox")->setValue(40.);
    effect->getKnobByNameAndType<KnobButton>("displayFeatherButton")->setValue(false);
    interact->setSelection(shape, pair(2));

    const RotoOverlayState read = rotoOverlayStateOf(*interact);
    EXPECT_TRUE(read.paintNode);
    EXPECT_EQ(read.tool, eRotoToolPaintSolid);
    EXPECT_EQ(read.role, eRotoRolePaintBrush);
    EXPECT_EQ(read.brushSize, 40.);
    EXPECT_EQ(read.brushOpacity, 1.);
    EXPECT_FALSE(read.featherVisible);
    ASSERT_EQ(read.selectedItems.size(), 1u);
    EXPECT_EQ(read.selectedItems.front(), shape);
    ASSERT_EQ(read.selectedCps.size(), 1u);
    // Compares pointers, so the state must refer to the shape's own control point and not to a
    // copy of it.
    EXPECT_EQ(read.selectedCps.front().first, shape->getControlPointAtIndex(2));
    EXPECT_EQ(read.drag, RotoOverlayState::eDragNone);
    EXPECT_FALSE(read.showCpsBbox) << "one point has no box";
}

TEST_F(RotoOverlayInteract, TheNodeDrawsItsOverlayThroughItsInteractionIntoTheViewersContext) {
    const auto effect = std::dynamic_pointer_cast<RotoPaint>(node->getEffectInstance());
    ASSERT_TRUE(effect);
    const auto interact = std::dynamic_pointer_cast<RotoPaintInteract>(effect->getInteract());
    ASSERT_TRUE(interact);
    context->removeItem(shape, RotoItem::eSelectionReasonOther);
    // The member has to be replaced before the selection is set, because pair() takes its points
    // from it.
    shape = square(context, 20, 20, 60);
    interact->setSelection(shape, pair(1));
    FakeViewport viewport = overlayViewport();
    effect->setCurrentViewportForOverlays_public(&viewport);

    std::string why;
    const auto canvas = makeCanvas(2, &why);
    REQUIRE_GL(canvas, why);
    effect->drawOverlay_public(0, RenderScale(1), ViewIdx(0));
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // The selected point (80, 20) and another one (20, 20), at half a canonical unit per pixel.
    EXPECT_EQ(canvas->at(40, 10), bytes(RotoOverlayColours::kHighlight));
    EXPECT_EQ(canvas->at(10, 10), bytes(RotoOverlayColours::kPoint));

    // With the pointer over the image the brush circle shows too: 25 units across, around the last pen position.
    viewport.cursorX = viewport.cursorY = 64.;
    effect->drawOverlay_public(0, RenderScale(1), ViewIdx(0));
    // The circle's radius is 12.5 units around (0, 0), so its rightmost vertex falls at 12.5 / 2 =
    // 6.25, in pixel 6 of the bottom row.
    EXPECT_GT(canvas->at(6, 0)[0], 0);
}

TEST_F(RotoOverlayInteract, AViewerWhoseContextCannotDrawTheOverlayIsToldOnce) {
    const auto effect = std::dynamic_pointer_cast<RotoPaint>(node->getEffectInstance());
    ASSERT_TRUE(effect);
    FakeViewport viewport = overlayViewport();
    effect->setCurrentViewportForOverlays_public(&viewport);
    std::string why;
    const auto canvas = makeCanvas(2, &why, true);
    REQUIRE_GL(canvas, why);
    // Must precede the draws, so that the single entry expected below can only stem from them. Two
    // draws for the same effect and viewport then show that the message is not repeated.
    appPTR->clearErrorLog_mt_safe();
    effect->drawOverlay_public(0, RenderScale(1), ViewIdx(0));
    effect->drawOverlay_public(0, RenderScale(1), ViewIdx(0));
    std::list<LogEntry> log;
    appPTR->getErrorLog_mt_safe(&log);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log.front().message.contains("compatibility profile")) << log.front().message.toStdString();
}

}  // namespace
}  // namespace Ombrix::Test
