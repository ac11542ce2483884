/*
 * Holds the state that shapes, strokes and layers have in common: names, parent layer, activation
 * and lock, and keeps the roto context informed when these change. The item mutex guards that
 * state and is held just long enough to read or write fields; calls to the context, to other items
 * or to the item's own getters come outside it, because the mutex isn't recursive. Questions about
 * the hierarchy climb the parent pointers, while changes to a layer walk down through its
 * children. Saving and loading link an item to its parent by script name, so loading first settles
 * a unique name and then looks the parent up in the context.
 */
#include "engine/roto/model/RotoItem.h"

#include <cctype>

#include "engine/python/ScriptNames.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/serialization/RotoSerialization.h"

namespace Ombrix {

namespace {

/// How saved names become identifiers: leading digits are dropped, white space becomes "_", and everything but
/// ASCII letters, digits and "_" goes.
std::string identifierFromSavedName(const std::string& name) {
    // The digit test looks at what has been kept so far, not at the position in the input. "2
    // eyes" gives "_eyes", "-1a" gives "a", and a name made only of digits gives an empty string,
    // which the caller has to handle.
    std::string result;
    for (const char c : name) {
        // The character functions need a value in the range of unsigned char; a plain char may be
        // negative for bytes outside ASCII.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) continue;
        if (std::isdigit(u)) {
            if (!result.empty()) result += c;
        } else if (std::isspace(u)) {
            result += '_';
        } else if (c == '_' || std::isalpha(u)) {
            result += c;
        }
    }
    return result;
}

// Registers the shared pointer type with Qt, also under two textual names, so that it can be
// carried by queued signals, which look argument types up by name.
struct RegisterItemType {
    RegisterItemType() {
        qRegisterMetaType<RotoItemPtr>();
        qRegisterMetaType<RotoItemPtr>("RotoItemPtr");
        qRegisterMetaType<RotoItemPtr>("RotoItem");
    }
};

}  // namespace

// Context and parent are weak pointers. A layer holds its children, so a strong pointer back to
// the parent would form a cycle and neither would ever be freed.
struct RotoItem::Implementation {
    std::weak_ptr<RotoContext> context;
    std::string scriptName;
    std::string label;
    std::weak_ptr<RotoLayer> parentLayer;
    bool globallyActivated = true;
    bool locked = false;
};

RotoItem::RotoItem(const RotoContextPtr& context, const std::string& name, const RotoLayerPtr& parent)
    : _imp(std::make_unique<Implementation>()) {
    // A function-local static, so registration happens once, when the first item is constructed,
    // however many items follow.
    static const RegisterItemType registered;
    _imp->context = context;
    _imp->scriptName = name;
    // Label and script name start out equal, which is the state in which setScriptName lets the
    // label follow a rename. The name is stored as given, without the clean-up that setScriptName
    // does.
    _imp->label = name;
    _imp->parentLayer = parent;
}

RotoItem::~RotoItem() = default;

// Needs no mutex, because the context is set in the constructor and not reassigned afterwards;
// clone leaves it out too. The result is null once the context is gone, so callers have to test
// it.
RotoContextPtr RotoItem::getContext() const {
    return _imp->context.lock();
}

std::string RotoItem::getScriptName() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return _imp->scriptName;
}

std::string RotoItem::getLabel() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return _imp->label;
}

RotoLayerPtr RotoItem::getParentLayer() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return _imp->parentLayer.lock();
}

bool RotoItem::isGloballyActivated() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return _imp->globallyActivated;
}

bool RotoItem::getLocked() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return _imp->locked;
}

// An item counts as deactivated as soon as it or one of the layers above it is switched off. Each
// getter locks and releases its own item, so at most one mutex is held during the climb.
bool RotoItem::isDeactivatedRecursive() const {
    if (!isGloballyActivated()) return true;
    for (RotoLayerPtr layer = getParentLayer(); layer; layer = layer->getParentLayer()) {
        if (!layer->isGloballyActivated()) return true;
    }
    return false;
}

