#pragma once

#include <QCoreApplication>
#include <QUndoCommand>
#include <list>
#include <vector>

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
    /// Switches the nodes again, those whose two switched inputs are still as the step found them (`forward`) or
    /// left them.
    void swap(bool forward);

    struct Switched {
        NodeGuiWPtr item;
        std::vector<NodeWPtr> before;
        std::vector<NodeWPtr> after;
    };
    std::list<Switched> _nodes;
    bool _done = false;
};

}  // namespace Ombrix
