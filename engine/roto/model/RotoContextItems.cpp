// Creating layers, shapes and strokes in the tree, and removing items from it.

#include <algorithm>
#include <set>

#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/node/graph/NodeHash.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoContextPrivate.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/model/RotoStrokeItem.h"

namespace Ombrix {

namespace {

/// The parameters of `item` and, for a layer, of every shape and stroke under it, and the internal nodes of those.
void collectItemKnobs(const RotoItemPtr& item, std::vector<KnobIPtr>* out, std::set<const Node*>* nodes) {
    // A null item fails both casts, so it adds nothing. A drawable gives its own knobs, while a
    // layer gives only what its children yield.
    if (const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(item)) {
        const std::list<KnobIPtr>& own = drawable->getKnobs();
        out->insert(out->end(), own.begin(), own.end());
        // These internal nodes are gathered so that unlinkFollowersOf can tell a node belonging to
        // the item from an outside follower. An item may lack some of them, hence the null test
        // below.
        for (const NodePtr& node : {drawable->getEffectNode(), drawable->getMergeNode(), drawable->getTimeOffsetNode(),
                                    drawable->getFrameHoldNode()}) {
            if (node) nodes->insert(node.get());
        }
    } else if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item)) {
        for (const RotoItemPtr& child : layer->getItems_mt_safe()) collectItemKnobs(child, out, nodes);
    }
}

}  // namespace

// The new layer comes back selected from addLayerInternal, so it is deselected here to leave the
// selection without it. The false argument is handed on to addItem and matters only if a parent
// layer exists.
void RotoContext::createBaseLayer() {
    const RotoLayerPtr layer = addLayerInternal(false);
    deselect(layer, RotoItem::eSelectionReasonOther);
}

RotoLayerPtr RotoContext::addLayer() {
    return addLayerInternal(true);
}

// Checks under the lock but creates outside it, because addLayerInternal takes the same
// non-recursive mutex itself. The front of the flat list serves as the base layer throughout the
// context.
RotoLayerPtr RotoContext::getOrCreateBaseLayer() {
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        if (!_imp->tree.layers.empty()) return _imp->tree.layers.front();
    }
    addLayerInternal(true);
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    return _imp->tree.layers.front();
}

// Picks a parent, builds the layer, attaches it, then lists, announces and selects it. The context
// mutex is taken only for the two short steps that touch shared state, so that addItem and the
// signals run without it.
RotoLayerPtr RotoContext::addLayerInternal(bool declareToPython) {
    const RotoContextPtr self = shared_from_this();
    const std::string name = generateUniqueName("Layer");
    RotoLayerPtr parent;
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        // The new layer goes under the deepest selected layer. With no such layer it falls back to
        // the first one at hierarchy level 0, and with no layers at all the parent stays null.
        parent = deepestSelectedLayerLocked();
        if (!parent) {
            for (const RotoLayerPtr& layer : _imp->tree.layers) {
                if (layer->getHierarchyLevel() == 0) {
                    parent = layer;
                    break;
                }
            }
        }
    }
    const auto layer = std::make_shared<RotoLayer>(self, name, nullptr);
    // An index of -1 tells listeners that the layer has no parent, which is the case for the first
    // layer of an empty tree.
    int index = -1;
    if (parent) {
        parent->addItem(layer, declareToPython);
        // The layer was added at the end, so its index is the new child count less one: a parent
        // that now holds three children reports 2.
        index = static_cast<int>(parent->getItems_mt_safe().size()) - 1;
    }
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        _imp->tree.layers.push_back(layer);
        _imp->tree.lastInsertedItem = layer;
    }
    Q_EMIT itemInserted(index, RotoItem::eSelectionReasonOther);
    // The old selection goes first so that the new layer ends up as the only selected item.
    clearSelection(RotoItem::eSelectionReasonOther);
    selectInternal(layer);
    Q_EMIT selectionChanged(RotoItem::eSelectionReasonOther);
    return layer;
}