bool RotoItem::isLockedRecursive() const {
    if (getLocked()) return true;
    for (RotoLayerPtr layer = getParentLayer(); layer; layer = layer->getParentLayer()) {
        if (layer->getLocked()) return true;
    }
    return false;
}

// Counts the layers above the item: 0 without a parent, 2 for a shape in a layer that itself lies
// in the root layer.
int RotoItem::getHierarchyLevel() const {
    int level = 0;
    for (RotoLayerPtr layer = getParentLayer(); layer; layer = layer->getParentLayer()) ++level;
    return level;
}

// Puts each layer's name in front while climbing, so the outermost comes first: "Bezier1" in
// "Eyes" in "Layer1" gives "Layer1.Eyes.Bezier1".
std::string RotoItem::getFullyQualifiedName() const {
    std::string name = getScriptName();
    for (RotoLayerPtr layer = getParentLayer(); layer; layer = layer->getParentLayer()) {
        name = layer->getScriptName() + "." + name;
    }
    return name;
}

std::string RotoItem::getRotoNodeName() const {
    const RotoContextPtr context = getContext();
    return context ? context->getRotoNodeName() : std::string();
}

// Returns the item that comes directly after this one in its layer's list. If this is the last
// one, the search goes on with what follows the layer in the layer above. With a root of A, L and
// D, where L holds B and C, the result for B is C, for C it is D, and for D it is null.
RotoItemPtr RotoItem::getPreviousItemInLayer() const {
    RotoLayerPtr layer = getParentLayer();
    if (!layer) return nullptr;
    // The child is held by its layer, so a shared pointer to it exists.
    RotoItemPtr child = std::const_pointer_cast<RotoItem>(shared_from_this());
    while (layer) {
        const RotoItems children = layer->getItems_mt_safe();
        if (children.empty()) return nullptr;
        auto it = std::find(children.begin(), children.end(), child);
        if (it != children.end() && ++it != children.end()) return *it;
        child = layer;
        layer = layer->getParentLayer();
    }
    return nullptr;
}

// Returns false and changes nothing when the name is empty, has nothing usable in it, or belongs
// to another item. Finding this item itself under the name is no clash, so setting the same name
// again succeeds. With a live context the item must already be owned by a shared pointer, because
// the notifications use shared_from_this.
bool RotoItem::setScriptName(const std::string& name) {
    if (name.empty()) return false;
    const std::string candidate = Python::makeNameScriptFriendly(name);
    if (candidate.empty()) return false;
    const RotoContextPtr context = getContext();
    // The stored form is what must stay unique: "a b" and "a_b" are the same name.
    if (context) {
        const RotoItemPtr existing = context->getItemByName(candidate);
        if (existing && existing.get() != this) return false;
    }
    // Taken before the new name is stored, since the context needs both full names for the rename,
    // and taken outside the lock, since building it locks the item mutex.
    const std::string oldFullName = getFullyQualifiedName();
    bool hadName = false;
    bool labelFollows = false;
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        hadName = !_imp->scriptName.empty();
        // A label that only showed the name shows the new one: the old one is free for the next item to take.
        labelFollows = _imp->label.empty() || _imp->label == _imp->scriptName;
        // A label that already equals the new name isn't rewritten, and the context then gets no
        // label notification. With name and label both "Bezier1", a rename to "Mouth" changes
        // both; a label "Left eye" would stay.
        labelFollows = labelFollows && _imp->label != candidate;
        _imp->scriptName = candidate;
        if (labelFollows) _imp->label = candidate;
    }
    const std::string newFullName = getFullyQualifiedName();
    if (context) {
        const auto* drawable = dynamic_cast<const RotoDrawableItem*>(this);
        const bool isStroke = drawable && drawable->isPaintStroke();
        // An item that had no name before has nothing to rename, and paint strokes are left out of
        // this step. The name notification below goes out in either case.
        if (hadName && !isStroke) context->changeItemScriptName(oldFullName, newFullName);
        context->onItemScriptNameChanged(shared_from_this());
        if (labelFollows) context->onItemLabelChanged(shared_from_this());
    }
    return true;
}

