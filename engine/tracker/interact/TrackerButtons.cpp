// The tool-bar buttons of the tracker: tracking runs, clearing, keyframes and resets of the selected tracks.

#include <QCoreApplication>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>

#include "engine/base/time/TimeLine.h"
#include "engine/effect/OverlaySupport.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/tracker/interact/TrackerInteract.h"
#include "engine/tracker/interact/TrackerInteractTime.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/node/TrackerNode.h"
#include "engine/tracker/node/TrackerUndoCommands.h"
#include "engine/tracker/run/TrackScheduler.h"
#include "engine/viewer/OpenGLViewerI.h"
#include "engine/viewer/ViewerInstance.h"

namespace Ombrix {

// Rounds towards zero, so 2.9 gives 2 and -2.9 gives -2. The clamp comes before the cast because
// converting a double outside the range of int is undefined; NaN and the infinities give 0.
int frameOfTime(double time) {
    if (!std::isfinite(time)) return 0;
    return static_cast<int>(std::clamp(std::trunc(time), double(INT_MIN), double(INT_MAX)));
}

// Callers add their offset in 64 bits first: INT_MAX + 1 then arrives here intact and becomes
// INT_MAX, where int arithmetic would overflow.
int clampedFrame(std::int64_t frame) {
    return static_cast<int>(std::clamp<std::int64_t>(frame, INT_MIN, INT_MAX));
}

namespace {

/// The viewer that draws the node's overlay: its viewport, its frame range and its current frame.
struct ViewerFrames {
    OverlaySupport* viewport = nullptr;
    int first = 0;
    int last = 0;
    int current = 0;
};

/// False when no viewer draws the node's overlay.
bool viewerFrames(const TrackerNode& node, ViewerFrames* frames) {
    OverlaySupport* const viewport = node.getCurrentViewportForOverlays();
    ViewerInstance* const viewer = viewport ? viewport->getInternalViewerNode() : nullptr;
    if (!viewer) return false;
    const bool hasRange = viewer->callWidget(
        [&](OpenGLViewerI& widget) {
            widget.getViewerFrameRange(&frames->first, &frames->last);
            return true;
        },
        false);
    const TimeLinePtr timeline = viewer->getTimeline();
    // `first` and `last` may already be written when this fails, so callers use the frames only
    // after a true result.
    if (!hasRange || !timeline) return false;
    frames->viewport = viewport;
    frames->current = timeline->currentFrame();
    return true;
}

std::list<TrackMarkerPtr> selectedTracks(const TrackerContext& context) {
    std::list<TrackMarkerPtr> selected;
    context.getSelectedMarkers(&selected);
    return selected;
}

/// The user keyframes of the selected tracks, together.
std::set<int> selectedUserKeyframes(const TrackerContext& context) {
    // The set drops duplicates, so two tracks keyed at frame 10 give one entry, and keeps the keys
    // ascending, which the keyframe runs need to find their first, last and enclosing keys.
    std::set<int> keys;
    for (const TrackMarkerPtr& track : selectedTracks(context)) track->getUserKeyframes(&keys);
    return keys;
}

/// A run of one track over at most one frame announces neither its start nor its end, so the toggle that the user's
/// press checked would stay checked: it is unchecked at once.
void uncheckIfUnannounced(const TrackerContext& context, int start, int end, int step,
                          const std::weak_ptr<KnobButton>& toggle) {
    int tracks = 0;
    for (const TrackMarkerPtr& track : selectedTracks(context)) {
        // A selected track that is disabled at its current time does not count, so two selected
        // tracks with one of them disabled are treated as a single one.
        if (track->isEnabled(track->getCurrentTime())) ++tracks;
    }
    if (tracks > 1 || TrackScheduler::framesCount(start, end, step) > 1) return;
    // The interact holds the button weakly; nothing is left to uncheck once it has gone.
    if (const KnobButtonPtr button = toggle.lock()) button->setValue(false, ViewSpec::all(), 0);
}

}  // namespace

// ---- Tracking runs

void TrackerNodeInteract::onTrackBwClicked() {
    const std::shared_ptr<TrackerNode> node = getNode();
    const TrackerContextPtr context = getContext();
    ViewerFrames frames;
    if (!context || !viewerFrames(*node, &frames)) return;
    // A press during a run stops that run, whichever button began it, and starts no new one.
    if (context->isCurrentlyTracking()) {
        context->abortTracking();
        return;
    }
    // The end handed over lies one step beyond the last wanted frame, in the direction of the run:
    // for a viewer range that begins at 1 it is 0.
    const int end = clampedFrame(std::int64_t(frames.first) - 1);
    context->trackSelectedMarkers(frames.current, end, -1, frames.viewport);
    // Takes the same start, end and step as the run, since their frame count decides whether the
    // toggle is released.
    uncheckIfUnannounced(*context, frames.current, end, -1, node->knobs().trackBW);
}

void TrackerNodeInteract::onTrackPrevClicked() {
    const std::shared_ptr<TrackerNode> node = getNode();
    const TrackerContextPtr context = getContext();
    ViewerFrames frames;
    if (!context || !viewerFrames(*node, &frames)) return;
    // With the end one step beyond the last wanted frame, a press at frame 10 passes 10 and 8,
    // which spans frames 10 and 9. Unlike the full runs, this neither stops a run in progress nor
    // touches a toggle.
    context->trackSelectedMarkers(frames.current, clampedFrame(std::int64_t(frames.current) - 2), -1, frames.viewport);
}

void TrackerNodeInteract::onStopButtonClicked() {
    if (const TrackerContextPtr context = getContext()) context->abortTracking();
}

void TrackerNodeInteract::onTrackNextClicked() {
    const std::shared_ptr<TrackerNode> node = getNode();
    const TrackerContextPtr context = getContext();
    ViewerFrames frames;
    if (!context || !viewerFrames(*node, &frames)) return;
    // The mirror of the previous-frame step: at frame 10 it passes 10 and 12.
    context->trackSelectedMarkers(frames.current, clampedFrame(std::int64_t(frames.current) + 2), 1, frames.viewport);
}

void TrackerNodeInteract::onTrackFwClicked() {
    const std::shared_ptr<TrackerNode> node = getNode();
    const TrackerContextPtr context = getContext();
    ViewerFrames frames;
    if (!context || !viewerFrames(*node, &frames)) return;
    if (context->isCurrentlyTracking()) {
        context->abortTracking();
        return;
    }
    // One frame past the viewer's range, so that its last frame is included: a range ending at 100
    // gives 101.
    const int end = clampedFrame(std::int64_t(frames.last) + 1);
    context->trackSelectedMarkers(frames.current, end, 1, frames.viewport);
    uncheckIfUnannounced(*context, frames.current, end, 1, node->knobs().trackFW);
}

void TrackerNodeInteract::onTrackRangeClicked() {
    const std::shared_ptr<TrackerNode> node = getNode();
    ViewerFrames frames;
    if (!node || !getContext() || !viewerFrames(*node, &frames)) return;
    const TrackerNodeKnobs& k = node->knobs();
    // A value never given takes the viewer's; one that the user changed stays for the next opening.
    const std::pair<const std::weak_ptr<KnobInt>*, int> defaults[] = {
        {&k.firstFrame, frames.first}, {&k.lastFrame, frames.last}, {&k.frameStep, 1}};
    // INT_MIN marks a value never given. The fields are filled before the dialog is toggled, so
    // that it opens with usable numbers.
    for (const auto& [ref, value] : defaults) {
        const KnobIntPtr knob = ref->lock();
        if (knob && knob->getValue(0, ViewSpec::current(), true) == INT_MIN) knob->setValue(value, ViewSpec::all(), 0);
    }
    // The group's value is its open state; flipping it lets the same button open and close the
    // dialog.
    if (const KnobGroupPtr dialog = k.trackRangeDialog.lock())
        dialog->setValue(!dialog->getValue(), ViewSpec::all(), 0);
}

void TrackerNodeInteract::onTrackAllKeyframesClicked() {
    const std::shared_ptr<TrackerNode> node = getNode();
    const TrackerContextPtr context = getContext();
    if (!context) return;
    const std::set<int> keys = selectedUserKeyframes(*context);
    // Also protects the reads of the first and last key below, which an empty set does not have.
    if (keys.empty()) return;
    // Runs forward once over the whole span: keys 5, 20 and 42 give a start of 5 and an end of 43.
    // The keys alone set the range, so no viewer range is asked for.
    context->trackSelectedMarkers(*keys.begin(), clampedFrame(std::int64_t(*keys.rbegin()) + 1), 1,
                                  node->getCurrentViewportForOverlays());
}

void TrackerNodeInteract::onTrackCurrentKeyframeClicked() {
    const std::shared_ptr<TrackerNode> node = getNode();
    const TrackerContextPtr context = getContext();
    if (!context) return;
    const int time = frameOfTime(node->getCurrentTime());
    const std::set<int> keys = selectedUserKeyframes(*context);
    // The segment between the keyframes around the time; at a keyframe, the one that ends there.
    const auto end = keys.lower_bound(time);
    if (end == keys.end()) return;
    const int start = end == keys.begin() ? *end : *std::prev(end);
    context->trackSelectedMarkers(start, clampedFrame(std::int64_t(*end) + 1), 1,
                                  node->getCurrentViewportForOverlays());
}

// ---- Viewer toggles

void TrackerNodeInteract::onUpdateViewerClicked(bool update) {
    if (const TrackerContextPtr context = getContext()) context->setUpdateViewer(update);
}

void TrackerNodeInteract::onCenterViewerButtonClicked(bool center) {
    if (const TrackerContextPtr context = getContext()) context->setCenterOnTrack(center);
}

void TrackerNodeInteract::onAddTrackClicked(bool adding) {
    // The button sets the mode and also clears its from-keys mark, whether it is switched on or
    // off, so a mark set earlier does not outlive a press.
    _state.addTrackModeActive = adding;
    _state.addTrackModeFromKeys = false;
}

// ---- Edits of the selected tracks

void TrackerNodeInteract::editSelectedTracksAsOneStep(const char* label,
                                                      const std::function<void(TrackMarker&)>& edit) {
    const TrackerContextPtr context = getContext();
    if (!context) return;
    std::vector<DragTrackCommand::Move> changes;
    for (const TrackMarkerPtr& track : selectedTracks(*context)) {
        // The placement must be taken before the edit, which changes the track in place; the pair
        // of placements is what the undo command is given.
        TrackPlacement before(*track);
        edit(*track);
        TrackPlacement after(*track);
        // Tracks that the edit left alone are dropped, so the step holds real changes only.
        if (after.differsFrom(before)) changes.push_back({track, std::move(before), std::move(after)});
    }
    // Keeps an edit without effect from adding an empty step to the undo history.
    if (changes.empty()) return;
    // One command for all the tracks makes a single undo revert them together. The label is
    // translated here, in the context under which the callers marked it.
    getNode()->pushUndoCommand(std::make_shared<DragTrackCommand>(
        std::move(changes), QCoreApplication::translate("TrackerNodeInteract", label).toStdString()));
}

void TrackerNodeInteract::onClearAllAnimationClicked() {
    editSelectedTracksAsOneStep(QT_TRANSLATE_NOOP("TrackerNodeInteract", "Clear Animation"),
                                [](TrackMarker& track) { track.clearAnimation(); });
}

void TrackerNodeInteract::onClearBwAnimationClicked() {
    const std::shared_ptr<TrackerNode> node = getNode();
    if (!node) return;
    // Read once and captured by value, so every selected track is cut at the same frame.
    const int time = frameOfTime(node->getCurrentTime());
    editSelectedTracksAsOneStep(QT_TRANSLATE_NOOP("TrackerNodeInteract", "Clear Animation Backward"),
                                [time](TrackMarker& track) { track.clearAnimationBeforeTime(time); });
}

void TrackerNodeInteract::onClearFwAnimationClicked() {
    const std::shared_ptr<TrackerNode> node = getNode();
    if (!node) return;
    const int time = frameOfTime(node->getCurrentTime());
    // The counterpart of the backward clearing: the same frame conversion, with the keys after
    // that frame as the target.
    editSelectedTracksAsOneStep(QT_TRANSLATE_NOOP("TrackerNodeInteract", "Clear Animation Forward"),
                                [time](TrackMarker& track) { track.clearAnimationAfterTime(time); });
}

// Adding and removing a keyframe differ only in the member function passed in, which must take the
// frame as its one argument. The command receives the edit as a callback, so the tracks are not
// changed directly here.
void TrackerNodeInteract::editPatternKeysAtCurrentFrame(void (TrackMarker::*edit)(int), const char* label) {
    const TrackerContextPtr context = getContext();
    if (!context) return;
    const int time = frameOfTime(getNode()->getCurrentTime());
    const std::shared_ptr<PatternKeysCommand> command = PatternKeysCommand::editTracks(
        selectedTracks(*context), QCoreApplication::translate("TrackerNodeInteract", label).toStdString(),
        [edit, time](TrackMarker& track) { (track.*edit)(time); });
    // Without a command there is nothing to undo and nothing is pushed.
    if (command) getNode()->pushUndoCommand(command);
}

void TrackerNodeInteract::onSetKeyframeButtonClicked() {
    editPatternKeysAtCurrentFrame(&TrackMarker::setUserKeyframe,
                                  QT_TRANSLATE_NOOP("TrackerNodeInteract", "Add Pattern Keyframe"));
}

void TrackerNodeInteract::onRemoveKeyframeButtonClicked() {
    editPatternKeysAtCurrentFrame(&TrackMarker::removeUserKeyframe,
                                  QT_TRANSLATE_NOOP("TrackerNodeInteract", "Remove Pattern Keyframe"));
}

void TrackerNodeInteract::onResetOffsetButtonClicked() {
    editSelectedTracksAsOneStep(QT_TRANSLATE_NOOP("TrackerNodeInteract", "Reset Offset"), [](TrackMarker& track) {
        const KnobDoublePtr offset = track.getOffsetKnob();
        // A track without this parameter stays as it is and so adds nothing to the undo step.
        if (!offset) return;
        for (int dimension = 0; dimension < offset->getDimension(); ++dimension) {
            offset->resetToDefaultValue(dimension);
        }
    });
}

void TrackerNodeInteract::onResetTrackButtonClicked() {
    const TrackerContextPtr context = getContext();
    if (!context) return;
    const std::list<TrackMarkerPtr> selected = selectedTracks(*context);
    // An empty selection must not leave a reset step in the undo history.
    if (selected.empty()) return;
    // The reset is left to the command, which gets the tracks and the context; no placements are
    // compared here, so a step is pushed for any selection that is not empty.
    getNode()->pushUndoCommand(std::make_shared<ResetTracksCommand>(
        selected, context, QCoreApplication::translate("TrackerNodeInteract", "Reset Track(s)").toStdString()));
}

}  // namespace Ombrix
