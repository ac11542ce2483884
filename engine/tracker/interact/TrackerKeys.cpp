// The held modifier keys of the viewer, add-track mode from Control+Alt, and the viewer's selection rectangle.

#include "engine/knobs/types/KnobTypes.h"
#include "engine/tracker/interact/TrackerInteract.h"
#include "engine/tracker/interact/TrackerInteractPage.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/node/TrackerNode.h"

namespace Ombrix {

// Counts the held modifier keys, turns Control+Alt into add-track mode, and turns the viewer's
// selection rectangle into a track selection. Key presses and releases meet in the counters of the
// interaction state, which losing the focus sets back to zero. A hidden tracking page blocks
// entering the mode and changing the selection, but not the counting or the leaving of the mode. A
// context without a tracking page counts as shown.
bool isTrackingPageHidden(const TrackerContext* context) {
    if (!context) return true;
    const KnobPagePtr page = context->getTrackingPageKnob();
    return page && page->getIsSecret();
}

namespace {

bool isShift(Key key) {
    return key == eKeyShiftLeft || key == eKeyShiftRight;
}
bool isControl(Key key) {
    return key == eKeyControlLeft || key == eKeyControlRight;
}
bool isAlt(Key key) {
    return key == eKeyAltLeft || key == eKeyAltRight;
}

// Stops at 0 because a release can arrive after a loss of focus has already reset the count. At
// -1, the next press would only reach 0 and the key would not count as held.
void release(int& count) {
    if (count > 0) --count;
}

}  // namespace

void TrackerNodeInteract::setAddTrackMode(bool active, bool fromKeys) {
    // The button's change comes back through the node as a click of it; the keys' origin is noted after.
    if (const TrackerNodeKnobs* k = knobs()) {
        if (const KnobButtonPtr button = k->addTrack.lock()) button->setValue(active, ViewSpec::all(), 0);
    }
    _state.addTrackModeActive = active;
    // Turning the mode off also clears its origin, whatever fromKeys says, so an inactive mode is
    // never marked as coming from the keys.
    _state.addTrackModeFromKeys = active && fromKeys;
}

bool TrackerNodeInteract::onOverlayKeyDown(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/, Key key,
                                           KeyboardModifiers /*modifiers*/) {
    // Counting comes before the page test, so that the counts stay right for keys pressed while
    // the page is hidden.
    if (isShift(key)) ++_state.shiftKeyCount;
    if (isControl(key)) ++_state.controlKeyCount;
    if (isAlt(key)) ++_state.altKeyCount;
    const TrackerContextPtr context = getContext();
    if (!context || isTrackingPageHidden(context.get())) return false;
    // Control then Alt gives counts 1 and 1, and the mode starts on the second press, in either
    // order. The pressed key must itself be one of the two, so another key pressed while both are
    // held does not start it again. A held Shift prevents it.
    if (_state.controlKeyCount > 0 && _state.altKeyCount > 0 && (isControl(key) || isAlt(key)) &&
        _state.shiftKeyCount == 0) {
        setAddTrackMode(true, true);
        return true;
    }
    return false;
}

bool TrackerNodeInteract::onOverlayKeyUp(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/, Key key,
                                         KeyboardModifiers /*modifiers*/) {
    if (isShift(key)) {
        release(_state.shiftKeyCount);
        // Letting go of Shift ends a running scaling of the magnification window; other drags
        // carry on.
        if (_state.pointerState != eTrackerMouseStateScalingMagWindow) return false;
        _state.pointerState = eTrackerMouseStateIdle;
        return true;
    }
    if (isControl(key) || isAlt(key)) {
        release(isControl(key) ? _state.controlKeyCount : _state.altKeyCount);
        // Releasing either key ends the mode, without waiting for the other. The origin is not
        // tested, so a mode turned on by the button ends here too.
        if (!_state.addTrackModeActive) return false;
        setAddTrackMode(false, false);
        return true;
    }
    return false;
}

bool TrackerNodeInteract::onOverlayKeyRepeat(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/,
                                             Key /*key*/, KeyboardModifiers /*modifiers*/) {
    return false;
}

bool TrackerNodeInteract::onOverlayFocusGained(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/) {
    return false;
}

bool TrackerNodeInteract::onOverlayFocusLost(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/) {
    // A count left at 1 by a missed Control release would let Alt alone start add-track mode
    // later.
    _state.controlKeyCount = 0;
    _state.shiftKeyCount = 0;
    _state.altKeyCount = 0;
    // The releases of Control and Alt may never arrive: window managers often keep them for themselves.
    if (_state.addTrackModeActive && _state.addTrackModeFromKeys) setAddTrackMode(false, false);
    return true;
}

void TrackerNodeInteract::onInteractViewportSelectionUpdated(const RectD& rectangle, bool onRelease) {
    const TrackerContextPtr context = getContext();
    if (!onRelease || !context || isTrackingPageHidden(context.get())) return;
    std::vector<TrackMarkerPtr> tracks;
    context->getAllMarkers(&tracks);
    std::list<TrackMarkerPtr> inside;
    for (const TrackMarkerPtr& track : tracks) {
        const KnobDoublePtr center = track->getCenterKnob();
        // Disabled tracks are left out, judged at the track's own current time.
        if (!center || !track->isEnabled(track->getCurrentTime())) continue;
        const double x = center->getValue(0);
        const double y = center->getValue(1);
        if (x >= rectangle.x1 && x <= rectangle.x2 && y >= rectangle.y1 && y <= rectangle.y2) inside.push_back(track);
    }
    const auto reason = TrackerContext::eTrackSelectionReasonInternal;
    // Clearing and adding sit inside one selection edit and replace the old selection. If no
    // centre lies inside the rectangle, nothing remains selected.
    context->beginEditSelection(reason);
    context->clearSelection(reason);
    context->addTracksToSelection(inside, reason);
    context->endEditSelection(reason);
}

void TrackerNodeInteract::onInteractViewportSelectionCleared() {
    const TrackerContextPtr context = getContext();
    if (!context || isTrackingPageHidden(context.get())) return;
    context->clearSelection(TrackerContext::eTrackSelectionReasonViewer);
}

}  // namespace Ombrix
