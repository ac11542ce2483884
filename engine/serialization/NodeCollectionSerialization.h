#pragma once

#include <functional>
#include <list>
#include <map>
#include <string>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The saved nodes of a collection, in its order.
class NodeCollectionSerialization {
public:
    /// By module name: whether the user, when asked, chose the Python plug-in on disk over the saved contents.
    using PyPlugDecisions = std::map<std::string, bool>;

    /// Captures the active nodes that belong to the project. Instances are left to their multi-instance parent.
    void initialize(const NodeCollection& collection);

    /// Creates the nodes in `collection`, with the contents of their groups, then connects and links them. What cannot
    /// be restored is left out and goes to the error log; the answer is then false. Once `stopped` answers true (a
    /// node's creation may let events through, which may close the project), nothing more is made or connected, and
    /// the answer is false. Main thread.
    static bool restoreFromSerialization(const std::list<NodeSerializationPtr>& records,
                                         const NodeCollectionPtr& collection, PyPlugDecisions* decisions,
                                         const std::function<bool()>& stopped = {});

    std::list<NodeSerializationPtr> nodes;
};

}  // namespace Ombrix
