/*
 * Renders short node chains and compares the returned planes pixel by pixel with values worked out
 * from a known ramp. LayeredRamp supplies a color, a depth and a normals plane with distinct
 * values, so a plane delivered under the wrong name shows up as a wrong number. Evasive lets a
 * test script the identity answer, which steers the render to an input, to another time or back to
 * the effect. Many cases run both with and without the request pass, since both paths have to
 * reach the same image. Render counts tell a cached result from a rendered one.
 */
#include <cmath>

#include "tests/engine/render/Effects.h"

namespace Ombrix::Test {
namespace {

using Planes = RenderTest;
using Identity = RenderTest;

// One channel for depth and three for normals, so the component count also tells the planes apart.
// The tests use these constants as keys into the returned map.
const ImagePlaneDesc kDepth("depth", "", "", {"Z"});
const ImagePlaneDesc kNormals("normals", "", "", {"X", "Y", "Z"});

// The coordinates and the channel are ignored, so hasPixels can check a whole plane against one
// number.
TestEffect::Shader constant(float value) {
    return [value](int, int, int) { return value; };
}

/// The ramp, with a depth of 7 and normals of 3.
class LayeredRamp : public RampEffect {
public:
    // Caching lets a later request for the same frame be served without a render. The tests that
    // count the renders of this source depend on it.
    explicit LayeredRamp(const NodePtr& node) : RampEffect(node, "LayeredRamp") { cachesOutput = true; }

