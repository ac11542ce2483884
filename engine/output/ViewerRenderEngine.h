#pragma once

#include "engine/image/BufferableObject.h"
#include "engine/output/RenderEngine.h"

namespace Ombrix {

struct ViewerCurrentFrameRequest;

/// Drops a reference to a viewer. The last one goes on the main thread, for the viewer's engine joins the threads
/// that render for it, and no thread can join itself.
void releaseViewerOnMainThread(std::shared_ptr<ViewerInstance>&& viewer);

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
