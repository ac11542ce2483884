/*
 * Converts canonical rectangles to enclosing pixel rectangles and prints them.
 */
#include "engine/base/geometry/RectD.h"

#include <cmath>
#include <ostream>

namespace Ombrix {

void RectD::toPixelEnclosing(const RenderScale& scale, double par, RectI* out) const {
    // Dividing by the aspect ratio affects x only. With scale 0.5 and ratio 2, x from 3 to 10
    // becomes 0.75 to 2.5, hence pixels 0 to 3.
    const double inversePar = 1. / par;
    out->set(saturateToInt(std::floor(x1 * scale.x * inversePar)), saturateToInt(std::floor(y1 * scale.y)),
             saturateToInt(std::ceil(x2 * scale.x * inversePar)), saturateToInt(std::ceil(y2 * scale.y)));
}

void RectD::toPixelEnclosing(unsigned mipMapLevel, double par, RectI* out) const {
    toPixelEnclosing(RenderScale::fromMipMapLevel(mipMapLevel), par, out);
}

std::ostream& operator<<(std::ostream& stream, const RectD& rect) {
    return stream << '(' << rect.x1 << ", " << rect.y1 << ", " << rect.x2 << ", " << rect.y2 << ')';
}

}  // namespace Ombrix
