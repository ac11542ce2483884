#pragma once

// How a render is cut up while a stroke is being drawn, so that each movement of the pen costs little.

#include <vector>

#include "engine/render/PixelRegions.h"
#include "engine/render/roi/RenderPlan.h"

namespace Ombrix {

/// The pixels under the latest movement of the pen, for the first render of the node since that movement; else empty.
RectI takeLastStrokeArea(const RenderPlan& plan);

/// One for each rectangle of `region`. While painting, the tiles over which the effect is an identity are split off.
std::vector<RectToRender> splitIntoRectsToRender(const RenderPlan& plan, const PixelRegion& region);

}  // namespace Ombrix
