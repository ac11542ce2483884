#pragma once

#include <QCoreApplication>
#include <QPointF>
#include <QUndoCommand>

#include <map>
#include <optional>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// Records a drag of node items that the user already made (the first redo does nothing); undo moves them back by
/// the same distance. An item given the place where it stood before the drag, and still standing where the drag left
/// it, goes back to that place exactly, and the redo to where the drag left it, so that steps undone and redone many
/// times add up no rounding. Items that are gone are skipped. Main thread.
class MoveMultipleNodesCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(MoveMultipleNodesCommand)

public:
    MoveMultipleNodesCommand(const NodesGuiList& nodes, double dx, double dy, QUndoCommand* parent = nullptr,
                             const std::map<NodeGuiPtr, QPointF>& startedAt = {});
    void undo() override;
    void redo() override;

private:
    void move(double dx, double dy, bool back);

    struct Moved {
        NodeGuiWPtr item;
        /// Where it stood before the drag and where the drag left it, when known.
        std::optional<std::pair<QPointF, QPointF>> ends;
    };
    std::list<Moved> _nodes;
    double _dx;
    double _dy;
    bool _firstRedoCalled = false;
};

}  // namespace Ombrix
