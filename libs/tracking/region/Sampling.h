#pragma once

#include <Eigen/Core>

#include "libs/tracking/image/Array3D.h"

namespace tracking {

namespace detail {

/// The bilinear rule along one axis: indices i1, i2 and the weight w of i1. An integer position k samples
/// pixel k. Positions in (-1, 0) extrapolate from pixels 0 and 1; -1 and below (and not-a-number) take
/// pixel 0; size - 1 and beyond take the last pixel.
inline void BilinearAxis(float p, int size, int* i1, int* i2, float* w) {
    if (!(p > -1.0f)) {
        *i1 = *i2 = 0, *w = 1.0f;
        return;
    }
    const int n = p < 2.0e9f ? int(p) : size;
    if (n > size - 2) {
        *i1 = *i2 = size - 1, *w = 1.0f;
    } else {
        *i1 = n, *i2 = n + 1, *w = float(n + 1) - p;
    }
}

}  // namespace detail

/// Channel `channel` of `image` between pixels at column x, row y. The image needs a row and a column.
inline float BilinearSample(const Array3D<float>& image, float y, float x, int channel = 0) {
    int r1, r2, k1, k2;
    float wy, wx;
    detail::BilinearAxis(y, image.Height(), &r1, &r2, &wy);
    detail::BilinearAxis(x, image.Width(), &k1, &k2, &wx);
    return float(wy * (wx * image(r1, k1, channel) + (1 - wx) * image(r1, k2, channel)) +
                 (1 - wy) * (wx * image(r2, k1, channel) + (1 - wx) * image(r2, k2, channel)));
}

/// Every channel of `image` at (x, y) into out[0 ... depth - 1], with one set of taps.
inline void BilinearSampleChannels(const Array3D<float>& image, float y, float x, float* out) {
    int r1, r2, k1, k2;
    float wy, wx;
    detail::BilinearAxis(y, image.Height(), &r1, &r2, &wy);
    detail::BilinearAxis(x, image.Width(), &k1, &k2, &wx);
    for (int c = 0; c < image.Depth(); ++c) {
        out[c] = float(wy * (wx * image(r1, k1, c) + (1 - wx) * image(r1, k2, c)) +
                       (1 - wy) * (wx * image(r2, k1, c) + (1 - wx) * image(r2, k2, c)));
    }
}

/// True when the four corners lie inside the image: 0 <= x < width and 0 <= y < height. A corner that is not
/// a number lies outside. Later entries are not tested.
bool QuadInImage(const Array3D<float>& image, const double* quadX, const double* quadY);

/// The projective map from grid positions (column, row) onto the quad: grid corners (0, 0),
/// (sampleCountX, 0), (sampleCountX, sampleCountY), (0, sampleCountY) go to corners 0, 1, 2, 3.
Eigen::Matrix3d GridToQuadHomography(const double* quadX, const double* quadY, int sampleCountX, int sampleCountY);

/// Resamples the quad's inside into a patch of sampleCountY rows x sampleCountX columns (the image's depth),
/// weighted by the mask when one is given, and gives where the fifth quad point falls in patch columns and
/// rows. False, with nothing written, when a corner lies outside the image.
bool SamplePlanarPatch(const Array3D<float>& image, const double* quadX, const double* quadY, int sampleCountX,
                       int sampleCountY, const Array3D<float>* mask, Array3D<float>* patch, double* samplePositionX,
                       double* samplePositionY);

}  // namespace tracking
