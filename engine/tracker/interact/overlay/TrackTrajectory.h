#pragma once

#include <map>
#include <vector>

#include "engine/EngineFwd.h"

namespace Ombrix {

class TrackMarker;

/// One point of a track's trajectory: the centre's keyframes at one time, with the error keyed there.
struct TrajectoryPointInfo {
    double x = 0.;
    double y = 0.;
    double error = 0.;
    /// Drawn only when true: the centre is keyed at this time in both dimensions and, when errors are shown, the
    /// error too.
    bool complete = false;
};

/// A keyframe as the trajectory needs it.
struct TrajectoryKey {
    double time;
    double value;
};

/// The trajectory of the keyframes of the centre's x and y curves and, with `showError`, of the error curve, by
/// time. Keys of y or of the error at a time without an x key are dropped. When the three lists have the same count
/// they are walked in step while their times agree; only the rest is merged through look-ups.
std::map<double, TrajectoryPointInfo> buildTrajectory(const std::vector<TrajectoryKey>& xKeys,
                                                      const std::vector<TrajectoryKey>& yKeys,
                                                      const std::vector<TrajectoryKey>& errorKeys, bool showError);

/// The same from the track's parameters, current view. Copies each curve's keyframes under the curve's lock.
std::map<double, TrajectoryPointInfo> buildTrajectory(const TrackMarker& track, bool showError);

/// The colour of a trajectory point of that error: green (hue 0.33) for 0 and less, red (hue 0) from 0.2 on.
void trajectoryErrorColour(double error, float* r, float* g, float* b);

}  // namespace Ombrix
