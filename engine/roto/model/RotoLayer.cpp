/*
 * Keeps an ordered list of child items under the item mutex, and edits, copies, saves and reloads
 * the sub-tree below it. An item that arrives first leaves its former layer, then gets its new
 * parent, then enters the list; only after the mutex is released is the context asked to rewire
 * the paint tree and re-render. Copying and saving recurse from a snapshot of the list, while
 * loading appends child by child, so that a sub-layer can already be found while its own children
 * load.
 */
#include "engine/roto/model/RotoLayer.h"

#include <algorithm>
#include <stdexcept>

#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "engine/serialization/RotoSerialization.h"

namespace Ombrix {

namespace {

// The name is settled before the stroke exists, because its nodes are created before the record is
// loaded and take their names from it. The stroke has no parent yet; RotoLayer::load sets that
// afterwards.
RotoItemPtr loadPaintStroke(const RotoContextPtr& context, const RotoStrokeItemSerialization& record) {
    const auto stroke = std::make_shared<RotoStrokeItem>(
        record.brushType, context, RotoItem::loadedScriptName(context, record.name), nullptr);
    stroke->createNodes(false);
    stroke->load(record);
    return stroke;
}

}  // namespace

struct RotoLayer::Implementation {
    RotoItems items;
};

RotoLayer::RotoLayer(const RotoContextPtr& context, const std::string& name, const RotoLayerPtr& parent)
    : RotoItem(context, name, parent), _imp(std::make_unique<Implementation>()) {}

RotoLayer::~RotoLayer() = default;

RotoLayerPtr RotoLayer::makeCopy(const RotoLayer& other) {
    auto copy = std::make_shared<RotoLayer>(other.getContext(), other.getScriptName(), other.getParentLayer());
    copy->clone(&other);
    return copy;
}

// Takes no lock, which is sound only on the thread that also makes the changes. The reference
// shows later edits, so a loop that adds or removes children should run on a copy.
const RotoItems& RotoLayer::getItems() const {
    return _imp->items;
}

// The copy shares ownership of the children, so they stay alive for the caller even if they are
// removed from the layer meanwhile.
RotoItems RotoLayer::getItems_mt_safe() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return _imp->items;
}

int RotoLayer::getChildIndex(const RotoItemPtr& item) const {
    std::lock_guard<std::mutex> lock(itemMutex);
    const auto it = std::find(_imp->items.begin(), _imp->items.end(), item);
    return it == _imp->items.end() ? -1 : static_cast<int>(std::distance(_imp->items.begin(), it));
}

// The mutex stays locked during each `visit` and is not recursive, so `visit` must not call a
// method of this same layer that locks it, such as getChildIndex.
bool RotoLayer::visitChildrenAfter(const RotoItem* after, const std::function<bool(const RotoItemPtr&)>& visit) const {
    std::lock_guard<std::mutex> lock(itemMutex);
    auto it = _imp->items.begin();
    if (after) {
        it = std::find_if(_imp->items.begin(), _imp->items.end(),
                          [after](const RotoItemPtr& item) { return item.get() == after; });
        if (it == _imp->items.end()) return false;
        ++it;
    }
    for (; it != _imp->items.end(); ++it) {
        if (visit(*it)) return true;
    }
    return false;
}

bool RotoLayer::canHold(const RotoItemPtr& item) const {
    // Contexts are compared as pointers, so two items whose contexts are both gone still match.
    if (!item || item->getContext() != getContext()) return false;
    // A layer may not hold itself or a layer above it: the tree would become a cycle.
    for (const RotoItem* layer = this; layer; layer = layer->getParentLayer().get()) {
        if (layer == item.get()) return false;
    }
    return true;
}

