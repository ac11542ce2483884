/*
 * Composes and decomposes projection matrices, adjusts their intrinsics, converts between
 * homogeneous, Euclidean and normalized camera coordinates, and builds rotations and row
 * statistics. The functions share no state and write through output pointers or return by value.
 * Conversions to camera coordinates go through the homogeneous form, apply the inverse of K and
 * divide by the last coordinate.
 */
#include "libs/tracking/geometry/Projection.h"

#include <Eigen/Geometry>

#include <cmath>

namespace tracking {
namespace {

// Inverse as adjugate over determinant. The cyclic indices carry the cofactor signs, and swapping
// r and c in them transposes the matrix.
Eigen::Matrix3d cofactorInverse(const Eigen::Matrix3d& m) {
    Eigen::Matrix3d adjugate;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            adjugate(r, c) = m(r1, c1) * m(r2, c2) - m(r1, c2) * m(r2, c1);
        }
    }
    // Row 0 of m times column 0 of the adjugate is the determinant, expanded along the first row.
    return adjugate / (m.row(0).dot(adjugate.col(0)));
}

}  // namespace

void P_From_KRt(const Eigen::Matrix3d& K, const Eigen::Matrix3d& R, const Eigen::Vector3d& t,
                Eigen::Matrix<double, 3, 4>* P) {
    P->leftCols<3>() = K * R;
    P->col(3) = K * t;
}

void KRt_From_P(const Eigen::Matrix<double, 3, 4>& P, Eigen::Matrix3d* Kp, Eigen::Matrix3d* Rp, Eigen::Vector3d* tp) {
    // The product K * Q equals the left 3 x 3 part of P throughout: each step multiplies K by a
    // rotation and Q by its transpose.
    Eigen::Matrix3d K = P.leftCols<3>(), Q = Eigen::Matrix3d::Identity();
    // A rotation step is skipped where its element is zero; one that is not a number counts as zero.
    const auto nonZero = [](double v) { return v != 0 && !std::isnan(v); };
    // Clears K(2, 1) by mixing columns 1 and 2. With K(2, 1) = 3 and K(2, 2) = 4, l is 5, a = -0.8
    // and b = 0.6: the new entries are 0 and -5. The negative sign is dealt with after the three
    // steps.
    if (nonZero(K(2, 1))) {
        const double l = std::hypot(K(2, 2), K(2, 1)), a = -K(2, 2) / l, b = K(2, 1) / l;
        Eigen::Matrix3d Qx;
        Qx << 1, 0, 0, 0, a, -b, 0, b, a;
        K = K * Qx;
        Q = Qx.transpose() * Q;
    }
    // Mixes columns 0 and 2, so the zero at (2, 1) survives.
    if (nonZero(K(2, 0))) {
        const double l = std::hypot(K(2, 2), K(2, 0)), a = K(2, 2) / l, b = K(2, 0) / l;
        Eigen::Matrix3d Qy;
        Qy << a, 0, b, 0, 1, 0, -b, 0, a;
        K = K * Qy;
        Q = Qy.transpose() * Q;
    }
    // Mixes columns 0 and 1, which are both zero in row 2 by now; running this step earlier would
    // lose that property.
    if (nonZero(K(1, 0))) {
        const double l = std::hypot(K(1, 1), K(1, 0)), a = -K(1, 1) / l, b = K(1, 0) / l;
        Eigen::Matrix3d Qz;
        Qz << a, -b, 0, b, a, 0, 0, 0, 1;
        K = K * Qz;
        Q = Qz.transpose() * Q;
    }
    Eigen::Matrix3d R = Q;
    // Negating both factors keeps their product. The negated comparison also takes this branch for
    // NaN.
    if (!(K(2, 2) >= 0)) K = -K, R = -R;
    // Flipping a column of K together with the same row of R leaves K * R unchanged and makes the
    // diagonal entry positive.
    if (K(1, 1) < 0) K.col(1) = -K.col(1), R.row(1) = -R.row(1);
    if (K(0, 0) < 0) K.col(0) = -K.col(0), R.row(0) = -R.row(0);
    *tp = cofactorInverse(K) * P.col(3);
    // The translation above needs K before this division. If P is 2 K [R | t], the unscaled factor
    // is 2 K and its inverse cancels the 2; with the scaled K, t would come out doubled.
    K /= K(2, 2);
    K(2, 2) = 1;
    *Kp = K;
    *Rp = R;
}

