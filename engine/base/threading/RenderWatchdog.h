#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace Ombrix {

class AbortableRenderInfo;
class Node;

/// What the watchdog needs of an interactive application. Called on the main thread.
class StalledRenderHandler {
public:
    struct NodeDescription {
        std::string fullyQualifiedName;
        std::string pluginID;
        bool isReaderOrWriter = false;
    };

    virtual ~StalledRenderHandler() = default;

    virtual NodeDescription describeNode(const Node& node) const = 0;

    /// Asks a Yes or No question in plain text, with No as the default. True for Yes.
    virtual bool askToKill(const std::string& title, const std::string& message) = 0;
};

/// Tells the user about threads that still work for a render long after it was aborted, and offers to kill them.
/// It keeps quiet while a reader or a writer is among them.
namespace RenderWatchdog {

/// Without a handler, as in background mode, nothing is watched. Any thread.
void setHandler(std::shared_ptr<StalledRenderHandler> handler,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

/// Looks at the render once, on the main thread, when the time-out has passed. Any thread.
void arm(std::weak_ptr<AbortableRenderInfo> render);

}  // namespace RenderWatchdog
}  // namespace Ombrix
