/*
 * Converts single rows between a host image of any channel layout and the packed RGBA floats that
 * the row kernels work on. Loading fills whatever the image lacks, so callers need no bounds test;
 * storing does no such test and relies on the caller's range.
 */
#include "plugins/kelvo/kernels/Image.h"

#include <cstring>

namespace Kelvo {

void loadRGBA(const ConstImage& image, int y, int x1, int x2, float* out) {
    const int n = x2 - x1;
    if (n <= 0) return;
    if (!image || y < image.bounds.y1 || y >= image.bounds.y2) {
        std::memset(out, 0, sizeof(float) * 4 * n);
        return;
    }
    // Clamping both ends into [x1, x2] keeps the two clears in range even without overlap: for [0,
    // 10) and an image over [20, 30), a = b = 10 and the first clear covers the row.
    const int a = std::clamp(image.bounds.x1, x1, x2), b = std::clamp(image.bounds.x2, x1, x2);
    std::memset(out, 0, sizeof(float) * 4 * (a - x1));
    std::memset(out + 4 * (b - x1), 0, sizeof(float) * 4 * (x2 - b));
    if (a >= b) return;
    const float* in = image.at(a, y);
    float* o = out + 4 * (a - x1);
    switch (image.components) {
        case 4:
            std::memcpy(o, in, sizeof(float) * 4 * (b - a));
            break;
        case 3:
            for (int x = a; x < b; ++x, in += 3, o += 4) o[0] = in[0], o[1] = in[1], o[2] = in[2], o[3] = 1;
            break;
        case 1:
            for (int x = a; x < b; ++x, ++in, o += 4) o[0] = o[1] = o[2] = 0, o[3] = in[0];
            break;
        default:
            std::memset(o, 0, sizeof(float) * 4 * (b - a));
    }
}

// A channel count other than 1, 3 or 4 writes nothing.
void storeRGBA(const Image& image, int y, int x, int n, const float* in) {
    float* out = image.at(x, y);
    switch (image.components) {
        case 4:
            std::memcpy(out, in, sizeof(float) * 4 * n);
            break;
        case 3:
            for (int i = 0; i < n; ++i, out += 3, in += 4) out[0] = in[0], out[1] = in[1], out[2] = in[2];
            break;
        case 1:
            for (int i = 0; i < n; ++i, ++out, in += 4) out[0] = in[3];
            break;
    }
}

}  // namespace Kelvo
