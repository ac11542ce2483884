#pragma once

#include <Eigen/Core>

namespace tracking {

/// The planar homography H, with H(2, 2) fixed to 1, that maps the points of x1 onto those of x2 (columns are
/// points; 2 rows Euclidean, 3 rows homogeneous), by a linear solve. True when the system is satisfied:
/// |L h - b|^2 <= precision^2 * min(|L h|^2, |b|^2). Euclidean input always writes H; homogeneous input
/// writes it only on success.
bool Homography2DFromCorrespondencesLinear(const Eigen::MatrixXd& x1, const Eigen::MatrixXd& x2, Eigen::Matrix3d* H,
                                           double expectedPrecision = 1e-12);

/// The projective map of space (4 x 4, H(3, 3) = 1) between homogeneous points of 4 rows, by a linear solve;
/// H is written only on success, with the test above.
bool Homography3DFromCorrespondencesLinear(const Eigen::MatrixXd& x1, const Eigen::MatrixXd& x2, Eigen::Matrix4d* H,
                                           double expectedPrecision = 1e-12);

struct EstimateHomographyOptions {
    /// Condition both point sets isotropically before the linear estimate.
    bool conditionPoints = true;
    /// Iteration limit of the refinement.
    int iterationLimit = 50;
    /// The refinement stops once the average symmetric transfer error (a squared distance, pixels^2) is at
    /// or below this.
    double averageErrorThreshold = 1e-16;
};

/// A planar homography from two 2-row point sets: the linear estimate refined by least squares on the
/// symmetric transfer error of every correspondence. True when the refined H is usable. H is not rescaled.
/// Runs on the calling thread and prints nothing.
bool EstimateHomography2DFromCorrespondences(const Eigen::MatrixXd& x1, const Eigen::MatrixXd& x2,
                                             const EstimateHomographyOptions& options, Eigen::Matrix3d* H);

/// The squared forward transfer distance of x1 plus the squared backward transfer distance of x2.
double SymmetricGeometricDistance(const Eigen::Matrix3d& H, const Eigen::Vector2d& x1, const Eigen::Vector2d& x2);

}  // namespace tracking
