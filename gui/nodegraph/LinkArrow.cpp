/*
 * Draws a line between two node items with an arrow head on it, and keeps both in step with the
 * items. Geometry is worked out when either item signals a move, resize or rescale, and painting
 * only reads the stored line and head polygon. The items are held weakly, so each refresh locks
 * them again.
 */
#include "gui/nodegraph/LinkArrow.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/NodeGraphTextItem.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

LinkArrow::LinkArrow(const NodeGuiPtr& master, const NodeGuiPtr& slave, QGraphicsItem* parent)
    : QGraphicsLineItem(parent), _master(master), _slave(slave) {
    // It joins the centres of the two boxes, wherever they move and however they are resized or magnified.
    for (const NodeGuiPtr& end : {master, slave}) {
        connect(end.get(), &NodeGui::positionChanged, this, &LinkArrow::refreshPosition);
        connect(end.get(), &QGraphicsObject::widthChanged, this, &LinkArrow::refreshPosition);
        connect(end.get(), &QGraphicsObject::heightChanged, this, &LinkArrow::refreshPosition);
        connect(end.get(), &QGraphicsObject::scaleChanged, this, &LinkArrow::refreshPosition);
    }
    refreshPosition();
    setZValue(master->zValue() - 5);
}

LinkArrow::~LinkArrow() = default;

void LinkArrow::refreshPosition() {
    const NodeGuiPtr slave = getSlave();
    const NodeGuiPtr master = getMaster();
    const auto boxOf = [this](const NodeGuiPtr& item) {
        // An item that is gone counts as an empty box at this arrow's own origin.
        return item ? mapFromItem(item.get(), item->boundingRect()).boundingRect() : QRectF(0, 0, 0, 0);
    };
    const QRectF slaveBox = boxOf(slave);
    const QRectF masterBox = boxOf(master);
    prepareGeometryChange();
    setLine(QLineF(slaveBox.center(), masterBox.center()));
    QPointF p1, p2;
    if (!intersectBox(line(), slaveBox, &p1) || !intersectBox(line(), masterBox, &p2)) return;
    // The floor keeps the division below defined when the two centres coincide.
    const double length = std::max(line().length(), 0.1);
    double a = std::acos(std::clamp((line().x2() - line().x1()) / length, -1., 1.));
    // acos covers only 0 to pi, so a line going up is mirrored: dx 0, dy -10 gives pi/2, then
    // 3pi/2.
    if (line().y2() - line().y1() < 0) a = 2 * M_PI - a;
    const double size = 10. * scale();
    const QPointF tip = (p1 + p2) / 2.;
    _arrowHead.clear();
    // The angle runs from slave to master, so both wings lie on the master's side and the tip
    // points at the slave. With angle 0 and size 10, they sit about 9.8 along and 2.1 to either
    // side.
    _arrowHead << tip << tip + size * QPointF(std::cos(a + M_PI / 15.), std::sin(a + M_PI / 15.))
               << tip + size * QPointF(std::cos(a - M_PI / 15.), std::sin(a - M_PI / 15.));
    update();
}

void LinkArrow::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (!isNodeGraphAntiAliased()) painter->setRenderHint(QPainter::Antialiasing, false);
    QPen pen = this->pen();
    pen.setColor(_lineColor);
    pen.setWidth(_lineWidth);
    painter->setPen(pen);
    painter->drawLine(line());
    pen.setStyle(Qt::SolidLine);
    painter->setPen(pen);
    QPainterPath head;
    head.addPolygon(_arrowHead);
    head.closeSubpath();
    painter->fillPath(head, _arrowHeadColor);
}

}  // namespace Ombrix
