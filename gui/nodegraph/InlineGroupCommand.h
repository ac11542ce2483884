#pragma once

#include <QCoreApplication>
#include <QPointF>
#include <QUndoCommand>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "gui/GuiFwd.h"
#include "gui/nodegraph/ExpressionReads.h"
#include "gui/nodegraph/NodeTies.h"
#include "gui/nodegraph/ViewerSides.h"

namespace Ombrix {

/// Replaces group nodes by working copies of the nodes inside them, wired to what fed and consumed each group; the
/// group nodes are kept, deactivated, for undo. The copies are made by the constructor. Main thread.
class InlineGroupCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(InlineGroupCommand)

public:
    InlineGroupCommand(NodeGraph* graph, const NodesGuiList& groups);
    ~InlineGroupCommand() override;
    void undo() override;
    void redo() override;

    /// Whether at least one group was expanded.
    bool isEmpty() const { return _groupExpansions.empty(); }
    /// The labels of the groups left as they were, in the order given: the node that feeds their Output node got
    /// no copy (it could not be copied or pasted).
    const std::vector<std::string>& groupsLeftAsTheyWere() const { return _leftAsTheyWere; }

private:
    /// Has the expressions of the nodes outside that read a node of a group read it where it is.

    struct ExpansionLink {
        NodeGuiWPtr sourceItem;
        /// Each target item with the input that the source feeds.
        std::list<std::pair<NodeGuiWPtr, int>> targetInputs;
    };
    struct GroupExpansion {
        NodeGuiWPtr groupItem;
        std::list<NodeGuiWPtr> pastedItems;
        /// Key i: the group's input i (outside source, inner copies); key -1: its output (copy, outside nodes).
        std::map<int, ExpansionLink> connections;
        /// Each node inside the group with its copy.
        std::list<std::pair<NodeWPtr, NodeWPtr>> copies;
    };
    /// An item pushed down to make room, with its positions before and after.
    struct Moved {
        NodeGuiWPtr item;
        QPointF before;
        QPointF after;
    };

    /// Each expanded group's item with the item that feeds its Output node, or none.
    std::map<const NodeGui*, NodeGuiWPtr> expandedOutputs() const;
    /// The item whose node takes the place of `item`'s: `item` itself, unless it is a group expanded with the others,
    /// which gives what its output gives; none when that leads nowhere.
    NodeGuiPtr resolvedSource(NodeGuiPtr item) const;

    NodeGraph* _graph;
    std::list<GroupExpansion> _groupExpansions;
    std::vector<std::string> _leftAsTheyWere;
    std::list<Moved> _moved;
    std::list<OutsideRead> _outsideReads;
    /// The nodes that those expressions read: the groups with their nodes, and the copies.
    ReadNames _readNames;
    /// The clones and links of the groups' nodes, which follow the copies while these stand in for them.
    NodeTies _ties;
    /// Those of the copies, which their deactivation by undo unties.
    NodeTies _copyTies;
    /// What the viewers of the graph showed on their sides before the copies took the groups' place: a viewer that
    /// takes a copy shows it, and undo gives the sides back.
    ViewerSides _viewerSides;
    bool _firstRedoCalled = false;
    bool _isRedone = false;
};

}  // namespace Ombrix
