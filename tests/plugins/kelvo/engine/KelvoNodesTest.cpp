/*
 * Runs the plug-ins of the bundle as nodes in the engine, from their knobs through rendering to
 * saved projects and exported scripts. The fixture makes the bundle available during engine
 * start-up and offers helpers that look up a typed knob and render a node. Tests connect
 * generators whose pixels follow a formula, a checker or a ramp, and compare the output with that
 * formula under the node's effect. The ramp carries its position in red and green and its amount
 * in blue, so one pixel can tell both where and when the source was read.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "engine/group/NodeCollection.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "tests/support/EngineTest.h"
#include "tests/support/RenderTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

/// Squares of 4 pixels, alternately 0 and 1 in every channel: a bilinear resample shows, and a second one shows
/// again.
class CheckerEffect : public TestEffect {
public:
    explicit CheckerEffect(const NodePtr& node) : TestEffect(node, "Checker", 0) {}
    bool isGenerator() const override { return true; }
    // The region is in canonical coordinates and is the same at each time and scale.
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 64, 48);
        return eStatusOK;
    }

protected:
    Shader makeShader(const RenderActionArgs&, const ImagePlaneDesc&) override {
        // Integer division numbers the squares, and the parity of the two numbers gives the value:
        // (3, 0) is 0, (4, 0) is 1 and (4, 4) is 0 again. The coordinates are the pixels' own,
        // with no regard to the render scale.
        return [](int x, int y, int) { return float((x / 4 + y / 4) % 2); };
    }
};

class KelvoNodes : public EngineTest {
protected:
    // The plug-in path must be in the environment while the base class sets up the engine. It is
    // removed afterwards because the environment belongs to the whole process and would outlast
    // this test.
    void SetUp() override {
        qputenv("OFX_PLUGIN_PATH", OMBRIX_BUNDLES);
        EngineTest::SetUp();
        qunsetenv("OFX_PLUGIN_PATH");
    }

    // Finds a knob by name and checks its type and number of dimensions, so a call that drops the
    // result is still a test. A missing knob or one of another type is reported and comes back as
    // null, since ASSERT cannot be used in a function that returns a value. Callers that go on to
    // use the knob need it to be there.
    template <typename Knob>
    static std::shared_ptr<Knob> knob(const NodePtr& node, const std::string& name, int dimensions = 1) {
        auto k = std::dynamic_pointer_cast<Knob>(node->getKnobByName(name));
        EXPECT_TRUE(k) << name;
        if (k) { EXPECT_EQ(k->getDimension(), dimensions) << name; }
        return k;
    }

    static Rendered render(const NodePtr& node, const RectI& roi = {0, 0, 64, 48}) {
        return renderFrame(*node->getEffectInstance(), Frame(roi));
    }
};

TEST_F(KelvoNodes, ParametersAreTheKnobsThatRotoAndTheTrackerWriteByName) {
    const NodePtr merge = createNode("kelvo.openfx.MergePlugin");
    const auto operation = knob<KnobChoice>(merge, "operation");
    ASSERT_TRUE(operation);
    // The index of an entry is what gets stored, so the count, the default and the places of known
    // ids are pinned here. Copy at 6 is the same number that the bundle's own tests set.
    EXPECT_EQ(operation->getNumEntries(), 39);
    EXPECT_EQ(operation->getValue(), 28);
    operation->setValueFromID("copy");
    EXPECT_EQ(operation->getValue(), 6);
    operation->setValueFromID("color-dodge");
    EXPECT_EQ(operation->getValue(), 4);
    // Input 2 is the mask, while 0 is B and 1 is A, as the compositing test connects them.
    EXPECT_TRUE(merge->getEffectInstance()->isInputMask(2));
    EXPECT_FALSE(merge->getEffectInstance()->isInputMask(1));

    // Both plug-ins have the same filter and shutter knobs, so one loop checks the two.
    for (const char* id : {"kelvo.openfx.TransformPlugin", "kelvo.openfx.CornerPinPlugin"}) {
        SCOPED_TRACE(id);
        const NodePtr node = createNode(id);
        const auto filter = knob<KnobChoice>(node, "filter");
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->getNumEntries(), 10);
        // The default is cubic at index 3. Other tests choose impulse by 0 and bilinear by 2, so a
        // reordered list would break them too.
        EXPECT_EQ(filter->getValue(), 3);
        EXPECT_EQ(filter->getEntry(3).id, "cubic");
        knob<KnobBool>(node, "invert");
        knob<KnobBool>(node, "clamp");
        knob<KnobBool>(node, "black_outside");
        knob<KnobDouble>(node, "motionBlur");
        knob<KnobDouble>(node, "shutter");
        knob<KnobChoice>(node, "shutterOffset");
        knob<KnobDouble>(node, "shutterCustomOffset");
    }
    const NodePtr transform = createNode("kelvo.openfx.TransformPlugin");
    for (const char* name : {"translate", "scale", "center"}) knob<KnobDouble>(transform, name, 2);
    for (const char* name : {"rotate", "skewX", "skewY"}) knob<KnobDouble>(transform, name);
    knob<KnobBool>(transform, "uniform");
    knob<KnobChoice>(transform, "skewOrder");
    const NodePtr pin = createNode("kelvo.openfx.CornerPinPlugin");
    for (int i = 1; i <= 4; ++i) {
        knob<KnobDouble>(pin, "from" + std::to_string(i), 2);
        knob<KnobDouble>(pin, "to" + std::to_string(i), 2);
        knob<KnobBool>(pin, "enable" + std::to_string(i));
    }
    knob<KnobChoice>(pin, "overlayPoints");
    const auto extra = knob<KnobDouble>(pin, "transform", 9);
    // The nine values are a 3 x 3 matrix row by row, so index 4 is the middle of the diagonal,
    // which is 1 in the identity. The bundle's own test sets the first row through a parameter
    // named "transform_row1".
    if (extra) { EXPECT_EQ(extra->getValue(4), 1.); }
    knob<KnobDouble>(createNode("kelvo.cimg.CImgBlur"), "size", 2);
    knob<KnobInt>(createNode("kelvo.openfx.timeOffset"), "timeOffset");
    knob<KnobInt>(createNode("kelvo.openfx.FrameHold"), "firstFrame");

    // The dope sheet reads the speed of a retime and the range of a frame range node.
    const NodePtr retime = createNode("kelvo.openfx.Retime");
    knob<KnobDouble>(retime, "speed");
    knob<KnobChoice>(retime, "interpolation");
    const auto range = knob<KnobInt>(createNode("kelvo.openfx.FrameRange"), "frameRange", 2);
    // Index 1 is the second value of the pair, the last frame of the range.
    if (range) { EXPECT_EQ(range->getValue(1), 250); }
    const NodePtr grade = createNode("kelvo.openfx.GradePlugin");
    for (const char* name : {"blackPoint", "whitePoint", "lift", "gain", "multiply", "offset", "gamma"})
        knob<KnobColor>(grade, name, 4);
    knob<KnobBool>(grade, "clampBlack");
    const NodePtr correct = createNode("kelvo.openfx.ColorCorrectPlugin");
    // The knob names are put together from the range and the control, as in "shadowsGain". Each
    // gain must also sit inside the group of its range.
    for (const char* range : {"master", "shadows", "midtones", "highlights"}) {
        const auto group = knob<KnobGroup>(correct, range);
        const auto gain = knob<KnobColor>(correct, range + std::string("Gain"), 3);
        if (group && gain) { EXPECT_EQ(gain->getParentKnob(), group) << range; }
    }
}

/// A ramp whose clip holds frames 1 to 20, and whose blue is its amount, keyed to the frame number.
class ClipRamp : public RampEffect {
public:
    explicit ClipRamp(const NodePtr& node) : RampEffect(node, "ClipRamp") {}
    // A finite range gives a retime a first frame to count from, here 1.
    void getFrameRange(double* first, double* last) override { *first = 1, *last = 20; }
};

// Sets keys on dimension 0 and makes the curve straight between them. The keys are all set before
// any interpolation is changed, so each change finds its key in place. Tests rely on the straight
// line for their numbers: with keys {1, 1} and {5, 3} the value at 3 is exactly 2.
void keyLinearly(const KnobDoublePtr& knob, const std::vector<std::pair<double, double>>& keys) {
    for (const auto& [time, value] : keys) knob->setValueAtTime(time, value, ViewSpec::all(), 0);
    for (const auto& [time, value] : keys)
        knob->setInterpolationAtTime(eCurveChangeReasonFromEngine, ViewSpec::all(), 0, time, eKeyframeTypeLinear,
                                     nullptr);
}

TEST_F(KelvoNodes, MergeCompositesThroughThePipeline) {
    const NodePtr ramp = createNode<RampEffect>();
    const NodePtr constant = createNode("kelvo.openfx.ConstantPlugin");
    const auto color = knob<KnobColor>(constant, "color", 4);
    ASSERT_TRUE(color);
    color->setValues(0.1, 0.2, 0.3, 0.4, ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    const NodePtr merge = createNode("kelvo.openfx.MergePlugin");
    ASSERT_TRUE(merge->connectInput(ramp, 0));
    ASSERT_TRUE(merge->connectInput(constant, 1));
    const Rendered out = render(merge, {0, 0, 16, 16});
    ASSERT_EQ(out.result, eRenderRoIResultOk);
    const float a[] = {0.1f, 0.2f, 0.3f, 0.4f};
    // The operation is left at its default, which acts as A over B: A + B * (1 - alpha of A). For
    // red at x = 3 the ramp holds 3.5, which gives 0.1 + 3.5 * 0.6 = 2.2.
    EXPECT_TRUE(hasPixels(out.image(), {0, 0, 16, 16},
                          [&](int x, int y, int c) { return a[c] + RampEffect::valueAt(x, y, c) * (1 - a[3]); }));
}

TEST_F(KelvoNodes, TwoTransformsInARowResampleOnce) {
    const NodePtr checker = createNode<CheckerEffect>();
    // Makes a transform node behind `input` that turns about the middle of the frame and then
    // moves along x.
    auto transform = [&](const NodePtr& input, double rotate, double dx) {
        const NodePtr node = createNode("kelvo.openfx.TransformPlugin");
        EXPECT_TRUE(node->connectInput(input, 0));
        knob<KnobDouble>(node, "rotate")->setValue(rotate);
        knob<KnobDouble>(node, "translate", 2)
            ->setValues(dx, 0., ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
        knob<KnobDouble>(node, "center", 2)
            ->setValues(32., 24., ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
        knob<KnobChoice>(node, "filter")->setValue(2);  // bilinear
        return node;
    };
    // The inner call is the upstream node, so its 20 degrees come first, then 15 degrees and the
    // shift. The shift has to be in the last node: in the first one it would be turned by 15
    // degrees and no longer equal a plain move by 1.5.
    const NodePtr twice = transform(transform(checker, 20, 0), 15, 1.5);
    const NodePtr once = transform(checker, 35, 0);
    // The same map as the chain: translate after the turn, about the same centre.
    knob<KnobDouble>(once, "translate", 2)
        ->setValues(1.5, 0., ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    const Rendered a = render(twice), b = render(once);
    ASSERT_EQ(a.result, eRenderRoIResultOk);
    ASSERT_EQ(b.result, eRenderRoIResultOk);
    // The corners lie 20 pixels from the centre (32, 24). With the shift they reach at most 21.5,
    // less than the 24 to the nearest border, so the samples fall inside the checker.
    const RectI inside{16, 12, 48, 36};
    // A second bilinear pass would soften the borders of the squares again and differ from the
    // single node.
    EXPECT_TRUE(hasPixels(a.image(), inside, [&](int x, int y, int c) { return sampleAt(b.image(), x, y, c); }));
}

TEST_F(KelvoNodes, TransformsMapCanonicalCoordinatesAtEveryRenderScale) {
    // A ramp is its own canonical position, so any interpolating filter reproduces it: the output at a pixel is the
    // source position that the transform brings there.
    const NodePtr ramp = createNode<RampEffect>();
    const NodePtr node = createNode("kelvo.openfx.TransformPlugin");
    ASSERT_TRUE(node->connectInput(ramp, 0));
    knob<KnobDouble>(node, "translate", 2)->setValues(10., 6., ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    knob<KnobDouble>(node, "center", 2)->setValues(32., 24., ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    knob<KnobDouble>(node, "rotate")->setValue(90.);
    for (unsigned level : {0u, 1u}) {
        SCOPED_TRACE(level);
        // At level 1 a pixel spans 2 canonical units on each side, so the same canonical area is
        // 10 to 22 by 8 to 16 in pixels.
        const double size = 1 << level;
        const RectI inside{int(20 / size), int(16 / size), int(44 / size), int(32 / size)};
        const Rendered out = renderFrame(*node->getEffectInstance(), Frame(inside, level));
        ASSERT_EQ(out.result, eRenderRoIResultOk);
        // Counter-clockwise by 90 degrees about (32, 24), then moved by (10, 6): the source of p is
        // (32 + (p.y - 6 - 24), 24 - (p.x - 10 - 32)).
        EXPECT_TRUE(hasPixels(out.image(), inside, [&](int x, int y, int c) {
            // The pixel's centre is taken to canonical coordinates. At level 1 pixel (10, 8) is
            // (21, 17), whose source is (19, 45).
            const double px = (x + 0.5) * size, py = (y + 0.5) * size;
            // Red and green are the source position. Blue is the same over the whole ramp and
            // alpha is 0.5, so the move leaves both alone.
            const double source[] = {32 + (py - 30), 24 - (px - 42), RampEffect::valueAt(0, 0, 2), 0.5};
            return float(source[c]);
        }));
    }
}

TEST_F(KelvoNodes, TimeNodesShowTheirSourceAtAnotherFrame) {
    // The ramp's blue is its amount, keyed to the frame number.
    const NodePtr ramp = createNode<RampEffect>();
    const auto amount = effectOf<RampEffect>(ramp)->amount();
    // These keys keep their default interpolation, so the values between them need not equal the
    // frame number. The check below therefore asks the knob for its value at the expected frame.
    amount->setValueAtTime(0, 0., ViewSpec::all(), 0);
    amount->setValueAtTime(100, 100., ViewSpec::all(), 0);
    const NodePtr offset = createNode("kelvo.openfx.timeOffset");
    const NodePtr hold = createNode("kelvo.openfx.FrameHold");
    ASSERT_TRUE(offset->connectInput(ramp, 0));
    ASSERT_TRUE(hold->connectInput(ramp, 0));
    knob<KnobInt>(offset, "timeOffset")->setValue(3);
    knob<KnobInt>(hold, "firstFrame")->setValue(4);
    // An offset of 3 is subtracted, so frame 10 shows frame 7. The hold shows frame 4 whatever
    // frame is asked for.
    for (const auto& [node, at, shows] :
         {std::tuple{offset, 10., 7.}, std::tuple{hold, 10., 4.}, std::tuple{hold, 60., 4.}}) {
        const Rendered out = renderFrame(*node->getEffectInstance(), Frame({0, 0, 8, 8}, 0, at));
        ASSERT_EQ(out.result, eRenderRoIResultOk);
        EXPECT_NEAR(sampleAt(out.image(), 3, 3, 2), amount->getValueAtTime(shows), 1e-5) << at;
    }
}

TEST_F(KelvoNodes, BlurKeepsARampAndSoftensEdges) {
    const NodePtr ramp = createNode<RampEffect>();
    const NodePtr checker = createNode<CheckerEffect>();
    const NodePtr blurRamp = createNode("kelvo.cimg.CImgBlur"), blurChecker = createNode("kelvo.cimg.CImgBlur");
    ASSERT_TRUE(blurRamp->connectInput(ramp, 0));
    ASSERT_TRUE(blurChecker->connectInput(checker, 0));
    for (const NodePtr& node : {blurRamp, blurChecker})
        knob<KnobDouble>(node, "size", 2)->setValues(8., 8., ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    // A symmetric kernel keeps a linear ramp away from its edges.
    const Rendered smooth = render(blurRamp, {16, 16, 48, 32});
    // The area stays 16 pixels away from the borders of the 64 x 48 frame, where the ramp ends and
    // the blur would no longer balance out.
    ASSERT_EQ(smooth.result, eRenderRoIResultOk);
    EXPECT_TRUE(
        hasPixels(smooth.image(), {16, 16, 48, 32}, [](int x, int y, int c) { return RampEffect::valueAt(x, y, c); }));
    const Rendered soft = render(blurChecker, {16, 16, 48, 32});
    ASSERT_EQ(soft.result, eRenderRoIResultOk);
    // Pixel (20, 20) lies in square (5, 5), which is 0 in the checker. A value above 0.05 means
    // that neighbouring squares have bled into it.
    const float v = sampleAt(soft.image(), 20, 20, 0);
    EXPECT_GT(v, 0.05f);
    EXPECT_LT(v, 0.95f);
}

TEST_F(KelvoNodes, MotionBlurAveragesTheMoveOverTheShutter) {
    const NodePtr checker = createNode<CheckerEffect>();
    const NodePtr node = createNode("kelvo.openfx.TransformPlugin");
    ASSERT_TRUE(node->connectInput(checker, 0));
    knob<KnobChoice>(node, "filter")->setValue(0);  // impulse: without blur, only 0 and 1
    const auto translate = knob<KnobDouble>(node, "translate", 2);
    // The move runs from 0 at frame 0 to 4 at frame 1, the width of one square, so the shutter has
    // something to average.
    translate->setValueAtTime(0, 0., ViewSpec::all(), 0);
    translate->setValueAtTime(1, 4., ViewSpec::all(), 0);
    // Collects the distinct red values of an area. An impulse render of the checker gives just 0
    // and 1, while averaged samples add values between them.
    auto levels = [&] {
        const Rendered out = render(node, {8, 8, 40, 40});
        EXPECT_EQ(out.result, eRenderRoIResultOk);
        std::set<float> seen;
        for (int y = 8; y < 40; ++y)
            for (int x = 8; x < 40; ++x) seen.insert(sampleAt(out.image(), x, y, 0));
        return seen;
    };
    // This has to run before motion blur is turned on, as it shows that neither the filter nor the
    // move makes values in between.
    EXPECT_EQ(levels(), (std::set<float>{0, 1}));
    knob<KnobDouble>(node, "motionBlur")->setValue(1);
    knob<KnobDouble>(node, "shutter")->setValue(1);
    knob<KnobChoice>(node, "shutterOffset")->setValue(2);  // the shutter closes at the frame
    const std::set<float> blurred = levels();
    EXPECT_GT(blurred.size(), 2u);
    // An average of zeros and ones cannot leave the range from 0 to 1, so a value beyond it would
    // mean weights that do not add up to 1.
    for (float v : blurred) {
        EXPECT_GE(v, 0.f);
        EXPECT_LE(v, 1.f);
    }
}

TEST_F(KelvoNodes, GradeAndColorCorrectRenderThroughThePipelineAndComeBackFromAFile) {
    const NodePtr ramp = createNode<RampEffect>();
    const NodePtr grade = createNode("kelvo.openfx.GradePlugin");
    const NodePtr correct = createNode("kelvo.openfx.ColorCorrectPlugin");
    ASSERT_TRUE(grade->connectInput(ramp, 0));
    ASSERT_TRUE(correct->connectInput(grade, 0));
    knob<KnobColor>(grade, "multiply", 4)->setValues(2., 2., 2., 1., ViewSpec::all(), eValueChangedReasonUserEdited);
    knob<KnobColor>(grade, "offset", 4)->setValues(0.1, 0.1, 0.1, 0., ViewSpec::all(), eValueChangedReasonUserEdited);
    knob<KnobColor>(correct, "masterGain", 3)->setValues(0.5, 0.5, 0.5, ViewSpec::all(), eValueChangedReasonUserEdited);
    // 0.5 * (2 * v + 0.1) on the colours; the alpha stays 0.5.
    const auto expected = [](int x, int y, int c) {
        // The result is v + 0.05: red at x = 3 goes from 3.5 to 7.1 in the grade and to 3.55 in
        // the correction. The grade multiplies alpha by 1 and adds 0, and the master gain has no
        // alpha.
        return c == 3 ? 0.5f : RampEffect::valueAt(x, y, c) + 0.05f;
    };
    const RectI area{0, 0, 16, 16};
    const Rendered out = render(correct, area);
    ASSERT_EQ(out.result, eRenderRoIResultOk);
    EXPECT_TRUE(hasPixels(out.image(), area, expected));

    const TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "grade.oxp"));
    // The names are taken before loading, because they are the way to find the loaded nodes
    // afterwards.
    const std::string gradeName = grade->getScriptName(), correctName = correct->getScriptName();
    ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "grade.oxp"));
    const NodePtr loaded = project()->getNodeByName(correctName);
    ASSERT_TRUE(loaded);
    // `correct` still holds the old node, so a different pointer means that the render below tests
    // a node made from the file.
    ASSERT_NE(loaded, correct);
    EXPECT_EQ(knob<KnobColor>(project()->getNodeByName(gradeName), "multiply", 4)->getValue(0), 2.);
    const Rendered again = render(loaded, area);
    ASSERT_EQ(again.result, eRenderRoIResultOk);
    EXPECT_TRUE(hasPixels(again.image(), area, expected));
}

TEST_F(KelvoNodes, RetimeFollowsAnAnimatedSpeedAndBlendsTheFramesAround) {
    const NodePtr ramp = createNode<ClipRamp>();
    keyLinearly(effectOf<ClipRamp>(ramp)->amount(), {{0, 0.}, {100, 100.}});
    const NodePtr retime = createNode("kelvo.openfx.Retime");
    ASSERT_TRUE(retime->connectInput(ramp, 0));
    // The speed goes from 1 at frame 1 to 3 at frame 5, so 1 + 0.5 (t - 1): from frame 1 the source moves on by
    // 1.25 frames up to frame 2, by 3 up to frame 3 and by 8 up to frame 5.
    keyLinearly(knob<KnobDouble>(retime, "speed"), {{1, 1.}, {5, 3.}});
    EffectInstance& effect = *retime->getEffectInstance();
    const struct {
        double at, source;
        TimeRange needed;
    } cases[] = {{2, 2.25, {2, 3}}, {3, 4, {4, 4}}, {5, 9, {9, 9}}};
    // The position is the speed added up over time, not the current speed times the distance. At
    // frame 3 the speed is 2, which as a plain product would give 1 + 2 * 2 = 5, but the sum gives
    // 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        // The dope sheet takes the first frame needed as the source frame that an output frame shows.
        const NeededFramesMap needed = effect.getFramesNeeded_public(effect.getHash(), c.at, ViewIdx(0), 0);
        // Key 0 is the retime's only input here, and one range has to cover the frames around the
        // position.
        ASSERT_EQ(needed.count(0), 1u);
        const std::vector<TimeRange>& ranges = needed.at(0).at(ViewIdx(0));
        ASSERT_EQ(ranges.size(), 1u);
        EXPECT_DOUBLE_EQ(ranges[0].min, c.needed.min);
        EXPECT_DOUBLE_EQ(ranges[0].max, c.needed.max);
        const Rendered out = renderFrame(effect, Frame({0, 0, 8, 8}, 0, c.at));
        ASSERT_EQ(out.result, eRenderRoIResultOk);
        // Blue equals the frame number, so it reads off the source time: 2.25 is 0.75 * 2 + 0.25 *
        // 3. Red must stay 3.5, the position of the pixel, since a retime moves nothing in space.
        EXPECT_NEAR(sampleAt(out.image(), 3, 3, 2), c.source, 1e-4);
        EXPECT_NEAR(sampleAt(out.image(), 3, 3, 0), 3.5, 1e-5);
    }
    knob<KnobChoice>(retime, "interpolation")->setValue(0);  // nearest: 2.25 shows frame 2
    const Rendered nearest = renderFrame(effect, Frame({0, 0, 8, 8}, 0, 2));
    ASSERT_EQ(nearest.result, eRenderRoIResultOk);
    EXPECT_NEAR(sampleAt(nearest.image(), 3, 3, 2), 2., 1e-5);

    // A speed that an expression drives changes with time too: at half the frame number the source moves on by
    // 0.25 (t * t - 1) from frame 1, so frame 3 shows frame 3 and frame 4 shows 4.75.
    knob<KnobChoice>(retime, "interpolation")->setValue(1);
    // The blend is back on for this part, as nearest would show frame 5 in place of 4.75.
    const auto speed = knob<KnobDouble>(retime, "speed");
    // The keys from the first part are removed, so that the expression alone gives the speed.
    speed->removeAnimation(ViewSpec::all(), 0);
    speed->setExpression(0, "frame * 0.5", false, /*failIfInvalid=*/true);
    // The sums are 1 + 0.25 * (9 - 1) = 3 and 1 + 0.25 * (16 - 1) = 4.75.
    for (const auto& [at, source] : {std::pair{3., 3.}, std::pair{4., 4.75}}) {
        SCOPED_TRACE(at);
        const Rendered out = renderFrame(effect, Frame({0, 0, 8, 8}, 0, at));
        ASSERT_EQ(out.result, eRenderRoIResultOk);
        EXPECT_NEAR(sampleAt(out.image(), 3, 3, 2), source, 1e-4);
    }
}

