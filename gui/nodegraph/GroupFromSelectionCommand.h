#pragma once

#include <QCoreApplication>
#include <QUndoCommand>
#include <list>
#include <string>

#include "gui/GuiFwd.h"
#include "gui/nodegraph/ExpressionReads.h"
#include "gui/nodegraph/NodeTies.h"
#include "gui/nodegraph/ViewerSides.h"

namespace Ombrix {

/// Replaces the selected nodes by a new group node holding copies of them: an Input node for every visible input
/// where the selection begins, an Output node fed by the selection's result, the selection's feeds on the group's
/// inputs and its consumers on the group. The selected nodes are kept, deactivated, for undo. Main thread.
class GroupFromSelectionCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(GroupFromSelectionCommand)

public:
    /// Builds the group and its contents; null, with the reason in `error`, when that cannot be done (then the
    /// graph is as it was). Nothing is re-pointed or deactivated until the command is pushed.
    static GroupFromSelectionCommand* create(NodeGraph* graph, const NodesGuiList& selection, QString* error);
    ~GroupFromSelectionCommand() override;

    void undo() override;
    void redo() override;


private:
    GroupFromSelectionCommand(NodeGraph* graph, const NodesGuiList& selection);
    /// Has the expressions of the nodes outside that read a grouped node read it where it is.

    /// One input of a node outside the selection that took a selected node, and takes the group instead.
    struct RewiredInput {
        NodeWPtr consumer;
        int inputIndex;
        NodeWPtr formerInput;
    };

    NodeGraph* _graph;
    std::list<NodeGuiWPtr> _selectedItems;
    std::list<RewiredInput> _rewiredConsumers;
    NodeGuiWPtr _groupItem;

    /// Each selected node with its copy inside the group.
    std::list<std::pair<NodeWPtr, NodeWPtr>> _copies;
    std::list<OutsideRead> _outsideReads;
    /// The nodes that those expressions read: the selected nodes, and the group with their copies.
    ReadNames _readNames;
    /// The clones and links of the selected nodes, which follow the copies while the group stands in for them.
    NodeTies _ties;
    /// Those of the copies, which the group's deactivation by undo unties.
    NodeTies _copyTies;
    /// What the viewers of the graph showed on their sides before the consumers took the group: a viewer that takes
    /// it shows it, and undo gives the sides back.
    ViewerSides _viewerSides;
    bool _firstRedoCalled = false;
    bool _isRedone = false;
};

}  // namespace Ombrix
