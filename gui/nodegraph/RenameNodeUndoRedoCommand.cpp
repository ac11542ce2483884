#include "gui/nodegraph/RenameNodeUndoRedoCommand.h"

#include <iostream>

#include "engine/node/Node.h"
#include "engine/python/ScriptNames.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

RenameNodeUndoRedoCommand::RenameNodeUndoRedoCommand(const NodeGuiPtr& node, const QString& oldName,
                                                     const QString& newName, QUndoCommand* parent)
    : QUndoCommand(parent), _node(node), _oldLabel(oldName.toStdString()), _newLabel(newName.toStdString()) {
    if (const NodePtr engineNode = node ? node->getNode() : nullptr) _oldScriptName = engineNode->getScriptName();
    setText(tr("Rename node"));
}

void RenameNodeUndoRedoCommand::undo() {
    const NodeGuiPtr item = _node.lock();
    const NodePtr node = item ? item->getNode() : nullptr;
    if (!node) return;
    try {
        if (node->getScriptName() != _oldScriptName) node->setScriptName(_oldScriptName);
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
    }
    node->setLabel(_oldLabel);
}

void RenameNodeUndoRedoCommand::redo() {
    const NodeGuiPtr item = _node.lock();
    const NodePtr node = item ? item->getNode() : nullptr;
    if (!node) return;
    const std::string scriptName = Python::makeNameScriptFriendly(_newLabel);
    try {
        if (!scriptName.empty() && scriptName != node->getScriptName()) node->setScriptName(scriptName);
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
    }
    node->setLabel(_newLabel);
}

}  // namespace Ombrix
