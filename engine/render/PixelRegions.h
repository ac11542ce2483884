#pragma once

// Regions as lists of rectangles, and rectangles across mipmap levels.

#include <vector>

#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/RectI.h"

namespace Ombrix {

/// Rectangles that are not empty and do not overlap.
using PixelRegion = std::vector<RectI>;

void subtractRect(PixelRegion& region, const RectI& removed);
/// Adds the parts of `added` that the region lacks.
void addRect(PixelRegion& region, const RectI& added);

/// The smallest rectangle at `toLevel` that covers `rect`, which is at `fromLevel`.
RectI enclosingAtLevel(const RectI& rect, unsigned fromLevel, unsigned toLevel);
RectI enclosingPixels(const RectD& canonical, unsigned mipMapLevel, double par);

/// The bounding box of both, in which an empty rectangle does not count.
RectD boundingBox(const RectD& a, const RectD& b);

}  // namespace Ombrix
