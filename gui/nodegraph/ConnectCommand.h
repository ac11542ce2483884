#pragma once

#include <QCoreApplication>
#include <QUndoCommand>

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
    /// Puts `source` on the input; false when the engine refused.
    bool apply(const NodeGuiPtr& source);

    NodeGraph* _graph;
    NodeGuiWPtr _dest;
    int _inputNb;
    NodeGuiWPtr _oldSrc;
    NodeGuiWPtr _newSrc;
    bool _applied = false;
    /// The sides of a viewer that receives the input, before the connection changed.
    ViewerSides _viewerSides;
};

}  // namespace Ombrix
