#pragma once

#include <QCoreApplication>
#include <QUndoCommand>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// Records a drag of node items that the user already made (the first redo does nothing); undo moves them back by
/// the same distance. Items that are gone are skipped. Main thread.
class MoveMultipleNodesCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(MoveMultipleNodesCommand)

public:
    MoveMultipleNodesCommand(const NodesGuiList& nodes, double dx, double dy, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    void move(double dx, double dy);

    std::list<NodeGuiWPtr> _nodes;
    double _dx;
    double _dy;
    bool _firstRedoCalled = false;
};

}  // namespace Ombrix
