/*
 * Holds one watcher per request in a list until its quit task finishes, then drops it and calls
 * the receiver.
 */
#include "engine/project/QuitRequests.h"

#include "engine/node/NodeRenderWatcher.h"

namespace Ombrix {

void QuitRequests::start(const NodesList& nodes, AfterQuitProcessingI* receiver,
                         const std::shared_ptr<GenericWatcherCallerArgs>& args) {
    const auto watcher = _watchers.insert(_watchers.end(), std::make_shared<NodeRenderWatcher>(nodes));
    const auto finish = [this, watcher, receiver, args] {
        _watchers.erase(watcher);
        receiver->afterQuitProcessingCallback(args);
    };
    // Connected before the task is scheduled, so that an early finish is not missed.
    connect(watcher->get(), &GenericWatcher::taskFinished, this, finish, Qt::QueuedConnection);
    (*watcher)->scheduleBlockingTask(NodeRenderWatcher::eBlockingTaskQuitAnyProcessing, args);
}

}  // namespace Ombrix
