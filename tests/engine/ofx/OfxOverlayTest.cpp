/*
 * Checks the interacts that a plug-in supplies as OFX entry points, both the overlay of a whole
 * effect and the custom look of one parameter. Each test installs a script that registers an entry
 * function by pointer while the plug-in is described, adds the node, and then calls the effect or
 * the interact as a viewer or a panel would. The entry functions call back into the host through
 * the interact suite, so the tests cover both directions: what the plug-in is told, and what its
 * answers and requests lead to.
 */
#include <QPointF>
#include <array>

#include "engine/effect/OverlaySupport.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/ofx/effect/OfxEffectInstance.h"
#include "engine/ofx/effect/OfxOverlayInteract.h"
#include "engine/ofx/host/OfxHost.h"
#include "tests/engine/ofx/OfxFixture.h"
#include "tests/support/FakeNodeGui.h"
#include "tests/support/FakeViewport.h"

namespace Ombrix::Test {
namespace {

using OfxOverlay = OfxTest;

/// The viewport that the overlay is drawn in, recording what the overlay asked of it.
FakeViewport recordingViewport() {
    FakeViewport viewport;
    viewport.width = 640;
    viewport.height = 480;
    viewport.rect = RectD(0, 0, 640, 480);
    // The scale and the pixel ratio both differ from 1, so the width of 640 that the plug-in is
    // expected to read also shows that neither is applied to it.
    viewport.pixelScale = 2;
    viewport.screenPixelRatio = 1.5;
    viewport.background = 0.2;
    viewport.charWidth = 1;
    return viewport;
}

/// The overlay's side of the plug-in: it answers each action with the status that the test sets.
struct OverlayPlugIn {
    OfxStatus penAnswer = kOfxStatOK;
    double viewportWidth = 0;
    // Starts as a marker, to tell a key action that never arrived from one that brought a string.
    std::string keyString = "unset";
    int draws = 0;
};

// Global because the entry is a plain function pointer and can't capture anything from the test.
// The test has to reset it before use.
OverlayPlugIn overlay;

OfxStatus overlayEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle) {
    const std::string_view name = action;
    // An interact's entry is not handed a `Probe::Call`, so it gets its suites from the host's
    // handle.
    const Probe::Api api(appPTR->getOFXHost()->getHandle());
    if (name == kOfxInteractActionDraw) {
        ++overlay.draws;
        OfxPropertySetHandle props = nullptr;
        // Actions receive the handle as a const pointer while the suite takes a mutable one, hence
        // the cast.
        api.suite<OfxInteractSuiteV1>(kOfxInteractSuite)
            .interactGetPropertySet(static_cast<OfxInteractHandle>(const_cast<void*>(handle)), &props);
        overlay.viewportWidth = api.getDouble(props, kOfxInteractPropViewport, 0);
        return kOfxStatOK;
    }
    if (name == kOfxInteractActionPenMotion || name == kOfxInteractActionPenDown) return overlay.penAnswer;
    if (name == kOfxInteractActionKeyDown) {
        overlay.keyString = api.getString(inArgs, kOfxPropKeyString);
        return kOfxStatOK;
    }
    // Whatever is not answered above, gaining the focus included, gets the default reply, which
    // the host must take as not handled.
    return kOfxStatReplyDefault;
}

TEST_F(OfxOverlay, DrawsInTheCallingViewportAndReportsOnlyEventsThePlugInHandled) {
    overlay = {};
    const ProbeScript script([](const Probe::Call& call) {
        if (call.action == kOfxActionDescribe) {
            call.describeFilter("Overlay");
            // The property stores a plain pointer, so the function's address has to be cast.
            call.props().propSetPointer(call.effectProps(), kOfxImageEffectPluginPropOverlayInteractV1, 0,
                                        reinterpret_cast<void*>(&overlayEntry));
            return kOfxStatOK;
        }
        return kOfxStatReplyDefault;
    });
    auto& ramp = add<RampEffect>();
    const auto effect =
        std::dynamic_pointer_cast<OfxEffectInstance>(addOfx(kProbeScriptedId, {&ramp})->getEffectInstance());
    ASSERT_TRUE(effect->hasOverlay());

    FakeViewport viewport = recordingViewport();
    // Has to come before the drawing, since the viewport's size that the plug-in asks for comes
    // from here.
    effect->setCurrentViewportForOverlays_public(&viewport);
    effect->drawOverlay_public(1., RenderScale(1.), ViewIdx(0));
    EXPECT_EQ(overlay.draws, 1);
    EXPECT_EQ(overlay.viewportWidth, 640);
    // The drawing is enclosed in one save and one matching restore.
    EXPECT_EQ(viewport.saves, 1);
    EXPECT_EQ(viewport.restores, 1);

    const QPointF at(10.7, 20.2);
    // Only `kOfxStatOK` means that the plug-in used the event. The default reply and a failure
    // must both be reported as unhandled.
    for (const OfxStatus answer : {kOfxStatOK, kOfxStatReplyDefault, kOfxStatFailed}) {
        overlay.penAnswer = answer;
        EXPECT_EQ(effect->onOverlayPenMotion_public(1., RenderScale(1.), ViewIdx(0), at, at, 1., 0.),
                  answer == kOfxStatOK)
            << answer;
        EXPECT_EQ(effect->onOverlayPenDown_public(1., RenderScale(1.), ViewIdx(0), at, at, 1., 0., ePenTypeLeftButton),
                  answer == kOfxStatOK)
            << answer;
    }
    EXPECT_TRUE(effect->onOverlayKeyDown_public(1., RenderScale(1.), ViewIdx(0), Key(0x61), 0));
    EXPECT_EQ(overlay.keyString, "");
    EXPECT_FALSE(effect->onOverlayFocusGained_public(1., RenderScale(1.), ViewIdx(0)));
}

/// A parameter's own interact, which asks for the colour picker when it is made.
OfxStatus pickingInteractEntry(const char* action, const void* handle, OfxPropertySetHandle, OfxPropertySetHandle) {
    if (std::string_view(action) != kOfxActionCreateInstance) return kOfxStatReplyDefault;
    const Probe::Api api(appPTR->getOFXHost()->getHandle());
    OfxPropertySetHandle props = nullptr;
    api.suite<OfxInteractSuiteV1>(kOfxInteractSuite)
        .interactGetPropertySet(static_cast<OfxInteractHandle>(const_cast<void*>(handle)), &props);
    // The request is made on the interact's own property set, and its status becomes the answer to
    // the creation.
    return api.props().propSetInt(props, kOmbrixOfxInteractColourPicking, 0, 1);
}

TEST_F(OfxOverlay, AParameterOfItsOwnLookGetsAnInteractSizedByThePlugInAndDrawnInItsKnob) {
    const ProbeScript script([](const Probe::Call& call) {
        // The context is described here and not left to the probe, so the two clips have to be
        // defined along with the parameter.
        if (call.action != kOfxImageEffectActionDescribeInContext) return kOfxStatReplyDefault;
        call.defineClip(kOfxImageEffectSimpleSourceClipName);
        call.defineClip(kOfxImageEffectOutputClipName);
        OfxPropertySetHandle curve = call.defineParam(kOfxParamTypeDouble, "curve");
        call.props().propSetPointer(curve, kOfxParamPropInteractV1, 0, reinterpret_cast<void*>(&pickingInteractEntry));
        call.setDoubles(curve, kOfxParamPropInteractMinimumSize, {20, 30});
        // The temporary array lives until the end of the statement, long enough for the call to
        // read it. This size is in ints, whereas the minimum size is in doubles.
        call.props().propSetIntN(curve, kOfxParamPropInteractPreferedSize, 2, std::array<int, 2>{40, 50}.data());
        return kOfxStatOK;
    });
    auto& ramp = add<RampEffect>();
    const auto effect =
        std::dynamic_pointer_cast<OfxEffectInstance>(addOfx(kProbeScriptedId, {&ramp})->getEffectInstance());
    // The interact belongs to the parameter alone and must not make the effect count as one with
    // an overlay.
    EXPECT_FALSE(effect->hasOverlay());
    const KnobIPtr knob = effect->getKnobByName("curve");
    const std::shared_ptr<OfxParamOverlayInteract> interact = knob->getCustomInteract();
    ASSERT_TRUE(interact);

    EXPECT_EQ(interact->getLastCallingViewport(), knob.get()) << "the knob's widget is its viewport from the start";
    double minimumWidth = 0, minimumHeight = 0;
    interact->getMinimumSize(minimumWidth, minimumHeight);
    EXPECT_EQ(std::make_pair(minimumWidth, minimumHeight), std::make_pair(20., 30.));
    int width = 0, height = 0;
    interact->getPreferredSize(width, height);
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(40, 50));
    // The actual size is kept apart from the preferred one: 200 x 50 has to come back, not 40 x
    // 50.
    interact->setSize(200, 50);
    interact->getSize(width, height);
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(200, 50));

    // Set by the entry function when the interact was created. Needing a picker doesn't mean
    // having a colour, so none is there until the effect passes one on.
    ASSERT_TRUE(interact->isColorPickerRequired());
    EXPECT_FALSE(interact->getPickedColour());
    effect->setInteractColourPicker_public({0.1, 0.2, 0.3, 1}, true, true);
    ASSERT_TRUE(interact->getPickedColour());
    EXPECT_EQ(interact->getPickedColour()->g, 0.2);
    // Withdrawing the picker must clear the colour instead of leaving the last one in place.
    effect->setInteractColourPicker_public({}, false, false);
    EXPECT_FALSE(interact->getPickedColour());
}

