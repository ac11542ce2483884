/*
 * Extends tracks through each clip frame by frame: a marker of the previous frame whose track is
 * absent from the current one is tracked into it, and a usable result is stored and carried on. A
 * track that fails stops there until a stored marker of it turns up again.
 */
#include <algorithm>
#include <vector>

#include "libs/tracking/autotrack/AutoTrack.h"

namespace autotrack {

void AutoTrack::DetectAndTrack(const DetectAndTrackOptions&) {
    for (int clip = 0; clip < frameAccessor_->NumClips(); ++clip) {
        std::vector<Marker> previous;
        for (int frame = 0; frame < frameAccessor_->NumFrames(clip); ++frame) {
            std::vector<Marker> current;
            {
                // Released before TrackMarker and AddMarker, which take the same non-recursive
                // mutex.
                const std::lock_guard<std::mutex> guard(lock_);
                tracks_.GetMarkersInFrame(clip, frame, &current);
            }
            std::vector<int> present;
            for (const Marker& m : current) present.push_back(m.track);
            std::sort(present.begin(), present.end());
            for (const Marker& carried : previous) {
                if (std::binary_search(present.begin(), present.end(), carried.track)) continue;
                // refClip and refFrame come along, so matching uses the reference that the
                // predecessor names.
                Marker next = carried;
                next.frame = frame;
                tracking::TrackRegionResult result;
                if (TrackMarker(&next, &result) && tracking::IsUsable(result)) {
                    AddMarker(next);
                    current.push_back(next);
                }
            }
            previous = std::move(current);
        }
    }
}

}  // namespace autotrack
