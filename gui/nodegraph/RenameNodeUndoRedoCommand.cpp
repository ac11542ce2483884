#include "gui/nodegraph/RenameNodeUndoRedoCommand.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/app/AppInstance.h"
#include "engine/app/Dialogs.h"
#include "engine/app/PluginIds.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/python/ScriptNames.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"

namespace Ombrix {

namespace {

/// A node's names are saved with the project, whichever stack the rename was pushed on.
void noteChange(const Node& node) {
    if (const AppInstancePtr app = node.getApp()) app->triggerAutoSave();
}

/// The script name of a node labelled `label`: a word that Python keeps for itself would name an attribute that no
/// script can write after a dot, and takes the form that the naming gives "None".
std::string scriptNameOfLabel(const std::string& label) {
    std::string name = Python::makeNameScriptFriendly(label);
    if (!Python::isPythonKeyword(name)) return name;
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return "p" + name;
}

/// Tells why a name is refused. While the message waits, a script may destroy the node: its item then goes only once
/// the event loop turns again, for the item owns the undo stack of its panel, which runs this step still.
void tellRefusal(const NodeGuiPtr& item, const std::string& why) {
    Dialogs::errorDialog(RenameNodeUndoRedoCommand::tr("Rename node").toStdString(), why);
    QTimer::singleShot(0, qApp, [keep = item] {});
}

}  // namespace

RenameNodeUndoRedoCommand::RenameNodeUndoRedoCommand(const NodeGuiPtr& node, const QString& oldName,
                                                     const QString& newName, QUndoCommand* parent)
    : QUndoCommand(parent), _node(node), _oldLabel(oldName.toStdString()), _newLabel(newName.toStdString()) {
    if (const NodePtr engineNode = node ? node->getNode() : nullptr) _oldScriptName = engineNode->getScriptName();
    setText(tr("Rename node"));
}

void RenameNodeUndoRedoCommand::renameGivingBackAdopted(Node& node, const std::string& scriptName) {
    // Those the last step adopted and that a script or the user changed since are theirs, and follow the node.
    std::vector<Adopted> unchanged;
    for (const Adopted& adopted : std::exchange(_adopted, {})) {
        const KnobIPtr knob = adopted.knob.lock();
        if (knob && knob->getExpression(adopted.dimension) == adopted.expression) unchanged.push_back(adopted);
    }
    const std::vector<std::pair<KnobIPtr, int>> before = node.getExpressionsNamingIt();
    node.setScriptName(scriptName);
    for (const Adopted& adopted : unchanged) {
        if (const KnobIPtr knob = adopted.knob.lock()) {
            knob->setExpression(adopted.dimension, adopted.expression, adopted.usesRetVariable, false);
        }
    }
    for (const auto& [knob, dimension] : node.getExpressionsNamingIt()) {
        if (std::find(before.begin(), before.end(), std::make_pair(knob, dimension)) != before.end()) continue;
        _adopted.push_back(
            {knob, dimension, knob->getExpression(dimension), knob->isExpressionUsingRetVariable(dimension)});
    }
}

void RenameNodeUndoRedoCommand::undo() {
    const NodeGuiPtr item = _node.lock();
    const NodePtr node = item ? item->getNode() : nullptr;
    if (!node) return;
    // Another name given since stays, and the redo leaves it too.
    if (node->getLabel() != _newLabel || node->getScriptName() != _newScriptName) {
        _undone = false;
        _skipRedo = true;
        return;
    }
    _undone = true;
    try {
        if (node->getScriptName() != _oldScriptName) renameGivingBackAdopted(*node, _oldScriptName);
    } catch (const std::exception& error) {
        // Another node took the old name meanwhile: the label still goes back, and the user learns why the name
        // does not.
        tellRefusal(item, error.what());
        if (!node->isActivated()) return;
    }
    node->setLabel(_oldLabel);
    _undoneScriptName = node->getScriptName();
    noteChange(*node);
}

void RenameNodeUndoRedoCommand::redo() {
    const NodeGuiPtr item = _node.lock();
    const NodePtr node = item ? item->getNode() : nullptr;
    if (!node) return;
    if (std::exchange(_skipRedo, false)) return;
    if (std::exchange(_undone, false) &&
        (node->getLabel() != _oldLabel || node->getScriptName() != _undoneScriptName)) {
        return;
    }
    // A refused name changes nothing: the label stays, the name field shows it again, and the stack drops this
    // command.
    const auto refuse = [&](const std::string& why) {
        setObsolete(true);
        if (DockablePanel* panel = item->getSettingsPanel()) panel->setName(QString::fromStdString(node->getLabel()));
        tellRefusal(item, why);
    };
    // A node without a label would be a blank box in the graph and a blank title in its panel.
    if (QString::fromStdString(_newLabel).trimmed().isEmpty()) {
        refuse(tr("A node's name cannot be empty.").toStdString());
        return;
    }
    // A group finds its output by the script name of its Output node, which therefore never changes: renaming that
    // node changes its label alone.
    const std::string scriptName =
        node->getPluginID() == kPluginIdOutput ? node->getScriptName() : scriptNameOfLabel(_newLabel);
    // The name as it stands, its script name included, is no change: the stack drops this command.
    if (node->getLabel() == _newLabel && (scriptName.empty() || scriptName == node->getScriptName())) {
        setObsolete(true);
        return;
    }
    try {
        if (!scriptName.empty() && scriptName != node->getScriptName()) {
            renameGivingBackAdopted(*node, scriptName);
        } else {
            _adopted.clear();
        }
    } catch (const std::exception& error) {
        refuse(error.what());
        return;
    }
    node->setLabel(_newLabel);
    _newScriptName = node->getScriptName();
    noteChange(*node);
}

}  // namespace Ombrix