/// An application whose viewers count how they were asked to redraw.
class OfxOverlayRedraw : public OfxTest {
protected:
    class Window : public AppInstance {
    public:
        using AppInstance::AppInstance;
        // Neither override calls its base class, so a request is only counted: `now` for an
        // immediate redraw, `queued` for a deferred one.
        void redrawAllViewers() override { ++now; }
        void queueRedrawForAllViewers() override { ++queued; }
        int now = 0;
        int queued = 0;
    };
    /// A node's GUI whose settings panel is open when it comes.
    class OpenPanel : public FakeNodeGui {
    public:
        bool isSettingsPanelVisible() const override { return true; }
    };

    AppInstancePtr makeInstance(int appID) override { return std::make_shared<Window>(appID); }
    // The cast holds because `makeInstance` builds nothing but `Window`.
    Window& window() { return static_cast<Window&>(*app()); }
};

/// An overlay that asks for a redraw whenever the pen goes down.
OfxStatus redrawingEntry(const char* action, const void* handle, OfxPropertySetHandle, OfxPropertySetHandle) {
    if (std::string_view(action) != kOfxInteractActionPenDown) return kOfxStatReplyDefault;
    const Probe::Api api(appPTR->getOFXHost()->getHandle());
    // The status of the redraw request is also the answer to the pen action, so the pen press
    // counts as handled only if the host accepts the request.
    return api.suite<OfxInteractSuiteV1>(kOfxInteractSuite)
        .interactRedraw(static_cast<OfxInteractHandle>(const_cast<void*>(handle)));
}

