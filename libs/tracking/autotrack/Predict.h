#pragma once

#include <Eigen/Core>

#include "libs/tracking/autotrack/Marker.h"

namespace autotrack {

class Tracks;

/// A constant-velocity filter state: (x, x velocity, a third x component, y, y velocity, a third y
/// component) and its covariance. One step moves each position by 3.8 times its velocity.
struct FilterState {
    Eigen::Matrix<double, 6, 1> mean = Eigen::Matrix<double, 6, 1>::Zero();
    Eigen::Matrix<double, 6, 6> covariance = Eigen::Matrix<double, 6, 6>::Zero();
};

/// One time step of the marker motion model.
void PredictStep(FilterState* state);
/// Corrects the state with a measured position (x, y) of the given noise.
void CorrectStep(const Eigen::Vector2d& measurement, const Eigen::Matrix2d& measurementNoise, FilterState* state);

/// The prediction state of one track over a tracking run, stepped `frameStep` frames at a time. A plain value;
/// one thread at a time.
struct KalmanFilterState {
    Eigen::Matrix<double, 6, 1> mean = Eigen::Matrix<double, 6, 1>::Zero();
    Eigen::Matrix<double, 6, 6> covariance = Eigen::Matrix<double, 6, 6>::Zero();
    int stateFrame = 0;
    bool isValid = false;
    int frameStep = 1;
    /// The marker last predicted or corrected: the base of the next prediction's pattern and search area.
    Marker lastMarker;

    /// Starts at the marker's centre and frame, at rest.
    void Init(const Marker& marker, int frameStep);
    /// Steps the state to `targetFrame` and moves `marker` (its centre, pattern and search area, from the last
    /// marker's) to the predicted centre, with its frame set to the target. Returns isValid. A target that is
    /// not a whole number of steps ahead (or any other frame with a step of 0) returns false and changes
    /// nothing.
    bool PredictForward(int targetFrame, Marker* marker);
    /// Corrects the state with the marker's centre, which becomes the last marker. The frame stays.
    bool Update(const Marker& marker);
};

/// Predicts `marker` (named by its clip, track and frame) from up to 21 of the track's stored markers
/// nearest the frame. True when it predicted forward from at least three earlier markers. With no earlier
/// marker and at least three later ones it predicts backward: `marker` is then moved although the result is
/// false. Otherwise false with `marker` untouched.
bool PredictMarkerPosition(const Tracks& tracks, Marker* marker);

}  // namespace autotrack
