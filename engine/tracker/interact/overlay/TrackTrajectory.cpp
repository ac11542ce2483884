/*
 * Merges the separate keyframe lists of a track's centre and error into one map of points by time,
 * and colours the points. Lists that line up are walked together; where they stop agreeing, the
 * remaining keys go through a second map that records which parts were found. The track overload
 * only fetches the lists and passes them on.
 */
#include "engine/tracker/interact/overlay/TrackTrajectory.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/Curve.h"
#include "engine/base/color/Hsv.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/tracker/model/TrackMarker.h"

namespace Ombrix {

namespace {

// A point still being assembled; the flags tell a key that was found from a coordinate that is
// merely still 0.
struct Pending {
    TrajectoryPointInfo info;
    bool hasY = false;
    bool hasError = false;
};

// Returns an empty list when the parameter or its curve is missing, so such a track gives an empty
// or incomplete trajectory.
std::vector<TrajectoryKey> keysOf(const KnobDoublePtr& knob, int dimension) {
    std::vector<TrajectoryKey> keys;
    const CurvePtr curve = knob ? knob->getCurve(ViewSpec::current(), dimension) : nullptr;
    if (!curve) return keys;
    for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) keys.push_back({key.getTime(), key.getValue()});
    return keys;
}

}  // namespace

std::map<double, TrajectoryPointInfo> buildTrajectory(const std::vector<TrajectoryKey>& xKeys,
                                                      const std::vector<TrajectoryKey>& yKeys,
                                                      const std::vector<TrajectoryKey>& errorKeys, bool showError) {
    std::map<double, TrajectoryPointInfo> points;
    std::size_t walked = 0;
    if (xKeys.size() == yKeys.size() && (!showError || errorKeys.size() == xKeys.size())) {
        // Times are compared exactly, here and in the look-ups below: keys a tiny fraction of a
        // frame apart count as different times.
        while (walked < xKeys.size() && xKeys[walked].time == yKeys[walked].time &&
               (!showError || errorKeys[walked].time == xKeys[walked].time)) {
            // The keys come in ascending time, so each new point belongs at the end and the hint
            // spares a search.
            TrajectoryPointInfo& p =
                points.emplace_hint(points.end(), xKeys[walked].time, TrajectoryPointInfo())->second;
            p.x = xKeys[walked].value;
            p.y = yKeys[walked].value;
            if (showError) p.error = errorKeys[walked].value;
            p.complete = true;
            ++walked;
        }
    }
    // With x keys at 1, 2, 3 and y keys at 1, 2, 4, the walk stops at 2. Time 3 then becomes an
    // incomplete point and the y key at 4 is dropped. Lists of unequal length skip the walk and
    // are merged entirely below.
    if (walked == xKeys.size() && walked == yKeys.size() && (!showError || walked == errorKeys.size())) return points;

    // The rest, by time. A point needs an x key; it is drawn once it has its y key too, and its error when shown.
    std::map<double, Pending> rest;
    // The x keys go in first because the y and error loops only look up existing entries.
    for (std::size_t i = walked; i < xKeys.size(); ++i) rest[xKeys[i].time].info.x = xKeys[i].value;
    for (std::size_t i = walked; i < yKeys.size(); ++i) {
        const auto found = rest.find(yKeys[i].time);
        if (found == rest.end()) continue;
        found->second.info.y = yKeys[i].value;
        found->second.hasY = true;
    }
    if (showError) {
        for (std::size_t i = walked; i < errorKeys.size(); ++i) {
            const auto found = rest.find(errorKeys[i].time);
            if (found == rest.end()) continue;
            found->second.info.error = errorKeys[i].value;
            found->second.hasError = true;
        }
    }
    for (auto& [time, pending] : rest) {
        pending.info.complete = pending.hasY && (!showError || pending.hasError);
        // Incomplete points are returned too, so whoever draws them has to check `complete`.
        points[time] = pending.info;
    }
    return points;
}

std::map<double, TrajectoryPointInfo> buildTrajectory(const TrackMarker& track, bool showError) {
    const KnobDoublePtr centre = track.getCenterKnob();
    return buildTrajectory(keysOf(centre, 0), keysOf(centre, 1),
                           showError ? keysOf(track.getErrorKnob(), 0) : std::vector<TrajectoryKey>(), showError);
}

void trajectoryErrorColour(double error, float* r, float* g, float* b) {
    // An error that is not a number counts as the worst.
    const double e = std::isnan(error) ? 0.2 : std::clamp(error, 0., 0.2);
    // The hue falls linearly: 0.33 at error 0, 0.165 at 0.1 and about 0 at 0.2, where the clamp
    // stops it from turning negative.
    Color::hsv_to_rgb(static_cast<float>(0.33 - 1.65 * e), 1.f, 1.f, r, g, b);
}

}  // namespace Ombrix
