/*
 * Takes each request from preparation on the main thread through a render to delivery on the main
 * thread. renderCurrentFrame fills a RenderTask, shows what is cached and passes the rest to
 * launch, which queues a numbered request for this scheduler's thread and the task for the pool or
 * the backup thread. render files its result under that number; threadLoopOnce waits for it and
 * posts it to executeOnMainThread. _producedMutex guards the filed results, and _poolMutex the
 * count of pool renders, which must reach zero before the scheduler goes.
 */
#include "engine/output/ViewerCurrentFrameScheduler.h"

#include <QThreadPool>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/threading/MainThread.h"
#include "engine/base/threading/ParallelFor.h"
#include "engine/base/threading/TLSHolder.h"
#include "engine/base/time/TimeLine.h"
#include "engine/node/Node.h"
#include "engine/output/ViewerRenderEngine.h"
#include "engine/render/RenderStats.h"
#include "engine/viewer/OpenGLViewerI.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/viewer/ViewerInstance.h"

namespace Ombrix {

/// One request to render, with what its preparation found.
struct ViewerCurrentFrameScheduler::RenderTask final : GenericThreadStartArgs {
    ViewIdx view{0};
    int time = 0;
    RenderStatsPtr stats;
    // One entry for each of the viewer's two textures. A null entry, or one without updateParams,
    // has nothing to upload.
    ViewerArgsPair args;
    /// Null for a render on the main thread, shown as soon as it ends.
    std::shared_ptr<ViewerCurrentFrameRequest> request;
    bool canAbort = true;
    /// The paint node of a stroke being drawn or just finished, and the stroke.
    NodePtr rotoPaintNode;
    // Weak, so a waiting task does not keep the stroke alive; if it has gone by then, the render
    // receives null.
    std::weak_ptr<RotoStrokeItem> activeStroke;
    /// The full-quality render after a stroke; the roto context knows it is running while the task lives.
    std::shared_ptr<void> neatRender;
};

namespace {

// Carries one result from the delivery thread to the main thread. With no frames in it, it only
// causes a redraw.
struct Delivery final : GenericThreadExecOnMainThreadArgs {
    BufferableObjectPtrList frames;
    RenderStatsPtr stats;
};

}  // namespace

/// Renders the requests one after another, for those that must not overlap or find the pool busy.
class ViewerCurrentFrameScheduler::Backup final : public GenericSchedulerThread {
public:
    explicit Backup(ViewerCurrentFrameScheduler& scheduler) : _scheduler(scheduler) {
        setThreadName("ViewerCurrentFrameRequestRendererBackup");
    }
    // Joined here, while the overrides of this class that the thread calls still exist.
    ~Backup() override { stopAndJoin(); }

private:
    TaskQueueBehaviourEnum tasksQueueBehaviour() const override { return eTaskQueueBehaviourProcessInOrder; }
    ThreadStateEnum threadLoopOnce(const GenericThreadStartArgsPtr& args) override {
        // Locked for the length of the render, so the viewer cannot go in the middle of it. Null
        // if it has gone already, which render accepts.
        std::shared_ptr<ViewerInstance> viewer = _scheduler._viewer.lock();
        const auto task = std::static_pointer_cast<RenderTask>(args);
        _scheduler.render(task, viewer);
        // The arguments, the node and the viewer are handed over to the main thread, so that this
        // thread is not the one to drop the last reference to them.
        releaseGraphOnMainThread(std::move(task->args), std::move(task->rotoPaintNode));
        releaseOnMainThread(std::move(viewer));
        return eThreadStateActive;
    }

