/*
 * Paints strokes on a roto node, renders 64 by 48 frames and compares sampled pixels with values
 * known in advance. Small generator effects supply the source images, so a pixel tells which side
 * of x = 32 or which input it came from. The tests build their strokes with one helper, adjust the
 * returned item's knobs, run the pending events and only then render. Where no pixel value is
 * known beforehand, the reference is a second node, built without the stroke under test or with
 * its knob set by hand. The last test also saves the project and renders its nodes again after
 * loading.
 */
#include <cmath>
#include <functional>

#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/project/Project.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "tests/engine/roto/node/RotoNodeTest.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

/// "test.Step": opaque grey, 0.2 left of x = 32 and 0.6 from there on, over 64 x 48 pixels.
class StepEffect : public TestEffect {
public:
    // The label can be replaced so that a derived effect reuses the constructor and the region
    // under a name of its own.
    explicit StepEffect(const NodePtr& node, std::string label = "Step") : TestEffect(node, std::move(label), 0) {}

    bool isGenerator() const override { return true; }
    // The region equals the window that the tests here render, so the source covers each pixel
    // they sample.
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 64, 48);
        return eStatusOK;
    }

protected:
    Shader makeShader(const RenderActionArgs&, const ImagePlaneDesc&) override {
        // Channel 3 is the alpha and stays 1. The three colour channels are equal, so a check may
        // read whichever it likes: x = 31 gives 0.2 and x = 32 gives 0.6, whatever y is.
        return [](int x, int, int channel) { return channel == 3 ? 1.f : x < 32 ? 0.2f : 0.6f; };
    }
};

/// "test.LeftHalf": alpha 1 left of x = 32 and 0 from there on.
class LeftHalfEffect : public StepEffect {
public:
    explicit LeftHalfEffect(const NodePtr& node) : StepEffect(node, "LeftHalf") {}

protected:
    Shader makeShader(const RenderActionArgs&, const ImagePlaneDesc&) override {
        // The value ignores the channel, so the colours follow the same edge as the alpha: 1 at x
        // = 31, 0 at x = 32.
        return [](int x, int, int) { return x < 32 ? 1.f : 0.f; };
    }
};

using RotoPaintBrushes = RotoNodeTest;

// Lays a straight stroke along y = 24 and returns its item, so that callers can still set
// type-specific knobs, such as the clone offset, after the points are in. With a width of 10 the
// paint reaches about 5 pixels to each side, from y = 19 to 29.
RotoStrokeItemPtr hardStroke(const RotoContextPtr& context, RotoStrokeType type, double from, double to) {
    const RotoStrokeItemPtr item = context->makeStroke(type, "Brush", false);
    item->getLifeTimeKnob()->setValue(0);  // every frame
    item->getBrushSizeKnob()->setValue(10.);
    item->getBrushHardnessKnob()->setValue(1.);
    // Only the first point gets true, which starts the stroke; the others extend it. Steps of 2
    // are exact in a double, so the end point is included when the length is even: 10 to 54 gives
    // 23 points.
    for (double x = from; x <= to; x += 2.) item->appendPoint(x == from, {{x, 24.}, 1., 0.});
    item->setStrokeFinished();
    return item;
}

