#pragma once

#include <QCoreApplication>
#include <QPointF>
#include <QUndoCommand>
#include <list>
#include <optional>
#include <utility>
#include <vector>

#include "engine/project/Project.h"

#include "gui/GuiFwd.h"
#include "gui/nodegraph/NodeTies.h"
#include "gui/nodegraph/ViewerSides.h"

namespace Ombrix {

/// Records nodes that were just created (the user made them, so the first redo does nothing). Undo deactivates
/// them and reconnects what they had been inserted into; redo activates them again, with the clones and links
/// that undo untied. A command deleted while its
/// nodes are removed destroys them. Main thread.
class AddMultipleNodesCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(AddMultipleNodesCommand)

public:
    AddMultipleNodesCommand(NodeGraph* graph, const NodesGuiList& nodes, QUndoCommand* parent = nullptr);
    ~AddMultipleNodesCommand() override;
    void undo() override;
    void redo() override;
    /// Whether the command records the node of `item`.
    bool holds(const NodeGui* item) const;
    /// Takes in an item that the placement of the new nodes moved out of their way: undo puts it back, redo moves it
    /// again.
    void addPlacementMove(const NodeGuiPtr& item, const QPointF& before, const QPointF& after);
    /// Takes the viewers' sides as they are now as what the making left, once the placement of the new nodes has
    /// connected them: a side that differs at the undo was chosen since, and the undo leaves it.
    void noteViewerSidesLeft();
    /// Takes `before` as the viewers' sides before the making, for nodes wired in before the command was made (a dot
    /// put on a connection): undo gives back those rather than the sides that the wiring left.
    void setViewerSidesBefore(const ViewerSides& before) { _viewerSides = before; }

private:
    struct Moved {
        NodeGuiWPtr item;
        QPointF before;
        QPointF after;
    };
    /// An input that a new node fed when the command was last undone, and what the undo left in it.
    struct InputLeft {
        NodeWPtr output;
        int inputNb = -1;
        NodeWPtr left;
    };

    NodeGraph* _graph;
    std::list<NodeGuiWPtr> _nodes;
    bool _firstRedoCalled = false;
    bool _isUndone = false;
    /// The viewers' sides before the nodes came (or came back, at the last redo), which undo gives back where it took
    /// their input away, but for a side chosen since the making.
    ViewerSides _viewerSides;
    /// The sides the viewers showed when the command was last undone, which its redo gives back: a viewer that the
    /// command made gets back the input it was given, which the undo took from its sides. A side chosen since the
    /// undo stays.
    ViewerSides _viewerSidesDone;
    /// What the last undo untied.
    NodeTies _ties;
    /// The project format that a reader among the nodes chose, which the last undo gave back.
    std::optional<Project::ReaderFormatChoice> _formatChoice;
    std::optional<Project::ReaderRangeChoice> _rangeChoice;
    std::list<Moved> _placementMoves;
    /// For each node, the inputs that it fed: redo gives it back the outputs that still hold what the undo left
    /// there, and leaves one that a script rewired since as the script made it.
    std::vector<std::pair<NodeWPtr, std::vector<InputLeft>>> _inputsLeft;
};

}  // namespace Ombrix
