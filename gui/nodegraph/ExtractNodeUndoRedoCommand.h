#pragma once

#include <QCoreApplication>
#include <QPointF>
#include <QUndoCommand>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "gui/GuiFwd.h"
#include "gui/nodegraph/ViewerSides.h"

namespace Ombrix {

/// Takes the selected nodes out of the flow: each chain of them is cut from what feeds it and what consumes it (a
/// chain with one consumer and one entry is bridged over), and moved 200 to the right. Main thread.
class ExtractNodeUndoRedoCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(ExtractNodeUndoRedoCommand)

public:
    ExtractNodeUndoRedoCommand(NodeGraph* graph, const NodesGuiList& selection);
    void undo() override;
    void redo() override;

private:
    struct ExtractionEntry {
        NodeGuiWPtr item;
        std::vector<NodeWPtr> savedInputs;
    };
    struct ExtractionTree {
        NodeGuiWPtr outputItem;
        std::list<std::pair<int, NodeWPtr>> consumers;
        std::list<ExtractionEntry> entries;
        std::list<NodeGuiWPtr> innerItems;
        /// The node that the last redo gave the consumers instead, if it bridged them.
        NodeWPtr bridge;
    };
    void collect(const NodeGuiPtr& item, const NodesGuiList& selection, ExtractionTree& tree,
                 std::list<NodeGuiPtr>& visited);
    /// Moves the items of `tree` (whose output is `outputItem`) sideways by `dx`: a redo each item that stands where
    /// the first redo found it, an undo each item that stands where the last redo left it.
    void shiftTree(const ExtractionTree& tree, const NodeGuiPtr& outputItem, double dx);
    void shift(const NodeGuiPtr& item, double dx);

    /// An input that a bridge emptied besides the one it fed: a viewer takes a node that it already shows on
    /// another input off that input.
    struct LeftInput {
        NodeWPtr consumer;
        int inputNb = -1;
        NodeWPtr source;
    };

    NodeGraph* _graph;
    std::list<ExtractionTree> _trees;
    /// Written by each redo, given back by the undo that follows.
    std::list<LeftInput> _leftByBridges;
    /// The sides that the viewers showed before the last extraction.
    ViewerSides _viewerSides;
    /// Where the first redo found each node, and where the last redo left it if it moved it.
    struct Place {
        QPointF found;
        std::optional<QPointF> reached;
    };
    std::map<NodeGuiWPtr, Place, std::owner_less<NodeGuiWPtr>> _places;
};

}  // namespace Ombrix
