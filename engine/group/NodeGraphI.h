#pragma once

namespace Ombrix {

/// The view that shows a node collection, as the engine sees it. Main thread.
class NodeGraphI {
public:
    virtual ~NodeGraphI() = default;

    /// Every node of the collection has been destroyed.
    virtual void onNodesCleared() = 0;
};

}  // namespace Ombrix
