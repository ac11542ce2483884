#pragma once

#include <QObject>
#include <list>
#include <memory>

#include "engine/EngineFwd.h"
#include "engine/project/AfterQuitProcessingI.h"

namespace Ombrix {

class NodeRenderWatcher;

/// The requests to stop processing that are being waited for off the main thread. Main thread.
class QuitRequests : public QObject {
public:
    /// Stops the processing of `nodes`, then calls `receiver` back from the event loop.
    void start(const NodesList& nodes, AfterQuitProcessingI* receiver,
               const std::shared_ptr<GenericWatcherCallerArgs>& args);

private:
    std::list<std::shared_ptr<NodeRenderWatcher>> _watchers;
};

}  // namespace Ombrix
