/*
 * Renders and samples a static square to check that masks follow the item's transform and its
 * activation. renderMask gives pixels to compare, while evaluateMask fills a MaskItem with the
 * outline and state that the rasterisation works from.
 */
#include "engine/image/Image.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/roto/render/MaskRender.h"
#include "tests/engine/roto/model/RotoModelTest.h"

namespace Ombrix::Test {
namespace {

using MaskTest = RotoModelTest;

float alphaAt(const ImagePtr& image, int x, int y) {
    // A missing pixel reads as -1, which can't be mistaken for an alpha of 0.
    const auto* pixel = reinterpret_cast<const float*>(image->pixelAt(x, y));
    return pixel ? pixel[0] : -1.f;
}

TEST_F(MaskTest, AShapeIsDrawnWhereItsTransformPutsIt) {
    const BezierPtr shape = staticSquare();
    // Without feather the bounds are exactly the 10 by 10 square, moved by 20 in x.
    shape->setFeatherDistance(0, 0);
    shape->getTranslateKnob()->setValue(20., ViewSpec::all(), 0);
    const ImagePtr mask =
        shape->renderMask(ImagePlaneDesc::getAlphaComponents(), 0, ViewIdx(0), eImageBitDepthFloat, 0, 1., RectD());
    ASSERT_TRUE(mask);
    EXPECT_NEAR(alphaAt(mask, 25, 5), 1.f, 1e-6);
    EXPECT_EQ(mask->getBounds(), RectI(20, 0, 30, 10)) << "nothing at the untransformed place";
    EXPECT_NEAR(alphaAt(mask, 29, 9), 1.f, 1e-6);
}

TEST_F(MaskTest, TheRasterisationSeesTheDrawnOrientationAndTheItemsState) {
    const BezierPtr shape = staticSquare();
    // While the scale is uniform the y value set next would be ignored, and nothing would be
    // mirrored.
    shape->getScaleUniformKnob()->setValue(false, ViewSpec::all(), 0);
    shape->getScaleKnob()->setValue(-1., ViewSpec::all(), 1);
    MaskItem item;
    shape->evaluateMask(0, 0, &item);
    ASSERT_EQ(item.shapeSamples.size(), 1u);
    EXPECT_TRUE(item.shapeSamples.front().featherClockwise) << "mirrored, the outline runs clockwise where drawn";
    EXPECT_EQ(item.shapeSamples.front().controlPoints.size(), 4u);
    EXPECT_TRUE(item.finished);
    EXPECT_TRUE(item.activated);

    shape->setGloballyActivated(false, false);
    MaskItem off;
    shape->evaluateMask(0, 0, &off);
    EXPECT_FALSE(off.activated);
    EXPECT_TRUE(off.bbox.isNull());
}

}  // namespace
}  // namespace Ombrix::Test
