#include "gui/nodegraph/Edge.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGraphTextItem.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/widgets/GuiScale.h"

namespace Ombrix {

namespace {

constexpr double kBarbAngle = M_PI / 15.;

QRectF boxOf(const QGraphicsItem* self, const NodeGuiPtr& item) {
    return self->mapFromItem(item.get(), item->boundingRect()).boundingRect();
}

/// The direction from p1 towards p2 in scene orientation, in radians.
double directionOf(const QLineF& line) {
    const double length = std::max(line.length(), 0.1);
    double a = std::acos(std::clamp((line.x2() - line.x1()) / length, -1., 1.));
    if (line.y2() - line.y1() < 0) a = 2 * M_PI - a;
    return a;
}

/// How far `label` must move along x to leave `line` on its right (`leftOfLine`) or on its left, by 2 units; 0 when
/// the part of the line within the label's height already lies there.
double sidewaysClearance(const QLineF& line, const QRectF& label, bool leftOfLine) {
    double t0 = 0, t1 = 1;
    const double dy = line.dy();
    if (std::abs(dy) < 1e-9) {
        if (line.y1() < label.top() || line.y1() > label.bottom()) return 0;
    } else {
        const double ta = (label.top() - line.y1()) / dy, tb = (label.bottom() - line.y1()) / dy;
        t0 = std::max(t0, std::min(ta, tb));
        t1 = std::min(t1, std::max(ta, tb));
        if (t0 > t1) return 0;
    }
    const double xa = line.pointAt(t0).x(), xb = line.pointAt(t1).x();
    constexpr double kGap = 2;
    if (leftOfLine) return std::min(0., std::min(xa, xb) - kGap - label.right());
    return std::max(0., std::max(xa, xb) + kGap - label.left());
}

}  // namespace

bool intersectBox(const QLineF& line, const QRectF& box, QPointF* crossing) {
    const QLineF sides[] = {QLineF(box.topRight(), box.bottomRight()), QLineF(box.bottomRight(), box.bottomLeft()),
                            QLineF(box.bottomLeft(), box.topLeft()), QLineF(box.topLeft(), box.topRight())};
    for (const QLineF& side : sides) {
        if (line.intersects(side, crossing) == QLineF::BoundedIntersection) return true;
    }
    return false;
}

Edge::Edge(int inputNb, double angle, const NodeGuiPtr& dest, QGraphicsItem* parent)
    : QGraphicsLineItem(parent), _outputEdge(inputNb == -1), _inputNumber(inputNb), _angle(angle), _dest(dest) {
    setPen(QPen(QBrush(Qt::black), 2., Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    setAcceptedMouseButtons(Qt::LeftButton);
    setZValue(15);
    if (dest) {
        createLabel();
        initLine();
        refreshState(false);
    }
}

Edge::Edge(const NodeGuiPtr& src, QGraphicsItem* parent)
    : QGraphicsLineItem(parent), _outputEdge(true), _inputNumber(-1), _angle(M_PI / 2.), _source(src) {
    setPen(QPen(QBrush(Qt::black), 2., Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    setAcceptedMouseButtons(Qt::LeftButton);
    initLine();
    setZValue(15);
}

Edge::~Edge() {
    if (const NodeGuiPtr dest = getDest()) dest->markInputNull(this);
}

void Edge::createLabel() {
    const NodeGuiPtr dest = getDest();
    if (_inputNumber == -1 || !dest) return;
    const NodePtr node = dest->getNode();
    // Given its text before it enters the scene: an item sized there from no extent reports a change of the whole
    // scene.
    _labelItem = new NodeGraphSimpleTextItem(dest->getDagGui(), nullptr, false);
    if (node) {
        try {
            _labelItem->setText(QString::fromStdString(node->getInputLabel(_inputNumber)));
        } catch (const std::exception&) {
        }
    }
    double r = 0.78, g = 0.78, b = 0.78;
    if (appPTR && appPTR->getCurrentSettings()) appPTR->getCurrentSettings()->getTextColor(&r, &g, &b);
    QColor color;
    color.setRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.), 1.);
    _labelItem->setBrush(color);
    _labelItem->setParentItem(this);
}

bool Edge::areOptionalInputsAutoHidden() const {
    const NodeGuiPtr dest = getDest();
    NodeGraph* graph = dest ? dest->getDagGui() : nullptr;
    return graph && graph->areOptionalInputsAutoHidden();
}

void Edge::setSource(const NodeGuiPtr& src) {
    _source = src;
    initLine();
    refreshState(false);
}

void Edge::setSourceAndDestination(const NodeGuiPtr& src, const NodeGuiPtr& dst) {
    _source = src;
    _dest = dst;
    if (_labelItem) {
        const NodePtr node = dst ? dst->getNode() : nullptr;
        if (node) {
            try {
                _labelItem->setText(QString::fromStdString(node->getInputLabel(_inputNumber)));
            } catch (const std::exception&) {
            }
        }
    } else {
        createLabel();
    }
    refreshState(false);
    initLine();
}

void Edge::setLabel(const QString& label) {
    if (_labelItem) _labelItem->setText(label);
}

QRectF Edge::freeInputLabelSceneRect() const {
    if (!_labelItem || hasSource() || !isVisible() || !_labelItem->isVisible() || _labelItem->text().isEmpty()) {
        return QRectF();
    }
    return _labelItem->sceneBoundingRect();
}

void Edge::raiseFreeInputLabel(double dy) {
    if (!_labelItem) return;
    _labelItem->setPos(_labelItem->pos() + mapFromScene(QPointF(0, -dy)) - mapFromScene(QPointF(0, 0)));
}

QRectF Edge::connectedInputLabelSceneRect() const {
    if (!_labelItem || !hasSource() || !isVisible() || !_labelItem->isVisible() || _labelItem->text().isEmpty()) {
        return QRectF();
    }
    return _labelItem->sceneBoundingRect();
}

QPointF Edge::sceneDirectionToSource() const {
    const QLineF inScene(mapToScene(line().p1()), mapToScene(line().p2()));
    const double length = inScene.length();
    if (length <= 0) return QPointF();
    return (inScene.p2() - inScene.p1()) / length;
}

void Edge::slideConnectedInputLabel(double distance) {
    if (!_labelItem) return;
    const QPointF by = distance * sceneDirectionToSource();
    _labelItem->setPos(_labelItem->pos() + mapFromScene(by) - mapFromScene(QPointF(0, 0)));
}

// The node items set these flags at each refresh of their render states: an edge draws itself again only when its
// look changes.
void Edge::setUseHighlight(bool highlight) {
    if (_useHighlight == highlight) return;
    _useHighlight = highlight;
    update();
}

void Edge::setUseSelected(bool selected) {
    if (_useSelected == selected) return;
    _useSelected = selected;
    update();
}

void Edge::turnOnRenderingColor() {
    if (_useRenderingColor) return;
    _useRenderingColor = true;
    update();
}

void Edge::turnOffRenderingColor() {
    if (!_useRenderingColor) return;
    _useRenderingColor = false;
    update();
}

void Edge::setBendPointVisible(bool visible) {
    // The point needs 50 units of line between the two boxes, the rule of every layout: on a shorter stretch it
    // waits, hidden, for the boxes to move apart.
    const bool fits = _betweenBoxes >= 50;
    _bendPointVisible = visible && fits;
    _bendPointAutoHidden = visible && !fits;
    update();
}

void Edge::makeArrowHead(const QPointF& tip, double size) {
    const double a = directionOf(line());
    _arrowHead.clear();
    _arrowHead << tip << tip + size * QPointF(std::cos(a + kBarbAngle), std::sin(a + kBarbAngle))
               << tip + size * QPointF(std::cos(a - kBarbAngle), std::sin(a - kBarbAngle));
}

void Edge::initLine() {
    const NodeGuiPtr source = getSource();
    const NodeGuiPtr dest = getDest();
    if (!source && !dest) return;
    prepareGeometryChange();
    _betweenBoxes = 0;
    const double scale = this->scale();
    const QRectF sourceBox = source ? boxOf(this, source) : QRectF(0, 0, 1, 1);
    const QRectF destBox = dest ? boxOf(this, dest) : QRectF(0, 0, 1, 1);
    const int w = source ? int(sourceBox.width()) : -1;
    const int h = source ? int(sourceBox.height()) : -1;
    const QPointF anchor = dest ? destBox.center() : QPointF(sourceBox.x() + w / 2., sourceBox.y() + h + 10);
    QLineF current;
    if (source && dest) {
        current = QLineF(anchor, sourceBox.center());
    } else if (source) {
        current = QLineF(anchor, QPointF(sourceBox.x() + w / 2., sourceBox.y() + h / 2.));
    } else {
        current = QLineF(anchor, anchor + 100000. * scale * QPointF(std::cos(_angle), -std::sin(_angle)));
    }
    bool destCrossed = false;
    QPointF p;
    if (dest && intersectBox(current, destBox, &p)) {
        current.setP1(p);
        destCrossed = true;
    }
    setLine(current);
    bool large = false;
    if (source && dest && !destCrossed && _labelItem) {
        // The source's centre lies in the destination's box: no line shows between them to carry the label.
        _labelItem->setVisible(false);
    }
    // Boxes that overlap leave no line between them for the bend point, nor does a free input: the point would stand
    // where the last layout put it, beside nodes it no longer joins. It waits, hidden, as on a line too short for it.
    const auto hideBendPointWithoutLine = [this] {
        if (!_bendPointVisible) return;
        _bendPointVisible = false;
        _bendPointAutoHidden = true;
    };
    if (source && dest && !destCrossed) hideBendPointWithoutLine();
    if (source && dest && destCrossed) {
        large = true;
        QPointF q;
        if (!intersectBox(current, sourceBox, &q)) {
            // Overlapping boxes cover the whole line; a label left where the last layout put it would float beside
            // nodes it no longer names.
            if (_labelItem) _labelItem->setVisible(false);
            hideBendPointWithoutLine();
        } else {
            _middlePoint = (p + q) / 2.;
            const double length = QLineF(q, p).length();
            _betweenBoxes = length;
            if (length < 50 && _bendPointVisible) {
                _bendPointVisible = false;
                _bendPointAutoHidden = true;
            } else if (length >= 50 && _bendPointAutoHidden) {
                _bendPointVisible = true;
                _bendPointAutoHidden = false;
            }
            if (_labelItem) {
                // Beside the line rather than on it: to its right where it runs up and down, above it where it runs
                // across; on its other side where one of the two boxes, drawn above the connection, would cover
                // it. A label that neither side leaves readable hides, as on a line too short for it.
                const QSizeF size = _labelItem->boundingRect().size();
                const QLineF between(q, p);
                const bool upright = std::abs(between.dy()) >= std::abs(between.dx());
                const auto besideLine = [&](bool otherSide) {
                    QPointF at = _middlePoint + QPointF(-5, -10);
                    if (upright) {
                        if (otherSide) at.setX(_middlePoint.x() + 5 - size.width());
                        return at + QPointF(sidewaysClearance(between, QRectF(at, size), otherSide), 0);
                    }
                    if (otherSide) at.setY(_middlePoint.y() + 10 - size.height());
                    const QLineF across(between.y1(), between.x1(), between.y2(), between.x2());
                    const QRectF turned(at.y(), at.x(), size.height(), size.width());
                    return at + QPointF(0, sidewaysClearance(across, turned, !otherSide));
                };
                const auto uncovered = [&](const QPointF& at) {
                    const QRectF label(at, size);
                    return !label.intersects(sourceBox) && !label.intersects(destBox);
                };
                QPointF at = besideLine(false);
                bool readable = uncovered(at);
                if (!readable && uncovered(besideLine(true))) {
                    at = besideLine(true);
                    readable = true;
                }
                _labelItem->setPos(at);
                const QFontMetrics metrics(_labelItem->font());
                _labelItem->setVisible(readable && length >= 2 * metrics.height() &&
                                       length >= metrics.horizontalAdvance(_labelItem->text()));
            }
        }
    } else if (dest && !source) {
        hideBendPointWithoutLine();
        // The line already starts where it leaves the box. Crossing the box again from that point can miss it by a
        // rounding (a side running through a whole coordinate, say), which left the arrow a hundred thousand units
        // long; a box too small to be crossed at all has its arrow start at its centre.
        const QPointF r = destCrossed ? p : anchor;
        int arrowLength = 30;
        if (appPTR && appPTR->getCurrentSettings()) {
            arrowLength = appPTR->getCurrentSettings()->getDisconnectedArrowLength();
        }
        double length = int(logicalDPIRatioY() * arrowLength) + QLineF(anchor, r).length();
        length *= scale;
        const QPointF end = anchor + length * QPointF(std::cos(_angle), -std::sin(_angle));
        current = QLineF(anchor, end);
        setLine(current);
        if (_labelItem) {
            const double c = std::cos(_angle);
            const double dx = c < 0 ? -QFontMetrics(_labelItem->font()).horizontalAdvance(_labelItem->text())
                                    : (c > 0.01 ? 10. : 5.);
            const QPointF at = (end + r) / 2. + QPointF(dx, -20);
            // An arrow that leans runs on sideways past its middle, through the label set beside it: the label
            // moves away from the arrow just far enough to be read.
            const QRectF label(at, _labelItem->boundingRect().size());
            _labelItem->setPos(at + QPointF(sidewaysClearance(QLineF(anchor, end), label, c < 0), 0));
            // A free input always names itself; a connection too short or covered may have hidden its label.
            _labelItem->setVisible(true);
        }
    }
    const QPointF tip = destCrossed ? p + 3. * scale * QPointF(std::cos(directionOf(line())),
                                                                std::sin(directionOf(line())))
                                    : anchor;
    const double size = (large ? int(logicalDPIRatioX() * 14) : int(logicalDPIRatioX() * 10)) * scale;
    makeArrowHead(tip, size);
    update();
}

void Edge::refreshState(bool hovered) {
    const NodeGuiPtr dest = getDest();
    const NodePtr node = dest ? dest->getNode() : nullptr;
    const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
    if (!effect) return;
    _rotoEdge = effect->isInputRotoBrush(_inputNumber);
    _mask = effect->isInputMask(_inputNumber);
    if (_mask) {
        _optional = _dashed = true;
    } else {
        _optional = effect->isInputOptional(_inputNumber);
    }
    const bool visible = computeVisibility(hovered);
    if (visible != isVisible()) setVisible(visible);
}

bool Edge::computeVisibility(bool hovered) const {
    const NodeGuiPtr dest = getDest();
    const NodePtr node = dest ? dest->getNode() : nullptr;
    const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
    // The edges of a box that is not shown (a deleted node, an instance of a multi-instance) are not shown either.
    if (!effect || !dest->isVisible()) return false;
    try {
        if (!node->isInputVisible(_inputNumber)) return false;
    } catch (const std::exception&) {
        return false;
    }
    if (node->getHideInputsKnobValue()) return _outputEdge;
    if (_rotoEdge) return _outputEdge;
    if (_outputEdge) return true;
    if (dynamic_cast<ViewerInstance*>(effect.get()) || hovered || dest->getIsSelected() ||
        !areOptionalInputsAutoHidden()) {
        return true;
    }
    if (_optional && !hasSource()) return false;
    return !effect->isReader();
}

void Edge::dragSource(const QPointF& pos) {
    prepareGeometryChange();
    setLine(QLineF(line().p1(), pos));
    makeArrowHead(line().p1(), int(logicalDPIRatioX() * 10));
    if (_labelItem) _labelItem->setPos((line().p1() + pos) / 2. + QPointF(-5, -5));
    update();
}

void Edge::dragDest(const QPointF& pos) {
    prepareGeometryChange();
    setLine(QLineF(pos, line().p2()));
    makeArrowHead(pos, int(logicalDPIRatioX() * 10));
    update();
}

bool Edge::isNearbyBendPoint(const QPointF& scenePos) const {
    const QPointF p = mapFromScene(scenePos);
    return p.x() >= _middlePoint.x() - 10 && p.x() <= _middlePoint.x() + 10 && p.y() >= _middlePoint.y() - 10 &&
           p.y() <= _middlePoint.y() + 10;
}

QRectF Edge::boundingRect() const {
    const QLineF l = line();
    QRectF box = QRectF(l.p1(), l.p2()).normalized().united(_arrowHead.boundingRect());
    if (_bendPointVisible) box = box.united(QRectF(_middlePoint - QPointF(5, 5), QSizeF(10, 10)));
    const double margin = pen().widthF() / 2. + 1.;
    return box.adjusted(-margin, -margin, margin, margin);
}

QPainterPath Edge::shape() const {
    QPainterPath path = QGraphicsLineItem::shape();
    path.addPolygon(_arrowHead);
    return path;
}

bool Edge::contains(const QPointF& point) const {
    const QPointF p1 = line().p1();
    const QPointF p2 = line().p2();
    const QPointF d = p2 - p1;
    const double lengthSquared = QPointF::dotProduct(d, d);
    QPointF nearest = p1;
    if (lengthSquared > 0) {
        const double t = QPointF::dotProduct(d, point - p1) / lengthSquared;
        nearest = t < 0 ? p1 : (t > 1 ? p2 : p1 + t * d);
    }
    const QPointF gap = point - nearest;
    return QPointF::dotProduct(gap, gap) <= 100.;
}

void Edge::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (!isNodeGraphAntiAliased()) painter->setRenderHint(QPainter::Antialiasing, false);
    const NodeGuiPtr dest = getDest();
    if (dest && dest->getDagGui() && dest->getDagGui()->isDoingNavigatorRender()) return;
    QPen pen = this->pen();
    pen.setStyle(_dashed ? Qt::CustomDashLine : Qt::SolidLine);
    if (_dashed) pen.setDashPattern({3, 4});
    QColor color = _useSelected ? QColor(Qt::white)
                   : _useHighlight ? QColor(Qt::green)
                   : _useRenderingColor ? _renderingColor
                                        : _defaultColor;
    QColor lineColor = color;
    if (!_useSelected && !_useHighlight && !_useRenderingColor && _optional && !_dashed) lineColor.setAlphaF(0.4);
    pen.setColor(lineColor);
    painter->setPen(pen);
    painter->drawLine(line());
    pen.setStyle(Qt::SolidLine);
    pen.setColor(color);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    QPainterPath head;
    head.addPolygon(_arrowHead);
    head.closeSubpath();
    painter->fillPath(head, lineColor);
    painter->drawPath(head);
    if (_bendPointVisible) {
        painter->setBrush(Qt::yellow);
        painter->setPen(Qt::NoPen);
        painter->drawEllipse(QRectF(_middlePoint - QPointF(5, 5), QSizeF(10, 10)));
    }
}

}  // namespace Ombrix