    bool isMultiPlanar() const override { return true; }
    void addAcceptedComponents(int, PlaneList* planes) override {
        // Color is accepted with four, three or one component; the one-component entry matches the
        // alpha plane that a test below requests.
        for (const int count : {4, 3, 1}) planes->push_back(ImagePlaneDesc::mapNCompsToColorPlane(count));
    }
    // Key -1 holds what the effect itself produces, as opposed to its inputs, which count from 0.
    // Just the two extra layers are listed here, yet the tests also get color from this effect.
    void getComponentsNeededAndProduced(double, ViewIdx, NeededComponentsMap* planes, double*, ViewIdx*,
                                        int*) override {
        (*planes)[-1] = {kDepth, kNormals};
    }
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc& plane) override {
        // Color goes to the ramp of the base class. Among the other planes depth gets 7 and
        // whatever remains gets 3, which is what the tests expect of normals.
        return plane.isColorPlane() ? RampEffect::makeShader(args, plane) : constant(plane == kDepth ? 7 : 3);
    }
};

// The roi is in pixels of the given mip map level, so a request at level 1 passes the halved
// rectangle (0, 0, 32, 24) along with the level. By default the whole ramp is asked for at full
// scale.
Frame framePlanes(PlaneList planes, const RectI& roi = kWholeRamp, unsigned level = 0) {
    Frame frame(roi, level);
    frame.args.requestedPlanes = std::move(planes);
    return frame;
}

TEST_F(Planes, EachPlaneArrivesUnderItsOwnNameThroughFiltersAndIdentities) {
    const ImagePlaneDesc& rgba = ImagePlaneDesc::getRGBAComponents();
    for (const bool disabled : {false, true}) {
        // The gain multiplies color by 2 and hands the other layers on. Disabled, it becomes an
        // identity and the same planes must arrive with color times 1.
        auto& gain = addGain(add<LayeredRamp>(), 2.);
        gain.getNode()->setNodeDisabled(disabled);
        const ImagePlaneDesc unknown("unknown", "", "", {"U"});
        const PlaneImagesMap planes = renderFrame(gain, framePlanes({rgba, unknown, kNormals, kDepth})).planes;
        // Four planes are requested and three come back: the one nobody produces gets no entry in
        // the map and does not fail the render.
        ASSERT_EQ(planes.size(), 3u);
        EXPECT_TRUE(hasPixels(planes.at(rgba), kWholeRamp, rampTimes(disabled ? 1 : 2)));
        // Depth stays 7 rather than 14 because the gain works on the color plane alone here.
        EXPECT_TRUE(hasPixels(planes.at(kDepth), kWholeRamp, constant(7)));
        EXPECT_TRUE(hasPixels(planes.at(kNormals), kWholeRamp, constant(3)));
        EXPECT_EQ(planes.at(kNormals)->getComponentsCount(), 3);
    }
}

TEST_F(Planes, APassThroughPlaneWithoutImageDoesNotDropTheOthers) {
    auto& shift = add<ShiftEffect>({&add<LayeredRamp>()});
    // Color at x 100 to 110 is fetched from x 0 to 10 of the ramp. Depth passes through without
    // the shift and has no image in this region, so color is the single plane left.
    shift.amount()->setValue(100.);
    const RectI roi(100, 0, 110, 10);
    const Rendered rendered = renderFrame(shift, framePlanes({kDepth, ImagePlaneDesc::getRGBAComponents()}, roi));
    EXPECT_EQ(rendered.planes.size(), 1u);
    EXPECT_TRUE(hasPixels(rendered.image(), roi, shiftedRamp(100)));
}

TEST_F(Planes, ACachedPlaneIsHandedOverLikeARenderedOne) {
    auto& ramp = add<LayeredRamp>();
    // Without render scale support the source renders at full scale, and the request at level 1
    // below has to be met by scaling down.
    ramp.setSupportsRenderScaleMaybe(eSupportsNo);
    // Puts the color plane in the cache at full scale before the hook is set, so the hook sees the
    // second render and not this one.
    renderFrame(ramp);
    ramp.beforeRender = [](const RenderActionArgs& args) {
        // Three planes are requested below, but alpha can be taken from the cached color plane.
        // That leaves depth and normals to render.
        EXPECT_EQ(args.outputPlanes.size(), 2u);
        return eStatusOK;
    };

    const ImagePlaneDesc& alpha = ImagePlaneDesc::getAlphaComponents();
    const RectI half(0, 0, 32, 24);
    const PlaneImagesMap planes = renderFrame(ramp, framePlanes({alpha, kDepth, kNormals}, half, 1)).planes;
    EXPECT_TRUE(hasPixels(planes.at(alpha), half, constant(0.5f)));
    EXPECT_TRUE(hasPixels(planes.at(kDepth), half, constant(7)));
    // The cached plane and the freshly rendered ones must agree on the level. An image still at
    // level 0 would have its pixels read at the wrong places.
    for (const auto& [plane, image] : planes) EXPECT_EQ(image->getMipMapLevel(), 1u);
    // One render filled the cache and one produced the two missing planes together.
    EXPECT_EQ(ramp.renderCount(), 2);
}

TEST_F(Planes, APlaneAllocatedDuringTheRenderKeepsWhatTheEffectWrote) {
    auto& ramp = add<LayeredRamp>();
    // Outside a render there is no frame in progress that the plane could belong to, so the call
    // gives no image.
    EXPECT_FALSE(ramp.allocateImagePlaneAndSetInThreadLocalStorage(kDepth));
    ramp.beforeRender = [&ramp](const RenderActionArgs& args) {
        const ImagePtr buffer = ramp.allocateImagePlaneAndSetInThreadLocalStorage(kDepth);
        // Asking again for the same plane during the render must return the same buffer. A second
        // one would lose what the effect wrote into the first.
        EXPECT_EQ(ramp.allocateImagePlaneAndSetInThreadLocalStorage(kDepth), buffer);
        TestEffect::paint(*buffer, args.roi, constant(7));
        return eStatusOK;
    };
    renderFrame(ramp);
    EXPECT_TRUE(hasPixels(renderFrame(ramp, framePlanes({kDepth})).image(), kWholeRamp, constant(7)));
    // The painted 7 is also what makeShader gives for depth, so the pixels alone cannot tell the
    // two apart. The count of 1 shows that the second request was met from the plane written
    // during the first render.
    EXPECT_EQ(ramp.renderCount(), 1);
}

TEST_F(Planes, AllPlanesModeProcessesEachRequestedPlane) {
    // Writes the number of components of the plane being rendered as its pixel value, so the image
    // itself records which plane the effect was called for.
    class PlaneCounter : public GainEffect {
    public:
        explicit PlaneCounter(const NodePtr& node) : GainEffect(node, "PlaneCounter") {}
        Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc& plane) override {
            // In this mode the planes are rendered one per action, so the effect never sees depth
            // and color together.
            EXPECT_EQ(args.outputPlanes.size(), 1u);
            return constant(static_cast<float>(plane.getNumComponents()));
        }
    };
    auto& effect = add<PlaneCounter>({&add<LayeredRamp>()});
    // With the knob on, depth goes through the effect and becomes 1. A plain gain would have
    // passed on the 7 of the source.
    knobOf<KnobBool>(effect, "processAllPlanes").setValue(true);
    const PlaneImagesMap planes =
        renderFrame(effect, framePlanes({kDepth, ImagePlaneDesc::getRGBAComponents()})).planes;
    EXPECT_TRUE(hasPixels(planes.at(kDepth), kWholeRamp, constant(1)));
    EXPECT_TRUE(hasPixels(planes.at(ImagePlaneDesc::getRGBAComponents()), kWholeRamp, constant(4)));
}

