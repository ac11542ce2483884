#pragma once

#include <QGraphicsObject>
#include <memory>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// A node's item in the node graph, which also holds the node's settings panel. Main thread.
class NodeGui : public QGraphicsObject, public std::enable_shared_from_this<NodeGui> {
    Q_OBJECT

public:
    NodeGui(NodeGraph* graph, const NodePtr& node, QGraphicsItem* parent = nullptr);
    ~NodeGui() override;

    NodePtr getNode() const { return _node.lock(); }
    NodeGraph* getDagGui() const { return _graph; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    NodeGraph* _graph;
    std::weak_ptr<Node> _node;
};

}  // namespace Ombrix
