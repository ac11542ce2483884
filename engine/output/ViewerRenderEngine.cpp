#include "engine/output/ViewerRenderEngine.h"

#include <QCoreApplication>

#include "engine/base/threading/HandOver.h"
#include "engine/base/threading/MainThread.h"
#include "engine/output/ViewerCurrentFrameScheduler.h"
#include "engine/output/ViewerDisplayScheduler.h"
#include "engine/viewer/ViewerInstance.h"

namespace Ombrix {

void releaseViewerOnMainThread(std::shared_ptr<ViewerInstance>&& viewer) {
    if (!viewer) return;
    QCoreApplication* const application = QCoreApplication::instance();
    if (isMainThread() || viewer.use_count() > 1 || !application) return viewer.reset();
    QMetaObject::invokeMethod(
        application, handOver([last = std::move(viewer)] {}), Qt::QueuedConnection);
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
    auto* scheduler = static_cast<ViewerCurrentFrameScheduler*>(currentFrameScheduler());
    if (!scheduler) return;
    if (request) return scheduler->notifyFrameProduced(frames, stats, request);
    if (isMainThread()) return scheduler->processProducedFrame(stats, frames);
    QMetaObject::invokeMethod(
        scheduler, handOver([scheduler, frames, stats] { scheduler->processProducedFrame(stats, frames); }),
        Qt::QueuedConnection);
}

}  // namespace Ombrix
