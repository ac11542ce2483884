/*
 * Turns the rectangles' output-argument intersect into a returned value, and tests points against
 * half-open bounds.
 */
#include "engine/python/bindings/Geometry.h"

namespace Ombrix::Bindings {

RectD intersection(const RectD& a, const RectD& b) {
    RectD result;
    a.intersect(b, &result);
    return result;
}

RectI intersection(const RectI& a, const RectI& b) {
    RectI result;
    a.intersect(b, &result);
    return result;
}

bool containsPoint(const RectI& rect, double x, double y) {
    // With x1 = 0 and x2 = 10, x = 9.5 is inside but 10 is not.
    return x >= rect.x1 && x < rect.x2 && y >= rect.y1 && y < rect.y2;
}

}  // namespace Ombrix::Bindings
