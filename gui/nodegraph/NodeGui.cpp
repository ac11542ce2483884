#include "gui/nodegraph/NodeGui.h"

#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QPainter>
#include <QUndoStack>
#include <algorithm>
#include <cmath>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/node/UndoCommand.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/LinkArrow.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGraphTextItem.h"
#include "gui/panes/ProjectGuiSerialization.h"
#include "gui/widgets/GuiScale.h"

namespace Ombrix {

namespace {

/// Wraps an engine command so that the item's stack can hold it.
class EngineUndoCommand : public QUndoCommand {
public:
    explicit EngineUndoCommand(std::shared_ptr<UndoCommand> command) : _command(std::move(command)) {
        setText(QString::fromStdString(_command->getLabel()));
    }
    void undo() override { _command->undo(); }
    void redo() override { _command->redo(); }

private:
    std::shared_ptr<UndoCommand> _command;
};

/// The angle of input `i` of `n` disconnected arrows: spread over the top of the box, the first on the left.
double inputAngle(int i, int n) {
    if (n <= 1) return M_PI / 2.;
    const double spread = std::min(M_PI / 2., (n - 1) * M_PI / 8.);
    return M_PI / 2. + spread / 2. - spread * i / (n - 1);
}

}  // namespace

NodeGui::NodeGui(QGraphicsItem* parent) : QGraphicsObject(parent) {}

NodeGui::NodeGui(NodeGraph* graph, const NodePtr& node, QGraphicsItem* parent) : QGraphicsObject(parent) {
    _graph = graph;
    _node = node;
}

NodeGui::~NodeGui() {
    removeFromScene();
    for (Edge* edge : _inputEdges) {
        if (edge) {
            edge->setSourceAndDestination(nullptr, nullptr);
            delete edge;
        }
    }
    delete _outputEdge;
    for (LinkArrow* arrow : _linkArrows) delete arrow;
}

void NodeGui::initialize(NodeGraph* graph, const NodePtr& node) {
    _graph = graph;
    _node = node;
    _undoStack = new QUndoStack(this);
    setAcceptHoverEvents(true);
    setFlag(QGraphicsItem::ItemSendsGeometryChanges, false);
    int w = 0, h = 0;
    getInitialSize(&w, &h);
    _width = w;
    _height = h;
    _color = defaultColor();
    node->setNodeGuiPointer(shared_from_this());
    createGui();
    setZValue(getBaseZValue());
    createEdges();

    connect(node.get(), &Node::labelChanged, this, [this] { onNodeLabelChanged(); });
    connect(node.get(), &Node::inputChanged, this, [this](int inputNb) { onInputChanged(inputNb); });
    connect(node.get(), &Node::refreshEdgesGUI, this, [this] { refreshEdges(); });
    connect(node.get(), &Node::outputsChanged, this, [this] { refreshEdges(); });
    connect(node.get(), &Node::deactivated, this, [this] { onDeactivated(); });
    connect(node.get(), &Node::activated, this, [this] { onActivated(); });
    connect(node.get(), &Node::knobsLinksChanged, this, &NodeGui::refreshKnobLinks);
    connect(node.get(), &Node::allKnobsSlaved, this, &NodeGui::refreshKnobLinks);
    connect(node.get(), &Node::disabledKnobToggled, this, [this] { update(); });
    connect(node.get(), &Node::hideInputsKnobChanged, this, [this] { refreshEdgesVisility(); });
    double x = 0, y = 0;
    node->getPosition(&x, &y);
    setPosition(x, y);
    refreshKnobLinks();
}

void NodeGui::createGui() {}

void NodeGui::createEdges() {
    const NodePtr node = getNode();
    if (!node || !_graph) return;
    QGraphicsItem* parent = _graph->getNodeRootItem();
    const int n = node->getNInputs();
    for (int i = 0; i < n; ++i) {
        _inputEdges.push_back(new Edge(i, inputAngle(i, n), shared_from_this(), parent));
    }
    if (!node->isOutputNode() && !node->isBackdropNode()) _outputEdge = new Edge(shared_from_this(), parent);
    refreshEdges();
}

void NodeGui::removeFromScene() {
    setParentItem(nullptr);
    if (scene()) scene()->removeItem(this);
    for (Edge* edge : _inputEdges) {
        if (!edge) continue;
        edge->setParentItem(nullptr);
        if (edge->scene()) edge->scene()->removeItem(edge);
    }
    if (_outputEdge) {
        _outputEdge->setParentItem(nullptr);
        if (_outputEdge->scene()) _outputEdge->scene()->removeItem(_outputEdge);
    }
    for (LinkArrow* arrow : _linkArrows) {
        arrow->setParentItem(nullptr);
        if (arrow->scene()) arrow->scene()->removeItem(arrow);
    }
}

QColor NodeGui::defaultColor() const {
    float r = 0.7f, g = 0.7f, b = 0.7f;
    const NodePtr node = getNode();
    const auto settings = appPTR ? appPTR->getCurrentSettings() : nullptr;
    if (!node || !settings) return QColor::fromRgbF(r, g, b);
    const EffectInstancePtr effect = node->getEffectInstance();
    std::list<std::string> grouping;
    node->getPluginGrouping(&grouping);
    const std::string group = grouping.empty() ? std::string() : grouping.front();
    if (node->isBackdropNode()) {
        settings->getDefaultBackdropColor(&r, &g, &b);
    } else if (effect && effect->isReader()) {
        settings->getReaderColor(&r, &g, &b);
    } else if (effect && effect->isWriter()) {
        settings->getWriterColor(&r, &g, &b);
    } else if (effect && effect->isGenerator()) {
        settings->getGeneratorColor(&r, &g, &b);
    } else if (group == "Color") {
        settings->getColorGroupColor(&r, &g, &b);
    } else if (group == "Filter") {
        settings->getFilterGroupColor(&r, &g, &b);
    } else if (group == "Channel") {
        settings->getChannelGroupColor(&r, &g, &b);
    } else if (group == "Merge") {
        settings->getMergeGroupColor(&r, &g, &b);
    } else if (group == "Transform") {
        settings->getTransformGroupColor(&r, &g, &b);
    } else if (group == "Time") {
        settings->getTimeGroupColor(&r, &g, &b);
    } else {
        settings->getDefaultNodeColor(&r, &g, &b);
    }
    return QColor::fromRgbF(std::clamp(r, 0.f, 1.f), std::clamp(g, 0.f, 1.f), std::clamp(b, 0.f, 1.f));
}

bool NodeGui::isNodeActivated() const {
    const NodePtr node = getNode();
    return node && node->isActivated();
}

QString NodeGui::labelText() const {
    const NodePtr node = getNode();
    return node ? QString::fromStdString(node->getLabel()) : QString();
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

void NodeGui::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF box = boundingRect();
    QColor color = getCurrentColor();
    painter->setPen(QPen(_selected ? QColor(250, 250, 250) : (_mergeHint ? QColor(0, 255, 0) : QColor(20, 20, 20)),
                         _selected || _mergeHint ? 2 : 1));
    painter->setBrush(color);
    painter->drawRect(box);
    const NodePtr node = getNode();
    if (node && node->isNodeDisabled()) {
        painter->setPen(QPen(QColor(0, 0, 0), 2));
        painter->drawLine(box.topLeft(), box.bottomRight());
        painter->drawLine(box.topRight(), box.bottomLeft());
    }
    // As the graph's text items: no label while the navigator is drawn or when it would be too small to read.
    const double textHeight = painter->fontMetrics().height() * std::abs(painter->worldTransform().m22());
    if (_graph && !_graph->isDoingNavigatorRender() && textHeight >= 6) {
        painter->setPen(Qt::black);
        painter->drawText(box, Qt::AlignCenter, labelText());
    }
}

void NodeGui::getInitialSize(int* w, int* h) const {
    *w = scaledX(80);
    *h = scaledY(30);
}

void NodeGui::adjustSizeToContent(int* w, int* h, bool /*adjustToTextSize*/) {
    getInitialSize(w, h);
}

void NodeGui::applyBrush(const QColor& /*color*/) {
    update();
}

QPointF NodeGui::getPos_mt_safe() const {
    const std::lock_guard lock(_stateMutex);
    return _position;
}

void NodeGui::setPosition(double x, double y) {
    {
        const std::lock_guard lock(_stateMutex);
        _position = QPointF(x, y);
    }
    setPos(x, y);
    layoutAll();
    Q_EMIT positionChanged(int(x), int(y));
}

void NodeGui::getPosition(double* x, double* y) const {
    const QPointF p = getPos_mt_safe();
    *x = p.x();
    *y = p.y();
}

void NodeGui::refreshPosition(double x, double y, bool /*skipMagnet*/, const QPointF& /*mouseScenePos*/) {
    setPosition(x, y);
}

void NodeGui::setSize(double width, double height) {
    resize(int(width), int(height));
}

void NodeGui::getSize(double* width, double* height) const {
    const QSize size = getSize();
    *width = size.width();
    *height = size.height();
}

QSize NodeGui::getSize() const {
    const std::lock_guard lock(_stateMutex);
    return QSize(_width, _height);
}

void NodeGui::resize(int width, int height, bool forceResize, bool adjustToTextSize) {
    if (!isSizeAdjustable()) return;
    prepareGeometryChange();
    {
        const std::lock_guard lock(_stateMutex);
        _width = std::max(width, 1);
        _height = std::max(height, 1);
    }
    resizeExtraContent(width, height, forceResize || adjustToTextSize);
    layoutAll();
    update();
}

int NodeGui::getFrameNameHeight() const {
    return scaledY(20);
}

QRectF NodeGui::boundingRectWithEdges() const {
    QRectF box = mapToScene(boundingRect()).boundingRect();
    for (Edge* edge : _inputEdges) {
        if (edge && edge->isVisible()) box = box.united(edge->mapToScene(edge->boundingRect()).boundingRect());
    }
    if (_outputEdge && _outputEdge->isVisible()) {
        box = box.united(_outputEdge->mapToScene(_outputEdge->boundingRect()).boundingRect());
    }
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

Edge* NodeGui::getInputArrow(int inputNb) const {
    if (inputNb < 0 || inputNb >= int(_inputEdges.size())) return nullptr;
    return _inputEdges[inputNb];
}

void NodeGui::markInputNull(Edge* edge) {
    for (Edge*& entry : _inputEdges) {
        if (entry == edge) entry = nullptr;
    }
    if (_outputEdge == edge) _outputEdge = nullptr;
}

void NodeGui::layoutAll() {
    for (Edge* edge : _inputEdges) {
        if (edge) edge->initLine();
    }
    if (_outputEdge) _outputEdge->initLine();
    refreshOutputsEdges();
}

void NodeGui::refreshOutputsEdges() {
    const NodePtr node = getNode();
    if (!node) return;
    for (const NodeWPtr& output : node->getGuiOutputs()) {
        const NodePtr outputNode = output.lock();
        const auto item = outputNode ? std::dynamic_pointer_cast<NodeGui>(outputNode->getNodeGui()) : nullptr;
        if (!item || item.get() == this) continue;
        for (Edge* edge : item->getInputsArrows()) {
            if (edge && edge->getSource().get() == this) edge->initLine();
        }
    }
}

void NodeGui::refreshEdges() {
    const NodePtr node = getNode();
    if (!node) return;
    for (int i = 0; i < int(_inputEdges.size()); ++i) {
        Edge* edge = _inputEdges[i];
        if (!edge) continue;
        const NodePtr input = node->getGuiInput(i);
        const auto source = input ? std::dynamic_pointer_cast<NodeGui>(input->getNodeGui()) : nullptr;
        if (edge->getSource() != source) {
            edge->setSource(source);
        } else {
            edge->initLine();
        }
        edge->refreshState(_hovered);
    }
    if (_outputEdge) {
        _outputEdge->initLine();
        _outputEdge->setVisible(!node->hasOutputConnected() || true);
    }
}

void NodeGui::refreshEdgesVisility() {
    refreshEdgesVisibility(_hovered);
}

void NodeGui::refreshEdgesVisibility(bool hovered) {
    for (Edge* edge : _inputEdges) {
        if (edge) edge->setVisible(isVisible() && edge->computeVisibility(hovered));
    }
    if (_outputEdge) _outputEdge->setVisible(isVisible());
}

Edge* NodeGui::hasEdgeNearbyRect(const QRectF& sceneRect) const {
    const auto crosses = [&](Edge* edge) {
        if (!edge || !edge->isVisible()) return false;
        const QLineF line(edge->mapToScene(edge->line().p1()), edge->mapToScene(edge->line().p2()));
        if (sceneRect.contains(line.p1()) || sceneRect.contains(line.p2())) return true;
        QPointF crossing;
        return intersectBox(line, sceneRect, &crossing);
    };
    for (Edge* edge : _inputEdges) {
        if (crosses(edge)) return edge;
    }
    return crosses(_outputEdge) ? _outputEdge : nullptr;
}

void NodeGui::setMergeHintActive(bool active) {
    _mergeHint = active;
    update();
}

void NodeGui::onSwitchInputActionTriggered() {
    const NodePtr node = getNode();
    if (node && node->getNInputs() > 1) node->switchInput0And1();
    refreshEdges();
}

bool NodeGui::getIsSelected() const {
    const std::lock_guard lock(_stateMutex);
    return _selected;
}

void NodeGui::setUserSelected(bool selected) {
    {
        const std::lock_guard lock(_stateMutex);
        _selected = selected;
    }
    for (Edge* edge : _inputEdges) {
        if (edge) edge->setUseSelected(selected);
    }
    if (_outputEdge) _outputEdge->setUseSelected(selected);
    refreshEdgesVisility();
    refreshStateIndicator();
    update();
}

QColor NodeGui::getCurrentColor() const {
    const std::lock_guard lock(_stateMutex);
    return _color;
}

void NodeGui::setCurrentColor(const QColor& color) {
    {
        const std::lock_guard lock(_stateMutex);
        _color = color;
    }
    applyBrush(color);
    update();
}

void NodeGui::setOverlayColor(const QColor& color) {
    _hasOverlayColor = color.isValid();
    _overlayColor = color;
}

void NodeGui::setColor(double r, double g, double b) {
    setCurrentColor(QColor::fromRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.)));
}

