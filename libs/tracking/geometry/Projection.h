#pragma once

#include <Eigen/Core>

namespace tracking {

// Pinhole projection matrices P = K [R | t], coordinate conversions, rotations and row statistics. Columns
// of a dynamic matrix are points. Degenerate input (a zero last coordinate, a singular K, a zero rotation
// vector) gives non-finite results; nothing is checked.

void P_From_KRt(const Eigen::Matrix3d& K, const Eigen::Matrix3d& R, const Eigen::Vector3d& t,
                Eigen::Matrix<double, 3, 4>* P);
/// RQ decomposition: K upper triangular with a non-negative diagonal and K(2, 2) = 1, R a rotation.
void KRt_From_P(const Eigen::Matrix<double, 3, 4>& P, Eigen::Matrix3d* K, Eigen::Matrix3d* R, Eigen::Vector3d* t);
/// Moves the principal point: rows 0 and 1 gain the shift times row 2.
void ProjectionShiftPrincipalPoint(const Eigen::Matrix<double, 3, 4>& P, const Eigen::Vector2d& principalPoint,
                                   const Eigen::Vector2d& newPrincipalPoint, Eigen::Matrix<double, 3, 4>* newP);
/// Rescales the y axis about the principal point from one aspect ratio to another.
void ProjectionChangeAspectRatio(const Eigen::Matrix<double, 3, 4>& P, const Eigen::Vector2d& principalPoint,
                                 double aspectRatio, double newAspectRatio, Eigen::Matrix<double, 3, 4>* newP);

void HomogeneousToEuclidean(const Eigen::MatrixXd& h, Eigen::MatrixXd* e);
void HomogeneousToEuclidean(const Eigen::Matrix<double, 3, Eigen::Dynamic>& h,
                            Eigen::Matrix<double, 2, Eigen::Dynamic>* e);
void HomogeneousToEuclidean(const Eigen::Matrix<double, 4, Eigen::Dynamic>& h,
                            Eigen::Matrix<double, 3, Eigen::Dynamic>* e);
void HomogeneousToEuclidean(const Eigen::Vector3d& h, Eigen::Vector2d* e);
void HomogeneousToEuclidean(const Eigen::Vector4d& h, Eigen::Vector3d* e);
void EuclideanToHomogeneous(const Eigen::MatrixXd& e, Eigen::MatrixXd* h);
void EuclideanToHomogeneous(const Eigen::Vector2d& e, Eigen::Vector3d* h);
void EuclideanToHomogeneous(const Eigen::Vector3d& e, Eigen::Vector4d* h);
/// K^-1 applied to image points: 2 rows Euclidean, or 3 rows homogeneous.
void EuclideanToNormalizedCamera(const Eigen::MatrixXd& points, const Eigen::Matrix3d& K, Eigen::MatrixXd* n);
void HomogeneousToNormalizedCamera(const Eigen::MatrixXd& points, const Eigen::Matrix3d& K, Eigen::MatrixXd* n);

/// The depth of a point (Euclidean, or homogeneous with 4 entries) in front of the camera (R, t).
double Depth(const Eigen::Matrix3d& R, const Eigen::Vector3d& t, const Eigen::Vector3d& X);
double Depth(const Eigen::Matrix3d& R, const Eigen::Vector3d& t, const Eigen::Vector4d& X);

/// The leading entries of column `i`, as many as the output has.
void MatrixColumn(const Eigen::MatrixXd& A, int i, Eigen::Vector2d* v);
void MatrixColumn(const Eigen::MatrixXd& A, int i, Eigen::Vector3d* v);
void MatrixColumn(const Eigen::MatrixXd& A, int i, Eigen::Vector4d* v);
/// The columns of `left`, then those of `right`; the rows are left's.
void HorizontalStack(const Eigen::MatrixXd& left, const Eigen::MatrixXd& right, Eigen::MatrixXd* stacked);

/// Rotations by an angle in radians, about one axis or by a rotation vector (angle = its length).
Eigen::Matrix3d RotationAroundX(double angle);
Eigen::Matrix3d RotationAroundY(double angle);
Eigen::Matrix3d RotationAroundZ(double angle);
Eigen::Matrix3d RotationRodrigues(const Eigen::Vector3d& rotation);
/// The matrix whose product with v is x cross v.
Eigen::Matrix3d CrossProductMatrix(const Eigen::Vector3d& x);
/// The rotation whose z axis points at `centre` and whose x axis is horizontal.
Eigen::Matrix3d LookAt(const Eigen::Vector3d& centre);

/// The mean and the population variance (divisor n) of every row.
void MeanAndVarianceAlongRows(const Eigen::MatrixXd& A, Eigen::VectorXd* mean, Eigen::VectorXd* variance);

}  // namespace tracking
