/*
 * Keeps a node's roto items as a flat list of registered layers, each layer holding its own
 * children, together with the last inserted item, the editing flags and an age counter. Searches
 * by name copy the layer list under `rotoContextMutex`, release it, and only then walk the
 * children. An insertion goes into the parent layer first, then into the context's records, and is
 * announced last, with the lock released. A change raises the age before a re-render of the node's
 * effect is requested or deferred.
 */
#include "engine/roto/model/RotoContext.h"

#include <algorithm>
#include <unordered_set>

#include "engine/app/AppInstance.h"
#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/roto/model/RotoContextPrivate.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/model/RotoItemsBatch.h"
#include "engine/roto/model/RotoLayer.h"

namespace Ombrix {

namespace {

/// The item named `name` in `layer`'s sub-tree, the layer included; a later match replaces an earlier one.
RotoItemPtr findInLayer(const RotoLayerPtr& layer, const std::string& name) {
    if (layer->getScriptName() == name) return layer;
    RotoItemPtr found;
    // A direct child with the name ends the search at once, even after a match deeper in an
    // earlier sub-layer. Between two sub-layers that both hold the name deeper down, the later one
    // wins.
    for (const RotoItemPtr& child : layer->getItems_mt_safe()) {
        if (child->getScriptName() == name) return child;
        if (const auto sub = std::dynamic_pointer_cast<RotoLayer>(child)) {
            if (RotoItemPtr inner = findInLayer(sub, name)) found = inner;
        }
    }
    return found;
}

}  // namespace

RotoContext::RotoContext(const NodePtr& node) : _imp(std::make_unique<Implementation>()) {
    _imp->node = node;
    // Worked out once and stored, so isRotoPaint() keeps its answer after the node is gone.
    _imp->rotoPaint = node && node->getPluginID() == kPluginIdRotoPaint;
    if (node) {
        // A node taken out of the graph, as when its creation is undone, takes the nodes of its items with it.
        connect(node.get(), &Node::deactivated, this, [this] { setPaintTreeActivated(false); });
        // Passing `this` as the receiver makes Qt drop both connections when the context is
        // destroyed, so neither lambda can run on a dead context.
        connect(node.get(), &Node::activated, this, [this] { setPaintTreeActivated(true); });
    }
}

RotoContextPtr RotoContext::create(const NodePtr& node) {
    // std::make_shared cannot call the private constructor. A struct local to this member function
    // may, and its own public constructor gives make_shared a way in.
    struct MakeSharedEnabler : RotoContext {
        explicit MakeSharedEnabler(const NodePtr& n) : RotoContext(n) {}
    };
    return std::make_shared<MakeSharedEnabler>(node);
}

// Defined here because the header only declares Implementation, and destroying `_imp` needs the
// complete type.
RotoContext::~RotoContext() = default;

NodePtr RotoContext::getNode() const {
    return _imp->node.lock();
}

bool RotoContext::isRotoPaint() const {
    return _imp->rotoPaint;
}

int RotoContext::getTimelineCurrentTime() const {
    const NodePtr node = getNode();
    const AppInstancePtr app = node ? node->getApp() : nullptr;
    const TimeLinePtr timeline = app ? app->getTimeLine() : nullptr;
    return timeline ? timeline->currentFrame() : 0;
}

bool RotoContext::isEmpty() const {
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    // Counts layers, not shapes: a context holding just an empty base layer is not empty.
    return _imp->tree.layers.empty();
}

const std::list<RotoLayerPtr>& RotoContext::getLayers() const {
    return _imp->tree.layers;
}

RotoItemPtr RotoContext::getLastInsertedItem() const {
    return _imp->tree.lastInsertedItem;
}

std::string RotoContext::getRotoNodeName() const {
    const NodePtr node = getNode();
    return node ? node->getScriptName_mt_safe() : std::string();
}

void RotoContext::addLayer(const RotoLayerPtr& layer) {
    if (!layer) return;
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    std::list<RotoLayerPtr>& layers = _imp->tree.layers;
    // The search and the insertion share one lock, so two callers cannot both add the same layer.
    // The layer is only registered here, not placed in a parent.
    if (std::find(layers.begin(), layers.end(), layer) == layers.end()) layers.push_back(layer);
}

RotoLayerPtr RotoContext::getLayerByName(const std::string& name) const {
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    for (const RotoLayerPtr& layer : _imp->tree.layers) {
        if (layer->getScriptName() == name) return layer;
    }
    return nullptr;
}

RotoLayerPtr RotoContext::deepestSelectedLayerLocked() const {
    int best = -1;
    RotoLayerPtr result;
    for (const RotoItemPtr& item : _imp->selection.selectedItems) {
        const int level = item->getHierarchyLevel();
        // Starting from -1 lets an item at level 0 count, and `<=` keeps the first of equals: for
        // levels 1, 2, 2 the second item decides. A shape competes with its own level but yields
        // its parent layer.
        if (level <= best) continue;
        const auto layer = std::dynamic_pointer_cast<RotoLayer>(item);
        result = layer ? layer : item->getParentLayer();
        best = level;
    }
    return result;
}

// Takes the lock for the helper. Code that already holds `rotoContextMutex` must call
// deepestSelectedLayerLocked() instead, as the mutex is not recursive.
RotoLayerPtr RotoContext::findDeepestSelectedLayer() const {
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    return deepestSelectedLayerLocked();
}

RotoLayerPtr RotoContext::getDeepestSelectedLayer() const {
    return findDeepestSelectedLayer();
}

std::string RotoContext::generateUniqueName(const std::string& baseName) const {
    // One walk of the tree, then the probes: a shape of a large context costs no more than a look at each item.
    std::list<RotoLayerPtr> layers;
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        layers = _imp->tree.layers;
    }
    std::unordered_set<std::string> names;
    // A nested layer is reached twice, from the flat list and from its parent's children; this set
    // makes sure its sub-tree is walked once.
    std::unordered_set<const RotoItem*> visited;
    std::list<RotoItemPtr> pending(layers.begin(), layers.end());
    while (!pending.empty()) {
        const RotoItemPtr item = pending.front();
        pending.pop_front();
        if (!visited.insert(item.get()).second) continue;
        // Labels too: a new item must not look like one that is there.
        names.insert(item->getScriptName());
        names.insert(item->getLabel());
        if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item)) {
            const RotoItems children = layer->getItems_mt_safe();
            pending.insert(pending.end(), children.begin(), children.end());
        }
    }
    // Takes the lowest free number: with Bezier1 and Bezier3 in use, the base name Bezier gives
    // Bezier2. The name is not reserved, so a second call before the item is inserted gives the
    // same one.
    for (unsigned long n = 1;; ++n) {
        std::string candidate = baseName + std::to_string(n);
        if (!names.count(candidate)) return candidate;
    }
}

