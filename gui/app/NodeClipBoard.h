#pragma once

#include <list>
#include <memory>

#include "engine/EngineFwd.h"

namespace Ombrix {

class NodeGuiSerialization;

/// What the node graph copied: the nodes and their items, in the same order.
struct NodeClipBoard {
    std::list<NodeSerializationPtr> nodes;
    std::list<std::shared_ptr<NodeGuiSerialization>> nodesUI;
};

}  // namespace Ombrix
