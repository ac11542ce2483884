#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/node/Node.h"
#include "tests/support/EngineTest.h"
#include "tests/support/RenderTest.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

/// Squares of 4 pixels, alternately 0 and 1 in every channel: a bilinear resample shows, and a second one shows
/// again.
class CheckerEffect : public TestEffect {
public:
    explicit CheckerEffect(const NodePtr& node) : TestEffect(node, "Checker", 0) {}
    bool isGenerator() const override { return true; }
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 64, 48);
        return eStatusOK;
    }

protected:
    Shader makeShader(const RenderActionArgs&, const ImagePlaneDesc&) override {
        return [](int x, int y, int) { return float((x / 4 + y / 4) % 2); };
    }
};

class KelvoNodes : public EngineTest {
protected:
    void SetUp() override {
        qputenv("OFX_PLUGIN_PATH", OMBRIX_BUNDLES);
        EngineTest::SetUp();
        qunsetenv("OFX_PLUGIN_PATH");
    }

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
    EXPECT_EQ(operation->getNumEntries(), 39);
    EXPECT_EQ(operation->getValue(), 28);
    operation->setValueFromID("copy");
    EXPECT_EQ(operation->getValue(), 6);
    operation->setValueFromID("color-dodge");
    EXPECT_EQ(operation->getValue(), 4);
    EXPECT_TRUE(merge->getEffectInstance()->isInputMask(2));
    EXPECT_FALSE(merge->getEffectInstance()->isInputMask(1));

    for (const char* id : {"kelvo.openfx.TransformPlugin", "kelvo.openfx.CornerPinPlugin"}) {
        SCOPED_TRACE(id);
        const NodePtr node = createNode(id);
        const auto filter = knob<KnobChoice>(node, "filter");
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->getNumEntries(), 10);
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
    if (extra) { EXPECT_EQ(extra->getValue(4), 1.); }
    knob<KnobDouble>(createNode("kelvo.cimg.CImgBlur"), "size", 2);
    knob<KnobInt>(createNode("kelvo.openfx.timeOffset"), "timeOffset");
    knob<KnobInt>(createNode("kelvo.openfx.FrameHold"), "firstFrame");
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
    EXPECT_TRUE(hasPixels(out.image(), {0, 0, 16, 16},
                          [&](int x, int y, int c) { return a[c] + RampEffect::valueAt(x, y, c) * (1 - a[3]); }));
}

TEST_F(KelvoNodes, TwoTransformsInARowResampleOnce) {
    const NodePtr checker = createNode<CheckerEffect>();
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
    const NodePtr twice = transform(transform(checker, 20, 0), 15, 1.5);
    const NodePtr once = transform(checker, 35, 0);
    // The same map as the chain: translate after the turn, about the same centre.
    knob<KnobDouble>(once, "translate", 2)
        ->setValues(1.5, 0., ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    const Rendered a = render(twice), b = render(once);
    ASSERT_EQ(a.result, eRenderRoIResultOk);
    ASSERT_EQ(b.result, eRenderRoIResultOk);
    const RectI inside{16, 12, 48, 36};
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
        const double size = 1 << level;
        const RectI inside{int(20 / size), int(16 / size), int(44 / size), int(32 / size)};
        const Rendered out = renderFrame(*node->getEffectInstance(), Frame(inside, level));
        ASSERT_EQ(out.result, eRenderRoIResultOk);
        // Counter-clockwise by 90 degrees about (32, 24), then moved by (10, 6): the source of p is
        // (32 + (p.y - 6 - 24), 24 - (p.x - 10 - 32)).
        EXPECT_TRUE(hasPixels(out.image(), inside, [&](int x, int y, int c) {
            const double px = (x + 0.5) * size, py = (y + 0.5) * size;
            const double source[] = {32 + (py - 30), 24 - (px - 42), RampEffect::valueAt(0, 0, 2), 0.5};
            return float(source[c]);
        }));
    }
}

TEST_F(KelvoNodes, TimeNodesShowTheirSourceAtAnotherFrame) {
    // The ramp's blue is its amount, keyed to the frame number.
    const NodePtr ramp = createNode<RampEffect>();
    const auto amount = effectOf<RampEffect>(ramp)->amount();
    amount->setValueAtTime(0, 0., ViewSpec::all(), 0);
    amount->setValueAtTime(100, 100., ViewSpec::all(), 0);
    const NodePtr offset = createNode("kelvo.openfx.timeOffset");
    const NodePtr hold = createNode("kelvo.openfx.FrameHold");
    ASSERT_TRUE(offset->connectInput(ramp, 0));
    ASSERT_TRUE(hold->connectInput(ramp, 0));
    knob<KnobInt>(offset, "timeOffset")->setValue(3);
    knob<KnobInt>(hold, "firstFrame")->setValue(4);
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
    ASSERT_EQ(smooth.result, eRenderRoIResultOk);
    EXPECT_TRUE(
        hasPixels(smooth.image(), {16, 16, 48, 32}, [](int x, int y, int c) { return RampEffect::valueAt(x, y, c); }));
    const Rendered soft = render(blurChecker, {16, 16, 48, 32});
    ASSERT_EQ(soft.result, eRenderRoIResultOk);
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
    translate->setValueAtTime(0, 0., ViewSpec::all(), 0);
    translate->setValueAtTime(1, 4., ViewSpec::all(), 0);
    auto levels = [&] {
        const Rendered out = render(node, {8, 8, 40, 40});
        EXPECT_EQ(out.result, eRenderRoIResultOk);
        std::set<float> seen;
        for (int y = 8; y < 40; ++y)
            for (int x = 8; x < 40; ++x) seen.insert(sampleAt(out.image(), x, y, 0));
        return seen;
    };
    EXPECT_EQ(levels(), (std::set<float>{0, 1}));
    knob<KnobDouble>(node, "motionBlur")->setValue(1);
    knob<KnobDouble>(node, "shutter")->setValue(1);
    knob<KnobChoice>(node, "shutterOffset")->setValue(2);  // the shutter closes at the frame
    const std::set<float> blurred = levels();
    EXPECT_GT(blurred.size(), 2u);
    for (float v : blurred) {
        EXPECT_GE(v, 0.f);
        EXPECT_LE(v, 1.f);
    }
}

}  // namespace
}  // namespace Ombrix::Test
