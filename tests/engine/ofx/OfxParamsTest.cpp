/*
 * Follows parameters from a scripted plug-in's declaration to the knobs of the finished node. Each
 * test installs a ProbeScript that answers the plug-in's actions: describing in context defines
 * clips and parameters, creating the instance uses them, and the rest get the default reply. The
 * script must be in place before addOfx, because making the node runs it. What the plug-in saw is
 * kept in captured local variables and checked afterwards.
 */
#include "engine/knobs/types/KnobButton.h"
#include "engine/ofx/effect/OfxEffectInstance.h"
#include "tests/engine/ofx/OfxFixture.h"

namespace Ombrix::Test {
namespace {

using OfxParams = OfxTest;

TEST_F(OfxParams, BecomeKnobsThatThePlugInStillReadsAndWrites) {
    // The presets are failures, so the test cannot pass if the creation action never runs.
    OfxStatus readStatus = kOfxStatFailed;
    OfxStatus writeStatus = kOfxStatFailed;
    int readValue = -1;
    const ProbeScript script([&](const Probe::Call& call) {
        if (call.action == kOfxImageEffectActionDescribeInContext) {
            call.defineClip(kOfxImageEffectSimpleSourceClipName);
            call.defineClip(kOfxImageEffectOutputClipName);
            OfxPropertySetHandle toggle = call.defineParam(kOfxParamTypeBoolean, "toggle");
            // This property turns the boolean into a KnobButton, which is what the lookup below
            // asks for.
            call.props().propSetInt(toggle, kOmbrixOfxBooleanParamPropIsToggableButton, 0, 1);
            call.props().propSetInt(toggle, kOfxParamPropDefault, 0, 1);
            call.defineParam(kOfxParamTypeCustom, "custom");
            // The hint makes the host add a further knob, "spaced_separator", checked at the end.
            call.props().propSetInt(call.defineParam(kOfxParamTypeDouble, "spaced"), kOfxParamPropLayoutHint, 0, 1);
            return kOfxStatOK;
        }
        if (call.action == kOfxActionCreateInstance) {
            // The read comes before the write, so it must see the default 1. The later check for
            // false then shows that the plug-in's 0 reached the knob.
            readStatus = call.params().paramGetValue(call.param("toggle"), &readValue);
            writeStatus = call.params().paramSetValue(call.param("toggle"), 0);
            return kOfxStatOK;
        }
        return kOfxStatReplyDefault;
    });
    auto& ramp = add<RampEffect>();
    const NodePtr node = addOfx(kProbeScriptedId, {&ramp});
    const EffectInstancePtr effect = node->getEffectInstance();

    // A toggle stays a checkable button whose state the plug-in owns.
    const auto toggle = effect->getKnobByNameAndType<KnobButton>("toggle");
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->getIsCheckable());
    EXPECT_EQ(readStatus, kOfxStatOK);
    EXPECT_EQ(readValue, 1);
    EXPECT_EQ(writeStatus, kOfxStatOK);
    EXPECT_FALSE(toggle->getValue());

    const KnobIPtr custom = effect->getKnobByName("custom");
    ASSERT_TRUE(custom);
    // A custom parameter gets a knob, but one the user neither sees nor edits.
    EXPECT_TRUE(custom->getIsSecret());
    EXPECT_FALSE(custom->isEnabled(0));

    // Without pages of its own, the plug-in's parameters land on one "Settings" page.
    const KnobIPtr spaced = effect->getKnobByName("spaced");
    // The parent is dereferenced next, so a knob without one must stop the test here.
    ASSERT_TRUE(spaced && spaced->getParentKnob());
    EXPECT_EQ(spaced->getParentKnob()->getLabel(), "Settings");
    EXPECT_TRUE(effect->getKnobByName("spaced_separator"));
}

TEST_F(OfxParams, KeyframesThatThePlugInSetsAnimateTheKnob) {
    unsigned int keys = 0;
    double between = 0;
    const ProbeScript script([&](const Probe::Call& call) {
        if (call.action == kOfxImageEffectActionDescribeInContext) {
            call.defineClip(kOfxImageEffectSimpleSourceClipName);
            call.defineClip(kOfxImageEffectOutputClipName);
            call.defineParam(kOfxParamTypeDouble, "size");
            return kOfxStatOK;
        }
        if (call.action == kOfxActionCreateInstance) {
            // The keys hold 10 at time 1 and 30 at time 11. Time 6 lies halfway, and the checks
            // ask just for a value strictly between the two, whatever the curve's shape.
            call.params().paramSetValueAtTime(call.param("size"), 1., 10.);
            call.params().paramSetValueAtTime(call.param("size"), 11., 30.);
            call.params().paramGetNumKeys(call.param("size"), &keys);
            call.params().paramGetValueAtTime(call.param("size"), 6., &between);
            return kOfxStatOK;
        }
        return kOfxStatReplyDefault;
    });
    auto& ramp = add<RampEffect>();
    const NodePtr node = addOfx(kProbeScriptedId, {&ramp});
    EXPECT_EQ(keys, 2u);
    EXPECT_GT(between, 10.);
    EXPECT_LT(between, 30.);
    auto& size = knobOf<KnobDouble>(*node->getEffectInstance(), "size");
    // Reads the second key from the knob, the host's side of the same parameter.
    EXPECT_DOUBLE_EQ(size.getValueAtTime(11.), 30.);
}

}  // namespace
}  // namespace Ombrix::Test
