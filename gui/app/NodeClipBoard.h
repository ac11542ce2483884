#pragma once

#include <list>
#include <memory>
#include <string>

#include "engine/EngineFwd.h"

namespace Ombrix {

class NodeGuiSerialization;

/// What the node graph copied: the nodes and their items, in the same order.
struct NodeClipBoard {
    std::list<NodeSerializationPtr> nodes;
    std::list<std::shared_ptr<NodeGuiSerialization>> nodesUI;
    /// The fully specified name of the group that the nodes were copied from; empty for the project's top.
    std::string sourceGroup;
};

}  // namespace Ombrix
