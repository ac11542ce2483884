/*
 * Checks the homography, conditioning and camera-matrix helpers, mostly by building data from a
 * known transform and asking for that transform back. Point sets are matrices with one point per
 * column, either Euclidean with two rows or homogeneous with a further row of weights. The planar
 * homography tests share a fixed matrix and point grid; they map the grid exactly, then disturb
 * one coordinate where an inexact fit is wanted. Homographies and camera matrices are defined only
 * up to scale, so the tests also settle which scale or sign a result comes back with.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>

#include "libs/tracking/geometry/Conditioning.h"
#include "libs/tracking/geometry/Homography.h"
#include "libs/tracking/geometry/Projection.h"

namespace Ombrix::Test {
namespace {

using Eigen::Matrix3d;
using Eigen::MatrixXd;

// Columns follow the order of the list, so column 5 of a set made from kGrid belongs to its sixth
// point, (7, 6).
MatrixXd Points(std::initializer_list<std::pair<double, double>> xy) {
    MatrixXd m(2, xy.size());
    int i = 0;
    for (const auto& [x, y] : xy) m.col(i++) << x, y;
    return m;
}

// Appends a weight of 1, multiplies, then divides by the new weight, so H must not send a point to
// weight 0. Under kHomography the point (10, 0) gets weight 0.001 * 10 + 1 = 1.01.
MatrixXd Mapped(const Matrix3d& H, const MatrixXd& points) {
    return (H * points.colwise().homogeneous()).colwise().hnormalized();
}

// The nonzero 0.001 and -0.002 in the last row make the map truly projective, so an affine fit
// could not reproduce it.
const Matrix3d kHomography = (Matrix3d() << 1.2, 0.1, 3, -0.2, 0.9, -1, 0.001, -0.002, 1).finished();
// Four points in general position already fix a homography. With seven, moving a single one makes
// the equations inconsistent, which the noisy cases rely on.
const MatrixXd kGrid = Points({{0, 0}, {10, 0}, {10, 8}, {0, 8}, {4, 3}, {7, 6}, {2, 9}});

TEST(Homography2D, RecoversExactCorrespondences) {
    Matrix3d H;
    EXPECT_TRUE(tracking::Homography2DFromCorrespondencesLinear(Points({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                                                                Points({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), &H));
    EXPECT_TRUE(H.isApprox(Eigen::Vector3d(2, 2, 1).asDiagonal().toDenseMatrix(), 1e-12));

    EXPECT_TRUE(tracking::Homography2DFromCorrespondencesLinear(kGrid, Mapped(kHomography, kGrid), &H));
    EXPECT_TRUE(H.isApprox(kHomography, 1e-9));

    // Noisy correspondences fail the check: Euclidean input still writes H, homogeneous input does not.
    MatrixXd noisy = Mapped(kHomography, kGrid);
    noisy(0, 5) += 0.3;
    // Filled with sevens so that an untouched matrix can be told from a written one, whose last
    // entry is 1.
    Matrix3d kept = Matrix3d::Constant(7);
    EXPECT_FALSE(tracking::Homography2DFromCorrespondencesLinear(kGrid.colwise().homogeneous(),
                                                                 noisy.colwise().homogeneous(), &kept));
    EXPECT_EQ(kept, Matrix3d::Constant(7));
    EXPECT_FALSE(tracking::Homography2DFromCorrespondencesLinear(kGrid, noisy, &kept));
    EXPECT_EQ(kept(2, 2), 1.0);
}

TEST(Homography2D, TheRefinementFitsAllPointsAndMeasuresSymmetricError) {
    // The squared distance is counted in both directions: 3 * 3 + 4 * 4 = 25 forwards and 25
    // backwards.
    EXPECT_EQ(tracking::SymmetricGeometricDistance(Matrix3d::Identity(), {0, 0}, {3, 4}), 50);
    const tracking::EstimateHomographyOptions defaults;
    EXPECT_TRUE(defaults.conditionPoints);
    EXPECT_EQ(defaults.iterationLimit, 50);
    EXPECT_EQ(defaults.averageErrorThreshold, 1e-16);

    for (const bool condition : {true, false}) {
        tracking::EstimateHomographyOptions options;
        options.conditionPoints = condition;
        Matrix3d H;
        // Standard error is captured so that a fit which succeeds but prints messages still fails
        // the test.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(tracking::EstimateHomography2DFromCorrespondences(kGrid, Mapped(kHomography, kGrid), options, &H));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Dividing by the last entry removes the free scale, since the refined matrix need not
        // come back with a 1 there.
        EXPECT_TRUE((H / H(2, 2)).isApprox(kHomography, 1e-7)) << condition;
    }

    // With one point moved, the refined fit spreads the error: every transfer error is smaller than the
    // displacement, and smaller on average than the linear fit's.
    MatrixXd moved = Mapped(kHomography, kGrid);
    moved(1, 4) += 0.5;
    Matrix3d linear, refined;
    tracking::Homography2DFromCorrespondencesLinear(kGrid, moved, &linear);
    ASSERT_TRUE(tracking::EstimateHomography2DFromCorrespondences(kGrid, moved, {}, &refined));
    double linearError = 0, refinedError = 0;
    for (int i = 0; i < kGrid.cols(); ++i) {
        linearError += tracking::SymmetricGeometricDistance(linear, kGrid.col(i), moved.col(i));
        refinedError += tracking::SymmetricGeometricDistance(refined, kGrid.col(i), moved.col(i));
    }
    EXPECT_LT(refinedError, linearError);
    // The displacement of 0.5 has the square 0.25, and counting both directions doubles it. The
    // bound applies to the total over all seven points, not to one of them.
    EXPECT_LT(refinedError, 2 * 0.25);

    // Points that all coincide give a singular start: refused, quietly.
    const MatrixXd same = Points({{1, 1}, {1, 1}, {1, 1}, {1, 1}});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tracking::EstimateHomography2DFromCorrespondences(same, same, {}, &refined));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Homography3D, RecoversAProjectiveMapOfSpace) {
    Eigen::Matrix4d truth;
    truth << 1.1, 0.2, 0, 2, -0.1, 0.9, 0.3, -1, 0.05, 0, 1.2, 0.5, 0.01, 0.02, -0.01, 1;
    MatrixXd x1(4, 6);
    // The values are listed row by row, with one point per column. The last point is (2, -1, 3,
    // 2), so an input weight other than 1 is covered too.
    x1 << 0, 1, 0, 0, 1, 2, 0, 0, 1, 0, 1, -1, 0, 0, 0, 1, 1, 3, 1, 1, 1, 1, 1, 2;
    const MatrixXd x2 = truth * x1;
    Eigen::Matrix4d H;
    ASSERT_TRUE(tracking::Homography3DFromCorrespondencesLinear(x1, x2, &H));
    // Compared without rescaling, so the estimate has to come back at the scale of truth, whose
    // last entry is 1.
    EXPECT_TRUE(H.isApprox(truth, 1e-9));
}

TEST(Conditioning, CentresAndScalesPointSets) {
    const MatrixXd square = Points({{0, 0}, {2, 0}, {0, 2}, {2, 2}});
    MatrixXd normalized;
    Matrix3d T;
    tracking::NormalizePoints(square, &normalized, &T);
    // The mean is (1, 1) and the variance 1 on both axes, so the scale sqrt(2 / 1) turns the
    // offsets of 1 into sqrt(2).
    EXPECT_TRUE(normalized.cwiseAbs().isApprox(MatrixXd::Constant(2, 4, std::sqrt(2.0))));
    tracking::NormalizeIsotropicPoints(square, &normalized, &T);
    // One scale serves both axes here. The value 2^(1/4) equals sqrt(2 / sqrt(1 + 1)), with the
    // two variances combined as a vector length.
    EXPECT_TRUE(normalized.cwiseAbs().isApprox(MatrixXd::Constant(2, 4, std::pow(2.0, 0.25))));
    EXPECT_NEAR(normalized(0, 0), -std::pow(2.0, 0.25), 1e-12);

    // The result for points without spread. Its shift of -1 does not depend on where the points
    // lie, here (5, 7), and the unit scale avoids a division by zero variance.
    const Matrix3d shiftOnly = (Matrix3d() << 1, 0, -1, 0, 1, -1, 0, 0, 1).finished();
    const MatrixXd same = Points({{5, 7}, {5, 7}});
    tracking::PreconditionerFromPoints(same, &T);
    EXPECT_EQ(T, shiftOnly);
    tracking::IsotropicPreconditionerFromPoints(same, &T);
    EXPECT_EQ(T, shiftOnly);

    // A vertical line: only y has spread (mean 2, variance 8/3).
    const MatrixXd line = Points({{3, 0}, {3, 2}, {3, 4}});
    tracking::PreconditionerFromPoints(line, &T);
    const double s = std::sqrt(2.0 / (8.0 / 3.0));
    // The axes are handled apart: x has no spread and gets scale 1 and shift -1, while y gets s =
    // sqrt(0.75) and shift -2 * s.
    EXPECT_TRUE(T.isApprox((Matrix3d() << 1, 0, -1, 0, s, -2 * s, 0, 0, 1).finished()));
    tracking::IsotropicPreconditionerFromPoints(line, &T);
    EXPECT_NEAR(T(0, 0), s, 1e-12);
    // With a shared scale the spread in y is enough, so x is scaled by s as well and centred on
    // its true mean of 3.
    EXPECT_NEAR(T(0, 2), -3 * s, 1e-12);

    // D is diagonal and so equals its own transpose. The two results differ in the left factor,
    // which is D for the first and its inverse for the second.
    const Matrix3d D = Eigen::Vector3d(2, 3, 1).asDiagonal(), H = kHomography;
    Matrix3d a = H, b = H;
    tracking::UnnormalizerT::Unnormalize(D, D, &a);
    tracking::UnnormalizerI::Unnormalize(D, D, &b);
    EXPECT_TRUE(a.isApprox(D * H * D));
    EXPECT_TRUE(b.isApprox(D.inverse() * H * D));
}

TEST(Projection, DecomposesWhatItComposes) {
    Matrix3d K;
    K << 800, 2, 320, 0, 780, 240, 0, 0, 1;
    const Matrix3d R =
        tracking::RotationAroundX(0.3) * tracking::RotationAroundY(-0.2) * tracking::RotationAroundZ(1.1);
    const Eigen::Vector3d t(0.5, -1, 4);
    Eigen::Matrix<double, 3, 4> P;
    tracking::P_From_KRt(K, R, t, &P);
    for (const double sign : {1.0, -1.0}) {
        Matrix3d K2, R2;
        Eigen::Vector3d t2;
        // Negating P describes the same camera. K must come back unchanged, so the sign goes into
        // R and t, and for -1 the returned R has determinant -1.
        tracking::KRt_From_P(sign * P, &K2, &R2, &t2);
        EXPECT_TRUE(K2.isApprox(K, 1e-9)) << sign;
        EXPECT_TRUE(R2.isApprox(sign * R, 1e-9)) << sign;
        EXPECT_TRUE(t2.isApprox(sign * t, 1e-9)) << sign;
    }
    Matrix3d K3, R3;
    Eigen::Vector3d t3;
    tracking::KRt_From_P(Eigen::Matrix<double, 3, 4>::Identity(), &K3, &R3, &t3);
    EXPECT_EQ(K3, Matrix3d::Identity());
    EXPECT_EQ(R3, Matrix3d::Identity());
    EXPECT_EQ(t3, Eigen::Vector3d::Zero());

    Eigen::Matrix<double, 3, 4> same, shifted;
    // Equal old and new aspect ratios must leave the matrix as it was.
    tracking::ProjectionChangeAspectRatio(P, {320, 240}, 1.5, 1.5, &same);
    EXPECT_TRUE(same.isApprox(P));
    tracking::ProjectionShiftPrincipalPoint(P, {320, 240}, {330, 230}, &shifted);
    Matrix3d Ks, Rs;
    Eigen::Vector3d ts;
    tracking::KRt_From_P(shifted, &Ks, &Rs, &ts);
    // Moving the principal point from (320, 240) to (330, 230) must show up in the last column of
    // the recovered K.
    EXPECT_NEAR(Ks(0, 2), 330, 1e-9);
    EXPECT_NEAR(Ks(1, 2), 230, 1e-9);
    EXPECT_NEAR(tracking::Depth(R, t, Eigen::Vector3d(0, 0, 0)), 4, 1e-12);
    // The homogeneous point (0, 0, 0, 2) is the origin again, so its weight must be divided out to
    // give the same depth, the z of t.
    EXPECT_NEAR(tracking::Depth(R, t, Eigen::Vector4d(0, 0, 0, 2)), 4, 1e-12);
}

TEST(Projection, RotationsConversionsAndStatistics) {
    EXPECT_TRUE((tracking::RotationAroundZ(M_PI / 2) * Eigen::Vector3d(1, 0, 0)).isApprox(Eigen::Vector3d(0, 1, 0)));
    const Eigen::Vector3d x(1, -2, 0.5), y(0.3, 4, -1);
    EXPECT_TRUE((tracking::CrossProductMatrix(x) * y).isApprox(x.cross(y)));
    EXPECT_TRUE(tracking::LookAt({0, 0, 5}).isApprox(Matrix3d::Identity()));
    EXPECT_TRUE(tracking::RotationRodrigues({0, 0, 0.7}).isApprox(tracking::RotationAroundZ(0.7)));
    const Eigen::Vector3d target(1, 2, 3);
    // The rotation turns the target onto the z axis and keeps its length, here sqrt(14).
    EXPECT_TRUE((tracking::LookAt(target) * target).isApprox(Eigen::Vector3d(0, 0, target.norm())));

    MatrixXd row(1, 4);
    row << 1, 2, 3, 4;
    Eigen::VectorXd mean, variance;
    tracking::MeanAndVarianceAlongRows(row, &mean, &variance);
    EXPECT_DOUBLE_EQ(mean(0), 2.5);
    // The squared deviations 2.25, 0.25, 0.25 and 2.25 add up to 5 and are divided by n = 4;
    // dividing by n - 1 would give 1.67.
    EXPECT_DOUBLE_EQ(variance(0), 1.25);

    MatrixXd stacked;
    tracking::HorizontalStack(MatrixXd::Constant(2, 1, 9), MatrixXd::Zero(2, 3), &stacked);
    EXPECT_EQ(stacked.cols(), 4);
    EXPECT_EQ(stacked(1, 0), 9);
    EXPECT_EQ(stacked(1, 1), 0);

    MatrixXd homogeneous, euclidean, normalized;
    tracking::EuclideanToHomogeneous(Points({{4, 6}}), &homogeneous);
    EXPECT_EQ(homogeneous, (MatrixXd(3, 1) << 4, 6, 1).finished());
    tracking::HomogeneousToEuclidean((MatrixXd(3, 1) << 4, 6, 2).finished(), &euclidean);
    EXPECT_EQ(euclidean, Points({{2, 3}}));
    const Matrix3d K = (Matrix3d() << 100, 0, 50, 0, 100, 40, 0, 0, 1).finished();
    tracking::EuclideanToNormalizedCamera(Points({{150, 240}}), K, &normalized);
    // Undoes K: (150 - 50) / 100 = 1 and (240 - 40) / 100 = 2.
    EXPECT_TRUE(normalized.isApprox(Points({{1, 2}})));
    Eigen::Vector3d column;
    // Column 1 is 2, 4, 6, 8. The three-element output takes the first three rows, as needed to
    // read a column from a matrix with more rows.
    tracking::MatrixColumn((MatrixXd(4, 2) << 1, 2, 3, 4, 5, 6, 7, 8).finished(), 1, &column);
    EXPECT_EQ(column, Eigen::Vector3d(2, 4, 6));
}

}  // namespace
}  // namespace Ombrix::Test