RotoItemPtr RotoContext::getItemByName(const std::string& name) const {
    std::list<RotoLayerPtr> layers;
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        layers = _imp->tree.layers;
    }
    RotoItemPtr found;
    for (const RotoLayerPtr& layer : layers) {
        // When several registered layers lead to a match, the last one in the list decides.
        if (RotoItemPtr item = findInLayer(layer, name)) found = item;
    }
    return found;
}

void RotoContext::addItem(const RotoLayerPtr& layer, int indexInLayer, const RotoItemPtr& item,
                          RotoItem::SelectionReasonEnum reason) {
    if (!item) return;
    // Inserted before the context's lock is taken. If the layer refuses the item, nothing is
    // recorded and no signal goes out. Without a layer, the item is still recorded and announced.
    if (layer && !layer->insertItem(item, indexInLayer)) return;
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        if (const auto asLayer = std::dynamic_pointer_cast<RotoLayer>(item)) {
            std::list<RotoLayerPtr>& layers = _imp->tree.layers;
            if (std::find(layers.begin(), layers.end(), asLayer) == layers.end()) layers.push_back(asLayer);
        }
        _imp->tree.lastInsertedItem = item;
    }
    // Emitted after the lock is released: a directly connected slot runs inside this call and
    // would deadlock on any getter that locks the same mutex.
    Q_EMIT itemInserted(indexInLayer, reason);
}

void RotoContext::setAutoKeyingEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    _imp->tree.autoKeying = enabled;
}

bool RotoContext::isAutoKeyingEnabled() const {
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    return _imp->tree.autoKeying;
}

void RotoContext::setFeatherLinkEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    _imp->tree.featherLink = enabled;
}

bool RotoContext::isFeatherLinkEnabled() const {
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    return _imp->tree.featherLink;
}

void RotoContext::setRippleEditEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    _imp->tree.rippleEdit = enabled;
}

bool RotoContext::isRippleEditEnabled() const {
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    return _imp->tree.rippleEdit;
}

// Slot form of the setter, like the two below. It only stores the flag, without raising the age or
// asking for a render.
void RotoContext::onAutoKeyingChanged(bool enabled) {
    setAutoKeyingEnabled(enabled);
}

void RotoContext::onFeatherLinkChanged(bool enabled) {
    setFeatherLinkEnabled(enabled);
}

void RotoContext::onRippleEditChanged(bool enabled) {
    setRippleEditEnabled(enabled);
}

void RotoContext::incrementAge() {
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    ++_imp->tree.age;
}

std::uint64_t RotoContext::getAge() const {
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    return _imp->tree.age;
}

void RotoContext::evaluateChange() {
    // Raised before the deferral test, so the age shows the change even when the render is put
    // off.
    incrementAge();
    if (deferRotoEvaluation(*this)) return;
    const NodePtr node = getNode();
    // With the node or its effect gone, the raised age is the only result.
    if (const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr) {
        effect->incrHashAndEvaluate(true, false);
    }
}

bool RotoContext::isLoading() const {
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    return _imp->loading;
}

}  // namespace Ombrix
