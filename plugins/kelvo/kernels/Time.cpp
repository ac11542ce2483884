/*
 * Splits a source time into whole frames and a weight, which has the meaning that blendRows gives
 * to its own weight.
 */
#include "plugins/kelvo/kernels/Time.h"

#include <cmath>

namespace Kelvo {

SourceFrames sourceFrames(double sourceTime, bool blend) {
    const double nearest = std::floor(sourceTime + 0.5);
    if (!blend || std::abs(sourceTime - nearest) < 1e-6) return {nearest, nearest, 0};
    const double first = std::floor(sourceTime);
    // 12.25 gives frames 12 and 13 with weight 0.25.
    return {first, first + 1, sourceTime - first};
}

void blendRows(const float* a, const float* b, double weight, float* out, int n) {
    for (int i = 0; i < 4 * n; ++i) out[i] = float(a[i] + weight * (double(b[i]) - a[i]));
}

}  // namespace Kelvo
