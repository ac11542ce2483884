#pragma once

#include "engine/render/roi/RenderPlan.h"

namespace Ombrix {

/// Takes the planes of `plan` from the caches, renders what they lack, and adds them to `output` in the caller's
/// level, format and storage. Unless the outcome is done, no pixel has been marked that was not rendered.
RenderOutcomeEnum producePlanes(const RenderPlan& plan, PlaneImagesMap& output);

}  // namespace Ombrix