void RotoItem::setLabel(const std::string& label) {
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        _imp->label = label;
    }
    if (const RotoContextPtr context = getContext()) context->onItemLabelChanged(shared_from_this());
}

// A null layer means that the item is taken out of the tree. The nodes are switched first, without
// the item mutex held, and the new parent is stored last.
void RotoItem::setParentLayer(const RotoLayerPtr& layer) {
    // An item out of the tree draws nothing: its nodes leave the graph with it, whatever its kind, or they would
    // outlive a removed shape, and the node that it belonged to, in the project. A removed layer keeps its
    // children, whose nodes go and come back with it.
    const auto follow = [&layer](RotoDrawableItem& drawable) {
        if (layer) {
            drawable.activateNodes();
        } else {
            drawable.deactivateNodes();
        }
    };
    if (auto* drawable = dynamic_cast<RotoDrawableItem*>(this)) {
        follow(*drawable);
    } else if (const auto* self = dynamic_cast<const RotoLayer*>(this)) {
        // Walks the subtree with a queue instead of recursion: sublayers add their children at the
        // end, so drawables at every depth are reached.
        std::list<RotoItemPtr> pending(self->getItems_mt_safe());
        while (!pending.empty()) {
            const RotoItemPtr item = pending.front();
            pending.pop_front();
            if (auto* drawable = dynamic_cast<RotoDrawableItem*>(item.get())) follow(*drawable);
            if (const auto* sub = dynamic_cast<const RotoLayer*>(item.get())) {
                const RotoItems children = sub->getItems_mt_safe();
                pending.insert(pending.end(), children.begin(), children.end());
            }
        }
    }
    std::lock_guard<std::mutex> lock(itemMutex);
    _imp->parentLayer = layer;
}

// Writes the flags only. Invalidation and evaluation are left to setGloballyActivated, which does
// them once after the whole subtree has been updated.
void RotoItem::setGloballyActivated_recursive(bool activated) {
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        _imp->globallyActivated = activated;
    }
    if (const auto* layer = dynamic_cast<const RotoLayer*>(this)) {
        for (const RotoItemPtr& child : layer->getItems_mt_safe()) child->setGloballyActivated_recursive(activated);
    }
}

// With `setChildren` false only this item's flag changes, and the children keep theirs, although
// isDeactivatedRecursive still reports them as deactivated under a layer that is off.
void RotoItem::setGloballyActivated(bool activated, bool setChildren) {
    if (setChildren) {
        setGloballyActivated_recursive(activated);
    } else {
        std::lock_guard<std::mutex> lock(itemMutex);
        _imp->globallyActivated = activated;
    }
    const RotoContextPtr context = getContext();
    // Without a context the flag is stored, but no nodes are touched and nothing is evaluated.
    if (!context) return;
    // What a layer's flag hides changes with it, so the nodes of everything below it are invalidated, and the
    // paint tree follows the render order, which leaves deactivated layers out.
    if (auto* drawable = dynamic_cast<RotoDrawableItem*>(this)) {
        drawable->incrementNodesAge();
    } else if (auto* layer = dynamic_cast<RotoLayer*>(this)) {
        std::list<RotoItemPtr> pending(layer->getItems_mt_safe());
        while (!pending.empty()) {
            const RotoItemPtr item = pending.front();
            pending.pop_front();
            if (auto* d = dynamic_cast<RotoDrawableItem*>(item.get())) d->incrementNodesAge();
            if (auto* l = dynamic_cast<RotoLayer*>(item.get())) {
                const RotoItems children = l->getItems_mt_safe();
                pending.insert(pending.end(), children.begin(), children.end());
            }
        }
        context->refreshRotoPaintTree();
    }
    context->evaluateChange();
}

