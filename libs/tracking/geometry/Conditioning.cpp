/*
 * Builds the matrices that centre and scale point sets before a linear estimate, applies them, and
 * converts an estimated matrix back to the input coordinates. A normalizer derives T from the row
 * means and variances, then maps the same points through it. The caller keeps both T matrices,
 * since an unnormalizer needs them after the estimate.
 */
#include "libs/tracking/geometry/Conditioning.h"

#include <Eigen/LU>

#include <cmath>

#include "libs/tracking/geometry/Projection.h"

namespace tracking {
namespace {

constexpr double kVarianceThreshold = 1e-8;

Eigen::Matrix3d conditioning(double sx, double sy, double mx, double my) {
    Eigen::Matrix3d T;
    T << sx, 0, -sx * mx, 0, sy, -sy * my, 0, 0, 1;
    return T;
}

}  // namespace

void PreconditionerFromPoints(const Eigen::MatrixXd& points, Eigen::Matrix3d* T) {
    Eigen::VectorXd mean, variance;
    MeanAndVarianceAlongRows(points, &mean, &variance);
    double s[2];
    for (int axis = 0; axis < 2; ++axis) {
        // Each axis is judged alone: points on a horizontal line leave y unscaled while x is still
        // scaled.
        if (variance(axis) < kVarianceThreshold) {
            s[axis] = 1;
            mean(axis) = 1;
        } else {
            s[axis] = std::sqrt(2.0 / variance(axis));
        }
    }
    *T = conditioning(s[0], s[1], mean(0), mean(1));
}

void IsotropicPreconditionerFromPoints(const Eigen::MatrixXd& points, Eigen::Matrix3d* T) {
    Eigen::VectorXd mean, variance;
    MeanAndVarianceAlongRows(points, &mean, &variance);
    const double v = variance.norm();
    double s = 1;
    if (variance.size() == 0 || v < kVarianceThreshold) {
        mean.setOnes();
    } else {
        // Variances 3 and 4 have norm 5, so s = sqrt(2 / 5), about 0.63, and the scaled variances
        // 1.2 and 1.6 have norm 2.
        s = std::sqrt(2.0 / v);
    }
    *T = conditioning(s, s, mean(0), mean(1));
}

void ApplyTransformationToPoints(const Eigen::MatrixXd& points, const Eigen::Matrix3d& T,
                                 Eigen::MatrixXd* transformed) {
    Eigen::MatrixXd homogeneous;
    EuclideanToHomogeneous(points, &homogeneous);
    // The product lands in a local matrix, so transformed may be the same object as points.
    const Eigen::MatrixXd mapped = T * homogeneous;
    HomogeneousToEuclidean(mapped, transformed);
}

void NormalizePoints(const Eigen::MatrixXd& points, Eigen::MatrixXd* normalized, Eigen::Matrix3d* T) {
    PreconditionerFromPoints(points, T);
    ApplyTransformationToPoints(points, *T, normalized);
}

void NormalizeIsotropicPoints(const Eigen::MatrixXd& points, Eigen::MatrixXd* normalized, Eigen::Matrix3d* T) {
    IsotropicPreconditionerFromPoints(points, T);
    ApplyTransformationToPoints(points, *T, normalized);
}

// H is input and output; Eigen evaluates the product before assigning it.
void UnnormalizerT::Unnormalize(const Eigen::Matrix3d& T1, const Eigen::Matrix3d& T2, Eigen::Matrix3d* H) {
    *H = T2.transpose() * *H * T1;
}

void UnnormalizerI::Unnormalize(const Eigen::Matrix3d& T1, const Eigen::Matrix3d& T2, Eigen::Matrix3d* H) {
    *H = T2.inverse() * *H * T1;
}

}  // namespace tracking