bool RotoLayer::addItem(const RotoItemPtr& item, bool declareToPython) {
    if (!canHold(item)) return false;
    // Must come before the new parent is set, since removeItem clears the parent. When the former
    // layer is this one, the item is taken out first and so ends up last instead of being listed
    // twice.
    if (const RotoLayerPtr former = item->getParentLayer()) former->removeItem(item);
    item->setParentLayer(std::static_pointer_cast<RotoLayer>(shared_from_this()));
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        _imp->items.push_back(item);
    }
    const RotoContextPtr context = getContext();
    // Without a context the list change stands and counts as success; there is just no script
    // attribute, paint tree or render to update.
    if (!context) return true;
    if (declareToPython) context->declareItemAsPythonField(item);
    // The tree is rewired before the render that uses it, and both run outside the item mutex.
    context->refreshRotoPaintTree();
    context->evaluateChange();
    return true;
}

bool RotoLayer::insertItem(const RotoItemPtr& item, int index) {
    if (!canHold(item)) return false;
    const RotoLayerPtr former = item->getParentLayer();
    if (former && former.get() != this) former->removeItem(item);
    // The list decides, not the item's own parent: a copy of an item's state taken while it was here may name this
    // layer for an item that has since been removed, and that item must come back whole, its nodes with it.
    const bool alreadyChild = former.get() == this && getChildIndex(item) >= 0;
    if (!alreadyChild) item->setParentLayer(std::static_pointer_cast<RotoLayer>(shared_from_this()));
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        RotoItems& items = _imp->items;
        // The item leaves the list before positions are counted: moving A to index 1 in [A, B, C]
        // leaves [B, C] and gives [B, A, C].
        if (alreadyChild) {
            const auto it = std::find(items.begin(), items.end(), item);
            if (it != items.end()) items.erase(it);
        }
        // Stepping from the first child, the end of the list counts as one step between the last and the first.
        auto where = items.end();
        const int count = static_cast<int>(items.size());
        if (index < count) {
            const int positions = count + 1;
            // The double modulo brings a negative index into 0..count. With three other children,
            // positions is 4: -1 gives 3, the end, and -2 gives 2, before the last child. Lower
            // values wrap around, so -5 gives 3 again. An index of count or more never gets here
            // and appends.
            const int offset = ((index % positions) + positions) % positions;
            where = std::next(items.begin(), offset);
        }
        items.insert(where, item);
    }
    const RotoContextPtr context = getContext();
    if (!context) return true;
    context->declareItemAsPythonField(item);
    context->refreshRotoPaintTree();
    context->evaluateChange();
    return true;
}

void RotoLayer::removeItem(const RotoItemPtr& item) {
    if (!item) return;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        found = std::find(_imp->items.begin(), _imp->items.end(), item) != _imp->items.end();
    }
    // An item that another layer lists keeps its parent.
    if (!found) return;
    const RotoContextPtr context = getContext();
    // Called without the mutex, and while the item still has its parent, so that its fully
    // qualified name still runs through this layer.
    if (context) context->removeItemAsPythonField(item);
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        // Searched again because the mutex was released in between; an iterator from the first
        // search would not be protected over that gap.
        const auto it = std::find(_imp->items.begin(), _imp->items.end(), item);
        if (it != _imp->items.end()) _imp->items.erase(it);
    }
    item->setParentLayer(nullptr);
    if (auto* drawable = dynamic_cast<RotoDrawableItem*>(item.get())) drawable->disconnectNodes();
    if (context) {
        context->refreshRotoPaintTree();
        context->evaluateChange();
    }
}

void RotoLayer::clone(const RotoItem* other) {
    RotoItem::clone(other);
    const auto* source = dynamic_cast<const RotoLayer*>(other);
    // Any other kind of item gives only its base fields and leaves the children as they are.
    // Cloning from itself stops here too.
    if (!source || source == this) return;
    const RotoLayerPtr self = std::static_pointer_cast<RotoLayer>(shared_from_this());
    // Copies are made without this layer's lock: making nodes and registering layers call into the context.
    RotoItems copies;
    std::list<RotoLayerPtr> newLayers;
    for (const RotoItemPtr& child : source->getItems_mt_safe()) {
        if (const auto* layer = dynamic_cast<const RotoLayer*>(child.get())) {
            // makeCopy recurses through clone, so the deeper layers are copied and registered
            // before this one is.
            const RotoLayerPtr copy = makeCopy(*layer);
            // The base clone has copied the source child's parent, which is the source layer; the
            // copy must name this one instead.
            copy->setParentLayer(self);
            copies.push_back(copy);
            newLayers.push_back(copy);
        } else if (const auto* drawable = dynamic_cast<const RotoDrawableItem*>(child.get())) {
            copies.push_back(drawable->makeCopy(self));
        }
    }
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        _imp->items = copies;
    }
    if (const RotoContextPtr context = getContext()) {
        for (const RotoLayerPtr& layer : newLayers) context->addLayer(layer);
    }
}

