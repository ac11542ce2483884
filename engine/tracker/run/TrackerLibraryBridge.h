#pragma once

#include <array>
#include <set>
#include <vector>

#include "engine/EngineFwd.h"

namespace autotrack {
struct Marker;
}  // namespace autotrack

namespace tracking {
struct TrackRegionOptions;
struct TrackRegionResult;
}  // namespace tracking

/// The conversions between a track's parameters and the tracking library's markers, and the library's options.
/// Track parameters are canonical (full-resolution pixels, x right, y up; pattern and search corners relative to the
/// centre plus the offset). Library markers are in pixels of the input image: x divided by the input's pixel aspect
/// ratio, and both axes shifted by half a pixel (library = pixel - 0.5), with no flip of y. This is the only place
/// where the half pixel and the pixel aspect ratio are applied. Any thread.
namespace Ombrix::LibraryBridge {

/// The tracker's settings that a run hands to the library.
struct Settings {
    double maxError = 0.25;
    int maxIterations = 50;
    bool bruteForcePreTrack = true;
    bool normalizeIntensities = false;
    double preBlurSigma = 0.9;
};

/// The options of every track of a run: minimum correlation 1 - maxError, the iteration limit, the brute-force start,
/// normalised intensities and the blur from `settings`, ESM off; the rest keeps the library's defaults.
void beginOptions(const Settings& settings, tracking::TrackRegionOptions* options);
/// The track's motion model as the library's mode: an index 0 to 5 as it is, 4 for any other.
void endOptionsForTrack(int motionModelIndex, tracking::TrackRegionOptions* options);

/// The library marker of `track` at `trackedTime`: centre, pattern corners (0 bottom-left, 1 bottom-right,
/// 2 top-right, 3 top-left), search area (of `trackedTime` when `useTrackedTimeForSearch`, else of the reference
/// frame), the reference frame, and the channels left out (`channels`: red, green, blue tracked). Its origin is
/// "user" at a user keyframe of the track, else "tracked".
void trackToLibraryMarker(bool useTrackedTimeForSearch, const std::array<bool, 3>& channels, const TrackMarker& track,
                          int trackIndex, int trackedTime, int frameStep, double par, autotrack::Marker* marker);

/// Keys the track's error (1 - correlation of `result`, 0 without one), centre and pattern corners at the marker's
/// frame. Writes nothing and returns false when a position is not finite.
bool setKnobKeyframesFromMarker(const autotrack::Marker& marker, const tracking::TrackRegionResult* result, double par,
                                const TrackMarker& track);

/// The past frames that a run starting at `start` with `frameStep` feeds to the library, in the run's direction and
/// ending with `start`: the user keyframes up to `start` on the side the run comes from (with `start` itself) and the
/// frames of the centre's keyframes there, at most the `maxCount` nearest to `start`. Empty for a step of 0.
std::vector<int> pastFramesForRun(const std::set<int>& userKeyframes, const std::set<double>& centerKeyframes,
                                  int start, int frameStep, int maxCount = 20);

/// Those of `frames` (from pastFramesForRun) on the run's grid, start - k * frameStep: the frames that the motion
/// filter can replay, earliest in the run's direction first.
std::vector<int> filterReplayFrames(const std::vector<int>& frames, int start, int frameStep);

/// The pixel aspect ratio of the tracker's input; 1 without input or for a ratio that is not positive and finite.
double inputPixelAspectRatio(const NodePtr& trackerNode);

}  // namespace Ombrix::LibraryBridge
