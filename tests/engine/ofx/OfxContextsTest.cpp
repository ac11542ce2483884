/*
 * Checks which context the host picks for a plug-in and how it builds the list of folders to
 * search for plug-ins. The two context tests install a ProbeScript, clear the cache of loaded
 * plug-ins and restart the application, in that order, so that the new description already comes
 * from the script. The search-path test uses no script; it changes the path list of the shared
 * plug-in cache, and nothing resets that list between its rounds.
 */
#include "engine/app/plugins/Plugin.h"
#include "engine/ofx/effect/OfxEffectInstance.h"
#include "engine/ofx/host/OfxHost.h"
#include "engine/ofx/host/PluginLoading.h"
#include "hostsupport/effect/ImageEffectPlugin.h"
#include "hostsupport/loading/PluginCache.h"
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
            // Comparing through string_view compares the text and not the pointers. A generator
            // gets no source clip, which is why the test below expects 0 inputs for it and 1 for
            // the writer.
            if (std::string_view(context) != kOfxImageEffectContextGenerator) {
                call.defineClip(kOfxImageEffectSimpleSourceClipName);
            }
            call.defineClip(kOfxImageEffectOutputClipName);
            if (std::string_view(context) == kOfxImageEffectContextWriter) {
                call.defineParam(kOfxParamTypeString, "filename");
            }
            return kOfxStatOK;
        }
        // A generator has no input whose region could serve as a default, so the script gives a
        // fixed one of 16 by 16.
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
        // The script answers the region action at any scale, so this result follows from the
        // writer context and not from a failed attempt at another scale.
        if (c.writer) { EXPECT_EQ(effect->supportsRenderScaleMaybe(), eSupportsNo); }
    }
}

TEST_F(OfxContexts, OfSeveralContextsTheHostPrefersOneAndMayAddItsOwnMask) {
    const ProbeScript script([](const Probe::Call& call) {
        if (call.action == kOfxActionDescribe) {
            call.describeFilter("Scripted");
            // Retimer is listed first and Paint is the one expected below, so the host cannot
            // simply be taking the first entry.
            call.setStrings(call.effectProps(), kOfxImageEffectPropSupportedContexts,
                            {kOfxImageEffectContextRetimer, kOfxImageEffectContextPaint});
            call.props().propSetInt(call.effectProps(), kOmbrixOfxImageEffectPropHostMasking, 0, 1);
            return kOfxStatOK;
        }
        return kOfxStatReplyDefault;
    });
    OfxHost::clearPluginsLoadedCache();
    ASSERT_TRUE(restart({"--no-settings"}));
    const Plugin* record = appPTR->getPluginBinary(kProbeScriptedId, -1, -1, false);
    ASSERT_TRUE(record);
    ContextEnum context = eContextNone;
    OFX::Host::ImageEffect::Descriptor* descriptor =
        OfxHost::getPluginContextAndDescribe(record->getOfxPlugin(), &context);
    EXPECT_EQ(context, eContextPaint);
    EXPECT_EQ(OfxHost::getInputClipNames(*descriptor), (std::vector<std::string>{"Source", "Mask"}));
    const auto* mask = descriptor->getClips().at("Mask");
    EXPECT_TRUE(mask->isMask());
    EXPECT_FALSE(mask->isOptional()) << "only in the General context is the host's mask optional";
    // Asking again adds no second mask.
    OfxHost::getPluginContextAndDescribe(record->getOfxPlugin(), &context);
    EXPECT_EQ(OfxHost::getInputClipNames(*descriptor).size(), 2u);
}

TEST_F(OfxContexts, TheBundledFolderComesFirstOrLastOrNotAtAll) {
    OFX::Host::PluginCache& cache = *OFX::Host::PluginCache::getPluginCache();
    struct Case {
        bool use;
        bool prefer;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
        // Read anew in each round, because the path keeps growing. The second round starts from a
        // list that already has "/bundled" in front and "/extra" at its end, and the same folders
        // are appended once more.
        const std::list<std::string> before = cache.getPluginPath();
        OfxSearchPathSettings settings;
        settings.extraDirectories = {"/extra", ""};
        settings.bundledDirectory = "/bundled";
        settings.useBundled = c.use;
        settings.preferBundled = c.prefer;
        completeOfxSearchPath(cache, settings);
        std::list<std::string> expected = before;
        expected.insert(expected.end(), {"/usr/OFX/Ombrix", "/usr/OFX/Nuke", "/extra"});
        // With {true, true} the bundled folder goes in front of everything, with {true, false}
        // after "/extra". With {false, true} it is absent: the preference has no effect unless the
        // folder is used.
        if (c.use && c.prefer) expected.push_front("/bundled");
        if (c.use && !c.prefer) expected.push_back("/bundled");
        EXPECT_EQ(cache.getPluginPath(), expected) << c.use << c.prefer;
    }
}

}  // namespace
}  // namespace Ombrix::Test
