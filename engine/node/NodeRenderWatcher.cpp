/*
 * Stops the nodes' processing one node after another, returning after the last.
 */
#include "engine/node/NodeRenderWatcher.h"

#include "engine/node/Node.h"

namespace Ombrix {

// Must happen here: the base destructor runs once _nodes and this class's override are gone.
NodeRenderWatcher::~NodeRenderWatcher() {
    stopWatching();
}

void NodeRenderWatcher::handleBlockingTask(int taskID) {
    for (const NodePtr& node : _nodes) {
        if (taskID == eBlockingTaskQuitAnyProcessing) node->quitAnyProcessing_blocking(false);
        if (taskID == eBlockingTaskAbortAnyProcessing) node->abortAnyProcessing_blocking();
    }
}

}  // namespace Ombrix
