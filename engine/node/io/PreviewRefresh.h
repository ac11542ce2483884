#pragma once

#include <vector>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// Refreshes at `time` the previews of `nodes` and of the nodes downstream of them, each once, going on only
/// through nodes that have an item in a graph. Main thread.
void refreshPreviewsDownstream(const std::vector<NodePtr>& nodes, double time);

}  // namespace Ombrix
