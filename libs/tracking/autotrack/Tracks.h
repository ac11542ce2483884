#pragma once

#include <map>
#include <vector>

#include "libs/tracking/autotrack/Marker.h"

namespace autotrack {

/// Markers by track, then clip, then frame; at most one for each. A stored marker's track, clip and frame
/// equal the keys it is filed under. Lookups take (clip, frame, track). List queries append to their output.
/// No locking: any number of readers, or one writer.
class Tracks {
public:
    using MarkerMap = std::map<int, std::map<int, std::map<int, Marker>>>;

    Tracks() = default;
    explicit Tracks(const MarkerMap& markers) : markers_(markers) {}

    /// Exchanges the store's markers with `markers`.
    void SetMarkers(MarkerMap* markers) { markers_.swap(*markers); }
    /// Files the marker under its own track, clip and frame, replacing the one there.
    void AddMarker(const Marker& marker);
    /// False, with `marker` untouched, when there is none.
    bool GetMarker(int clip, int frame, int track, Marker* marker) const;
    /// Clips in ascending order, each in ascending frame order.
    void GetMarkersForTrack(int track, std::vector<Marker>* markers) const;
    void GetMarkersForTrackInClip(int clip, int track, std::vector<Marker>* markers) const;
    /// In ascending track order.
    void GetMarkersInFrame(int clip, int frame, std::vector<Marker>* markers) const;
    /// For every track (ascending) that has a marker in both images, its marker in image 1 and then the one in
    /// image 2; when both images are the same image, each such marker once.
    void GetMarkersForTracksInBothImages(int clip1, int frame1, int clip2, int frame2,
                                         std::vector<Marker>* markers) const;
    bool RemoveMarker(int clip, int frame, int track);
    void RemoveMarkersForTrack(int track);

    /// The largest clip key, at least 0; clips emptied by RemoveMarker still count.
    int MaxClip() const;
    /// The largest frame key of the clip over all tracks, at least 0.
    int MaxFrame(int clip) const;
    /// The largest track key (may be negative); 0 for an empty store.
    int MaxTrack() const;
    /// The number of track identifiers held, not of markers.
    int NumMarkers() const { return int(markers_.size()); }

    const MarkerMap& Markers() const { return markers_; }

private:
    MarkerMap markers_;
};

}  // namespace autotrack
