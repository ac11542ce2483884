/*
 * Checks what the engine learns from an OFX plug-in and what the plug-in can get from its clips:
 * transforms, pass-through, OpenGL contexts, planes, bit depths, images and cursors. Most tests
 * install a ProbeScript, a lambda that plays the plug-in and answers actions by name, then add a
 * node for kProbeScriptedId and call the host objects behind it. Several scripts capture locals by
 * reference, so a test can change the plug-in's next answer without building another node. A
 * script leaves the actions it has no interest in at kOfxStatReplyDefault. The last two tests need
 * neither script nor fixture, as they call static conversions directly.
 */
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <thread>

#include "engine/ofx/clip/OfxClipInstance.h"
#include "engine/ofx/clip/OfxImage.h"
#include "engine/ofx/effect/OfxEffectInstance.h"
#include "engine/ofx/effect/OfxImageEffectInstance.h"
#include "engine/ofx/host/OfxHost.h"
#include "tests/engine/ofx/OfxFixture.h"

namespace Ombrix::Test {
namespace {

using OfxCapabilities = OfxTest;

// The cast gives null for a node whose effect is not an OFX one. The tests dereference the result
// without a check, so pass only nodes that addOfx made.
std::shared_ptr<OfxEffectInstance> ofxOf(const NodePtr& node) {
    return std::dynamic_pointer_cast<OfxEffectInstance>(node->getEffectInstance());
}

// One script serves all the cases: the status and the clip name are read from the captured locals
// at each call, so the loop below steers the same instance. An OK status is not enough, as the
// clip named must also resolve to an input.
TEST_F(OfxCapabilities, ATransformIsTakenOnlyWhenThePlugInGivesOneForAClipItHas) {
    std::string clipName = kOfxImageEffectSimpleSourceClipName;
    OfxStatus answer = kOfxStatOK;
    const ProbeScript script([&](const Probe::Call& call) {
        if (call.action != kFnOfxImageEffectActionGetTransform) return kOfxStatReplyDefault;
        call.setStrings(call.outArgs, kOfxPropName, {clipName.c_str()});
        // The nine numbers go out in the order in which Matrix3x3 takes them. With 5 and 7 in
        // third and sixth place and zeros in seventh and eighth, a transposed copy would fail the
        // comparison below.
        call.setDoubles(call.outArgs, kFnOfxPropMatrix2D, {1, 0, 5, 0, 1, 7, 0, 0, 1});
        return answer;
    });
    auto& ramp = add<RampEffect>();
    const auto effect = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
    EffectInstancePtr input;
    Transform::Matrix3x3 matrix;
    EXPECT_EQ(effect->getTransform(1., RenderScale(1.), false, ViewIdx(0), &input, &matrix), eStatusOK);
    EXPECT_EQ(input.get(), &ramp);
    EXPECT_EQ(matrix, Transform::Matrix3x3(1, 0, 5, 0, 1, 7, 0, 0, 1));

    struct Case {
        OfxStatus status;
        const char* clip;
        StatusEnum expected;
    };
    // A default reply must stay distinct from a failure, so that the caller can tell a plug-in
    // with no transform to give from one that went wrong. The last case fails on its clip name
    // alone, for the plug-in itself answers OK.
    const Case cases[] = {{kOfxStatReplyDefault, kOfxImageEffectSimpleSourceClipName, eStatusReplyDefault},
                          {kOfxStatErrUnsupported, kOfxImageEffectSimpleSourceClipName, eStatusFailed},
                          {kOfxStatOK, "Nowhere", eStatusFailed}};
    for (const Case& c : cases) {
        answer = c.status;
        clipName = c.clip;
        Transform::Matrix3x3 untouched;
        EXPECT_EQ(effect->getTransform(1., RenderScale(1.), false, ViewIdx(0), &input, &untouched), c.expected)
            << c.status << " " << c.clip;
        // The script fills in the matrix whatever it answers, so an identity here shows that the
        // host dropped those values. Nothing is asked of the matrix in the "Nowhere" case, where
        // the status was OK.
        if (c.status != kOfxStatOK) {
            EXPECT_TRUE(untouched.isIdentity());
        }
    }
}

// Cancelling a thread on Linux unwinds its stack much as an exception does. Host code between
// getTransform and the plug-in must let that pass: a noexcept boundary, or a catch-all that does
// not rethrow, would end the whole process.
TEST_F(OfxCapabilities, AThreadCancelledWhileThePlugInGivesATransformUnwinds) {
    std::atomic<bool> entered{false};
    const ProbeScript script([&](const Probe::Call& call) {
        if (call.action != kFnOfxImageEffectActionGetTransform) return kOfxStatReplyDefault;
        // Raised before the wait, so the main thread cancels only once the host's frames are on
        // the stack. A cancel that lands before pause is reached stays pending and acts there,
        // pause being a cancellation point.
        entered = true;
        // pause returns after a handled signal, hence the loop; only cancellation leaves it.
        for (;;) ::pause();
        return kOfxStatOK;
    });
    auto& ramp = add<RampEffect>();
    const auto effect = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
    // A plain bool is enough, because the main thread reads it only after the join. It stays false
    // when the unwinding skips the assignment that follows getTransform.
    bool returned = false;
    std::thread stalled([&] {
        EffectInstancePtr input;
        Transform::Matrix3x3 matrix;
        effect->getTransform(1., RenderScale(1.), false, ViewIdx(0), &input, &matrix);
        returned = true;
    });
    while (!entered) std::this_thread::yield();
    ::pthread_cancel(stalled.native_handle());
    stalled.join();
    EXPECT_FALSE(returned);
}

TEST_F(OfxCapabilities, PassThroughKeepsAFractionalTimeAndOnlyOKOrDefaultSucceed) {
    OfxStatus answer = kOfxStatOK;
    const ProbeScript script([&](const Probe::Call& call) {
        if (call.action != kFnOfxImageEffectActionGetClipComponents) return kOfxStatReplyDefault;
        call.setStrings(call.outArgs, kFnOfxImageEffectPropPassThroughClip, {kOfxImageEffectSimpleSourceClipName});
        call.setDoubles(call.outArgs, kFnOfxImageEffectPropPassThroughTime, {12.7});
        // The two literals join into one property name, the prefix followed by the clip's name, so
        // needed planes are given clip by clip.
        call.setStrings(call.outArgs, kFnOfxNeededCompPrefix "Output", {kFnOfxImagePlaneColour});
        return answer;
    });
    auto& ramp = add<RampEffect>();
    const auto effect = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
    NeededComponentsMap planes;
    // The starting values are ones that the script never gives, so a write by the host shows. The
    // plug-in's 12.7 must arrive unrounded, and the source clip's name must arrive as input index
    // 0.
    double time = -1;
    ViewIdx view(3);
    int input = -7;
    effect->getComponentsNeededAndProduced(10., ViewIdx(0), &planes, &time, &view, &input);
    EXPECT_EQ(time, 12.7);
    EXPECT_EQ(input, 0);
    // The output's planes are filed under key -1, while inputs count from 0. Testing the count
    // first matters, since operator[] would quietly create a missing entry.
    ASSERT_EQ(planes.count(-1), 1u);
    EXPECT_EQ(planes[-1].size(), 1u);

    // The script still sets clip, time and planes before it returns the error, so the host has
    // values at hand and must ignore them. Time and input are reset because the first call left
    // 12.7 and 0 in them.
    answer = kOfxStatErrUnsupported;
    time = -1;
    input = -7;
    effect->getComponentsNeededAndProduced(10., ViewIdx(0), &planes, &time, &view, &input);
    EXPECT_EQ(time, -1) << "a failure writes nothing";
    EXPECT_EQ(input, -7);
}

TEST_F(OfxCapabilities, OpenGLContextsSucceedOnlyWhenThePlugInSaysSo) {
    // Only the address counts: it is handed over as the plug-in's context data and the integer is
    // never read.
    static int pluginData = 0;
    OfxStatus answer = kOfxStatOK;
    const ProbeScript script([&](const Probe::Call& call) {
        if (call.action != kOfxActionOpenGLContextAttached) return kOfxStatReplyDefault;
        call.props().propSetPointer(call.outArgs, kOmbrixOfxImageEffectPropOpenGLContextData, 0, &pluginData);
        return answer;
    });
    auto& ramp = add<RampEffect>();
    const auto effect = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
    struct Case {
        OfxStatus status;
        StatusEnum expected;
    };
    // Running out of memory keeps a status of its own, whereas the other errors listed all become
    // eStatusFailed.
    const Case cases[] = {{kOfxStatOK, eStatusOK},
                          {kOfxStatReplyDefault, eStatusReplyDefault},
                          {kOfxStatErrMemory, eStatusOutOfMemory},
                          {kOfxStatErrUnsupported, eStatusFailed},
                          {kOfxStatErrFatal, eStatusFailed},
                          {kOfxStatErrBadHandle, eStatusFailed}};
    for (const Case& c : cases) {
        answer = c.status;
        OpenGLContextEffectDataPtr data;
        EXPECT_EQ(effect->attachOpenGLContext(&data), c.expected) << c.status;
        // The data object must exist whatever the status, so a caller cannot take a non-null
        // pointer as a sign of success.
        EXPECT_TRUE(data);
    }
    EXPECT_TRUE(effect->supportsConcurrentOpenGLRenders()) << "the plug-in keeps data for each context";
}

TEST_F(OfxCapabilities, AcceptsThePlanesAndDepthsThatThePlugInDeclares) {
    const ProbeScript script([](const Probe::Call& call) {
        if (call.action == kOfxActionDescribe) {
            call.describeFilter("Planes");
            // The unknown depth in the middle must be skipped without losing the one after it:
            // three names go in, and byte and float come out in that order.
            call.setStrings(call.effectProps(), kOfxImageEffectPropSupportedPixelDepths,
                            {kOfxBitDepthByte, "OfxBitDepthNonsense", kOfxBitDepthFloat});
            return kOfxStatOK;
        }
        if (call.action == kOfxImageEffectActionDescribeInContext) {
            call.setStrings(call.defineClip(kOfxImageEffectSimpleSourceClipName),
                            kOfxImageEffectPropSupportedComponents,
                            {kOfxImageComponentRGBA, kOfxImageComponentAlpha, kFnOfxImageComponentMotionVectors});
            call.defineClip(kOfxImageEffectOutputClipName);
            return kOfxStatOK;
        }
        return kOfxStatReplyDefault;
    });
    auto& ramp = add<RampEffect>();
    const auto effect = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
    PlaneList planes;
    effect->addAcceptedComponents(0, &planes);
    // The planes keep the order in which the clip declared them, which is why they can be checked
    // by position: RGBA with four channels, alpha with one, then the motion vectors.
    ASSERT_EQ(planes.size(), 3u);
    EXPECT_EQ(planes.front().getNumComponents(), 4);
    EXPECT_EQ(std::next(planes.begin())->getNumComponents(), 1);
    EXPECT_TRUE(planes.back().isColorPlane()) << "motion vectors are offered as a colour plane";
    std::list<ImageBitDepthEnum> depths;
    effect->addSupportedBitDepth(&depths);
    EXPECT_EQ(depths, (std::list<ImageBitDepthEnum>{eImageBitDepthByte, eImageBitDepthFloat}));
}

TEST_F(OfxCapabilities, AnUnconnectedClipReportsTheProjectsStream) {
    const NodePtr node = addOfx(kProbeScriptedId);
    // The pointer is fetched once and used throughout, so the same clip object has to follow the
    // connection made later in the test.
    OfxClipInstance* clip = ofxOf(node)->getClipCorrespondingToInput(0);
    ASSERT_TRUE(clip);
    EXPECT_FALSE(clip->getConnected());
    EXPECT_EQ(clip->getUnmappedComponents(), kOfxImageComponentRGBA);
    // The plug-in holds the text it was given; asking again must not take it away.
    const char* components = clip->getUnmappedComponents().c_str();
    clip->getUnmappedComponents();
    EXPECT_STREQ(components, kOfxImageComponentRGBA);
    EXPECT_EQ(clip->getPremult(), kOfxImageAlphaPremultiplied);
    EXPECT_EQ(clip->getFieldOrder(), kOfxFieldNone);
    const OfxRectD rod = clip->getRegionOfDefinition(1.);
    EXPECT_EQ(rod.x2 - rod.x1, 0);
    EXPECT_EQ(clip->getInputNb(), 0);

    auto& ramp = add<RampEffect>();
    ASSERT_TRUE(node->connectInput(ramp.getNode(), 0));
    EXPECT_TRUE(clip->getConnected());
    const OfxRectD connected = clip->getRegionOfDefinition(1.);
    // The region now comes from the connected ramp, 64 by 48, in place of the empty one above.
    EXPECT_EQ(connected.x2, 64);
    EXPECT_EQ(connected.y2, 48);

    // Outside any action each request gets an image of its own; a time that is no time gets none.
    OFX::Host::ImageEffect::Image* first = clip->getImage(1., nullptr);
    OFX::Host::ImageEffect::Image* second = clip->getImage(1., nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // Each successful getImage leaves the caller with a reference to give back, so two requests
    // need two releases.
    first->releaseReference();
    second->releaseReference();
    EXPECT_EQ(clip->getImage(std::numeric_limits<double>::quiet_NaN(), nullptr), nullptr);
    auto* output =
        dynamic_cast<OfxClipInstance*>(ofxOf(node)->effectInstance()->getClip(kOfxImageEffectOutputClipName));
    ASSERT_TRUE(output);
    EXPECT_EQ(output->getImage(1., nullptr), nullptr) << "the output exists only while the node renders";

    // The planes that the output offers, the project's among them, counted and then read one name at a time, as a
    // plug-in does.
    const int present = output->getDimension(kFnOfxImageEffectClipPropPlanesPresent);
    // With fewer than two planes the loop below could not show that reading one name leaves an
    // earlier one intact.
    ASSERT_GE(present, 2);
    // This copy owns its strings and serves as the reference, while the pointers gathered in the
    // loop point into the clip's own list.
    const std::vector<std::string> planeNames = output->getComponentsPresent();
    EXPECT_EQ(planeNames.front(), kFnOfxImagePlaneColour);
    std::vector<const char*> read;
    for (int i = 0; i < present; ++i) {
        // Asking for the count again between reads is deliberate: neither query may rebuild the
        // list in a way that invalidates the pointers already collected. They are compared only
        // after the last read, when such damage would show.
        EXPECT_EQ(output->getDimension(kFnOfxImageEffectClipPropPlanesPresent), present);
        read.push_back(output->getComponentsPresent()[std::size_t(i)].c_str());
    }
    for (int i = 0; i < present; ++i) EXPECT_STREQ(read[std::size_t(i)], planeNames[std::size_t(i)].c_str()) << i;
}

// The script renders by asking the plane suite for both images by plane name and writing twice the
// source. Finding the ramp doubled in the result therefore proves the reading and the writing at
// once.
TEST_F(OfxCapabilities, AMultiPlanarPlugInReadsAndWritesPlanesByName) {
    const ProbeScript script([](const Probe::Call& call) {
        if (call.action == kOfxActionDescribe) {
            call.describeFilter("Planes");
            call.props().propSetInt(call.effectProps(), kFnOfxImageEffectPropMultiPlanar, 0, 1);
            return kOfxStatOK;
        }
        if (call.action != kOfxImageEffectActionRender) return kOfxStatReplyDefault;
        const auto& planes = call.suite<FnOfxImageEffectPlaneSuiteV2>(kFnOfxImageEffectPlaneSuite, 2);
        const double time = call.getDouble(call.inArgs, kOfxPropTime);
        OfxPropertySetHandle source = nullptr;
        OfxPropertySetHandle output = nullptr;
        planes.clipGetImagePlane(call.clip(kOfxImageEffectSimpleSourceClipName), time, -1, kFnOfxImagePlaneColour,
                                 nullptr, &source);
        planes.clipGetImagePlane(call.clip(kOfxImageEffectOutputClipName), time, -1, kFnOfxImagePlaneColour, nullptr,
                                 &output);
        if (!source || !output) return kOfxStatFailed;
        OfxRectI in{};
        OfxRectI out{};
        // Four integers are written from x1 onwards, which relies on OfxRectI holding x1, y1, x2
        // and y2 in a row.
        call.props().propGetIntN(source, kOfxImagePropBounds, 4, &in.x1);
        call.props().propGetIntN(output, kOfxImagePropBounds, 4, &out.x1);
        const int inRow = call.getInt(source, kOfxImagePropRowBytes);
        const int outRow = call.getInt(output, kOfxImagePropRowBytes);
        const auto* inData = static_cast<const char*>(call.getPointer(source, kOfxImagePropData));
        auto* outData = static_cast<char*>(call.getPointer(output, kOfxImagePropData));
        for (int y = out.y1; y < out.y2; ++y) {
            for (int x = out.x1; x < out.x2; ++x) {
                // Each image is addressed from its own bounds and row length, as the two may
                // differ. Row lengths are in bytes, so the step is taken on a char pointer before
                // the cast. With in.x1 and in.y1 at 0, pixel (3, 2) lies two rows down and 12
                // floats along.
                const auto* from = reinterpret_cast<const float*>(inData + (y - in.y1) * inRow) + 4 * (x - in.x1);
                auto* to = reinterpret_cast<float*>(outData + (y - out.y1) * outRow) + 4 * (x - out.x1);
                for (int c = 0; c < 4; ++c) to[c] = 2 * from[c];
            }
        }
        call.effects().clipReleaseImage(source);
        call.effects().clipReleaseImage(output);
        return kOfxStatOK;
    });
    // The multi-planar flag is part of the description, so the cached plug-ins are dropped and the
    // application restarted with the script in place, before any node is added.
    OfxHost::clearPluginsLoadedCache();
    ASSERT_TRUE(restart({"--no-settings"}));
    auto& ramp = add<RampEffect>();
    const auto effect = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
    ASSERT_TRUE(effect->isMultiPlanar());
    const RectI roi(0, 0, 16, 8);
    EXPECT_TRUE(hasPixels(renderFrame(*effect, Frame(roi)).image(), roi, rampTimes(2.f)));
}

TEST_F(OfxCapabilities, APlugInThatIsNotMultiPlanarGetsNoImageOfAnotherChannelCount) {
    // Described with the clip's four channels, a two-channel plane would be read or written past its end.
    const ImagePlaneDesc custom("custom", "", "", {"U", "V"});
    const std::string planeName = ImagePlaneDesc::mapPlaneToOFXPlaneString(custom);
    // Starts at -1 so that a render that never reached the plug-in cannot pass for a refusal. The
    // script stores 1 for a source image, 2 for an output image, 3 for both, and 0 when both were
    // refused.
    std::atomic<int> handedOut{-1};
    const ProbeScript script([&](const Probe::Call& call) {
        if (call.action != kOfxImageEffectActionRender) return kOfxStatReplyDefault;
        const auto& planes = call.suite<FnOfxImageEffectPlaneSuiteV2>(kFnOfxImageEffectPlaneSuite, 2);
        const double time = call.getDouble(call.inArgs, kOfxPropTime);
        OfxPropertySetHandle source = nullptr;
        planes.clipGetImagePlane(call.clip(kOfxImageEffectSimpleSourceClipName), time, -1, planeName.c_str(), nullptr,
                                 &source);
        OfxPropertySetHandle output = nullptr;
        planes.clipGetImagePlane(call.clip(kOfxImageEffectOutputClipName), time, -1, planeName.c_str(), nullptr,
                                 &output);
        handedOut = (source ? 1 : 0) + (output ? 2 : 0);
        if (source) call.effects().clipReleaseImage(source);
        if (output) call.effects().clipReleaseImage(output);
        return kOfxStatOK;
    });
    auto& ramp = add<RampEffect>();
    // The ramp is given the custom plane so that the source side does offer it, and a refusal
    // cannot be put down to the plane being absent there.
    ASSERT_TRUE(ramp.getNode()->addUserComponents(custom));
    const auto effect = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
    ASSERT_FALSE(effect->isMultiPlanar());
    renderFrame(*effect, Frame(RectI(0, 0, 16, 8)));
    EXPECT_EQ(handedOut, 0);
}

TEST(OfxClipStrings, MapTheEngineValuesBothWays) {
    EXPECT_EQ(OfxClipInstance::ofxDepthToOmbrixDepth(kOfxBitDepthHalf), eImageBitDepthHalf);
    EXPECT_EQ(OfxClipInstance::ombrixsDepthToOfxDepth(eImageBitDepthHalf), kOfxBitDepthHalf);
    // Unknown names are handled differently by each conversion: a depth gives None unless the
    // second argument asks for an exception, a premultiplication falls back to premultiplied, and
    // a field order always throws.
    EXPECT_EQ(OfxClipInstance::ofxDepthToOmbrixDepth("Deep"), eImageBitDepthNone);
    try {
        OfxClipInstance::ofxDepthToOmbrixDepth("Deep", true);
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        // The message begins with the rejected text. This is a runtime_error, whereas the field
        // order conversion throws invalid_argument, a logic_error, so one handler for either type
        // does not catch both.
        EXPECT_STREQ(error.what(), "Deep: unsupported bitdepth");
    }
    EXPECT_EQ(OfxClipInstance::ofxPremultToOmbrixPremult("whatever"), eImagePremultiplicationPremultiplied);
    EXPECT_THROW(OfxClipInstance::ofxFieldingToOmbrixFielding("Sideways"), std::invalid_argument);
    EXPECT_EQ(OfxClipInstance::ofxFieldingToOmbrixFielding(kOfxFieldUpper), eImageFieldingOrderUpperFirst);
}

TEST(OfxCursors, AreKnownByTheirExactNames) {
    CursorEnum cursor = eCursorArrow;
    EXPECT_TRUE(OfxImageEffectInstance::ofxCursorToOmbrixCursor("kOmbrixOfxBlankCursor", &cursor));
    EXPECT_EQ(cursor, eCursorBlank);
    // Without its leading k the name is not recognised, and a miss must leave the cursor alone: it
    // still holds the blank one from the call before.
    EXPECT_FALSE(OfxImageEffectInstance::ofxCursorToOmbrixCursor("OmbrixOfxBlankCursor", &cursor));
    EXPECT_EQ(cursor, eCursorBlank);
}

}  // namespace
}  // namespace Ombrix::Test
