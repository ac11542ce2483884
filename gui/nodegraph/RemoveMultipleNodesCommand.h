#pragma once

#include <QCoreApplication>
#include <QUndoCommand>
#include <list>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// Removes nodes from the graph: they are deactivated, their consumers reconnected past them, and their items kept
/// in the graph's trash so that undo brings back the same items with their connections and positions. A command
/// deleted while its nodes are removed destroys them. Removing a node lets its clones and the parameters linked to
/// its own go; undo ties them again. Main thread.
class RemoveMultipleNodesCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(RemoveMultipleNodesCommand)

public:
    RemoveMultipleNodesCommand(NodeGraph* graph, const NodesGuiList& nodes, QUndoCommand* parent = nullptr);
    ~RemoveMultipleNodesCommand() override;
    void undo() override;
    void redo() override;

private:
    struct RemovedNode {
        NodeGuiWPtr nodeItem;
        /// Outputs that lead outside the removed nodes, reconnected by undo.
        std::list<NodeWPtr> outputsToRestore;
    };
    /// A parameter of a node that stays, linked to a parameter of a removed one.
    struct BrokenLink {
        KnobIWPtr slave;
        int dimension = 0;
        KnobIWPtr master;
        int masterDimension = 0;
    };
    /// A clone of a removed node.
    struct BrokenClone {
        NodeWPtr clone;
        NodeWPtr master;
    };
    /// What removing the nodes will untie, taken before each removal.
    void recordTies();
    /// Ties again what the removal untied, once the nodes are back.
    void restoreTies();

    NodeGraph* _graph;
    std::list<RemovedNode> _nodes;
    std::list<BrokenLink> _brokenLinks;
    std::list<BrokenClone> _brokenClones;
    bool _isRedone = false;
};

}  // namespace Ombrix
