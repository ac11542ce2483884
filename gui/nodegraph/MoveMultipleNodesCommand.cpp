#include "gui/nodegraph/MoveMultipleNodesCommand.h"

#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

MoveMultipleNodesCommand::MoveMultipleNodesCommand(const NodesGuiList& nodes, double dx, double dy,
                                                   QUndoCommand* parent)
    : QUndoCommand(parent), _nodes(nodes.begin(), nodes.end()), _dx(dx), _dy(dy) {}

void MoveMultipleNodesCommand::move(double dx, double dy) {
    for (const NodeGuiWPtr& weak : _nodes) {
        if (const NodeGuiPtr item = weak.lock()) {
            const QPointF p = item->getPos_mt_safe();
            item->setPosition(p.x() + dx, p.y() + dy);
        }
    }
}

void MoveMultipleNodesCommand::undo() {
    move(-_dx, -_dy);
    setText(tr("Move nodes"));
}

void MoveMultipleNodesCommand::redo() {
    if (_firstRedoCalled) move(_dx, _dy);
    _firstRedoCalled = true;
    setText(tr("Move nodes"));
}

}  // namespace Ombrix
