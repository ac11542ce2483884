#pragma once

// The main residual block of the region tracker. Only the tracker's sources include this: it brings in the
// solver's dual numbers and the logging library.

#include <ceres/jet.h>
#include <glog/logging.h>

#include <cmath>

#include <Eigen/Core>

#include "libs/tracking/region/Sampling.h"
#include "libs/tracking/region/TrackRegionOptions.h"

namespace tracking {

inline double ScalarValue(double v) {
    return v;
}
template <int N>
double ScalarValue(const ceres::Jet<double, N>& v) {
    return v.a;
}

/// Channel 0 of an image with gradients at (x, y); on dual numbers, with the derivative taken from the
/// interpolated gradient channels 1 and 2 (the interpolation weights count as constants).
inline double SampleWithDerivative(const Array3D<float>& image, double x, double y) {
    return BilinearSample(image, float(y), float(x), 0);
}
template <int N>
ceres::Jet<double, N> SampleWithDerivative(const Array3D<float>& image, const ceres::Jet<double, N>& x,
                                           const ceres::Jet<double, N>& y) {
    float s[3];
    BilinearSampleChannels(image, float(y.a), float(x.a), s);
    ceres::Jet<double, N> result;
    result.a = s[0];
    result.v = double(s[1]) * x.v + double(s[2]) * y.v;
    return result;
}

/// Efficient second-order minimisation: the reference sample takes half the reference gradient's derivative
/// (negated) and the target's derivative is halved. Values stay; nothing happens on plain doubles.
inline void ApplyEsm(double*, double*, double, double, double, double) {}
template <int N>
void ApplyEsm(ceres::Jet<double, N>* s, ceres::Jet<double, N>* t, double g1, double g2, const ceres::Jet<double, N>& xw,
              const ceres::Jet<double, N>& yw) {
    s->v = -0.5 * (g1 * xw.v + g2 * yw.v);
    t->v *= 0.5;
}

/// True when the value and every derivative are numbers and finite.
inline bool IsFiniteScalar(double v) {
    return std::isfinite(v);
}
template <int N>
bool IsFiniteScalar(const ceres::Jet<double, N>& v) {
    return std::isfinite(v.a) && v.v.allFinite();
}
/// False when any of the `count` residuals is not finite. The costs report that as a failed evaluation,
/// which the solver takes quietly, rather than hand it non-finite values.
template <typename T>
bool AllFinite(const T* residuals, int count) {
    for (int k = 0; k < count; ++k) {
        if (!IsFiniteScalar(residuals[k])) return false;
    }
    return true;
}

/// A mask weight that leaves its grid point out: 0 or not a number.
inline bool IsLeftOut(float weight) {
    return weight == 0.0f || std::isnan(weight);
}

/// One residual per grid point: the reference sample minus the target sampled through the motion model,
/// times the mask weight. An evaluation with a residual that is not finite fails. Everything on the reference side is
/// sampled once, at construction. The options, images, transform and model must outlive the functor.
template <typename Warp>
class PixelDifferenceCostFunctor {
public:
    PixelDifferenceCostFunctor(const TrackRegionOptions& options, const Array3D<float>& referenceWithGradients,
                               const Array3D<float>& targetWithGradients, const Eigen::Matrix3d& gridToReference,
                               int sampleCountX, int sampleCountY, const Warp& warp)
        : options(options),
          referenceWithGradients(referenceWithGradients),
          targetWithGradients(targetWithGradients),
          gridToReference(gridToReference),
          sampleCountX(sampleCountX),
          sampleCountY(sampleCountY),
          warp(warp),
          referenceSamples(sampleCountY, sampleCountX, 3),
          samplePositions(sampleCountY, sampleCountX, 2),
          maskSamples(sampleCountY, sampleCountX, 1) {
        double sum = 0, weight = 0;
        for (int row = 0; row < sampleCountY; ++row) {
            for (int col = 0; col < sampleCountX; ++col) {
                const Eigen::Vector3d p = gridToReference * Eigen::Vector3d(col, row, 1);
                const float x = float(p(0) / p(2)), y = float(p(1) / p(2));
                samplePositions(row, col, 0) = x;
                samplePositions(row, col, 1) = y;
                BilinearSampleChannels(referenceWithGradients, y, x, &referenceSamples(row, col, 0));
                double w = 1.0;
                if (options.referenceMask) {
                    maskSamples(row, col, 0) = BilinearSample(*options.referenceMask, y, x, 0);
                    // A point left out of the residuals is left out of the mean too.
                    w = IsLeftOut(maskSamples(row, col, 0)) ? 0.0 : maskSamples(row, col, 0);
                }
                sum += referenceSamples(row, col, 0) * w;
                weight += w;
            }
        }
        referenceMean = sum / weight;
    }

