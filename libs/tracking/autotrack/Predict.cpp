/*
 * Predicts where a marker will be with a Kalman filter, from either of two sources.
 * PredictMarkerPosition rebuilds a state from the track's stored markers on each call, while
 * KalmanFilterState keeps one between calls and expects Init, then PredictForward and, after a
 * usable match, Update for each frame. Both alternate PredictStep, which advances the state and
 * widens its uncertainty, with CorrectStep, which pulls it towards a measured centre, and both end
 * in moveToMean.
 */
#include "libs/tracking/autotrack/Predict.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "libs/tracking/autotrack/Tracks.h"

namespace autotrack {
namespace {

using Matrix6 = Eigen::Matrix<double, 6, 6>;
using Observation = Eigen::Matrix<double, 2, 6>;

const double kVelocityPerStep = 3.8;
const double kProcessNoise[6] = {35, 5, 5, 35, 5, 5};
const double kInitialCovariance[6] = {10, 1, 1, 10, 1, 1};
const double kMeasurementNoise = 0.01;

// The marker motion model, built once; nothing changes it afterwards.
struct MarkerMotionModel {
    Matrix6 transition = Matrix6::Identity();
    Observation observation = Observation::Zero();
    Matrix6 processNoise = Matrix6::Zero();

    MarkerMotionModel() {
        // Velocity feeds position, so x = 100 with velocity 2 becomes 107.6 after one step.
        // Components 2 and 5 are coupled to nothing, so from startingState their means stay 0.
        transition(0, 1) = transition(3, 4) = kVelocityPerStep;
        observation(0, 0) = observation(1, 3) = 1;
        for (int i = 0; i < 6; ++i) processNoise(i, i) = kProcessNoise[i];
    }
};

const MarkerMotionModel& model() {
    // A function-local static is initialised once even when several threads arrive together.
    static const MarkerMotionModel instance;
    return instance;
}

Eigen::Matrix2d measurementNoise() {
    return Eigen::Matrix2d::Identity() * kMeasurementNoise;
}

FilterState startingState(const Marker& marker) {
    FilterState state;
    state.mean << marker.centre.x(), 0, 0, marker.centre.y(), 0, 0;
    for (int i = 0; i < 6; ++i) state.covariance(i, i) = kInitialCovariance[i];
    return state;
}

// Puts `marker` at the mean's position, with the pattern and search area of `base` moved along.
void moveToMean(const Eigen::Matrix<double, 6, 1>& mean, const Marker& base, Marker* marker) {
    // `base` must not be the same object as `marker`: the centre is overwritten first, and the
    // difference would then be zero.
    marker->centre = Eigen::Vector2f(float(mean(0)), float(mean(3)));
    const Eigen::Vector2f delta = marker->centre - base.centre;
    marker->pattern = base.pattern.rowwise() + delta.transpose();
    marker->searchArea.min = base.searchArea.min + delta;
    marker->searchArea.max = base.searchArea.max + delta;
}

// Needs a non-empty history whose frames run strictly towards the target without reaching it, or
// the stepping loops would not meet their end. Gaps take several steps: for frames 1, 2, 4 and
// target 5 it steps once and corrects at 2, steps twice and corrects at 4, then steps once more.
// Going backward uses the same model, with velocity counted per step in the direction of travel.
void predictFromHistory(const std::vector<const Marker*>& history, Marker* marker) {
    FilterState state = startingState(*history.front());
    int frame = history.front()->frame;
    const int direction = frame < marker->frame ? 1 : -1;
    for (std::size_t i = 1; i < history.size(); ++i) {
        for (; frame != history[i]->frame; frame += direction) PredictStep(&state);
        CorrectStep(history[i]->centre.cast<double>(), measurementNoise(), &state);
    }
    for (; frame != marker->frame; frame += direction) PredictStep(&state);
    moveToMean(state.mean, *history.back(), marker);
}

}  // namespace

void PredictStep(FilterState* state) {
    const MarkerMotionModel& m = model();
    state->mean = m.transition * state->mean;
    state->covariance = m.transition * state->covariance * m.transition.transpose() + m.processNoise;
}

void CorrectStep(const Eigen::Vector2d& measurement, const Eigen::Matrix2d& measurementNoise, FilterState* state) {
    const Observation& H = model().observation;
    const Eigen::Vector2d innovation = measurement - H * state->mean;
    const Eigen::Matrix2d S = H * state->covariance * H.transpose() + measurementNoise;
    const double determinant = S(0, 0) * S(1, 1) - S(0, 1) * S(1, 0);
    // Closed-form inverse of a 2x2 matrix; the measurement noise on the diagonal keeps the
    // determinant above zero for a valid covariance.
    Eigen::Matrix2d inverse;
    inverse << S(1, 1), -S(0, 1), -S(1, 0), S(0, 0);
    inverse /= determinant;
    // One step after startingState the x variance is 59.44 and its covariance with velocity 3.8,
    // so the gains are 59.44 / 59.45 = 0.9998 and 3.8 / 59.45 = 0.064. A centre measured 10 pixels
    // off thus moves the position almost fully and the velocity by 0.64.
    const Eigen::Matrix<double, 6, 2> gain = state->covariance * H.transpose() * inverse;
    state->mean += gain * innovation;
    state->covariance = (Matrix6::Identity() - gain * H) * state->covariance;
}

void KalmanFilterState::Init(const Marker& marker, int step) {
    const FilterState state = startingState(marker);
    mean = state.mean;
    covariance = state.covariance;
    stateFrame = marker.frame;
    lastMarker = marker;
    frameStep = step;
    isValid = true;
}

bool KalmanFilterState::PredictForward(int targetFrame, Marker* marker) {
    const long distance = long(targetFrame) - stateFrame;
    // The zero test must come before the divisions. A negative step runs backward: from frame 10
    // with step -2, target 6 takes two steps, while 7 and 14 are refused.
    if (distance != 0 && (frameStep == 0 || distance % frameStep != 0 || distance / frameStep < 0)) return false;
    FilterState state{mean, covariance};
    for (long steps = frameStep == 0 ? 0 : distance / frameStep; steps > 0; --steps) PredictStep(&state);
    // The prediction is committed, so a further call without Update continues from it. lastMarker
    // is replaced after moveToMean has used it as the base.
    mean = state.mean;
    covariance = state.covariance;
    stateFrame = targetFrame;
    marker->frame = targetFrame;
    moveToMean(mean, lastMarker, marker);
    lastMarker = *marker;
    return isValid;
}

bool KalmanFilterState::Update(const Marker& marker) {
    FilterState state{mean, covariance};
    CorrectStep(marker.centre.cast<double>(), measurementNoise(), &state);
    mean = state.mean;
    covariance = state.covariance;
    lastMarker = marker;
    return true;
}

bool PredictMarkerPosition(const Tracks& tracks, Marker* marker) {
    std::vector<Marker> known;
    tracks.GetMarkersForTrackInClip(marker->clip, marker->track, &known);
    if (known.empty()) return false;
    // These point into `known`, which must not change from here on.
    std::vector<const Marker*> ordered;
    for (const Marker& m : known) ordered.push_back(&m);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Marker* a, const Marker* b) {
        return std::tie(a->frame, a->clip, a->track) < std::tie(b->frame, b->clip, b->track);
    });
    const int count = int(ordered.size());
    int exact = -1, insertion = -1;
    for (int i = 0; i < count && exact < 0 && insertion < 0; ++i) {
        if (ordered[i]->frame == marker->frame) exact = i;
        if (ordered[i]->frame > marker->frame) insertion = i;
    }
    // The number of markers before the target: with frames 3, 5, 8 it is 1 for target 5, 2 for
    // target 6 and 3 for target 9.
    const int before = exact >= 0 ? exact : insertion >= 0 ? insertion : count;

    // At most 21 markers: the ones nearest the target, read from the farthest towards it.
    constexpr int kHistory = 21;
    std::vector<const Marker*> history;
    if (before >= 1) {
        // One or two earlier markers end the attempt, however many later ones exist.
        if (before < 3) return false;
        history.assign(ordered.begin() + std::max(before - kHistory, 0), ordered.begin() + before);
        predictFromHistory(history, marker);
        return true;
    }
    const int first = exact >= 0 ? exact + 1 : insertion, last = count - 1;
    if (last - first < 2) return false;
    // With 30 later markers and first = 0 this starts at index 20 and comes down to 0, so the
    // nearest marker is corrected last.
    for (int i = std::min(first + kHistory - 1, last); i >= first; --i) history.push_back(ordered[i]);
    predictFromHistory(history, marker);
    // TrackMarker passes this answer on as refineFirst, so a backward prediction supplies the
    // starting position without requesting that refinement.
    return false;
}

}  // namespace autotrack
