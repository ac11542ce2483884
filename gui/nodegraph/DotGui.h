#pragma once

#include "gui/nodegraph/NodeGui.h"

class QGraphicsEllipseItem;

namespace Ombrix {

/// The item of a dot: a small disc that passes its input through, to route connections. It cannot be resized and
/// shows its selection with a translucent halo. Main thread.
class DotGui : public NodeGui {
public:
    explicit DotGui(QGraphicsItem* parent = nullptr);

    QPainterPath shape() const override;
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void refreshStateIndicator() override;
    bool isSizeAdjustable() const override { return false; }
    bool supportsPreview() const override { return false; }
    bool drawsSigns() const override { return false; }
    void createGui() override;
    void applyBrush(const QColor& color) override;

private:
    QGraphicsEllipseItem* _diskShape = nullptr;
    QGraphicsEllipseItem* _selectionHalo = nullptr;
};

}  // namespace Ombrix
