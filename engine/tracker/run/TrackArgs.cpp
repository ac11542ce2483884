/*
 * Carries the settings of one tracking run from the code that starts it to the steps that execute
 * it. Copying is written out by hand because the object holds a mutex: a copy shares what the
 * pointers refer to but locks on its own. The viewer is held weakly, so a run does not keep it
 * alive. The one computation here turns the tracks' knobs at a given time into rectangles for the
 * viewer to redraw.
 */
#include "engine/tracker/run/TrackArgs.h"

#include "engine/base/geometry/RectD.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/run/TrackerFrameAccessor.h"
#include "engine/viewer/ViewerInstance.h"

namespace Ombrix {

// A non-null viewer must already be owned by a shared_ptr, or shared_from_this throws.
TrackArgs::TrackArgs(int start, int end, int step, const TimeLinePtr& timeline, ViewerInstance* viewer,
                     const std::shared_ptr<autotrack::AutoTrack>& autoTrack,
                     const std::shared_ptr<TrackerFrameAccessor>& accessor,
                     const std::vector<TrackMarkerAndOptionsPtr>& tracks, double formatWidth, double formatHeight,
                     bool autoKeyEnabledOnFailure)
    : _start(start),
      _end(end),
      _step(step),
      _timeline(timeline),
      _viewer(viewer ? std::static_pointer_cast<ViewerInstance>(viewer->shared_from_this())
                     : std::shared_ptr<ViewerInstance>()),
      _autoTrack(autoTrack),
      _accessor(accessor),
      _tracks(tracks),
      _formatWidth(formatWidth),
      _formatHeight(formatHeight),
      _autoKeyEnabledOnFailure(autoKeyEnabledOnFailure) {}

// All copying goes through operator=, so a new field has to be added there or copies silently keep
// its default.
TrackArgs::TrackArgs(const TrackArgs& other) : GenericThreadStartArgs(other) { *this = other; }

TrackArgs& TrackArgs::operator=(const TrackArgs& other) {
    if (this == &other) return *this;
    _start = other._start;
    _end = other._end;
    _step = other._step;
    _timeline = other._timeline;
    _viewer = other._viewer;
    _autoTrack = other._autoTrack;
    _accessor = other._accessor;
    _tracks = other._tracks;
    _formatWidth = other._formatWidth;
    _formatHeight = other._formatHeight;
    _autoKeyEnabledOnFailure = other._autoKeyEnabledOnFailure;
    return *this;
}

std::shared_ptr<ViewerInstance> TrackArgs::getViewer() const { return _viewer.lock(); }

// A track with a missing state or knob adds no rectangle, so the list may grow by fewer entries
// than there are tracks.
void TrackArgs::getRedrawAreasNeeded(int time, std::list<RectD>* rects) const {
    for (const TrackMarkerAndOptionsPtr& state : _tracks) {
        const TrackMarkerPtr track = state ? state->trackedMarker : nullptr;
        if (!track || !track->isEnabled(time)) continue;
        const KnobDoublePtr c = track->getCenterKnob();
        const KnobDoublePtr o = track->getOffsetKnob();
        const KnobDoublePtr b = track->getSearchWindowBottomLeftKnob();
        const KnobDoublePtr t = track->getSearchWindowTopRightKnob();
        if (!c || !o || !b || !t) continue;
        const auto at = [time](const KnobDoublePtr& knob, int dimension) {
            return knob->getValueAtTime(time, dimension);
        };
        // The window corners are relative to centre plus offset. Centre (100, 50), offset (5, 0)
        // and corners (-25, -25) and (25, 25) give the rectangle 80, 25 to 130, 75.
        const double x = at(c, 0) + at(o, 0);
        const double y = at(c, 1) + at(o, 1);
        rects->push_back(RectD(x + at(b, 0), y + at(b, 1), x + at(t, 0), y + at(t, 1)));
    }
}

}  // namespace Ombrix
