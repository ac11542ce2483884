// The graph's node items: their creation and placement, the live list and the trash.

#include <QGraphicsScene>
#include <QUndoGroup>
#include <QUndoStack>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/nodes/utility/Backdrop.h"
#include "engine/nodes/utility/Dot.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/model/RotoItem.h"
#include "gui/nodegraph/AddMultipleNodesCommand.h"
#include "gui/nodegraph/BackdropGui.h"
#include "gui/nodegraph/DotGui.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/NodeGraphPrivate.h"
#include "gui/nodegraph/NodeGraphTextItem.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panes/ProjectGuiSerialization.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

/// Whether a node that the user made shows its panel in the properties bin at once: all but the nodes without a
/// panel (viewers, dots), a group's output node, the nodes of a group that a Python script builds (the group
/// itself excepted) and the instances of a multi-instance node.
bool opensPanelOnCreation(const Node& node, const AppInstancePtr& app) {
    const EffectInstancePtr effect = node.getEffectInstance();
    if (!effect || !effect->makesSettingsPanel()) return false;
    const std::string id = node.getPluginID();
    if (id == kPluginIdOutput) return false;
    if (app && app->isCreatingPythonGroup() && id != kPluginIdGroup) return false;
    return node.getParentMultiInstanceName().empty();
}

}  // namespace

NodeGuiPtr NodeGraph::createNodeGUI(const NodePtr& node, const CreateNodeArgs& args) {
    const EffectInstancePtr effect = node->getEffectInstance();
    NodeGuiPtr item;
    if (dynamic_cast<Dot*>(effect.get())) {
        item = std::make_shared<DotGui>(_imp->nodeRoot);
    } else if (dynamic_cast<Backdrop*>(effect.get())) {
        item = std::make_shared<BackdropGui>(_imp->nodeRoot);
    } else {
        item = std::make_shared<NodeGui>(_imp->nodeRoot);
    }
    item->initialize(this, node);
    // However it moves or changes size (a script, an undo), the navigator shows or hides at the next paint.
    connect(item.get(), &NodeGui::positionChanged, this, [this] { _imp->refreshOverlaysSoon(); });
    connect(item.get(), &QGraphicsObject::widthChanged, this, [this] { _imp->refreshOverlaysSoon(); });
    connect(item.get(), &QGraphicsObject::heightChanged, this, [this] { _imp->refreshOverlaysSoon(); });

    if (dynamic_cast<BackdropGui*>(item.get()) && !_imp->selection.empty()) {
        QRectF box;
        for (const NodeGuiPtr& selected : _imp->selection) {
            box = box.united(selected->mapToScene(selected->boundingRect()).boundingRect());
        }
        const double margin = mapToScene(QPoint(50, 0)).x() - mapToScene(QPoint(0, 0)).x();
        const QPointF corner = item->parentItem()->mapFromScene(QPointF(box.x() - margin, box.y() - margin));
        item->setPosition(corner.x(), corner.y());
        item->resize(int(box.width() + 2 * margin), int(box.height() + 2 * margin - item->getFrameNameHeight()));
    }
    {
        const std::lock_guard lock(_imp->nodesMutex);
        _imp->nodes.push_back(item);
    }
    _imp->refreshOverlaysSoon();
    const NodeSerializationPtr serialization =
        args.getProperty<NodeSerializationPtr>(kCreateNodeArgsPropNodeSerialization);
    const AppInstancePtr app = getApp();
    const bool isHead = app && !app->getNodesBeingCreated().empty() && app->getNodesBeingCreated().front() == node;
    if (!serialization && args.getProperty<bool>(kCreateNodeArgsPropSettingsOpened) && isHead) {
        item->ensurePanelCreated();
        if (opensPanelOnCreation(*node, app)) item->setVisibleSettingsPanel(true);
    }
    if (Gui* gui = getGui(); gui && item->getUndoStack()) gui->registerNewUndoStack(item->getUndoStack());
    if (!node->isPartOfProject()) {
        // A node outside the project (a file preview's viewer) is neither a step to undo nor the user's selection.
    } else if (args.getProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand)) {
        pushUndoCommand(new AddMultipleNodesCommand(this, {item}));
    } else if (!node->isEffectGroup() && !serialization) {
        selectNode(item, false);
    }
    _imp->evtState = eGraphMouseStateIdle;
    return item;
}

