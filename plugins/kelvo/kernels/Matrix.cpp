/*
 * Builds, combines and inverts plane transforms. Elementary translations, rotations and scalings
 * are multiplied into larger maps, and the point-matching functions solve for a map from one, two,
 * three or four point pairs. The three- and four-point solvers go through the inverse, whose
 * failure is how they detect degenerate input. Results are gathered in locals where an output
 * could also be an input.
 */
#include "plugins/kelvo/kernels/Matrix.h"

#include <cmath>
#include <limits>

namespace Kelvo {

// With column vectors the right factor acts first: (a * b) applied to p equals a applied to (b
// applied to p).
Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
    return r;
}

Point apply(const Matrix3& m, Point p) {
    const double x = m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2);
    const double y = m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2);
    const double z = m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2);
    // An affine matrix has z = 1 here, so this branch is reached only through a projective last
    // row.
    if (z == 0) return {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    return {x / z, y / z};
}

double determinant(const Matrix3& m) {
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

bool invert(const Matrix3& m, Matrix3& out) {
    const double det = determinant(m);
    if (det == 0 || !std::isfinite(det)) return false;
    // The transposed cofactors, divided by the determinant below. Filling a local keeps `m` intact
    // until the end, so `out` may be the same matrix.
    Matrix3 r;
    r(0, 0) = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    r(0, 1) = m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2);
    r(0, 2) = m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1);
    r(1, 0) = m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2);
    r(1, 1) = m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0);
    r(1, 2) = m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2);
    r(2, 0) = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
    r(2, 1) = m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1);
    r(2, 2) = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    for (double& v : r.m) v /= det;
    out = r;
    return true;
}

Matrix3 translation(double x, double y) {
    return {{1, 0, x, 0, 1, y, 0, 0, 1}};
}
Matrix3 scaling(double x, double y) {
    return {{x, 0, 0, 0, y, 0, 0, 0, 1}};
}
Matrix3 rotation(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {{c, -s, 0, s, c, 0, 0, 0, 1}};
}

Matrix3 canonicalTransform(double translateX, double translateY, double scaleX, double scaleY, double skewX,
                           double skewY, bool skewOrderYX, double radians, double centerX, double centerY) {
    // This term gives the skew a determinant of 1 in either order, (1 + kx·ky) - kx·ky, so skewing
    // leaves areas unchanged.
    const double both = 1 + skewX * skewY;
    const Matrix3 skew{{skewOrderYX ? 1 : both, skewX, 0, skewY, skewOrderYX ? both : 1, 0, 0, 0, 1}};
    return translation(translateX + centerX, translateY + centerY) * rotation(radians) * skew *
           scaling(scaleX, scaleY) * translation(-centerX, -centerY);
}

namespace {

/// The map that takes (0,0), (1,0), (1,1), (0,1) to the four points.
bool fromUnitSquare(const std::array<Point, 4>& p, Matrix3& out) {
    // sx and sy measure how far the points are from a parallelogram. For one they are 0, hence g =
    // h = 0 and the map is affine.
    const double dx1 = p[1].x - p[2].x, dx2 = p[3].x - p[2].x, sx = p[0].x - p[1].x + p[2].x - p[3].x;
    const double dy1 = p[1].y - p[2].y, dy2 = p[3].y - p[2].y, sy = p[0].y - p[1].y + p[2].y - p[3].y;
    const double den = dx1 * dy2 - dx2 * dy1;
    // Zero when p[1], p[2] and p[3] lie in a line. The determinant at the end catches the other
    // collapsed maps, by which time `out` has been written, so callers pass a local.
    if (den == 0) return false;
    const double g = (sx * dy2 - dx2 * sy) / den;
    const double h = (dx1 * sy - sx * dy1) / den;
    out = Matrix3{{p[1].x - p[0].x + g * p[1].x, p[3].x - p[0].x + h * p[3].x, p[0].x, p[1].y - p[0].y + g * p[1].y,
                   p[3].y - p[0].y + h * p[3].y, p[0].y, g, h, 1}};
    return determinant(out) != 0;
}

}  // namespace

bool homography(const std::array<Point, 4>& from, const std::array<Point, 4>& to, Matrix3& out) {
    Matrix3 a, b, aInverse;
    if (!fromUnitSquare(from, a) || !fromUnitSquare(to, b) || !invert(a, aInverse)) return false;
    // From the source points back to the unit square, then on to the target points.
    Matrix3 r = b * aInverse;
    if (r(2, 2) == 0 || !std::isfinite(r(2, 2))) return false;
    // Scaling a projective matrix does not change its map, so the last element can be made 1. It
    // is 0 when the origin goes to infinity, and such a map is refused.
    const double w = r(2, 2);
    for (double& v : r.m) v /= w;
    out = r;
    return true;
}

bool affineFromThree(const Point* from, const Point* to, Matrix3& out) {
    // The points stand as columns, so the wanted M satisfies q = M * p. The determinant of p is
    // twice the triangle's signed area, 0 for collinear points.
    const Matrix3 p{{from[0].x, from[1].x, from[2].x, from[0].y, from[1].y, from[2].y, 1, 1, 1}};
    const Matrix3 q{{to[0].x, to[1].x, to[2].x, to[0].y, to[1].y, to[2].y, 1, 1, 1}};
    Matrix3 pInverse;
    if (!invert(p, pInverse)) return false;
    out = q * pInverse;
    // The last row is set exactly because rounding in the product could make isAffine(), which
    // compares exactly, return false.
    out(2, 0) = out(2, 1) = 0, out(2, 2) = 1;
    return true;
}

bool similarityFromTwo(const Point* from, const Point* to, Matrix3& out) {
    const double fx = from[1].x - from[0].x, fy = from[1].y - from[0].y;
    const double tx = to[1].x - to[0].x, ty = to[1].y - to[0].y;
    const double length = std::hypot(fx, fy);
    if (length == 0) return false;
    const double scale = std::hypot(tx, ty) / length;
    const double angle = std::atan2(ty, tx) - std::atan2(fy, fx);
    // Moves from[0] to the origin, scales and turns there, then moves on to to[0]. For (0,0),
    // (1,0) to (5,5), (5,7) the scale is 2 and the angle 90 degrees, so (1,0) becomes (2,0),
    // (0,2), (5,7).
    out = translation(to[0].x, to[0].y) * rotation(angle) * scaling(scale, scale) * translation(-from[0].x, -from[0].y);
    return true;
}

Matrix3 translationFromOne(const Point& from, const Point& to) {
    return translation(to.x - from.x, to.y - from.y);
}

Matrix3 canonicalToPixel(double pixelAspectRatio, double scaleX, double scaleY) {
    // With an aspect ratio of 2 and a scale of 0.5, x = 100 becomes 25; pixelToCanonical
    // multiplies by 4 to get back to 100.
    return scaling(scaleX / pixelAspectRatio, scaleY);
}

Matrix3 pixelToCanonical(double pixelAspectRatio, double scaleX, double scaleY) {
    return scaling(pixelAspectRatio / scaleX, 1 / scaleY);
}

}  // namespace Kelvo
