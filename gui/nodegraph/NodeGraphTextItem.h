#pragma once

#include <QFont>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>

#include "gui/GuiFwd.h"

namespace Ombrix {

// The scene items with which node items, edges and backdrops draw boxes, texts and pictures. Texts and pictures
// skip painting when they would be too small to read on screen, and while the graph renders its navigator picture.

/// A rectangle drawn with rounded corners.
class NodeGraphRectItem : public QGraphicsRectItem {
public:
    NodeGraphRectItem(QGraphicsItem* parent, int cornerRadius) : QGraphicsRectItem(parent), _cornerRadius(cornerRadius) {}
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    int _cornerRadius;
};

/// Rich text; not drawn when a line of its font is under 4 pixels high on screen, unless `alwaysDrawText`.
class NodeGraphTextItem : public QGraphicsTextItem {
public:
    NodeGraphTextItem(NodeGraph* graph, QGraphicsItem* parent, bool alwaysDrawText = false);
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    NodeGraph* _graph;
    bool _alwaysDrawText;
};

/// Plain text; the same rule with 6 pixels.
class NodeGraphSimpleTextItem : public QGraphicsSimpleTextItem {
public:
    NodeGraphSimpleTextItem(NodeGraph* graph, QGraphicsItem* parent, bool alwaysDrawText = false);
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    NodeGraph* _graph;
    bool _alwaysDrawText;
};

/// A picture; not drawn when it is under 10 pixels high on screen.
class NodeGraphPixmapItem : public QGraphicsPixmapItem {
public:
    NodeGraphPixmapItem(NodeGraph* graph, QGraphicsItem* parent) : QGraphicsPixmapItem(parent), _graph(graph) {}
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    NodeGraph* _graph;
};

/// The overview picture of the whole graph in the bottom-right corner, framed by four lines.
class Navigator : public QGraphicsPixmapItem {
public:
    Navigator();
    QGraphicsLineItem* leftEdge;
    QGraphicsLineItem* bottomEdge;
    QGraphicsLineItem* rightEdge;
    QGraphicsLineItem* topEdge;
};

/// Whether the node graph draws with anti-aliasing (the "antiAliasing" preference).
bool isNodeGraphAntiAliased();
/// `font` smoothed or not as that preference says.
QFont nodeGraphFont(QFont font);

}  // namespace Ombrix
