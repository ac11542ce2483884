#pragma once

#include <array>

#include "engine/image/BufferableObject.h"
#include "engine/output/RenderEngine.h"

namespace Ombrix {

struct ViewerArgs;
struct ViewerCurrentFrameRequest;

/// Drops a reference that a render thread holds. The last one goes on the main thread: a viewer's engine joins the
/// threads that render for it, and no thread can join itself; a node, and its effect, end on the thread they belong to.
void releaseOnMainThread(std::shared_ptr<void>&& held);

/// The same for what a viewer's render held of the graph once it has returned: its inputs' records and the paint node
/// of a stroke. A node removed while it rendered then ends on the main thread, not on the render thread. The records'
/// marks of a render under way go at once.
void releaseGraphOnMainThread(std::array<std::shared_ptr<ViewerArgs>, 2>&& inputs, NodePtr&& paintNode = {});

/// The render engine of a viewer: playback, paced and in order, and the current frame, whose renders reach the
/// widget in the order they were asked for.
class ViewerRenderEngine final : public RenderEngine {
    Q_OBJECT

public:
    explicit ViewerRenderEngine(const std::shared_ptr<ViewerInstance>& viewer);

    /// Files what a current-frame render made under its request; without a request it is shown on the main
    /// thread at once. Any thread.
    void notifyFrameProduced(const BufferableObjectPtrList& frames, const RenderStatsPtr& stats,
                             const std::shared_ptr<ViewerCurrentFrameRequest>& request);

protected:
    std::unique_ptr<OutputSchedulerThread> createScheduler(const OutputEffectInstancePtr& output) override;
    std::unique_ptr<CurrentFrameScheduler> createCurrentFrameScheduler(const OutputEffectInstancePtr& output) override;
};

}  // namespace Ombrix
