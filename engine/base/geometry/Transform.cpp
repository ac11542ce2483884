/*
 * Builds, combines and applies matrices for homogeneous points, and fits them to point pairs.
 * Points are column vectors, so in a product the rightmost factor acts first. The homography and
 * affine fits share one scheme: build a matrix from each point set, then multiply the target by
 * the inverse of the source; the similarity fit reduces to the affine one.
 * `transformRegionFromRoD` applies a matrix to a rectangle and bounds the result.
 */
#include "engine/base/geometry/Transform.h"

#include <cmath>
#include <stdexcept>

namespace Ombrix::Transform {
namespace {

// Serves both the const and the mutable accessor, so they share one range check. An index outside
// 0 to 3 throws.
double Point4D::*component(int index) {
    constexpr double Point4D::*components[] = {&Point4D::x, &Point4D::y, &Point4D::z, &Point4D::w};
    if (index < 0 || index > 3) throw std::out_of_range("Point4D");
    return components[index];
}

template <std::size_t size, typename Matrix>
Matrix product(const Matrix& a, const Matrix& b) {
    Matrix result;
    for (std::size_t row = 0; row < size; ++row) {
        for (std::size_t column = 0; column < size; ++column) {
            double sum = 0.;
            for (std::size_t k = 0; k < size; ++k) sum += a(row, k) * b(k, column);
            result(row, column) = sum;
        }
    }
    return result;
}

// Multiplies from left to right. The list must not be empty, since the first factor is read
// unconditionally.
Matrix3x3 chain(std::initializer_list<Matrix3x3> factors) {
    Matrix3x3 result = *factors.begin();
    for (auto factor = factors.begin() + 1; factor != factors.end(); ++factor) result = matMul(result, *factor);
    return result;
}

// The result takes the x, y and z axes to `a`, `b` and `c`.
Matrix3x3 fromColumns(const Point3D& a, const Point3D& b, const Point3D& c) {
    return {a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z};
}

/// The matrix that takes the three axes and (1, 1, 1) to the four points, up to scale.
Matrix3x3 projectiveFrame(const Point3D& p1, const Point3D& p2, const Point3D& p3, const Point3D& p4) {
    const Matrix3x3 columns = fromColumns(p1, p2, p3);
    // The weights say how much of each column adds up to `p4`, times the determinant. For (0, 0),
    // (1, 0), (0, 1) and (1, 1), all with z = 1, they are -1, 1 and 1. The adjoint needs no
    // division, so collinear points get through here and end in a zero determinant, which
    // `mapFrameToFrame` rejects.
    const Point3D weights = matApply(matScaleAdjoint(columns, 1.), p4);
    return matMul(columns, {weights.x, 0., 0., 0., weights.y, 0., 0., 0., weights.z});
}

// The inverse of `source` takes its points back to the common frame, and `target` takes them on to
// theirs. On false, `out` is untouched.
bool mapFrameToFrame(const Matrix3x3& source, const Matrix3x3& target, Matrix3x3& out) {
    const double determinant = matDeterminant(source);
    if (determinant == 0. || matDeterminant(target) == 0.) return false;
    out = matMul(target, matInverse(source, determinant));
    return true;
}

// Turns `p` by 90 degrees counterclockwise about `pivot`: around the origin, (1, 0) goes to (0,
// 1). Ignores z in the input and sets it to 1.
Point3D quarterTurn(const Point3D& pivot, const Point3D& p) {
    return {pivot.x - (p.y - pivot.y), pivot.y + (p.x - pivot.x), 1.};
}

double fieldScale(bool fielded) {
    return fielded ? 0.5 : 1.;
}

}  // namespace

double& Point4D::operator()(int index) {
    return this->*component(index);
}

double Point4D::operator()(int index) const {
    return this->*component(index);
}

bool Matrix3x3::setHomographyFromFourPoints(const Point3D& p1, const Point3D& p2, const Point3D& p3, const Point3D& p4,
                                            const Point3D& q1, const Point3D& q2, const Point3D& q3,
                                            const Point3D& q4) {
    // Each p lands on its q only up to scale, so divide by z after applying the matrix. Three
    // collinear points in either set make this false.
    return mapFrameToFrame(projectiveFrame(p1, p2, p3, p4), projectiveFrame(q1, q2, q3, q4), *this);
}

bool Matrix3x3::setAffineFromThreePoints(const Point3D& p1, const Point3D& p2, const Point3D& p3, const Point3D& q1,
                                         const Point3D& q2, const Point3D& q3) {
    // When all the points have z = 1, the last row comes out as 0, 0, 1 up to rounding, so no
    // perspective arises. Collinear points give false.
    return mapFrameToFrame(fromColumns(p1, p2, p3), fromColumns(q1, q2, q3), *this);
}

bool Matrix3x3::setSimilarityFromTwoPoints(const Point3D& p1, const Point3D& p2, const Point3D& q1, const Point3D& q2) {
    // Turning both pairs the same way fixes the third point, which leaves rotation, uniform scale
    // and translation but no skew or mirroring. If the two points of a pair coincide, all three
    // do, and the result is false.
    return setAffineFromThreePoints(p1, p2, quarterTurn(p1, p2), q1, q2, quarterTurn(q1, q2));
}

bool Matrix3x3::setTranslationFromOnePoint(const Point3D& p, const Point3D& q) {
    *this = matTranslation(q.x - p.x, q.y - p.y);
    // Cannot fail; the result matches the other fits.
    return true;
}

Matrix4x4::Matrix4x4(const double (&rowMajor)[16]) {
    std::copy(std::begin(rowMajor), std::end(rowMajor), m.begin());
}

Point3D matApply(const Matrix3x3& m, const Point3D& p) {
    const auto row = [&](std::size_t r) { return m(r, 0) * p.x + m(r, 1) * p.y + m(r, 2) * p.z; };
    return {row(0), row(1), row(2)};
}

void matApply(const Matrix3x3& m, double* x, double* y, double* z) {
    // All three inputs are read before any is overwritten.
    const Point3D p = matApply(m, Point3D(*x, *y, *z));
    *x = p.x;
    *y = p.y;
    *z = p.z;
}

Point4D matApply(const Matrix4x4& m, const Point4D& p) {
    const auto row = [&](std::size_t r) { return m(r, 0) * p.x + m(r, 1) * p.y + m(r, 2) * p.z + m(r, 3) * p.w; };
    return {row(0), row(1), row(2), row(3)};
}

Matrix3x3 matMul(const Matrix3x3& a, const Matrix3x3& b) {
    return product<3>(a, b);
}

Matrix4x4 matMul(const Matrix4x4& a, const Matrix4x4& b) {
    return product<4>(a, b);
}

double matDeterminant(const Matrix3x3& m) {
    const auto [a, b, c, d, e, f, g, h, i] = m.m;
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// The transposed cofactors times `scale`. Multiplied by `m`, they give the determinant times
// `scale` on the diagonal, so a scale of 1 / determinant yields the inverse.
Matrix3x3 matScaleAdjoint(const Matrix3x3& m, double scale) {
    const auto [a, b, c, d, e, f, g, h, i] = m.m;
    Matrix3x3 result(e * i - f * h, c * h - b * i, b * f - c * e,  //
                     f * g - d * i, a * i - c * g, c * d - a * f,  //
                     d * h - e * g, b * g - a * h, a * e - b * d);
    for (double& element : result.m) element *= scale;
    return result;
}

Matrix3x3 matInverse(const Matrix3x3& m) {
    return matInverse(m, matDeterminant(m));
}

// For callers that already have the determinant, which must not be 0.
Matrix3x3 matInverse(const Matrix3x3& m, double determinant) {
    return matScaleAdjoint(m, 1. / determinant);
}

// Takes radians. With y pointing up, a positive angle turns clockwise: a quarter turn takes (1, 0)
// to (0, -1).
Matrix3x3 matRotation(double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {c, s, 0., -s, c, 0., 0., 0., 1.};
}

Matrix3x3 matTranslation(double tx, double ty) {
    return {1., 0., tx, 0., 1., ty, 0., 0., 1.};
}

Matrix3x3 matScale(double sx, double sy) {
    return {sx, 0., 0., 0., sy, 0., 0., 0., 1.};
}

// The product of an x skew and a y skew. With `skewOrderYX` the x skew acts on the point first,
// otherwise the y skew does. The order decides which diagonal element gets the extra term: skews
// of 0.5 and 0.2 put 1.1 there.
Matrix3x3 matSkewXY(double skewX, double skewY, bool skewOrderYX) {
    const double both = 1. + skewX * skewY;
    return {skewOrderYX ? 1. : both, skewX, 0., skewY, skewOrderYX ? both : 1., 0., 0., 0., 1.};
}

Matrix3x3 matTransformCanonical(double translateX, double translateY, double scaleX, double scaleY, double skewX,
                                double skewY, bool skewOrderYX, double rotate, double centerX, double centerY) {
    // Read from the right: move the centre to the origin, scale, skew, rotate, then move back and
    // translate. Negating the angle makes a positive `rotate` counterclockwise.
    return chain({matTranslation(translateX + centerX, translateY + centerY), matRotation(-rotate),
                  matSkewXY(skewX, skewY, skewOrderYX), matScale(scaleX, scaleY), matTranslation(-centerX, -centerY)});
}

Matrix3x3 matInverseTransformCanonical(double translateX, double translateY, double scaleX, double scaleY, double skewX,
                                       double skewY, bool skewOrderYX, double rotate, double centerX, double centerY) {
    // Undoes the factors of `matTransformCanonical` in reverse order, so a change to one must be
    // mirrored in the other. Inverting the skew also swaps its order, hence the flipped flag.
    // Neither scale may be 0.
    return chain({matTranslation(centerX, centerY), matScale(1. / scaleX, 1. / scaleY),
                  matSkewXY(-skewX, -skewY, !skewOrderYX), matRotation(rotate),
                  matTranslation(-translateX - centerX, -translateY - centerY)});
}

// With aspect ratio 2 and scale 0.5, x = 10 becomes 40. A fielded image has half the rows, so y =
// 10 becomes 40 instead of 20.
Matrix3x3 matPixelToCanonical(double par, double renderScaleX, double renderScaleY, bool fielded) {
    return matScale(par / renderScaleX, 1. / (fieldScale(fielded) * renderScaleY));
}

Matrix3x3 matCanonicalToPixel(double par, double renderScaleX, double renderScaleY, bool fielded) {
    return matScale(renderScaleX / par, fieldScale(fielded) * renderScaleY);
}

void transformRegionFromRoD(const RectD& rect, const Matrix3x3& m, RectD& out) {
    // The corners are computed before `out` is touched, so `out` may be `rect` itself.
    const Point3D corners[] = {matApply(m, {rect.x1, rect.y1, 1.}), matApply(m, {rect.x1, rect.y2, 1.}),
                               matApply(m, {rect.x2, rect.y1, 1.}), matApply(m, {rect.x2, rect.y2, 1.})};
    // A common negative sign is as good as a positive one, since the division by z cancels it.
    const bool inFront = corners[0].z > 0.;
    out.setupInfinity();
    for (const Point3D& corner : corners) {
        // If z changes sign or reaches 0, part of the rectangle maps to infinity and no finite box
        // holds it. The negated test also catches NaN.
        if (!(inFront ? corner.z > 0. : corner.z < 0.)) {
            out = RectD::infinite();
            return;
        }
        const double x = corner.x / corner.z;
        const double y = corner.y / corner.z;
        // A single point is a null rectangle, which `RectD::merge` still counts.
        out.merge({x, y, x, y});
    }
}

}  // namespace Ombrix::Transform
