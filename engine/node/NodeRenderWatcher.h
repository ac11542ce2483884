#pragma once

#include "engine/EngineFwd.h"
#include "engine/base/threading/GenericWatcher.h"

namespace Ombrix {

/// Waits, on a thread of its own, for the processing of some nodes to stop, and keeps them alive meanwhile.
class NodeRenderWatcher : public GenericWatcher {
public:
    enum BlockingTaskEnum {
        eBlockingTaskQuitAnyProcessing,
        eBlockingTaskAbortAnyProcessing,
    };

    explicit NodeRenderWatcher(NodesList nodes) : _nodes(std::move(nodes)) {}
    ~NodeRenderWatcher() override;

private:
    void handleBlockingTask(int taskID) override;

    const NodesList _nodes;
};

}  // namespace Ombrix
