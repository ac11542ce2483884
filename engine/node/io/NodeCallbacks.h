#pragma once

// The user's Python callbacks on a node's life: the project's first, then that of the group. Failures go to the
// script editor. Nodes outside the project run none. Main thread.

#include "engine/EngineFwd.h"

namespace Ombrix {

/// `userEdited` is false when the node is loaded, pasted or built by a Python plug-in.
void runNodeCreatedCallbacks(Node& node, bool userEdited);
void runNodeRemovalCallbacks(Node& node);

}  // namespace Ombrix
