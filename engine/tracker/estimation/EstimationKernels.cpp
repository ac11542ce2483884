/*
 * Fits translations, similarities and homographies to matched point pairs and measures how far a
 * pair is from a model. The kernels at the end give the three models one interface: pixels are
 * normalised, solve or solveMinimal fits a model in that space, error rates pairs against it, and
 * toPixels converts the result back. normalise and toPixels of a kernel must therefore use the
 * same mapping. The solvers keep no state and report degenerate input by returning false.
 */
#include "engine/tracker/estimation/EstimationKernels.h"

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <Eigen/LU>
#include <Eigen/SVD>
#include <algorithm>
#include <cmath>

namespace Ombrix::Estimation {
namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kInvSqrt2 = 0.7071067811865475;
/// 2^-23: sets closer together than this carry no usable conditioning.
constexpr double kMinimumMeanDistance = 1.1920928955078125e-07;

using Vector3 = Eigen::Vector3d;
using Matrix3 = Eigen::Matrix3d;

// With a third coordinate of 1, the cross product of two points is the line through them, and that
// of two lines is the point where they meet.
Vector3 homogeneous(const Point& p) {
    return {p.x, p.y, 1.};
}

Matrix3 toEigen(const HomographyModel& h) {
    Matrix3 m;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m(r, c) = h(r, c);
    }
    return m;
}

HomographyModel fromEigen(const Matrix3& m) {
    HomographyModel h;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) h(r, c) = m(r, c);
    }
    return h;
}

/// The matrix whose columns are the three diagonal points of the complete quadrangle of the four points.
Matrix3 quadrangleFrame(const std::array<Point, 4>& p) {
    const Vector3 a1 = homogeneous(p[0]), a2 = homogeneous(p[1]), a3 = homogeneous(p[2]), a4 = homogeneous(p[3]);
    Matrix3 m;
    // For the unit square (0,0), (1,0), (1,1), (0,1) the columns are (1,0,0), (1,1,2) and (0,1,0):
    // two points at infinity, where parallel sides meet, and the centre (0.5, 0.5). Their sum
    // (2,2,2) is the third corner. The other corners are likewise sums and differences of the
    // columns, up to scale, with signs that are the same for any four points, so the scale of the
    // columns must not be changed.
    m.col(0) = a1.cross(a2).cross(a3.cross(a4));
    m.col(1) = a1.cross(a3).cross(a2.cross(a4));
    m.col(2) = a1.cross(a4).cross(a2.cross(a3));
    return m;
}

/// The inverse by cofactors; false when the determinant is 0.
bool invertByCofactors(const Matrix3& m, Matrix3* inverse) {
    const double det = m.determinant();
    // A determinant that overflowed or became NaN is refused too, and *inverse is then left
    // untouched.
    if (det == 0. || !std::isfinite(det)) return false;
    Matrix3 cof;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Cyclic indices carry the sign of the cofactor: r = 0, c = 1 gives m(1,2) * m(2,0) -
            // m(1,0) * m(2,2), with no separate factor of -1.
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof(r, c) = m(r1, c1) * m(r2, c2) - m(r1, c2) * m(r2, c1);
        }
    }
    *inverse = cof.transpose() / det;
    return true;
}

bool sizesMatch(const std::vector<Point>& x1, const std::vector<Point>& x2, const std::vector<double>& weights) {
    return x1.size() == x2.size() && weights.size() == x1.size();
}

}  // namespace

double similarityRotationDegrees(const SimilarityModel& model) {
    // p is the scale times the sine of the angle and q the scale times its cosine, so p = 1, q = 0
    // is a turn of 90 degrees at scale 1.
    return std::atan2(model.p, model.q) * kDegreesPerRadian;
}

double similarityScale(const SimilarityModel& model) {
    return std::sqrt(model.p * model.p + model.q * model.q);
}

