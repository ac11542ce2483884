#pragma once

#include <QCoreApplication>
#include <QPointF>
#include <QUndoCommand>
#include <list>
#include <optional>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// Lays the given items out as trees: each node's first input straight above it, its other inputs to the left and
/// its masks to the right, the trees' highest leaves on one line. Undo and redo move a node only from where the step
/// left or found it. Main thread.
class RearrangeNodesCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(RearrangeNodesCommand)

public:
    explicit RearrangeNodesCommand(const NodesGuiList& nodes, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;
    /// Whether the layout puts any item elsewhere than where it stands.
    bool movesAnything() const;

private:
    struct RearrangedNode {
        NodeGuiPtr nodeItem;
        QPointF oldPos;
        QPointF newPos;
        /// Where the last redo put the item; none when it left the item where it stood.
        std::optional<QPointF> reached;
    };
    std::list<RearrangedNode> _nodes;
    bool _redone = false;
};

}  // namespace Ombrix