void NodeGraph::layOutNodesWithoutPlaces() {
    NodesGuiList items;
    for (const NodeGuiPtr& item : getAllActiveNodes()) {
        if (item && !dynamic_cast<BackdropGui*>(item.get())) items.push_back(item);
    }
    if (items.empty()) return;
    const auto inputsOf = [&items](const NodeGuiPtr& item) {
        NodesGuiList inputs;
        for (Edge* edge : item->getInputsArrows()) {
            const NodeGuiPtr source = edge ? edge->getSource() : nullptr;
            if (source && std::find(items.begin(), items.end(), source) != items.end() &&
                std::find(inputs.begin(), inputs.end(), source) == inputs.end()) {
                inputs.push_back(source);
            }
        }
        return inputs;
    };
    std::set<NodeGui*> feeding;
    for (const NodeGuiPtr& item : items) {
        for (const NodeGuiPtr& input : inputsOf(item)) feeding.insert(input.get());
    }

    // Each tree stands above its output: a node's inputs side by side in a row above it, each in a column as wide as
    // the tree it heads, so that no two branches share a place. A node that several trees reach is laid out with the
    // first that reaches it; the trees stand side by side in the order of their outputs.
    constexpr double kGapX = 30;
    constexpr double kGapY = 40;
    std::map<NodeGui*, double> spans;
    std::map<NodeGui*, NodesGuiList> heads;
    std::function<double(const NodeGuiPtr&)> measure = [&](const NodeGuiPtr& item) {
        if (spans.count(item.get())) return 0.;
        spans[item.get()] = item->boundingRect().width();
        NodesGuiList& owned = heads[item.get()];
        double row = 0;
        for (const NodeGuiPtr& input : inputsOf(item)) {
            const double span = measure(input);
            if (span <= 0) continue;
            row += (owned.empty() ? 0 : kGapX) + span;
            owned.push_back(input);
        }
        spans[item.get()] = std::max(spans[item.get()], row);
        return spans[item.get()];
    };
    std::function<void(const NodeGuiPtr&, double, double)> place = [&](const NodeGuiPtr& item, double left,
                                                                        double bottom) {
        const QRectF box = item->boundingRect();
        const double span = spans[item.get()];
        const double top = bottom - box.height();
        item->refreshPosition(left + (span - box.width()) / 2, top, true);
        const NodesGuiList& owned = heads[item.get()];
        double row = 0;
        for (const NodeGuiPtr& input : owned) row += (row > 0 ? kGapX : 0) + spans[input.get()];
        double x = left + (span - row) / 2;
        for (const NodeGuiPtr& input : owned) {
            place(input, x, top - kGapY);
            x += spans[input.get()] + kGapX;
        }
    };
    double left = 0;
    const auto layOut = [&](const NodeGuiPtr& root) {
        const double span = measure(root);
        if (span <= 0) return;
        place(root, left, 0);
        left += span + 2 * kGapX;
    };
    for (const NodeGuiPtr& root : items) {
        if (!feeding.count(root.get())) layOut(root);
    }
    // Nodes only a loop reaches have no output of their own to stand above.
    for (const NodeGuiPtr& item : items) layOut(item);
    centerOnAllNodes();
}

