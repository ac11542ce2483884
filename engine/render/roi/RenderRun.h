#pragma once

#include <vector>

#include "engine/render/roi/RenderPlan.h"

namespace Ombrix {

/// Renders `rects` into `planes`: under the lock and on the instance that the effect's thread safety demands, between
/// its sequence actions. Marks nothing. Whatever happens, all that it took is given back.
RenderOutcomeEnum renderRoIInternal(const RenderPlan& plan, const PlaneImagesMap& planes,
                                    const std::vector<RectToRender>& rects);

/// Whether the calling thread is inside the render of a plug-in that allows one render at a time.
bool threadHoldsPluginLock();

}  // namespace Ombrix