// A gain whose identity answer and view invariance are set from the test. When the hook is empty
// or returns false, it renders as an ordinary gain, so the factor in the pixels tells whether the
// identity was followed.
class Evasive : public GainEffect {
public:
    explicit Evasive(const NodePtr& node) : GainEffect(node, "Evasive") {}

    std::function<bool(double time, const RectI& window, double* inputTime, int* inputNb)> identity;
    ViewInvarianceEnum invariance = eViewInvarianceAllViewsDiffer;

    bool isIdentity(double time, const RenderScale&, const RectI& window, ViewIdx, double* inputTime, ViewIdx*,
                    int* inputNb) override {
        // Calling an empty std::function throws, hence the check first. The output pointers go to
        // the hook as they are, so a hook that leaves one alone keeps the value the caller put
        // there.
        return identity && identity(time, window, inputTime, inputNb);
    }
    ViewInvarianceEnum isViewInvariant() const override { return invariance; }
};

TEST_F(Identity, LeadsToAnotherTimeOfTheInputOrOfTheEffectItself) {
    for (const int target : {0, kIdentityOfSelf}) {
        auto& animated = addGain(add<RampEffect>(), 1.);
        // The gain is 1 at time 1 and 4 at time 5, so the factor in the result reveals the time at
        // which the input was rendered.
        animated.amount()->setValueAtTime(1., 1.);
        animated.amount()->setValueAtTime(5., 4.);
        auto& hold = add<Evasive>({&animated});
        hold.identity = [target](double time, const RectI&, double* inputTime, int* inputNb) {
            *inputTime = 5.;
            *inputNb = target;
            // At time 5 the hook says no, which ends the walk. Going to input 0 skips the factor
            // of this effect and gives 4; going to the effect itself at time 5 applies it and
            // gives 4 * 2 = 8.
            return time != 5.;
        };
        hold.amount()->setValue(2.);
        EXPECT_TRUE(hasPixels(renderFrame(hold).image(), kWholeRamp, rampTimes(target == 0 ? 4 : 8)));
    }
}

TEST_F(Identity, OfItselfAtTheSameTimeEndsRatherThanLoops) {
    auto& effect = add<Evasive>({&add<RampEffect>()});
    // The comma operator stores the input number and then returns true. The time is not written,
    // so the effect points back at the very frame being asked for.
    effect.identity = [](double, const RectI&, double*, int* inputNb) { return *inputNb = kIdentityOfSelf, true; };
    effect.amount()->setValue(2.);
    Frame frame;
    EXPECT_EQ(renderFrame(effect, frame).result, eRenderRoIResultFailed);
    // With the request pass the render reports failure. Without it the requirement checked is that
    // no plane comes back.
    frame.withRequestPass = false;
    EXPECT_TRUE(renderFrame(effect, frame).planes.empty());
}

