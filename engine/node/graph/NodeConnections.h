#pragma once

#include <array>
#include <mutex>
#include <vector>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// Renders read one copy of the connections and the node graph shows the other. They differ only while an edit waits
/// for a render to end.
enum class ConnectionCopy { Render, Gui };

/// One node's input slots and output list, in both copies. It is written on the main thread, and never holds its
/// lock while it calls a node. A neighbour that is gone reads as null.
class NodeConnections {
public:
    int inputCount() const;
    bool hasInput(int inputNb) const { return inputNb >= 0 && inputNb < inputCount(); }
    /// Null when there is no such slot.
    NodePtr input(ConnectionCopy copy, int inputNb) const;
    /// One entry for each slot.
    std::vector<NodePtr> inputs(ConnectionCopy copy) const;
    std::vector<NodeWPtr> weakInputs(ConnectionCopy copy) const;
    /// The slots that hold `node`, which may be expiring, in ascending order.
    std::vector<int> slotsHolding(ConnectionCopy copy, const NodeWPtr& node) const;
    /// The slots in which the two copies differ, in ascending order.
    std::vector<int> pendingInputs() const;

    /// Returns what the slot held.
    NodePtr setInput(ConnectionCopy copy, int inputNb, const NodePtr& node);
    void resizeInputs(int count);

    /// One entry for each connection, oldest first, without those that are gone.
    std::vector<NodePtr> outputs(ConnectionCopy copy) const;
    NodesWList weakOutputs(ConnectionCopy copy) const;
    void addOutput(ConnectionCopy copy, const NodeWPtr& node);
    /// Removes one entry.
    void removeOutput(ConnectionCopy copy, const NodeWPtr& node);

    /// For the main thread.
    const std::vector<NodeWPtr>& inputsUnlocked(ConnectionCopy copy) const { return side(copy).inputs; }
    const NodesWList& outputsUnlocked(ConnectionCopy copy) const { return side(copy).outputs; }

private:
    struct Side {
        std::vector<NodeWPtr> inputs;
        NodesWList outputs;
    };

    Side& side(ConnectionCopy copy) { return _sides[static_cast<int>(copy)]; }
    const Side& side(ConnectionCopy copy) const { return _sides[static_cast<int>(copy)]; }

    mutable std::mutex _mutex;
    std::array<Side, 2> _sides;
};

}  // namespace Ombrix
