/*
 * Keeps both names, so that undo and redo are the same step with a different string; pushing the
 * command on a QUndoStack already runs redo once.
 */
#include "gui/panel/RenameNodeCommand.h"

#include "engine/node/Node.h"
#include "gui/panel/DockablePanel.h"
#include "gui/widgets/LineEdit.h"

namespace Ombrix {

RenameNodeCommand::RenameNodeCommand(const NodePtr& node, DockablePanel* panel, const QString& oldName,
                                     const QString& newName)
    : _node(node), _panel(panel), _oldName(oldName), _newName(newName) {
    setText(tr("Rename node"));
}

void RenameNodeCommand::apply(const QString& name) {
    // The weak reference lets the history outlast the node, whose label is then skipped.
    if (const NodePtr node = _node.lock()) node->setLabel(name.toStdString());
    if (_panel && _panel->getNameLineEdit()) _panel->getNameLineEdit()->setText(name);
}

void RenameNodeCommand::undo() { apply(_oldName); }

void RenameNodeCommand::redo() { apply(_newName); }

}  // namespace Ombrix
