/*
 * Shifts node items to and fro for the undo stack, both steps sharing one helper that is given a
 * signed distance and a direction.
 */
#include "gui/nodegraph/MoveMultipleNodesCommand.h"

#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

MoveMultipleNodesCommand::MoveMultipleNodesCommand(const NodesGuiList& nodes, double dx, double dy,
                                                   QUndoCommand* parent, const std::map<NodeGuiPtr, QPointF>& startedAt)
    : QUndoCommand(parent), _dx(dx), _dy(dy) {
    for (const NodeGuiPtr& item : nodes) {
        Moved moved{item, std::nullopt};
        const auto start = item ? startedAt.find(item) : startedAt.end();
        // The end is read here, so the command must be built after the drag and before anything
        // else moves the item.
        if (start != startedAt.end()) moved.ends = std::make_pair(start->second, item->getPos_mt_safe());
        _nodes.push_back(std::move(moved));
    }
}

void MoveMultipleNodesCommand::move(double dx, double dy, bool back) {
    for (const Moved& moved : _nodes) {
        if (const NodeGuiPtr item = moved.item.lock()) {
            const QPointF p = item->getPos_mt_safe();
            // An item that something else moved since keeps that move: it goes by the distance only.
            const QPointF from = !moved.ends ? QPointF() : back ? moved.ends->second : moved.ends->first;
            // QPointF's own == is fuzzy and would miss a tiny later move. By distance alone, 0.1
            // moved by 0.2 and back gives 0.10000000000000003.
            if (moved.ends && p.x() == from.x() && p.y() == from.y()) {
                const QPointF to = back ? moved.ends->first : moved.ends->second;
                item->setPosition(to.x(), to.y());
            } else {
                item->setPosition(p.x() + dx, p.y() + dy);
            }
        }
    }
}

void MoveMultipleNodesCommand::undo() {
    move(-_dx, -_dy, true);
    setText(tr("Move nodes"));
}

void MoveMultipleNodesCommand::redo() {
    // QUndoStack::push() calls redo() at once; moving then would double the drag.
    if (_firstRedoCalled) move(_dx, _dy, false);
    _firstRedoCalled = true;
    setText(tr("Move nodes"));
}

}  // namespace Ombrix
