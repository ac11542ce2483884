/*
 * Keeps one colour and paints it on Qt's next paint event, which setColor requests.
 */
#include "gui/viewer/VerticalColorBar.h"

#include <QPainter>
#include <QPen>

namespace Ombrix {

VerticalColorBar::VerticalColorBar(QWidget* parent) : QWidget(parent) { setFixedWidth(2); }

void VerticalColorBar::setColor(const QColor& color) {
    _color = color;
    update();
}

void VerticalColorBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QPen pen;
    pen.setCapStyle(Qt::FlatCap);
    pen.setWidth(2);
    pen.setColor(_color);
    painter.setPen(pen);
    // Centred on x = 1, the two-pixel pen fills columns 0 and 1; a square cap would eat into the
    // end gaps.
    painter.drawLine(1, 2, 1, height() - 2);
}

}  // namespace Ombrix
