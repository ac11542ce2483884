/*
 * Shows a dot through two child ellipses, a disc and a selection halo, which paint themselves, so
 * paint is empty. Until createGui has built them, the geometry falls back to NodeGui and the
 * colour and selection updates do nothing.
 */
#include "gui/nodegraph/DotGui.h"

#include <QBrush>
#include <QGraphicsEllipseItem>
#include <QPainterPath>
#include <QPen>

#include "gui/widgets/GuiScale.h"

namespace Ombrix {

DotGui::DotGui(QGraphicsItem* parent) : NodeGui(parent) {}

void DotGui::createGui() {
    setZValue(getBaseZValue());
    const int d = int(logicalDPIRatioX() * 15);
    _diskShape = new QGraphicsEllipseItem(0, 0, d, d, this);
    _diskShape->setZValue(getBaseZValue());
    // Margin of the halo on each side: at a ratio of 1 the disc is 15 wide and the halo 25, from
    // -5 to 20.
    const int m = int(logicalDPIRatioX() * 5);
    _selectionHalo = new QGraphicsEllipseItem(-m, -m, d + 2 * m, d + 2 * m, this);
    _selectionHalo->setPen(Qt::NoPen);
    _selectionHalo->hide();
    // Comes after the disc is created, as applyBrush ignores the colour without it.
    applyBrush(getCurrentColor());
}

QRectF DotGui::boundingRect() const {
    if (!_diskShape) return NodeGui::boundingRect();
    const QRectF disc = _diskShape->boundingRect();
    // Scales about the disc's centre, not the origin: at scale 2 a box 16 wide becomes 32 wide
    // around the same centre.
    QTransform t;
    t.translate(disc.center().x(), disc.center().y());
    t.scale(scale(), scale());
    t.translate(-disc.center().x(), -disc.center().y());
    return t.mapRect(disc);
}

QPainterPath DotGui::shape() const {
    return _diskShape ? _diskShape->shape() : NodeGui::shape();
}

void DotGui::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

void DotGui::applyBrush(const QColor& color) {
    if (_diskShape) _diskShape->setBrush(color);
}

void DotGui::refreshStateIndicator() {
    if (!_selectionHalo) return;
    // The halo draws itself again when it changes; the dot draws nothing of its own.
    if (getIsSelected()) {
        _selectionHalo->setBrush(QColor(255, 255, 255, 128));
        _selectionHalo->show();
    } else {
        _selectionHalo->hide();
    }
}


}  // namespace Ombrix
