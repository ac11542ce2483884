// The selection and the reports that items make to their context.

#include <algorithm>

#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoContextPrivate.h"
#include "engine/roto/model/RotoLayer.h"

namespace Ombrix {

// Returns a copy of the list, which the caller can walk without the lock while the selection
// changes.
std::list<RotoItemPtr> RotoContext::getSelectedItems() const {
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    return _imp->selection.selectedItems;
}

bool RotoContext::isSelected(const RotoItemPtr& item) const {
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    const std::list<RotoItemPtr>& items = _imp->selection.selectedItems;
    return std::find(items.begin(), items.end(), item) != items.end();
}

// Emits one signal however many items the call selects, since selectInternal is silent and also
// takes in the children of a layer. A null item selects nothing but still emits.
void RotoContext::select(const RotoItemPtr& item, RotoItem::SelectionReasonEnum reason) {
    selectInternal(item);
    Q_EMIT selectionChanged(reason);
}

void RotoContext::deselect(const RotoItemPtr& item, RotoItem::SelectionReasonEnum reason) {
    deselectInternal(item);
    Q_EMIT selectionChanged(reason);
}

// Reads the front anew on each round, because deselecting a layer also removes its descendants and
// would invalidate an iterator. With L, A and B selected, and A and B inside L, one round empties
// the list. The signal is sent even if nothing was selected.
void RotoContext::clearSelection(RotoItem::SelectionReasonEnum reason) {
    for (;;) {
        RotoItemPtr first;
        {
            std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
            if (_imp->selection.selectedItems.empty()) break;
            first = _imp->selection.selectedItems.front();
        }
        // Runs outside the lock, which deselectInternal takes itself.
        deselectInternal(first);
    }
    Q_EMIT selectionChanged(reason);
}

// Each item is listed once, so that an edit of the selection reaches it once. Selecting leaves its values alone.
void RotoContext::selectInternal(const RotoItemPtr& item) {
    if (!item) return;
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        std::list<RotoItemPtr>& items = _imp->selection.selectedItems;
        if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
    }
    // The recursion starts after the lock is released, as the mutex is not recursive. It runs even
    // if the layer was already listed, so children added since then are picked up.
    if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item)) {
        for (const RotoItemPtr& child : layer->getItems_mt_safe()) selectInternal(child);
    }
}

// Removes the item and, for a layer, everything below it, even when the layer itself was not
// selected. Emits nothing; callers send the signal.
void RotoContext::deselectInternal(const RotoItemPtr& item) {
    if (!item) return;
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        std::list<RotoItemPtr>& items = _imp->selection.selectedItems;
        const auto it = std::find(items.begin(), items.end(), item);
        if (it != items.end()) items.erase(it);
    }
    if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item)) {
        for (const RotoItemPtr& child : layer->getItems_mt_safe()) deselectInternal(child);
    }
}

RotoItemPtr RotoContext::getLastLockedItem() const {
    std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    return _imp->selection.lastLockedItem;
}

// Remembers the item whether it was locked or unlocked, before listeners are told, so that
// getLastLockedItem already gives it to them.
void RotoContext::onItemLockedChanged(const RotoItemPtr& item, RotoItem::SelectionReasonEnum reason) {
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        _imp->selection.lastLockedItem = item;
    }
    Q_EMIT itemLockedChanged(reason);
}

void RotoContext::onItemScriptNameChanged(const RotoItemPtr& item) {
    Q_EMIT itemScriptNameChanged(item);
}

void RotoContext::onItemLabelChanged(const RotoItemPtr& item) {
    Q_EMIT itemLabelChanged(item);
}

// The item setters call this after writing a value: the overlays are asked to redraw first, then
// the node is evaluated.
void RotoContext::onItemKnobChanged() {
    Q_EMIT refreshViewerOverlays();
    evaluateChange();
}

}  // namespace Ombrix
