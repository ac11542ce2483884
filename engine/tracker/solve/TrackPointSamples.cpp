/*
 * Turns the tracks' centre curves into point correspondences for a frame and fits a translation,
 * similarity or homography to them. A solve first extracts x1 and x2, then hands both with the
 * reference size to one of the compute functions, which share the fit template. A failed fit or a
 * non-finite result leaves as std::runtime_error, which the per-frame solves catch and turn into
 * an invalid frame. Nothing is kept between calls, so the solver can run frames in parallel.
 */
#include "engine/tracker/solve/TrackPointSamples.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/base/geometry/Format.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/tracker/estimation/RobustEstimation.h"
#include "engine/tracker/model/TrackMarker.h"

namespace Ombrix::TrackSolving {

namespace {

/// A noise level of one pixel.
constexpr double kSigma = 1.;

// Keeps both positions with the track's error, so that sorting cannot separate a point from its
// counterpart.
struct TrackPointPair {
    Point first, second;
    double error = 0.;
};

// Without a knob this is the origin, so subtracting a missing centre leaves positions unchanged.
Point valueAt(const KnobDoublePtr& knob, double time) {
    if (!knob) return {};
    return {knob->getValueAtTime(time, 0), knob->getValueAtTime(time, 1)};
}

// Writes `rms` only once the estimator has succeeded and its error is finite; a throw from here
// leaves it untouched.
template <typename Kind>
typename Kind::Model fit(bool robustModel, const std::vector<Point>& x1, const std::vector<Point>& x2, int w1, int h1,
                         double* rms) {
    const Estimation::EstimationKernel<Kind> kernel(x1, x2, w1, h1, kSigma);
    typename Kind::Model model;
    double error = 0.;
    if (robustModel) {
        if (!Estimation::estimateWithMEstimator(kernel, &model, &error)) {
            throw std::runtime_error("MEstimator failed to run a successful iteration");
        }
    } else if (!Estimation::estimateLeastSquares(kernel, &model, &error)) {
        throw std::runtime_error("Least-squares solver failed to find a model");
    }
    if (!std::isfinite(error)) throw std::runtime_error("The fitting error is not a number");
    if (rms) *rms = error;
    return model;
}

void requireFinite(std::initializer_list<double> values) {
    for (const double v : values) {
        if (!std::isfinite(v)) throw std::runtime_error("The fitted model is not finite");
    }
}

}  // namespace

RectD getInputRoDAtTime(const NodePtr& trackerNode, double time) {
    if (!trackerNode) return {};
    if (const NodePtr input = trackerNode->getInput(0)) {
        if (const EffectInstancePtr effect = input->getEffectInstance()) {
            RectD rod;
            // An input whose region fails falls through to the project format, just like a missing
            // input.
            if (effect->getRegionOfDefinition_public(input->getHashValue(), time, RenderScale(1.), ViewIdx(0),
                                                     &rod) != eStatusFailed) {
                return rod;
            }
        }
    }
    const AppInstancePtr app = trackerNode->getApp();
    const ProjectPtr project = app ? app->getProject() : nullptr;
    if (!project) return {};
    Format format;
    project->getProjectDefaultFormat(&format);
    return RectD(format.x1, format.y1, format.x2, format.y2);
}

void extractSortedPointsFromMarkers(double refTime, double time, const std::vector<TrackMarkerPtr>& tracks,
                                    int jitterPeriod, bool jitterAdd, const KnobDoublePtr& centerKnob,
                                    std::vector<Point>* x1, std::vector<Point>* x2) {
    const Point cRef = valueAt(centerKnob, refTime), cCur = valueAt(centerKnob, time);
    // The window is symmetric, so its length is odd: periods 4 and 5 both give half = 2 and five
    // frames, periods 2 and 3 give three.
    const int half = std::max(0, jitterPeriod / 2);
    std::vector<TrackPointPair> pairs;
    pairs.reserve(tracks.size());
    for (const TrackMarkerPtr& track : tracks) {
        const KnobDoublePtr centre = track ? track->getCenterKnob() : nullptr;
        // An interpolated position is no measurement, so a track without a key here is skipped.
        // The output can therefore be shorter than `tracks`, or empty, and callers must check its
        // size.
        if (!centre || centre->getKeyFrameIndex(ViewSpec::current(), 0, time) < 0) continue;
        const Point here = valueAt(centre, time);
        TrackPointPair pair;
        if (jitterPeriod < 2) {
            const Point there = valueAt(centre, refTime);
            pair.first = {there.x - cRef.x, there.y - cRef.y};
            pair.second = {here.x - cCur.x, here.y - cCur.y};
        } else {
            // Neighbouring frames need no key: the curve's value there is used, less the centre's
            // value at that same frame.
            Point mean;
            for (int i = -half; i <= half; ++i) {
                const Point p = valueAt(centre, time + i), c = valueAt(centerKnob, time + i);
                mean.x += p.x - c.x;
                mean.y += p.y - c.y;
            }
            mean.x /= 2 * half + 1;
            mean.y /= 2 * half + 1;
            const Point current{here.x - cCur.x, here.y - cCur.y};
            pair.first = current;
            // With current 10 and mean 8, smoothing maps 10 to 8, while adding jitter maps 10 to
            // 12, the same deviation doubled about the mean.
            pair.second = jitterAdd ? Point{2. * current.x - mean.x, 2. * current.y - mean.y} : mean;
        }
        const KnobDoublePtr error = track->getErrorKnob();
        pair.error = error ? error->getValueAtTime(time, 0) : 0.;
        pairs.push_back(pair);
    }
    // Stable, so tracks of equal error keep their order in `tracks`. A track without an error
    // parameter counts as 0 and sorts among the best.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const TrackPointPair& a, const TrackPointPair& b) { return a.error < b.error; });
    x1->resize(pairs.size());
    x2->resize(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        (*x1)[i] = pairs[i].first;
        (*x2)[i] = pairs[i].second;
    }
}

void computeTranslationFromNPoints(bool robustModel, const std::vector<Point>& x1, const std::vector<Point>& x2,
                                   int w1, int h1, Point* translation, double* rms) {
    const auto model = fit<Estimation::TranslationKernel>(robustModel, x1, x2, w1, h1, rms);
    // Checked before the assignment, so a throw leaves `translation` as it was, though `rms` is
    // already written by then.
    requireFinite({model.tx, model.ty});
    *translation = {model.tx, model.ty};
}

void computeSimilarityFromNPoints(bool robustModel, const std::vector<Point>& x1, const std::vector<Point>& x2,
                                  int w1, int h1, Point* translation, double* rotation, double* scale, double* rms) {
    const auto model = fit<Estimation::SimilarityKernel>(robustModel, x1, x2, w1, h1, rms);
    const double degrees = Estimation::similarityRotationDegrees(model);
    const double s = Estimation::similarityScale(model);
    // Covers the derived rotation and scale as well as the model's own terms, before any of the
    // three outputs changes.
    requireFinite({model.tx, model.ty, degrees, s});
    *translation = {model.tx, model.ty};
    *rotation = degrees;
    *scale = s;
}

void computeHomographyFromNPoints(bool robustModel, const std::vector<Point>& x1, const std::vector<Point>& x2,
                                  int w1, int h1, Transform::Matrix3x3* homography, double* rms) {
    const auto model = fit<Estimation::HomographyKernel>(robustModel, x1, x2, w1, h1, rms);
    // Finite entries can still send a point to infinity, so the corner-pin solve tests the divisor
    // again when it carries the corners.
    for (const double entry : model.m) requireFinite({entry});
    *homography = model;
}

}  // namespace Ombrix::TrackSolving
