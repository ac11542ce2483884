#include "tests/engine/roto/interact/OverlayCanvas.h"

namespace Ombrix::Test {
namespace {

TEST_F(RotoOverlayTest, TheOverlayDrawsIntoAnOffscreenContext) {
    // Canonical units are half screen pixels: the square's corner (20, 20) lands on pixel (10, 10).
    viewport.pixelScaleX = viewport.pixelScaleY = 2;
    context->removeItem(shape, RotoItem::eSelectionReasonOther);
    shape = square(context, 20, 20, 60);
    state.selectedItems = {shape};
    state.selectedCps = {pair(1)};
    // Without feather bars on the points' normals, nothing covers the centres of the points.
    state.tool = eRotoToolSelectPoints;
    // The feather of the top edge runs 31 units above it, at the middle of pixel row 55.
    setFeather(2, 80, 111);
    setFeather(3, 20, 111);
    state.showCpsBbox = true;
    state.bboxLeft = 30, state.bboxRight = 70, state.bboxTop = 70, state.bboxBottom = 30;
    state.drag = RotoOverlayState::eDragBoxHandle;

    std::string why;
    const auto canvas = makeCanvas(2, &why);
    REQUIRE_GL(canvas, why);
    ASSERT_TRUE(paintRotoOverlay(build()));
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The selected point (80, 20) in the highlight colour, an unselected one in the points' colour, 6 pixels wide.
    EXPECT_EQ(canvas->at(40, 10), bytes(RotoOverlayColours::kHighlight));
    EXPECT_EQ(canvas->at(10, 10), bytes(RotoOverlayColours::kPoint));
    // Away from points and lines nothing is drawn.
    EXPECT_EQ(canvas->at(20, 20), (Rgb{0, 0, 0}));
    // The feather's top edge is dashed: factor 2 gives runs of two pixels, drawn and skipped.
    int lit = 0, dark = 0, changes = 0;
    bool previous = false;
    for (int x = 16; x < 36; ++x) {
        const bool on = canvas->at(x, 55)[2] > 20;
        (on ? lit : dark) += 1;
        if (x > 16 && on != previous) ++changes;
        previous = on;
    }
    EXPECT_GT(lit, 5);
    EXPECT_GT(dark, 5);
    EXPECT_GE(changes, 8);
    // The box's handle points in its grey: the middle of its top edge (50, 70). A handle being dragged hides the
    // arrows: the top one would be 15 pixels above it.
    EXPECT_EQ(canvas->at(25, 35), bytes(RotoOverlayColours::kBox));
    EXPECT_EQ(canvas->at(25, 50), (Rgb{0, 0, 0}));
}

TEST_F(RotoOverlayTest, TheOverlayLeavesTheContextsAttributesAsItFoundThem) {
    std::string why;
    const auto canvas = makeCanvas(1, &why);
    REQUIRE_GL(canvas, why);
    glLineWidth(3);
    glDisable(GL_BLEND);
    EXPECT_TRUE(paintRotoOverlay(build()));
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 3.f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
}

TEST_F(RotoOverlayTest, ACoreProfileContextDrawsNothingAndSaysSo) {
    state.selectedCps = {pair(0)};
    std::string why;
    const auto canvas = makeCanvas(1, &why, true);
    REQUIRE_GL(canvas, why);
    EXPECT_FALSE(paintRotoOverlay(build()));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(canvas->at(10, 10), (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace Ombrix::Test
