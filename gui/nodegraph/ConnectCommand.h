#pragma once

#include <QCoreApplication>
#include <QUndoCommand>
#include <vector>

#include "gui/GuiFwd.h"
#include "gui/nodegraph/ViewerSides.h"

namespace Ombrix {

class Edge;

/// Gives an input of a node another source, or none. The connection is made when the command is created, so that
/// an edit that the engine refuses never reaches the history; undo puts the former source back. Main thread.
class ConnectCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(ConnectCommand)

public:
    /// Connects the input of `edge` to `newSrc` (null disconnects it). Null when the engine refused.
    static ConnectCommand* create(NodeGraph* graph, Edge* edge, const NodeGuiPtr& oldSrc, const NodeGuiPtr& newSrc);

    void undo() override;
    void redo() override;

private:
    ConnectCommand(NodeGraph* graph, const NodeGuiPtr& dest, int inputNb, const NodeGuiPtr& oldSrc,
                   const NodeGuiPtr& newSrc);
    /// Puts `source` on the input (none disconnects it); false when the engine refused. With `keepOther`, an input
    /// that holds neither `source` nor `expected` is left as it is.
    bool apply(const NodeGuiPtr& source, const NodeGuiPtr& expected, bool keepOther);
    /// A viewer shows a node on one input only: the other inputs that held the new source leave it, or get it back.
    void leaveOtherViewerInputs(bool leave);
    /// "Connect D to S" or "Disconnect D", after the nodes' labels.
    void setLabelText();

    NodeGraph* _graph;
    NodeGuiWPtr _dest;
    int _inputNb;
    NodeGuiWPtr _oldSrc;
    NodeGuiWPtr _newSrc;
    bool _applied = false;
    /// The other inputs of a viewer that held the new source before the connection.
    std::vector<int> _viewerInputsLeft;
    /// The sides of a viewer that receives the input, before the connection changed.
    ViewerSides _viewerSides;
};

}  // namespace Ombrix
