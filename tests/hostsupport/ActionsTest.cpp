/*
 * Drives the host side of OpenFX image effect actions and checks both what the host sends and what
 * it makes of the answers. A test stores a handler in the on map under an action name, builds an
 * effect with make(), and calls the matching host method; the handler reads its arguments through
 * a Call and returns a status. Sent actions are logged in the actions list even when no handler is
 * set. Handlers, effects and the log are fixture state, so statement order within a test matters.
 * Two tests stand apart: one renders with a plugin looked up by identifier, another calls entry
 * points on its own thread.
 */
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "hostsupport/host/PluginCall.h"
#include "tests/hostsupport/ScriptedEffect.h"

namespace Ombrix::Test {
namespace {

using Actions = ScriptedEffect;
using testing::FieldsAre;
constexpr OfxPointD kFullScale{1, 1};

TEST_F(Actions, ARealPluginRendersThroughTheSuitesAndReleasesItsImages) {
    const auto instance =
        host.effects.getPluginById(kProbeGainId)->createInstance(kOfxImageEffectContextFilter, nullptr);
    auto& effect = static_cast<FakeEffect&>(*instance);
    effect.createInstanceAction();
    // The gain now follows time as 0.5 * time: at time 6 it is 3, so the source value 2 renders as
    // 6.
    static_cast<FakeNumbers<Param::DoubleInstance>*>(effect.getParam("gain"))->slope = 0.5;
    effect.clip("Source").pixels.fill(2);

    // The window {1, 0, 2, 2} excludes its upper edges and covers just the right column of the 2
    // by 2 image. In both rows the first RGBA pixel therefore stays 0 and the second one is
    // written.
    EXPECT_EQ(effect.renderAction(6, kOfxFieldNone, {1, 0, 2, 2}, {}, 1, {}), kOfxStatOK);
    EXPECT_THAT(effect.clip("Output").pixels, ElementsAre(0, 0, 0, 0, 6, 6, 6, 6, 0, 0, 0, 0, 6, 6, 6, 6));
    // An image that the plugin fetched but did not release would leave this sum above zero.
    EXPECT_EQ(effect.clip("Source").liveImages + effect.clip("Output").liveImages, 0);

    // At time 2 the gain is 0.5 * 2 = 1, which changes nothing, so the plugin names its source
    // clip as the identity. The time is passed by reference and must come back unchanged.
    OfxTime time = 2;
    int view = 0;
    std::string plane, clip;
    EXPECT_EQ(effect.isIdentityAction(time, kOfxFieldNone, {}, kFullScale, view, plane, clip), kOfxStatOK);
    EXPECT_EQ(clip, "Source");
    EXPECT_EQ(time, 2);
}

TEST_F(Actions, RenderPassesItsArgumentsAndContainsExceptions) {
    FakeEffect& effect = make();
    // Scale and planes are read at index 1, where the value differs from index 0, so sending just
    // the first element or repeating it would be noticed.
    on[kOfxImageEffectActionRender] = [](const Call& call) -> OfxStatus {
        EXPECT_EQ(call.getDouble(call.inArgs, kOfxImageEffectPropRenderScale, 1), 0.25);
        EXPECT_EQ(call.getInt(call.inArgs, kFnOfxImageEffectPropView), 3);
        EXPECT_EQ(call.getInt(call.inArgs, kOfxImageEffectPropViewsToRender), 4);
        EXPECT_EQ(call.getString(call.inArgs, kOfxImageEffectPropRenderPlanes, 1), "depth");
        // The time argument selects the exception, which lets one handler serve both the
        // out-of-memory case and the general one.
        if (call.getDouble(call.inArgs, kOfxPropTime) == 2) throw std::bad_alloc();
        throw std::runtime_error("boom");
    };
    Effect::RenderOptions options;
    options.renderScale = {0.5, 0.25};
    options.view = 3;
    const auto render = [&](OfxTime time) {
        return effect.renderAction(time, kOfxFieldNone, {}, options, 4, {"colour", "depth"});
    };

    EXPECT_EQ(render(1), kOfxStatFailed);
    EXPECT_THAT(host.messages,
                ElementsAre("OfxImageEffectActionRender: Exception occured in plugin ombrix.probe.Scripted (boom)"));
    // bad_alloc keeps a status of its own, whereas other exceptions become a plain failure with
    // their text in the message.
    EXPECT_EQ(render(2), kOfxStatErrMemory);
    // A NaN time is refused before the plugin is entered, as is a NaN in the frame range of
    // beginRenderAction. The log therefore holds just the renders at times 1 and 2.
    EXPECT_EQ(render(NAN), kOfxStatFailed);
    EXPECT_EQ(effect.beginRenderAction(1, NAN, 1, false, options), kOfxStatFailed);
    EXPECT_EQ(actions.size(), 2u);
    // The view must reach the clips as well as the action arguments, because a clip may be asked
    // for images during the render.
    EXPECT_EQ(effect.clip("Source").lastView, 3);
}

// With glibc, cancelling a thread unwinds its stack through a forced exception, and a catch-all
// handler that swallows it aborts the process. The code that contains plugin exceptions must
// therefore let this one pass, whether the thread waits in plugin code or in a host function that
// the plugin called.
TEST(PluginCall, LetsAThreadThatIsCancelledInsideThePluginOrInsideTheHostUnwind) {
    // These are static because a lambda must be captureless to convert to a plugin entry point,
    // and a local class cannot use automatic variables of its enclosing function.
    static std::atomic<bool> entered{false};
    static const Probe::Api* api = nullptr;
    static OfxImageClipHandle source = nullptr;
    struct StallingClip : FakeClip {
        using FakeClip::FakeClip;
        Effect::Image* getImage(OfxTime, const OfxRectD*) override {
            entered = true;
            // pause is a cancellation point, so a request that arrives just before it still takes
            // effect here.
            for (;;) ::pause();
        }
    };
    FakeHost host;
    const Effect::ClipDescriptor descriptor("Source");
    StallingClip clip(nullptr, descriptor);
    api = &host.api;
    source = clip.getHandle();

    OfxPluginEntryPoint* stallsItself = [](const char*, const void*, OfxPropertySetHandle, OfxPropertySetHandle) {
        entered = true;
        for (;;) ::pause();
        return kOfxStatOK;
    };
    // Goes back into the host through the effect suite and ends up in StallingClip::getImage,
    // which puts host frames above the plugin frames on the stack to be unwound.
    OfxPluginEntryPoint* waitsForAnImage = [](const char*, const void*, OfxPropertySetHandle, OfxPropertySetHandle) {
        OfxPropertySetHandle image = nullptr;
        return api->effects().clipGetImage(source, 0, nullptr, &image);
    };
    for (OfxPluginEntryPoint* entry : {stallsItself, waitsForAnImage}) {
        // Reset before the thread starts; otherwise the flag left by the first round would let the
        // second cancel too early, before its entry point is reached.
        entered = false;
        bool returned = false;
        std::thread stalled([&] {
            OFX::Host::EntryPoint{entry, "stalls"}.call(kOfxImageEffectActionRender);
            returned = true;
        });
        while (!entered) std::this_thread::yield();
        ::pthread_cancel(stalled.native_handle());
        // Joining also makes the plain bool fit to read, since the other thread has ended by then.
        stalled.join();
        EXPECT_FALSE(returned);
    }
}

TEST_F(Actions, DestroyIsSentOnceForEachSuccessfulCreation) {
    // The destroy handler fails on purpose: a failed destroy still counts as sent and must not be
    // repeated when the instance is deleted.
    on[kOfxActionDestroyInstance] = [](const Call&) { return kOfxStatFailed; };
    // ReplyDefault counts as a successful creation, so it is paired with a destroy just like OK.
    // After a failed creation none is sent, even if the owner asks for it.
    for (const OfxStatus created : {kOfxStatOK, kOfxStatReplyDefault, kOfxStatFailed}) {
        for (const bool byOwner : {true, false}) {
            on[kOfxActionCreateInstance] = [=](const Call&) { return created; };
            FakeEffect& effect = make();
            effect.createInstanceAction();
            if (byOwner) effect.destroyInstanceAction();
            // Deleting the instance sends the destroy action if the owner has not done so. With
            // byOwner set, this step must add nothing.
            instances.clear();
            EXPECT_THAT(actions, testing::Contains(kOfxActionDestroyInstance).Times(created == kOfxStatFailed ? 0 : 1))
                << created;
        }
    }
}

TEST_F(Actions, ARenderCloneAnswersAsItsSourceAndOwnsNothing) {
    FakeEffect& effect = make();
    effect.planes = {"depth"};
    // Makes the effect itself supply this property on reading, so the clone has to answer for a
    // hooked value and not just for stored ones.
    effect.getProps().setGetHook(kOmbrixOfxExtraCreatedPlanes, &effect);
    {
        // The clone lives in an inner scope so that its destructor runs before the last check,
        // which proves that the clips of the source effect survive it.
        const FakeEffect clone(effect);
        const Call call = inside(clone);
        double value = 0;
        EXPECT_EQ(call.getDouble(call.effectProps(), kOfxImageEffectPropProjectSize, 1), 1080);
        EXPECT_EQ(call.getDouble(call.effectProps(), kOfxImageEffectPropFrameRate), 24);
        EXPECT_EQ(call.getString(call.effectProps(), kOmbrixOfxExtraCreatedPlanes), "depth");
        // Project size has two elements, so index 2 is the first one out of range.
        EXPECT_EQ(call.props().propGetDouble(call.effectProps(), kOfxImageEffectPropProjectSize, 2, &value),
                  kOfxStatErrBadIndex);
        EXPECT_EQ(call.clip("Source"), effect.clip("Source").getHandle());
    }
    EXPECT_EQ(effect.getNthClip(1)->getName(), "Output");
}

TEST_F(Actions, TheDefaultRegionOfDefinitionFollowsTheContext) {
    const std::map<std::string, OfxRectD> regions = {{"Source", {10, 10, 20, 20}},
                                                     {"SourceFrom", {1, 1, 2, 2}},
                                                     {"SourceTo", {5, -5, 6, 0}},
                                                     {"B", {}},
                                                     {"Mask", {-99, -99, 99, 99}}};
    // Expected defaults per context. Filter ignores the extra input B. Transition joins {1, 1, 2,
    // 2} and {5, -5, 6, 0} into {1, -5, 6, 2}. General leaves the mask out but lets the empty
    // region of B at the origin stretch the result to {0, 0, 20, 20}. With no input other than a
    // mask, the project area is used.
    const struct {
        const char* context;
        Strings clips;
        OfxRectD expected;
    } cases[] = {
        {kOfxImageEffectContextGenerator, {"Output"}, {0, 0, 3840, 1080}},
        {kOfxImageEffectContextFilter, {"Source", "B"}, {10, 10, 20, 20}},
        {kOfxImageEffectContextTransition, {"SourceFrom", "SourceTo"}, {1, -5, 6, 2}},
        {kOfxImageEffectContextGeneral, {"Source?", "B", "Mask?"}, {0, 0, 20, 20}},
        {kOmbrixOfxImageEffectContextTracker, {"Mask?", "Output"}, {0, 0, 3840, 1080}},
        {kOfxImageEffectContextRetimer, {"Source"}, {20, 10, 31, 20}},
    };
    for (const auto& c : cases) {
        FakeEffect& effect =
            make(c.context, c.clips, [](const Call& call) { call.defineParam(kOfxParamTypeDouble, "SourceTime"); });
        // Matters to the retimer case: 10.5 lies between frames 10 and 11. The expected x range
        // fits a source region that moves with time, 20 to 30 joined with 21 to 31, which gives 20
        // to 31.
        static_cast<Param::DoubleInstance*>(effect.getParam("SourceTime"))->set({10.5});
        for (const auto& [name, region] : regions) {
            if (effect.getClip(name)) effect.clip(name.c_str()).rod = region;
        }
        OfxRectD rod{};
        // No handler is set, so the status says default, yet the region must still be filled in by
        // the host.
        EXPECT_EQ(effect.getRegionOfDefinitionAction(0, kFullScale, 0, rod), kOfxStatReplyDefault);
        EXPECT_EQ(sides(rod), sides(c.expected)) << c.context;
    }
    // A paint effect without its input clips raises an error and does not fall back to the project
    // area as a generator does.
    EXPECT_THROW(make(kOfxImageEffectContextPaint, {"Output"}).calcDefaultRegionOfDefinition(0, kFullScale, 0),
                 Property::Exception);
}

TEST_F(Actions, RegionsOfInterestGoToConnectedInputsAndCoverThoseWithoutTiles) {
    FakeEffect& effect = make(kOfxImageEffectContextGeneral, {"Asked", "Tiled", "Whole", "Loose", "Output"});
    effect.clip("Whole").getProps().setIntProperty(kOfxImageEffectPropSupportsTiles, 0);
    effect.clip("Loose").connected = false;
    on[kOfxImageEffectActionGetRegionsOfInterest] = [](const Call& call) {
        return call.setDoubles(call.outArgs, "OfxImageClipPropRoI_Asked", {-1, -2, 3, 4});
    };

    Effect::RoIMap rois;
    effect.getRegionOfInterestAction(0, kFullScale, 0, {0, 0, 1, 1}, rois);
    // The size is checked before the lookups below, because operator[] would insert missing
    // entries. Loose is unconnected and Output is no input, so neither has one.
    EXPECT_EQ(rois.size(), 3u);
    EXPECT_THAT(rois[effect.getClip("Asked")], FieldsAre(-1, -2, 3, 4));
    // Clips the plugin did not mention get the requested region {0, 0, 1, 1}, but one without tile
    // support must be asked for its full extent {0, 0, 2, 2}.
    EXPECT_THAT(rois[effect.getClip("Tiled")], FieldsAre(0, 0, 1, 1));
    EXPECT_THAT(rois[effect.getClip("Whole")], FieldsAre(0, 0, 2, 2));
}

TEST_F(Actions, FramesNeededAreReadInPairsAndWithViewsInTriples) {
    FakeEffect& effect = make();
    const auto needed = [&](std::initializer_list<double> answer, OfxStatus expected) {
        // The handler captures the answer by reference, so it is valid only while this call of
        // needed is running.
        on[kOfxImageEffectActionGetFramesNeeded] = [&](const Call& call) {
            return call.setDoubles(call.outArgs, "OfxImageClipPropFrameRange_Source", answer);
        };
        Effect::RangeMap frames;
        EXPECT_EQ(effect.getFrameNeededAction(4, frames), expected);
        return frames[effect.getClip("Source")];
    };
    // Without temporal access the plugin's answer is disregarded and the range is the requested
    // time alone, 4 to 4.
    EXPECT_THAT(needed({1, 5}, kOfxStatReplyDefault), ElementsAre(FieldsAre(4, 4)));
    effect.getProps().setIntProperty(kOfxImageEffectPropTemporalClipAccess, 1);
    EXPECT_THAT(needed({1, 5, 10, 12}, kOfxStatOK), ElementsAre(FieldsAre(1, 5), FieldsAre(10, 12)));
    // Three values do not form whole pairs, so the answer is rejected.
    needed({1, 5, 10}, kOfxStatFailed);

    on[kFnOfxImageEffectActionGetFrameViewsNeeded] = [](const Call& call) {
        // Each triple is first frame, last frame and view: frames 1 to 2 for view 0, then 3 to 4
        // for view 1.
        return call.setDoubles(call.outArgs, "OfxImageClipPropFrameRangeView_Source", {1, 2, 0, 3, 4, 1});
    };
    Effect::ViewsRangeMap views;
    effect.getFrameViewsNeeded(4, 0, views);
    EXPECT_THAT(views[effect.getClip("Source")][1], ElementsAre(FieldsAre(3, 4)));
}

TEST_F(Actions, ClipComponentsAndTransformsAreReadBack) {
    FakeEffect& effect = make(kOfxImageEffectContextGeneral, {"A?", "B", "Output"});
    on[kFnOfxImageEffectActionGetClipComponents] = [](const Call& call) {
        return call.setStrings(call.outArgs, "uk.co.thefoundry.OfxNeededComp_B", {"x", "y"});
    };
    Effect::ComponentsMap components;
    Effect::ClipInstance* passThrough = nullptr;
    OfxTime time = 0;
    int view = 0;
    effect.getClipComponentsAction(5, 1, components, passThrough, time, view);
    EXPECT_THAT(components[effect.getClip("B")], ElementsAre("x", "y"));
    // The handler names no pass-through, so these are the host's defaults: the output clip with
    // the requested time 5 and view 1. The variables start out different, which shows that they
    // were written.
    EXPECT_THAT(std::tie(passThrough, time, view), FieldsAre(effect.getClip("Output"), 5, 1));

    on[kFnOfxImageEffectActionGetTransform] = [](const Call& call) {
        call.setStrings(call.outArgs, kOfxPropName, {"B"});
        return call.setDoubles(call.outArgs, kFnOfxPropMatrix2D, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    };
    std::string clip;
    double matrix[9] = {};
    effect.getTransformAction(0, kOfxFieldNone, kFullScale, false, 0, clip, matrix);
    EXPECT_EQ(clip, "B");
    EXPECT_THAT(matrix, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9));
}

TEST_F(Actions, ClipPreferencesAreProposedFromTheInputsAndAmendedByThePlugin) {
    FakeEffect& effect = make(kOfxImageEffectContextGeneral, {"A?", "B?", "Output"});
    for (const auto& clip : effect.getClips()) {
        host.api.setStrings(clip.second->getPropHandle(), kOfxImageEffectPropSupportedComponents,
                            {kOfxImageComponentRGB, kOfxImageComponentRGBA, kOfxImageComponentAlpha});
    }
    effect.clip("A").components = kOfxImageComponentRGB;
    effect.clip("B").components = kOfxImageComponentAlpha;
    effect.clip("A").depth = effect.clip("B").depth = kOfxBitDepthByte;
    // The out arguments already hold the host's proposals when the plugin is called. It amends the
    // components of B alone, and the other proposals stand.
    on[kOfxImageEffectActionGetClipPreferences] = [](const Call& call) {
        EXPECT_EQ(call.getInt(call.outArgs, kOfxImageClipPropFormat, 2), 1920);
        return call.setStrings(call.outArgs, "OfxImageClipPropComponents_B", {kOfxImageComponentAlpha});
    };

    EXPECT_TRUE(effect.getClipPreferences());
    // RGB and Alpha inputs call for an output that can hold both, hence RGBA.
    EXPECT_EQ(effect.clip("Output").getComponents(), kOfxImageComponentRGBA);
    EXPECT_EQ(effect.clip("Output").getPixelDepth(), kOfxBitDepthFloat);
    EXPECT_EQ(effect.clip("B").getComponents(), kOfxImageComponentAlpha);
    EXPECT_EQ(effect.getOutputPreMultiplication(), kOfxImageAlphaPremultiplied);
    EXPECT_EQ(effect.getOutputFrameRate(), 25);
    EXPECT_FALSE(effect.areClipPrefsDirty());

    // The inputs now disagree on frame rate. The change first marks the preferences dirty, and
    // working them out again then throws.
    effect.clip("B").frameRate = 24;
    effect.clipInstanceChangedAction("B", kOfxChangeUserEdited, 0, kFullScale);
    EXPECT_TRUE(effect.areClipPrefsDirty());
    EXPECT_THROW(effect.getClipPreferences(), Property::Exception);
}

TEST_F(Actions, PrivateDataAndTheTimeDomainAreAskedForAndReadOnlyWhenDue) {
    FakeEffect& effect = make(kOfxImageEffectContextFilter, {"Source", "Output"}, [](const Call& call) {
        call.setStrings(call.effectProps(), kOfxImageEffectPropClipPreferencesSlaveParam, {"removed"});
    });
    effect.getProps().createProperty({kOfxPropParamSetNeedsSyncing, Property::eInt, 1});
    // While the flag is clear the action is not sent, which is why the log at the end shows one
    // sync and not two.
    EXPECT_EQ(effect.syncPrivateDataAction(), kOfxStatReplyDefault);
    effect.getProps().setIntProperty(kOfxPropParamSetNeedsSyncing, 1);
    on[kOfxActionSyncPrivateData] = [](const Call&) { return kOfxStatFailed; };
    EXPECT_EQ(effect.syncPrivateDataAction(), kOfxStatFailed);
    // The flag is cleared even though the plugin reported failure.
    EXPECT_EQ(effect.getProps().getIntProperty(kOfxPropParamSetNeedsSyncing), 0);

    OfxRangeD range{1, 2};
    EXPECT_EQ(effect.getTimeDomainAction(range), kOfxStatReplyDefault);
    // A default reply must leave the caller's range untouched.
    EXPECT_THAT(range, FieldsAre(1, 2));
    on[kOfxImageEffectActionGetTimeDomain] = [](const Call& call) {
        return call.setDoubles(call.outArgs, kOfxImageEffectPropFrameRange, {5, 9});
    };
    EXPECT_EQ(effect.getTimeDomainAction(range), kOfxStatOK);
    EXPECT_THAT(range, FieldsAre(5, 9));

    effect.getClipPreferences();
    // The NaN time is refused before any state changes, so the preferences stay clean.
    EXPECT_EQ(effect.clipInstanceChangedAction("Source", kOfxChangeUserEdited, NAN, kFullScale), kOfxStatFailed);
    EXPECT_FALSE(effect.areClipPrefsDirty());
    // The descriptor lists this name as one that affects clip preferences but defines no such
    // parameter. The call fails without reaching the plugin, yet still marks the preferences
    // dirty.
    EXPECT_EQ(effect.paramInstanceChangedAction("removed", kOfxChangeUserEdited, 0, kFullScale), kOfxStatFailed);
    EXPECT_TRUE(effect.areClipPrefsDirty());
    EXPECT_THAT(actions, ElementsAre(kOfxActionSyncPrivateData, kOfxImageEffectActionGetTimeDomain,
                                     kOfxImageEffectActionGetTimeDomain, kOfxImageEffectActionGetClipPreferences));
}

TEST_F(Actions, AClipIsFedTheNearestComponentsThatItSupports) {
    FakeClip& clip = make().clip("Source");
    host.api.setStrings(clip.getPropHandle(), kOfxImageEffectPropSupportedComponents,
                        {kOfxImageComponentAlpha, kOfxImageComponentRGBA});
    EXPECT_EQ(clip.findSupportedComp(kOmbrixOfxImageComponentXY), kOfxImageComponentRGBA);
    EXPECT_EQ(clip.findSupportedComp(kOfxImageComponentRGB), kOfxImageComponentNone);
    // A custom component name passes through unchanged although the clip does not list it.
    EXPECT_EQ(clip.findSupportedComp("motion"), "motion");
    // The result depends on the whole supported list: RGB maps to Alpha once Alpha is the sole
    // entry.
    host.api.setStrings(clip.getPropHandle(), kOfxImageEffectPropSupportedComponents, {kOfxImageComponentAlpha});
    EXPECT_EQ(clip.findSupportedComp(kOfxImageComponentRGB), kOfxImageComponentAlpha);
}

}  // namespace
}  // namespace Ombrix::Test
