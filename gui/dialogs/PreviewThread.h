#pragma once

// The one worker thread that renders the small previews inside the node graph's node items, one request at a time,
// oldest first.

#include <memory>
#include <vector>

#include "engine/base/threading/GenericSchedulerThread.h"
#include "gui/GuiFwd.h"

namespace Ombrix {

/// Requests come from the main thread. The worker holds the request's node, never its item, while it renders; the
/// pixels reach the item on the main thread, and only while the item and its node still stand.
class PreviewThread : public GenericSchedulerThread {
    Q_OBJECT

public:
    static constexpr int kPreviewWidth = 64;
    static constexpr int kPreviewHeight = 38;

    PreviewThread();
    ~PreviewThread() override;

    /// Queues a preview of the item's node at `time` (truncated to a frame). Main thread.
    void appendToQueue(const NodeGuiPtr& node, double time);

protected:
    TaskQueueBehaviourEnum tasksQueueBehaviour() const override { return eTaskQueueBehaviourProcessInOrder; }
    ThreadStateEnum threadLoopOnce(const GenericThreadStartArgsPtr& inArgs) override;

private:
    /// Worker thread only.
    std::vector<unsigned int> _previewBuffer;
};

/// Hands the request to the application manager's preview thread, or, in a program without one, to a thread that
/// lives as long as the Qt application. Main thread.
void appendPreviewRequest(const NodeGuiPtr& node, double time);

}  // namespace Ombrix