// Gives the layer that receives a new shape or stroke: the deepest selected one, else the base
// layer, creating a layer if the tree is empty. It therefore never returns null.
RotoLayerPtr RotoContext::findTargetLayer() {
    bool noLayer = false;
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        if (RotoLayerPtr layer = deepestSelectedLayerLocked()) return layer;
        noLayer = _imp->tree.layers.empty();
    }
    // The lock has been released by now, since addLayerInternal locks the same mutex. The lookup
    // is repeated afterwards because creating a layer also selects it.
    if (noLayer) addLayerInternal(true);
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    if (RotoLayerPtr layer = deepestSelectedLayerLocked()) return layer;
    return _imp->tree.layers.front();
}

// The shape's nodes are made before it is inserted, and its first control point is added only once
// it is in the tree and selected. Callers such as makeEllipse and makeSquare add further points to
// the returned shape.
BezierPtr RotoContext::makeBezier(double x, double y, const std::string& baseName, double time, bool isOpenBezier) {
    const RotoContextPtr self = shared_from_this();
    // Inserting the shape and giving it its point each change everything below it in the paint tree.
    const RehashBatch_RAII rehash;
    const std::string name = generateUniqueName(baseName);
    const RotoLayerPtr target = findTargetLayer();
    const auto shape = std::make_shared<Bezier>(self, name, nullptr, isOpenBezier);
    // Locals are destroyed in reverse order, so this batch ends while the shape is still held and
    // before the rehash batch closes. Moving it above the shape would not compile, and moving it
    // above the rehash is likewise ruled out.
    const RotoDrawableItem::NodesAgeBatch batch(*shape);
    shape->createNodes(true);
    // Index 0 puts the shape ahead of its siblings. As getCurvesByRenderOrder reverses the list,
    // the newest shape of a layer is rendered after the older ones.
    target->insertItem(shape, 0);
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        _imp->tree.lastInsertedItem = shape;
    }
    Q_EMIT itemInserted(0, RotoItem::eSelectionReasonOther);
    clearSelection(RotoItem::eSelectionReasonOther);
    selectInternal(shape);
    Q_EMIT selectionChanged(RotoItem::eSelectionReasonOther);
    // The key goes on the timeline's current frame, whereas the control point below is placed at
    // the caller's time; the two may differ.
    if (isAutoKeyingEnabled()) shape->setKeyframe(getTimelineCurrentTime());
    shape->addControlPoint(x, y, time);
    return shape;
}

// Builds four points, then sets their tangents from their positions. With fromCenter, (x, y) is
// the centre; otherwise it is the point of highest y. For x = 0, y = 0 and diameter 10, the
// centred form gives (0, -5), (5, 0), (0, 5), (-5, 0), and the other gives (0, 0), (5, -5), (0,
// -10), (-5, -5).
BezierPtr RotoContext::makeEllipse(double x, double y, double diameter, bool fromCenter, double time) {
    const double h = diameter * 0.5;
    // Opened before makeBezier so that one batch spans the insertion and all the later points,
    // with the batch inside makeBezier nested in it.
    const RehashBatch_RAII rehash;
    const BezierPtr shape = makeBezier(x, fromCenter ? y - h : y, "Ellipse", time, false);
    const RotoDrawableItem::NodesAgeBatch batch(*shape);
    if (fromCenter) {
        shape->addControlPoint(x + h, y, time);
        shape->addControlPoint(x, y + h, time);
        shape->addControlPoint(x - h, y, time);
    } else {
        shape->addControlPoint(x + h, y - h, time);
        shape->addControlPoint(x, y - diameter, time);
        shape->addControlPoint(x - h, y - h, time);
    }
    // Read back from the copy that the edits went to.
    const bool useGui = !shape->canSetInternalPoints();
    double px[4], py[4];
    for (int i = 0; i < 4; ++i) {
        shape->getControlPointAtIndex(i)->getPositionAtTime(useGui, time, ViewIdx(0), &px[i], &py[i]);
    }
    // Each handle lies halfway towards the neighbouring point along one axis and keeps the point's
    // own coordinate on the other. In the centred example above, point 0 at (0, -5) gets its left
    // handle at (-2.5, -5) and its right one at (2.5, -5). The tables rely on the order in which
    // the points were added.
    const double left[4][2] = {{(px[0] + px[3]) / 2, py[0]},
                               {px[1], (py[0] + py[1]) / 2},
                               {(px[2] + px[1]) / 2, py[2]},
                               {px[3], (py[3] + py[2]) / 2}};
    const double right[4][2] = {{(px[0] + px[1]) / 2, py[0]},
                                {px[1], (py[2] + py[1]) / 2},
                                {(px[2] + px[3]) / 2, py[2]},
                                {px[3], (py[3] + py[0]) / 2}};
    for (int i = 0; i < 4; ++i) {
        shape->setLeftBezierPoint(i, time, left[i][0], left[i][1]);
        shape->setRightBezierPoint(i, time, right[i][0], right[i][1]);
    }
    shape->setCurveFinished(true);
    return shape;
}

