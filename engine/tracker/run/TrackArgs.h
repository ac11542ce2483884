#pragma once

// The state of one tracking run, shared by the scheduler, the library bridge and the pattern-matching track. Includes
// the tracking library: only the run's own sources include this.

#include <memory>
#include <mutex>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/threading/GenericSchedulerThread.h"
#include "libs/tracking/autotrack/AutoTrack.h"
#include "libs/tracking/autotrack/Marker.h"
#include "libs/tracking/autotrack/Predict.h"
#include "libs/tracking/region/TrackRegionOptions.h"

namespace Ombrix {

class TrackerFrameAccessor;

/// One track for the length of one run.
struct TrackMarkerAndOptions {
    TrackMarkerPtr trackedMarker;
    /// The track as the library sees it; rewritten at each frame.
    autotrack::Marker libraryMarker{};
    tracking::TrackRegionOptions regionOptions{};
    autotrack::KalmanFilterState filterState{};
};

using TrackMarkerAndOptionsPtr = std::shared_ptr<TrackMarkerAndOptions>;

/// One run: frames start, start + step, ... up to, not including, end. Copies share the timeline, the library's
/// marker store, the frame accessor and the tracks' states, and each has its own store lock; the steps of one frame
/// all use one copy.
class TrackArgs : public GenericThreadStartArgs {
public:
    TrackArgs() = default;
    TrackArgs(int start, int end, int step, const TimeLinePtr& timeline, ViewerInstance* viewer,
              const std::shared_ptr<autotrack::AutoTrack>& autoTrack,
              const std::shared_ptr<TrackerFrameAccessor>& accessor,
              const std::vector<TrackMarkerAndOptionsPtr>& tracks, double formatWidth, double formatHeight,
              bool autoKeyEnabledOnFailure);
    TrackArgs(const TrackArgs& other);
    TrackArgs& operator=(const TrackArgs& other);

    int getStart() const { return _start; }
    int getEnd() const { return _end; }
    int getStep() const { return _step; }
    const TimeLinePtr& getTimeLine() const { return _timeline; }
    /// Null when the run has no viewer to refresh, and once that viewer is gone.
    std::shared_ptr<ViewerInstance> getViewer() const;
    const std::shared_ptr<autotrack::AutoTrack>& getLibraryAutoTrack() const { return _autoTrack; }
    const std::shared_ptr<TrackerFrameAccessor>& getFrameAccessor() const { return _accessor; }
    const std::vector<TrackMarkerAndOptionsPtr>& getTracks() const { return _tracks; }
    int getNumTracks() const { return static_cast<int>(_tracks.size()); }
    double getFormatWidth() const { return _formatWidth; }
    double getFormatHeight() const { return _formatHeight; }
    /// Serialises the steps' use of the library's marker store.
    std::mutex& getAutoTrackMutex() const { return _autoTrackMutex; }
    /// Whether a failed step keys its track disabled.
    bool isAutoKeyingEnabledParamEnabled() const { return _autoKeyEnabledOnFailure; }
    /// The search window of each track enabled at `time`, in canonical coordinates, appended.
    void getRedrawAreasNeeded(int time, std::list<RectD>* rects) const;

private:
    int _start = 0;
    int _end = 0;
    int _step = 1;
    TimeLinePtr _timeline;
    std::weak_ptr<ViewerInstance> _viewer;
    std::shared_ptr<autotrack::AutoTrack> _autoTrack;
    std::shared_ptr<TrackerFrameAccessor> _accessor;
    std::vector<TrackMarkerAndOptionsPtr> _tracks;
    double _formatWidth = 0.;
    double _formatHeight = 0.;
    mutable std::mutex _autoTrackMutex;
    bool _autoKeyEnabledOnFailure = false;
};

// What a run asks of the library bridge, which defines these.

/// The run's base options, from the tracker's parameters.
void beginLibraryOptionsForTrack(const TrackerContext& context, tracking::TrackRegionOptions* options);
/// Readies a track before the run is queued: library markers at its past keyframes, stored in `autoTrack`, its
/// motion filter and its options. `start` is keyed and a user keyframe already.
void prepareTrackForLibrary(const TrackerContext& context, int trackIndex, TrackMarkerAndOptions* track, int start,
                            int frameStep, bool red, bool green, bool blue, autotrack::AutoTrack& autoTrack,
                            const tracking::TrackRegionOptions& baseOptions);
/// One library step of track `trackIndex` into `time`; writes its keyframes on success. Any thread.
bool trackStepLibrary(int trackIndex, const TrackArgs& args, int time);
/// The frame source of one run; the channels are those that the tracker tracks.
std::shared_ptr<TrackerFrameAccessor> makeTrackerFrameAccessor(const TrackerContextPtr& context, bool red,
                                                               bool green, bool blue);

}  // namespace Ombrix