TEST_F(Identity, OfItselfOneFrameAtATimeReachesAFarFrame) {
    // Starting from time 1 this takes 3000 steps of one frame, so the walk must cope with a long
    // chain and not mistake it for an endless one.
    constexpr double kHeld = 3001.;
    for (const bool withRequestPass : {true, false}) {
        SCOPED_TRACE(withRequestPass ? "after a pass" : "without a pass");
        auto& hold = add<Evasive>({&add<RampEffect>()});
        hold.amount()->setValueAtTime(1., 1.);
        // The gain rises from 1 to 3 along the way, so ramp times 3 shows that the walk arrived at
        // the held frame and did not stop short.
        hold.amount()->setValueAtTime(kHeld, 3.);
        hold.identity = [](double time, const RectI&, double* inputTime, int* inputNb) {
            *inputTime = time + 1.;
            *inputNb = kIdentityOfSelf;
            // At the held time the hook has already written a later time and the effect as target,
            // yet returns false. Those outputs must then be ignored.
            return time < kHeld;
        };
        Frame frame;
        frame.withRequestPass = withRequestPass;
        const Rendered rendered = renderFrame(hold, frame);
        EXPECT_EQ(rendered.result, eRenderRoIResultOk);
        EXPECT_TRUE(hasPixels(rendered.image(), kWholeRamp, rampTimes(3)));
        EXPECT_FALSE(hold.getNode()->hasPersistentMessage());
    }
}

TEST_F(Identity, OfItselfThatNeverReachesAnImageFailsWithAMessage) {
    // The first lead never visits a time twice, so remembering visited times would not end it. The
    // second alternates between 1 and 2 and never settles.
    const std::map<std::string, std::function<double(double)>> leads = {
        {"always later", [](double time) { return time + 1.; }},
        {"back and forth", [](double time) { return time == 1. ? 2. : 1.; }},
    };
    for (const auto& [name, next] : leads) {
        for (const bool withRequestPass : {true, false}) {
            SCOPED_TRACE(name + (withRequestPass ? " after a pass" : " without a pass"));
            auto& effect = add<Evasive>({&add<RampEffect>()});
            // A name from a structured binding cannot be captured directly before C++20, hence the
            // init capture. It refers into the map, which outlives the render.
            effect.identity = [&next = next](double time, const RectI&, double* inputTime, int* inputNb) {
                *inputTime = next(time);
                *inputNb = kIdentityOfSelf;
                return true;
            };
            Frame frame;
            frame.withRequestPass = withRequestPass;
            EXPECT_EQ(renderFrame(effect, frame).result, eRenderRoIResultFailed);
            // The failure must unwind its own bookkeeping, otherwise later renders of this effect
            // would start at a raised level.
            EXPECT_EQ(effect.getRecursionLevel(), 0);
            QString message;
            int type = -1;
            effect.getNode()->getPersistentMessage(&message, &type, false);
            EXPECT_EQ(type, eMessageTypeError);
            EXPECT_TRUE(message.contains(QStringLiteral("itself"))) << message.toStdString();
        }
    }
}

