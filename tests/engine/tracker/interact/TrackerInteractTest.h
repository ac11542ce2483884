/*
 * Sends pen, key and focus events to a tracker node's overlay handlers and lets tests read the
 * result from the interact's state, the knobs and the marker context. Each pen event starts as one
 * canonical point, which the viewport turns into widget pixels so that both positions agree. SetUp
 * installs the magnifier, the log and the viewport before a test body runs, and TearDown detaches
 * them before the fixture's members are destroyed. The magnifier draws nothing: tests set its
 * rectangles by hand, and it records texture requests as text.
 */
#pragma once

// A tracker node over generated footage, shown in a viewer whose viewport maps canonical coordinates onto widget
// pixels at a zoom, with a stand-in for the magnification window.

#include <QPointF>
#include <chrono>
#include <climits>
#include <thread>

#include "engine/app/PluginIds.h"
#include "engine/effect/OverlaySupport.h"
#include "engine/tracker/interact/TrackerInteract.h"
#include "engine/tracker/node/TrackerNode.h"
#include "engine/tracker/node/TrackerNodeKnobs.h"
#include "tests/engine/tracker/model/TrackerTest.h"
#include "tests/engine/viewer/ViewerFixture.h"
#include "tests/support/FakeNodeGui.h"
#include "tests/support/FakeViewport.h"

namespace Ombrix {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of Point;
// without it a failed comparison would not print readable coordinates.
inline void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}

}  // namespace Ombrix

namespace Ombrix::Test {

/// A viewport showing canonical (ox, oy) at the widget's bottom-left corner, `zoom` widget pixels per canonical unit,
/// with the widget's y going down.
class TrackerViewport : public FakeViewport {
public:
    // At 2 a canonical unit covers two widget pixels, so a tolerance of 6 pixels reaches 3
    // canonical units.
    double zoom = 2.;
    double ox = 0.;
    double oy = 0.;

    // With the default zoom and origin this size shows canonical x from 0 to 400 and y from 0 to
    // 300.
    TrackerViewport() {
        width = 800.;
        height = 600.;
    }

    // The scale is the canonical size of one widget pixel, the inverse of the zoom: 0.5 at zoom 2.
    void getPixelScale(double& xScale, double& yScale) const override { xScale = yScale = 1. / zoom; }
    RectD getViewportRect() const override { return {ox, oy, ox + width / zoom, oy + height / zoom}; }
    // Converts in place and flips y: canonical (100, 100) becomes x = 200 and y = 600 - 200 = 400.
    void toWidgetCoordinates(double* x, double* y) const override {
        *x = (*x - ox) * zoom;
        *y = height - (*y - oy) * zoom;
    }
    // Exact inverse of toWidgetCoordinates: (200, 400) gives x = 100 and y = (600 - 400) / 2 =
    // 100. Change both together.
    void toCanonicalCoordinates(double* x, double* y) const override {
        *x = *x / zoom + ox;
        *y = (height - *y) / zoom + oy;
    }
};

/// The magnification window as a canonical rectangle, with a keyframe strip to its right whose cells give `stripKey`.
class FakeMagnifier : public TrackerMagnifierI {
public:
    bool hasWindow = false;
    RectD window;
    RectD strip;
    // INT_MAX means no keyframe, the same value that isInsideKeyFrameTexture returns outside the
    // strip.
    int stripKey = INT_MAX;
    std::vector<std::string> calls;