// Each brush drawn once across the middle of a step, from x = 10 to 54 along y = 24, with a hard brush 10 wide.
TEST_F(RotoPaintBrushes, EveryBrushPaintsOverTheBackground) {
    // The lambdas in the table capture by reference. This local and the table live in the same
    // scope as the loop that calls them, so the references stay valid.
    const auto stroke = hardStroke;
    using Check = std::function<void(const ImagePtr&)>;
    const struct {
        const char* name;
        std::function<void(const RotoContextPtr&)> draw;
        Check check;
    } cases[] = {
        {"solid", [&](const RotoContextPtr& c) { stroke(c, eRotoStrokeTypeSolid, 10, 54); },
         [](const ImagePtr& image) {
             EXPECT_FLOAT_EQ(sampleAt(image, 20, 24, 0), 1.f);
             EXPECT_FLOAT_EQ(sampleAt(image, 45, 24, 1), 1.f);
         }},
        {"eraser",
         [&](const RotoContextPtr& c) {
             // The eraser comes second because it has to act on paint that is already there. Its
             // points end at 24 and its edge near 29, so x = 16 is erased while x = 45 keeps the
             // solid stroke.
             stroke(c, eRotoStrokeTypeSolid, 10, 54);
             stroke(c, eRotoStrokeTypeEraser, 10, 24);
         },
         [](const ImagePtr& image) {
             EXPECT_NEAR(sampleAt(image, 16, 24, 0), 0.2f, 1e-4f) << "erased back to the background";
             EXPECT_FLOAT_EQ(sampleAt(image, 45, 24, 0), 1.f) << "beyond the eraser";
         }},
        {"clone",
         [&](const RotoContextPtr& c) {
             // The offset of 20 goes to dimension 0, the horizontal one. Pixel 44 then reads x =
             // 24, on the dark side, though its own background is 0.6; pixel 56 reads x = 36, on
             // the bright side.
             stroke(c, eRotoStrokeTypeClone, 10, 54)->getBrushCloneTranslateKnob()->setValue(20., ViewSpec::all(), 0);
         },
         [](const ImagePtr& image) {
             EXPECT_NEAR(sampleAt(image, 44, 24, 0), 0.2f, 1e-4f) << "the background from 20 pixels to the left";
             EXPECT_NEAR(sampleAt(image, 56, 24, 0), 0.6f, 1e-4f) << "the far end, whose source is on the right";
         }},
        {"reveal",
         [&](const RotoContextPtr& c) {
             stroke(c, eRotoStrokeTypeReveal, 10, 54)->getBrushSourceTypeKnob()->setValue(2);  // the second input
         },
         [](const ImagePtr& image) {
             // The same value on both sides of x = 32 shows that the paint comes from the flat
             // second input; the step below would give 0.2 and 0.6.
             EXPECT_NEAR(sampleAt(image, 20, 24, 0), 0.25f, 1e-4f);
             EXPECT_NEAR(sampleAt(image, 45, 24, 0), 0.25f, 1e-4f);
         }},
        {"blur", [&](const RotoContextPtr& c) { stroke(c, eRotoStrokeTypeBlur, 10, 54); },
         [](const ImagePtr& image) {
             // These are the two columns that touch the step. Unblurred they hold exactly 0.2 and
             // 0.6, so lying strictly between the two means that each took in some of its
             // neighbour.
             for (const int x : {31, 32}) {
                 EXPECT_GT(sampleAt(image, x, 24, 0), 0.2f + 1e-3f) << x;
                 EXPECT_LT(sampleAt(image, x, 24, 0), 0.6f - 1e-3f) << x;
             }
         }},
        {"smear", [&](const RotoContextPtr& c) { stroke(c, eRotoStrokeTypeSmear, 10, 54); },
         [](const ImagePtr& image) {
             // The points run from left to right, which carries dark values into the bright half.
             // Drawn the other way, the stroke would carry bright ones into the dark half, and
             // this check would no longer fit.
             EXPECT_LT(sampleAt(image, 36, 24, 0), 0.6f - 1e-3f) << "the dark side dragged past the step";
         }},
        {"dodge", [&](const RotoContextPtr& c) { stroke(c, eRotoStrokeTypeDodge, 10, 54); },
         [](const ImagePtr& image) {
             // Dodge has to brighten both halves, and burn below has to darken both. The margin of
             // 1e-3 is ten times the tolerance used for unchanged pixels, so rounding can't pass
             // for an effect.
             EXPECT_GT(sampleAt(image, 20, 24, 0), 0.2f + 1e-3f);
             EXPECT_GT(sampleAt(image, 45, 24, 0), 0.6f + 1e-3f);
         }},
        {"burn", [&](const RotoContextPtr& c) { stroke(c, eRotoStrokeTypeBurn, 10, 54); },
         [](const ImagePtr& image) {
             EXPECT_LT(sampleAt(image, 20, 24, 0), 0.2f - 1e-3f);
             EXPECT_LT(sampleAt(image, 45, 24, 0), 0.6f - 1e-3f);
         }},
    };
    const NodePtr background = createNode<StepEffect>();
    const NodePtr second = createNode<FlatEffect>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh node, so no stroke of an earlier case is left in the tree. The
        // two source nodes are shared.
        const NodePtr node = makeRoto(true);
        ASSERT_TRUE(node->connectInput(background, 0));
        ASSERT_TRUE(node->connectInput(second, 1));
        c.draw(contextOf(node));
        // Runs what the edits have queued before the frame is rendered; the other tests keep this
        // order too.
        processEvents();
        const Rendered rendered = renderFrame(*node->getEffectInstance(), Frame(RectI(0, 0, 64, 48), 0, 1.));
        ASSERT_NE(rendered.result, eRenderRoIResultFailed);
        const ImagePtr image = rendered.image();
        ASSERT_TRUE(image);
        c.check(image);
        // Away from the stroke, the background shows as it is.
        EXPECT_NEAR(sampleAt(image, 20, 4, 0), 0.2f, 1e-4f);
        // Both points lie 20 pixels from y = 24, far beyond the brush's reach of 5, and on
        // opposite sides of the step.
        EXPECT_NEAR(sampleAt(image, 45, 44, 2), 0.6f, 1e-4f);
    }
}

