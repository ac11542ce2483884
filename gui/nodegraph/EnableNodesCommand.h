#pragma once

#include <QCoreApplication>
#include <QUndoCommand>
#include <list>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// Enables (or, with `enable` false, disables) nodes; undo gives each its former state. Main thread.
class EnableNodesCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(EnableNodesCommand)

public:
    EnableNodesCommand(const NodesGuiList& nodes, bool enable = true, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    std::list<std::pair<NodeWPtr, bool>> _nodes;
    bool _enable;
};

/// Disables nodes.
class DisableNodesCommand : public EnableNodesCommand {
public:
    explicit DisableNodesCommand(const NodesGuiList& nodes, QUndoCommand* parent = nullptr)
        : EnableNodesCommand(nodes, false, parent) {}
};

}  // namespace Ombrix
