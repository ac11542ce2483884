#pragma once

#include <QColor>
#include <QGraphicsLineItem>
#include <QObject>
#include <QPolygonF>
#include <memory>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// A dependency between two node items that is not an image connection: a clone of its master, or parameters
/// linked or referred to by expression. A line between the two items with a filled head halfway along its visible
/// part, pointing from the master to the slave. It follows both items as they move. Main thread.
class LinkArrow : public QObject, public QGraphicsLineItem {
    Q_OBJECT

public:
    LinkArrow(const NodeGuiPtr& master, const NodeGuiPtr& slave, QGraphicsItem* parent);
    ~LinkArrow() override;

    NodeGuiPtr getMaster() const { return _master.lock(); }
    NodeGuiPtr getSlave() const { return _slave.lock(); }

    void setColor(const QColor& color) { _lineColor = color; }
    void setArrowHeadColor(const QColor& color) { _arrowHeadColor = color; }
    void setWidth(int width) { _lineWidth = width; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public Q_SLOTS:
    void refreshPosition();

private:
    NodeGuiWPtr _master;
    NodeGuiWPtr _slave;
    QPolygonF _arrowHead;
    QColor _lineColor = Qt::black;
    QColor _arrowHeadColor = Qt::white;
    int _lineWidth = 1;
};

}  // namespace Ombrix
