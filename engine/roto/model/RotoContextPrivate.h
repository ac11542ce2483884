#pragma once

#include <list>
#include <mutex>

#include "engine/roto/model/RotoContext.h"

namespace Ombrix {

/// The tree's own state: the flat list of layers beside the tree, the editing flags and the age.
struct RotoItemTree {
    std::list<RotoLayerPtr> layers;
    bool autoKeying = true;
    bool rippleEdit = false;
    bool featherLink = true;
    std::uint64_t age = 0;
    RotoItemPtr lastInsertedItem;
};

/// The selection, in selection order, each item once.
struct RotoSelectionState {
    std::list<RotoItemPtr> selectedItems;
    RotoItemPtr lastLockedItem;
};

struct RotoContext::Implementation {
    /// Guards the tree's state and the selection. Taken before any item's mutex, never held while items are
    /// inserted, nodes are made or signals are emitted.
    mutable std::mutex rotoContextMutex;
    std::weak_ptr<Node> node;
    bool rotoPaint = false;
    bool loading = false;
    RotoItemTree tree;
    RotoSelectionState selection;
    std::shared_ptr<RotoScriptAttributesI> scriptAttributes;
};

}  // namespace Ombrix
