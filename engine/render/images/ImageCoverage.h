#pragma once

// Which pixels of the pipeline's images are rendered. An image without a bitmap is rendered over all its bounds.

#include "engine/EngineFwd.h"
#include "engine/render/PixelRegions.h"

namespace Ombrix {

/// Covers the pixels of `window` that are not rendered, those outside the bounds included, and maybe a few others.
PixelRegion missingRegion(const Image& image, const RectI& window);

bool isRenderedOver(const Image& image, const RectI& window);

/// The pixels at `coarserLevel` that depend on rendered pixels of `image` only.
PixelRegion regionKnownAtLevel(const Image& image, unsigned coarserLevel);

}  // namespace Ombrix