void RotoLayer::save(RotoItemSerialization* record) const {
    auto* layerRecord = dynamic_cast<RotoLayerSerialization*>(record);
    if (!layerRecord) throw std::logic_error("RotoLayer::save");
    for (const RotoItemPtr& child : getItems_mt_safe()) {
        std::shared_ptr<RotoItemSerialization> childRecord;
        // Shapes are tested before the general drawable case, which would match them as well and
        // give them a stroke record.
        if (dynamic_cast<const Bezier*>(child.get())) {
            childRecord = std::make_shared<BezierSerialization>();
        } else if (dynamic_cast<const RotoLayer*>(child.get())) {
            childRecord = std::make_shared<RotoLayerSerialization>();
        } else if (dynamic_cast<const RotoDrawableItem*>(child.get())) {
            childRecord = std::make_shared<RotoStrokeItemSerialization>();
        } else {
            continue;
        }
        child->save(childRecord.get());
        layerRecord->children.push_back(childRecord);
    }
    RotoItem::save(record);
}

void RotoLayer::load(const RotoItemSerialization& record) {
    // The cast to a reference throws on a wrong record before anything in this layer has changed.
    const auto& layerRecord = dynamic_cast<const RotoLayerSerialization&>(record);
    const RotoLayerPtr self = std::static_pointer_cast<RotoLayer>(shared_from_this());
    RotoItem::load(record);
    const RotoContextPtr context = getContext();
    // Locks for one insertion only, since loading a child calls into the context. Other threads
    // may therefore see the list partly filled.
    const auto append = [&](const RotoItemPtr& item) {
        std::lock_guard<std::mutex> lock(itemMutex);
        _imp->items.push_back(item);
    };
    for (const std::shared_ptr<RotoItemSerialization>& childRecord : layerRecord.children) {
        RotoItemPtr child;
        if (const auto* shapeRecord = dynamic_cast<const BezierSerialization*>(childRecord.get())) {
            // Named as it will load, since its nodes take their names from it.
            const std::string name = RotoItem::loadedScriptName(context, shapeRecord->name);
            const auto shape = std::make_shared<Bezier>(context, name, nullptr, false);
            shape->createNodes(false);
            shape->load(*shapeRecord);
            child = shape;
        } else if (const auto* strokeRecord = dynamic_cast<const RotoStrokeItemSerialization*>(childRecord.get())) {
            child = loadPaintStroke(context, *strokeRecord);
        } else if (const auto* subRecord = dynamic_cast<const RotoLayerSerialization*>(childRecord.get())) {
            // "Layer" is only a provisional name; load replaces it with one derived from the
            // record.
            const auto layer = std::make_shared<RotoLayer>(context, "Layer", nullptr);
            // Registered before it loads, so that its own children find it by name.
            append(layer);
            if (context) context->addLayer(layer);
            layer->load(*subRecord);
            // Set after the load, which looks the parent up by its recorded name and would
            // overwrite an earlier value.
            layer->setParentLayer(self);
            if (context) context->incrementAge();
            // The sub-layer is already in the list, so the shared append below must be skipped or
            // it would be listed twice.
            continue;
        }
        if (child) {
            // The layer that lists an item is its parent, whatever name the record gives.
            child->setParentLayer(self);
            append(child);
        }
        if (context) context->incrementAge();
    }
}

}  // namespace Ombrix
