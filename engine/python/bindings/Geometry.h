#pragma once

// What the module's rectangles do beyond the engine's own operations.

#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/RectI.h"

namespace Ombrix::Bindings {

/// The shared region, or a rectangle of zeros when the two do not intersect by their type's rule.
RectD intersection(const RectD& a, const RectD& b);
RectI intersection(const RectI& a, const RectI& b);

/// Whether the point lies in the pixels, left and bottom edges included, compared as floats.
bool containsPoint(const RectI& rect, double x, double y);

}  // namespace Ombrix::Bindings
