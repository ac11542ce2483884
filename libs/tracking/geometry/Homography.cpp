/*
 * Estimates planar and spatial homographies by writing each correspondence as linear equations in
 * the entries of H, and measures the transfer error of a planar one. The last entry of H is fixed
 * to 1, which moves its terms to the right-hand side b. Both estimators solve L h = b with a
 * full-pivoting LU and accept h only if it reproduces b closely enough.
 */
#include "libs/tracking/geometry/Homography.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

namespace tracking {
namespace {

// The test is relative to the smaller of the two norms, so it does not depend on the scale of the
// points. With b = 0 it passes only if L h is exactly zero, and a NaN in h makes it fail.
bool satisfied(const Eigen::MatrixXd& L, const Eigen::VectorXd& h, const Eigen::VectorXd& b, double precision) {
    const Eigen::VectorXd Lh = L * h;
    return (Lh - b).squaredNorm() <= precision * precision * std::min(Lh.squaredNorm(), b.squaredNorm());
}

}  // namespace

bool Homography2DFromCorrespondencesLinear(const Eigen::MatrixXd& x1, const Eigen::MatrixXd& x2, Eigen::Matrix3d* H,
                                           double expectedPrecision) {
    const Eigen::Index n = x1.cols();
    Eigen::MatrixXd L = Eigen::MatrixXd::Zero(3 * n, 8);
    Eigen::VectorXd b = Eigen::VectorXd::Zero(3 * n);
    const bool euclidean = x1.rows() == 2;
    for (Eigen::Index i = 0; i < n; ++i) {
        const double ax = x1(0, i), ay = x1(1, i), aw = euclidean ? 1.0 : x1(2, i);
        const double bx = x2(0, i), by = x2(1, i), bw = euclidean ? 1.0 : x2(2, i);
        const Eigen::Index r = 3 * i;
        // The three rows state that b and H a are parallel. The Euclidean pair (2, 3) to (4, 6)
        // gives 2, 3, 1, 0, 0, 0, -8, -12 with right-hand side 4.
        L.row(r) << bw * ax, bw * ay, bw * aw, 0, 0, 0, -bx * ax, -bx * ay;
        L.row(r + 1) << 0, 0, 0, bw * ax, bw * ay, bw * aw, -by * ax, -by * ay;
        // For bw != 0 this row follows from the two above; for a point at infinity (bw = 0) it
        // adds a condition they lack. Its right-hand side stays 0.
        L.row(r + 2) << by * ax, by * ay, by * aw, -bx * ax, -bx * ay, -bx * aw, 0, 0;
        b(r) = bx * aw;
        b(r + 1) = by * aw;
    }
    const Eigen::VectorXd h = L.fullPivLu().solve(b);
    const bool ok = satisfied(L, h, b, expectedPrecision);
    if (euclidean || ok) *H << h(0), h(1), h(2), h(3), h(4), h(5), h(6), h(7), 1.0;
    return ok;
}

bool Homography3DFromCorrespondencesLinear(const Eigen::MatrixXd& x1, const Eigen::MatrixXd& x2, Eigen::Matrix4d* H,
                                           double expectedPrecision) {
    const Eigen::Index n = x1.cols();
    Eigen::MatrixXd L = Eigen::MatrixXd::Zero(6 * n, 15);
    Eigen::VectorXd b = Eigen::VectorXd::Zero(6 * n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Vector4d a = x1.col(i).head<4>();
        const double bx = x2(0, i), by = x2(1, i), bz = x2(2, i), bw = x2(3, i);
        const Eigen::Index r = 6 * i;
        // Each of the six rows equates one pair of coordinates of b and H a by
        // cross-multiplication. Columns 0-3, 4-7 and 8-11 hold rows 0 to 2 of H, and 12-14 the
        // free part of row 3. Rows that involve bw therefore carry a(3) over to b.
        L.block<1, 4>(r, 0) = -bw * a.transpose();
        L.block<1, 3>(r, 12) = bx * a.head<3>().transpose();
        b(r) = -bx * a(3);
        L.block<1, 4>(r + 1, 4) = -bz * a.transpose();
        L.block<1, 4>(r + 1, 8) = by * a.transpose();
        L.block<1, 4>(r + 2, 0) = -bz * a.transpose();
        L.block<1, 4>(r + 2, 8) = bx * a.transpose();
        L.block<1, 4>(r + 3, 4) = -bw * a.transpose();
        L.block<1, 3>(r + 3, 12) = by * a.head<3>().transpose();
        b(r + 3) = -by * a(3);
        L.block<1, 4>(r + 4, 0) = -by * a.transpose();
        L.block<1, 4>(r + 4, 4) = bx * a.transpose();
        L.block<1, 4>(r + 5, 8) = -bw * a.transpose();
        L.block<1, 3>(r + 5, 12) = bz * a.head<3>().transpose();
        b(r + 5) = -bz * a(3);
    }
    const Eigen::VectorXd h = L.fullPivLu().solve(b);
    if (!satisfied(L, h, b, expectedPrecision)) return false;
    // h lists H row by row: k = 14 lands in (3, 2), the last free entry.
    for (int k = 0; k < 15; ++k) (*H)(k / 4, k % 4) = h(k);
    (*H)(3, 3) = 1.0;
    return true;
}

double SymmetricGeometricDistance(const Eigen::Matrix3d& H, const Eigen::Vector2d& x1, const Eigen::Vector2d& x2) {
    const Eigen::Vector3d p = H * x1.homogeneous();
    // H must be invertible. With H the identity, (0, 0) and (3, 4) give 25 + 25 = 50.
    const Eigen::Vector3d q = H.inverse() * x2.homogeneous();
    return (p.hnormalized() - x2).squaredNorm() + (q.hnormalized() - x1).squaredNorm();
}

}  // namespace tracking