bool NodeGui::getColor(double* r, double* g, double* b) const {
    const QColor color = getCurrentColor();
    *r = color.redF();
    *g = color.greenF();
    *b = color.blueF();
    return true;
}

bool NodeGui::getOverlayColor(double* r, double* g, double* b) const {
    if (!_hasOverlayColor) return false;
    *r = _overlayColor.redF();
    *g = _overlayColor.greenF();
    *b = _overlayColor.blueF();
    return true;
}

void NodeGui::serialize(NodeGuiSerialization* record) const {
    const NodePtr node = getNode();
    if (node) record->fullyQualifiedName = node->getFullyQualifiedName();
    const QPointF p = getPos_mt_safe();
    record->posX = p.x();
    record->posY = p.y();
    record->previewEnabled = node && node->isPreviewEnabled();
    const QColor color = getCurrentColor();
    record->r = color.redF();
    record->g = color.greenF();
    record->b = color.blueF();
    record->selected = getIsSelected();
    const QSize size = getSize();
    record->width = size.width();
    record->height = size.height();
    record->hasOverlayColor = _hasOverlayColor;
    if (_hasOverlayColor) {
        record->overlayR = _overlayColor.redF();
        record->overlayG = _overlayColor.greenF();
        record->overlayB = _overlayColor.blueF();
    }
}