// The given point is a corner, and the shape extends towards larger x and smaller y. With x = 2, y
// = 8 and size 5 the corners are (2, 8), (7, 8), (7, 3) and (2, 3). No tangents are set here,
// unlike in makeEllipse.
BezierPtr RotoContext::makeSquare(double x, double y, double initialSize, double time) {
    const double s = initialSize;
    const RehashBatch_RAII rehash;
    const BezierPtr shape = makeBezier(x, y, "Rectangle", time, false);
    const RotoDrawableItem::NodesAgeBatch batch(*shape);
    shape->addControlPoint(x + s, y, time);
    shape->addControlPoint(x + s, y - s, time);
    shape->addControlPoint(x, y - s, time);
    shape->setCurveFinished(true);
    return shape;
}

// Inserts an empty stroke at the front of the target layer; its points are left to the caller. The
// stroke replaces the selection only when clearSel is true, otherwise the selection stays as it
// was and no selectionChanged is sent from here.
RotoStrokeItemPtr RotoContext::makeStroke(RotoStrokeType type, const std::string& baseName, bool clearSel) {
    const RotoContextPtr self = shared_from_this();
    const std::string name = generateUniqueName(baseName);
    incrementAge();
    const RotoLayerPtr target = findTargetLayer();
    const auto stroke = std::make_shared<RotoStrokeItem>(type, self, name, nullptr);
    // Its nodes first: inserting it rewires the paint tree, which must find them.
    stroke->createNodes(true);
    target->insertItem(stroke, 0);
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        _imp->tree.lastInsertedItem = stroke;
    }
    Q_EMIT itemInserted(0, RotoItem::eSelectionReasonOther);
    if (clearSel) {
        clearSelection(RotoItem::eSelectionReasonOther);
        selectInternal(stroke);
        Q_EMIT selectionChanged(RotoItem::eSelectionReasonOther);
    }
    return stroke;
}

// Detaches the item from its parent first, then clears it and everything below it from the
// selection and the flat layer list. The caller's shared pointer keeps the item alive through the
// signals. A null item is ignored without a signal.
void RotoContext::removeItem(const RotoItemPtr& item, RotoItem::SelectionReasonEnum reason) {
    if (!item) return;
    if (const RotoLayerPtr parent = item->getParentLayer()) parent->removeItem(item);
    removeItemRecursively(item, reason);
    Q_EMIT selectionChanged(reason);
}

