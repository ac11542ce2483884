// The render order of the items and the chain of their internal nodes.

#include "engine/node/Node.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoContextPrivate.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/model/RotoLayer.h"

namespace Ombrix {

namespace {

/// Depth first, children in list order; layers that are off are left out with everything below them.
void listDrawables(const RotoLayerPtr& layer, std::list<RotoDrawableItemPtr>* out) {
    // A drawable is listed even when it is off itself; only layers are tested here.
    for (const RotoItemPtr& child : layer->getItems_mt_safe()) {
        if (auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(child)) {
            out->push_back(drawable);
        } else if (auto sub = std::dynamic_pointer_cast<RotoLayer>(child)) {
            if (sub->isGloballyActivated()) listDrawables(sub, out);
        }
    }
}

}  // namespace

// Reverses the depth-first list. A base layer holding C, B and a sublayer with A2, A1 is listed as
// C, B, A2, A1 and returned as A1, A2, B, C. The result is empty if the base layer is missing or
// off.
std::list<RotoDrawableItemPtr> RotoContext::getCurvesByRenderOrder() const {
    RotoLayerPtr base;
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        if (!_imp->tree.layers.empty()) base = _imp->tree.layers.front();
    }
    std::list<RotoDrawableItemPtr> items;
    if (base && base->isGloballyActivated()) listDrawables(base, &items);
    items.reverse();
    return items;
}

// Reconnects the items one by one in render order. It is skipped during a load, since load calls
// it once after the flag is cleared.
void RotoContext::refreshRotoPaintTree() {
    if (isLoading()) return;
    for (const RotoDrawableItemPtr& item : getCurvesByRenderOrder()) item->refreshNodesConnections();
}

// Appends to the list without clearing it. Items under layers that are off contribute no nodes.
void RotoContext::getRotoPaintTreeNodes(NodesList* nodes) const {
    for (const RotoDrawableItemPtr& item : getCurvesByRenderOrder()) {
        for (const NodePtr& node :
             {item->getEffectNode(), item->getMergeNode(), item->getTimeOffsetNode(), item->getFrameHoldNode()}) {
            if (node) nodes->push_back(node);
        }
    }
}

// This is the merge node of the last item in render order, which may itself be null.
NodePtr RotoContext::getRotoPaintBottomMergeNode() const {
    const std::list<RotoDrawableItemPtr> items = getCurvesByRenderOrder();
    return items.empty() ? nullptr : items.back()->getMergeNode();
}

// The flag is set on the context's own node, not on the merge nodes one by one, and nothing
// happens if that node has gone.
void RotoContext::setWhileCreatingPaintStrokeOnMergeNodes(bool creating) {
    if (const NodePtr node = getNode()) node->setWhileCreatingPaintStroke(creating);
}

}  // namespace Ombrix
