#pragma once

#include <string>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// Adds the host's parameters to the node's effect: the "Node" page, the selectors and the mix on the main page, the
/// "Info" page and a writer's "Render" button. `loadingSerialization` tells that saved values will follow.
void initializeDefaultKnobs(Node& node, bool loadingSerialization);

/// True when `name` is that of a host parameter whose text the node runs as Python on its own events (a parameter
/// or input change, creation, removal, renders). Any thread.
bool isNodeCallbackParam(const std::string& name);

}  // namespace Ombrix