// Children are handled before their layer, so itemRemoved is emitted from the bottom up. The
// children stay inside the removed layer: only the context's own lists are changed.
void RotoContext::removeItemRecursively(const RotoItemPtr& item, RotoItem::SelectionReasonEnum reason) {
    bool selected = false;
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        const std::list<RotoItemPtr>& items = _imp->selection.selectedItems;
        selected = std::find(items.begin(), items.end(), item) != items.end();
    }
    // Called after the lock is released, because deselectInternal locks the same mutex.
    if (selected) deselectInternal(item);
    if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item)) {
        for (const RotoItemPtr& child : layer->getItems_mt_safe()) removeItemRecursively(child, reason);
        // Taken only after the recursion, which locks for itself, and released at the end of this
        // block, before the signal below.
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        std::list<RotoLayerPtr>& layers = _imp->tree.layers;
        const auto it = std::find(layers.begin(), layers.end(), layer);
        if (it != layers.end()) layers.erase(it);
    }
    Q_EMIT itemRemoved(item, reason);
}

// Cuts the links from outside parameters to those of the given items and returns what
// relinkFollowers needs to restore them. Links among the items themselves, or from their internal
// nodes, are left in place.
RotoContext::FollowerLinks RotoContext::unlinkFollowersOf(const std::list<RotoItemPtr>& items) {
    std::vector<KnobIPtr> knobs;
    // An item's own nodes go and come back with it: they keep reading its parameters.
    std::set<const Node*> internalNodes;
    for (const RotoItemPtr& item : items) collectItemKnobs(item, &knobs, &internalNodes);
    const auto isInternal = [&](const KnobI& listener) {
        const KnobHolder* holder = listener.getHolder();
        const NodePtr node = holder ? holder->getOwnerNode() : nullptr;
        return node && internalNodes.count(node.get());
    };
    // Holds the departing knobs as a set, so that a listener which is itself leaving can be
    // recognised and skipped.
    const std::set<const KnobI*> going = [&] {
        std::set<const KnobI*> all;
        for (const KnobIPtr& knob : knobs) all.insert(knob.get());
        return all;
    }();
    FollowerLinks links;
    for (const KnobIPtr& knob : knobs) {
        KnobI::ListenerDimsMap listeners;
        knob->getListeners(listeners);
        for (const auto& entry : listeners) {
            const KnobIPtr listener = entry.first.lock();
            if (!listener || going.count(listener.get()) || isInternal(*listener)) continue;
            // An alias follows its master as a whole, so it is recorded once, with -1 in place of
            // both dimensions. It is tested before the per-dimension loop, which would otherwise
            // record it as separate plain links.
            if (listener->getAliasMaster() == knob) {
                for (int d = 0; d < listener->getDimension(); ++d) listener->unSlave(d, true);
                listener->setKnobAsAliasOfThis(knob, false);
                links.push_back({listener, -1, knob, -1});
                continue;
            }
            // A plain link may join different dimensions. If dimension 0 of the listener follows
            // dimension 1 of this knob, the record is {listener, 0, knob, 1}. Dimensions that
            // follow some other knob are left alone.
            for (int d = 0; d < listener->getDimension(); ++d) {
                const std::pair<int, KnobIPtr> master = listener->getMaster(d);
                if (master.second != knob) continue;
                listener->unSlave(d, true);
                links.push_back({listener, d, knob, master.first});
            }
        }
    }
    return links;
}

// Restores links only where nothing has taken their place. A link is dropped when either knob has
// gone or the follower has become an alias in the meantime.
void RotoContext::relinkFollowers(const FollowerLinks& links) {
    for (const FollowerLink& link : links) {
        const KnobIPtr follower = link.follower.lock();
        const KnobIPtr master = link.master.lock();
        if (!follower || !master || follower->getAliasMaster()) continue;
        if (link.dimension < 0) {
            // An alias takes over every dimension, so it is restored only if none of them has been
            // slaved since.
            bool free = true;
            for (int d = 0; d < follower->getDimension(); ++d) free = free && !follower->isSlave(d);
            // The dimension counts are checked again because a recorded index is only usable while
            // both knobs still have that many dimensions.
            if (free) follower->setKnobAsAliasOfThis(master, true);
        } else if (link.dimension < follower->getDimension() && link.masterDimension < master->getDimension() &&
                   !follower->isSlave(link.dimension)) {
            follower->slaveTo(link.dimension, master, link.masterDimension);
        }
    }
}

}  // namespace Ombrix
