/*
 * Keeps markers in nested ordered maps, so the list queries get their ascending order from plain
 * iteration and the maxima from the last key. Adding creates missing levels, while look-ups use
 * find and create none. Removing a single marker leaves its emptied levels behind, which the
 * maximum queries have to allow for.
 */
#include "libs/tracking/autotrack/Tracks.h"

#include <algorithm>

namespace autotrack {

void Tracks::AddMarker(const Marker& marker) {
    // Overwrites without notice; callers that must keep an existing marker check first, as
    // DetectAndTrack does.
    markers_[marker.track][marker.clip][marker.frame] = marker;
}

bool Tracks::GetMarker(int clip, int frame, int track, Marker* marker) const {
    const auto t = markers_.find(track);
    if (t == markers_.end()) return false;
    const auto c = t->second.find(clip);
    if (c == t->second.end()) return false;
    const auto f = c->second.find(frame);
    if (f == c->second.end()) return false;
    *marker = f->second;
    return true;
}

void Tracks::GetMarkersForTrack(int track, std::vector<Marker>* markers) const {
    const auto t = markers_.find(track);
    if (t == markers_.end()) return;
    for (const auto& [clip, frames] : t->second) {
        for (const auto& [frame, marker] : frames) markers->push_back(marker);
    }
}

void Tracks::GetMarkersForTrackInClip(int clip, int track, std::vector<Marker>* markers) const {
    const auto t = markers_.find(track);
    if (t == markers_.end()) return;
    const auto c = t->second.find(clip);
    if (c == t->second.end()) return;
    for (const auto& [frame, marker] : c->second) markers->push_back(marker);
}

void Tracks::GetMarkersInFrame(int clip, int frame, std::vector<Marker>* markers) const {
    // Visits each track in the store, whatever the clip, so the cost grows with the number of
    // tracks and not with the markers found.
    for (const auto& [track, clips] : markers_) {
        Marker marker;
        if (GetMarker(clip, frame, track, &marker)) markers->push_back(marker);
    }
}

void Tracks::GetMarkersForTracksInBothImages(int clip1, int frame1, int clip2, int frame2,
                                             std::vector<Marker>* markers) const {
    // Without this test a query for one image against itself would list each marker twice.
    const bool sameImage = clip1 == clip2 && frame1 == frame2;
    for (const auto& [track, clips] : markers_) {
        Marker first, second;
        if (!GetMarker(clip1, frame1, track, &first) || !GetMarker(clip2, frame2, track, &second)) continue;
        markers->push_back(first);
        if (!sameImage) markers->push_back(second);
    }
}

bool Tracks::RemoveMarker(int clip, int frame, int track) {
    const auto t = markers_.find(track);
    if (t == markers_.end()) return false;
    const auto c = t->second.find(clip);
    if (c == t->second.end()) return false;
    // The clip and track entries stay even when empty, so NumMarkers and MaxTrack still count the
    // track; RemoveMarkersForTrack drops it entirely.
    return c->second.erase(frame) > 0;
}

void Tracks::RemoveMarkersForTrack(int track) {
    markers_.erase(track);
}

int Tracks::MaxClip() const {
    int result = 0;
    for (const auto& [track, clips] : markers_) {
        // rbegin of an empty map must not be dereferenced, hence the test. Starting from 0 means
        // that negative clip keys never show in the result.
        if (!clips.empty()) result = std::max(result, clips.rbegin()->first);
    }
    return result;
}

int Tracks::MaxFrame(int clip) const {
    int result = 0;
    for (const auto& [track, clips] : markers_) {
        const auto c = clips.find(clip);
        // The frame map can be empty after RemoveMarker took its last marker; such a clip
        // contributes nothing here.
        if (c != clips.end() && !c->second.empty()) result = std::max(result, c->second.rbegin()->first);
    }
    return result;
}

int Tracks::MaxTrack() const {
    return markers_.empty() ? 0 : markers_.rbegin()->first;
}

}  // namespace autotrack