void ProjectionShiftPrincipalPoint(const Eigen::Matrix<double, 3, 4>& P, const Eigen::Vector2d& principalPoint,
                                   const Eigen::Vector2d& newPrincipalPoint, Eigen::Matrix<double, 3, 4>* newP) {
    const Eigen::Vector2d shift = newPrincipalPoint - principalPoint;
    *newP = P;
    // An image coordinate is row 0 over row 2, so adding 10 times row 2 moves every x by 10.
    newP->row(0) += shift.x() * P.row(2);
    newP->row(1) += shift.y() * P.row(2);
}

void ProjectionChangeAspectRatio(const Eigen::Matrix<double, 3, 4>& P, const Eigen::Vector2d& principalPoint,
                                 double aspectRatio, double newAspectRatio, Eigen::Matrix<double, 3, 4>* newP) {
    const double r = newAspectRatio / aspectRatio, cy = principalPoint.y();
    *newP = P;
    // In the image this is y' = r (y - cy) + cy: with cy = 100 and r = 2, y = 150 moves to 200
    // while y = 100 stays.
    newP->row(1) = r * (P.row(1) - cy * P.row(2)) + cy * P.row(2);
}

// Works for any dimension, the last row being the divisor. The output is resized before h is read,
// so the two must be different matrices.
void HomogeneousToEuclidean(const Eigen::MatrixXd& h, Eigen::MatrixXd* e) {
    const Eigen::Index d = h.rows() - 1;
    e->resize(d, h.cols());
    for (Eigen::Index i = 0; i < h.cols(); ++i) e->col(i) = h.col(i).head(d) * (1.0 / h(d, i));
}
void HomogeneousToEuclidean(const Eigen::Matrix<double, 3, Eigen::Dynamic>& h,
                            Eigen::Matrix<double, 2, Eigen::Dynamic>* e) {
    e->resize(2, h.cols());
    for (Eigen::Index i = 0; i < h.cols(); ++i) e->col(i) = h.col(i).head<2>() / h(2, i);
}
void HomogeneousToEuclidean(const Eigen::Matrix<double, 4, Eigen::Dynamic>& h,
                            Eigen::Matrix<double, 3, Eigen::Dynamic>* e) {
    e->resize(3, h.cols());
    for (Eigen::Index i = 0; i < h.cols(); ++i) e->col(i) = h.col(i).head<3>() / h(3, i);
}
void HomogeneousToEuclidean(const Eigen::Vector3d& h, Eigen::Vector2d* e) {
    *e = h.head<2>() * (1.0 / h(2));
}
void HomogeneousToEuclidean(const Eigen::Vector4d& h, Eigen::Vector3d* e) {
    *e = h.head<3>() * (1.0 / h(3));
}

void EuclideanToHomogeneous(const Eigen::MatrixXd& e, Eigen::MatrixXd* h) {
    // Resized before e is read, so h must not be the same matrix as e.
    h->resize(e.rows() + 1, e.cols());
    h->topRows(e.rows()) = e;
    h->row(e.rows()).setOnes();
}
void EuclideanToHomogeneous(const Eigen::Vector2d& e, Eigen::Vector3d* h) {
    *h << e, 1;
}
void EuclideanToHomogeneous(const Eigen::Vector3d& e, Eigen::Vector4d* h) {
    *h << e, 1;
}

void EuclideanToNormalizedCamera(const Eigen::MatrixXd& points, const Eigen::Matrix3d& K, Eigen::MatrixXd* n) {
    Eigen::MatrixXd homogeneous;
    EuclideanToHomogeneous(points, &homogeneous);
    HomogeneousToNormalizedCamera(homogeneous, K, n);
}

void HomogeneousToNormalizedCamera(const Eigen::MatrixXd& points, const Eigen::Matrix3d& K, Eigen::MatrixXd* n) {
    // The local product lets n be the same object as points. With focal length 100 and principal
    // point (50, 50), pixel (150, 50) becomes (1, 0).
    const Eigen::MatrixXd camera = cofactorInverse(K) * points;
    HomogeneousToEuclidean(camera, n);
}

