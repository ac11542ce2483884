#include <gtest/gtest.h>

#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "tests/engine/roto/model/RotoModelTest.h"
#include "tests/support/RenderTest.h"

namespace Ombrix::Test {
namespace {

using SmearEffectTest = RotoModelTest;

TEST_F(SmearEffectTest, AFinishedSmearDragsTheSourceAlongTheStrokeAndLeavesTheRest) {
    const auto stroke = std::make_shared<RotoStrokeItem>(eRotoStrokeTypeSmear, context, "Smear1", base());
    stroke->createNodes(false);
    stroke->getLifeTimeKnob()->setValue(0);  // every frame
    stroke->getBrushSizeKnob()->setValue(8.);
    stroke->getBrushHardnessKnob()->setValue(1.);
    stroke->getBrushSpacingKnob()->setValue(0.25);
    for (int i = 0; i <= 20; ++i) stroke->appendPoint(i == 0, {{10. + 2. * i, 20.5}, 1., 0.});
    stroke->setStrokeFinished();

    const NodePtr smear = stroke->getEffectNode();
    ASSERT_TRUE(smear);
    ASSERT_EQ(smear->getPluginID(), "velkafx.built-in.RotoSmear");
    const NodePtr source = createNode<RampEffect>();
    ASSERT_TRUE(smear->connectInput(source, 0));

    const Rendered rendered = renderFrame(*smear->getEffectInstance(), Frame(RectI(0, 0, 64, 48), 0, 1.));
    ASSERT_NE(rendered.result, eRenderRoIResultFailed);
    const ImagePtr image = rendered.image();
    ASSERT_TRUE(image);
    // Away from the stroke: the source.
    EXPECT_FLOAT_EQ(sampleAt(image, 5, 40, 0), 5.5f);
    EXPECT_FLOAT_EQ(sampleAt(image, 60, 5, 1), 5.5f);
    EXPECT_FLOAT_EQ(sampleAt(image, 30, 26, 0), 30.5f) << "beyond the brush's radius";
    // Along it, each dot lays down pixels from behind it: red, which is x, lags behind.
    for (const int x : {20, 30, 45}) EXPECT_LT(sampleAt(image, x, 20, 0), x) << x;
    // Green (y) does not move on a horizontal stroke.
    EXPECT_FLOAT_EQ(sampleAt(image, 30, 20, 1), 20.5f);
}

/// A smear node that no stroke drives (its stroke was removed, or it was made on its own) passes its source through
/// and has the source's size: asking it throws nothing back into the window that asked.
TEST_F(SmearEffectTest, ASmearWithoutAStrokeIsItsSource) {
    const NodePtr smear = createNode("velkafx.built-in.RotoSmear");
    ASSERT_TRUE(smear);
    const NodePtr source = createNode<RampEffect>();
    ASSERT_TRUE(smear->connectInput(source, 0));
    EffectInstance& effect = *smear->getEffectInstance();
    double inputTime = -1.;
    ViewIdx inputView(0);
    int inputNb = -1;
    bool identity = false;
    EXPECT_NO_THROW(identity = effect.isIdentity_public(false, smear->getHashValue(), 3., RenderScale(1.),
                                                        RectI(0, 0, 64, 48), ViewIdx(0), &inputTime, &inputView,
                                                        &inputNb));
    EXPECT_TRUE(identity);
    EXPECT_EQ(inputNb, 0);
    EXPECT_EQ(inputTime, 3.);
}

}  // namespace
}  // namespace Ombrix::Test
