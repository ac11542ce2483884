// The context's share of its node's record, and the commit of edits held back during a render.

#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoContextPrivate.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/serialization/NodeSerialization.h"
#include "engine/serialization/RotoSerialization.h"

namespace Ombrix {

namespace {

// Walks every sublayer, including those that are switched off, unlike listDrawables. Items that
// are neither shapes nor layers, such as strokes, are passed over.
void listShapes(const RotoLayerPtr& layer, std::list<BezierPtr>* out) {
    for (const RotoItemPtr& child : layer->getItems_mt_safe()) {
        if (auto shape = std::dynamic_pointer_cast<Bezier>(child)) out->push_back(shape);
        if (auto sub = std::dynamic_pointer_cast<RotoLayer>(child)) listShapes(sub, out);
    }
}

/// Clears the loading flag however the load ends.
class LoadingFlag {
public:
    // The mutex is held only while the flag is written, not for the object's lifetime, so the code
    // in between can lock it again. The object must be created and destroyed with the mutex free.
    LoadingFlag(std::mutex& mutex, bool& flag) : _mutex(mutex), _flag(flag) { set(true); }
    ~LoadingFlag() { set(false); }
    LoadingFlag(const LoadingFlag&) = delete;
    LoadingFlag& operator=(const LoadingFlag&) = delete;

private:
    void set(bool value) {
        std::lock_guard<std::mutex> lock(_mutex);
        _flag = value;
    }
    std::mutex& _mutex;
    bool& _flag;
};

}  // namespace

// Flags and selected names are read under one lock. The base layer is only fetched there and is
// saved after the lock is released, with the shared pointer keeping it alive.
void RotoContext::save(RotoContextSerialization* record) const {
    RotoLayerPtr base;
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        record->autoKeying = _imp->tree.autoKeying;
        record->rippleEdit = _imp->tree.rippleEdit;
        record->featherLink = _imp->tree.featherLink;
        if (!_imp->tree.layers.empty()) base = _imp->tree.layers.front();
        for (const RotoItemPtr& item : _imp->selection.selectedItems)
            record->selectedItems.push_back(item->getScriptName());
    }
    if (base) base->save(&record->baseLayer);
}

void RotoContext::load(const RotoContextSerialization& record) {
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        _imp->tree.autoKeying = record.autoKeying;
        _imp->tree.rippleEdit = record.rippleEdit;
        _imp->tree.featherLink = record.featherLink;
    }
    {
        // While the flag is set, refreshRotoPaintTree returns at once, so inserting items does not
        // rewire the tree each time. The inner block ends before the refresh below, which would
        // otherwise do nothing.
        const LoadingFlag loading(_imp->rotoContextMutex, _imp->loading);
        getOrCreateBaseLayer()->load(record.baseLayer);
    }
    // Restoring the selection leaves every item's values as they were saved.
    for (const std::string& name : record.selectedItems) {
        // Names that match no item are skipped. The items must already be loaded for the lookup to
        // find them.
        if (const RotoItemPtr item = getItemByName(name)) selectInternal(item);
    }
    Q_EMIT selectionChanged(RotoItem::eSelectionReasonOther);
    refreshRotoPaintTree();
}

// A record without a roto part leaves the context untouched.
void RotoContext::loadFrom(const NodeSerialization& record) {
    if (record.rotoContext) load(*record.rotoContext);
}

// A tree whose layers are all empty is stored as no record at all, and any earlier one is dropped.
// An empty sublayer still counts as an item of its parent.
void RotoContext::saveTo(NodeSerialization* record) const {
    bool hasItems = false;
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        for (const RotoLayerPtr& layer : _imp->tree.layers) hasItems = hasItems || !layer->getItems_mt_safe().empty();
    }
    if (!hasItems) {
        record->rotoContext.reset();
        return;
    }
    record->rotoContext = std::make_shared<RotoContextSerialization>();
    save(record->rotoContext.get());
}

bool RotoContext::dequeueGuiActionsOfShapes() {
    RotoLayerPtr base;
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        if (!_imp->tree.layers.empty()) base = _imp->tree.layers.front();
    }
    if (!base) return false;
    std::list<BezierPtr> shapes;
    listShapes(base, &shapes);
    bool any = false;
    // The call stands before the || so that it runs for every shape; with the operands swapped,
    // the first shape to report a change would keep the rest from being committed.
    for (const BezierPtr& shape : shapes) any = shape->dequeueGuiActions() || any;
    return any;
}

// Triggers an evaluation only when at least one shape had held-back edits.
void RotoContext::dequeueGuiActions() {
    if (dequeueGuiActionsOfShapes()) evaluateChange();
}

}  // namespace Ombrix