bool solveTranslation(const std::vector<Point>& x1, const std::vector<Point>& x2, const std::vector<double>& weights,
                      TranslationModel* model) {
    if (!sizesMatch(x1, x2, weights)) return false;
    double sx = 0., sy = 0., total = 0.;
    for (std::size_t i = 0; i < x1.size(); ++i) {
        // Written as a negation so that a NaN weight is skipped as well.
        if (!(weights[i] > 0.)) continue;
        sx += weights[i] * (x2[i].x - x1[i].x);
        sy += weights[i] * (x2[i].y - x1[i].y);
        total += weights[i];
    }
    if (!(total > 0.)) return false;
    // The weighted mean displacement is the least-squares answer: shifts of 2 with weight 3 and 6
    // with weight 1 give (6 + 6) / 4 = 3.
    model->tx = sx / total;
    model->ty = sy / total;
    return true;
}

// Closed-form weighted least squares: both sets are centred, the SVD of their covariance gives the
// rotation, the singular values give the scale, and the translation follows from the centroids.
bool solveSimilarity(const std::vector<Point>& x1, const std::vector<Point>& x2, const std::vector<double>& weights,
                     SimilarityModel* model) {
    const std::size_t n = x1.size();
    if (n < 2 || !sizesMatch(x1, x2, weights)) return false;
    double total = 0.;
    Eigen::Vector2d mu1 = Eigen::Vector2d::Zero(), mu2 = Eigen::Vector2d::Zero();
    for (std::size_t i = 0; i < n; ++i) {
        total += weights[i];
        mu1 += weights[i] * Eigen::Vector2d(x1[i].x, x1[i].y);
        mu2 += weights[i] * Eigen::Vector2d(x2[i].x, x2[i].y);
    }
    if (!(total > 0.)) return false;
    mu1 /= total;
    mu2 /= total;
    double spread1 = 0.;
    Eigen::Matrix2d covariance = Eigen::Matrix2d::Zero();
    for (std::size_t i = 0; i < n; ++i) {
        if (!(weights[i] > 0.)) continue;
        const Eigen::Vector2d d1 = Eigen::Vector2d(x1[i].x, x1[i].y) - mu1;
        const Eigen::Vector2d d2 = Eigen::Vector2d(x2[i].x, x2[i].y) - mu2;
        spread1 += weights[i] * d1.squaredNorm();
        covariance += weights[i] * d2 * d1.transpose();
    }
    // All points of the first set coincide, which leaves the scale undefined and would divide by 0
    // below.
    if (spread1 == 0.) return false;
    covariance /= total;
    const Eigen::JacobiSVD<Eigen::Matrix2d> svd(covariance, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Vector2d s = svd.singularValues();
    // Rank 0: every point of the second set coincides.
    if (!(s(0) > 0.)) return false;
    Eigen::Matrix2d d = Eigen::Matrix2d::Identity();
    double k = s(0) + s(1);
    // The orthogonal factors would combine to a reflection, which p and q cannot express. Flipping
    // the direction of the smaller singular value gives the best proper rotation, and the scale
    // must then count that value as negative.
    if (svd.matrixU().determinant() * svd.matrixV().determinant() <= 0.) {
        d(1, 1) = -1.;
        k = s(0) - s(1);
    }
    const Eigen::Matrix2d rotation = svd.matrixU() * d * svd.matrixV().transpose();
    // The covariance was divided by total but spread1 was not, hence the factor. Points at -1 and
    // 1 sent to -2 and 2 with unit weights give k = 2, total = 2 and spread1 = 2, so the scale is
    // 2.
    const double scale = k * total / spread1;
    // Chosen so that the first centroid lands exactly on the second.
    const Eigen::Vector2d t = mu2 - scale * rotation * mu1;
    *model = {t.x(), t.y(), scale * rotation(1, 0), scale * rotation(0, 0)};
    return true;
}

void centroidAndMeanDistance(const std::vector<Point>& points, const std::vector<double>& weights, Point* centroid,
                             double* meanDistance) {
    *centroid = Point{};
    *meanDistance = 0.;
    const std::size_t n = std::min(points.size(), weights.size());
    double total = 0.;
    for (std::size_t i = 0; i < n; ++i) total += weights[i];
    // Both outputs stay 0 here, which solveHomographyDLT then rejects as a set without extent.
    if (n == 0 || total == 0.) return;
    Point c;
    for (std::size_t i = 0; i < n; ++i) {
        c.x += weights[i] * points[i].x;
        c.y += weights[i] * points[i].y;
    }
    c.x /= total;
    c.y /= total;
    double distance = 0.;
    for (std::size_t i = 0; i < n; ++i) distance += weights[i] * std::hypot(points[i].x - c.x, points[i].y - c.y);
    *centroid = c;
    *meanDistance = distance / total;
}

bool solveHomographyDLT(const std::vector<Point>& x1, const std::vector<Point>& x2, const std::vector<double>& weights,
                        HomographyModel* model) {
    const std::size_t n = x1.size();
    if (n < 4 || !sizesMatch(x1, x2, weights)) return false;
    Point c1, c2;
    double d1, d2;
    centroidAndMeanDistance(x1, weights, &c1, &d1);
    centroidAndMeanDistance(x2, weights, &c2, &d2);
    if (d1 < kMinimumMeanDistance || d2 < kMinimumMeanDistance) return false;
    // Moves each centroid to the origin and the mean distance from it to the square root of 2, so
    // that the columns of the system have similar magnitudes and the SVD stays accurate.
    const double s1 = kSqrt2 / d1, s2 = kSqrt2 / d2;

    Eigen::MatrixXd system(2 * n, 9);
    int used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = weights[i];
        if (!(w > 0.)) continue;
        const double x = (x1[i].x - c1.x) * s1, y = (x1[i].y - c1.y) * s1;
        const double u = (x2[i].x - c2.x) * s2, v = (x2[i].y - c2.y) * s2;
        // Each pair gives two equations linear in the nine entries, from u = (h0 x + h1 y + h2) /
        // (h6 x + h7 y + h8) and its counterpart for v, multiplied out. Scaling a row by w makes
        // its squared residual count w * w times.
        system.row(2 * used) << 0., 0., 0., -w * x, -w * y, -w, w * v * x, w * v * y, w * v;
        system.row(2 * used + 1) << w * x, w * y, w, 0., 0., 0., -w * u * x, -w * u * y, -w * u;
        ++used;
    }
    if (used < 4) return false;
    // Skipped pairs leave unset rows at the bottom. They must be cut off before the SVD, and the
    // conservative form keeps the filled ones.
    system.conservativeResize(2 * used, 9);
    // The full V is needed: four pairs give only 8 rows, and a thin V would lack the ninth column.
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(system, Eigen::ComputeFullV);
    // Nine entries up to a common scale need 8 independent equations. Fewer, as with points all on
    // one line, leave several homographies that fit.
    if (svd.rank() < 8) return false;
    // Singular values are sorted in decreasing order, so the last column is the unit vector with
    // the least residual.
    const Eigen::VectorXd h = svd.matrixV().col(8);
    Matrix3 normalised;
    normalised << h(0), h(1), h(2), h(3), h(4), h(5), h(6), h(7), h(8);
    Matrix3 t1, t2Inverse;
    t1 << s1, 0., -s1 * c1.x, 0., s1, -s1 * c1.y, 0., 0., 1.;
    t2Inverse << 1. / s2, 0., c2.x, 0., 1. / s2, c2.y, 0., 0., 1.;
    // Undoes the conditioning: t1 takes x1 into the scaled space and t2Inverse brings the result
    // back to the space of x2.
    Matrix3 result = t2Inverse * normalised * t1;
    const double largest = result.cwiseAbs().maxCoeff();
    if (!(largest > 0.) || !std::isfinite(largest)) return false;
    // A homography is defined up to scale; this makes its largest entry 1 in magnitude.
    result /= largest;
    *model = fromEigen(result);
    return true;
}

