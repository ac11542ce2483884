// Where a node's box stands and how large it is: the size its label and preview need, moves with their snapping to
// neighbours, the areas of a frame's title and corner, and the items placed around the box after it moves or resizes.

#include <QApplication>
#include <QFontMetrics>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLineF>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/threading/MainThread.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/nodegraph/NodeGuiPrivate.h"
#include "gui/widgets/GuiScale.h"

namespace Ombrix {

int NodeGui::widthForLabel() const {
    if (!isSizeAdjustable()) return 0;
    // A frame keeps its whole name in its title bar, and room for its corner beside it.
    if (hasNameFrame()) {
        const NodePtr node = getNode();
        const NodeGraph* graph = getDagGui();
        const QFontMetrics metrics(graph ? graph->viewport()->font() : QApplication::font());
        const int name = node ? metrics.horizontalAdvance(QString::fromStdString(node->getLabel())) : 0;
        return std::max(name + 2 * scaledX(5), hasResizeHandle() ? 2 * scaledX(20) : 0);
    }
    if (!_label) return 0;
    const int column = hasIconColumn() ? scaledX(20) + 2 * scaledX(2) : 0;
    return column + int(std::ceil(_label->size().width())) + 2 * scaledX(5);
}

int NodeGui::heightForContent() const {
    if (!isSizeAdjustable()) return 0;
    // The title bar, and the corner that resizes the frame under it rather than over it.
    if (hasNameFrame()) return getFrameNameHeight() + (hasResizeHandle() ? scaledY(20) : 0);
    int least = _label ? int(_label->size().height() * 1.2) : 0;
    if (previewShown()) least += scaledY(kPreviewHeight) + 10;
    if (hasIconColumn()) least = std::max(least, _pluginIcon.height() + _mergeIcon.height());
    return least;
}

void NodeGui::fitToLabel() {
    if (!isSizeAdjustable()) return;
    int requestedWidth = 0, requestedHeight = 0;
    {
        const std::lock_guard lock(_stateMutex);
        requestedWidth = _requestedWidth;
        requestedHeight = _requestedHeight;
    }
    if (requestedWidth <= 0) return;
    // A label that wraps onto more lines makes the box taller as well as wider: it never spills out of it.
    const int width = std::max(requestedWidth, widthForLabel());
    const int height = std::max({requestedHeight, heightForContent(), 1});
    const QSize before = getSize();
    if (width == before.width() && height == before.height()) return;
    prepareGeometryChange();
    {
        const std::lock_guard lock(_stateMutex);
        _width = width;
        _height = height;
    }
    resizeExtraContent(width, height, false);
    layoutAll();
    if (width != before.width()) Q_EMIT widthChanged();
    if (height != before.height()) Q_EMIT heightChanged();
    update();
}

QRectF NodeGui::boundingRect() const {
    const std::lock_guard lock(_stateMutex);
    return QRectF(0, 0, _width, _height);
}

QPainterPath NodeGui::shape() const {
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void NodeGui::getInitialSize(int* w, int* h) const {
    // The icon column, when there is an icon to show, widens the box.
    *w = scaledX(80) + (hasIconColumn() ? scaledX(20) + 2 * scaledX(2) : 0);
    *h = scaledY(30);
    // Tall enough for the plug-in's icon and a merge operator's stacked in the column.
    if (!_pluginIconPath.isEmpty() && !_mergeIcon.isNull()) *h = std::max(*h, scaledX(20) + _mergeIcon.height());
}

void NodeGui::adjustSizeToContent(int* w, int* h, bool /*adjustToTextSize*/) {
    getInitialSize(w, h);
}

QPointF NodeGui::getPos_mt_safe() const {
    const std::lock_guard lock(_stateMutex);
    return _position;
}

bool NodeGui::standsAt(const QPointF& pos) const {
    return QLineF(getPos_mt_safe(), pos).length() < 0.5;
}

void NodeGui::setPosition(double x, double y) {
    if (!isUsable(x) || !isUsable(y)) return;
    {
        const std::lock_guard lock(_stateMutex);
        _position = QPointF(x, y);
    }
    setPos(x, y);
    layoutAll();
    Q_EMIT positionChanged(int(x), int(y));
}

void NodeGui::raiseAboveOverlappedNodes() {
    if (!_graph || !isVisible() || hasNameFrame()) return;
    // A node moved onto others is drawn above them; backdrops stay below everything. The nodes of a graph share
    // one parent, so their boxes compare in its coordinates.
    const QRectF box(getPos_mt_safe(), QSizeF(getSize()));
    for (const NodeGuiPtr& other : _graph->getAllActiveNodes()) {
        if (other.get() == this || other->parentItem() != parentItem() || !other->isVisible() || other->hasNameFrame()) {
            continue;
        }
        if (box.intersects(QRectF(other->getPos_mt_safe(), QSizeF(other->getSize())))) other->stackBefore(this);
    }
}

void NodeGui::getPosition(double* x, double* y) const {
    const QPointF p = getPos_mt_safe();
    *x = p.x();
    *y = p.y();
}

void NodeGui::refreshPosition(double x, double y, bool skipMagnet, const QPointF& mouseScenePos) {
    // A node that the user drags alone comes above the nodes it lands on, whichever way the move ends.
    struct RaiseWhenDone {
        NodeGui* item;
        bool dragged;
        ~RaiseWhenDone() {
            if (dragged) item->raiseAboveOverlappedNodes();
        }
    } raise{this, !skipMagnet};
    const auto settings = appPTR ? appPTR->getCurrentSettings() : nullptr;
    if (skipMagnet || !settings || !settings->isSnapToNodeEnabled()) {
        setPosition(x, y);
        return;
    }
    const QSize size = getSize();
    const int hw = size.width() / 2, hh = size.height() / 2;
    double nx = x, ny = y;

    // A held snap lets go once the mouse has dragged 30 away from where it began.
    if (_snappedX || _snappedY) {
        if (_snappedX) {
            _snapDrag.rx() += x - _snapOrigin.x();
            if (std::abs(_snapDrag.x()) >= scaledX(30)) {
                _snappedX = false;
                _measureAfterReleaseX = true;
                _distanceAfterRelease.rx() = 0;
            }
        }
        if (_snappedY) {
            _snapDrag.ry() += y - _snapOrigin.y();
            if (std::abs(_snapDrag.y()) >= scaledY(30)) {
                _snappedY = false;
                _measureAfterReleaseY = true;
                _distanceAfterRelease.ry() = 0;
            }
        }
        if (!_snappedX && !_snappedY) {
            // Back under the mouse.
            QPointF p = mapToParent(mapFromScene(mouseScenePos));
            setPosition(p.x() - hw, p.y() - hh);
            return;
        }
        if (_snappedX && _snappedY) return;
        if (_snappedX) nx = getPos_mt_safe().x();
        if (_snappedY) ny = getPos_mt_safe().y();
    }
    // After a release, an axis snaps again only once the item is 20 away from where it let go.
    bool searching = true;
    if (_measureAfterReleaseX) {
        _distanceAfterRelease.rx() = nx - _snapOrigin.x();
        if (std::abs(_distanceAfterRelease.x()) > scaledX(20)) _measureAfterReleaseX = false;
        else searching = false;
    }
    if (_measureAfterReleaseY) {
        _distanceAfterRelease.ry() = ny - _snapOrigin.y();
        if (std::abs(_distanceAfterRelease.y()) > scaledY(20)) _measureAfterReleaseY = false;
        else searching = false;
    }
    if (!searching || (_snappedX && _snappedY)) {
        setPosition(nx, ny);
        return;
    }
    const QPointF middle(x + hw, y + hh);
    const auto tryNeighbour = [&](const NodeGuiPtr& other) {
        if (!other || other.get() == this || !other->isVisible()) return;
        const QSize otherSize = other->getSize();
        const QPointF centre = other->scenePos() + QPointF(otherSize.width() / 2, otherSize.height() / 2);
        const QPointF m = mapToParent(mapFromScene(centre));
        if (boundingRect().adjusted(-5, -5, 5, 5).contains(mapFromParent(m))) return;
        if (!_snappedX && m.x() >= middle.x() - scaledX(20) && m.x() <= middle.x() + scaledX(20)) {
            _snappedX = true;
            _snapDrag.rx() = 0;
            nx = m.x() - hw;
            _snapOrigin.rx() = nx;
        } else if (!_snappedY && m.y() >= middle.y() - scaledY(20) && m.y() <= middle.y() + scaledY(20)) {
            _snappedY = true;
            _snapDrag.ry() = 0;
            ny = m.y() - hh;
            _snapOrigin.ry() = ny;
        }
    };
    for (Edge* edge : _inputEdges) {
        if (edge) tryNeighbour(edge->getSource());
    }
    if (!(_snappedX && _snappedY)) {
        if (const NodePtr node = getNode()) {
            for (const NodeWPtr& output : node->getGuiOutputs()) {
                const NodePtr outputNode = output.lock();
                tryNeighbour(outputNode ? std::dynamic_pointer_cast<NodeGui>(outputNode->getNodeGui()) : nullptr);
            }
        }
    }
    setPosition(nx, ny);
}

void NodeGui::setSize(double width, double height) {
    if (!isUsable(width) || !isUsable(height)) return;
    resize(int(width), int(height));
}

void NodeGui::getSize(double* width, double* height) const {
    const QSize size = getSize();
    *width = size.width();
    *height = size.height();
}

QSize NodeGui::getSize() const {
    // What the item covers, which for a dot is its disc: snapping, placement and framing line up what is drawn.
    if (isMainThread()) {
        const QRectF box = boundingRect();
        return QSize(int(box.width()), int(box.height()));
    }
    const std::lock_guard lock(_stateMutex);
    return QSize(_width, _height);
}

void NodeGui::resize(int width, int height, bool forceResize, bool adjustToTextSize) {
    if (!isSizeAdjustable()) return;
    prepareGeometryChange();
    const QRectF before = boundingRect();
    // The box is never shorter than what it shows (`heightForContent`); the height asked is kept for when it needs
    // less.
    {
        const std::lock_guard lock(_stateMutex);
        _requestedWidth = std::max(width, 1);
        _requestedHeight = std::max(height, 1);
    }
    height = std::max(height, heightForContent());
    {
        const std::lock_guard lock(_stateMutex);
        _height = std::max(height, 1);
    }
    // A label wider than the box asked for widens it: the name is never cut.
    width = std::max(width, widthForLabel());
    {
        const std::lock_guard lock(_stateMutex);
        _width = std::max(width, 1);
    }
    resizeExtraContent(width, height, forceResize || adjustToTextSize);
    layoutAll();
    // The link arrows at the node join the centre of its box.
    const QRectF after = boundingRect();
    if (after.width() != before.width()) Q_EMIT widthChanged();
    if (after.height() != before.height()) Q_EMIT heightChanged();
    update();
}

int NodeGui::getFrameNameHeight() const {
    return scaledY(20);
}

namespace {

/// The bounding rectangle of `item`'s own rectangle in the scene, to the last bit as that of its polygon in the scene,
/// without making the polygon when the item is only moved: the graph takes it for every node at each zoom step.
QRectF sceneBox(const QGraphicsItem* item, const QRectF& rect) {
    const QTransform transform = item->sceneTransform();
    if (transform.type() > QTransform::TxTranslate) return item->mapToScene(rect).boundingRect();
    const QRectF r = rect.translated(transform.dx(), transform.dy());
    const double left = std::min(r.left(), r.left() + r.width()), right = std::max(r.left(), r.left() + r.width());
    const double top = std::min(r.top(), r.top() + r.height()), bottom = std::max(r.top(), r.top() + r.height());
    return QRectF(left, top, right - left, bottom - top);
}

}  // namespace

QRectF NodeGui::boundingRectWithEdges() const {
    QRectF box = sceneBox(this, boundingRect());
    for (Edge* edge : _inputEdges) {
        if (edge && edge->isVisible()) box = box.united(sceneBox(edge, edge->boundingRect()));
    }
    if (_outputEdge && _outputEdge->isVisible()) box = box.united(sceneBox(_outputEdge, _outputEdge->boundingRect()));
    return box;
}

bool NodeGui::isNearbyNameFrame(const QPointF& itemPos) const {
    if (!hasNameFrame()) return false;
    const QRectF box = boundingRect();
    return QRectF(box.x(), box.y(), box.width(), getFrameNameHeight()).contains(itemPos);
}

bool NodeGui::isNearbyResizeHandle(const QPointF& itemPos) const {
    if (!hasResizeHandle()) return false;
    const QRectF box = boundingRect();
    const double size = scaledX(20);
    return QRectF(box.right() - size, box.bottom() - size, size, size).contains(itemPos);
}

void NodeGui::setScale_ombrix(double scale) {
    setScale(scale);
    layoutAll();
}

void NodeGui::moveBelowPositionRecursively(const QRectF& rect) {
    const QRectF box = mapToScene(boundingRect()).boundingRect();
    if (!rect.intersects(box)) return;
    const QPointF p = getPos_mt_safe();
    const double dy = rect.bottom() - box.top() + scaledY(30);
    setPosition(p.x(), p.y() + dy);
    const NodePtr node = getNode();
    if (!node) return;
    const QRectF moved = mapToScene(boundingRect()).boundingRect();
    for (const NodeWPtr& output : node->getGuiOutputs()) {
        const NodePtr outputNode = output.lock();
        const auto item = outputNode ? std::dynamic_pointer_cast<NodeGui>(outputNode->getNodeGui()) : nullptr;
        if (item && item.get() != this) item->moveBelowPositionRecursively(moved);
    }
}

void NodeGui::moveAbovePositionRecursively(const QRectF& rect) {
    const QRectF box = mapToScene(boundingRect()).boundingRect();
    if (!rect.intersects(box)) return;
    const QPointF p = getPos_mt_safe();
    const double dy = box.bottom() - rect.top() + scaledY(30);
    setPosition(p.x(), p.y() - dy);
    const QRectF moved = mapToScene(boundingRect()).boundingRect();
    for (Edge* edge : std::vector<Edge*>(_inputEdges)) {
        const NodeGuiPtr source = edge ? edge->getSource() : nullptr;
        if (source && source.get() != this) source->moveAbovePositionRecursively(moved);
    }
}

void NodeGui::layoutAll() {
    const QRectF box = boundingRect();
    if (_stateIndicator) {
        const double m = scaledX(6);
        _stateIndicator->setRect(box.adjusted(-m, -m, m, m));
    }
    if (_persistentMessage) {
        const QRectF text = _persistentMessage->boundingRect();
        _persistentMessage->setPos((box.width() - text.width()) / 2., (box.height() - text.height()) / 2.);
    }
    for (Edge* edge : _inputEdges) {
        if (edge) edge->initLine();
    }
    spreadInputLabels();
    if (_outputEdge) _outputEdge->initLine();
    refreshOutputsEdges();
    if (std::any_of(_signAreas.begin(), _signAreas.end(), [](const auto* area) { return area; })) refreshSigns();
}

}  // namespace Ombrix
