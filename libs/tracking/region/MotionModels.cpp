/*
 * Computes the starting parameters of the motion models from four corner pairs. Centroids give the
 * translation, mean distances from the centroid the scale, and an SVD the rotation; the affine
 * matrix comes from least squares and the homography from a linear fit. Models that scale, turn or
 * shear about a pivot store the reference centroid, which MapPoint reads together with the
 * parameters, so the order written here must match the order read there. Only the homography has
 * as many parameters as the target corners have coordinates; the others generally meet those
 * corners approximately.
 */
#include "libs/tracking/region/MotionModels.h"

#include <Eigen/Dense>

#include "libs/tracking/geometry/Homography.h"

namespace tracking {
namespace {

// The angle of the rotation that best turns the reference offsets onto the target offsets (orthogonal
// Procrustes). A reflection is not rejected: the angle comes from the first column alone.
double fitRotationAngle(const double* x1, const double* y1, const double* x2, const double* y2) {
    double c1x, c1y, c2x, c2y;
    QuadCentroid(x1, y1, &c1x, &c1y);
    QuadCentroid(x2, y2, &c2x, &c2y);
    Eigen::Matrix2d M = Eigen::Matrix2d::Zero();
    for (int i = 0; i < 4; ++i) {
        // Sums reference offset times transposed target offset. For corners (±1, ±1) turned by a
        // matrix Q this is 4 times Q transposed, so V * U^T below gives back Q; a quarter turn has
        // first column (0, 1) and the angle pi / 2.
        M += Eigen::Vector2d(x1[i] - c1x, y1[i] - c1y) * Eigen::Vector2d(x2[i] - c2x, y2[i] - c2y).transpose();
    }
    const Eigen::JacobiSVD<Eigen::Matrix2d> svd(M, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Matrix2d R = svd.matrixV() * svd.matrixU().transpose();
    return std::atan2(R(1, 0), R(0, 0));
}

// Pivot at the reference centroid and the shift of the centroid.
template <typename Warp>
void pivotAndShift(Warp* warp, const double* x1, const double* y1, const double* x2, const double* y2) {
    // The models share no base class, hence the template; it needs only cx, cy and the first two
    // parameters. Under the result the pivot maps exactly onto the target centroid.
    double c2x, c2y;
    QuadCentroid(x1, y1, &warp->cx, &warp->cy);
    QuadCentroid(x2, y2, &c2x, &c2y);
    warp->parameters[0] = c2x - warp->cx;
    warp->parameters[1] = c2y - warp->cy;
}

}  // namespace

void QuadCentroid(const double* x, const double* y, double* cx, double* cy) {
    *cx = (x[0] + x[1] + x[2] + x[3]) * 0.25;
    *cy = (y[0] + y[1] + y[2] + y[3]) * 0.25;
}

double QuadScale(const double* x, const double* y) {
    double cx, cy, sum = 0;
    QuadCentroid(x, y, &cx, &cy);
    for (int i = 0; i < 4; ++i) sum += std::hypot(x[i] - cx, y[i] - cy);
    return sum * 0.25;
}

TranslationWarp::TranslationWarp(const double* x1, const double* y1, const double* x2, const double* y2) {
    double c1x, c1y, c2x, c2y;
    QuadCentroid(x1, y1, &c1x, &c1y);
    QuadCentroid(x2, y2, &c2x, &c2y);
    parameters[0] = c2x - c1x;
    parameters[1] = c2y - c1y;
}

TranslationScaleWarp::TranslationScaleWarp(const double* x1, const double* y1, const double* x2, const double* y2) {
    pivotAndShift(this, x1, y1, x2, y2);
    // Stored as the excess over 1, so 0 means unchanged size: a square growing from side 2 to side
    // 3 gives 0.5. The reference corners must not all coincide, or the divisor is 0.
    parameters[2] = QuadScale(x2, y2) / QuadScale(x1, y1) - 1.0;
}

TranslationRotationWarp::TranslationRotationWarp(const double* x1, const double* y1, const double* x2,
                                                 const double* y2) {
    pivotAndShift(this, x1, y1, x2, y2);
    parameters[2] = fitRotationAngle(x1, y1, x2, y2);
}

TranslationRotationScaleWarp::TranslationRotationScaleWarp(const double* x1, const double* y1, const double* x2,
                                                           const double* y2) {
    pivotAndShift(this, x1, y1, x2, y2);
    parameters[2] = QuadScale(x2, y2) / QuadScale(x1, y1) - 1.0;
    // MapPoint reads the scale at index 2 and the angle at index 3, unlike the model without
    // scale, whose angle is at 2.
    parameters[3] = fitRotationAngle(x1, y1, x2, y2);
}

AffineWarp::AffineWarp(const double* x1, const double* y1, const double* x2, const double* y2) {
    pivotAndShift(this, x1, y1, x2, y2);
    // Needs the pivot and shift set just above. Taking both sides as offsets from their centroids
    // removes the translation from the fit, leaving four unknowns.
    const double c2x = cx + parameters[0], c2y = cy + parameters[1];
    // Dynamic sizes: the decomposition offers thin U and V only for those.
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(8, 4);
    Eigen::VectorXd b(8);
    for (int i = 0; i < 4; ++i) {
        // Each corner gives two equations, the even row for x with a11 and a12, the odd row for y
        // with a21 and a22.
        A(2 * i, 0) = A(2 * i + 1, 2) = x1[i] - cx;
        A(2 * i, 1) = A(2 * i + 1, 3) = y1[i] - cy;
        b(2 * i) = x2[i] - c2x;
        b(2 * i + 1) = y2[i] - c2y;
    }
    const Eigen::VectorXd a = A.jacobiSvd(Eigen::ComputeThinU | Eigen::ComputeThinV).solve(b);
    for (int i = 0; i < 4; ++i) parameters[2 + i] = a(i);
}

HomographyWarp::HomographyWarp(const double* x1, const double* y1, const double* x2, const double* y2) {
    Eigen::MatrixXd from(2, 4), to(2, 4);
    for (int i = 0; i < 4; ++i) {
        from.col(i) << x1[i], y1[i];
        to.col(i) << x2[i], y2[i];
    }
    Eigen::Matrix3d H;
    Homography2DFromCorrespondencesLinear(from, to, &H, 1e-12);
    // MapPoint fixes the bottom-right entry at 1, so H is scaled to match. With 1 also taken off
    // the other two diagonal entries, the identity becomes eight zeros.
    H /= H(2, 2);
    const double values[8] = {H(0, 0) - 1.0, H(0, 1), H(0, 2), H(1, 0), H(1, 1) - 1.0, H(1, 2), H(2, 0), H(2, 1)};
    for (int i = 0; i < 8; ++i) parameters[i] = values[i];
}

}  // namespace tracking
