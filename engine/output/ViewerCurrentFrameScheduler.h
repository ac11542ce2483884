#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "engine/EngineFwd.h"
#include "engine/image/BufferableObject.h"
#include "engine/output/CurrentFrameScheduler.h"

namespace Ombrix {

/// A current-frame render, by the order in which it was asked for.
struct ViewerCurrentFrameRequest final : GenericThreadStartArgs {
    explicit ViewerCurrentFrameRequest(std::uint64_t requestAge) : age(requestAge) {}
    const std::uint64_t age;
};

/// Renders the frame under a viewer's time line for each edit, move or redraw. The main thread prepares each
/// request and shows at once what the viewer cache holds; the rest renders on the global thread pool, or in turn on
/// a thread of its own when the pool is busy or the render must not overlap another. This scheduler's thread hands
/// the results to the main thread in the order of the requests, so that an older render never replaces a newer one.
class ViewerCurrentFrameScheduler final : public CurrentFrameScheduler {
    Q_OBJECT

public:
    explicit ViewerCurrentFrameScheduler(const std::shared_ptr<ViewerInstance>& viewer);
    /// Waits for the renders.
    ~ViewerCurrentFrameScheduler() override;

    /// Main thread.
    void renderCurrentFrame(bool enableRenderStats, bool canAbort) override;
    /// Files what the render of `request` made. Every render files once, failed or not. Any thread.
    void notifyFrameProduced(const BufferableObjectPtrList& frames, const RenderStatsPtr& stats,
                             const std::shared_ptr<ViewerCurrentFrameRequest>& request);
    /// Uploads the frames that have tiles and redraws. Main thread.
    void processProducedFrame(const RenderStatsPtr& stats, const BufferableObjectPtrList& frames);

    struct RenderTask;

private:
    class Backup;
    struct ProducedFrame {
        BufferableObjectPtrList frames;
        RenderStatsPtr stats;
    };

    TaskQueueBehaviourEnum tasksQueueBehaviour() const override { return eTaskQueueBehaviourProcessInOrder; }
    ThreadStateEnum threadLoopOnce(const GenericThreadStartArgsPtr& args) override;
    void onAbortRequested(bool keepOldestRender) override;
    void onQuitRequested(bool allowRestarts) override;
    void onWaitForThreadToQuit() override;
    void executeOnMainThread(const GenericThreadExecOnMainThreadArgsPtr& args) override;

    void render(const std::shared_ptr<RenderTask>& task, const std::shared_ptr<ViewerInstance>& viewer);
    /// On the pool, or in turn on the backup thread; at once on the calling thread without render threads.
    void launch(const std::shared_ptr<RenderTask>& task, bool inTurn);
    void startOnPool(const std::shared_ptr<RenderTask>& task);
    void waitForPoolRenders();
    void wakeDeliveryThread();

    const std::weak_ptr<ViewerInstance> _viewer;
    std::unique_ptr<Backup> _backup;

    std::mutex _producedMutex;
    std::condition_variable _produced;
    std::map<std::uint64_t, ProducedFrame> _producedFrames;

    std::mutex _poolMutex;
    std::condition_variable _poolChanged;
    int _poolRenders = 0;

    /// Main thread only.
    std::uint64_t _nextAge = 0;
};

}  // namespace Ombrix