bool homographyFromFourCorrespondences(const std::array<Point, 4>& a, const std::array<Point, 4>& b,
                                       HomographyModel* model) {
    const Matrix3 ha = quadrangleFrame(a);
    const double detA = ha.determinant();
    // The determinant vanishes when three of the points are on one line. The negated test also
    // refuses NaN.
    if (!(std::abs(detA) > 1e-12)) return false;
    Matrix3 haInverse;
    if (!invertByCofactors(ha, &haInverse)) return false;
    const Matrix3 hb = quadrangleFrame(b);
    if (hb.determinant() == 0.) return false;
    // haInverse takes the first four points to fixed sign combinations, and hb takes these to the
    // second four, so the product maps each point to its partner up to scale.
    const Matrix3 h = hb * haInverse;
    if (!h.allFinite()) return false;
    *model = fromEigen(h);
    return true;
}

// The distance that both points would have to move to agree if they share the correction equally:
// a gap of 4 gives 2.
double translationError(const TranslationModel& model, const Point& x1, const Point& x2) {
    return std::hypot(x1.x + model.tx - x2.x, x1.y + model.ty - x2.y) / 2.;
}

double similarityError(const SimilarityModel& model, const Point& x1, const Point& x2) {
    const double u = model.q * x1.x - model.p * x1.y + model.tx;
    const double v = model.p * x1.x + model.q * x1.y + model.ty;
    // Moving x1 by e shifts its image by scale * e, so both points moving by e close a gap of (1 +
    // scale) * e. At scale 1 this equals the translation error.
    return std::hypot(u - x2.x, v - x2.y) / (1. + similarityScale(model));
}

