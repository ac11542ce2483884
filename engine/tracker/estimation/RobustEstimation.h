#pragma once

#include <vector>

#include "engine/tracker/estimation/EstimationKernels.h"

/// Fitting a motion model to matched point sets, by least squares or by an M-estimator. Reentrant; any thread.
namespace Ombrix::Estimation {

/// The matched point sets of one estimate, normalised by the model kind, with the reference image size and the
/// threshold under which a correspondence counts as an inlier.
template <typename Kind>
class EstimationKernel {
public:
    using Model = typename Kind::Model;

    /// `x1` and `x2` are in pixels and matched by index (the shorter length counts); `w1` x `h1` is the reference
    /// image in pixels; `sigma` the noise level in pixels. The inlier threshold is 2.44745 * 2 * sigma / w1
    /// normalised units.
    EstimationKernel(const std::vector<Point>& x1, const std::vector<Point>& x2, int w1, int h1, double sigma);

    int size() const { return int(_x1.size()); }
    /// False when the reference size is not positive: nothing can be estimated.
    bool isUsable() const { return _w1 > 0 && _h1 > 0; }
    int referenceWidth() const { return _w1; }
    int referenceHeight() const { return _h1; }
    double inlierThreshold() const { return _inlierThreshold; }
    const std::vector<Point>& x1() const { return _x1; }
    const std::vector<Point>& x2() const { return _x2; }

private:
    std::vector<Point> _x1, _x2;
    int _w1, _h1;
    double _inlierThreshold;
};

using TranslationEstimation = EstimationKernel<TranslationKernel>;
using SimilarityEstimation = EstimationKernel<SimilarityKernel>;
using HomographyEstimation = EstimationKernel<HomographyKernel>;

/// Least squares over every correspondence; exactly the minimum sample size takes the minimal solver. `model`
/// receives the model in pixels. `rms`, when given, receives the fitting error in pixels: the root mean square
/// error of the inliers, or of every correspondence when none is an inlier, times w1/2. False when no model was
/// found.
template <typename Kind>
bool estimateLeastSquares(const EstimationKernel<Kind>& kernel, typename Kind::Model* model, double* rms);

/// Least squares, then one refit with pseudo-Huber weights of the residuals, scaled by their median absolute
/// deviation (unit weights when that deviation is 0). `rms` receives sqrt(sum w r^2 / (N sum w)) of the residuals
/// before the refit, times w1/2. False when the first solve or the refit fails.
template <typename Kind>
bool estimateWithMEstimator(const EstimationKernel<Kind>& kernel, typename Kind::Model* model, double* rms);

// The pieces of both procedures.

/// The number of correspondences whose error is strictly below the threshold, with their rms in normalised units
/// (over every correspondence when there is no inlier).
template <typename Kind>
int countInliers(const EstimationKernel<Kind>& kernel, const typename Kind::Model& model, double* rms);

/// 1.4826 times the median absolute deviation from the median; the median of n values is the one of rank n/2.
/// 0 for no values.
double robustSigma(std::vector<double> residuals);

/// The pseudo-Huber weight of a residual at the scale `sigma` (positive): 1/sigma for small residuals, falling like
/// 1/sqrt(|r|) for large ones.
double pseudoHuberWeight(double residual, double sigma);

extern template class EstimationKernel<TranslationKernel>;
extern template class EstimationKernel<SimilarityKernel>;
extern template class EstimationKernel<HomographyKernel>;

}  // namespace Ombrix::Estimation
