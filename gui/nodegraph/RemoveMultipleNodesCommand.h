#pragma once

#include <QCoreApplication>
#include <QUndoCommand>
#include <list>
#include <utility>
#include <vector>

#include "gui/GuiFwd.h"
#include "gui/nodegraph/NodeTies.h"
#include "gui/nodegraph/ViewerSides.h"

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
        /// Outputs that lead outside the removed nodes, as the last redo found them, reconnected by undo.
        std::list<NodeWPtr> outputsToRestore;
    };
    struct OutputLeft {
        NodeWPtr output;
        /// The inputs that a removed node fed, and what each holds since the removal.
        std::vector<std::pair<int, NodeWPtr>> inputs;
    };
    NodeGraph* _graph;
    std::list<RemovedNode> _nodes;
    /// The inputs that the removed nodes fed on the outputs to restore, as the last removal left them: undo
    /// reconnects only the outputs that still hold them there, and leaves one that a script rewired there since as
    /// the script made it. Their other inputs may have changed meanwhile.
    std::vector<OutputLeft> _outputsLeft;
    /// What the last removal untied.
    NodeTies _ties;
    /// The sides that the viewers showed before the last removal.
    ViewerSides _viewerSides;
    bool _isRedone = false;
};

}  // namespace Ombrix