// First-order correction of (x1, y1, x2, y2): subtracting the result cancels the linearised
// residual. The residual is multiplied out by gz, so a point mapped to infinity causes no division
// by 0.
std::array<double, 4> sampsonCorrection(const HomographyModel& h, const Point& x1, const Point& x2) {
    const double gx = h(0, 0) * x1.x + h(0, 1) * x1.y + h(0, 2);
    const double gy = h(1, 0) * x1.x + h(1, 1) * x1.y + h(1, 2);
    const double gz = h(2, 0) * x1.x + h(2, 1) * x1.y + h(2, 2);
    const Eigen::Vector2d e(gx - gz * x2.x, gy - gz * x2.y);
    Eigen::Matrix<double, 2, 4> j;
    j << h(0, 0) - h(2, 0) * x2.x, h(0, 1) - h(2, 1) * x2.x, -gz, 0., h(1, 0) - h(2, 0) * x2.y,
        h(1, 1) - h(2, 1) * x2.y, 0., -gz;
    // Two equations in four unknowns have many solutions; the SVD picks the one of least length,
    // and also copes with dependent rows.
    const Eigen::JacobiSVD<Eigen::Matrix<double, 2, 4>> svd(j, Eigen::ComputeThinU | Eigen::ComputeThinV);
    const Eigen::Vector4d delta = svd.solve(e);
    return {delta(0), delta(1), delta(2), delta(3)};
}

double homographyError(const HomographyModel& model, const Point& x1, const Point& x2) {
    const auto d = sampsonCorrection(model, x1, x2);
    // When both points move by e, the four components have length e * sqrt(2). The factor brings
    // this back to e, on the same footing as the other two errors.
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3]) * kInvSqrt2;
}

bool toPixelHomography(const HomographyModel& normalised, int w1, int h1, HomographyModel* pixels) {
    if (w1 <= 0 || h1 <= 0) return false;
    // In doubles: the aspect ratio of small sizes is not a whole number.
    const double d = 1. / (double(w1) / double(h1));
    // Pixel centres are at whole numbers, so the image spans -0.5 to w1 - 0.5. The corners go to x
    // = -1 and 1 and y = d and -d, with y flipped; 1920 x 1080 gives d = 0.5625.
    const std::array<Point, 4> corners{
        Point{-0.5, -0.5}, Point{w1 - 0.5, -0.5}, Point{w1 - 0.5, h1 - 0.5}, Point{-0.5, h1 - 0.5}};
    const std::array<Point, 4> normalisedCorners{Point{-1., d}, Point{1., d}, Point{1., -d}, Point{-1., -d}};
    HomographyModel nm;
    if (!homographyFromFourCorrespondences(corners, normalisedCorners, &nm)) return false;
    const Matrix3 n = toEigen(nm);
    Matrix3 nInverse;
    // n takes pixels to normalised coordinates. The result applies n, then the model, then the
    // inverse of n, and so works from pixels to pixels.
    if (!invertByCofactors(n, &nInverse)) return false;
    *pixels = fromEigen(nInverse * toEigen(normalised) * n);
    return true;
}

