/*
 * Draws the tracker overlay with real OpenGL into an offscreen texture and checks single pixels of
 * the result. SetUp makes the context, the framebuffer and a ramp feeding a tracker node; the
 * tests then place tracks, write the hover and cursor state straight into the interact, call
 * draw() and read back with pixel(). The projection maps one canonical unit to one pixel, so
 * expected pixels follow from track coordinates by arithmetic. Without an OpenGL context the tests
 * are skipped, and TearDown then leaves out the GL calls.
 */
#include "engine/base/gl/OpenGL.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <array>
#include <optional>

#include "engine/app/PluginIds.h"
#include "engine/base/gl/OSGLContext.h"
#include "engine/base/gl/Texture.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/tracker/interact/TrackerInteract.h"
#include "engine/tracker/interact/overlay/TrackerMagnifier.h"
#include "engine/tracker/interact/overlay/TrackerOverlayDraw.h"
#include "engine/tracker/node/TrackerNode.h"
#include "tests/engine/tracker/model/TrackerTest.h"
#include "tests/engine/tracker/overlay/FakeOverlayViewer.h"
#include "tests/support/FakeNodeGui.h"

namespace Ombrix::Test {
namespace {

using Pixel = std::array<int, 3>;

/// A real tracker node fed by a ramp, shown in a 200 x 100 viewer at one canonical unit per pixel, drawn into an
/// offscreen framebuffer whose pixel (x, y) covers the canonical square (x, y) to (x + 1, y + 1).
class TrackerOverlayGLTest : public TrackerTest {
protected:
    static constexpr int kWidth = 200, kHeight = 100;

    void SetUp() override {
        qputenv("OFX_PLUGIN_PATH", OMBRIX_BUNDLES);
        TrackerTest::SetUp();
        qunsetenv("OFX_PLUGIN_PATH");
        try {
            _gl.emplace();
            _gl->setContextCurrentNoRender();
        } catch (const std::exception& e) {
            // Making the context current can throw after the context was made. TearDown still runs
            // after a skip and takes an empty _gl to mean that there is nothing of OpenGL to
            // release.
            _gl.reset();
            GTEST_SKIP() << "No offscreen OpenGL context can be made here: " << e.what();
        }
        viewer.makeCurrent = [this] { _gl->setContextCurrentNoRender(); };
        glGenFramebuffers(1, &_fbo);
        glGenTextures(1, &_colour);
        glBindTexture(GL_TEXTURE_2D, _colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        // The framebuffer stays bound from here on; draw() and pixel() both rely on it and bind
        // nothing themselves.
        glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _colour, 0);
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kWidth, 0, kHeight, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();

        source = createNode<RampEffect>();
        dynamic_cast<RampEffect&>(*source->getEffectInstance()).region = RectD(0, 0, kWidth, kHeight);
        tracker = createNode(kPluginIdTracker);
        tracker->connectInput(source, 0);
        effect = std::dynamic_pointer_cast<TrackerNode>(tracker->getEffectInstance());
        interact = std::dynamic_pointer_cast<TrackerNodeInteract>(effect->getInteract());
        ASSERT_TRUE(interact);
        effect->setCurrentViewportForOverlays_public(&viewer);
        context = contextOf(tracker);
    }

    void TearDown() override {
        // Work still running on the pool could use the node or the interact, so it must end before
        // they are released.
        QThreadPool::globalInstance()->waitForDone();
        if (_gl) {
            // The effect was given a pointer to a member of this fixture, so it is cleared before
            // the fixture goes away.
            if (effect) effect->setCurrentViewportForOverlays_public(nullptr);
            interact.reset();
            effect.reset();
            // Deleting GL names needs a current context, so the context is unset only afterwards.
            glDeleteFramebuffers(1, &_fbo);
            glDeleteTextures(1, &_colour);
            OSGLContext::unsetCurrentContextNoRender();
        }
        TrackerTest::TearDown();
    }

