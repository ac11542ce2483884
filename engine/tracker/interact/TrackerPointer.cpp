// The pointer over the tracker's overlay: which handle it hits or hovers, the drags that follow a press, track
// creation in add-track mode, and presses on the magnification window and the keyframe strip.

#include <climits>
#include <cmath>

#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/OverlaySupport.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/tracker/interact/TrackerInteract.h"
#include "engine/tracker/interact/TrackerInteractPage.h"
#include "engine/tracker/interact/TrackerInteractTime.h"
#include "engine/tracker/interact/TrackerPatternEdit.h"
#include "engine/tracker/interact/TrackerTrackValues.h"
#include "engine/tracker/interact/overlay/TrackerHandles.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/node/TrackerNode.h"
#include "engine/tracker/node/TrackerUndoCommands.h"
#include "engine/viewer/ViewerInstance.h"

namespace Ombrix {

namespace {

Point toPoint(const QPointF& p) {
    return {p.x(), p.y()};
}

bool isOn(const std::weak_ptr<KnobButton>& ref) {
    const KnobButtonPtr button = ref.lock();
    return button && button->getValue();
}

}  // namespace

// Returns the first enabled track, in the order of getAllMarkers, that has a handle under the
// pointer. Where handles of several tracks overlap, that order decides and a selected track gets
// no preference. A result with a null track means nothing was hit.
TrackerNodeInteract::Hit TrackerNodeInteract::hitTest(const TrackerContext& context, double time,
                                                      const QPointF& pos) const {
    const std::shared_ptr<TrackerNode> node = getNode();
    const OverlaySupport* viewport = node ? node->getCurrentViewportForOverlays() : nullptr;
    if (!viewport) return {};
    std::vector<TrackMarkerPtr> tracks;
    context.getAllMarkers(&tracks);
    for (const TrackMarkerPtr& track : tracks) {
        if (!track->isEnabled(time)) continue;
        // Passed to the handle test and also returned, so that a press knows whether it has to
        // change the selection.
        const bool selected = context.isMarkerSelected(track);
        const std::optional<TrackHandle> handle =
            hitTestTrackHandles(TrackGeometry::ofTrack(*track, time), selected, toPoint(pos), *viewport);
        if (handle) return {track, static_cast<int>(*handle), selected};
    }
    return {};
}

// The rectangle is discarded; only whether it could be computed matters. A true result also
// implies that `_magnifier` is set.
bool TrackerNodeInteract::hasMagWindow() const {
    RectD window;
    return _magnifier && _magnifier->computeSelectedMarkerCanonicalRect(&window);
}

// Clears the state as well as returning null, so the remaining events of the same drag see no
// track either. A negative index means the context no longer holds the track.
TrackMarkerPtr TrackerNodeInteract::liveDraggedTrack(const TrackerContext& context) {
    // A track removed while it is dragged, by an undo or a script, is edited no further.
    if (_state.draggedTrack && context.getMarkerIndex(_state.draggedTrack) < 0) _state.draggedTrack.reset();
    return _state.draggedTrack;
}

// A press goes to the first match in a fixed order: track handle, new track in add-track mode,
// resize anchor of the magnification window, its interior, the keyframe strip, and last the empty
// area, which clears the selection. With the tracking page hidden, only the window and the strip
// react. Returns whether the press was used.
bool TrackerNodeInteract::onOverlayPenDown(double time, const RenderScale& /*scale*/, ViewIdx view,
                                           const QPointF& viewportPos, const QPointF& pos, double /*pressure*/,
                                           double /*timestamp*/, PenType /*pen*/) {
    const std::shared_ptr<TrackerNode> node = getNode();
    const TrackerContextPtr context = getContext();
    if (!context) return false;
    const bool pageHidden = isTrackingPageHidden(context.get());
    const auto viewerReason = TrackerContext::eTrackSelectionReasonViewer;
    bool used = false;

    const Hit hit = pageHidden ? Hit{} : hitTest(*context, time, pos);
    TrackerMagnifierI* const magnifier = _magnifier.get();
    // When this is true `magnifier` is not null, so the window branches below call it without a
    // check.
    const bool windowShown = _state.magWindowVisible && hasMagWindow();
    if (hit.track) {
        // Control is read here to choose the state of the drag, but applyDrag reads it again on
        // each motion, so pressing or releasing it changes the drag under way.
        _state.pointerState = static_cast<TrackerMouseStateEnum>(
            pointerStateOfHandle(static_cast<TrackHandle>(hit.handle), _state.controlKeyCount > 0));
        _state.draggedTrack = hit.track;
        // A track that is already selected leaves the selection alone, so dragging one of several
        // keeps the others selected. An unselected one replaces the selection, or joins it while
        // Shift is held.
        if (!hit.selected) {
            context->beginEditSelection(viewerReason);
            if (_state.shiftKeyCount == 0) context->clearSelection(viewerReason);
            context->addTrackToSelection(hit.track, viewerReason);
            context->endEditSelection(viewerReason);
        }
        used = true;
    } else if (_state.addTrackModeActive && !pageHidden) {
        const TrackMarkerPtr track = context->createMarker();
        // With a position that is not finite the track is still created, but its center is not
        // set.
        if (const KnobDoublePtr center = track ? track->getCenterKnob() : nullptr;
            center && std::isfinite(pos.x()) && std::isfinite(pos.y())) {
            center->setValuesAtTime(time, pos.x(), pos.y(), view, eValueChangedReasonOmbrixInternalEdited);
        }
        if (track) {
            if (isOn(node->knobs().createKeyOnMove)) track->setUserKeyframe(frameOfTime(time));
            // Neither the pointer state nor the dragged track is set in this branch, so moving on
            // with the button down does not drag the new track.
            node->pushUndoCommand(std::make_shared<AddTrackCommand>(track, context));
            refreshSelectedMarkerTexture();
            used = true;
        }
    } else if (windowShown && magnifier->isNearbySelectedMarkerTextureResizeAnchor(pos)) {
        // The anchor is tested before the interior, so where both match, the press resizes.
        _state.pointerState = eTrackerMouseStateResizingMagWindow;
        used = true;
    } else if (windowShown && magnifier->isInsideSelectedMarkerTexture(pos)) {
        // Shift counts at the press only: it chooses between zooming and moving for the whole
        // drag.
        _state.pointerState =
            _state.shiftKeyCount > 0 ? eTrackerMouseStateScalingMagWindow : eTrackerMouseStateDraggingInMagWindow;
        // The window stands for the magnified track, so a drag inside it moves that track's
        // center. If the track is gone this is null, and such a drag changes nothing.
        _state.draggedTrack = _state.magnifiedTrack.lock();
        // INT_MAX is the answer for no key under the pointer; any other value is the frame to seek
        // to.
        used = true;
    } else if (const int key = magnifier ? magnifier->isInsideKeyFrameTexture(time, pos, viewportPos) : INT_MAX;
               key != INT_MAX) {
        OverlaySupport* const viewport = node->getCurrentViewportForOverlays();
        if (ViewerInstance* const viewer = viewport ? viewport->getInternalViewerNode() : nullptr) {
            if (const TimeLinePtr timeline = viewer->getTimeline()) {
                // Compared after the seek, so pressing the key of the current frame does not
                // trigger the catch-up.
                const auto before = timeline->currentFrame();
                timeline->seekFrame(key, true, viewer, eTimelineChangeReasonOtherSeek);
                // The user's jump to a key: once there, the window does what a seek does besides.
                const AppInstancePtr app = node->getApp();
                if (app && timeline->currentFrame() != before) app->catchUpAfterKeyframeJump();
            }
        }
        // The press was on a key, so it counts as used even when there is no viewer or timeline to
        // seek.
        used = true;
    } else if (!pageHidden) {
        std::list<TrackMarkerPtr> selected;
        context->getSelectedMarkers(&selected);
        // With nothing selected there is nothing to clear, and the press is reported as unused.
        if (!selected.empty()) {
            context->clearSelection(viewerReason);
            used = true;
        }
    }
    // Taken once the branches above have settled the dragged track and before any motion has moved
    // it. onOverlayPenUp compares against it to build the undo step; without a dragged track it is
    // null and no step follows.
    _state.placementAtPress =
        _state.draggedTrack ? std::make_shared<const TrackPlacement>(*_state.draggedTrack) : nullptr;
    // The first motion measures its delta from here.
    _state.lastPenPosition = pos;
    return used;
}

// Hover state is rebuilt from nothing on each motion, then the cursor is chosen and last the drag
// is applied. The return value asks for a redraw.
bool TrackerNodeInteract::onOverlayPenMotion(double time, const RenderScale& /*scale*/, ViewIdx view,
                                             const QPointF& viewportPos, const QPointF& pos, double /*pressure*/,
                                             double /*timestamp*/) {
    const std::shared_ptr<TrackerNode> node = getNode();
    const TrackerContextPtr context = getContext();
    if (!context) return false;
    const bool pageHidden = isTrackingPageHidden(context.get());
    bool redraw = false;

    // Leaving a handle needs a redraw too, to remove its highlight, so clearing the old hover
    // already counts as a change.
    if (_state.hoverHandle != eTrackerHoverNone) {
        _state.hoverHandle = eTrackerHoverNone;
        _state.hoveredTrack.reset();
        redraw = true;
    }
    if (!pageHidden) {
        const Hit hit = hitTest(*context, time, pos);
        if (hit.track) {
            _state.hoverHandle =
                static_cast<TrackerHoverStateEnum>(hoverValueOfHandle(static_cast<TrackHandle>(hit.handle)));
            _state.hoveredTrack = hit.track;
            redraw = true;
        }
    }

    TrackerMagnifierI* const magnifier = _magnifier.get();
    const bool hasWindow = hasMagWindow();
    CursorEnum cursor = eCursorDefault;
    if (_state.magWindowVisible) {
        // The anchor, the interior and the strip are tested in the same order as in
        // onOverlayPenDown, so the cursor matches what a press on them does.
        if (hasWindow && magnifier->isNearbySelectedMarkerTextureResizeAnchor(pos)) {
            cursor = eCursorSizeFDiag;
            redraw = true;
        } else if (hasWindow && magnifier->isInsideSelectedMarkerTexture(pos)) {
            cursor = eCursorSizeAll;
            redraw = true;
        } else if (magnifier && magnifier->isInsideKeyFrameTexture(time, pos, viewportPos) != INT_MAX) {
            cursor = eCursorPointingHand;
            redraw = true;
        }
    }
    node->setCurrentCursor(cursor);
    // Comes after the handle test because the hint replaces a handle's hover state when Shift is
    // held inside the window.
    if (_state.magWindowVisible && hasWindow && _state.shiftKeyCount > 0 &&
        magnifier->isInsideSelectedMarkerTexture(pos)) {
        _state.hoverHandle = eTrackerHoverMagWindowScaleHint;
        redraw = true;
    }

    if (!pageHidden && applyDrag(time, view, viewportPos, pos)) redraw = true;
    // Only after applyDrag, which takes its delta from the previous position. Updated earlier,
    // each delta would be zero.
    _state.lastPenPosition = pos;
    // In add-track mode each motion asks for a redraw, whether or not anything was hit.
    return redraw || _state.addTrackModeActive;
}

// Applies one motion step to whatever the press grabbed. The two drags of the window itself come
// first as they need no dragged track; then come center, offset and the corners dragged with
// Control; the remaining handles go to transformPattern. Returns false when the step was not
// applied.
bool TrackerNodeInteract::applyDrag(double time, ViewIdx view, const QPointF& viewportPos, const QPointF& pos) {
    const std::shared_ptr<TrackerNode> node = getNode();
    const TrackerContextPtr context = getContext();
    const TrackerMouseStateEnum state = _state.pointerState;
    if (state == eTrackerMouseStateIdle || !context) return false;
    // The step since the previous event. Each step edits the values already stored, so the steps
    // add up over the drag.
    const Point delta{pos.x() - _state.lastPenPosition.x(), pos.y() - _state.lastPenPosition.y()};
    // An infinite or NaN step is dropped before it can reach a knob.
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y)) return false;
    const bool control = _state.controlKeyCount > 0;
    const bool createKey = isOn(node->knobs().createKeyOnMove);

    if (state == eTrackerMouseStateResizingMagWindow) {
        const KnobIntPtr size = node->knobs().magWindowSize.lock();
        OverlaySupport* const viewport = node->getCurrentViewportForOverlays();
        if (!size || !viewport) return false;
        double lastX = _state.lastPenPosition.x();
        double lastY = _state.lastPenPosition.y();
        viewport->toWidgetCoordinates(&lastX, &lastY);
        // The last position is canonical and was converted to widget units, to be comparable with
        // `viewportPos`. Only the horizontal step counts: a size of 200 with the pointer going
        // from 640 to 652.6 gives trunc(212.6) = 212.
        const double wanted = std::trunc(size->getValue() + (viewportPos.x() - lastX));
        if (!std::isfinite(wanted)) return false;
        // `wanted` is a whole number, so anything below 10 becomes 10. The cap at INT_MAX comes
        // before the cast, since converting a double outside the range of int is undefined.
        size->setValue(wanted <= 9. ? 10 : static_cast<int>(std::min(wanted, double(INT_MAX))), ViewSpec::all(), 0);
        return true;
    }
    if (state == eTrackerMouseStateScalingMagWindow) {
        const TrackMarkerPtr magnified = _state.magnifiedTrack.lock();
        RectD window;
        if (!magnified || !_magnifier || !_magnifier->computeSelectedMarkerCanonicalRect(&window)) return false;
        const TrackHandleKnobs k(*magnified);
        if (!k.complete()) return false;
        const Point lo = pointAt(*k.searchBottomLeft, time);
        const Point hi = pointAt(*k.searchTopRight, time);
        // Where the track's point lies in the window; at the window's corner along an axis of no extent.
        const double spanX = hi.x - lo.x;
        const double spanY = hi.y - lo.y;
        // The search corners are relative to the track's point, so `-lo.x / spanX` is the fraction
        // of the window to its left. With lo -20, hi 60 and a window from 0 to 100, that is 20 /
        // 80, and the anchor lies at x = 25.
        const Point anchor{window.x1 + (spanX != 0. ? (window.x1 - window.x2) * lo.x / spanX : 0.),
                           window.y1 + (spanY != 0. ? (window.y1 - window.y2) * lo.y / spanY : 0.)};
        const double zoom =
            scaleMagWindowZoom(_state.magWindowZoomX, anchor, toPoint(_state.lastPenPosition), toPoint(pos));
        // On the anchor itself there is no distance to form a ratio with. The zoom came back
        // unchanged, so the step is reported as not applied.
        if (std::hypot(_state.lastPenPosition.x() - anchor.x, _state.lastPenPosition.y() - anchor.y) == 0.) {
            return false;
        }
        // Both axes take the value derived from the x zoom, which keeps them equal.
        _state.magWindowZoomX = _state.magWindowZoomY = zoom;
        return true;
    }

    const TrackMarkerPtr track = liveDraggedTrack(*context);
    if (!track) return false;
    const TrackHandleKnobs k(*track);
    if (!k.complete()) return false;
    const int frame = frameOfTime(time);

    switch (state) {
        case eTrackerMouseStateDraggingCenter:
        case eTrackerMouseStateDraggingInMagWindow: {
            const Point center = pointAt(*k.center, time);
            // Inside the window the step is scaled by the zoom, so a smaller zoom gives finer
            // control: at 0.25, a pointer step of 8 moves the center by 2.
            const double zoomX = state == eTrackerMouseStateDraggingInMagWindow ? _state.magWindowZoomX : 1.;
            const double zoomY = state == eTrackerMouseStateDraggingInMagWindow ? _state.magWindowZoomY : 1.;
            const Point moved{center.x + zoomX * delta.x, center.y + zoomY * delta.y};
            if (!std::isfinite(moved.x) || !std::isfinite(moved.y)) return false;
            k.center->setValuesAtTime(time, moved.x, moved.y, view, eValueChangedReasonPluginEdited);
            keyPatternAtTime(k, time, view);
            refreshSelectedMarkerTexture();
            if (createKey) track->setUserKeyframe(frame);
            return true;
        }
        case eTrackerMouseStateDraggingOffset: {
            const Point offset = pointAt(*k.offset, time);
            const Point moved{offset.x + delta.x, offset.y + delta.y};
            if (!std::isfinite(moved.x) || !std::isfinite(moved.y)) return false;
            // Written without a time, unlike the center, which is set at the current time.
            k.offset->setValues(moved.x, moved.y, view, eValueChangedReasonPluginEdited);
            refreshSelectedMarkerTexture();
            if (createKey) track->setUserKeyframe(frame);
            return true;
        }
        case eTrackerMouseStateDraggingPatternTopLeft:
        case eTrackerMouseStateDraggingPatternTopRight:
        case eTrackerMouseStateDraggingPatternBottomLeft:
        case eTrackerMouseStateDraggingPatternBottomRight: {
            // Without Control, the break leads to transformPattern below, which moves the opposite
            // corners as well.
            if (!control) break;
            const Point center = pointAt(*k.center, time);
            const Point offset = pointAt(*k.offset, time);
            const Point anchor{center.x + offset.x, center.y + offset.y};
            const Point corner = movePatternCorner(absoluteShape(k, time, anchor), state, delta);
            const KnobDoublePtr knob = state == eTrackerMouseStateDraggingPatternTopLeft      ? k.patternTopLeft
                                       : state == eTrackerMouseStateDraggingPatternTopRight   ? k.patternTopRight
                                       : state == eTrackerMouseStateDraggingPatternBottomLeft ? k.patternBottomLeft
                                                                                              : k.patternBottomRight;
            // The corner comes back absolute, while the knob holds an offset from the anchor.
            const Point relative{corner.x - anchor.x, corner.y - anchor.y};
            // A result that is not finite is not stored, but the step still counts as handled.
            if (std::isfinite(relative.x) && std::isfinite(relative.y)) {
                knob->setValuesAtTime(time, relative.x, relative.y, view, eValueChangedReasonOmbrixInternalEdited);
            }
            if (createKey) track->setUserKeyframe(frame);
            return true;
        }
        case eTrackerMouseStateDraggingSearchTopLeft:
        case eTrackerMouseStateDraggingSearchTopRight:
        case eTrackerMouseStateDraggingSearchBottomLeft:
        case eTrackerMouseStateDraggingSearchBottomRight: {
            if (!control) break;
            const Point center = pointAt(*k.center, time);
            const Point offset = pointAt(*k.offset, time);
            const Point anchor{center.x + offset.x, center.y + offset.y};
            const SearchCornerMove move = moveSearchCorner(absoluteShape(k, time, anchor), state, delta);
            const Point bottomLeft{move.searchBottomLeft.x - anchor.x, move.searchBottomLeft.y - anchor.y};
            const Point topRight{move.searchTopRight.x - anchor.x, move.searchTopRight.y - anchor.y};
            const auto reason = eValueChangedReasonOmbrixInternalEdited;
            // A bottom-left or top-right drag changes both coordinates of one stored point, which
            // is then written once. Top-left and bottom-right change one coordinate of each point,
            // so only those dimensions are written and the other two stay untouched.
            if (move.bottomLeftX && move.bottomLeftY) {
                storePoint(*k.searchBottomLeft, time, bottomLeft, view, reason);
            } else if (move.topRightX && move.topRightY) {
                storePoint(*k.searchTopRight, time, topRight, view, reason);
            } else {
                if (move.bottomLeftX) storeDimension(*k.searchBottomLeft, time, 0, bottomLeft.x, view);
                if (move.bottomLeftY) storeDimension(*k.searchBottomLeft, time, 1, bottomLeft.y, view);
                if (move.topRightX) storeDimension(*k.searchTopRight, time, 0, topRight.x, view);
                if (move.topRightY) storeDimension(*k.searchTopRight, time, 1, topRight.y, view);
            }
            refreshSelectedMarkerTexture();
            return true;
        }
        default:
            break;
    }
    // What arrives here is an edge, with or without Control, or a corner without it. Any other
    // state is not a shape handle and is refused.
    if (!isPatternHandle(state) && !isSearchWindowHandle(state)) return false;
    transformPattern(time, state, delta);
    return true;
}

