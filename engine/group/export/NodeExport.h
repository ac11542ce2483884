#pragma once

#include "engine/EngineFwd.h"

namespace Ombrix {

class ScriptWriter;

/// Writes the statements that rebuild `collection` inside the variable `group`: the group's own parameters, its nodes,
/// nested groups, connections and links. Throws std::logic_error, naming the parameter, for a link to anything that the
/// script does not create.
void exportNodes(const NodeCollection& collection, ScriptWriter& script);

}  // namespace Ombrix
