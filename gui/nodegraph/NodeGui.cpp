#include "gui/nodegraph/NodeGui.h"

#include <QPainter>

namespace Ombrix {

NodeGui::NodeGui(NodeGraph* graph, const NodePtr& node, QGraphicsItem* parent)
    : QGraphicsObject(parent), _graph(graph), _node(node) {}

NodeGui::~NodeGui() = default;

QRectF NodeGui::boundingRect() const {
    return QRectF(0, 0, 80, 30);
}

void NodeGui::paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/) {
    painter->drawRect(boundingRect());
}

}  // namespace Ombrix