TEST_F(OfxOverlayRedraw, ARedrawWaitsForThePenActionAndNeedsTheNodesPanelOpen) {
    const ProbeScript script([](const Probe::Call& call) {
        if (call.action != kOfxActionDescribe) return kOfxStatReplyDefault;
        call.describeFilter("Redrawing");
        call.props().propSetPointer(call.effectProps(), kOfxImageEffectPluginPropOverlayInteractV1, 0,
                                    reinterpret_cast<void*>(&redrawingEntry));
        return kOfxStatOK;
    });
    auto& ramp = add<RampEffect>();
    const NodePtr node = addOfx(kProbeScriptedId, {&ramp});
    const auto gui = std::make_shared<OpenPanel>();
    // The redraw depends on the node's panel being open, so the GUI has to be attached before the
    // first request.
    node->setNodeGuiPointer(gui);
    const EffectInstancePtr effect = node->getEffectInstance();
    ASSERT_TRUE(effect->hasOverlay());
    // Adding and connecting the nodes may have asked for redraws already; counting starts from
    // here.
    window().now = window().queued = 0;

    effect->redrawOverlayInteract();
    EXPECT_EQ(std::make_pair(window().now, window().queued), std::make_pair(1, 0)) << "outside an action: at once";
    const QPointF at(1, 1);
    // The entry asks for its redraw while the pen action is still running, so the request must be
    // queued: `queued` rises to 1 and `now` stays at 1.
    EXPECT_TRUE(effect->onOverlayPenDown_public(1., RenderScale(1.), ViewIdx(0), at, at, 1., 0., ePenTypeLeftButton));
    EXPECT_EQ(window().queued, 1) << "during the pen action: once it has ended";
    EXPECT_EQ(window().now, 1);

    // `OpenPanel` goes on saying that its panel is visible, so it is this notification that has to
    // stop the redraw. Both counts stay at 1.
    node->notifySettingsPanelClosed(true);
    effect->redrawOverlayInteract();
    EXPECT_EQ(std::make_pair(window().now, window().queued), std::make_pair(1, 1)) << "nobody sees the overlay";
}

}  // namespace
}  // namespace Ombrix::Test