TEST_F(Identity, OfAnEffectWithoutRenderScaleIsAskedAtFullScaleForAReducedRender) {
    for (const bool withRequestPass : {true, false}) {
        SCOPED_TRACE(withRequestPass ? "after a pass" : "without a pass");
        auto& effect = add<Evasive>({&add<RampEffect>()});
        effect.setSupportsRenderScaleMaybe(eSupportsNo);
        effect.amount()->setValue(2.);
        int asked = 0;
        effect.identity = [&asked](double, const RectI& window, double*, int*) {
            // Counted so that the check after the render can prove the hook ran. Without it the
            // window test below could pass by never being reached.
            ++asked;
            // Pixels of the whole image at full scale; a plug-in would throw at any other scale.
            if (window != kWholeRamp) throw std::logic_error("asked at a reduced scale");
            return false;
        };
        Frame frame({0, 0, 32, 24}, 1);
        frame.withRequestPass = withRequestPass;
        const Rendered rendered = renderFrame(effect, frame);
        EXPECT_EQ(rendered.result, eRenderRoIResultOk);
        EXPECT_GT(asked, 0);
        ASSERT_TRUE(rendered.image());
        EXPECT_EQ(rendered.image()->getMipMapLevel(), 1u);
        EXPECT_TRUE(hasPixels(rendered.image(), {0, 0, 32, 24}, [](int x, int y, int c) {
            // The expected value is the ramp as sampled at level 1, times the gain of 2. The
            // effect is thus asked and rendered at full scale, but the result is still the reduced
            // one.
            return 2 * RampEffect::valueAt(x, y, c, 1);
        }));
    }
}

TEST_F(Identity, AtATimeThatIsNoNumberIsNoIdentity) {
    // NaN compares unequal even to itself, so a plain comparison of times cannot catch it. The
    // infinities are ordinary to compare but are no frame either.
    for (const double inputTime : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        for (const bool withRequestPass : {true, false}) {
            SCOPED_TRACE(testing::Message() << inputTime << (withRequestPass ? " after" : " without") << " a pass");
            auto& effect = add<Evasive>({&add<RampEffect>()});
            effect.identity = [inputTime](double, const RectI&, double* time, int* inputNb) {
                *time = inputTime;
                *inputNb = kIdentityOfSelf;
                return true;
            };
            effect.amount()->setValue(2.);
            Frame frame;
            frame.withRequestPass = withRequestPass;
            // The hook insists on an identity for as long as it is asked, but the answer is
            // dropped and the effect renders itself, giving times 2 rather than a failure.
            EXPECT_TRUE(hasPixels(renderFrame(effect, frame).image(), kWholeRamp, rampTimes(2)));
        }
    }
}

TEST_F(Identity, OverOneWindowSaysNothingAboutTheOthers) {
    auto& effect = add<Evasive>({&add<RampEffect>()});
    // An identity for windows that end at x 10 or before, and a normal render for wider ones.
    effect.identity = [](double, const RectI& window, double*, int* inputNb) { return *inputNb = 0, window.x2 <= 10; };
    effect.amount()->setValue(2.);

    double time = 0.;
    ViewIdx view;
    int inputNb = -1;
    EXPECT_TRUE(effect.isIdentity_public(true, effect.getHash(), 1., {}, {0, 0, 10, 10}, view, &time, &view, &inputNb));
    // The narrow window is answered as an identity twice before the whole ramp is requested. If
    // that answer were reused by hash and time without the window, the full image would come back
    // times 1 instead of 2.
    renderFrame(effect, RectI(0, 0, 10, 10));
    EXPECT_TRUE(hasPixels(renderFrame(effect).image(), kWholeRamp, rampTimes(2)));
}

