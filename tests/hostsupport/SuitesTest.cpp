/*
 * Calls the host's suites through their C tables, as a plug-in would, and checks that each call
 * reaches the right object and that failures come back as statuses. Most tests first use the
 * fixture's make(), which lets the scripted plug-in describe itself and returns a live instance;
 * the handles of that instance and its clips then go into the suites. The results are read from
 * the fakes, through their message lists, counters of live images and fixed answers. Images,
 * textures and memory obtained in a test must go back through the suite that gave them.
 */
#include <cmath>

#include "hostsupport/effect/OverlayInteract.h"
#include "tests/hostsupport/ScriptedEffect.h"

namespace Ombrix::Test {
namespace {

using Suites = ScriptedEffect;

TEST_F(Suites, EachIsServedInItsVersionsOnly) {
    // Versions 0 to 3 are tried for each name, so every entry also proves a refusal, at least of 0
    // and 3. "Other" has no versions and must be refused throughout.
    const std::map<std::string, std::set<int>> served = {{"OfxPropertySuite", {1}},
                                                         {"OfxMemorySuite", {1}},
                                                         {"OfxImageEffectSuite", {1}},
                                                         {"OfxParameterSuite", {1}},
                                                         {"OfxMessageSuite", {1, 2}},
                                                         {"OfxDialogSuite", {2}},
                                                         {"OfxInteractSuite", {1}},
                                                         {"OfxProgressSuite", {1, 2}},
                                                         {"OfxVegasProgressSuite", {1}},
                                                         {"OfxTimeLineSuite", {1}},
                                                         {"OfxMultiThreadSuite", {1}},
                                                         {"OfxImageEffectOpenGLRenderSuite", {1}},
                                                         {"OfxVegasStereoscopicImageEffectSuite", {1}},
                                                         {"OfxParametricParameterSuite", {1}},
                                                         {"uk.co.thefoundry.FnOfxImageEffectPlaneSuite", {1, 2}},
                                                         {"Other", {}}};
    const ::OfxHost& handle = *host.getHandle();
    for (const auto& [name, versions] : served) {
        for (int v = 0; v <= 3; ++v)
            EXPECT_EQ(handle.fetchSuite(handle.host, name.c_str(), v) != nullptr, versions.count(v) > 0) << name << v;
    }
    // A null host or a null name gives no suite instead of a crash.
    EXPECT_EQ(handle.fetchSuite(nullptr, kOfxPropertySuite, 1), nullptr);
    EXPECT_EQ(handle.fetchSuite(handle.host, nullptr, 1), nullptr);
}

TEST_F(Suites, ThreadsDialogsAndOpenGLReachTheHost) {
    const auto& threads = host.api.suite<OfxMultiThreadSuiteV1>(kOfxMultiThreadSuite);
    const auto& dialogs = host.api.suite<OfxDialogSuiteV2>(kOfxDialogSuite, 2);
    // Every call answers a number of its own, 101 to 111, so a table entry wired to the wrong host
    // function shows up at once. The numbers are not real statuses; they only have to arrive
    // unchanged.
    const std::vector<int> answers = {
        threads.multiThreadNumCPUs({}),
        threads.multiThreadIndex({}),
        threads.multiThreadIsSpawnedThread(),
        threads.mutexCreate({}, 0),
        threads.mutexDestroy({}),
        threads.mutexLock({}),
        threads.mutexUnLock({}),
        threads.mutexTryLock({}),
        dialogs.requestDialog({}, {}, {}),
        dialogs.notifyRedrawPending({}, {}),
        host.api.suite<OfxImageEffectOpenGLRenderSuiteV1>(kOfxOpenGLRenderSuite).flushResources()};
    EXPECT_THAT(answers, ElementsAre(101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111));
}

TEST_F(Suites, MessagesProgressTimeAndViewsReachAnInstanceButNotADescriptor) {
    FakeEffect& effect = make();
    const auto instance = effect.getHandle();
    const auto& messages = host.api.suite<OfxMessageSuiteV2>(kOfxMessageSuite, 2);
    // This name is served as version 1 only, yet its table has the layout of the V2 progress
    // suite, whose progressStart also takes a message id.
    const auto& progress = host.api.suite<OfxProgressSuiteV2>(kOfxVegasProgressSuite);
    const auto& timeLine = host.api.suite<OfxTimeLineSuiteV1>(kOfxTimeLineSuite);
    const auto& planes = host.api.suite<FnOfxImageEffectPlaneSuiteV2>(kFnOfxImageEffectPlaneSuite, 2);
    double time = 0;
    const char* name = nullptr;

    // The arguments follow printf rules and are formatted before the instance sees them, so it
    // records "frame 3". The progress call adds its text and its id, joined to "workId".
    messages.message(instance, kOfxMessageLog, nullptr, "%s %d", "frame", 3);
    progress.progressStart(instance, "work", "Id");
    EXPECT_THAT(effect.messages, ElementsAre("frame 3", "workId"));
    // An exception must not cross the C table, so a throwing host has to become kOfxStatFailed.
    EXPECT_EQ(messages.setPersistentMessage(instance, kOfxMessageError, "", "the host throws"), kOfxStatFailed);
    // The instance's reply is passed on unchanged; kOfxStatReplyNo tells the plug-in to stop its
    // work.
    EXPECT_EQ(progress.progressUpdate(instance, 0.9), kOfxStatReplyNo);
    timeLine.gotoTime(instance, 12);
    // NaN is refused before it reaches the time line, which is why the read below still gives 12.
    EXPECT_EQ(timeLine.gotoTime(instance, NAN), kOfxStatErrValue);
    timeLine.getTime(instance, &time);
    EXPECT_EQ(time, 12);
    // The only view is number 0, "Main"; index 1 is already past the end.
    EXPECT_EQ(planes.getViewName(instance, 1, &name), kOfxStatErrBadIndex);
    EXPECT_EQ(planes.getViewName(instance, 0, &name), kOfxStatOK);
    EXPECT_STREQ(name, "Main");

    // A descriptor has a genuine effect handle but no instance behind it, so these calls must
    // refuse it just as they refuse null.
    for (const OfxImageEffectHandle bad : {effect.getDescriptor().getHandle(), OfxImageEffectHandle{}}) {
        OfxImageClipHandle clip;
        const std::vector<int> answers = {
            messages.clearPersistentMessage(bad), progress.progressEnd(bad),
            timeLine.getTime(bad, &time),         planes.getViewName(bad, 0, &name),
            host.api.effects().abort(bad),        host.api.effects().clipGetHandle(bad, "Source", &clip, nullptr)};
        EXPECT_THAT(answers, testing::Each(kOfxStatErrBadHandle));
    }
}

/// A plug-in's handle passed where another kind is expected.
template <class To, class From>
To as(From handle) {
    // Only the type changes, not the address: the suite receives a live object of the wrong kind
    // and has to recognise it by itself.
    return reinterpret_cast<To>(handle);
}

TEST_F(Suites, AHandleOfAnotherKindIsRefused) {
    FakeEffect& effect = make(kOfxImageEffectContextFilter, {"Source", "Output"},
                              [](const Call& call) { call.defineParam(kOfxParamTypeInteger, "count"); });
    const Call instance = inside(effect);
    const auto& effects = host.api.effects();
    const auto& params = host.api.params();
    const auto& interacts = host.api.suite<OfxInteractSuiteV1>(kOfxInteractSuite);
    const auto& messages = host.api.suite<OfxMessageSuiteV2>(kOfxMessageSuite, 2);
    const OfxImageClipHandle clip = instance.clip("Source");
    const OfxParamSetHandle paramSet = instance.paramSet();
    const OfxParamHandle param = instance.param("count");
    const OfxPropertySetHandle props = instance.effectProps();
    OfxPropertySetHandle image = nullptr;
    OfxImageMemoryHandle memory = nullptr;
    // Image and memory are asserted, because the casts below need real objects and not null
    // handles.
    ASSERT_EQ(effects.clipGetImage(clip, 0, nullptr, &image), kOfxStatOK);
    ASSERT_EQ(effects.imageMemoryAlloc(nullptr, 8, &memory), kOfxStatOK);

    // The outputs start as valid handles. Had they started as null, the checks after the table
    // could not tell a cleared output from an untouched one.
    OfxPropertySetHandle set = props;
    OfxParamHandle found = param;
    OfxParamSetHandle foundSet = paramSet;
    void* data = nullptr;
    // The calls run in the order written, and many share `set`. It is null at the end only if no
    // refused call left a handle in it.
    const std::pair<const char*, OfxStatus> answers[] = {
        {"clip as effect", effects.getPropertySet(as<OfxImageEffectHandle>(clip), &set)},
        {"properties as effect", effects.getPropertySet(as<OfxImageEffectHandle>(props), &set)},
        {"parameter as effect", effects.getParamSet(as<OfxImageEffectHandle>(param), &foundSet)},
        {"parameter set as effect", effects.abort(as<OfxImageEffectHandle>(paramSet))},
        {"properties as effect, message", messages.message(as<OfxImageEffectHandle>(props), kOfxMessageLog, "", "x")},
        {"effect as clip", effects.clipGetPropertySet(as<OfxImageClipHandle>(instance.effect), &set)},
        {"image as clip", effects.clipGetPropertySet(as<OfxImageClipHandle>(image), &set)},
        {"effect as memory", effects.imageMemoryLock(as<OfxImageMemoryHandle>(instance.effect), &data)},
        {"properties as memory", effects.imageMemoryFree(as<OfxImageMemoryHandle>(props))},
        {"parameter set as parameter", params.paramGetPropertySet(as<OfxParamHandle>(paramSet), &set)},
        {"properties as parameter", params.paramGetPropertySet(as<OfxParamHandle>(props), &set)},
        {"clip as parameter set", params.paramSetGetPropertySet(as<OfxParamSetHandle>(clip), &set)},
        {"properties as parameter set", params.paramGetHandle(as<OfxParamSetHandle>(props), "count", &found, &set)},
        {"effect as interact", interacts.interactGetPropertySet(as<OfxInteractHandle>(instance.effect), &set)},
        {"properties as interact", interacts.interactRedraw(as<OfxInteractHandle>(props))},
    };
    for (const auto& [misuse, status] : answers) EXPECT_EQ(status, kOfxStatErrBadHandle) << misuse;
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(foundSet, nullptr);
    // Unlike the property and parameter set outputs, the parameter handle is left as it was by the
    // refused call.
    EXPECT_EQ(found, param);

    // The misuse above, which included freeing properties as memory, must not have harmed the real
    // objects: both can still be released, and no image stays alive.
    EXPECT_EQ(effects.clipReleaseImage(image), kOfxStatOK);
    EXPECT_EQ(effects.imageMemoryFree(memory), kOfxStatOK);
    EXPECT_EQ(effect.clip("Source").liveImages, 0);
}

TEST_F(Suites, AClipsPropertiesComeFromItsStream) {
    FakeClip& clip = make().clip("Source");
    const auto& suite = host.api.props();
    const auto props = clip.getPropHandle();
    int format[4] = {};
    double range[2] = {};
    // The format is handed out whole: asking for three of its four numbers is refused. The frame
    // range below is more lenient and gives just its first number when asked for one, leaving
    // range[1] at 0.
    EXPECT_EQ(suite.propGetIntN(props, kOfxImageClipPropFormat, 3, format), kOfxStatErrBadIndex);
    suite.propGetIntN(props, kOfxImageClipPropFormat, 4, format);
    EXPECT_THAT(format, ElementsAre(0, 0, 640, 480));
    suite.propGetDoubleN(props, kOfxImageEffectPropFrameRange, 1, range);
    EXPECT_THAT(range, ElementsAre(3, 0));
    // The aspect ratio has one value, so index 1 is out of range. Here that gives
    // kOfxStatErrValue, where an ordinary property answers kOfxStatErrBadIndex.
    EXPECT_EQ(suite.propGetDouble(props, kOfxImagePropPixelAspectRatio, 1, range), kOfxStatErrValue);
    EXPECT_EQ(host.api.getString(props, kOfxImageEffectPropPreMultiplication), kOfxImageAlphaUnPremultiplied);
    // This value comes from the clip and has no default to return to, so a reset is refused.
    EXPECT_EQ(suite.propReset(props, kOfxImageClipPropConnected), kOfxStatErrMissingHostFeature);
    host.api.setStrings(props, kOfxPropLabel, {"In"});
    // A label written through the suite notifies the clip once. The short label was not written
    // and follows the label.
    EXPECT_EQ(clip.labelChanges, 1);
    EXPECT_EQ(clip.getShortLabel(), "In");
}

TEST_F(Suites, ImagesAndTexturesAreReleasedEachThroughItsOwnSuite) {
    FakeClip& clip = make().clip("Source");
    const auto& effects = host.api.effects();
    const auto& openGL = host.api.suite<OfxImageEffectOpenGLRenderSuiteV1>(kOfxOpenGLRenderSuite);
    OfxPropertySetHandle image = nullptr, texture = nullptr;

    host.api.suite<FnOfxImageEffectPlaneSuiteV1>(kFnOfxImageEffectPlaneSuite)
        .clipGetImagePlane(clip.getHandle(), 0, "p", nullptr, &image);
    // Version 1 of the plane suite has no view argument; the clip sees -1 in its place.
    EXPECT_EQ(clip.lastView, -1);
    openGL.clipLoadTexture(clip.getHandle(), 0, nullptr, nullptr, &texture);
    // Image and texture handles have the same C type, so only the object behind them tells them
    // apart. A refused release must leave the object alive, or the proper release after it would
    // fail and the live count would not end at 0.
    EXPECT_EQ(effects.clipReleaseImage(texture), kOfxStatErrBadHandle);
    EXPECT_EQ(openGL.clipFreeTexture(image), kOfxStatErrBadHandle);
    EXPECT_EQ(openGL.clipFreeTexture(texture), kOfxStatOK);
    EXPECT_EQ(effects.clipReleaseImage(image), kOfxStatOK);
    EXPECT_EQ(clip.liveImages, 0);

    // `image` still holds the handle released above. It must be null after the failing calls, so
    // that a plug-in cannot go on using or release a stale one.
    EXPECT_EQ(effects.clipGetImage(clip.getHandle(), NAN, nullptr, &image), kOfxStatFailed);
    clip.connected = false;
    EXPECT_EQ(effects.clipGetImage(clip.getHandle(), 0, nullptr, &image), kOfxStatFailed);
    EXPECT_EQ(image, nullptr);
}

TEST_F(Suites, AFailedAllocationGivesNoHandle) {
    FakeEffect& effect = make();
    const auto& suite = host.api.effects();
    OfxImageMemoryHandle memory = nullptr;
    void* data = nullptr;
    // Memory may be asked for without an instance, by passing null for the effect.
    ASSERT_EQ(suite.imageMemoryAlloc(nullptr, 64, &memory), kOfxStatOK);
    EXPECT_EQ(suite.imageMemoryLock(memory, &data), kOfxStatOK);
    EXPECT_NE(data, nullptr);
    // The block is freed while still locked, and that is accepted.
    EXPECT_EQ(suite.imageMemoryFree(memory), kOfxStatOK);

    effect.outOfMemory = true;
    // The effect's handle is passed this time, so the request reaches the instance that has run
    // out. `memory` still holds the freed handle and must be cleared by the failure.
    EXPECT_EQ(suite.imageMemoryAlloc(effect.getHandle(), 64, &memory), kOfxStatErrMemory);
    EXPECT_EQ(memory, nullptr);
}

// A viewer with fixed answers. The height of 600 comes back in the pen event's arguments, and the
// refusal to suggest a colour comes back as kOfxStatReplyDefault when the plug-in reads that
// property.
struct FakeOverlay : Effect::OverlayInteract {
    using OverlayInteract::OverlayInteract;
    void getViewportSize(double& width, double& height) const override { width = 800, height = 600; }
    void getPixelScale(double& x, double& y) const override { x = y = 2; }
    double getScreenPixelRatio() const override { return 1; }
    void getBackgroundColour(double& r, double& g, double& b) const override { r = g = b = 0; }
    bool getSuggestedColour(double&, double&, double&) const override { return false; }
    OfxStatus swapBuffers() override { return kOfxStatFailed; }
    OfxStatus redraw() override { return kOfxStatOK; }
};

TEST_F(Suites, AnOverlayReadsItsViewAndEventsAndCannotThrowIntoTheViewer) {
    // The entry point must convert to a plain function pointer, so its lambda cannot capture
    // anything and reaches the test through statics. Statics outlive one run of the test, hence
    // the clear() before use.
    static const Probe::Api* api;
    static Strings received;
    api = &host.api;
    received.clear();
    OfxPluginEntryPoint* entry = [](const char* action, const void*, OfxPropertySetHandle inArgs,
                                    OfxPropertySetHandle) {
        // The action is recorded before the throw, so a draw that fails still appears in
        // `received`.
        if (received.emplace_back(action) == kOfxInteractActionDraw) throw std::bad_alloc();
        // Describe, create and destroy arrive without arguments and leave here, and drawing has
        // thrown already, so only the pen event reaches the checks below.
        if (!inArgs) return kOfxStatOK;
        EXPECT_EQ(api->getPointer(inArgs, kOfxPropInstanceData), &received);
        EXPECT_EQ(api->getDouble(inArgs, kOfxInteractPropViewport, 1), 600);
        EXPECT_EQ(api->getDouble(inArgs, kOmbrixOfxPropPickerColour, 3), -1);
        // The pen's viewport position is passed as {3, 4} below, so index 1 reads 4.
        EXPECT_EQ(api->getInt(inArgs, kOfxInteractPropPenViewportPosition, 1), 4);
        return kOfxStatReplyDefault;
    };
    FakeEffect& effect = make(kOfxImageEffectContextFilter, {}, [&](const Call& call) {
        // The overlay's entry point is announced while the effect is being described, so it is
        // known before any overlay is made for the instance.
        call.props().propSetPointer(call.effectProps(), kOfxImageEffectPluginPropOverlayInteractV1, 0,
                                    reinterpret_cast<void*>(entry));
    });
    {
        // The inner scope ends the overlay before `received` is compared; its destruction is what
        // sends the last action, kOfxActionDestroyInstance.
        FakeOverlay overlay(effect, 8, true);
        const auto& suite = host.api.suite<OfxInteractSuiteV1>(kOfxInteractSuite);
        OfxPropertySetHandle props = nullptr;
        double red = 0;
        overlay.createInstanceAction();
        suite.interactGetPropertySet(overlay.getHandle(), &props);
        // Instance data is set on the interact's own properties and must appear in the arguments
        // of later events, where the entry point compares it.
        api->props().propSetPointer(props, kOfxPropInstanceData, 0, &received);
        EXPECT_EQ(api->getInt(props, kOfxInteractPropBitDepth), 8);
        EXPECT_EQ(api->props().propGetDouble(props, kOfxInteractPropSuggestedColour, 0, &red), kOfxStatReplyDefault);
        EXPECT_EQ(suite.interactRedraw(overlay.getHandle()), kOfxStatOK);
        EXPECT_EQ(suite.interactRedraw(effect.getOverlayDescriptor().getHandle()), kOfxStatErrBadHandle);

        EXPECT_EQ(overlay.penDownAction(0, {1, 1}, 0, nullptr, {1, 2}, {3, 4}, 1), kOfxStatReplyDefault);
        // NaN is refused before the plug-in is called, so `received` holds one draw and not two.
        EXPECT_EQ(overlay.drawAction(NAN, {1, 1}, 0, nullptr), kOfxStatErrValue);
        // The entry point's std::bad_alloc ends here as kOfxStatFailed, and the host gets a
        // message naming the plug-in.
        EXPECT_EQ(overlay.drawAction(0, {1, 1}, 0, nullptr), kOfxStatFailed);
        EXPECT_THAT(host.messages, ElementsAre(testing::HasSubstr(kProbeScriptedId)));
    }
    EXPECT_THAT(received, ElementsAre(kOfxActionDescribe, kOfxActionCreateInstance, kOfxInteractActionPenDown,
                                      kOfxInteractActionDraw, kOfxActionDestroyInstance));
}

}  // namespace
}  // namespace Ombrix::Test