TEST_F(KelvoNodes, FrameRangeShowsItsFramesAndNothingElse) {
    const NodePtr ramp = createNode<ClipRamp>();
    const NodePtr range = createNode("kelvo.openfx.FrameRange");
    ASSERT_TRUE(range->connectInput(ramp, 0));
    knob<KnobInt>(range, "frameRange", 2)->setValues(3, 5, ViewSpec::all(), eValueChangedReasonUserEdited);
    EffectInstance& effect = *range->getEffectInstance();
    double first = 0, last = 0;
    // The node reports its own 3 to 5 and not the 1 to 20 of the ramp behind it.
    effect.getFrameRange_public(effect.getHash(), &first, &last);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 5);
    const Rendered inside = renderFrame(effect, Frame({0, 0, 8, 8}, 0, 4));
    ASSERT_EQ(inside.result, eRenderRoIResultOk);
    EXPECT_TRUE(
        hasPixels(inside.image(), {0, 0, 8, 8}, [](int x, int y, int c) { return RampEffect::valueAt(x, y, c); }));
    RectD rod;
    effect.getRegionOfDefinition_public(effect.getHash(), 7, RenderScale(), ViewIdx(0), &rod);
    EXPECT_TRUE(rod.isNull()) << rod;
    // Outside the range the source is not asked for anything, so that one which cannot give that frame fails nothing.
    const auto source = effectOf<ClipRamp>(ramp);
    // The count is taken after the render inside the range, which does need the source. From here
    // on it must not move, and the hook set next makes the source fail if it is rendered after
    // all.
    const int rendersInside = source->renderCount();
    source->beforeRender = [](const RenderActionArgs&) { return eStatusFailed; };
    const Rendered outside = renderFrame(effect, Frame({0, 0, 8, 8}, 0, 7));
    EXPECT_EQ(outside.result, eRenderRoIResultOk);
    EXPECT_EQ(source->renderCount(), rendersInside);
    // A render outside the range may succeed without an image. If there is one, the part of it
    // within the requested area must be black.
    if (const ImagePtr image = outside.image()) {
        const RectI shown = image->getBounds().intersected(RectI(0, 0, 8, 8));
        EXPECT_TRUE(hasPixels(image, shown, [](int, int, int) { return 0.f; }));
    }
}

