#pragma once

#include <array>
#include <cstddef>

#include "engine/base/geometry/RectD.h"

/// Homogeneous points and matrices. Points are column vectors, and angles are in radians.
namespace Ombrix::Transform {

constexpr double kPi = 3.14159265358979323846;

constexpr double toRadians(double degrees) {
    return degrees * kPi / 180.;
}

constexpr double toDegrees(double radians) {
    return radians * 180. / kPi;
}

struct Point3D {
    double x = 0.;
    double y = 0.;
    double z = 0.;

    constexpr Point3D() = default;
    constexpr Point3D(double px, double py, double pz) : x(px), y(py), z(pz) {}

    constexpr bool operator==(const Point3D& other) const { return x == other.x && y == other.y && z == other.z; }
};

struct Point4D {
    double x = 0.;
    double y = 0.;
    double z = 0.;
    double w = 0.;

    /// Throws `std::out_of_range` for an index outside 0 to 3.
    double& operator()(int index);
    double operator()(int index) const;

    constexpr bool operator==(const Point4D& p) const { return x == p.x && y == p.y && z == p.z && w == p.w; }
};

/// The identity by default. The translation is in the third column.
struct Matrix3x3 {
    /// Row by row.
    std::array<double, 9> m{1., 0., 0., 0., 1., 0., 0., 0., 1.};

    constexpr Matrix3x3() = default;
    constexpr Matrix3x3(double a, double b, double c, double d, double e, double f, double g, double h, double i)
        : m{a, b, c, d, e, f, g, h, i} {}

    double& operator()(std::size_t row, std::size_t column) { return m[row * 3 + column]; }
    double operator()(std::size_t row, std::size_t column) const { return m[row * 3 + column]; }
    bool operator==(const Matrix3x3& other) const { return m == other.m; }
    bool operator!=(const Matrix3x3& other) const { return m != other.m; }

    void setIdentity() { *this = Matrix3x3(); }
    bool isIdentity() const { return *this == Matrix3x3(); }

    // Each fit takes every p to its q. Degenerate points give false and leave the matrix as it was.

    /// The result is not normalised: divide what it gives by the third coordinate.
    bool setHomographyFromFourPoints(const Point3D& p1, const Point3D& p2, const Point3D& p3, const Point3D& p4,
                                     const Point3D& q1, const Point3D& q2, const Point3D& q3, const Point3D& q4);
    bool setAffineFromThreePoints(const Point3D& p1, const Point3D& p2, const Point3D& p3, const Point3D& q1,
                                  const Point3D& q2, const Point3D& q3);
    bool setSimilarityFromTwoPoints(const Point3D& p1, const Point3D& p2, const Point3D& q1, const Point3D& q2);
    bool setTranslationFromOnePoint(const Point3D& p, const Point3D& q);
};

/// All zero by default.
struct Matrix4x4 {
    /// Row by row.
    std::array<double, 16> m{};

    Matrix4x4() = default;
    explicit Matrix4x4(const double (&rowMajor)[16]);

    double& operator()(std::size_t row, std::size_t column) { return m[row * 4 + column]; }
    double operator()(std::size_t row, std::size_t column) const { return m[row * 4 + column]; }
};

Point3D matApply(const Matrix3x3& m, const Point3D& p);
void matApply(const Matrix3x3& m, double* x, double* y, double* z);
Point4D matApply(const Matrix4x4& m, const Point4D& p);

Matrix3x3 matMul(const Matrix3x3& a, const Matrix3x3& b);
Matrix4x4 matMul(const Matrix4x4& a, const Matrix4x4& b);

double matDeterminant(const Matrix3x3& m);
/// `scale` times the adjugate.
Matrix3x3 matScaleAdjoint(const Matrix3x3& m, double scale);
/// A singular matrix gives infinite or NaN entries.
Matrix3x3 matInverse(const Matrix3x3& m);
Matrix3x3 matInverse(const Matrix3x3& m, double determinant);

/// Turns clockwise.
Matrix3x3 matRotation(double angle);
Matrix3x3 matTranslation(double tx, double ty);
Matrix3x3 matScale(double sx, double sy);
Matrix3x3 matSkewXY(double skewX, double skewY, bool skewOrderYX);

/// Scales, skews and turns counter-clockwise about the centre, then translates.
Matrix3x3 matTransformCanonical(double translateX, double translateY, double scaleX, double scaleY, double skewX,
                                double skewY, bool skewOrderYX, double rotate, double centerX, double centerY);
Matrix3x3 matInverseTransformCanonical(double translateX, double translateY, double scaleX, double scaleY, double skewX,
                                       double skewY, bool skewOrderYX, double rotate, double centerX, double centerY);

Matrix3x3 matPixelToCanonical(double par, double renderScaleX, double renderScaleY, bool fielded);
Matrix3x3 matCanonicalToPixel(double par, double renderScaleX, double renderScaleY, bool fielded);

/// The bounding box of `rect` mapped through `m`; infinite when `rect` meets the line at infinity.
void transformRegionFromRoD(const RectD& rect, const Matrix3x3& m, RectD& out);

}  // namespace Ombrix::Transform
