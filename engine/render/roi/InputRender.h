#pragma once

#include <vector>

#include "engine/render/roi/RenderPlan.h"

namespace Ombrix {

/// Renders the inputs ahead of the effect, so that it holds no lock while they do, and gives each rectangle that is
/// not an identity its input regions and images.
RenderOutcomeEnum renderInputImagesForRoI(const RenderPlan& plan, std::vector<RectToRender>& rects);

}  // namespace Ombrix
