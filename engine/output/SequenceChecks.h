#pragma once

#include <optional>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/ViewIdx.h"

// What an output checks before it renders a range. With `mayAsk` a doubt is a question, and the user may cancel;
// otherwise it is a warning.

namespace Ombrix {

/// The views that the output can write. Nothing when the user cancelled.
std::optional<std::vector<ViewIdx>> chooseViewsToRender(const OutputEffectInstance& output, bool mayAsk);

/// Objects when several frames would go to one image file. False when the user cancelled.
bool confirmFilePattern(const OutputEffectInstance& output, int first, int last, bool mayAsk);

}  // namespace Ombrix
