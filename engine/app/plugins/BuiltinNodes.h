#pragma once

#include <vector>

#include "engine/app/plugins/Plugin.h"

namespace Ombrix {

struct BuiltinNode {
    EffectBuilder buildEffect;
    const char* iconFilePath = "";
    /// Only other nodes create it.
    bool internalUseOnly = false;
};

/// The node types that are compiled into the engine.
std::vector<BuiltinNode> builtinNodes();

}  // namespace Ombrix
