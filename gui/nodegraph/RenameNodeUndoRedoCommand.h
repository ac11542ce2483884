#pragma once

#include <QCoreApplication>
#include <QString>
#include <QUndoCommand>
#include <string>
#include <vector>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// Gives a node a new label, and the script name made from it; undo gives back both the old label and the old
/// script name. A script name the node refuses changes nothing: the user sees why and the command goes obsolete,
/// so that the stack keeps no rename that did not happen. Undo and redo leave a node that was renamed since (by a
/// script, or on another stack) with that name. An expression that only the new name let read the node names no node
/// again after the undo, and one that only the old name let read it none again after the redo. Main thread.
class RenameNodeUndoRedoCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(RenameNodeUndoRedoCommand)

public:
    RenameNodeUndoRedoCommand(const NodeGuiPtr& node, const QString& oldName, const QString& newName,
                              QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    /// Gives the node the script name, with the expressions that the step before adopted as they stood, and notes
    /// those that this name adopts.
    void renameGivingBackAdopted(Node& node, const std::string& scriptName);

    NodeGuiWPtr _node;
    std::string _oldLabel;
    std::string _oldScriptName;
    std::string _newLabel;
    /// The script names that the last redo and the last undo left.
    std::string _newScriptName;
    std::string _undoneScriptName;
    bool _undone = false;
    /// The last undo left the node as it was: the redo that follows does too.
    bool _skipRedo = false;
    /// Expressions that named no node until the last redo or undo gave this one their name, as they stood: the step
    /// that follows gives them back, rather than have them follow the node to its other name.
    struct Adopted {
        KnobIWPtr knob;
        int dimension;
        std::string expression;
        bool usesRetVariable;
    };
    std::vector<Adopted> _adopted;
};

}  // namespace Ombrix
