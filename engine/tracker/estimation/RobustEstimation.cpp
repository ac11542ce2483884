/*
 * Fits a motion model of one kind to matched points in normalised units and hands it back in
 * pixels with a fitting error. Constructing a kernel normalises the pairs and turns the noise
 * level into the inlier threshold, so all later steps work on the same units. Both estimators
 * refuse a kernel that is unusable or too small, send the exact minimum to the minimal solver, and
 * solve with weights otherwise. The M-estimator adds one pass: the residuals of a unit-weight fit
 * give a scale, the scale gives weights, and the weights give the refit. The caller's outputs are
 * written only once a fit has succeeded.
 */
#include "engine/tracker/estimation/RobustEstimation.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Ombrix::Estimation {
namespace {

/// The constant of the inlier threshold and of the pseudo-Huber weight.
constexpr double kGamma = 2.44745;
// This and the next constant are worked out from kGamma, as 1 / 2.44745 and 2 * 2.44745^2, so a
// change of kGamma must be carried into both.
constexpr double kInverseGamma = 0.4085885309199371;
constexpr double kTwiceGammaSquared = 11.980023005;
/// From the median absolute deviation to the standard deviation of a normal distribution.
constexpr double kMadToSigma = 1.4826;

/// The value of rank n/2 (0-based) in ascending order, found by selection.
double upperMedian(std::vector<double> values) {
    // Needs at least one value, since `middle` would otherwise be the end iterator. For 4, 1, 3, 2
    // it is index 2 and the result 3: the upper of the two middle values, not their mean.
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Entry i belongs to pair i, which lets the weights made from these residuals go straight back to
// the solver.
template <typename Kind>
std::vector<double> residuals(const EstimationKernel<Kind>& kernel, const typename Kind::Model& model) {
    std::vector<double> r(kernel.size());
    for (int i = 0; i < kernel.size(); ++i) r[i] = Kind::error(model, kernel.x1()[i], kernel.x2()[i]);
    return r;
}

/// The minimal case: the one model of the minimal solver, kept when it has an inlier.
template <typename Kind>
bool fitMinimalSample(const EstimationKernel<Kind>& kernel, typename Kind::Model* model, double* rms) {
    typename Kind::Model candidate;
    if (!Kind::solveMinimal(kernel.x1(), kernel.x2(), &candidate)) return false;
    double candidateRms = 0.;
    // Counted before the conversion to pixels because the threshold is in normalised units. With a
    // noise level of 0 the threshold is 0 and the strict comparison admits no pair, so even an
    // exact fit is refused.
    if (countInliers(kernel, candidate, &candidateRms) <= 0) return false;
    if (rms) *rms = candidateRms * kernel.referenceWidth() / 2.;
    *model = Kind::toPixels(candidate, kernel.referenceWidth(), kernel.referenceHeight());
    return true;
}

/// sqrt(sum w r^2 / (N sum w)).
double weightedRms(const std::vector<double>& r, const std::vector<double>& w) {
    // Scaling all weights by one factor cancels out. With unit weights the result is the root mean
    // square divided by sqrt(N): residuals 3 and 4 give sqrt(25 / (2 * 2)) = 2.5.
    double weighted = 0., total = 0.;
    for (std::size_t i = 0; i < r.size(); ++i) {
        weighted += w[i] * r[i] * r[i];
        total += w[i];
    }
    if (!(total > 0.) || r.empty()) return 0.;
    return std::sqrt(weighted / (double(r.size()) * total));
}

}  // namespace

// Noise of 1 pixel at a width of 1000 gives a threshold of 2.44745 * 2 / 1000 = 0.0048949. A width
// that is not positive skips the division and leaves 0.
template <typename Kind>
EstimationKernel<Kind>::EstimationKernel(const std::vector<Point>& x1, const std::vector<Point>& x2, int w1, int h1,
                                         double sigma)
    : _w1(w1), _h1(h1), _inlierThreshold(w1 > 0 ? kGamma * 2. * sigma / double(w1) : 0.) {
    const std::size_t n = std::min(x1.size(), x2.size());
    // Leaves both sets empty, so that no kind normalises with a size of zero.
    if (!isUsable()) return;
    _x1.reserve(n);
    _x2.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        _x1.push_back(Kind::normalise(x1[i], w1, h1));
        _x2.push_back(Kind::normalise(x2[i], w1, h1));
    }
}

template <typename Kind>
int countInliers(const EstimationKernel<Kind>& kernel, const typename Kind::Model& model, double* rms) {
    int inliers = 0;
    // Both sums are kept in one pass, as it is known only at the end whether there was an inlier.
    double inlierSum = 0., allSum = 0.;
    for (int i = 0; i < kernel.size(); ++i) {
        const double e = Kind::error(model, kernel.x1()[i], kernel.x2()[i]);
        allSum += e * e;
        if (e < kernel.inlierThreshold()) {
            ++inliers;
            inlierSum += e * e;
        }
    }
    if (rms) {
        // Without an inlier the fit is as bad as it gets: say how bad, rather than 0 / 0.
        if (inliers > 0) {
            *rms = std::sqrt(inlierSum / inliers);
        } else {
            *rms = kernel.size() > 0 ? std::sqrt(allSum / kernel.size()) : 0.;
        }
    }
    return inliers;
}

