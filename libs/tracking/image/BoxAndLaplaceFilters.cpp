/*
 * Computes box sums over float images and a blended Laplace filter over 8-bit ones. The box filter
 * is separable: a horizontal pass fills a temporary image and a vertical pass sums that, both
 * through one running-sum routine whose cost per value does not grow with the window.
 */
#include <algorithm>

#include "libs/tracking/image/Filters.h"

namespace tracking {
namespace {

// Running window sums along one line of `count` values read and written with the given steps. A window
// wider than the line reads the line only.
void boxLine(const float* in, float* out, int step, int count, int h) {
    float sum = 0;
    // Preloads the h values before the first window's leading edge. Five ones with h = 1 give 2,
    // 3, 3, 3, 2: sums, not averages, and smaller at the ends.
    for (int x = 0; x < std::min(h, count); ++x) sum += in[x * step];
    for (int x = 0; x <= h && x < count; ++x) {
        if (x + h < count) sum += in[(x + h) * step];
        out[x * step] = sum;
    }
    for (int x = h + 1; x < count - h; ++x) {
        // Reads a value behind the current position, so in and out must not overlap.
        sum -= in[(x - h - 1) * step];
        sum += in[(x + h) * step];
        out[x * step] = sum;
    }
    // Starting at h + 1 at the earliest keeps a short line from repeating positions the first loop
    // wrote.
    for (int x = std::max(count - h, h + 1); x < count; ++x) {
        sum -= in[(x - h - 1) * step];
        out[x * step] = sum;
    }
}

}  // namespace

void BoxFilterHorizontal(const Array3D<float>& in, int windowSize, Array3D<float>* out) {
    out->ReshapeLike(in);
    // An even size acts like the next smaller odd one: 4 gives h = 1, as 3 does.
    const int h = (windowSize - 1) / 2;
    for (int y = 0; y < in.Height(); ++y) {
        for (int c = 0; c < in.Depth(); ++c) boxLine(&in(y, 0, c), &(*out)(y, 0, c), in.Stride(1), in.Width(), h);
    }
}

void BoxFilterVertical(const Array3D<float>& in, int windowSize, Array3D<float>* out) {
    out->ReshapeLike(in);
    const int h = (windowSize - 1) / 2;
    for (int x = 0; x < in.Width(); ++x) {
        for (int c = 0; c < in.Depth(); ++c) boxLine(&in(0, x, c), &(*out)(0, x, c), in.Stride(0), in.Height(), h);
    }
}

void BoxFilter(const Array3D<float>& in, int windowSize, Array3D<float>* out) {
    Array3D<float> temporary;
    BoxFilterHorizontal(in, windowSize, &temporary);
    BoxFilterVertical(temporary, windowSize, out);
}

void LaplaceFilter(const unsigned char* src, unsigned char* dst, int width, int height, int strength) {
    // Border pixels of dst are not written, so an image without interior leaves it untouched.
    if (width < 3 || height < 3) return;
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            const unsigned char* p = src + y * width + x;
            const int v = *p;
            const int neighbours =
                p[-width - 1] + p[-width] + p[-width + 1] + p[-1] + p[1] + p[width - 1] + p[width] + p[width + 1];
            const int laplacian = 128 + neighbours - 8 * v;
            // Strength 0 keeps v and 256 gives the Laplacian alone. With v = 100, neighbours
            // summing to 880 and strength 128, the Laplacian is 208 and d is 154.
            const int d = ((256 - strength) * v + strength * laplacian) / 256;
            dst[y * width + x] = (unsigned char)std::clamp(d, 0, 255);
        }
    }
}

}  // namespace tracking