    template <typename T>
    bool operator()(const T* warpParameters, T* residuals) const {
        const bool masked = options.referenceMask != nullptr;
        if (VLOG_IS_ON(2)) {
            if (masked) VLOG(2) << "Using a mask.";
            for (int i = 0; i < Warp::ParameterCount; ++i)
                VLOG(2) << "warp_parameters[" << i << "]: " << warpParameters[i];
        }
        const T targetMean = options.normaliseIntensities ? TargetMean(warpParameters) : T(1.0);
        const double inverseTargetMean = 1.0 / ScalarValue(targetMean);
        int k = 0;
        for (int row = 0; row < sampleCountY; ++row) {
            for (int col = 0; col < sampleCountX; ++col, ++k) {
                const float w = masked ? maskSamples(row, col, 0) : 1.0f;
                if (masked && IsLeftOut(w)) {
                    residuals[k] = T(0.0);
                    continue;
                }
                T xw, yw;
                warp.MapPoint(warpParameters, samplePositions(row, col, 0), samplePositions(row, col, 1), &xw, &yw);
                T t = SampleWithDerivative(targetWithGradients, xw, yw);
                T s = T(double(referenceSamples(row, col, 0)));
                if (options.esmEnabled) {
                    ApplyEsm(&s, &t, referenceSamples(row, col, 1), referenceSamples(row, col, 2), xw, yw);
                }
                if (options.normaliseIntensities) {
                    s = s / referenceMean;
                    t = normalised(t, targetMean, inverseTargetMean);
                }
                T e = s - t;
                if (masked) e = e * double(w);
                residuals[k] = e;
            }
        }
        return AllFinite(residuals, sampleCountX * sampleCountY);
    }

    /// The mask-weighted mean of the target over the grid points, mapped with these parameters.
    template <typename T>
    T TargetMean(const T* warpParameters) const {
        const bool masked = options.referenceMask != nullptr;
        T sum = T(0.0);
        double count = 0;
        for (int row = 0; row < sampleCountY; ++row) {
            for (int col = 0; col < sampleCountX; ++col) {
                const float w = masked ? maskSamples(row, col, 0) : 1.0f;
                if (masked && IsLeftOut(w)) continue;
                T xw, yw;
                warp.MapPoint(warpParameters, samplePositions(row, col, 0), samplePositions(row, col, 1), &xw, &yw);
                T t = SampleWithDerivative(targetWithGradients, xw, yw);
                if (masked) t = t * double(w);
                sum += t;
                count += w;
            }
        }
        return sum / count;
    }

    const TrackRegionOptions& options;
    const Array3D<float>& referenceWithGradients;
    const Array3D<float>& targetWithGradients;
    const Eigen::Matrix3d& gridToReference;
    const int sampleCountX;
    const int sampleCountY;
    const Warp& warp;
    double referenceMean = 0;
    Array3D<float> referenceSamples;
    Array3D<float> samplePositions;
    Array3D<float> maskSamples;

private:
    // t / m with the quotient rule; the reciprocal of m's value is formed once per evaluation.
    static double normalised(double t, double, double inverseMean) { return t * inverseMean; }
    template <int N>
    static ceres::Jet<double, N> normalised(const ceres::Jet<double, N>& t, const ceres::Jet<double, N>& m,
                                            double inverseMean) {
        ceres::Jet<double, N> q;
        q.a = t.a * inverseMean;
        q.v = (t.v - q.a * m.v) * inverseMean;
        return q;
    }
};

}  // namespace tracking
