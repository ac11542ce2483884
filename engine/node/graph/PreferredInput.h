#pragma once

#include "engine/EngineFwd.h"

namespace Ombrix {

/// Of the inputs labelled "A" and "B", the preferred one that is connected, or else empty; -1 when neither is.
int preferredMergeInput(const Node& node, bool connected);

}  // namespace Ombrix
