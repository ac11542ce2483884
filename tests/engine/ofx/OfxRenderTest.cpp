/*
 * Renders one frame through an OFX plug-in and checks that each pixel is the input ramp times its
 * parameter.
 */
#include "engine/ofx/effect/OfxEffectInstance.h"
#include "tests/engine/ofx/OfxFixture.h"

namespace Ombrix::Test {
namespace {

using OfxRender = OfxTest;

TEST_F(OfxRender, APlugInFromABundleRendersItsInputTimesItsParameter) {
    auto& ramp = add<RampEffect>();
    const NodePtr gain = addOfx(kProbeGainId, {&ramp});
    const auto effect = effectOf<OfxEffectInstance>(gain);
    ASSERT_TRUE(effect);
    EXPECT_TRUE(effect->isInitialized());
    // Must be set before rendering; it is the factor that rampTimes(3.f) expects below.
    knobOf<KnobDouble>(*effect, "gain").setValue(3.);

    const Rendered rendered = renderFrame(*effect, Frame(RectI(0, 0, 32, 16)));
    ASSERT_EQ(rendered.result, eRenderRoIResultOk);
    EXPECT_TRUE(hasPixels(rendered.image(), RectI(0, 0, 32, 16), rampTimes(3.f)));
}

}  // namespace
}  // namespace Ombrix::Test
