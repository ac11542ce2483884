/*
 * Fits a warp's parameters by least squares so that the reference pattern matches the target
 * image. A call checks its input, blurs both images, may search for a better start, then solves
 * with Ceres and maps the points through the result. One Warp object is shared throughout: the
 * solver updates its parameters in place, and the termination callback and the final mapping read
 * them there. With refineFirst, the function first calls itself on copies of the points.
 */
#pragma once

// The region tracker over one motion model. Only the files that instantiate it include this.

#include <ceres/ceres.h>

#include <cmath>
#include <vector>

#include "libs/tracking/image/Filters.h"
#include "libs/tracking/region/MotionModels.h"
#include "libs/tracking/region/PatternSearch.h"
#include "libs/tracking/region/PixelDifferenceCost.h"
#include "libs/tracking/region/Sampling.h"
#include "libs/tracking/region/TrackRegion.h"
#include "libs/tracking/region/WarpRegularization.h"

namespace tracking {

template <typename Warp>
void TrackRegionWithWarp(const Array3D<float>& image1, const Array3D<float>& image2, const double* x1, const double* y1,
                         const TrackRegionOptions& options, double* x2, double* y2, TrackRegionResult* result);

namespace detail {

// The counts must be positive because their product is the number of pixel residuals. The area may
// have either sign, and the negated comparison also rejects not-a-number.
inline bool QuadIsDegenerate(const double* x, const double* y) {
    int countX, countY;
    PatternSampleCounts(x, y, &countX, &countY);
    return countX < 1 || countY < 1 || !(std::fabs(QuadDoubleArea(x, y)) >= 2.0);
}

// The checks that end a call before anything is blurred, searched or solved. False with the outcome set.
inline bool InputsAreTrackable(const Array3D<float>& image1, const Array3D<float>& image2, const double* x1,
                               const double* y1, const double* x2, const double* y2, TrackRegionResult* result) {
    // The image test comes first, so sample counts are computed only from finite corners within
    // the image.
    if (!QuadInImage(image1, x1, y1) || QuadIsDegenerate(x1, y1)) {
        result->outcome = eOutcomeReferenceOutside;
        return false;
    }
    // Looser than the reference test: the sample grid is sized from the reference quad alone.
    if (!QuadInImage(image2, x2, y2) || !(std::fabs(QuadDoubleArea(x2, y2)) > 0)) {
        result->outcome = eOutcomeGuessOutside;
        return false;
    }
    bool numbers1, numbers2;
    const bool textured1 = ImageHasTexture(image1, &numbers1), textured2 = ImageHasTexture(image2, &numbers2);
    // Tested before texture, so that an image without numbers reports a solver failure, not a
    // missing match.
    if (!numbers1 || !numbers2) {
        result->outcome = eOutcomeSolverFailed;
        return false;
    }
    if (!textured1 || !textured2) {
        result->outcome = eOutcomeNoBruteMatch;
        return false;
    }
    return true;
}

// True when every cost evaluates, residuals and derivatives, at these parameters.
inline bool EvaluatesAt(const std::vector<ceres::CostFunction*>& costs, const double* parameters) {
    std::vector<double> residuals, jacobian;
    for (ceres::CostFunction* cost : costs) {
        const std::size_t count = std::size_t(cost->num_residuals());
        residuals.resize(count);
        // One row per residual, one column per parameter. Every cost here has a single parameter
        // block, so its first size is enough.
        jacobian.resize(count * std::size_t(cost->parameter_block_sizes()[0]));
        const double* blocks[] = {parameters};
        double* jacobians[] = {jacobian.data()};
        if (!cost->Evaluate(blocks, residuals.data(), jacobians)) return false;
    }
    return true;
}

}  // namespace detail

template <typename Warp>
void TrackRegionWithWarp(const Array3D<float>& image1, const Array3D<float>& image2, const double* x1, const double* y1,
                         const TrackRegionOptions& options, double* x2, double* y2, TrackRegionResult* result) {
    // A mask without pixels weighs nothing in particular: the pattern is matched whole.
    if (options.referenceMask && options.referenceMask->IsEmpty()) {
        TrackRegionOptions unmasked = options;
        unmasked.referenceMask = nullptr;
        return TrackRegionWithWarp<Warp>(image1, image2, x1, y1, unmasked, x2, y2, result);
    }
    const int extraPointCount = std::max(options.extraPointCount, 0), pointCount = 4 + extraPointCount;
    if (options.refineFirst) {
        TrackRegionOptions refineOnly = options;
        // Clearing refineFirst ends the recursion after one level.
        refineOnly.bruteForceStart = false;
        refineOnly.refineFirst = false;
        // Copies, so that an attempt that fails or stops early leaves the caller's guess intact
        // for the full run.
        std::vector<double> refinedX(x2, x2 + pointCount), refinedY(y2, y2 + pointCount);
        TrackRegionWithWarp<Warp>(image1, image2, x1, y1, refineOnly, refinedX.data(), refinedY.data(), result);
        // Apart from convergence, these outcomes come from the input checks, which the full run
        // would fail in the same way. With the search off, eOutcomeNoBruteMatch can only mean a
        // flat image.
        const Outcome first = result->outcome;
        if (first == eOutcomeConverged || first == eOutcomeReferenceOutside || first == eOutcomeGuessOutside ||
            first == eOutcomeNoBruteMatch) {
            std::copy(refinedX.begin(), refinedX.end(), x2);
            std::copy(refinedY.begin(), refinedY.end(), y2);
            return;
        }
    }

    if (!detail::InputsAreTrackable(image1, image2, x1, y1, x2, y2, result)) return;
    // Saved before the search moves x2 and y2, so regularisation holds to the caller's guess. The
    // cost keeps pointers to these arrays, which must outlive the solve.
    const double guessX[4] = {x2[0], x2[1], x2[2], x2[3]}, guessY[4] = {y2[0], y2[1], y2[2], y2[3]};

    Array3D<float> referenceWithGradients, targetWithGradients;
    BlurredImageAndDerivativesChannels(image1, options.blurSigma, &referenceWithGradients);
    BlurredImageAndDerivativesChannels(image2, options.blurSigma, &targetWithGradients);

    if (options.bruteForceStart &&
        !ExhaustiveTranslationSearch<Warp>(referenceWithGradients, options.referenceMask, image2, extraPointCount,
                                           options.normaliseIntensities, x1, y1, x2, y2)) {
        result->outcome = eOutcomeNoBruteMatch;
        return;
    }

    // Built after the search, to start from the shifted quad.
    Warp warp(x1, y1, x2, y2);
    int sampleCountX, sampleCountY;
    PatternSampleCounts(x1, y1, &sampleCountX, &sampleCountY);
    const Eigen::Matrix3d gridToReference = GridToQuadHomography(x1, y1, sampleCountX, sampleCountY);

    ceres::Problem problem;
    // The cost function owns this functor and the problem owns the cost function, so the pointer
    // stays valid for the correlation below.
    auto* pixelDifference = new PixelDifferenceCostFunctor<Warp>(options, referenceWithGradients, targetWithGradients,
                                                                 gridToReference, sampleCountX, sampleCountY, warp);
    std::vector<ceres::CostFunction*> costs;
    costs.push_back(
        new ceres::AutoDiffCostFunction<PixelDifferenceCostFunctor<Warp>, ceres::DYNAMIC, Warp::ParameterCount>(
            pixelDifference, sampleCountX * sampleCountY));
    // Not-a-number differs from 0, so it needs its own test.
    if (options.regularisationWeight != 0 && !std::isnan(options.regularisationWeight)) {
        costs.push_back(new ceres::AutoDiffCostFunction<WarpRegularizingCostFunctor<Warp>, 8, Warp::ParameterCount>(
            new WarpRegularizingCostFunctor<Warp>(options, x1, y1, guessX, guessY, warp)));
    }
    for (ceres::CostFunction* cost : costs) {
        problem.AddResidualBlock(cost, nullptr, warp.parameters);
    }

    // The solver reports a start it cannot evaluate, with or without derivatives, on standard error; such a
    // start fails here instead.
    if (!detail::EvaluatesAt(costs, warp.parameters)) {
        // The points then hold the start's mapping, including any shift the search found.
        for (int i = 0; i < pointCount; ++i) warp.MapPoint(warp.parameters, x1[i], y1[i], &x2[i], &y2[i]);
        result->outcome = eOutcomeSolverFailed;
        return;
    }

    TerminationCheckingCallback<Warp> callback(options, image2, warp, x1, y1);
    ceres::Solver::Options solverOptions;
    solverOptions.linear_solver_type = ceres::DENSE_QR;
    solverOptions.max_num_iterations = std::max(options.iterationLimit, 0);
    // Without this the callback would read unchanged parameters, see no corner move and end the
    // solve as converged.
    solverOptions.update_state_every_iteration = true;
    // Tolerances this small leave stopping mostly to the corner test: at 0.005, a largest move of
    // (0.003, 0.003), about 0.0042, ends the solve, while (0.004, 0.004), about 0.0057, does not.
    solverOptions.parameter_tolerance = 1e-16;
    solverOptions.function_tolerance = 1e-16;
    solverOptions.callbacks.push_back(&callback);
    solverOptions.num_threads = 1;
    solverOptions.logging_type = ceres::SILENT;
    solverOptions.minimizer_progress_to_stdout = false;
    ceres::Solver::Summary summary;
    ceres::Solve(solverOptions, &problem, &summary);

    // Done before the outcome is examined, so failed solves write the points too.
    for (int i = 0; i < pointCount; ++i) warp.MapPoint(warp.parameters, x1[i], y1[i], &x2[i], &y2[i]);

    if (summary.termination_type == ceres::FAILURE) {
        result->outcome = eOutcomeSolverFailed;
        return;
    }
    // Raised by the callback's SOLVER_ABORT.
    if (summary.termination_type == ceres::USER_FAILURE) {
        result->outcome = eOutcomeLeftImage;
        return;
    }

    if (VLOG_IS_ON(2)) {
        for (int i = 0; i < Warp::ParameterCount; ++i) {
            VLOG(2) << "Correlation warp_parameters[" << i << "]: " << warp.parameters[i];
        }
    }
    result->correlation = PatternCorrelation(*pixelDifference, warp.parameters);
    // Not-a-number is never below the threshold, so without its own test it would pass.
    if (options.correlationThreshold > 0 &&
        (result->correlation < options.correlationThreshold || std::isnan(result->correlation))) {
        result->outcome = eOutcomeLowCorrelation;
        return;
    }
    // The callback's early success counts as converged, like Ceres' own convergence.
    result->outcome = summary.termination_type == ceres::NO_CONVERGENCE ? eOutcomeNotConverged : eOutcomeConverged;
}

}  // namespace tracking
