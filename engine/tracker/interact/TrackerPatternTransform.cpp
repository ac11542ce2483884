// Handle drags of the pattern and search window, nudges from the keyboard and the point tests of the hit tests.

#include <cmath>

#include "engine/effect/OverlaySupport.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/tracker/interact/TrackerInteract.h"
#include "engine/tracker/interact/TrackerInteractTime.h"
#include "engine/tracker/interact/TrackerTrackValues.h"
#include "engine/tracker/interact/overlay/TrackerHandles.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/node/TrackerNode.h"
#include "engine/tracker/node/TrackerUndoCommands.h"

namespace Ombrix {

namespace {

// A button that no longer exists reads as off. The locked pointer keeps it alive while its value
// is read.
bool isOn(const std::weak_ptr<KnobButton>& ref) {
    const KnobButtonPtr button = ref.lock();
    return button && button->getValue();
}

}  // namespace

// Reads the shape in absolute coordinates, edits it, then writes it back relative to the track's
// anchor. `delta` is applied to the values stored now, so it has to be the step since the previous
// event and not the distance since the press.
void TrackerNodeInteract::transformPattern(double time, TrackerMouseStateEnum state, const Point& delta) {
    const TrackMarkerPtr track = _state.draggedTrack;
    const std::shared_ptr<TrackerNode> node = getNode();
    if (!track || !node) return;
    const TrackHandleKnobs k(*track);
    if (!k.complete()) return;

    const Point center = pointAt(*k.center, time);
    const Point offset = pointAt(*k.offset, time);
    const Point anchor{center.x + offset.x, center.y + offset.y};
    TrackPatternShape shape = absoluteShape(k, time, anchor);
    transformPatternShape(state, delta, _state.controlKeyCount > 0, &shape);

    // The knobs hold offsets from center plus offset. With the anchor at (105, 50), a corner at
    // (95, 60) is stored as (-10, 10), which is why the pattern follows when the center moves.
    const auto relative = [&](const Point& p) { return Point{p.x - anchor.x, p.y - anchor.y}; };
    const auto store = [&](const KnobDoublePtr& knob, const Point& p) {
        storePoint(*knob, time, relative(p), ViewSpec::current(), eValueChangedReasonOmbrixInternalEdited);
    };
    {
        const ScopedChanges changes(node.get());
        // A search handle leaves the pattern corners alone, so their knobs are not written. The
        // search points are written in both cases, since pattern handles can move them too.
        if (!isSearchWindowHandle(state)) {
            store(k.patternTopLeft, shape.topLeft);
            store(k.patternBottomLeft, shape.bottomLeft);
            store(k.patternBottomRight, shape.bottomRight);
            store(k.patternTopRight, shape.topRight);
        }
        store(k.searchBottomLeft, shape.searchBottomLeft);
        store(k.searchTopRight, shape.searchTopRight);
    }
    refreshSelectedMarkerTexture();
    if (const TrackerNodeKnobs* knobs = this->knobs(); knobs && isOn(knobs->createKeyOnMove)) {
        track->setUserKeyframe(frameOfTime(time));
    }
}

// Adds (x, y) to the center of each selected track that is enabled and has all its handle knobs.
// Returns true when at least one such track was found, and false, with nothing changed, when the
// pointer is elsewhere or nothing is selected.
bool TrackerNodeInteract::nudgeSelectedTracks(int x, int y) {
    // Only with the pointer over the magnified pattern, where the keys cannot mean anything else.
    if (!_magnifier || !_magnifier->isInsideSelectedMarkerTexture(_state.lastPenPosition)) return false;
    const std::shared_ptr<TrackerNode> node = getNode();
    const TrackerContextPtr context = getContext();
    if (!context) return false;
    std::list<TrackMarkerPtr> selected;
    context->getSelectedMarkers(&selected);
    if (selected.empty()) return false;

    const double time = node->getCurrentTime();
    const bool createKey = isOn(node->knobs().createKeyOnMove);
    bool moved = false;
    // Each key press is one undo step over every track it moved.
    std::vector<DragTrackCommand::Move> moves;
    for (const TrackMarkerPtr& track : selected) {
        if (!track->isEnabled(time)) continue;
        const TrackHandleKnobs k(*track);
        if (!k.complete()) continue;
        // Taken before the first write; the undo step needs the placement as it was before the
        // nudge.
        TrackPlacement before(*track);
        const Point center = pointAt(*k.center, time);
        k.center->setValuesAtTime(time, center.x + x, center.y + y, ViewSpec::all(), eValueChangedReasonPluginEdited);
        // The corners are relative to the center, so they move with it. Their current values are
        // written back at `time` unchanged.
        for (const KnobDoublePtr& corner :
             {k.patternBottomLeft, k.patternTopLeft, k.patternTopRight, k.patternBottomRight}) {
            for (int dimension = 0; dimension < corner->getDimension(); ++dimension) {
                corner->setValueAtTime(time, corner->getValueAtTime(time, dimension), ViewSpec::all(), dimension);
            }
        }
        if (createKey) track->setUserKeyframe(frameOfTime(time));
        moved = true;
        TrackPlacement after(*track);
        // A track whose placement ended up the same gets no entry, and with no entries no undo
        // command is pushed.
        if (after.differsFrom(before)) moves.push_back({track, std::move(before), std::move(after)});
    }
    if (!moves.empty()) node->pushUndoCommand(std::make_shared<DragTrackCommand>(std::move(moves)));
    refreshSelectedMarkerTexture();
    return moved;
}

// A missing knob is never near. Otherwise its value at `time` is tested as a canonical point by
// the overload below.
bool TrackerNodeInteract::isNearbyPoint(const KnobDoublePtr& knob, double x, double y, double tolerance,
                                        double time) const {
    if (!knob) return false;
    const Point p = pointAt(*knob, time);
    return isNearbyPoint(QPointF(p.x, p.y), x, y, tolerance);
}

// `point` is canonical while `x`, `y` and `tolerance` are in widget units, so the reach on screen
// is the same at any viewer zoom. The test is a square, not a circle: with a tolerance of 5, a
// point 5 away on both axes still counts.
bool TrackerNodeInteract::isNearbyPoint(const QPointF& point, double x, double y, double tolerance) const {
    const std::shared_ptr<TrackerNode> node = getNode();
    OverlaySupport* const viewport = node ? node->getCurrentViewportForOverlays() : nullptr;
    if (!viewport) return false;
    double wx = point.x();
    double wy = point.y();
    // Converts in place, overwriting both coordinates.
    viewport->toWidgetCoordinates(&wx, &wy);
    return std::abs(wx - x) <= tolerance && std::abs(wy - y) <= tolerance;
}

Point TrackerNodeInteract::computeMidPointExtent(const Point& prev, const Point& next, const Point& point,
                                                 const Point& size) {
    return midPointTickEnd(prev, next, point, size);
}

}  // namespace Ombrix
