#include <QPointF>

#include "engine/effect/OverlaySupport.h"
#include "tests/support/RenderTest.h"

namespace Ombrix::Test {
namespace {

using Overlays = RenderTest;

/// A viewer showing its image at a mipmap level.
class Viewport : public OverlaySupport {
public:
    unsigned level = 2;

    void swapOpenGLBuffers() override {}
    void redraw() override {}
    void getViewportSize(double& width, double& height) const override { width = height = 100.; }
    void getPixelScale(double& xScale, double& yScale) const override { xScale = yScale = 1.; }
    double getScreenPixelRatio() const override { return 1.; }
    void getBackgroundColour(double& r, double& g, double& b) const override { r = g = b = 0.; }
    void saveOpenGLContext() override {}
    void restoreOpenGLContext() override {}
    unsigned int getCurrentRenderScale() const override { return level; }
    RectD getViewportRect() const override { return {0., 0., 100., 100.}; }
    void getCursorPosition(double& x, double& y) const override { x = y = 0.; }
    void toWidgetCoordinates(double*, double*) const override {}
    void toCanonicalCoordinates(double*, double*) const override {}
    int getWidgetFontHeight() const override { return 10; }
    int getStringWidthForCurrentFont(const std::string& text) const override { return 6 * text.size(); }
};

/// Records what it sees while the pen goes down, and may fail there.
class Handles : public GainEffect {
public:
    explicit Handles(const NodePtr& node) : GainEffect(node, "Handles") {}

    bool handlesViewerScale = true;
    bool throws = false;
    RenderScale passedScale;
    RenderScale interactScale;
    bool wasInteracting = false;

    bool hasOverlay() const override { return true; }
    bool canHandleRenderScaleForOverlays() const override { return handlesViewerScale; }
    bool onOverlayPenDown(double, const RenderScale& scale, ViewIdx, const QPointF&, const QPointF&, double, double,
                          PenType) override {
        passedScale = scale;
        interactScale = getOverlayInteractRenderScale();
        wasInteracting = isDoingInteractAction();
        if (throws) throw std::runtime_error("broken handle");
        return true;
    }
};

TEST_F(Overlays, SeeTheViewersScaleBelowOneAndLeaveTheInteractionBehindWhateverHappens) {
    Viewport viewport;
    for (const bool handlesViewerScale : {true, false}) {
        for (const bool throws : {false, true}) {
            SCOPED_TRACE(std::string(handlesViewerScale ? "scaled" : "full size") + (throws ? ", throwing" : ""));
            auto& effect = add<Handles>();
            effect.handlesViewerScale = handlesViewerScale;
            effect.throws = throws;
            effect.setCurrentViewportForOverlays_public(&viewport);
            const auto penDown = [&] {
                return effect.onOverlayPenDown_public(1., RenderScale(0.25), ViewIdx(0), {}, {}, 1., 0.,
                                                      ePenTypeLeftButton);
            };
            if (throws) {
                EXPECT_THROW(penDown(), std::runtime_error);
            } else {
                EXPECT_TRUE(penDown());
            }
            EXPECT_EQ(effect.passedScale, RenderScale(handlesViewerScale ? 0.25 : 1.));
            EXPECT_EQ(effect.interactScale, RenderScale(0.25));
            EXPECT_TRUE(effect.wasInteracting);
            EXPECT_FALSE(effect.isDoingInteractAction());
            EXPECT_EQ(effect.getOverlayInteractRenderScale(), RenderScale());
            EXPECT_EQ(effect.getRecursionLevel(), 0);
            effect.setCurrentViewportForOverlays_public(nullptr);
        }
    }
}

}  // namespace
}  // namespace Ombrix::Test
