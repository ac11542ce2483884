#pragma once

#include <QColor>
#include <QGraphicsLineItem>
#include <QPolygonF>
#include <memory>

#include "gui/GuiFwd.h"

namespace Ombrix {

class NodeGraphSimpleTextItem;

/// One connection of the graph: a line with an arrow head into its destination, the label of the input and a bend
/// point in its middle. An input edge belongs to one input of its destination item; an output edge leaves the
/// bottom of its source item. Main thread.
class Edge : public QGraphicsLineItem {
public:
    /// An input edge. Without `dest` (the graph's connection previews) it has no label.
    Edge(int inputNb, double angle, const NodeGuiPtr& dest, QGraphicsItem* parent);
    /// The output edge of `src`.
    Edge(const NodeGuiPtr& src, QGraphicsItem* parent);
    ~Edge() override;

    NodeGuiPtr getDest() const { return _dest.lock(); }
    NodeGuiPtr getSource() const { return _source.lock(); }
    bool hasSource() const { return getSource() != nullptr; }
    int getInputNumber() const { return _inputNumber; }
    bool isOutputEdge() const { return _outputEdge; }
    bool isBendPointVisible() const { return _bendPointVisible; }
    bool isMask() const { return _mask; }
    bool isDashed() const { return _dashed; }
    bool areOptionalInputsAutoHidden() const;
    bool computeVisibility(bool hovered) const;
    QPointF getMiddlePoint() const { return _middlePoint; }

    void setSource(const NodeGuiPtr& src);
    void setSourceAndDestination(const NodeGuiPtr& src, const NodeGuiPtr& dst);
    void setInputNumber(int inputNb) { _inputNumber = inputNb; }
    void setLabel(const QString& label);
    /// Where the label of an input with nothing connected is drawn, in scene coordinates; empty when the edge has a
    /// source or the label is not shown.
    QRectF freeInputLabelSceneRect() const;
    /// Moves that label up by `dy`, in scene coordinates.
    void raiseFreeInputLabel(double dy);
    /// Where the label of a connected input is drawn, in scene coordinates; empty when the edge has no source or the
    /// label is not shown.
    QRectF connectedInputLabelSceneRect() const;
    /// The direction of the line from its destination end towards its source, in scene coordinates, of length 1;
    /// null for a line of no length.
    QPointF sceneDirectionToSource() const;
    /// Moves that label by `distance` scene units along the line, towards the source.
    void slideConnectedInputLabel(double distance);
    void setDefaultColor(const QColor& color) { _defaultColor = color; }
    void setDashed(bool dashed) { _dashed = dashed; }
    void setUseHighlight(bool highlight);
    bool isHighlighted() const { return _useHighlight; }
    void setUseSelected(bool selected);
    void turnOnRenderingColor();
    void turnOffRenderingColor();
    /// Shows or hides the bend point; one shown where less than 50 units of line lie between the boxes stays hidden
    /// until a layout finds them far enough apart.
    void setBendPointVisible(bool visible);

    /// Lays the line out between the boxes of its items.
    void initLine();
    void refreshState(bool hovered);

    /// The far end (an input edge's source side) follows `pos`, in item coordinates.
    void dragSource(const QPointF& pos);
    /// The arrow's end (an output edge's destination side) follows `pos`.
    void dragDest(const QPointF& pos);
    bool isNearbyBendPoint(const QPointF& scenePos) const;

    /// The line, its head and its bend point, grown by the pen; computed without stroking a path, since the view
    /// asks for it for every edge at every redraw.
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    bool contains(const QPointF& point) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void createLabel();
    void makeArrowHead(const QPointF& tip, double size);

    bool _outputEdge;
    int _inputNumber;
    double _angle;
    NodeGraphSimpleTextItem* _labelItem = nullptr;
    QPolygonF _arrowHead;
    NodeGuiWPtr _dest;
    NodeGuiWPtr _source;
    QColor _defaultColor = Qt::black;
    QColor _renderingColor = QColor(243, 149, 0, 255);
    bool _useRenderingColor = false;
    bool _useHighlight = false;
    bool _useSelected = false;
    bool _dashed = false;
    bool _optional = false;
    bool _bendPointVisible = false;
    bool _bendPointAutoHidden = false;
    bool _rotoEdge = false;
    bool _mask = false;
    QPointF _middlePoint;
    /// Length of the line between the two boxes at the last layout; 0 where no line shows between them.
    double _betweenBoxes = 0;
};

/// The crossing of `line` with the sides of `box`, tried right, bottom, left, top; false when none.
bool intersectBox(const QLineF& line, const QRectF& box, QPointF* crossing);

}  // namespace Ombrix
