#pragma once

#include <mutex>

#include "libs/tracking/autotrack/FrameAccessor.h"
#include "libs/tracking/autotrack/Tracks.h"
#include "libs/tracking/region/TrackRegionOptions.h"

namespace autotrack {

struct KalmanFilterState;

/// Tracks markers from frame to frame through a frame source. Owns a marker store, which its own lock guards:
/// any thread may add, get and track markers at once; the matching runs outside the lock.
class AutoTrack {
public:
    struct DetectAndTrackOptions {
        int minMarkersPerFrame = 0;
    };

    /// The frame source is not owned and must outlive the auto-tracker.
    explicit AutoTrack(FrameAccessor* frameAccessor) : frameAccessor_(frameAccessor) {}
    AutoTrack(const AutoTrack&) = delete;
    AutoTrack& operator=(const AutoTrack&) = delete;

    void AddMarker(const Marker& marker);
    /// Exchanges the store's markers with `markers`.
    void SetMarkers(Tracks::MarkerMap* markers);
    bool GetMarker(int clip, int frame, int track, Marker* marker) const;

    /// Tracks `marker` (which names the target clip, frame and track, a starting position, and in refClip and
    /// refFrame the stored marker it is tracked from) into its frame: predicts it (with the filter state when
    /// one is given, else from the track's stored history), fetches both search areas and runs the region
    /// tracker. The tracked points are written back whatever the outcome; the filter state is corrected only
    /// on a usable one. False, with the result unwritten, when the reference marker is not stored (then
    /// nothing changes) or an image is not delivered. Does not store the result.
    bool TrackMarker(Marker* marker, tracking::TrackRegionResult* result, KalmanFilterState* kalman = nullptr,
                     const tracking::TrackRegionOptions* options = nullptr);

    /// Carries the markers of every frame of every clip into the next frame, where that frame has none of the
    /// track, and stores the usable results. Nothing else may use the auto-tracker meanwhile.
    void DetectAndTrack(const DetectAndTrackOptions& options);

private:
    FrameAccessor* frameAccessor_;
    mutable std::mutex lock_;
    Tracks tracks_;
};

}  // namespace autotrack