namespace {

/// Whether the new node goes above the selected one (1), below it (2), or only somewhere visible (0).
int placementBehaviour(const NodePtr& created, const NodePtr& selected, bool autoConnect) {
    if (!selected || !autoConnect) return 0;
    if (selected->isOutputNode()) return created->isOutputNode() ? 0 : 1;
    if (created->isOutputNode() || !created->isInputNode()) return 2;
    const EffectInstancePtr effect = selected->getEffectInstance();
    return effect && effect->isReader() ? 0 : 1;
}

/// `spot`, the top left corner of a node of `size` in the scene, moved to the right past every node that it would
/// cover, so that the new node hides none. Backdrops are meant to hold nodes and do not count.
QPointF clearOfOtherNodes(const NodesGuiList& items, const NodeGui* placed, QPointF spot, const QSizeF& size) {
    constexpr double kGap = 30;
    // The nodes across the row that the new node takes, from the left: it only ever moves right, so one pass over
    // them finds its place.
    std::vector<QRectF> row;
    for (const NodeGuiPtr& item : items) {
        if (item.get() == placed || !item->isVisible() || dynamic_cast<BackdropGui*>(item.get())) continue;
        const QRectF box = item->sceneBoundingRect();
        if (box.bottom() > spot.y() && box.top() < spot.y() + size.height()) row.push_back(box);
    }
    std::sort(row.begin(), row.end(), [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
    for (const QRectF& box : row) {
        if (box.left() >= spot.x() + size.width()) break;
        if (box.right() > spot.x()) spot.setX(box.right() + kGap);
    }
    return spot;
}

}  // namespace

void pushOutOf(const NodesGuiList& items, const NodeGui* placed, const NodeGui* selected, const QRectF& room,
               bool down, const std::map<NodeGuiPtr, QPointF>& before) {
    std::vector<NodeGuiPtr> movable;
    for (const NodeGuiPtr& item : items) {
        if (item.get() != placed && item.get() != selected && item->isVisible() &&
            !dynamic_cast<BackdropGui*>(item.get())) {
            movable.push_back(item);
        }
    }
    // The places to clear: the new node's (null), then where each node pushed aside stands now. Every push moves
    // nodes the same way, past the place it clears; the count only guards against a graph that keeps them going.
    std::vector<NodeGui*> toClear{nullptr};
    for (const NodeGuiPtr& item : movable) {
        const auto found = before.find(item);
        if (found != before.end() && found->second != item->getPos_mt_safe()) toClear.push_back(item.get());
    }
    std::size_t pushesLeft = (movable.size() + 1) * (movable.size() + 1);
    for (std::size_t next = 0; next < toClear.size(); ++next) {
        NodeGui* const owner = toClear[next];
        const QRectF place = owner ? owner->sceneBoundingRect() : room;
        std::vector<QPointF> was;
        for (const NodeGuiPtr& item : movable) was.push_back(item->getPos_mt_safe());
        for (const NodeGuiPtr& item : movable) {
            if (item.get() == owner) continue;
            if (down) {
                item->moveBelowPositionRecursively(place);
            } else {
                item->moveAbovePositionRecursively(place);
            }
        }
        for (std::size_t i = 0; i < movable.size() && pushesLeft > 0; ++i) {
            if (movable[i]->getPos_mt_safe() == was[i]) continue;
            toClear.push_back(movable[i].get());
            --pushesLeft;
        }
    }
}

void NodeGraph::moveNodesForIdealPosition(const NodeGuiPtr& node, const NodeGuiPtr& selected, bool autoConnect) {
    if (!node || dynamic_cast<BackdropGui*>(node.get())) return;
    const NodePtr created = node->getNode();
    const NodePtr selectedNode = selected ? selected->getNode() : nullptr;
    if (!created) return;
    int behaviour = placementBehaviour(created, selectedNode, autoConnect);
    if (behaviour == 1) {
        const std::vector<NodeWPtr>& inputs = selectedNode->getGuiInputs();
        if (std::none_of(inputs.begin(), inputs.end(), [](const NodeWPtr& input) { return input.expired(); })) {
            behaviour = 0;
        }
    }
    // The nodes that the placement pushes out of the way go back with the undo of the creation.
    std::map<NodeGuiPtr, QPointF> before;
    for (const NodeGuiPtr& item : getAllActiveNodes()) {
        if (item != node) before[item] = item->getPos_mt_safe();
    }
    const QSize newSize = node->getSize();
    QPointF position;
    if (behaviour == 0) {
        position = clearOfOtherNodes(getAllActiveNodes(), node.get(), visibleSceneRect().center(), QSizeF(newSize));
    } else if (behaviour == 1) {
        int connected = 0;
        for (Edge* edge : selected->getInputsArrows()) connected += edge && edge->hasSource() ? 1 : 0;
        const QSize selectedSize = selected->getSize();
        if (connected > 0) {
            const QRectF box = selected->mapToScene(selected->boundingRect()).boundingRect();
            position = QPointF(box.x() + 150 * connected + (box.width() - newSize.width()) / 2.,
                               box.y() + (box.height() - selectedSize.height()) / 2. - newSize.height() - 30);
            // Beside the inputs: further along their row when a node stands there.
            position = clearOfOtherNodes(getAllActiveNodes(), node.get(), position, QSizeF(newSize));
        } else {
            const QPointF p = selected->mapToScene(QPointF(0, 0));
            position = QPointF(p.x() + selectedSize.width() / 2 - newSize.width() / 2,
                               p.y() - newSize.height() - 30);
            pushOutOf(getAllActiveNodes(), node.get(), selected.get(), QRectF(position, QSizeF(newSize)), false,
                      before);
        }
        const int preferred = selectedNode->getPreferredInputForConnection();
        if (preferred != -1) NodeCollection::connectNodes(preferred, created, selectedNode, true);
    } else {
        NodesList outputs;
        for (const NodeWPtr& output : selectedNode->getGuiOutputs()) {
            if (const NodePtr node = output.lock()) outputs.push_back(node);
        }
        const QRectF box = selected->mapToScene(selected->boundingRect()).boundingRect();
        if (created->isOutputNode() && !outputs.empty()) {
            position = QPointF(box.x() + 150 * int(outputs.size()) + (box.width() - newSize.width()) / 2.,
                               box.y() + box.height() + 30);
            // Beside the outputs: further along their row when a node stands there.
            position = clearOfOtherNodes(getAllActiveNodes(), node.get(), position, QSizeF(newSize));
            const int preferred = created->getPreferredInputForConnection();
            if (preferred != -1) NodeCollection::connectNodes(preferred, selectedNode, created, true);
        } else {
            const QSize selectedSize = selected->getSize();
            const QPointF p = selected->mapToScene(QPointF(0, 0));
            position = QPointF(p.x() + selectedSize.width() / 2 - newSize.width() / 2,
                               p.y() + 2 * (selectedSize.height() / 2) + 30);
            const QRectF newRect(position, QSizeF(newSize));
            for (const NodePtr& output : outputs) {
                const auto item = std::dynamic_pointer_cast<NodeGui>(output->getNodeGui());
                if (item) item->moveBelowPositionRecursively(newRect);
            }
            // Then whatever else stands there, a node of another chain or of a backdrop.
            pushOutOf(getAllActiveNodes(), node.get(), selected.get(), newRect, true, before);
            const int preferred = created->getPreferredInputForConnection();
            if (preferred != -1) {
                created->connectInput(selectedNode, preferred);
                if (!created->isOutputNode()) {
                    std::map<NodePtr, int> consumers;
                    selectedNode->getOutputsConnectedToThisNode(&consumers);
                    for (const auto& entry : consumers) {
                        const NodePtr& consumer = entry.first;
                        if (consumer == created || !consumer->getParentMultiInstanceName().empty()) continue;
                        if (const auto roto = consumer->getAttachedRotoItem()) {
                            const RotoContextPtr context = roto->getContext();
                            if (context && context->getNode() == selectedNode) continue;
                        }
                        // Every input that reads the selected node, as two inputs of a merge may: the map names
                        // one per consumer.
                        for (int inputNb = 0; inputNb < consumer->getNInputs(); ++inputNb) {
                            if (consumer->getRealGuiInput(inputNb) == selectedNode) {
                                consumer->replaceInput(created, inputNb);
                            }
                        }
                    }
                }
            }
        }
    }
    const QPointF inParent = node->parentItem() ? node->parentItem()->mapFromScene(position) : position;
    node->setPosition(inParent.x(), inParent.y());
    _imp->recordPlacementMoves(node.get(), before);
    // A node placed beside or below the selection can land beyond the part in view (near its bottom edge, say):
    // the view follows it by the least scroll that shows it whole.
    const QRectF placed = node->sceneBoundingRect();
    if (!visibleSceneRect().contains(placed)) {
        _imp->refreshOverlays = true;
        _imp->fitSceneRect(_imp->zoom(), placed);
        ensureVisible(placed);
    }
}

void NodeGraphPrivate::recordPlacementMoves(const NodeGui* created, const std::map<NodeGuiPtr, QPointF>& before) {
    const int top = undoStack ? undoStack->index() - 1 : -1;
    // The creation's own step, which the graph pushed when it made the item and which nothing has followed yet.
    auto* command = top >= 0 ? dynamic_cast<const AddMultipleNodesCommand*>(undoStack->command(top)) : nullptr;
    if (!command || !command->holds(created)) return;
    auto* creation = const_cast<AddMultipleNodesCommand*>(command);
    for (const auto& [item, pos] : before) {
        const QPointF now = item->getPos_mt_safe();
        if (now != pos) creation->addPlacementMove(item, pos, now);
    }
    // The placement connected the node, which may have changed what a viewer shows: that is part of the making.
    creation->noteViewerSidesLeft();
}

const NodesGuiList& NodeGraph::getAllActiveNodes() const {
    return _imp->nodes;
}

NodesGuiList NodeGraph::getAllActiveNodes_mt_safe() const {
    const std::lock_guard lock(_imp->nodesMutex);
    return _imp->nodes;
}

namespace {

NodesGuiList::iterator findItem(NodesGuiList& list, const NodeGui* item) {
    return std::find_if(list.begin(), list.end(), [item](const NodeGuiPtr& entry) { return entry.get() == item; });
}

}  // namespace

void NodeGraphPrivate::endGesturesOn(const NodeGui* item) {
    const auto is = [item](const NodeGuiPtr& other) { return other && other.get() == item; };
    if (arrowSelected) {
        const NodeGuiPtr holder = arrowSelected->isOutputEdge() ? arrowSelected->getSource() : arrowSelected->getDest();
        if (is(holder)) {
            arrowSelected = nullptr;
            if (evtState == eGraphMouseStateDraggingEdge) evtState = eGraphMouseStateIdle;
            holder->refreshEdges();
        }
    }
    if (is(backdropResized)) {
        backdropResized.reset();
        if (evtState == eGraphMouseStateResizingBackdrop) evtState = eGraphMouseStateIdle;
    }
    const bool hinted =
        is(mergeHintNode) || (highLightedEdge && (is(highLightedEdge->getSource()) || is(highLightedEdge->getDest())));
    const bool dragged = evtState == eGraphMouseStateMovingNodes && std::any_of(selection.begin(), selection.end(), is);
    if (hinted || dragged) clearHints();
    for (auto it = movedSinceMousePress.begin(); it != movedSinceMousePress.end();) {
        it = is(it->first) ? movedSinceMousePress.erase(it) : std::next(it);
    }
    for (auto it = placeAtMousePress.begin(); it != placeAtMousePress.end();) {
        it = is(it->first) ? placeAtMousePress.erase(it) : std::next(it);
    }
    for (auto it = nodesWithinBackdrops.begin(); it != nodesWithinBackdrops.end();) {
        if (is(it->first)) {
            it = nodesWithinBackdrops.erase(it);
            continue;
        }
        it->second.remove_if(is);
        ++it;
    }
}

void NodeGraph::moveToTrash(NodeGui* node) {
    // What the gesture under way would still record of this node (an edge dropped, a resize) concerns a node that is
    // gone, and pushing it would discard the step that brings the node back.
    _imp->endGesturesOn(node);
    // Control+wheel zooms the view again rather than scale a node that is no longer shown.
    if (_imp->magnifiedNode.get() == node) {
        _imp->endMagnification();
        _imp->magnifiedNode.reset();
    }
    const auto selected = findItem(_imp->selection, node);
    if (selected != _imp->selection.end()) {
        node->setUserSelected(false);
        _imp->selection.erase(selected);
    }
    {
        const std::lock_guard lock(_imp->nodesMutex);
        const auto live = findItem(_imp->nodes, node);
        if (live == _imp->nodes.end()) return;
        _imp->nodesTrash.push_back(*live);
        _imp->nodes.erase(live);
    }
    _imp->refreshOverlaysSoon();
}

void NodeGraph::restoreFromTrash(NodeGui* node) {
    {
        const std::lock_guard lock(_imp->nodesMutex);
        const auto trashed = findItem(_imp->nodesTrash, node);
        if (trashed == _imp->nodesTrash.end()) return;
        _imp->nodes.push_back(*trashed);
        _imp->nodesTrash.erase(trashed);
    }
    _imp->refreshOverlaysSoon();
}

void NodeGraph::deleteNodePermanantly(const NodeGuiPtr& node) {
    // The lists may hold the last owner: keep the item alive until the end of this call.
    const NodeGuiPtr keep = node;
    const auto trashed = findItem(_imp->nodesTrash, node.get());
    if (trashed != _imp->nodesTrash.end()) _imp->nodesTrash.erase(trashed);
    {
        const std::lock_guard lock(_imp->nodesMutex);
        const auto live = findItem(_imp->nodes, node.get());
        if (live != _imp->nodes.end()) _imp->nodes.erase(live);
    }
    const auto selected = findItem(_imp->selection, node.get());
    if (selected != _imp->selection.end()) {
        node->setUserSelected(false);
        _imp->selection.erase(selected);
    }
    if (_imp->magnifiedNode == node) {
        _imp->magnifiedNode.reset();
        _imp->magnifying = false;
    }
    if (_imp->mergeHintNode == node) _imp->mergeHintNode.reset();
    if (_imp->backdropResized == node) _imp->backdropResized.reset();
    _imp->nodesWithinBackdrops.erase(node);
    if (_imp->arrowSelected && (_imp->arrowSelected->getDest() == node || _imp->arrowSelected->getSource() == node)) {
        _imp->arrowSelected = nullptr;
    }
}

void NodeGraph::forgetEdge(Edge* edge) {
    if (!edge) return;
    if (_imp->arrowSelected == edge) _imp->arrowSelected = nullptr;
    if (_imp->highLightedEdge == edge) {
        _imp->highLightedEdge = nullptr;
        _imp->hintInputEdge->hide();
        _imp->hintOutputEdge->hide();
    }
}

void NodeGraph::invalidateAllNodesParenting() {
    for (const NodesGuiList* list : {&_imp->nodes, &_imp->nodesTrash}) {
        for (const NodeGuiPtr& item : *list) item->removeFromScene();
    }
}

void NodeGraph::getNodesWithinViewportRect(const QRect& rect, std::set<NodeGui*>* ret) const {
    for (QGraphicsItem* item : items(rect, Qt::IntersectsItemShape)) {
        for (QGraphicsItem* parent = item; parent; parent = parent->parentItem()) {
            if (auto* node = dynamic_cast<NodeGui*>(parent)) {
                ret->insert(node);
                break;
            }
        }
    }
}

void NodeGraph::onNodesCleared() {
    NodesGuiList dropped;
    {
        const std::lock_guard lock(_imp->nodesMutex);
        dropped.splice(dropped.end(), _imp->nodes);
        dropped.splice(dropped.end(), _imp->nodesTrash);
    }
    _imp->selection.clear();
    _imp->magnifiedNode.reset();
    _imp->magnifying = false;
    _imp->mergeHintNode.reset();
    _imp->backdropResized.reset();
    _imp->nodesWithinBackdrops.clear();
    _imp->movedSinceMousePress.clear();
    _imp->placeAtMousePress.clear();
    _imp->arrowSelected = nullptr;
    _imp->highLightedEdge = nullptr;
    _imp->forgetHistory();
}

}  // namespace Ombrix
