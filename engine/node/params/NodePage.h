#pragma once

#include "engine/EngineFwd.h"

namespace Ombrix {

/// Adds the host's parameters to the node's effect: the "Node" page, the selectors and the mix on the main page, the
/// "Info" page and a writer's "Render" button. `loadingSerialization` tells that saved values will follow.
void initializeDefaultKnobs(Node& node, bool loadingSerialization);

}  // namespace Ombrix