template <typename Kind>
bool estimateLeastSquares(const EstimationKernel<Kind>& kernel, typename Kind::Model* model, double* rms) {
    if (!kernel.isUsable() || kernel.size() < Kind::kMinimumSamples) return false;
    if (kernel.size() == Kind::kMinimumSamples) return fitMinimalSample(kernel, model, rms);
    typename Kind::Model fitted;
    const bool solved = Kind::solve(kernel.x1(), kernel.x2(), std::vector<double>(kernel.size(), 1.), &fitted);
    if (!solved) return false;
    if (rms) {
        // Called for the error alone: unlike the minimal case, a fit without any inlier is still
        // accepted.
        countInliers(kernel, fitted, rms);
        *rms *= kernel.referenceWidth() / 2.;
    }
    *model = Kind::toPixels(fitted, kernel.referenceWidth(), kernel.referenceHeight());
    return true;
}

double robustSigma(std::vector<double> r) {
    if (r.empty()) return 0.;
    // Passes a copy, so `r` is still there for the deviations. Residuals 1, 2, 3, 4, 100 have the
    // median 3 and the deviations 2, 1, 0, 1, 97, whose median 1 gives 1.4826: the outlier has no
    // pull.
    const double median = upperMedian(r);
    for (double& value : r) value = std::abs(value - median);
    return kMadToSigma * upperMedian(std::move(r));
}

// The weight is sqrt(rho) / (|r| sigma). At sigma 1 and a residual of 2.44745, x is 1 and the
// weight is sqrt(2 (sqrt(2) - 1)), about 0.91, against 1 for a residual of 0.
double pseudoHuberWeight(double residual, double sigma) {
    const double r = std::abs(residual);
    if (r == 0.) return 1. / sigma;
    const double scaled = r * kInverseGamma / sigma;
    // sqrt(1 + x^2) - 1, written so that small residuals lose no digits.
    const double x2 = scaled * scaled;
    const double rho = kTwiceGammaSquared * sigma * sigma * (x2 / (std::sqrt(1. + x2) + 1.));
    // For a tiny residual the square can underflow to 0; the limit 1 / sigma then stands in, as a
    // weight of 0 would take out one of the best pairs.
    return rho > 0. ? std::sqrt(rho) / (r * sigma) : 1. / sigma;
}

template <typename Kind>
bool estimateWithMEstimator(const EstimationKernel<Kind>& kernel, typename Kind::Model* model, double* rms) {
    if (!kernel.isUsable() || kernel.size() < Kind::kMinimumSamples) return false;
    if (kernel.size() == Kind::kMinimumSamples) return fitMinimalSample(kernel, model, rms);
    const std::vector<double> unit(kernel.size(), 1.);
    typename Kind::Model fitted;
    if (!Kind::solve(kernel.x1(), kernel.x2(), unit, &fitted)) return false;
    const std::vector<double> r = residuals(kernel, fitted);
    const double sigma = robustSigma(r);
    std::vector<double> weights = unit;
    // The weights divide by sigma, so a spread of 0 must not reach them.
    if (sigma > 0.) {
        for (std::size_t i = 0; i < r.size(); ++i) weights[i] = pseudoHuberWeight(r[i], sigma);
        typename Kind::Model refitted;
        if (!Kind::solve(kernel.x1(), kernel.x2(), weights, &refitted)) return false;
        fitted = refitted;
    }
    // Residuals that all deviate alike (however large) leave the least-squares model, weighed with unit weights.
    if (rms) *rms = weightedRms(r, weights) * kernel.referenceWidth() / 2.;
    *model = Kind::toPixels(fitted, kernel.referenceWidth(), kernel.referenceHeight());
    return true;
}

#define OMBRIX_INSTANTIATE_ESTIMATION(Kind)                                                                          \
    template class EstimationKernel<Kind>;                                                                           \
    template int countInliers<Kind>(const EstimationKernel<Kind>&, const Kind::Model&, double*);                     \
    template bool estimateLeastSquares<Kind>(const EstimationKernel<Kind>&, Kind::Model*, double*);                  \
    template bool estimateWithMEstimator<Kind>(const EstimationKernel<Kind>&, Kind::Model*, double*);

// The template bodies are visible only in this source, so a new kind needs a line here for its
// callers to link.
OMBRIX_INSTANTIATE_ESTIMATION(TranslationKernel)
OMBRIX_INSTANTIATE_ESTIMATION(SimilarityKernel)
OMBRIX_INSTANTIATE_ESTIMATION(HomographyKernel)

}  // namespace Ombrix::Estimation
