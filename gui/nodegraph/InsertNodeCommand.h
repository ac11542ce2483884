#pragma once

#include <QCoreApplication>
#include <QUndoCommand>
#include <vector>

#include "gui/GuiFwd.h"
#include "gui/nodegraph/ViewerSides.h"

namespace Ombrix {

class Edge;

/// Puts a node into a connection: the connection's source feeds the node, which feeds the connection's input.
/// Made at once; null when the engine refused either half (then nothing changed). Main thread.
class InsertNodeCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(InsertNodeCommand)

public:
    static InsertNodeCommand* create(NodeGraph* graph, Edge* edge, const NodeGuiPtr& inserted);
    void undo() override;
    void redo() override;

private:
    InsertNodeCommand() = default;
    /// With `keepOther`, an input that a script gave another source since is left as it is.
    bool apply(bool keepOther);

    NodeWPtr _source;
    NodeWPtr _dest;
    int _destInput = -1;
    NodeWPtr _inserted;
    int _insertedInput = -1;
    NodeWPtr _insertedFormerInput;
    /// The other inputs of a viewer that showed the inserted node: a viewer shows a node on one input only.
    std::vector<int> _viewerInputsLeft;
    /// The sides of a viewer that receives the node, before the insertion.
    ViewerSides _viewerSides;
    bool _applied = false;
};

}  // namespace Ombrix
