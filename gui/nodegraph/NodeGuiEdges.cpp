// The edges of a node's item: each input's edge following the node's inputs, which of them show, where their labels
// go so that none lies on another, the edge found under a dragged node, and the switch of the first two inputs.

#include <QGraphicsSceneHoverEvent>
#include <QLineF>
#include <algorithm>
#include <limits>
#include <vector>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/InspectorNode.h"
#include "engine/node/Node.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

void NodeGui::onInputLabelChanged(int inputNb, const QString& label) {
    Edge* edge = getInputArrow(inputNb);
    if (!edge) return;
    edge->setLabel(label);
    // The label shows only when the edge is long enough for it.
    edge->initLine();
    spreadInputLabels();
}

void NodeGui::refreshDashedStateOfEdges() {
    const NodePtr node = getNode();
    const auto* viewer = node && node->isEffectViewer() ? qobject_cast<const InspectorNode*>(node.get()) : nullptr;
    if (!viewer) return;
    // The inputs that the viewer shows on neither side are drawn dashed; with nothing connected, the first stays solid.
    int a = -1, b = -1;
    viewer->getActiveInputs(a, b);
    bool anySource = false;
    for (int i = 0; i < int(_inputEdges.size()); ++i) {
        Edge* edge = _inputEdges[i];
        if (!edge) continue;
        edge->setDashed(i != a && i != b);
        anySource = anySource || edge->hasSource();
        edge->update();
    }
    if (!anySource && !_inputEdges.empty() && _inputEdges.front()) _inputEdges.front()->setDashed(false);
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
        item->spreadInputLabels();
    }
}

void NodeGui::refreshEdges() {
    const NodePtr node = getNode();
    if (!node) return;
    for (int i = 0; i < int(_inputEdges.size()); ++i) {
        Edge* edge = _inputEdges[i];
        if (!edge) continue;
        const NodePtr input = node->getRealGuiInput(i);
        const auto source = input ? std::dynamic_pointer_cast<NodeGui>(input->getNodeGui()) : nullptr;
        if (edge->getSource() != source) {
            edge->setSource(source);
        } else {
            edge->initLine();
        }
        edge->refreshState(_hovered);
    }
    if (_outputEdge) _outputEdge->initLine();
    refreshEdgesVisibility(_hovered);
}

void NodeGui::refreshEdgesVisility() {
    refreshEdgesVisibility(_hovered);
}

void NodeGui::refreshEdgesVisibility(bool hovered) {
    const int n = int(_inputEdges.size());
    std::vector<bool> wanted(n, false);
    for (int i = 0; i < n; ++i) wanted[i] = _inputEdges[i] && isVisible() && _inputEdges[i]->computeVisibility(hovered);
    const NodePtr node = getNode();
    if (node) {
        std::vector<bool> connected(n, false);
        for (int i = 0; i < n; ++i) connected[i] = _inputEdges[i] && _inputEdges[i]->hasSource();
        offerOneFreeInput(*node, connected, &wanted);
    }
    for (int i = 0; i < n; ++i) {
        if (_inputEdges[i] && _inputEdges[i]->isVisible() != wanted[i]) _inputEdges[i]->setVisible(wanted[i]);
    }
    spreadInputLabels();
    // The arrow under the box shows only while nothing takes the node.
    if (_outputEdge) {
        const bool shown = isVisible() && node && node->getGuiOutputs().empty();
        if (_outputEdge->isVisible() != shown) _outputEdge->setVisible(shown);
    }
}

