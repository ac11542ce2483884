#pragma once

#include "engine/EngineFwd.h"

namespace Ombrix {

class ScriptWriter;

/// Writes the statements that create the user's pages and parameters of the node in the variable `lastNode`.
void exportUserPages(const Node& node, ScriptWriter& script);

}  // namespace Ombrix
