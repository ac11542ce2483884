#pragma once

#include <QCoreApplication>
#include <QUndoCommand>
#include <list>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// Swaps the first two inputs of every node that has more than one; undo swaps them back. Main thread.
class SwitchInputsCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(SwitchInputsCommand)

public:
    explicit SwitchInputsCommand(const NodesGuiList& nodes, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    void swap();

    std::list<NodeGuiWPtr> _nodes;
};

}  // namespace Ombrix