TEST_F(RotoPaintBrushes, TheMaskKeepsThePaintWhereItIsOpaque) {
    const NodePtr node = makeRoto(true);
    ASSERT_TRUE(node->connectInput(createNode<StepEffect>(), 0));
    const NodePtr maskNode = createNode<LeftHalfEffect>();
    // Inputs 0 to 9 are backgrounds and 10 is the mask. The stroke crosses the mask's edge at x =
    // 32, so one render shows both outcomes.
    ASSERT_TRUE(node->connectInput(maskNode, 10));
    hardStroke(contextOf(node), eRotoStrokeTypeSolid, 10, 54);
    processEvents();
    const Rendered rendered = renderFrame(*node->getEffectInstance(), Frame(RectI(0, 0, 64, 48), 0, 1.));
    ASSERT_NE(rendered.result, eRenderRoIResultFailed);
    EXPECT_FLOAT_EQ(sampleAt(rendered.image(), 20, 24, 0), 1.f) << "painted where the mask is opaque";
    EXPECT_NEAR(sampleAt(rendered.image(), 45, 24, 0), 0.6f, 1e-4f) << "the background where it is clear";
}

// A dodge stroke blends what lies below it with itself: at the bottom of a node that has no input, its merge holds
// nothing but the node itself, as its mask. Off at the frame, it passes nothing on, however far the blur above it
// widens what the tree asks for, and the frame is as without it.
TEST_F(RotoPaintBrushes, ADodgeStrokeOffAtTheBottomOfANodeWithoutInputChangesNothing) {
    const NodePtr node = makeRoto(true);
    const RotoContextPtr context = contextOf(node);
    // Made before the blur and the square, so it is drawn first and sits at the bottom of the
    // tree.
    const RotoStrokeItemPtr dodge = hardStroke(context, eRotoStrokeTypeDodge, 10, 30);
    hardStroke(context, eRotoStrokeTypeBlur, 20, 54);
    square(context, 8, 8, 20);
    // The same stroke is turned off in two ways, one after the other on one node, so each pass has
    // to set the life time itself.
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "at another frame");
        if (hidden) {
            // Back to every frame, so that in this pass only the deactivation keeps the stroke
            // from being drawn.
            dodge->getLifeTimeKnob()->setValue(0);
            dodge->setGloballyActivated(false, true);
        } else {
            // Life time 1 means a single frame, here 5, while the render below is at frame 0.
            dodge->getLifeTimeKnob()->setValue(1);
            dodge->getLifeTimeFrameKnob()->setValue(5);
        }
        processEvents();
        const Rendered with = renderFrame(*node->getEffectInstance(), Frame(RectI(0, 0, 64, 48), 0, 1.));
        ASSERT_EQ(with.result, eRenderRoIResultOk);
        ASSERT_TRUE(with.image());

        // The reference has the same blur and square, added in the same order, and never had a
        // dodge stroke.
        const NodePtr again = makeRoto(true);
        hardStroke(contextOf(again), eRotoStrokeTypeBlur, 20, 54);
        square(contextOf(again), 8, 8, 20);
        processEvents();
        const Rendered without = renderFrame(*again->getEffectInstance(), Frame(RectI(0, 0, 64, 48), 0, 1.));
        ASSERT_EQ(without.result, eRenderRoIResultOk);
        int differences = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                for (int c = 0; c < 4; ++c)
                    differences += std::abs(sampleAt(with.image(), x, y, c) - sampleAt(without.image(), x, y, c)) > 1e-5f;
        EXPECT_EQ(differences, 0);
        // Two blank images would also be equal, so this makes sure that something was drawn.
        EXPECT_GT(sampleAt(with.image(), 12, 12, 3), 0.5f) << "the shape shows";
    }
}

