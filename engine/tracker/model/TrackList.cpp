/*
 * Keeps the tracks in a vector behind one mutex, which a method holds while it searches, changes
 * or copies that vector. The mutex is not recursive, so no method may call another locking one
 * while it holds the lock; findByName() takes none and leaves that to findOtherByName(). Positions
 * are found by comparing the shared pointers, not names.
 */
#include "engine/tracker/model/TrackList.h"

#include <algorithm>

#include "engine/tracker/model/TrackMarker.h"

namespace Ombrix {

int TrackList::insert(const TrackMarkerPtr& track, int index) {
    const std::lock_guard lock(_mutex);
    // With three tracks, an index of 7 becomes 3 and appends, and -1 becomes 0 and puts the track
    // first.
    const int at = std::clamp(index, 0, static_cast<int>(_tracks.size()));
    _tracks.insert(_tracks.begin() + at, track);
    return at;
}

int TrackList::append(const TrackMarkerPtr& track) {
    const std::lock_guard lock(_mutex);
    _tracks.push_back(track);
    return static_cast<int>(_tracks.size()) - 1;
}

bool TrackList::remove(const TrackMarkerPtr& track) {
    const std::lock_guard lock(_mutex);
    const auto found = std::find(_tracks.begin(), _tracks.end(), track);
    if (found == _tracks.end()) return false;
    _tracks.erase(found);
    return true;
}

int TrackList::indexOf(const TrackMarkerPtr& track) const {
    const std::lock_guard lock(_mutex);
    const auto found = std::find(_tracks.begin(), _tracks.end(), track);
    return found == _tracks.end() ? -1 : static_cast<int>(found - _tracks.begin());
}

TrackMarkerPtr TrackList::findByName(const std::string& scriptName) const {
    return findOtherByName(scriptName, nullptr);
}

TrackMarkerPtr TrackList::findOtherByName(const std::string& scriptName, const TrackMarker* except) const {
    const std::lock_guard lock(_mutex);
    for (const TrackMarkerPtr& track : _tracks) {
        // The track's own name lock is taken inside the list lock, so code holding a track's lock
        // must not call into the list.
        if (track.get() != except && track->getScriptName_mt_safe() == scriptName) return track;
    }
    return nullptr;
}

TrackMarkerPtr TrackList::previous(const TrackMarkerPtr& track, bool loop) const {
    const std::lock_guard lock(_mutex);
    const auto found = std::find(_tracks.begin(), _tracks.end(), track);
    if (found != _tracks.end() && found != _tracks.begin()) return *(found - 1);
    return loop && !_tracks.empty() ? _tracks.back() : nullptr;
}

TrackMarkerPtr TrackList::next(const TrackMarkerPtr& track, bool loop) const {
    const std::lock_guard lock(_mutex);
    const auto found = std::find(_tracks.begin(), _tracks.end(), track);
    if (found != _tracks.end() && found + 1 != _tracks.end()) return *(found + 1);
    // A track that is first here is the only one, and it does not follow itself. A track not in
    // the list gets the first one when looping.
    if (!loop || _tracks.empty() || _tracks.front() == track) return nullptr;
    return _tracks.front();
}

std::vector<TrackMarkerPtr> TrackList::copy() const {
    const std::lock_guard lock(_mutex);
    return _tracks;
}

void TrackList::appendEnabled(std::vector<TrackMarkerPtr>* tracks) const {
    const std::lock_guard lock(_mutex);
    for (const TrackMarkerPtr& track : _tracks) {
        if (track->isEnabled(track->getCurrentTime())) tracks->push_back(track);
    }
}

}  // namespace Ombrix
