#pragma once

// The state of the node's side of a roto context: private to the sources of engine/roto/node.

#include <QMetaObject>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoContextPrivate.h"
#include "engine/roto/params/RotoContextParams.h"

namespace Ombrix {

struct RotoContext::NodeSide {
    /// Set once, before the context is shared.
    std::unique_ptr<RotoContextParams> params;

    /// Guards the global merge nodes. Taken after the context's own lock, never together with it, and never held
    /// while nodes are made or connected.
    mutable std::mutex mutex;
    /// Merge nodes of the context: appended, never removed before the context goes.
    std::vector<NodePtr> globalMergeNodes;

    /// Main thread: the connections that carry a selected item's value changes to the panel.
    struct Link {
        std::weak_ptr<RotoDrawableItem> item;
        std::vector<QMetaObject::Connection> connections;
    };
    std::list<Link> links;
    /// Main thread: set while a node-level parameter takes an item's values, or an edit goes to the items, so that
    /// neither comes back.
    int syncing = 0;
    /// The node that ends the tree as the latest wiring left it, under `mutex`.
    NodePtr bottomMerge;
    bool bottomKnown = false;

    mutable std::mutex neatRenderMutex;
    std::condition_variable neatRenderCond;
    bool doingNeatRender = false;
    bool mustDoNeatRender = false;
};

/// Scopes a counted mark such as NodeSide::syncing.
class RotoMarkGuard {
public:
    explicit RotoMarkGuard(int& mark) : _mark(mark) { ++_mark; }
    ~RotoMarkGuard() { --_mark; }
    RotoMarkGuard(const RotoMarkGuard&) = delete;
    RotoMarkGuard& operator=(const RotoMarkGuard&) = delete;

private:
    int& _mark;
};

}  // namespace Ombrix
