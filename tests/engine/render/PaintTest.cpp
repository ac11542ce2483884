/*
 * Checks rendering while a stroke is being painted: brush inputs fed by a shape, redrawing of only
 * the part the pen touched, and copying of tiles the stroke does not reach. The fixture's
 * application reports a fixed pen movement, and BoxShape stands in for a drawn shape. The tests
 * mark a node as being painted, pass it to the frame as the painting node, and then compare both
 * the pixels and the rectangles that were rendered.
 */
#include "tests/engine/render/Effects.h"

namespace Ombrix::Test {
namespace {

/// An application in which the pen has just moved over `kMovement`.
class Paint : public RenderTest {
protected:
    static constexpr RectI kMovement{10, 20, 18, 26};

    AppInstancePtr makeInstance(int appID) override {
        // Local to a member function, so it may read the fixture's protected kMovement. The box it
        // reports never changes, whatever is rendered.
        struct Painter : AppInstance {
            using AppInstance::AppInstance;
            RectD getLastPaintStrokeBbox() const override {
                return RectD(kMovement.x1, kMovement.y1, kMovement.x2, kMovement.y2);
            }
        };
        return std::make_shared<Painter>(appID);
    }
};

/// A shape that is solid over its box.
class BoxShape : public PaintItemI {
public:
    explicit BoxShape(NodePtr owner) : _owner(std::move(owner)) {}

    static constexpr RectI kBox{10, 10, 20, 20};
    bool activated = true;

    RotoDrawableItemPtr asDrawableItem() override { return nullptr; }
    PaintStrokeI* asPaintStroke() override { return nullptr; }
    NodePtr getOwnerNode() const override { return _owner; }
    RectD getBoundingBox(double) const override { return RectD(kBox.x1, kBox.y1, kBox.x2, kBox.y2); }
    bool isActivated(double) const override { return activated; }
    bool getInverted(double) const override { return false; }
    ImagePtr renderMask(const ImagePlaneDesc& plane, double time, ViewIdx, ImageBitDepthEnum depth, unsigned level,
                        double par, const RectD&) override {
        // The box serves both as the region and as the pixel bounds, which agree at level 0, where
        // the test renders.
        const auto mask = std::make_shared<Image>(plane, getBoundingBox(time), kBox, level, par, depth,
                                                  eImagePremultiplicationPremultiplied, eImageFieldingOrderNone);
        mask->fill(kBox, 1.f, 1.f, 1.f, 1.f);
        return mask;
    }

private:
    const NodePtr _owner;
};

class BrushAverage : public AverageEffect {
public:
    explicit BrushAverage(const NodePtr& node) : AverageEffect(node, "BrushAverage") {}
    // Nothing is connected to input 1; its image comes from the shape attached to the node.
    bool isInputRotoBrush(int inputNb) const override { return inputNb == 1; }
};

TEST_F(Paint, ABrushInputReadsTheNodesShapeWhileThatIsActive) {
    auto& ramp = add<RampEffect>();
    auto& effect = add<BrushAverage>({&ramp});
    const auto shape = std::make_shared<BoxShape>(ramp.getNode());
    effect.getNode()->attachRotoItem(shape);
    EXPECT_TRUE(hasPixels(renderFrame(effect).image(), kWholeRamp, [](int x, int y, int c) {
        // Inside the box the average is (ramp + 1) / 2 and outside it (ramp + 0) / 2, so the brush
        // still counts as an input where it is empty.
        return (RampEffect::valueAt(x, y, c) + (BoxShape::kBox.contains(x, y) ? 1.f : 0.f)) / 2;
    }));

    shape->activated = false;
    // The flag is a plain field that the host does not watch. Raising the age marks the node as
    // changed, so the earlier result is not used again.
    effect.getNode()->incrementKnobsAge();
    EXPECT_TRUE(hasPixels(renderFrame(effect).image(), kWholeRamp, rampTimes(1)));
}

TEST_F(Paint, EachMovementOfThePenRendersOnlyWhatItTouched) {
    auto& gain = addGain(add<RampEffect>(), 2.);
    gain.getNode()->setWhileCreatingPaintStroke(true);
    Frame frame;
    frame.paintingNode = gain.getNode();
    renderFrame(gain, frame);

    // Announces a new pen movement. The next render redraws only that box over the kept image, and
    // the one after it, with no new movement, draws nothing.
    gain.getNode()->prepareForNextPaintStrokeRender();
    EXPECT_TRUE(hasPixels(renderFrame(gain, frame).image(), kWholeRamp, rampTimes(2)));
    renderFrame(gain, frame);
    EXPECT_EQ(gain.renderedRects(), (std::vector<RectI>{kWholeRamp, kMovement}));
}

/// Adds its second input over a small box, and is an identity elsewhere.
class Dab : public AverageEffect {
public:
    explicit Dab(const NodePtr& node) : AverageEffect(node, "Dab") {}
    bool isIdentity(double, const RenderScale& scale, const RectI& window, ViewIdx, double*, ViewIdx*,
                    int* inputNb) override {
        *inputNb = 0;
        // True when the window misses the 64 by 48 area of the second input at this scale; input
        // 0, set above, is then the image to pass on.
        return !window.intersects(RectI(0, 0, static_cast<int>(64 * scale.x), static_cast<int>(48 * scale.y)));
    }
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc&) override {
        return
            [a = readInput(0, args), b = readInput(1, args)](int x, int y, int c) { return a(x, y, c) + b(x, y, c); };
    }
};

TEST_F(Paint, TilesAwayFromTheStrokeAreCopiedRatherThanRendered) {
    for (const auto& [support, level] : {std::pair(eSupportsYes, 0), std::pair(eSupportsNo, 1)}) {
        auto& canvas = add<RampEffect>();
        // Far larger than the area of the dab, so most of the frame can be copied.
        canvas.region = RectD(0., 0., 512., 512.);
        auto& dab = add<Dab>({&canvas, &add<RampEffect>()});
        dab.setSupportsRenderScaleMaybe(support);
        dab.getNode()->setWhileCreatingPaintStroke(true);

        Frame frame(RectI(0, 0, 512 >> level, 512 >> level), level);
        frame.paintingNode = dab.getNode();
        // The level is captured by a new name because a structured binding cannot be captured
        // directly before C++20. At level 1, column 31 maps to 62 and is doubled, while 32 maps to
        // 64 and is not.
        EXPECT_TRUE(hasPixels(renderFrame(dab, frame).image(), frame.args.roi, [level = level](int x, int y, int c) {
            return (kWholeRamp.contains(x << level, y << level) ? 2 : 1) * RampEffect::valueAt(x, y, c, level);
        }));
        // A quarter of the canvas is 65536 pixels. The dab covers 3072, so the limit leaves room
        // for whole tiles around it but not for rendering the full frame.
        EXPECT_LE(pixelsRendered(dab), 512 * 512 / 4);
    }
}

}  // namespace
}  // namespace Ombrix::Test