// ---- Kernels ----------------------------------------------------------------------------------------------------

namespace {

double isotropicFactor(int w1, int h1) {
    // One factor for both axes keeps angles and ratios intact, as the similarity model requires.
    return 1. / double(std::max(w1, h1));
}

std::vector<double> unitWeights(std::size_t n) {
    return std::vector<double>(n, 1.);
}

}  // namespace

Point TranslationKernel::normalise(const Point& pixel, int w1, int h1) {
    const double k = isotropicFactor(w1, h1);
    return {pixel.x * k, pixel.y * k};
}

bool TranslationKernel::solve(const std::vector<Point>& x1, const std::vector<Point>& x2,
                              const std::vector<double>& weights, Model* model) {
    return solveTranslation(x1, x2, weights, model);
}

bool TranslationKernel::solveMinimal(const std::vector<Point>& x1, const std::vector<Point>& x2, Model* model) {
    // A single pair fixes a translation, so pairs after the first are ignored.
    if (x1.empty() || x2.empty()) return false;
    *model = {x2[0].x - x1[0].x, x2[0].y - x1[0].y};
    return true;
}

double TranslationKernel::error(const Model& model, const Point& x1, const Point& x2) {
    return translationError(model, x1, x2);
}

TranslationModel TranslationKernel::toPixels(const Model& model, int w1, int h1) {
    const double size = double(std::max(w1, h1));
    return {model.tx * size, model.ty * size};
}

Point SimilarityKernel::normalise(const Point& pixel, int w1, int h1) {
    return TranslationKernel::normalise(pixel, w1, h1);
}

bool SimilarityKernel::solve(const std::vector<Point>& x1, const std::vector<Point>& x2,
                             const std::vector<double>& weights, Model* model) {
    return solveSimilarity(x1, x2, weights, model);
}

bool SimilarityKernel::solveMinimal(const std::vector<Point>& x1, const std::vector<Point>& x2, Model* model) {
    return solveSimilarity(x1, x2, unitWeights(x1.size()), model);
}

double SimilarityKernel::error(const Model& model, const Point& x1, const Point& x2) {
    return similarityError(model, x1, x2);
}

SimilarityModel SimilarityKernel::toPixels(const Model& model, int w1, int h1) {
    const double size = double(std::max(w1, h1));
    // p and q are ratios of lengths, which a common factor on both sides leaves as they are; only
    // the translation is scaled back.
    return {model.tx * size, model.ty * size, model.p, model.q};
}

Point HomographyKernel::normalise(const Point& pixel, int w1, int h1) {
    const double w = double(w1), h = double(h1);
    // The same mapping as in toPixelHomography: for 100 x 50, the corner (99.5, 49.5) goes to 1.99
    // - 0.99 = 1 and 0.49 - 0.99 = -0.5.
    return {2. * pixel.x / w - (w - 1.) / w, (h - 1.) / w - 2. * pixel.y / w};
}

bool HomographyKernel::solve(const std::vector<Point>& x1, const std::vector<Point>& x2,
                             const std::vector<double>& weights, Model* model) {
    return solveHomographyDLT(x1, x2, weights, model);
}

bool HomographyKernel::solveMinimal(const std::vector<Point>& x1, const std::vector<Point>& x2, Model* model) {
    if (x1.size() < 4 || x2.size() < 4) return false;
    // Four pairs determine a homography exactly, so the first four are used and the rest ignored.
    return homographyFromFourCorrespondences({x1[0], x1[1], x1[2], x1[3]}, {x2[0], x2[1], x2[2], x2[3]}, model);
}

double HomographyKernel::error(const Model& model, const Point& x1, const Point& x2) {
    return homographyError(model, x1, x2);
}

HomographyModel HomographyKernel::toPixels(const Model& model, int w1, int h1) {
    HomographyModel pixels;
    // The estimation refuses sizes that are not positive before it gets here.
    if (!toPixelHomography(model, w1, h1, &pixels)) {
        // There is no status to return, so a failed conversion shows as NaN in every entry.
        for (double& entry : pixels.m) entry = std::nan("");
    }
    return pixels;
}

}  // namespace Ombrix::Estimation
