// Plane transforms as 3x3 matrices acting on column vectors (x, y, 1).
#pragma once

#include <array>

namespace Kelvo {

struct Point {
    double x = 0, y = 0;
};

struct Matrix3 {
    /// Row by row.
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

    double operator()(int row, int column) const { return m[row * 3 + column]; }
    double& operator()(int row, int column) { return m[row * 3 + column]; }
    bool isIdentity() const { return m == Matrix3().m; }
    /// True when the last row is (0, 0, 1).
    bool isAffine() const { return m[6] == 0 && m[7] == 0 && m[8] == 1; }
};

Matrix3 operator*(const Matrix3& a, const Matrix3& b);
/// Divides by the third coordinate; a point sent to infinity comes back with infinite coordinates.
Point apply(const Matrix3& m, Point p);
double determinant(const Matrix3& m);
/// False, leaving `out` alone, for a singular matrix.
bool invert(const Matrix3& m, Matrix3& out);

Matrix3 translation(double x, double y);
Matrix3 scaling(double x, double y);
/// Counter-clockwise by `radians` in a frame whose y points up.
Matrix3 rotation(double radians);

/// Moves by (translateX + centerX, translateY + centerY) after rotating, skewing and scaling about the centre:
/// T(t + c) · R · K · S · T(-c), with K = [[1 + kx·ky, kx], [ky, 1]] in the order XY and [[1, kx], [ky, 1 + kx·ky]]
/// in the order YX.
Matrix3 canonicalTransform(double translateX, double translateY, double scaleX, double scaleY, double skewX,
                           double skewY, bool skewOrderYX, double radians, double centerX, double centerY);

/// The projective map that takes each from[i] to to[i]. False for degenerate points (three in a line).
bool homography(const std::array<Point, 4>& from, const std::array<Point, 4>& to, Matrix3& out);

/// The maps that take each of the first n points to its partner: n = 3 an affine map, n = 2 a rotation, uniform
/// scale and translation, n = 1 a translation. False for coincident or collinear points.
bool affineFromThree(const Point* from, const Point* to, Matrix3& out);
bool similarityFromTwo(const Point* from, const Point* to, Matrix3& out);
Matrix3 translationFromOne(const Point& from, const Point& to);

/// Between canonical coordinates and the pixel coordinates of an image at a render scale.
Matrix3 canonicalToPixel(double pixelAspectRatio, double scaleX, double scaleY);
Matrix3 pixelToCanonical(double pixelAspectRatio, double scaleX, double scaleY);

}  // namespace Kelvo