void NodeGui::copyFrom(const NodeGuiSerialization& record) {
    setPosition(record.posX, record.posY);
    const NodePtr node = getNode();
    if (node && node->isPreviewEnabled() != record.previewEnabled) node->togglePreview();
    if (record.width > 0 && record.height > 0) resize(int(record.width), int(record.height));
}

void NodeGui::beginEditKnobs() {
    if (std::exchange(_beganEditKnobs, true)) return;
    if (const NodePtr node = getNode()) node->beginEditKnobs();
}

void NodeGui::togglePreview() {
    if (const NodePtr node = getNode()) node->togglePreview();
    update();
}

void NodeGui::destroyGui() {
    const NodeGuiPtr self = shared_from_this();
    if (_graph) _graph->deleteNodePermanantly(self);
    removeFromScene();
    hide();
}

void NodeGui::pushUndoCommand(const std::shared_ptr<UndoCommand>& command) {
    if (!command) return;
    _undoStack->push(new EngineUndoCommand(command));
}

void NodeGui::onNodeLabelChanged() {
    update();
    for (LinkArrow* arrow : _linkArrows) arrow->refreshPosition();
}

void NodeGui::onInputChanged(int inputNb) {
    Edge* edge = getInputArrow(inputNb);
    const NodePtr node = getNode();
    if (!edge || !node) {
        refreshEdges();
        return;
    }
    const NodePtr input = node->getGuiInput(inputNb);
    const auto source = input ? std::dynamic_pointer_cast<NodeGui>(input->getNodeGui()) : nullptr;
    edge->setSource(source);
    edge->refreshState(_hovered);
    if (source) source->refreshEdges();
}

