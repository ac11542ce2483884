#pragma once

#include <QCoreApplication>
#include <QUndoCommand>
#include <list>
#include <string>
#include <vector>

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

    /// The expression a clone's parameter dimension held of its own while it followed its master.
    struct OwnExpression {
        KnobIWPtr knob;
        int dimension;
        std::string expression;
        bool hasRetVariable;
    };
    /// A parameter of the clone and a detached copy of the state it had of its own.
    struct OwnState {
        KnobIWPtr knob;
        KnobIPtr copy;
    };
    struct Declone {
        NodeWPtr node;
        NodeWPtr master;
        // Declone copies the master's expressions onto the clone: undo gives back those the clone had itself.
        std::vector<OwnExpression> expressions;
        // Whether the last redo cut this clone loose: one that a script had decloned already is left alone by undo.
        bool decloned = false;
        // The parameters with the master's values that the last redo gave them, and those that held another state
        // when the undo tied them to the master again: the redo gives these back rather than the master's values.
        std::vector<OwnState> left;
        std::vector<OwnState> ownStates;
    };
    std::list<Declone> _nodes;
};

}  // namespace Ombrix
