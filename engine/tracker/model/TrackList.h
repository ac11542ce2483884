#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The ordered tracks of one tracker, under their own lock. It knows nothing of signals or scripts. Any thread; the
/// lock is held only inside each call.
class TrackList {
public:
    /// The index at which the track went: `index` clamped to the end.
    int insert(const TrackMarkerPtr& track, int index);
    int append(const TrackMarkerPtr& track);
    /// False when the track was not there.
    bool remove(const TrackMarkerPtr& track);
    int indexOf(const TrackMarkerPtr& track) const;
    TrackMarkerPtr findByName(const std::string& scriptName) const;
    /// The first track of that name other than `except`.
    TrackMarkerPtr findOtherByName(const std::string& scriptName, const TrackMarker* except) const;
    TrackMarkerPtr previous(const TrackMarkerPtr& track, bool loop) const;
    TrackMarkerPtr next(const TrackMarkerPtr& track, bool loop) const;
    std::vector<TrackMarkerPtr> copy() const;
    /// Adds, in order, the tracks enabled at their own current time.
    void appendEnabled(std::vector<TrackMarkerPtr>* tracks) const;

private:
    mutable std::mutex _mutex;
    std::vector<TrackMarkerPtr> _tracks;
};

}  // namespace Ombrix
