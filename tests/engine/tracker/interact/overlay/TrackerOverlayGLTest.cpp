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
#include "tests/engine/tracker/interact/overlay/FakeOverlayViewer.h"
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
            _gl.reset();
            // The packages that the build installs give one (Mesa's EGL).
            GTEST_FAIL() << "No offscreen OpenGL context can be made here: " << e.what();
        }
        // The viewer's context is the test's own, bound once.
        viewer.makeCurrent = [this] {
            OSGLContext::unsetCurrentContextNoRender();
            _gl->setContextCurrentNoRender();
        };
        glGenFramebuffers(1, &_fbo);
        glGenTextures(1, &_colour);
        glBindTexture(GL_TEXTURE_2D, _colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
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
        QThreadPool::globalInstance()->waitForDone();
        if (_gl) {
            if (effect) effect->setCurrentViewportForOverlays_public(nullptr);
            interact.reset();
            effect.reset();
            glDeleteFramebuffers(1, &_fbo);
            glDeleteTextures(1, &_colour);
            OSGLContext::unsetCurrentContextNoRender();
        }
        TrackerTest::TearDown();
    }

    /// A track at `centre` with a 20 x 20 pattern and a 40 x 40 search window.
    TrackMarkerPtr addTrack(const Point& centre) {
        const TrackMarkerPtr track = context->createMarker();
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
        glClearColor(0, 0, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The way the viewer draws it: through the node's overlay entry.
        effect->drawOverlay_public(time, RenderScale(), ViewIdx(0));
        glFinish();
    }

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

    template <typename K>
    std::shared_ptr<K> knobOf(const std::string& name) const {
        return std::dynamic_pointer_cast<K>(tracker->getKnobByName(name));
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
    EXPECT_EQ(pixel(40, 45), kOverlayGrey) << "the pattern's left side";
    EXPECT_EQ(pixel(41, 44), kBlack) << "its shadow, one pixel right and below";
    EXPECT_EQ(pixel(45, 45), kBackground) << "inside the pattern";
    EXPECT_EQ(pixel(30, 35), kOverlayGrey) << "the search window's left side";
    EXPECT_EQ(pixel(20, 80), kTrajectoryGrey) << "the trajectory point of frame 1";
    EXPECT_EQ(pixel(150, 50), kOverlayGrey) << "the unselected track's centre";
    EXPECT_EQ(pixel(155, 50), kOverlayGrey) << "its cross";
    EXPECT_EQ(pixel(150, 40), kBackground) << "no pattern box around it";
    EXPECT_EQ(pixel(140, 45), kBackground);

    // A hover of the pattern's top-left corner lights that handle instead.
    state.hoverHandle = eTrackerHoverPatternTopLeft;
    draw(2);
    EXPECT_EQ(pixel(40, 60), kGreen);
    EXPECT_EQ(pixel(50, 50), kOverlayGrey);
    // Hovering an unselected track lights nothing: it is drawn as a cross only.
    state.hoveredTrack = other;
    draw(2);
    EXPECT_EQ(pixel(40, 60), kOverlayGrey);

    // While the tracking page is hidden every track is a cross.
    context->getTrackingPageKnob()->setSecret(true);
    draw(2);
    EXPECT_EQ(pixel(40, 45), kBackground);
    EXPECT_EQ(pixel(50, 50), kOverlayGrey);
}

TEST_F(TrackerOverlayGLTest, DrawsNothingIntoACoreProfileContext) {
    context->addTrackToSelection(addTrack({50.5, 50.5}), TrackerContext::eTrackSelectionReasonInternal);
    std::optional<OSGLContext> core;
    try {
        core.emplace(FramebufferConfig(), nullptr, 3, 2, GLRendererID(), true);
    } catch (const std::exception& e) {
        GTEST_FAIL() << "No core-profile context can be made here: " << e.what();
    }
    core->setContextCurrentNoRender();
    EXPECT_FALSE(canDrawImmediateMode());
    effect->drawOverlay_public(0, RenderScale(), ViewIdx(0));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    OSGLContext::unsetCurrentContextNoRender();
    EXPECT_TRUE(canDrawImmediateMode());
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
    EXPECT_EQ(pixel(120, 57), kBackground) << "past the cross";
    EXPECT_EQ(pixel(126, 50), kBackground) << "between cross and square";
}

/// The bytes blue, green, red and alpha of one texel of `texture`, at the pixel (x, y) of its rectangle.
std::array<int, 4> texel(const Texture& texture, int x, int y) {
    const TextureRect& rect = texture.getTextureRect();
    std::vector<unsigned char> bytes(std::size_t(rect.width()) * std::size_t(rect.height()) * 4);
    glBindTexture(GL_TEXTURE_2D, texture.getTexID());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const std::size_t at = (std::size_t(y - rect.y1) * std::size_t(rect.width()) + std::size_t(x - rect.x1)) * 4;
    return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

TEST_F(TrackerOverlayGLTest, RendersTheMagnifiedPictureAgainOnlyWhenFrameRegionOrInputChange) {
    // Without a GUI the node shows no magnifier and renders no picture.
    EXPECT_EQ(interact->magnifier(), nullptr);
    EXPECT_EQ(TrackerMagnifier::create(*interact), nullptr);

    const auto magnifier = attachMagnifier();
    const TrackMarkerPtr track = addTrack({50.5, 50.5});
    context->addTrackToSelection(track, TrackerContext::eTrackSelectionReasonInternal);
    EXPECT_EQ(magnifier->pendingRenderCount(), 1u);
    waitForRenders(*magnifier);
    TrackerInteractState& state = interact->state();
    ASSERT_TRUE(state.magWindowTexture);
    EXPECT_TRUE(state.magWindowVisible);
    EXPECT_EQ(state.magWindowTextureRoI, RectI(30, 30, 71, 71));
    EXPECT_EQ(static_cast<const RectI&>(state.magWindowTexture->getTextureRect()), RectI(30, 30, 71, 71));
    // The ramp's blue is its amount, 1.
    EXPECT_EQ(texel(*state.magWindowTexture, 40, 40), (std::array<int, 4>{255, 255, 255, 255}));

    magnifier->refreshSelectedMarkerTexture();
    EXPECT_EQ(magnifier->pendingRenderCount(), 0u) << "the picture is current";

    const auto amount = dynamic_cast<RampEffect&>(*source->getEffectInstance()).amount();
    amount->setValue(0.);
    magnifier->refreshSelectedMarkerTexture();
    EXPECT_EQ(magnifier->pendingRenderCount(), 1u) << "the input changed";
    waitForRenders(*magnifier);
    EXPECT_EQ(texel(*state.magWindowTexture, 40, 40), (std::array<int, 4>{0, 255, 255, 255}));

    track->getCenterKnob()->setValues(60.5, 50.5, ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    magnifier->refreshSelectedMarkerTexture();
    EXPECT_EQ(magnifier->pendingRenderCount(), 1u) << "the region moved";
    waitForRenders(*magnifier);
    EXPECT_EQ(state.magWindowTextureRoI, RectI(40, 30, 81, 71));

    // Drawn, the picture fills the window in the viewer's top-left corner: 40 pixels wide and as high.
    knobOf<KnobInt>("magWindowSize")->setValue(40);
    RectD window;
    ASSERT_TRUE(magnifier->computeSelectedMarkerCanonicalRect(&window));
    EXPECT_EQ(window, RectD(0, 60, 40, 100));
    draw(0);
    EXPECT_NE(pixel(20, 80), kBackground);
    EXPECT_EQ(pixel(60, 80), kBackground);
    // The track sits at (20, 80) in the window. With Shift over the window, a circle through the pointer shows the
    // zoom about it: grey over the ramp's yellow.
    EXPECT_EQ(pixel(4, 80)[2], 0);
    state.hoverHandle = eTrackerHoverMagWindowScaleHint;
    state.lastPenPosition = QPointF(35.5, 80.5);
    draw(0);
    EXPECT_GT(pixel(4, 80)[2], 60) << "the circle's left end";
    EXPECT_EQ(pixel(4, 90)[2], 0);
    state.hoverHandle = eTrackerHoverNone;

    // Deleted with the viewer's context current, the textures are gone from OpenGL.
    const GLuint id = state.magWindowTexture->getTexID();
    magnifier->releaseGLObjects(&viewer);
    EXPECT_FALSE(state.magWindowTexture);
    EXPECT_EQ(state.pixelBufferId, 0u);
    EXPECT_FALSE(glIsTexture(id));
}

TEST_F(TrackerOverlayGLTest, ShowsTheInputAnewWhenANodeUpstreamChanges) {
    const auto magnifier = attachMagnifier();
    const TrackMarkerPtr track = addTrack({50.5, 50.5});
    context->addTrackToSelection(track, TrackerContext::eTrackSelectionReasonInternal);
    track->setUserKeyframe(3);
    waitForRenders(*magnifier);
    TrackerInteractState& state = interact->state();
    ASSERT_TRUE(state.magWindowTexture);
    ASSERT_EQ(texel(*state.magWindowTexture, 40, 40), (std::array<int, 4>{255, 255, 255, 255}));

    // Nothing on the tracker itself changes: the window and the thumbnail follow the source alone.
    auto& ramp = dynamic_cast<RampEffect&>(*source->getEffectInstance());
    ramp.amount()->setValue(0.);
    // Nothing is asked for while the edit upstream is still going on: the source may not be through setting it.
    EXPECT_EQ(magnifier->pendingRenderCount(), 0u);
    processEvents();
    EXPECT_EQ(magnifier->pendingRenderCount(), 2u);
    waitForRenders(*magnifier);
    EXPECT_EQ(texel(*state.magWindowTexture, 40, 40), (std::array<int, 4>{0, 255, 255, 255}));
    ASSERT_EQ(state.keyframeTextures[track].count(3), 1u);
    EXPECT_EQ(texel(*state.keyframeTextures[track][3], 40, 40), (std::array<int, 4>{0, 255, 255, 255}));

    // A source that fails leaves the window without a picture, not with its last one; once it renders again the
    // window shows it.
    draw(0);
    ASSERT_NE(pixel(20, 80), kBackground);
    ramp.beforeRender = [](const RenderActionArgs&) { return eStatusFailed; };
    ramp.amount()->setValue(0.5);
    processEvents();
    waitForRenders(*magnifier);
    EXPECT_FALSE(state.magWindowTexture);
    draw(0);
    EXPECT_EQ(pixel(20, 80), kBackground);
    ramp.beforeRender = nullptr;
    ramp.amount()->setValue(1.);
    processEvents();
    waitForRenders(*magnifier);
    ASSERT_TRUE(state.magWindowTexture);
    EXPECT_TRUE(state.magWindowVisible);
    EXPECT_EQ(texel(*state.magWindowTexture, 40, 40), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST_F(TrackerOverlayGLTest, ShowsNoOtherTracksPictureWhenTheSelectionMovesToAnotherTrack) {
    const auto magnifier = attachMagnifier();
    const TrackMarkerPtr a = addTrack({50.5, 50.5});
    const TrackMarkerPtr b = addTrack({150.5, 50.5});
    const auto reason = TrackerContext::eTrackSelectionReasonViewer;
    // As a press on a centre selects: in one edit, so that one notification names the new track only.
    const auto selectOnly = [&](const TrackMarkerPtr& track) {
        context->beginEditSelection(reason);
        context->clearSelection(reason);
        context->addTrackToSelection(track, reason);
        context->endEditSelection(reason);
    };
    TrackerInteractState& state = interact->state();
    selectOnly(a);
    waitForRenders(*magnifier);
    ASSERT_TRUE(state.magWindowVisible);

    selectOnly(b);
    EXPECT_FALSE(state.magWindowVisible) << "the window holds the other track's picture";
    waitForRenders(*magnifier);
    EXPECT_TRUE(state.magWindowVisible);
    EXPECT_EQ(state.magWindowTextureRoI, RectI(130, 30, 171, 71));

    // Back and forth before the first track's picture arrives: the window holds the second one's, current.
    selectOnly(a);
    selectOnly(b);
    EXPECT_TRUE(state.magWindowVisible);
    waitForRenders(*magnifier);
    EXPECT_TRUE(state.magWindowVisible);
    EXPECT_EQ(state.magWindowTextureRoI, RectI(130, 30, 171, 71));
}

TEST_F(TrackerOverlayGLTest, LetsTexturesGoWithoutOpenGLOnceTheViewerIsGone) {
    const auto magnifier = attachMagnifier();
    const TrackMarkerPtr track = addTrack({50.5, 50.5});
    context->addTrackToSelection(track, TrackerContext::eTrackSelectionReasonInternal);
    waitForRenders(*magnifier);
    const GLuint id = interact->state().magWindowTexture->getTexID();
    int madeCurrent = 0;
    viewer.makeCurrent = [&madeCurrent] { ++madeCurrent; };
    magnifier->releaseGLObjects(nullptr);
    EXPECT_EQ(madeCurrent, 0);
    EXPECT_FALSE(interact->state().magWindowTexture);
    EXPECT_TRUE(glIsTexture(id)) << "not deleted in whatever context happens to be current";
    glDeleteTextures(1, &id);
}

TEST_F(TrackerOverlayGLTest, KeepsTheWindowHiddenWhenMoreTracksWereSelectedDuringItsRender) {
    const auto magnifier = attachMagnifier();
    const TrackMarkerPtr first = addTrack({50.5, 50.5});
    const TrackMarkerPtr second = addTrack({150.5, 50.5});
    context->addTrackToSelection(first, TrackerContext::eTrackSelectionReasonInternal);
    context->addTrackToSelection(second, TrackerContext::eTrackSelectionReasonInternal);
    waitForRenders(*magnifier);
    EXPECT_TRUE(interact->state().magWindowTexture);
    EXPECT_FALSE(interact->state().magWindowVisible);
}

TEST_F(TrackerOverlayGLTest, ShowsAThumbnailPerRemainingKeyframeWithThePixelAspectRatio) {
    auto& ramp = dynamic_cast<RampEffect&>(*source->getEffectInstance());
    ramp.preferMetadata = [](NodeMetadata& metadata) { metadata.setPixelAspectRatio(-1, 2.); };
    ramp.refreshMetadata_public(true);
    const auto magnifier = attachMagnifier();
    knobOf<KnobInt>("magWindowSize")->setValue(40);
    const TrackMarkerPtr track = addTrack({50.5, 50.5});
    context->addTrackToSelection(track, TrackerContext::eTrackSelectionReasonInternal);
    track->setUserKeyframe(3);
    track->setUserKeyframe(4);
    track->setUserKeyframe(6);
    track->removeUserKeyframe(6);  // before its thumbnail arrives
    waitForRenders(*magnifier);

    TrackerInteractState& state = interact->state();
    const auto& thumbnails = state.keyframeTextures[track];
    ASSERT_EQ(thumbnails.size(), 2u);
    EXPECT_EQ(thumbnails.begin()->first, 3);
    EXPECT_EQ(thumbnails.rbegin()->first, 4);
    magnifier->makeMarkerKeyTexture(4, track);
    EXPECT_EQ(magnifier->pendingRenderCount(), 0u) << "the thumbnail is current";

    // Pixels twice as wide as high: the search window's 40 x 40 canonical units are 21 x 41 pixels, and the
    // window keeps the picture's canonical shape.
    EXPECT_EQ(state.magWindowTextureRoI, RectI(15, 30, 36, 71));
    RectD window;
    ASSERT_TRUE(magnifier->computeSelectedMarkerCanonicalRect(&window));
    EXPECT_DOUBLE_EQ(window.y1, 100 - 40 * 41. / 42.);

    // The strip starts at the window's right edge, one 75-pixel cell per thumbnail.
    const auto hit = [&](double widgetX, double widgetY) {
        double x = widgetX, y = widgetY;
        viewer.toCanonicalCoordinates(&x, &y);
        return magnifier->isInsideKeyFrameTexture(3, QPointF(x, y), QPointF(widgetX, widgetY));
    };
    EXPECT_EQ(hit(41, 2), 3);
    EXPECT_EQ(hit(116, 2), 4);
    EXPECT_EQ(hit(192, 2), INT_MAX) << "right of the last thumbnail";
    EXPECT_EQ(hit(20, 2), INT_MAX) << "inside the window";
    EXPECT_EQ(hit(41, 45), INT_MAX) << "below the window";

    // Drawn, each thumbnail fills its cell and is named by its frame.
    viewer.texts.clear();
    draw(3);
    EXPECT_EQ(pixel(19, 80), kOverlayGrey) << "the track's point, where it lies in the window's picture";
    EXPECT_NE(pixel(80, 90), kBackground);
    EXPECT_NE(pixel(150, 90), kBackground);
    EXPECT_EQ(pixel(195, 90), kBackground);
    std::vector<std::string> frames;
    for (const auto& text : viewer.texts) {
        if (text.text.rfind("Frame", 0) == 0) frames.push_back(text.text);
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"Frame 3", "Frame 4"}));

    // Once the input changes, the thumbnails are made again.
    ramp.amount()->setValue(0.5);
    magnifier->refreshSelectedMarkerTexture();
    EXPECT_EQ(magnifier->pendingRenderCount(), 3u);
    waitForRenders(*magnifier);

    // A removed keyframe takes its thumbnail along.
    track->removeUserKeyframe(3);
    EXPECT_EQ(thumbnails.size(), 1u);
}

}  // namespace
}  // namespace Ombrix::Test