// A brush's strength, its clone offset and its time offset may follow an expression: each frame paints as the same
// stroke does with the expression's value of that frame set by hand, and so the frames differ; no render reports the
// expression failed.
TEST_F(RotoPaintBrushes, AnExpressionDrivesTheBrushAtEachFrame) {
    const NodePtr step = createNode<StepEffect>();
    // A source whose blue tells the frame it was read at.
    const NodePtr ramp = createNode<RampEffect>();
    const auto amount = std::dynamic_pointer_cast<KnobDouble>(ramp->getKnobByName("amount"));
    ASSERT_TRUE(amount);
    // The two keys make the amount differ from frame to frame between -50 and 50, a range that
    // holds the times the offsets below lead to.
    amount->setValueAtTime(-50, 0., ViewSpec::all(), 0);
    amount->setValueAtTime(50, 1., ViewSpec::all(), 0);
    const struct {
        const char* name;
        RotoStrokeType type;
        NodePtr source;
        // Returns the base knob type because the cases differ: the value is set through a
        // KnobDouble or a KnobInt, whichever the cast finds.
        std::function<KnobIPtr(const RotoStrokeItem&)> param;
        const char* expression;
        // Has to compute the same as the expression text beside it: for "frame * 4" at frame 2,
        // both give 8.
        std::function<double(double)> value;
    } cases[] = {
        {"blur strength", eRotoStrokeTypeBlur, step, [](const RotoStrokeItem& s) { return s.getBrushEffectKnob(); },
         "frame * 4", [](double frame) { return frame * 4; }},
        {"clone translate", eRotoStrokeTypeClone, step,
         [](const RotoStrokeItem& s) { return s.getBrushCloneTranslateKnob(); }, "frame * 10",
         [](double frame) { return frame * 10; }},
        {"time offset", eRotoStrokeTypeClone, ramp, [](const RotoStrokeItem& s) { return s.getTimeOffsetKnob(); },
         "frame * 3", [](double frame) { return frame * 3; }},
    };
    const auto differences = [](const ImagePtr& a, const ImagePtr& b) {
        int count = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                for (int c = 0; c < 4; ++c) count += std::abs(sampleAt(a, x, y, c) - sampleAt(b, x, y, c)) > 1e-5f;
        return count;
    };
    // What has to outlive the loop for the check after loading. The node is kept by script name,
    // to be looked up in the loaded project.
    struct Reopened {
        const char* what;
        std::string node;
        ImagePtr expected;
    };
    std::vector<Reopened> reopened;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a node with one stroke and hands the knob under test to `set` before the events
        // run. The driven node and the hand-set ones differ only in that callback.
        const auto paint = [&](const std::function<void(const KnobIPtr&)>& set) {
            const NodePtr node = makeRoto(true);
            // EXPECT and not ASSERT, since an ASSERT returns without a value and this lambda
            // returns a node.
            EXPECT_TRUE(node->connectInput(c.source, 0));
            set(c.param(*hardStroke(contextOf(node), c.type, 10, 54)));
            processEvents();
            return node;
        };
        const NodePtr driven = paint([&](const KnobIPtr& knob) { knob->setExpression(0, c.expression, false, true); });
        std::vector<ImagePtr> frames, expectations;
        // At frame 0 all three expressions give 0; frames 1 and 2 give distinct values, such as
        // offsets of 10 and 20 for the clone.
        for (const double frame : {1., 2.}) {
            const NodePtr still = paint([&](const KnobIPtr& knob) {
                if (auto number = std::dynamic_pointer_cast<KnobDouble>(knob)) number->setValue(c.value(frame));
                if (auto whole = std::dynamic_pointer_cast<KnobInt>(knob)) whole->setValue(int(c.value(frame)));
            });
            const Rendered expected = renderFrame(*still->getEffectInstance(), Frame(RectI(0, 0, 64, 48), 0, frame));
            const Rendered rendered = renderFrame(*driven->getEffectInstance(), Frame(RectI(0, 0, 64, 48), 0, frame));
            ASSERT_EQ(expected.result, eRenderRoIResultOk);
            ASSERT_EQ(rendered.result, eRenderRoIResultOk);
            EXPECT_EQ(differences(rendered.image(), expected.image()), 0) << "at frame " << frame;
            frames.push_back(rendered.image());
            expectations.push_back(expected.image());
        }
        // Had the knob no influence on the picture, the comparisons above would still pass; this
        // one would not.
        EXPECT_GT(differences(frames[0], frames[1]), 0) << "the two frames paint alike";
        // Index 1 is frame 2, the frame rendered again after loading.
        reopened.push_back({c.name, driven->getScriptName(), expectations[1]});
    }

    // A project gives the strokes their expressions once all of them are loaded.
    TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "brushes.oxp"));
    ASSERT_TRUE(app()->loadProject(folder.file("brushes.oxp")));
    for (const Reopened& r : reopened) {
        SCOPED_TRACE(r.what);
        const NodePtr node = project()->getNodeByFullySpecifiedName(r.node);
        ASSERT_TRUE(node);
        const Rendered rendered = renderFrame(*node->getEffectInstance(), Frame(RectI(0, 0, 64, 48), 0, 2.));
        ASSERT_EQ(rendered.result, eRenderRoIResultOk);
        EXPECT_EQ(differences(rendered.image(), r.expected), 0) << "reopened";
    }
    // Comes last, so that it covers the renders both before and after the project was loaded.
    EXPECT_EQ(appPTR->getExitStatus(), 0) << "the renderer would fail a run that paints them";
}

}  // namespace
}  // namespace Ombrix::Test