TEST_F(Identity, ThroughAChannelSelectorTheChosenLayerArrivesAsTheOutputAndOtherPlanesStay) {
    class Selecting : public Evasive {
    public:
        explicit Selecting(const NodePtr& node) : Evasive(node) {}
        std::string getPluginID() const override { return "test.Selecting"; }
        bool getCreateChannelSelectorKnob() const override { return true; }
    };
    auto& effect = add<Selecting>({&add<LayeredRamp>()});
    effect.identity = [](double, const RectI&, double*, int* inputNb) { return *inputNb = 0, true; };
    const NodePtr node = effect.getNode();
    // The menu must list the layers of the source before one of them can be chosen by its id.
    node->refreshChannelSelectors();
    const KnobChoicePtr selector = node->getChannelSelectorKnob(0);
    ASSERT_TRUE(selector);
    selector->setValueFromID(kNormals.getPlaneOption().id);

    const ImagePlaneDesc& rgba = ImagePlaneDesc::getRGBAComponents();
    // Depth is asked for before and after color, because redirecting the color request to the
    // chosen layer must not depend on its place in the list.
    for (const PlaneList& requested : {PlaneList{rgba}, PlaneList{kDepth, rgba}, PlaneList{rgba, kDepth}}) {
        const PlaneImagesMap planes = renderFrame(effect, framePlanes(requested)).planes;
        ASSERT_EQ(planes.size(), requested.size());
        EXPECT_EQ(planes.at(rgba)->getComponentsCount(), 4);
        // The three channels of the normals layer land in red, green and blue with their value 3.
        // The layer has no fourth channel, so alpha is filled with 1.
        EXPECT_TRUE(hasPixels(planes.at(rgba), kWholeRamp, [](int, int, int c) { return c == 3 ? 1.f : 3.f; }));
        if (requested.size() == 2) {
            EXPECT_EQ(planes.at(kDepth)->getComponentsCount(), 1);
            EXPECT_TRUE(hasPixels(planes.at(kDepth), kWholeRamp, constant(7)));
        }
    }
}

TEST_F(Planes, LayersThatAppearUpstreamReachTheMenusBelowNodesThatPassThemOn) {
    // The gains keep their metadata when their source gains layers; the menu further down must see the layers anyway.
    class Selecting : public GainEffect {
    public:
        explicit Selecting(const NodePtr& node) : GainEffect(node) {}
        std::string getPluginID() const override { return "test.SelectingGain"; }
        bool getCreateChannelSelectorKnob() const override { return true; }
    };
    auto& first = addGain(add<RampEffect>(), 2.);
    auto& selecting = add<Selecting>({&addGain(first, 2.)});
    const KnobChoicePtr selector = selecting.getNode()->getChannelSelectorKnob(0);
    ASSERT_TRUE(selector);
    // Reads the entries anew on each call, since the menu is expected to change as the source is
    // swapped.
    const auto offers = [&](const ImagePlaneDesc& plane) {
        const std::vector<ChoiceOption> entries = selector->getEntries_mt_safe();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const ChoiceOption& entry) { return entry.id == plane.getPlaneOption().id; });
    };
    EXPECT_FALSE(offers(kNormals));

    // The swap happens above two gains, so the change has to travel through both to reach the
    // menu. Putting the plain ramp back must take the layers out again.
    ASSERT_TRUE(first.getNode()->replaceInput(add<LayeredRamp>().getNode(), 0));
    EXPECT_TRUE(offers(kNormals));
    EXPECT_TRUE(offers(kDepth));
    ASSERT_TRUE(first.getNode()->replaceInput(add<RampEffect>().getNode(), 0));
    EXPECT_FALSE(offers(kNormals));
}

TEST_F(Identity, AViewInvariantEffectRendersViewZeroOnly) {
    for (const auto invariance : {eViewInvarianceOnlyPassThroughPlanesDiffer, eViewInvarianceAllViewsIdentical}) {
        auto& effect = add<Evasive>({&add<RampEffect>()});
        effect.cachesOutput = true;
        effect.invariance = invariance;
        Frame right;
        right.args.view = ViewIdx(1);
        // View 1 is requested, but the image is rendered and cached as view 0. The request for the
        // default view that follows finds it there, so the count stays at 1 for either kind of
        // invariance.
        EXPECT_TRUE(hasPixels(renderFrame(effect, right).image(), kWholeRamp, rampTimes(1)));
        renderFrame(effect);
        EXPECT_EQ(effect.renderCount(), 1);
    }
}

}  // namespace
}  // namespace Ombrix::Test