    void refreshSelectedMarkerTexture() override { calls.push_back("refresh"); }
    void makeMarkerKeyTexture(int time, const TrackMarkerPtr& track) override {
        calls.push_back("thumbnail " + track->getScriptName_mt_safe() + " " + std::to_string(time));
    }
    void removeMarkerKeyTexture(const TrackMarkerPtr& track, int time) override {
        calls.push_back("drop " + track->getScriptName_mt_safe() + " " + std::to_string(time));
    }
    void removeAllMarkerKeyTextures(const TrackMarkerPtr& track) override {
        calls.push_back("drop all " + track->getScriptName_mt_safe());
    }
    void onTrackImageRenderingFinished(QObject*) override {}
    void onKeyFrameImageRenderingFinished(QObject*) override {}
    // Leaves the rectangle untouched when it returns false, so callers must check the result
    // first.
    bool computeSelectedMarkerCanonicalRect(RectD* rect) const override {
        if (!hasWindow) return false;
        *rect = window;
        return true;
    }
    // The left and top edges count as inside, the right and bottom ones do not. For a window of
    // (0, 200, 100, 300) the resize corner (100, 200) is therefore outside.
    bool isInsideSelectedMarkerTexture(const QPointF& pos) const override {
        return hasWindow && pos.x() >= window.x1 && pos.x() < window.x2 && pos.y() > window.y1 && pos.y() <= window.y2;
    }
    // The anchor is the bottom-right corner, with a tolerance of 2 canonical units on each axis,
    // so it also reaches a little way into the window.
    bool isNearbySelectedMarkerTextureResizeAnchor(const QPointF& pos) const override {
        return hasWindow && std::abs(pos.x() - window.x2) <= 2. && std::abs(pos.y() - window.y1) <= 2.;
    }
    // Does not look at hasWindow, so a test can hit the strip without setting up a window.
    int isInsideKeyFrameTexture(double, const QPointF& pos, const QPointF&) const override {
        const bool inside = pos.x() >= strip.x1 && pos.x() < strip.x2 && pos.y() >= strip.y1 && pos.y() < strip.y2;
        return inside ? stripKey : INT_MAX;
    }
    // Searching backwards from position 0 can match only at the start of the entry, which makes
    // this a prefix test. The prefix "drop" also counts the "drop all" entries.
    std::size_t count(const std::string& prefix) const {
        return std::size_t(
            std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
};

/// The node's GUI keeps the commands pushed on its undo stack.
struct UndoStackGui : FakeNodeGui {
    std::vector<std::shared_ptr<UndoCommand>> pushed;
    // Runs redo on push, as QUndoStack does, so a command must cope with a redo right after the
    // interaction that created it.
    void pushUndoCommand(const std::shared_ptr<UndoCommand>& command) override {
        pushed.push_back(command);
        command->redo();
    }
};

class TrackerInteractTest : public TrackerTest {
protected:
    void SetUp() override {
        // Set before the base setup and removed right after it, so the path is visible during that
        // setup only.
        qputenv("OFX_PLUGIN_PATH", OMBRIX_BUNDLES);
        TrackerTest::SetUp();
        qunsetenv("OFX_PLUGIN_PATH");
        footage = createNode<FootageEffect>();
        effectOf<FootageEffect>(footage)->features = {{100., 90., 1.25, 0.75}, {220., 160., -0.6, -1.1}};
        node = createNode(kPluginIdTracker);
        ASSERT_TRUE(node->connectInput(footage, 0));
        tracker = std::dynamic_pointer_cast<TrackerNode>(node->getEffectInstance());
        ASSERT_TRUE(tracker);
        interact = std::dynamic_pointer_cast<TrackerNodeInteract>(tracker->getInteract());
        ASSERT_TRUE(interact);
        magnifier = std::make_shared<FakeMagnifier>();
        interact->setMagnifier(magnifier);
        context = contextOf(node);
        // Created before any tracking starts, because waitForRun relies on its "finished" lines.
        log = std::make_unique<ContextLog>(*context);

        viewerNode = createNode(kPluginIdViewer);
        viewer = effectOf<ViewerInstance>(viewerNode);
        widget = std::make_unique<FakeViewerWidget>(app()->getTimeLine());
        viewer->setUiContext(widget.get());
        viewport.viewer = viewer.get();
        tracker->setCurrentViewportForOverlays_public(&viewport);
        seek(1);
    }

    void TearDown() override {
        // GoogleTest runs TearDown even after a failed ASSERT in SetUp, so these pointers may
        // still be null. Tracking stops first, before anything it could use is taken apart.
        if (context) context->abortTracking_blocking();
        if (tracker) tracker->setCurrentViewportForOverlays_public(nullptr);
        if (viewer) {
            // The engine is told to quit and then waited for, so that rendering has ended before
            // the viewer loses its UI context.
            viewer->getRenderEngine()->quitEngine(false);
            viewer->getRenderEngine()->waitForEngineToQuit_enforce_blocking();
            viewer->invalidateUiContext();
        }
        // Lets queued main-thread work run while the node and the viewer still exist.
        processEvents();
        viewer.reset();
        viewerNode.reset();
        interact.reset();
        tracker.reset();
        TrackerTest::TearDown();
    }

    // Pen and key events carry the tracker's current time, so seek before sending them to choose
    // the frame that gets edited.
    void seek(int frame) { app()->getTimeLine()->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek); }
    double now() const { return tracker->getCurrentTime(); }

    QPointF widgetOf(const Point& p) const {
        double x = p.x, y = p.y;
        viewport.toWidgetCoordinates(&x, &y);
        return {x, y};
    }
    bool press(const Point& p) {
        return tracker->onOverlayPenDown_public(now(), RenderScale(1.), ViewIdx(0), widgetOf(p), {p.x, p.y}, 1., 0.,
                                                ePenTypeLeftButton);
    }
    // Without a press before it this is a hover, which also sets the pointer position that later
    // nudges depend on.
    bool move(const Point& p) {
        return tracker->onOverlayPenMotion_public(now(), RenderScale(1.), ViewIdx(0), widgetOf(p), {p.x, p.y}, 1., 0.);
    }
    bool release(const Point& p) {
        return tracker->onOverlayPenUp_public(now(), RenderScale(1.), ViewIdx(0), widgetOf(p), {p.x, p.y}, 1., 0.);
    }
    /// Press, one motion, release.
    void drag(const Point& from, const Point& to) {
        press(from);
        move(to);
        release(to);
    }
    // The interact counts held modifiers from these events, so a key without its keyUp or a
    // focusLost still affects the next press.
    bool keyDown(Key key) { return tracker->onOverlayKeyDown_public(now(), RenderScale(1.), ViewIdx(0), key, 0); }
    bool keyUp(Key key) { return tracker->onOverlayKeyUp_public(now(), RenderScale(1.), ViewIdx(0), key, 0); }
    bool focusLost() { return tracker->onOverlayFocusLost_public(now(), RenderScale(1.), ViewIdx(0)); }

    /// A track at `center` with a square pattern of half-size `pattern` and a search window of half-size `search`.
    TrackMarkerPtr makeTrack(const Point& center, double pattern = 10., double search = 20.) {
        // Corners are stored relative to the centre. With the centre at (100, 100) and the default
        // sizes, the pattern's top-left (-10, 10) appears at (90, 110) and the search window's
        // top-right at (120, 120).
        const TrackMarkerPtr track = context->createMarker();
        track->getCenterKnob()->setValues(center.x, center.y, ViewSpec::all(), eValueChangedReasonPluginEdited);
        const auto set = [](const KnobDoublePtr& knob, double x, double y) {
            knob->setValues(x, y, ViewSpec::all(), eValueChangedReasonPluginEdited);
        };
        set(track->getPatternTopLeftKnob(), -pattern, pattern);
        set(track->getPatternTopRightKnob(), pattern, pattern);
        set(track->getPatternBtmRightKnob(), pattern, -pattern);
        set(track->getPatternBtmLeftKnob(), -pattern, -pattern);
        set(track->getSearchWindowBottomLeftKnob(), -search, -search);
        set(track->getSearchWindowTopRightKnob(), search, search);
        return track;
    }
    static Point at(const KnobDoublePtr& knob, double time) {
        return {knob->getValueAtTime(time, 0), knob->getValueAtTime(time, 1)};
    }
    void select(const std::list<TrackMarkerPtr>& tracks) {
        // Clearing first makes this replace the selection instead of adding to it.
        context->clearSelection(TrackerContext::eTrackSelectionReasonPanel);
        context->addTracksToSelection(tracks, TrackerContext::eTrackSelectionReasonPanel);
    }
    std::vector<std::string> selectedNames() const {
        std::list<TrackMarkerPtr> selected;
        context->getSelectedMarkers(&selected);
        std::vector<std::string> result;
        for (const TrackMarkerPtr& t : selected) result.push_back(t->getScriptName_mt_safe());
        return result;
    }
    template <typename K>
    std::shared_ptr<K> knob(const std::string& name) const {
        // Gives null when the name is unknown or the knob is of another type.
        return std::dynamic_pointer_cast<K>(node->getKnobByName(name));
    }
    const TrackerInteractState& state() const { return interact->state(); }

    /// Waits for the run that was started, serving the main thread meanwhile.
    void waitForRun() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            processEvents();
            // Not tracking is not enough to stop, as that could also hold before the run gets
            // going; the log must show a finished run too.
            if (!context->isCurrentlyTracking() && !log->linesOf("finished").empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Also reached on timeout, which is not reported, so the caller has to check the outcome
        // itself.
        context->abortTracking_blocking();
        processEvents();
    }
    static std::vector<int> centerKeys(const TrackMarker& track) {
        // The set yields the key times in ascending order, so tests can compare with a sorted
        // list.
        std::set<double> keys;
        track.getCenterKeyframes(&keys);
        return std::vector<int>(keys.begin(), keys.end());
    }

    NodePtr footage, node, viewerNode;
    std::shared_ptr<TrackerNode> tracker;
    std::shared_ptr<TrackerNodeInteract> interact;
    std::shared_ptr<FakeMagnifier> magnifier;
    TrackerContextPtr context;
    std::unique_ptr<ContextLog> log;
    std::shared_ptr<ViewerInstance> viewer;
    // The viewer holds a raw pointer to it, so it must live until TearDown has invalidated the UI
    // context.
    std::unique_ptr<FakeViewerWidget> widget;
    TrackerViewport viewport;
};

}  // namespace Ombrix::Test