TEST_F(KelvoNodes, TheColourAndTimeNodesExportToAScriptThatRebuildsThem) {
    // The values differ between dimensions, so that an export which swaps or drops one is noticed.
    // The names set here, such as `group` and `grade`, stay defined for the Python calls below.
    runPython(R"(
group = app.createNode('velkafx.built-in.Group')
grade = app.createNode('kelvo.openfx.GradePlugin', group=group)
grade.getParam('gamma').set(1.0, 2.0, 3.0, 1.0)
grade.getParam('clampWhite').setValue(True)
correct = app.createNode('kelvo.openfx.ColorCorrectPlugin', group=group)
correct.getParam('shadowsSaturation').set(0.5, 0.25, 2.0, 1.0)
retime = app.createNode('kelvo.openfx.Retime', group=group)
speed = retime.getParam('speed')
speed.setValueAtTime(1.0, 1)
speed.setValueAtTime(3.0, 5)
frames = app.createNode('kelvo.openfx.FrameRange', group=group)
frames.getParam('frameRange').set(3, 7)
)");
    // The group is made in Python, so its script name is what leads back to the node in C++.
    const NodePtr group = project()->getNodeByName(evalPython("group.getScriptName()"));
    ASSERT_TRUE(group);
    QString script;
    std::dynamic_pointer_cast<NodeCollection>(group->getEffectInstance())
        ->exportGroupToPython("test.Graded", "Graded", "", "", "Test", 1, script);
    const TempDir folder;
    // The exported script runs in a dictionary of its own, so its names cannot replace `grade`,
    // `retime` and the others. Its createInstance fills a new, empty group, and `made` finds the
    // counterpart of an original node there by script name. The speed is checked by its key count
    // as well as its value, since a constant 3.0 would give the same value at frame 5.
    runPython("names = {}\nexec(open('" + folder.write("Graded.py", script.toStdString()) + "').read(), names)\n" + R"(
copy = app.createNode('velkafx.built-in.Group')
names['createInstance'](app, copy)
def made(node):
    return copy.getNode(node.getScriptName())
assert [made(grade).getParam('gamma').getValue(i) for i in range(4)] == [1.0, 2.0, 3.0, 1.0]
assert made(grade).getParam('clampWhite').getValue()
assert [made(correct).getParam('shadowsSaturation').getValue(i) for i in range(3)] == [0.5, 0.25, 2.0]
copied = made(retime).getParam('speed')
assert copied.getNumKeys() == 2 and copied.getValueAtTime(5) == 3.0
assert [made(frames).getParam('frameRange').getValue(i) for i in range(2)] == [3, 7]
)");
}

}  // namespace
}  // namespace Ombrix::Test