void NodeGui::spreadInputLabels() {
    struct Label {
        Edge* edge;
        QRectF rect;
    };
    // Connected labels, in input order: the first keeps the middle of its line, each later one that would lie on a
    // label already placed slides towards its source just far enough to clear it.
    std::vector<Label> placed;
    for (Edge* edge : _inputEdges) {
        QRectF rect = edge ? edge->connectedInputLabelSceneRect() : QRectF();
        if (rect.isEmpty()) continue;
        const QPointF u = edge->sceneDirectionToSource();
        double slid = 0;
        for (int round = 0; round < 4 * int(_inputEdges.size()) && !u.isNull(); ++round) {
            const auto hit = std::find_if(placed.begin(), placed.end(),
                                          [&rect](const Label& other) { return rect.intersects(other.rect); });
            if (hit == placed.end()) break;
            // The shortest slide that parts the two on either axis.
            const QRectF& other = hit->rect;
            constexpr double inf = std::numeric_limits<double>::infinity();
            const double alongX = u.x() > 1e-9    ? (other.right() - rect.left()) / u.x()
                                  : u.x() < -1e-9 ? (rect.right() - other.left()) / -u.x()
                                                  : inf;
            const double alongY = u.y() > 1e-9    ? (other.bottom() - rect.top()) / u.y()
                                  : u.y() < -1e-9 ? (rect.bottom() - other.top()) / -u.y()
                                                  : inf;
            const double t = std::min(alongX, alongY) + 1;
            rect.translate(t * u);
            slid += t;
        }
        if (slid > 0) edge->slideConnectedInputLabel(slid);
        placed.push_back({edge, rect});
    }
    std::vector<Label> labels;
    for (Edge* edge : _inputEdges) {
        const QRectF rect = edge ? edge->freeInputLabelSceneRect() : QRectF();
        if (!rect.isEmpty()) labels.push_back({edge, rect});
    }
    if (labels.empty()) return;
    // The lowest label keeps its place, next to its arrow, unless it lies on the label of a connection; each one
    // above it that would lie on a label already placed, or on a connection's, goes up above that one.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const Label& a, const Label& b) { return a.rect.bottom() > b.rect.bottom(); });
    for (std::size_t i = 0; i < labels.size(); ++i) {
        QRectF& rect = labels[i].rect;
        double raised = 0;
        const auto raiseAbove = [&](const QRectF& other) {
            if (!rect.intersects(other)) return false;
            const double dy = rect.bottom() - other.top() + 1;
            rect.translate(0, -dy);
            raised += dy;
            return true;
        };
        for (bool moved = true; moved;) {
            moved = false;
            for (const Label& connected : placed) moved = raiseAbove(connected.rect) || moved;
            for (std::size_t j = 0; j < i; ++j) moved = raiseAbove(labels[j].rect) || moved;
        }
        if (raised > 0) labels[i].edge->raiseFreeInputLabel(raised);
    }
}

void offerOneFreeInput(const Node& node, const std::vector<bool>& connected, std::vector<bool>* shown) {
    if (!qobject_cast<const InspectorNode*>(&node)) return;
    const EffectInstancePtr effect = node.getEffectInstance();
    bool offered = false;
    for (int i = node.isEffectViewer() ? 1 : 2; i < int(shown->size()); ++i) {
        if (!(*shown)[i] || (i < int(connected.size()) && connected[i]) || (effect && effect->isInputMask(i))) continue;
        if (offered) (*shown)[i] = false;
        offered = true;
    }
}

Edge* NodeGui::hasEdgeNearbyRect(const QRectF& sceneRect) const {
    const QLineF sides[] = {QLineF(sceneRect.topLeft(), sceneRect.topRight()),
                            QLineF(sceneRect.topRight(), sceneRect.bottomRight()),
                            QLineF(sceneRect.bottomRight(), sceneRect.bottomLeft()),
                            QLineF(sceneRect.bottomLeft(), sceneRect.topLeft())};
    // Where a visible edge meets the rectangle: the first side that it crosses, or its middle when it lies inside.
    const auto meets = [&](Edge* edge, QPointF* at) {
        if (!edge || !edge->isVisible()) return false;
        const QLineF line(edge->mapToScene(edge->line().p1()), edge->mapToScene(edge->line().p2()));
        for (const QLineF& side : sides) {
            if (line.intersects(side, at) == QLineF::BoundedIntersection) return true;
        }
        if (!sceneRect.contains(line.p1()) || !sceneRect.contains(line.p2())) return false;
        *at = line.center();
        return true;
    };
    // Of the input edges, the one met nearest the rectangle's centre; the lower input on a tie.
    Edge* nearest = nullptr;
    double best = 0;
    for (Edge* edge : _inputEdges) {
        QPointF at;
        if (!meets(edge, &at)) continue;
        const QPointF d = at - sceneRect.center();
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (!nearest || distance < best) {
            nearest = edge;
            best = distance;
        }
    }
    if (nearest) return nearest;
    QPointF at;
    return meets(_outputEdge, &at) ? _outputEdge : nullptr;
}

void NodeGui::onSwitchInputActionTriggered() {
    const NodePtr node = getNode();
    if (!node || node->getNInputs() <= 1) return;
    node->switchInput0And1();
    refreshEdges();
    std::list<ViewerInstance*> viewers;
    addViewersOf(*node, &viewers);
    for (ViewerInstance* viewer : viewers) viewer->renderCurrentFrame(true);
    update();
    // The connections are saved with the project.
    if (const AppInstancePtr app = node->getApp()) app->triggerAutoSave();
}

void NodeGui::onInputChanged(int inputNb) {
    Edge* edge = getInputArrow(inputNb);
    const NodePtr node = getNode();
    if (!edge || !node) {
        refreshEdges();
        return;
    }
    const NodePtr input = node->getRealGuiInput(inputNb);
    const auto source = input ? std::dynamic_pointer_cast<NodeGui>(input->getNodeGui()) : nullptr;
    edge->setSource(source);
    edge->refreshState(_hovered);
    refreshEdgesVisibility(_hovered);
    if (source) source->refreshEdges();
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

}  // namespace Ombrix
