#include "engine/ofx/effect/OfxEffectInstance.h"
#include "engine/ofx/host/OfxHost.h"
#include "tests/engine/ofx/OfxFixture.h"

namespace Ombrix::Test {
namespace {

using OfxContexts = OfxTest;

/// Describes "ombrix.probe.Scripted" in one context only.
ProbeScript::Script describedIn(const char* context) {
    return [context](const Probe::Call& call) {
        if (call.action == kOfxActionDescribe) {
            call.describeFilter("Scripted");
            call.setStrings(call.effectProps(), kOfxImageEffectPropSupportedContexts, {context});
            return kOfxStatOK;
        }
        if (call.action == kOfxImageEffectActionDescribeInContext) {
            if (std::string_view(context) != kOfxImageEffectContextGenerator) {
                call.defineClip(kOfxImageEffectSimpleSourceClipName);
            }
            call.defineClip(kOfxImageEffectOutputClipName);
            if (std::string_view(context) == kOfxImageEffectContextWriter) {
                call.defineParam(kOfxParamTypeString, "filename");
            }
            return kOfxStatOK;
        }
        if (call.action == kOfxImageEffectActionGetRegionOfDefinition) {
            return call.setDoubles(call.outArgs, kOfxImageEffectPropRegionOfDefinition, {0, 0, 16, 16});
        }
        return kOfxStatReplyDefault;
    };
}

TEST_F(OfxContexts, APlugInRunsInTheOneContextItSupports) {
    struct Case {
        const char* context;
        ContextEnum expected;
        int inputs;
        bool generator;
        bool writer;
    };
    const Case cases[] = {
        {kOfxImageEffectContextGenerator, eContextGenerator, 0, true, false},
        {kOfxImageEffectContextWriter, eContextWriter, 1, false, true},
    };
    for (const Case& c : cases) {
        const ProbeScript script(describedIn(c.context));
        // Describe the plug-in anew: the cache file holds its first description.
        OfxHost::clearPluginsLoadedCache();
        ASSERT_TRUE(restart({"--no-settings"}));
        const NodePtr node = createNode(kProbeScriptedId);
        const auto effect = std::dynamic_pointer_cast<OfxEffectInstance>(node->getEffectInstance());
        ASSERT_TRUE(effect) << c.context;
        EXPECT_EQ(effect->getNInputs(), c.inputs) << c.context;
        EXPECT_EQ(effect->isGenerator(), c.generator) << c.context;
        EXPECT_EQ(effect->isWriter(), c.writer) << c.context;
        EXPECT_EQ(effect->isOutput(), c.writer) << c.context;
        if (c.writer) EXPECT_EQ(effect->supportsRenderScaleMaybe(), eSupportsNo);
    }
}

}  // namespace
}  // namespace Ombrix::Test