// Notifies the context once per item, a layer before its children. The lock is released first, so
// the context can read the item's state while handling the call.
void RotoItem::setLocked_recursive(bool locked, SelectionReasonEnum reason) {
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        _imp->locked = locked;
    }
    if (const RotoContextPtr context = getContext()) context->onItemLockedChanged(shared_from_this(), reason);
    if (const auto* layer = dynamic_cast<const RotoLayer*>(this)) {
        for (const RotoItemPtr& child : layer->getItems_mt_safe()) child->setLocked_recursive(locked, reason);
    }
}

void RotoItem::setLocked(bool locked, bool lockChildren, SelectionReasonEnum reason) {
    if (lockChildren) {
        setLocked_recursive(locked, reason);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        _imp->locked = locked;
    }
    if (const RotoContextPtr context = getContext()) context->onItemLockedChanged(shared_from_this(), reason);
}

// Copies through a local so that the two mutexes are never held together; otherwise two items
// cloning each other on different threads could deadlock. The context stays the item's own. The
// script name is taken over as it is, and the context isn't notified.
void RotoItem::clone(const RotoItem* other) {
    if (!other || other == this) return;
    Implementation copy;
    {
        std::lock_guard<std::mutex> lock(other->itemMutex);
        copy = *other->_imp;
    }
    std::lock_guard<std::mutex> lock(itemMutex);
    _imp->parentLayer = copy.parentLayer;
    _imp->scriptName = copy.scriptName;
    _imp->label = copy.label;
    _imp->globallyActivated = copy.globallyActivated;
    _imp->locked = copy.locked;
}

void RotoItem::save(RotoItemSerialization* record) const {
    RotoLayerPtr parent;
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        record->activated = _imp->globallyActivated;
        record->name = _imp->scriptName;
        record->label = _imp->label;
        record->locked = _imp->locked;
        parent = _imp->parentLayer.lock();
    }
    // The parent's name is read after this item's lock is released, as the getter takes the
    // parent's mutex. Without a parent the field in the record isn't touched. The plain script
    // name is stored, not the full path, which matches the lookup in load.
    if (parent) record->parentLayerName = parent->getScriptName();
}

// Turns a saved name into one that is free in the context. `self` may already be registered under
// the name without counting as a clash; with a null `self` every match counts. Without a context
// only the characters are cleaned up, as there is nothing to compare with.
std::string RotoItem::loadedScriptName(const RotoContextPtr& context, const std::string& savedName,
                                       const RotoItem* self) {
    std::string name = identifierFromSavedName(savedName);
    if (!context) return name;
    // A name that another item already has would make parent lookups and undo find the wrong item.
    if (name.empty()) return context->generateUniqueName("Bezier");
    if (const RotoItemPtr existing = context->getItemByName(name); existing && existing.get() != self)
        return context->generateUniqueName(name + "_");
    return name;
}

void RotoItem::load(const RotoItemSerialization& record) {
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        _imp->globallyActivated = record.activated;
        _imp->locked = record.locked;
        // A record without a label falls back to the raw saved name, so "my shape" stays readable
        // as the label while the script name becomes "my_shape".
        _imp->label = record.label.empty() ? record.name : record.label;
        // Cleared before the lookup, so that the item's earlier name doesn't take part in the
        // search for a free one.
        _imp->scriptName.clear();
    }
    const RotoContextPtr context = getContext();
    const std::string name = loadedScriptName(context, record.name, this);
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        _imp->scriptName = name;
    }
    // The parent is looked up by name at this moment, so a layer has to be known to the context
    // before its children are loaded. The lookup runs before the lock is taken, and the parent is
    // stored directly, without the node switching of setParentLayer.
    const RotoLayerPtr parent = context ? context->getLayerByName(record.parentLayerName) : nullptr;
    std::lock_guard<std::mutex> lock(itemMutex);
    _imp->parentLayer = parent;
}

}  // namespace Ombrix
