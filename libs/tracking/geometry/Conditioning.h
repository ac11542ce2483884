#pragma once

#include <Eigen/Core>

namespace tracking {

// Conditioning of 2-row point sets for linear estimates: T maps (x, y, 1) to (sx (x - mx), sy (y - my), 1),
// moving the points to their mean and scaling them to a variance of about 2. A direction without spread
// (variance under 1e-8) is only shifted by -1.

/// Scales each axis by its own spread.
void PreconditionerFromPoints(const Eigen::MatrixXd& points, Eigen::Matrix3d* T);
/// One scale for both axes, from the norm of the variance vector.
void IsotropicPreconditionerFromPoints(const Eigen::MatrixXd& points, Eigen::Matrix3d* T);
/// Maps every point through the 3 x 3 matrix, dividing by the last homogeneous coordinate.
void ApplyTransformationToPoints(const Eigen::MatrixXd& points, const Eigen::Matrix3d& T, Eigen::MatrixXd* transformed);
void NormalizePoints(const Eigen::MatrixXd& points, Eigen::MatrixXd* normalized, Eigen::Matrix3d* T);
void NormalizeIsotropicPoints(const Eigen::MatrixXd& points, Eigen::MatrixXd* normalized, Eigen::Matrix3d* T);

/// Takes a matrix used as x2^T H x1 = 0 between conditioned points back to the input points: T2^T H T1.
struct UnnormalizerT {
    static void Unnormalize(const Eigen::Matrix3d& T1, const Eigen::Matrix3d& T2, Eigen::Matrix3d* H);
};
/// Takes a mapping x2 = H x1 between conditioned points back to the input points: T2^-1 H T1.
struct UnnormalizerI {
    static void Unnormalize(const Eigen::Matrix3d& T1, const Eigen::Matrix3d& T2, Eigen::Matrix3d* H);
};

}  // namespace tracking
