#pragma once

#include <list>
#include <mutex>
#include <vector>

#include "engine/node/Node.h"

namespace Ombrix {

/// The node that a clone follows, and the parameter dimensions that follow other nodes. Any thread.
class NodeLinks {
public:
    NodePtr master() const;
    void setMaster(const NodePtr& master);

    /// These return whether the links that speak for the linked nodes (the first one to each) changed.
    bool add(const Node::KnobLink& link);
    bool remove(const KnobIPtr& slave, int dimension, const NodePtr& masterNode);

    /// The oldest link to each node.
    std::list<Node::KnobLink> firstLinkPerNode() const;

private:
    using Links = std::vector<Node::KnobLink>;

    bool hasLinkTo(const NodePtr& masterNode) const;
    Links::iterator find(const KnobIPtr& slave, int dimension, const NodePtr& masterNode);

    mutable std::mutex _mutex;
    NodeWPtr _master;
    Links _links;
};

}  // namespace Ombrix
