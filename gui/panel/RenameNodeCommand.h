#pragma once

#include <QCoreApplication>
#include <QString>
#include <QUndoCommand>

#include "engine/EngineFwd.h"

namespace Ombrix {

class DockablePanel;

/// Gives a node a new label; undo gives back the old one. The panel's name field follows. Main thread.
class RenameNodeCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(RenameNodeCommand)

public:
    RenameNodeCommand(const NodePtr& node, DockablePanel* panel, const QString& oldName, const QString& newName);
    void undo() override;
    void redo() override;

private:
    void apply(const QString& name);

    NodeWPtr _node;
    DockablePanel* _panel;
    QString _oldName;
    QString _newName;
};

}  // namespace Ombrix
