#pragma once

#include <QCoreApplication>
#include <QUndoCommand>
#include <list>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// Loads presets into a node: the first record's parameter values, links and expressions in place of the node's own.
/// The node's own state is captured by the first redo, and undo gives it back, links included. Main thread.
class LoadNodePresetsCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(LoadNodePresetsCommand)

public:
    LoadNodePresetsCommand(const NodeGuiPtr& node, const std::list<NodeSerializationPtr>& serializations,
                           QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    NodeGuiWPtr _node;
    std::list<NodeSerializationPtr> _newSerializations;
    NodeSerializationPtr _oldSerialization;
    bool _firstRedoCalled = false;
};

}  // namespace Ombrix
