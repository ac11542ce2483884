/*
 * Decides what the graph's small scene items draw at the current zoom. Text and picture items pass
 * their height to worthDrawing, which maps it to view pixels and compares it with the item's own
 * minimum before the Qt base class paints. Both text constructors take their smoothing from the
 * preference through nodeGraphFont.
 */
#include "gui/nodegraph/NodeGraphTextItem.h"

#include <QGraphicsView>
#include <QPainter>
#include <QPen>
#include <cmath>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "gui/nodegraph/NodeGraph.h"

namespace Ombrix {

namespace {

/// The height on screen of `sceneHeight` scene units at the item, or a large value without a view.
double heightOnScreen(const NodeGraph* graph, const QGraphicsItem* item, double height) {
    // Without a graph the height passes every minimum used here, so the item is drawn.
    if (!graph) return 1e9;
    // Mapping through item and view counts both the item's scale and the zoom. View points are
    // whole pixels, so 3.5 pixels measures 3 or 4 depending on position.
    const QPointF top = graph->mapFromScene(item->mapToScene(QPointF(0, 0)));
    const QPointF bottom = graph->mapFromScene(item->mapToScene(QPointF(0, height)));
    return std::abs(bottom.y() - top.y());
}

/// Whether an item `height` scene units high is worth drawing: not into the navigator's picture of the graph, and
/// at least `minimum` pixels high on screen.
bool worthDrawing(const NodeGraph* graph, const QGraphicsItem* item, double height, double minimum) {
    if (graph && graph->isDoingNavigatorRender()) return false;
    return heightOnScreen(graph, item, height) >= minimum;
}

}  // namespace

QFont nodeGraphFont(QFont font) {
    font.setStyleStrategy(isNodeGraphAntiAliased() ? QFont::PreferDefault : QFont::NoAntialias);
    return font;
}

bool isNodeGraphAntiAliased() {
    // Smoothing stays on while there is no application object or settings to ask.
    if (!appPTR) return true;
    const auto settings = appPTR->getCurrentSettings();
    return !settings || settings->isNodeGraphAntiAliasingEnabled();
}

void NodeGraphRectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setPen(pen());
    painter->setBrush(brush());
    painter->drawRoundedRect(rect(), _cornerRadius, _cornerRadius);
}

NodeGraphTextItem::NodeGraphTextItem(NodeGraph* graph, QGraphicsItem* parent, bool alwaysDrawText)
    : QGraphicsTextItem(parent), _graph(graph), _alwaysDrawText(alwaysDrawText) {
    // The preference is read once, here; a font set later needs nodeGraphFont again.
    setFont(nodeGraphFont(font()));
}

void NodeGraphTextItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    // One line's height decides for the whole text: 15 units at zoom 0.2 gives 3 pixels, so
    // nothing is drawn. The flag also bypasses the navigator test.
    if (!_alwaysDrawText && !worthDrawing(_graph, this, QFontMetrics(font()).height(), 4)) return;
    QGraphicsTextItem::paint(painter, option, widget);
}

NodeGraphSimpleTextItem::NodeGraphSimpleTextItem(NodeGraph* graph, QGraphicsItem* parent, bool alwaysDrawText)
    : QGraphicsSimpleTextItem(parent), _graph(graph), _alwaysDrawText(alwaysDrawText) {
    setFont(nodeGraphFont(font()));
}

void NodeGraphSimpleTextItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    if (!_alwaysDrawText && !worthDrawing(_graph, this, QFontMetrics(font()).height(), 6)) return;
    QGraphicsSimpleTextItem::paint(painter, option, widget);
}

void NodeGraphPixmapItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    // Here the full picture height counts, and no flag overrides it.
    if (!worthDrawing(_graph, this, boundingRect().height(), 10)) return;
    QGraphicsPixmapItem::paint(painter, option, widget);
}

Navigator::Navigator() {
    QPen pen(QBrush(QColor(200, 200, 200)), 2);
    // As children, the lines move with the picture and are deleted with it.
    leftEdge = new QGraphicsLineItem(this);
    bottomEdge = new QGraphicsLineItem(this);
    rightEdge = new QGraphicsLineItem(this);
    topEdge = new QGraphicsLineItem(this);
    for (QGraphicsLineItem* line : {leftEdge, bottomEdge, rightEdge, topEdge}) line->setPen(pen);
}

}  // namespace Ombrix