    /// A track at `centre` with a 20 x 20 pattern and a 40 x 40 search window.
    TrackMarkerPtr addTrack(const Point& centre) {
        const TrackMarkerPtr track = context->createMarker();
        // The corner knobs hold offsets from the centre. For a centre at 50.5 the pattern's left
        // side lies at 50.5 - 10 = 40.5, which is pixel column 40, and the search window's at
        // 30.5, column 30.
        const auto set = [](const KnobDoublePtr& knob, double x, double y) {
            knob->setValues(x, y, ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
        };
        set(track->getCenterKnob(), centre.x, centre.y);
        set(track->getOffsetKnob(), 0, 0);
        set(track->getPatternTopLeftKnob(), -10, 10);
        set(track->getPatternTopRightKnob(), 10, 10);
        set(track->getPatternBtmRightKnob(), 10, -10);
        set(track->getPatternBtmLeftKnob(), -10, -10);
        set(track->getSearchWindowBottomLeftKnob(), -20, -20);
        set(track->getSearchWindowTopRightKnob(), 20, 20);
        return track;
    }

    void draw(double time) {
        // The background is blue so that the black shadow stands out from pixels nothing was drawn
        // on.
        glClearColor(0, 0, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        drawTrackerOverlay(*interact, time, viewer);
        glFinish();
    }

    // OpenGL counts rows from the bottom, as canonical coordinates do here, so y needs no flip.
    static Pixel pixel(int x, int y) {
        std::array<unsigned char, 4> rgba{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return {rgba[0], rgba[1], rgba[2]};
    }

    /// Delivers finished renders until none is pending.
    void waitForRenders(TrackerMagnifier& magnifier) {
        QElapsedTimer clock;
        clock.start();
        while (magnifier.pendingRenderCount() > 0 && clock.elapsed() < 20000) {
            processEvents();
            QThread::msleep(1);
        }
        ASSERT_EQ(magnifier.pendingRenderCount(), 0u);
    }

    std::shared_ptr<TrackerMagnifier> attachMagnifier() {
        auto magnifier = std::make_shared<TrackerMagnifier>(*interact);
        interact->setMagnifier(magnifier);
        return magnifier;
    }

    FakeOverlayViewer viewer;
    NodePtr source, tracker;
    std::shared_ptr<TrackerNode> effect;
    std::shared_ptr<TrackerNodeInteract> interact;
    TrackerContextPtr context;

private:
    std::optional<OSGLContext> _gl;
    GLuint _fbo = 0, _colour = 0;
};

// Colours are compared as exact 8-bit values: the 0.5 blue that draw() clears with reads back as
// 128, and 204 is 0.8 * 255.
constexpr Pixel kBackground{0, 0, 128};
constexpr Pixel kBlack{0, 0, 0};
constexpr Pixel kGreen{0, 255, 0};
constexpr Pixel kOverlayGrey{204, 204, 204};
constexpr Pixel kTrajectoryGrey{128, 128, 128};

TEST_F(TrackerOverlayGLTest, DrawsASelectedTrackInFullOverItsShadowAndOthersAsCrosses) {
    ASSERT_TRUE(canDrawImmediateMode());
    const TrackMarkerPtr selected = addTrack({50.5, 50.5});
    // An earlier keyframe of the centre leaves a trajectory point there.
    selected->getCenterKnob()->setValuesAtTime(1, 20.5, 80.5, ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    selected->getCenterKnob()->setValuesAtTime(2, 50.5, 50.5, ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    const TrackMarkerPtr other = addTrack({150.5, 50.5});
    context->addTrackToSelection(selected, TrackerContext::eTrackSelectionReasonInternal);
    TrackerInteractState& state = interact->state();
    state.hoveredTrack = selected;
    state.hoverHandle = eTrackerHoverCenter;

    draw(2);
    EXPECT_EQ(pixel(50, 50), kGreen) << "the hovered centre";
    // The side runs from row 40 to row 60; row 45 reads it away from its ends and from the
    // centre's row.
    EXPECT_EQ(pixel(40, 45), kOverlayGrey) << "the pattern's left side";
    EXPECT_EQ(pixel(41, 44), kBlack) << "its shadow, one pixel right and below";
    EXPECT_EQ(pixel(45, 45), kBackground) << "inside the pattern";
    EXPECT_EQ(pixel(30, 35), kOverlayGrey) << "the search window's left side";
    EXPECT_EQ(pixel(20, 80), kTrajectoryGrey) << "the trajectory point of frame 1";
    EXPECT_EQ(pixel(150, 50), kOverlayGrey) << "the unselected track's centre";
    EXPECT_EQ(pixel(155, 50), kOverlayGrey) << "its cross";
    // With a pattern box, its bottom side would cross (150, 40) and its left side (140, 45), by
    // the same offsets as above.
    EXPECT_EQ(pixel(150, 40), kBackground) << "no pattern box around it";
    EXPECT_EQ(pixel(140, 45), kBackground);

    // A hover of the pattern's top-left corner lights that handle instead.
    state.hoverHandle = eTrackerHoverPatternTopLeft;
    draw(2);
    // The corner is at (50.5 - 10, 50.5 + 10), pixel (40, 60). The centre goes back to grey
    // because the highlight moved with the hover.
    EXPECT_EQ(pixel(40, 60), kGreen);
    EXPECT_EQ(pixel(50, 50), kOverlayGrey);
    // Hovering an unselected track lights nothing: it is drawn as a cross only.
    state.hoveredTrack = other;
    draw(2);
    EXPECT_EQ(pixel(40, 60), kOverlayGrey);

    // While the tracking page is hidden every track is a cross.
    context->getTrackingPageKnob()->setSecret(true);
    draw(2);
    // The column where the pattern's left side was is empty now, though the track is still
    // selected.
    EXPECT_EQ(pixel(40, 45), kBackground);
    EXPECT_EQ(pixel(50, 50), kOverlayGrey);
}

/// A node GUI that gives the node an overlay colour.
class ColouredNodeGui : public FakeNodeGui {
public:
    bool getOverlayColor(double* r, double* g, double* b) const override {
        *r = 1., *g = 0.5, *b = 0.;
        return true;
    }
};

TEST_F(TrackerOverlayGLTest, DimsDisabledTracksLabelsSelectedOnesAndDrawsTheAddTrackCursor) {
    const auto gui = std::make_shared<ColouredNodeGui>();
    tracker->setNodeGuiPointer(gui);
    const TrackMarkerPtr disabled = addTrack({50.5, 50.5});
    disabled->setLabel("Left");
    disabled->getEnabledKnob()->setValue(false);
    context->addTrackToSelection(disabled, TrackerContext::eTrackSelectionReasonInternal);
    TrackerInteractState& state = interact->state();
    state.addTrackModeActive = true;
    state.lastPenPosition = QPointF(120.5, 50.5);
    viewer.texts.clear();
    draw(0);

    // Half of (1, 0.5, 0) is (0.5, 0.25, 0), in 8 bits (128, 64, 0).
    EXPECT_EQ(pixel(50, 50), (Pixel{128, 64, 0})) << "half the overlay colour";
    // The label, in both passes, at the centre and in the full colour.
    ASSERT_EQ(viewer.texts.size(), 2u);
    for (const auto& text : viewer.texts) {
        EXPECT_EQ(text.text, "Left (disabled)");
        EXPECT_EQ(text.x, 50.5);
        EXPECT_EQ(text.y, 50.5);
        EXPECT_EQ((std::array<double, 3>{text.r, text.g, text.b}), (std::array<double, 3>{1., 0.5, 0.}));
    }

    // At 72 DPI the cursor's cross reaches 5 pixels and its square 10 pixels from the pointer, in translucent green.
    const auto isGreen = [](const Pixel& p) { return p[0] == 0 && p[1] > 150; };
    EXPECT_TRUE(isGreen(pixel(120, 54))) << "the cross";
    EXPECT_TRUE(isGreen(pixel(130, 50))) << "the square's right side";
    EXPECT_TRUE(isGreen(pixel(115, 40))) << "the square's bottom side";
    // From the pointer at (120.5, 50.5) the cross ends at row 55.5, short of row 57. Sideways it
    // ends at 125.5 and the square's side is at 130.5, so column 126 lies in the gap.
    EXPECT_EQ(pixel(120, 57), kBackground) << "past the cross";
    EXPECT_EQ(pixel(126, 50), kBackground) << "between cross and square";
}

}  // namespace
}  // namespace Ombrix::Test