double Depth(const Eigen::Matrix3d& R, const Eigen::Vector3d& t, const Eigen::Vector3d& X) {
    // The third coordinate of R X + t, positive in front of the camera.
    return R(2, 0) * X(0) + R(2, 1) * X(1) + R(2, 2) * X(2) + t(2);
}
double Depth(const Eigen::Matrix3d& R, const Eigen::Vector3d& t, const Eigen::Vector4d& X) {
    // The explicit Vector3d selects the Euclidean overload.
    return Depth(R, t, Eigen::Vector3d(X.head<3>() / X(3)));
}

void MatrixColumn(const Eigen::MatrixXd& A, int i, Eigen::Vector2d* v) {
    *v = A.col(i).head<2>();
}
void MatrixColumn(const Eigen::MatrixXd& A, int i, Eigen::Vector3d* v) {
    *v = A.col(i).head<3>();
}
void MatrixColumn(const Eigen::MatrixXd& A, int i, Eigen::Vector4d* v) {
    *v = A.col(i).head<4>();
}

void HorizontalStack(const Eigen::MatrixXd& left, const Eigen::MatrixXd& right, Eigen::MatrixXd* stacked) {
    const Eigen::Index rows = left.rows();
    // Built in a local matrix, so stacked may be left or right itself.
    Eigen::MatrixXd out(rows, left.cols() + right.cols());
    out.leftCols(left.cols()) = left;
    // The right matrix needs at least as many rows as the left; further rows are dropped. A 3 x 2
    // and a 4 x 5 matrix give 3 x 7.
    out.rightCols(right.cols()) = right.topRows(rows);
    *stacked = std::move(out);
}

// Positive angles are right-handed: here y turns towards z, around Y z turns towards x, and around
// Z x turns towards y.
Eigen::Matrix3d RotationAroundX(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return (Eigen::Matrix3d() << 1, 0, 0, 0, c, -s, 0, s, c).finished();
}
Eigen::Matrix3d RotationAroundY(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return (Eigen::Matrix3d() << c, 0, s, 0, 1, 0, -s, 0, c).finished();
}
Eigen::Matrix3d RotationAroundZ(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return (Eigen::Matrix3d() << c, -s, 0, s, c, 0, 0, 0, 1).finished();
}

Eigen::Matrix3d CrossProductMatrix(const Eigen::Vector3d& x) {
    return (Eigen::Matrix3d() << 0, -x(2), x(1), x(2), 0, -x(0), -x(1), x(0), 0).finished();
}

Eigen::Matrix3d RotationRodrigues(const Eigen::Vector3d& rotation) {
    const double theta = rotation.norm();
    // The formula needs a unit axis, hence the division by the angle. For (0, 0, pi / 2) the
    // result equals RotationAroundZ(pi / 2).
    const Eigen::Matrix3d W = CrossProductMatrix(rotation / theta);
    return Eigen::Matrix3d::Identity() + std::sin(theta) * W + (1 - std::cos(theta)) * W * W;
}

Eigen::Matrix3d LookAt(const Eigen::Vector3d& centre) {
    const Eigen::Vector3d z = centre / centre.norm();
    // This is the y axis crossed with z, normalized, so its y component is 0. A centre on the y
    // axis leaves no such direction and divides by zero.
    const Eigen::Vector3d x = Eigen::Vector3d(z(2), 0, -z(0)) / std::sqrt(z(0) * z(0) + z(2) * z(2));
    const Eigen::Vector3d y = z.cross(x);
    Eigen::Matrix3d R;
    // The axes are rows, so R takes the direction of centre to (0, 0, 1). A centre of (0, 0, 5)
    // gives the identity.
    R.row(0) = x;
    R.row(1) = y;
    R.row(2) = z;
    return R;
}

// Variance as the mean of squares minus the squared mean: the row 1, 3 gives 10 / 2 - 4 = 1. The
// mean is written first because the variance reads it, so the outputs must be two different
// vectors.
void MeanAndVarianceAlongRows(const Eigen::MatrixXd& A, Eigen::VectorXd* mean, Eigen::VectorXd* variance) {
    const double n = double(A.cols());
    *mean = A.rowwise().sum() / n;
    *variance = A.array().square().rowwise().sum().matrix() / n - mean->array().square().matrix();
}

}  // namespace tracking
