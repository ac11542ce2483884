#pragma once

#include <list>
#include <utility>
#include <vector>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// A node of a set, none of whose outputs lies in the set.
struct TreeHead {
    NodePtr node;
    /// Each output of the head, with the number of the input by which it reads the head.
    std::list<std::pair<int, NodeWPtr>> downstream;
};

/// A node of a set, none of whose inputs lies in the set.
struct TreeEntryPoint {
    NodePtr node;
    /// The node's inputs in order; null where nothing is connected.
    std::vector<NodePtr> upstream;
};

struct NodesTree {
    TreeHead head;
    std::list<TreeEntryPoint> entryPoints;
    NodesList innerNodes;
};

/// Appends one tree per head of `nodes`, following the links that the node graph shows. A node that feeds several
/// heads belongs to the first one's tree. A head with nothing left upstream is its own entry point.
void extractTreesFromNodes(const NodesList& nodes, std::list<NodesTree>& trees);

}  // namespace Ombrix
