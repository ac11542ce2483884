#pragma once

#include <cmath>

namespace tracking {

// The motion models of the region tracker. Each is built from four reference corners (x1, y1) and four
// target corners (x2, y2), with initial parameters that carry the one onto the other, and maps a point of
// the reference image into the target image through any parameter array (the solver's trial values
// included). MapPoint is generic over the scalar so that the costs can run it on dual numbers; it reads
// the pivot, never the model's own parameters. Pixels: x along a row, y down the rows.

/// The mean of four corners.
void QuadCentroid(const double* x, const double* y, double* cx, double* cy);
/// The mean distance of four corners from their centroid.
double QuadScale(const double* x, const double* y);

/// x2 = x + tx, y2 = y + ty.
struct TranslationWarp {
    static constexpr int ParameterCount = 2;
    TranslationWarp(const double* x1, const double* y1, const double* x2, const double* y2);
    template <typename T>
    void MapPoint(const T* p, double x1, double y1, T* x2, T* y2) const {
        *x2 = x1 + p[0];
        *y2 = y1 + p[1];
    }
    double parameters[ParameterCount];
};

/// tx, ty, s: scales by 1 + s about the reference centroid, then shifts.
struct TranslationScaleWarp {
    static constexpr int ParameterCount = 3;
    TranslationScaleWarp(const double* x1, const double* y1, const double* x2, const double* y2);
    template <typename T>
    void MapPoint(const T* p, double x1, double y1, T* x2, T* y2) const {
        const double dx = x1 - cx, dy = y1 - cy;
        *x2 = cx + p[0] + (1.0 + p[2]) * dx;
        *y2 = cy + p[1] + (1.0 + p[2]) * dy;
    }
    double parameters[ParameterCount];
    double cx, cy;
};

/// tx, ty, angle (radians): turns about the reference centroid, then shifts.
struct TranslationRotationWarp {
    static constexpr int ParameterCount = 3;
    TranslationRotationWarp(const double* x1, const double* y1, const double* x2, const double* y2);
    template <typename T>
    void MapPoint(const T* p, double x1, double y1, T* x2, T* y2) const {
        using std::cos;
        using std::sin;
        const double dx = x1 - cx, dy = y1 - cy;
        const T c = cos(p[2]), s = sin(p[2]);
        *x2 = cx + p[0] + c * dx - s * dy;
        *y2 = cy + p[1] + s * dx + c * dy;
    }
    double parameters[ParameterCount];
    double cx, cy;
};

/// tx, ty, s, angle: scales by 1 + s and turns about the reference centroid, then shifts.
struct TranslationRotationScaleWarp {
    static constexpr int ParameterCount = 4;
    TranslationRotationScaleWarp(const double* x1, const double* y1, const double* x2, const double* y2);
    template <typename T>
    void MapPoint(const T* p, double x1, double y1, T* x2, T* y2) const {
        using std::cos;
        using std::sin;
        const double dx = x1 - cx, dy = y1 - cy;
        const T c = cos(p[3]), s = sin(p[3]), k = 1.0 + p[2];
        *x2 = cx + p[0] + k * (c * dx - s * dy);
        *y2 = cy + p[1] + k * (s * dx + c * dy);
    }
    double parameters[ParameterCount];
    double cx, cy;
};

/// tx, ty, a11, a12, a21, a22: the matrix acts on the offset from the reference centroid.
struct AffineWarp {
    static constexpr int ParameterCount = 6;
    AffineWarp(const double* x1, const double* y1, const double* x2, const double* y2);
    template <typename T>
    void MapPoint(const T* p, double x1, double y1, T* x2, T* y2) const {
        const double dx = x1 - cx, dy = y1 - cy;
        *x2 = cx + p[0] + p[2] * dx + p[3] * dy;
        *y2 = cy + p[1] + p[4] * dx + p[5] * dy;
    }
    double parameters[ParameterCount];
    double cx, cy;
};

/// h0 ... h7: the matrix with rows (1 + h0, h1, h2), (h3, 1 + h4, h5), (h6, h7, 1) on homogeneous pixels.
struct HomographyWarp {
    static constexpr int ParameterCount = 8;
    HomographyWarp(const double* x1, const double* y1, const double* x2, const double* y2);
    template <typename T>
    void MapPoint(const T* p, double x1, double y1, T* x2, T* y2) const {
        const T w = p[6] * x1 + p[7] * y1 + 1.0;
        *x2 = ((1.0 + p[0]) * x1 + p[1] * y1 + p[2]) / w;
        *y2 = (p[3] * x1 + (1.0 + p[4]) * y1 + p[5]) / w;
    }
    double parameters[ParameterCount];
};

}  // namespace tracking
