#include "engine/base/color/Hsv.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/math/Saturate.h"

namespace Ombrix::Color {

void rgb_to_hsv(float r, float g, float b, float* h, float* s, float* v) {
    *v = std::max({r, g, b});
    *h = *s = 0.f;
    // In double: the spread of channels near the float maximum, of opposite signs, is beyond the float range.
    const double max = *v, chroma = max - std::min({r, g, b});
    if (max == 0. || chroma == 0.) return;

    constexpr double kFloatMax = std::numeric_limits<float>::max();
    *s = static_cast<float>(std::clamp(chroma / max, -kFloatMax, kFloatMax));
    const double sixths = max == r   ? (double(g) - b) / chroma
                          : max == g ? (double(b) - r) / chroma + 2.
                                     : (double(r) - g) / chroma + 4.;
    *h = static_cast<float>(sixths * (1. / 6.));
    if (*h < 0.f) *h += 1.f;
}

void hsv_to_rgb(float h, float s, float v, float* r, float* g, float* b) {
    if (s == 0.f) {
        *r = *g = *b = v;
        return;
    }
    const float sector = std::floor(h * 6.f);
    const float fraction = h * 6.f - sector;
    const float low = v * (1.f - s);
    const float falling = v * (1.f - s * fraction);
    const float rising = v * ((fraction - 1.f) * s + 1.f);

    // Red's course round the wheel. Green follows it two sectors later, and blue four.
    const float course[] = {v, falling, low, low, rising, v};
    const int index = saturateToInt(sector) % 6 + 6;
    *r = course[index % 6];
    *g = course[(index + 4) % 6];
    *b = course[(index + 2) % 6];
}

}  // namespace Ombrix::Color
