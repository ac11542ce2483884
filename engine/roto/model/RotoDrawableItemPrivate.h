#pragma once

#include <array>
#include <shared_mutex>

#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/model/RotoDrawableItemParams.h"

namespace Ombrix {

class RotoItemScripts;

struct RotoDrawableItem::Implementation {
    explicit Implementation(bool stroke) : isStroke(stroke), params(stroke) {}

    const bool isStroke;
    NodePtr effectNode, mergeNode, timeOffsetNode, frameHoldNode;
    /// Guarded by the item mutex.
    std::array<double, 4> overlayColor{0.85164, 0.196936, 0.196936, 1.0};
    RotoDrawableItemParams params;
    /// Where the expressions of the parameters find them; it forgets the item when the item goes.
    std::shared_ptr<RotoItemScripts> scripts;
    mutable std::shared_mutex maskCacheLock;
    /// Open NodesAgeBatch scopes, and whether an invalidation waits for the last to close. Main thread.
    int ageBatches = 0;
    bool agePending = false;
};

}  // namespace Ombrix
