/*
 * Moves what render threads hold or produce for a viewer over to the main thread. The two release
 * functions queue references there, the graph one by packing its records and node into a single
 * object for the other. The engine makes the viewer's two schedulers and passes finished
 * current-frame renders to the one that shows them.
 */
#include "engine/output/ViewerRenderEngine.h"

#include <QCoreApplication>

#include "engine/base/threading/HandOver.h"
#include "engine/base/threading/MainThread.h"
#include "engine/output/ViewerCurrentFrameScheduler.h"
#include "engine/output/ViewerDisplayScheduler.h"
#include "engine/viewer/ViewerInstance.h"

namespace Ombrix {

void releaseOnMainThread(std::shared_ptr<void>&& held) {
    if (!held) return;
    QCoreApplication* const application = QCoreApplication::instance();
    if (isMainThread() || held.use_count() > 1 || !application) return held.reset();
    // The lambda has nothing to do when called: it only carries the reference to the main thread's
    // queue.
    QMetaObject::invokeMethod(
        application, handOver([last = std::move(held)] {}), Qt::QueuedConnection);
}

void releaseGraphOnMainThread(ViewerArgsPair&& inputs, NodePtr&& paintNode) {
    bool holds = bool(paintNode);
    for (const ViewerArgsPtr& input : inputs) {
        if (!input) continue;
        // A node's destruction on the main thread waits for this mark.
        input->renderingFlag.reset();
        holds = holds || input->inputEffect;
    }
    // Records that hold no effect need no detour and go with the caller's own variables.
    if (!holds) return;
    // The new pair has a single owner, so a render thread queues it even when others share the
    // nodes inside.
    releaseOnMainThread(std::make_shared<std::pair<ViewerArgsPair, NodePtr>>(std::move(inputs), std::move(paintNode)));
}

ViewerRenderEngine::ViewerRenderEngine(const std::shared_ptr<ViewerInstance>& viewer) : RenderEngine(viewer) {}

std::unique_ptr<OutputSchedulerThread> ViewerRenderEngine::createScheduler(const OutputEffectInstancePtr& output) {
    return std::make_unique<ViewerDisplayScheduler>(this, std::static_pointer_cast<ViewerInstance>(output));
}

std::unique_ptr<CurrentFrameScheduler> ViewerRenderEngine::createCurrentFrameScheduler(
    const OutputEffectInstancePtr& output) {
    return std::make_unique<ViewerCurrentFrameScheduler>(std::static_pointer_cast<ViewerInstance>(output));
}

void ViewerRenderEngine::notifyFrameProduced(const BufferableObjectPtrList& frames, const RenderStatsPtr& stats,
                                             const std::shared_ptr<ViewerCurrentFrameRequest>& request) {
    // The cast relies on createCurrentFrameScheduler(), which makes no other type.
    auto* scheduler = static_cast<ViewerCurrentFrameScheduler*>(currentFrameScheduler());
    if (!scheduler) return;
    if (request) return scheduler->notifyFrameProduced(frames, stats, request);
    if (isMainThread()) return scheduler->processProducedFrame(stats, frames);
    // The call owns copies of the lists, and Qt drops it if the scheduler is destroyed before it
    // runs.
    QMetaObject::invokeMethod(
        scheduler, handOver([scheduler, frames, stats] { scheduler->processProducedFrame(stats, frames); }),
        Qt::QueuedConnection);
}

}  // namespace Ombrix