    ViewerCurrentFrameScheduler& _scheduler;
};

ViewerCurrentFrameScheduler::ViewerCurrentFrameScheduler(const std::shared_ptr<ViewerInstance>& viewer)
    : _viewer(viewer), _backup(std::make_unique<Backup>(*this)) {
    setThreadName("ViewerCurrentFrameRequestScheduler");
}

// Backup and pool renders file their results in members of this object, so both must end before
// those members are destroyed. This scheduler's own thread, whose loop uses the same members, is
// joined last.
ViewerCurrentFrameScheduler::~ViewerCurrentFrameScheduler() {
    _backup->quitThread(false);
    _backup->waitForThreadToQuit_enforce_blocking();
    waitForPoolRenders();
    stopAndJoin();
}

void ViewerCurrentFrameScheduler::renderCurrentFrame(bool enableRenderStats, bool canAbort) {
    const std::shared_ptr<ViewerInstance> viewer = _viewer.lock();
    if (!viewer) return;
    const TimeLinePtr timeline = viewer->getTimeline();
    auto task = std::make_shared<RenderTask>();
    // A viewer without a time line renders frame 1.
    task->time = timeline ? timeline->currentFrame() : 1;
    task->view = viewer->getRenderViewsCount() < 1 ? ViewIdx(0) : viewer->getViewerCurrentView();
    if (!viewer->isViewerUIVisible()) return;
    if (enableRenderStats) task->stats = std::make_shared<RenderStats>(true);
    task->canAbort = canAbort;
    const bool partialUpdates = viewer->isDoingPartialUpdates();

    RotoStrokeItemPtr stroke;
    bool isDrawing = false;
    if (const AppInstancePtr app = viewer->getApp())
        app->getActiveRotoDrawingStroke(&task->rotoPaintNode, &stroke, &isDrawing);
    bool isNeatRender = false;
    if (!isDrawing) {
        const RotoContextPtr context = task->rotoPaintNode ? task->rotoPaintNode->getRotoContext() : nullptr;
        // No stroke is being drawn, but the context may still want the full-quality render of the
        // one just finished.
        isNeatRender = context && context->mustDoNeatRender();
        if (!isNeatRender) {
            // An ordinary frame: without the node, render takes the path that uses the arguments
            // prepared below.
            task->rotoPaintNode.reset();
            stroke.reset();
        } else {
            context->setIsDoingNeatRender(true);
            // The pointer is null, but a shared_ptr given a deleter runs it all the same when the
            // last copy goes. The flag set above is thus cleared on the early returns below too,
            // not just after a render.
            task->neatRender =
                std::shared_ptr<void>(nullptr, [context](void*) { context->setIsDoingNeatRender(false); });
        }
    }
    task->activeStroke = stroke;
    const bool strokeInProgress = isDrawing || isNeatRender;
    // A stroke being drawn prepares its own textures as it renders.
    if (task->rotoPaintNode && !isNeatRender) return launch(task, partialUpdates || strokeInProgress);

    std::array<ViewerRenderResultEnum, 2> status{};
    for (int i = 0; i < 2; ++i) {
        task->args[i] = std::make_shared<ViewerArgs>();
        status[i] = viewer->getRenderViewerArgsAndCheckCache_public(task->time, false, task->view, i, canAbort, nullptr,
                                                                    task->stats, task->args[i].get());
        const UpdateViewerParamsPtr& params = task->args[i]->updateParams;
        if (status[i] == eViewerRenderResultFailed || status[i] == eViewerRenderResultBlack ||
            (params && params->isViewerPaused)) {
            // Missing updateParams are the sign for "nothing to show" that the cache test, hasWork
            // and render all rely on.
            task->args[i]->updateParams.reset();
        }
    }
    if (status[0] == eViewerRenderResultFailed && status[1] == eViewerRenderResultFailed) {
        return viewer->disconnectViewer();
    }
    // Without a picture for texture 0, texture 1 is taken away as well, whatever its own status.
    // The flag tells a failure from a black result.
    if (status[0] == eViewerRenderResultFailed || status[0] == eViewerRenderResultBlack) {
        viewer->disconnectTexture(0, status[0] == eViewerRenderResultFailed);
        viewer->disconnectTexture(1, status[1] == eViewerRenderResultFailed);
    } else if ((status[1] == eViewerRenderResultFailed || status[1] == eViewerRenderResultBlack) &&
               viewer->callWidget([](OpenGLViewerI& widget) { return widget.getCompositingOperator(); },
                                  eViewerCompositingOperatorNone) != eViewerCompositingOperatorNone) {
        // B compared with A but with nothing to show (its input taken away, say): its last picture must not stay
        // in the wipe.
        viewer->disconnectTexture(1, status[1] == eViewerRenderResultFailed);
    }
    // Both textures are up to date, so a redraw is enough and no task is launched.
    if (status[0] == eViewerRenderResultNothingNew && status[1] == eViewerRenderResultNothingNew) {
        return viewer->redrawViewer();
    }

    // What the viewer cache holds is shown at once, without a thread.
    const auto isFullyCached = [&](int i) {
        return task->args[i] && task->args[i]->updateParams && task->args[i]->updateParams->isFullyCached();
    };
    // Kept in an array because the loop below may reset the arguments, after which the same test
    // would give false; the choice to redraw early still needs the first answer.
    const bool cached[] = {isFullyCached(0), isFullyCached(1)};
    // Comes once, before the first upload, as in processProducedFrame.
    if (cached[0] || cached[1]) viewer->aboutToUpdateTextures();
    for (int i = 0; i < 2; ++i) {
        if (!cached[i]) continue;
        if (i == 0 && task->stats) {
            double wallTime = 0.;
            const RenderStatsMap stats = task->stats->getStats(&wallTime);
            viewer->reportStats(task->time, task->view, wallTime, stats);
        }
        viewer->updateViewer(task->args[i]->updateParams);
        // A frame restored from disk, or whose image has gone since, still needs the image for the widget's format
        // and colour picker: the render task brings it, and converts nothing.
        if (task->args[i]->updateParams->sourceImage()) task->args[i].reset();
    }
    // A cached texture still counts as work if its arguments were kept to fetch the image.
    const auto hasWork = [&](int i) {
        return task->args[i] && task->args[i]->updateParams && status[i] == eViewerRenderResultUpdate;
    };
    // Nothing is left to render; the redraw shows whatever the cache has just supplied.
    if (!hasWork(0) && !hasWork(1)) return viewer->redrawViewer();
    bool onlyImagesToFetch = true;
    // If texture 0 is cached but lacks its image and texture 1 has no work, this stays true. If
    // texture 1 must render, it turns false and the redraw waits for the delivery, so both change
    // together.
    for (int i = 0; i < 2; ++i) onlyImagesToFetch = onlyImagesToFetch && (!hasWork(i) || cached[i]);
    // What the cache gave is shown now, not once the images are there.
    if (onlyImagesToFetch) viewer->redrawViewer();

    launch(task, partialUpdates || strokeInProgress);
}

// The request is queued before the render starts, and both carry the same age. The delivery thread
// takes requests in order and waits for each one's age, so the results appear in the order asked,
// however the renders finish.
void ViewerCurrentFrameScheduler::launch(const std::shared_ptr<RenderTask>& task, bool inTurn) {
    // With this setting the task keeps its null request, which makes render show the result itself
    // instead of filing it.
    if (appPTR->getCurrentSettings()->getNumberOfThreads() == -1) return render(task, _viewer.lock());

    task->request = std::make_shared<ViewerCurrentFrameRequest>(_nextAge++);
    // A scheduler that is quitting takes no more renders.
    if (!startTask(task->request)) return;
    QThreadPool* const pool = QThreadPool::globalInstance();
    // Leaves at least one pool thread free at the time of the check: with a maximum of 8, a render
    // joins the pool while up to 6 are active, and from 7 on it goes to the backup thread.
    if (inTurn || pool->maxThreadCount() <= 1 || pool->activeThreadCount() >= pool->maxThreadCount() - 1) {
        _backup->startTask(task);
    } else {
        startOnPool(task);
    }
}

// The count goes up before the job is queued, so waitForPoolRenders cannot find zero while a job
// has yet to start. The job uses a plain `this`, which is valid just as long as it is counted.
void ViewerCurrentFrameScheduler::startOnPool(const std::shared_ptr<RenderTask>& task) {
    {
        const std::lock_guard lock(_poolMutex);
        ++_poolRenders;
    }
    startOnThreadPool([this, task] {
        std::shared_ptr<ViewerInstance> viewer = _viewer.lock();
        render(task, viewer);
        releaseGraphOnMainThread(std::move(task->args), std::move(task->rotoPaintNode));
        // Pool threads are reused by other work, so what this render left in thread-local data is
        // dropped here, before the count tells a waiting destructor to go on.
        AppTLS::cleanupTLSForThread();
        {
            const std::lock_guard lock(_poolMutex);
            --_poolRenders;
            // Notified under the lock: a waiting destructor cannot leave its wait, and destroy the
            // condition variable, until this block is done with both.
            _poolChanged.notify_all();
        }
        // From here on this scheduler may go, with the viewer that owns it.
        releaseOnMainThread(std::move(viewer));
    });
}

void ViewerCurrentFrameScheduler::waitForPoolRenders() {
    std::unique_lock lock(_poolMutex);
    _poolChanged.wait(lock, [this] { return _poolRenders == 0; });
}

// Runs on the main thread, a pool thread or the backup thread. Whether the viewer has gone, the
// render failed or it threw, control reaches the end, where a task with a request files a result,
// if only an empty one. Without that the delivery thread would go on waiting for this age, and the
// requests queued behind it would be held up.
void ViewerCurrentFrameScheduler::render(const std::shared_ptr<RenderTask>& task,
                                         const std::shared_ptr<ViewerInstance>& viewer) {
    BufferableObjectPtrList frames;
    if (viewer) {
        ViewerRenderResultEnum result = eViewerRenderResultFailed;
        try {
            if (!task->rotoPaintNode || task->neatRender) {
                result = viewer->renderViewer(task->view, isMainThread(), false, task->rotoPaintNode, true, task->args,
                                              task->request, task->stats);
            } else {
                result = viewer->getViewerArgsAndRenderViewer(task->time, task->canAbort, task->view,
                                                              task->rotoPaintNode, task->activeStroke.lock(),
                                                              task->stats, &task->args[0], &task->args[1]);
            }
        } catch (...) {
            // Whatever a render throws fails this frame only; the viewer stays alive.
            result = eViewerRenderResultFailed;
        }
        if (result == eViewerRenderResultFailed) {
            viewer->disconnectViewer();
        } else {
            for (const ViewerArgsPtr& args : task->args) {
                // Arguments without tiles hold nothing to upload and are left out.
                if (args && args->updateParams && !args->updateParams->tiles.empty()) {
                    frames.push_back(args->updateParams);
                }
            }
        }
    }
    if (task->request) {
        notifyFrameProduced(frames, task->stats, task->request);
    } else {
        processProducedFrame(task->stats, frames);
    }
}

// Results may arrive in any order; the map sorts them by age.
void ViewerCurrentFrameScheduler::notifyFrameProduced(const BufferableObjectPtrList& frames,
                                                      const RenderStatsPtr& stats,
                                                      const std::shared_ptr<ViewerCurrentFrameRequest>& request) {
    {
        const std::lock_guard lock(_producedMutex);
        _producedFrames.emplace(request->age, ProducedFrame{frames, stats});
    }
    _produced.notify_all();
}

// Handles one request: waits until its result is filed or the thread is told to abort or stop. The
// cast relies on launch queuing nothing but ViewerCurrentFrameRequest objects here.
ThreadStateEnum ViewerCurrentFrameScheduler::threadLoopOnce(const GenericThreadStartArgsPtr& args) {
    const std::uint64_t age = static_cast<const ViewerCurrentFrameRequest&>(*args).age;
    auto delivery = std::make_shared<Delivery>();
    ThreadStateEnum state = eThreadStateActive;
    {
        std::unique_lock lock(_producedMutex);
        for (;;) {
            // The result is looked for before the state is checked, so one that is already filed
            // is taken even if an abort is pending. With 3, 5 and 6 filed and 5 awaited, 3 and 5
            // are erased and 6 stays for its own turn.
            const auto found = _producedFrames.find(age);
            if (found != _producedFrames.end()) {
                delivery->frames = std::move(found->second.frames);
                delivery->stats = std::move(found->second.stats);
                // Frames of older requests that never came to be delivered are stale now.
                _producedFrames.erase(_producedFrames.begin(), std::next(found));
                break;
            }
            state = resolveState();
            if (state != eThreadStateActive) break;
            // The abort and quit hooks wake it; the time limit only guards against a wake that came too early.
            _produced.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    // Asked again, as the state may have changed since the result was found. In any state but
    // stopped the delivery is posted, and after an abort with no result it is empty.
    state = resolveState();
    if (state != eThreadStateStopped) requestExecutionOnMainThread(delivery);
    return state;
}

void ViewerCurrentFrameScheduler::executeOnMainThread(const GenericThreadExecOnMainThreadArgsPtr& args) {
    const auto& delivery = static_cast<const Delivery&>(*args);
    processProducedFrame(delivery.stats, delivery.frames);
}

// Reached from executeOnMainThread, or straight from render when the task has no request. Once the
// viewer has gone it does nothing; otherwise it redraws even without frames, so that a
// disconnected texture disappears from the screen.
void ViewerCurrentFrameScheduler::processProducedFrame(const RenderStatsPtr& stats,
                                                       const BufferableObjectPtrList& frames) {
    const std::shared_ptr<ViewerInstance> viewer = _viewer.lock();
    if (!viewer) return;
    if (!frames.empty()) viewer->aboutToUpdateTextures();
    for (const BufferableObjectPtr& frame : frames) {
        const auto params = std::dynamic_pointer_cast<UpdateViewerParams>(frame);
        if (!params || params->tiles.empty()) continue;
        if (stats) {
            double wallTime = 0.;
            const RenderStatsMap nodeStats = stats->getStats(&wallTime);
            viewer->reportStats(params->time, params->view, wallTime, nodeStats);
        }
        viewer->updateViewer(params);
    }
    viewer->redrawViewer();
}

// The empty locked block matters: a delivery thread that has just checked its state still holds
// the mutex until it waits. A notification sent in between would be lost, and the thread would
// sleep out its 50 ms.
void ViewerCurrentFrameScheduler::wakeDeliveryThread() {
    { const std::lock_guard lock(_producedMutex); }
    _produced.notify_all();
}

// Renders are marked first, so that the running ones can end early; then the backup thread is
// told, and last the delivery thread, which may be waiting for a result.
void ViewerCurrentFrameScheduler::onAbortRequested(bool keepOldestRender) {
    if (const auto viewer = _viewer.lock()) viewer->markAllOnGoingRendersAsAborted(keepOldestRender);
    _backup->abortThreadedTask(true);
    wakeDeliveryThread();
}

void ViewerCurrentFrameScheduler::onQuitRequested(bool allowRestarts) {
    _backup->quitThread(allowRestarts);
    wakeDeliveryThread();
}

// Pool and backup renders both write to this scheduler, so the wait lasts until neither has one
// running.
void ViewerCurrentFrameScheduler::onWaitForThreadToQuit() {
    waitForPoolRenders();
    _backup->waitForThreadToQuit_enforce_blocking();
}

}  // namespace Ombrix