bool TrackerNodeInteract::onOverlayPenUp(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/,
                                         const QPointF& /*viewportPos*/, const QPointF& /*pos*/, double /*pressure*/,
                                         double /*timestamp*/) {
    // Every drag wrote its parameters while it moved; what it changed becomes one undo step.
    const std::shared_ptr<const TrackPlacement> atPress = std::move(_state.placementAtPress);
    // The snapshot is taken out of the state first, so another pen-up without a new press pushes
    // no second command.
    _state.placementAtPress.reset();
    const std::shared_ptr<TrackerNode> node = getNode();
    const TrackerContextPtr context = getContext();
    // Has to run before the dragged track is reset below. A track removed during the drag gives
    // null here, and no undo step is made for it.
    if (const TrackMarkerPtr track = atPress && context ? liveDraggedTrack(*context) : nullptr; track && node) {
        TrackPlacement now(*track);
        // A press and release that moved nothing leaves the undo stack alone.
        if (now.differsFrom(*atPress)) {
            node->pushUndoCommand(std::make_shared<DragTrackCommand>(track, *atPress, std::move(now)));
        }
    }
    // True when a drag was in progress or a track was held, so a pen-up after a press that started
    // neither is reported as unused.
    bool changed = false;
    if (_state.pointerState != eTrackerMouseStateIdle) {
        _state.pointerState = eTrackerMouseStateIdle;
        changed = true;
    }
    if (_state.draggedTrack) {
        _state.draggedTrack.reset();
        changed = true;
    }
    return changed;
}

// Double clicks are left unused, for others to handle.
bool TrackerNodeInteract::onOverlayPenDoubleClicked(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/,
                                                    const QPointF& /*viewportPos*/, const QPointF& /*pos*/) {
    return false;
}

}  // namespace Ombrix
