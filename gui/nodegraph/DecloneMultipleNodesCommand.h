#pragma once

#include <QCoreApplication>
#include <QUndoCommand>
#include <list>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// Breaks the link of clones with their master; undo makes them clones of the same master again. Main thread.
class DecloneMultipleNodesCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(DecloneMultipleNodesCommand)

public:
    DecloneMultipleNodesCommand(NodeGraph* graph, const NodesGuiList& nodes, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    void triggerAutoSave() const;

    std::list<std::pair<NodeWPtr, NodeWPtr>> _nodes;
};

}  // namespace Ombrix
