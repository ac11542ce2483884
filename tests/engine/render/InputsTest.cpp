/*
 * Checks how an effect's inputs reach it: which frames and regions are requested, when transforms
 * are passed on instead of rendered, and which arguments each node sees during a frame. Most tests
 * build a tree over a ramp, render it with renderFrame() and look at both the pixels and the
 * number of renders, since a wasted render leaves the pixels right. Several run with and without
 * the request pass, the walk up the tree that gathers what is needed before anything renders. The
 * last two set frame arguments directly and read them back from thread-local data.
 */
#include "engine/effect/EffectImplementation.h"
#include "tests/engine/render/Effects.h"

namespace Ombrix::Test {
namespace {

class Inputs : public RenderTest {
protected:
    ShiftEffect& addShift(const EffectInstance& input, double amount) {
        auto& shift = add<ShiftEffect>({&input});
        shift.amount()->setValue(amount);
        return shift;
    }
};

// The shifts add up to 3 + 4 + 5 = 12 and only the first gain counts. Had the disabled gains been
// applied, the factor would be 2 * 5 * 7 = 70 instead of 2.
TEST_F(Inputs, AChainOfTransformsRendersOnceAndSkipsDisabledNodes) {
    auto& gain = addGain(add<RampEffect>(), 1.);
    auto& disabledAbove = addGain(gain, 5.);
    auto& first = addShift(disabledAbove, 3.);
    auto& disabledBetween = addGain(first, 7.);
    auto& second = addShift(disabledBetween, 4.);
    auto& last = addShift(second, 5.);
    disabledAbove.getNode()->setNodeDisabled(true);
    disabledBetween.getNode()->setNodeDisabled(true);
    gain.amount()->setValue(2.);

    for (const bool withRequestPass : {true, false}) {
        // The ramp now spans 12 to 76. The first window starts at its left edge and the second
        // ends at its right edge, so they read source columns 0 to 8 and 38 to 64.
        Frame frame(withRequestPass ? RectI(12, 0, 20, 8) : RectI(50, 30, 76, 48));
        frame.withRequestPass = withRequestPass;
        EXPECT_TRUE(hasPixels(renderFrame(last, frame).image(), frame.args.roi,
                              [](int x, int y, int c) { return 2 * shiftedRamp(12)(x, y, c); }));
    }
    // The last shift reads through the combined matrix, so the two above it hand over their
    // transforms and produce no image.
    EXPECT_EQ(first.renderCount() + second.renderCount(), 0);
}

TEST_F(Inputs, ATransformThatNamesNoInputIsRendered) {
    auto& first = addShift(add<RampEffect>(), 3.);
    // Without a named input the host cannot tell what the matrix applies to, so this shift has to
    // render and only the one below it may be skipped.
    first.namesItsInput = false;
    const RectI roi(10, 0, 30, 8);
    EXPECT_TRUE(hasPixels(renderFrame(addShift(first, 4.), roi).image(), roi, shiftedRamp(7)));
    EXPECT_EQ(first.renderCount(), 1);
}

TEST_F(Inputs, TwoTransformsOfOneSourceEachGetTheirPixels) {
    class MovingAverage : public AverageEffect {
    public:
        explicit MovingAverage(const NodePtr& node) : AverageEffect(node, "MovingAverage") {}
        // Assigns the list and returns true in one expression: both inputs accept a transform in
        // place of a rendered image.
        bool getInputsHoldingTransform(std::list<int>* inputs) const override { return *inputs = {0, 1}, true; }
        // Fetches one input together with the matrix that was passed down for it and applies that
        // matrix while sampling. Each input must keep its own matrix; sharing one would move both
        // by 2 or both by 22.
        Shader read(int inputNb, const RenderActionArgs& args) {
            std::shared_ptr<Transform::Matrix3x3> matrix;
            const Shader source = readInput(inputNb, args, &matrix);
            return ShiftEffect::shifted(source, matrix);
        }
        Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc&) override {
            return
                [a = read(0, args), b = read(1, args)](int x, int y, int c) { return (a(x, y, c) + b(x, y, c)) / 2; };
        }
    };
    auto& ramp = add<RampEffect>();
    auto& near = addShift(ramp, 2.);
    auto& average = add<MovingAverage>({&near, &addShift(ramp, 22.)});
    const RectI roi(30, 0, 36, 6);
    // Pixel 30 averages source columns 28 and 8, which gives 18, the same as a shift by 12.
    EXPECT_TRUE(hasPixels(renderFrame(average, roi).image(), roi, shiftedRamp(12)));
    EXPECT_EQ(near.renderCount(), 0);
}

// Declares whatever frames and region a test puts in its fields. Its shader never reads an input,
// so renders of the source come from the host preparing what was declared.
class Demanding : public AverageEffect {
public:
    explicit Demanding(const NodePtr& node) : AverageEffect(node, "Demanding") {}

