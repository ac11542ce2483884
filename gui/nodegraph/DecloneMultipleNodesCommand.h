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
    struct Declone {
        NodeWPtr node;
        NodeWPtr master;
        // Declone copies the master's expressions onto the clone: undo gives back those the clone had itself.
        std::vector<OwnExpression> expressions;
    };
    std::list<Declone> _nodes;
};

}  // namespace Ombrix