void NodeGui::onDeactivated() {
    hide();
    for (Edge* edge : _inputEdges) {
        if (edge) edge->hide();
    }
    if (_outputEdge) _outputEdge->hide();
    for (LinkArrow* arrow : _linkArrows) arrow->hide();
    if (_graph) _graph->moveToTrash(this);
}

void NodeGui::onActivated() {
    if (_graph) _graph->restoreFromTrash(this);
    show();
    if (_outputEdge) _outputEdge->show();
    refreshEdges();
    refreshEdgesVisility();
    refreshKnobLinks();
}

void NodeGui::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
    _hovered = true;
    refreshEdgesVisibility(true);
    QGraphicsObject::hoverEnterEvent(event);
}

void NodeGui::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
    _hovered = false;
    refreshEdgesVisibility(false);
    QGraphicsObject::hoverLeaveEvent(event);
}

void NodeGui::setKnobLinksVisible(bool visible) {
    for (LinkArrow* arrow : _linkArrows) arrow->setVisible(visible && isVisible());
}

void NodeGui::refreshKnobLinks() {
    for (LinkArrow* arrow : _linkArrows) delete arrow;
    _linkArrows.clear();
    const NodePtr node = getNode();
    if (!node || !_graph || !isVisible()) return;
    const bool visible = _graph->areKnobLinksVisible();
    const NodeGuiPtr self = shared_from_this();
    QGraphicsItem* parent = _graph->getNodeRootItem();
    if (const NodePtr master = node->getMasterNode()) {
        const auto masterItem = std::dynamic_pointer_cast<NodeGui>(master->getNodeGui());
        if (masterItem && masterItem != self) {
            auto* arrow = new LinkArrow(masterItem, self, parent);
            arrow->setColor(QColor(200, 100, 100));
            arrow->setArrowHeadColor(QColor(243, 137, 20));
            arrow->setWidth(3);
            arrow->setVisible(visible && masterItem->isVisible());
            _linkArrows.push_back(arrow);
        }
        return;
    }
    std::list<Node::KnobLink> links;
    node->getKnobsLinks(links);
    std::map<NodeGuiPtr, QStringList> byMaster;
    for (const Node::KnobLink& link : links) {
        const NodePtr masterNode = link.masterNode.lock();
        const KnobIPtr slaveKnob = link.slave.lock();
        const KnobIPtr masterKnob = link.master.lock();
        const auto masterItem = masterNode ? std::dynamic_pointer_cast<NodeGui>(masterNode->getNodeGui()) : nullptr;
        if (!masterItem || masterItem == self || !slaveKnob || !masterKnob) continue;
        byMaster[masterItem] << QStringLiteral("%1 (%2) -> %3 (%4)")
                                    .arg(QString::fromStdString(masterNode->getLabel()),
                                         QString::fromStdString(masterKnob->getName()),
                                         QString::fromStdString(node->getLabel()),
                                         QString::fromStdString(slaveKnob->getName()));
    }
    for (const auto& [masterItem, lines] : byMaster) {
        auto* arrow = new LinkArrow(masterItem, self, parent);
        arrow->setColor(QColor(143, 201, 103));
        arrow->setArrowHeadColor(QColor(200, 255, 200));
        arrow->setWidth(2);
        arrow->setToolTip(lines.join('\n'));
        arrow->setVisible(visible && masterItem->isVisible());
        _linkArrows.push_back(arrow);
    }
}

}  // namespace Ombrix