    NeededFramesMap frames;
    std::optional<RectD> region;

    NeededFramesMap getFramesNeeded(double, ViewIdx) override { return frames; }
    void getRegionsOfInterest(double, const RenderScale&, const RectD&, const RectD& window, ViewIdx,
                              InputRoIMap* regions) override {
        (*regions)[getInput(0)] = region.value_or(window);
    }
    Shader makeShader(const RenderActionArgs&, const ImagePlaneDesc&) override { return rampTimes(1); }
};

TEST_F(Inputs, EachInputGetsItsOwnFramesAndAtMostFourOfARange) {
    auto& ramp = add<RampEffect>();
    // Two keys with different values make the ramp depend on time, so its frames are not all one
    // image.
    ramp.amount()->setValueAtTime(1., 1.);
    ramp.amount()->setValueAtTime(99., 99.);
    std::vector<double> times;
    ramp.beforeRender = [&times](const RenderActionArgs& args) { return times.push_back(args.time), eStatusOK; };
    auto& effect = add<Demanding>({&ramp, &ramp});
    // Only the first range yields frames: 1.5 to 3 does not start on a whole frame and 3 to 1 runs
    // backwards.
    effect.frames[0][ViewIdx(0)] = {{10., 19.}, {1.5, 3.}, {3., 1.}};
    effect.frames[1][ViewIdx(0)] = {{50., 50.}};
    effect.amount()->setValue(2.);

    FrameRequestMap requests;
    ASSERT_EQ(EffectInstance::computeRequestPass(1., ViewIdx(0), 0, {0., 0., 8., 8.}, effect.getNode(), requests),
              eStatusOK);
    // Ten frames from 10 to 19 plus frame 50 of the other input.
    EXPECT_EQ(requests.at(ramp.getNode())->frameViews.size(), 11u);
    renderFrame(effect);
    // The request pass notes all of the range, but only its first four frames are rendered ahead;
    // the limit does not take frame 50 from the other input.
    EXPECT_EQ(times, (std::vector<double>{10., 11., 12., 13., 50.}));
}

TEST_F(Inputs, AnEndlessRangeOfFramesIsPreparedOnlyInPart) {
    for (const bool sourceHasImages : {true, false}) {
        SCOPED_TRACE(sourceHasImages ? "a source with images" : "a source without any");
        auto& ramp = add<RampEffect>();
        // An empty region leaves the ramp with nothing to render, so no image ever counts towards
        // the limit of four. The walk over the range must still end.
        if (!sourceHasImages) ramp.region = RectD();
        ramp.amount()->setValueAtTime(RectD::kInfiniteMin, 1.);
        ramp.amount()->setValueAtTime(RectD::kInfiniteMin + 10., 2.);
        std::atomic<int> renders{0};
        ramp.beforeRender = [&renders](const RenderActionArgs&) { return ++renders, eStatusOK; };
        auto& effect = add<Demanding>({&ramp});
        effect.frames[0][ViewIdx(0)] = {{RectD::kInfiniteMin, RectD::kInfiniteMax}};
        effect.amount()->setValue(2.);

        FrameRequestMap requests;
        ASSERT_EQ(EffectInstance::computeRequestPass(1., ViewIdx(0), 0, {0., 0., 8., 8.}, effect.getNode(), requests),
                  eStatusOK);
        // Bounds the requests themselves, since a loop over the whole range would not finish in
        // any useful time.
        EXPECT_LE(requests.at(ramp.getNode())->frameViews.size(), 100u);
        EXPECT_EQ(renderFrame(effect).result, eRenderRoIResultOk);
        EXPECT_EQ(renders, sourceHasImages ? 4 : 0);
    }
}

TEST_F(Inputs, AnInfiniteRegionOfInterestFailsTheFrame) {
    auto& effect = add<Demanding>({&add<RampEffect>()});
    effect.frames[0][ViewIdx(0)] = {{1., 1.}};
    // Replaces the window as the region asked of input 0. The render has to report failure as a
    // result, whether the region is met in the request pass or during the render.
    effect.region = RectD::infinite();
    effect.amount()->setValue(2.);
    for (const bool withRequestPass : {true, false}) {
        Frame frame;
        frame.withRequestPass = withRequestPass;
        EXPECT_EQ(renderFrame(effect, frame).result, eRenderRoIResultFailed);
    }
}

TEST_F(Inputs, TheRequestPassMakesASharedSourceRenderOnce) {
    auto& ramp = add<RampEffect>();
    auto& average = add<AverageEffect>({&addShift(ramp, 2.), &addShift(ramp, 22.)});
    const RectI roi(30, 0, 36, 6);
    EXPECT_TRUE(hasPixels(renderFrame(average, roi).image(), roi, shiftedRamp(12)));
    // The shifts need columns 28 to 34 and 8 to 14. The request pass merges them into the one
    // rectangle from 8 to 34, gap included, before the ramp renders.
    EXPECT_EQ(ramp.renderedRects(), std::vector<RectI>{RectI(8, 0, 34, 6)});
}

TEST_F(Inputs, AFetchBeyondWhatWasDeclaredIsStillWhole) {
    auto& above = add<GainEffect>({&add<RampEffect>()});
    above.cachesOutput = false;
    auto& effect = add<GainEffect>({&above});
    // Runs inside the render of a 4 by 4 window, so the fetch below asks for far more of the input
    // than the frame had announced.
    effect.beforeRender = [&effect](const RenderActionArgs& args) {
        GetImageArgs request;
        request.time = args.time;
        request.bounds = RectD(0., 0., 64., 48.);
        EXPECT_TRUE(hasPixels(effect.getImage(request), kWholeRamp, rampTimes(1)));
        // Empty bounds give no image, and this must not fail the render either.
        request.bounds = RectD();
        EXPECT_FALSE(effect.getImage(request));
        return eStatusOK;
    };
    EXPECT_EQ(renderFrame(effect, RectI(0, 0, 4, 4)).result, eRenderRoIResultOk);
}

TEST_F(Inputs, CanBeFetchedOutsideARenderAndAreUpscaledForAnEffectWithoutRenderScale) {
    auto& effect = add<AverageEffect>({&add<RampEffect>()});
    effect.setSupportsRenderScaleMaybe(eSupportsNo);
    GetImageArgs request;
    request.scale = RenderScale(0.5);
    RectI pixels;
    EXPECT_TRUE(hasPixels(effect.getImage(request, &pixels), kWholeRamp,
                          [](int x, int y, int c) { return RampEffect::valueAt(x / 2, y / 2, c, 1); }));
    EXPECT_EQ(pixels, kWholeRamp);

    request.dontUpscale = true;
    EXPECT_EQ(effect.getImage(request)->getMipMapLevel(), 1u);
    // The input is now rendered at full size from the start, so there is nothing to upscale and
    // the request not to do so has no effect.
    knobOf<KnobBool>(effect, "highDefUpstream").setValue(true);
    EXPECT_TRUE(hasPixels(effect.getImage(request), kWholeRamp, rampTimes(1)));

    request.returnStorage = eStorageModeTexture;
    EXPECT_FALSE(effect.getImage(request));
    // Starts from a fresh request, so that the missing image is due to input 1 being unconnected
    // and not to the texture storage asked for above.
    request = GetImageArgs();
    request.inputNb = 1;
    EXPECT_FALSE(effect.getImage(request));
}

TEST_F(Inputs, FrameArgumentsCountVisitsAndNest) {
    auto& ramp = add<RampEffect>();
    auto& average = add<AverageEffect>({&ramp, &ramp});
    const auto abortInfo = std::make_shared<AbortableRenderInfo>();
    // Returns the setter by value straight into the caller's variable, so the arguments last
    // exactly as long as the scope that holds it. An analysis gets no abort information.
    const auto setter = [&](double time, bool isAnalysis) {
        return ParallelRenderArgsSetter(time, ViewIdx(0), false, false, isAnalysis ? nullptr : abortInfo,
                                        average.getNode(), 0, nullptr, nullptr, isAnalysis, false, nullptr);
    };
    {
        const auto outer = setter(12.7, false);
        abortInfo->setAborted();
        {
            // The inner frame covers the same nodes and hides the outer one: it has its own time
            // and does not see the abort.
            const auto inner = setter(3., true);
            EXPECT_EQ(ramp.getCurrentTime(), 3.);
            EXPECT_FALSE(ramp.getParallelRenderArgsTLS()->doNanHandling);
            EXPECT_FALSE(ramp.aborted());
        }
        EXPECT_EQ(ramp.getCurrentTime(), 12.7);
        // The ramp is reached through both inputs of the average, hence 2 visits, while the
        // average itself is reached once.
        EXPECT_EQ(ramp.getParallelRenderArgsTLS()->visitsCount, 2);
        EXPECT_EQ(average.getParallelRenderArgsTLS()->visitsCount, 1);
        EXPECT_TRUE(ramp.aborted());
    }
    EXPECT_FALSE(ramp.getParallelRenderArgsTLS());
    EXPECT_FALSE(ramp.aborted());
}

// Connecting a node or changing a parameter runs the plug-in's action under frame arguments for the whole tree above
// it; the tree is walked only when a node asks for them, so that building a long chain stays linear.
TEST_F(Inputs, FrameArgumentsReachTheTreeOnlyOnceANodeAsksForThem) {
    auto& ramp = add<RampEffect>();
    auto& gain = add<GainEffect>({&ramp});
    // Counts the stacked arguments straight from thread-local data, because going through
    // getCurrentTime() would itself ask for them. A thread without data counts as 0.
    const auto given = [](const EffectInstance& effect) {
        const auto tls = effect.implementation().tlsData->getTLSData();
        return tls ? tls->frameArgs.size() : 0u;
    };
    const ParallelRenderArgsSetter outer(5., ViewIdx(0), true, false, nullptr, gain.getNode(), 0, nullptr, nullptr,
                                         false, false, nullptr);
    const ParallelRenderArgsSetter inner(8., ViewIdx(0), true, false, nullptr, ramp.getNode(), 0, nullptr, nullptr,
                                         false, false, nullptr);
    EXPECT_EQ(given(ramp) + given(gain), 0u);
    // Asking the gain first makes the outer setter walk up to the ramp after the inner one was
    // created, yet its entry must end up below the inner one.
    EXPECT_EQ(gain.getCurrentTime(), 5.);
    EXPECT_EQ(ramp.getCurrentTime(), 8.) << "the inner setter still comes last";
    EXPECT_EQ(given(ramp), 2u);
    EXPECT_EQ(given(gain), 1u);
}

}  // namespace
}  // namespace Ombrix::Test
