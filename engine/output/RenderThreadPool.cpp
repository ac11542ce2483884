/*
 * Keeps a set of threads that take jobs from a run and render them until the run is stopped.
 * Stopping the run ends the threads, abortRenders() cuts short what they are rendering, and join()
 * then collects them.
 */
#include "engine/output/RenderThreadPool.h"

#include <QScopeGuard>
#include <QThread>

#include "engine/app/AppManager.h"
#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/base/threading/AbortableThread.h"
#include "engine/base/threading/HandOver.h"
#include "engine/base/threading/TLSHolder.h"

namespace Ombrix {

class RenderThreadTask final : public QThread, public AbortableThread {
public:
    RenderThreadTask(RenderRun& run, RenderThreadPool::RenderJob renderJob)
        : AbortableThread(this), _run(run), _renderJob(std::move(renderJob)) {
        setThreadName("Parallel render thread");
    }

private:
    void run() override {
        // Joined through QThread::wait, which the sanitizer cannot see.
        const auto ended = qScopeGuard([this] { sendHandOver(this); });
        while (const FrameJobPtr job = _run.take()) {
            appPTR->fetchAndAddNRunningThreads(1);
            // Runs even if the job throws. finish() comes last, so whoever it wakes finds the
            // thread's local data cleaned up and the running count lowered.
            const auto finish = qScopeGuard([&] {
                AppTLS::cleanupTLSForThread();
                appPTR->fetchAndAddNRunningThreads(-1);
                _run.finish(*job);
            });
            _renderJob(*job);
        }
    }

    RenderRun& _run;
    const RenderThreadPool::RenderJob _renderJob;
};

RenderThreadPool::RenderThreadPool() = default;

RenderThreadPool::~RenderThreadPool() = default;

// Only adds threads: with two present, a count of four starts two and a count of one does nothing.
// `run` is kept by reference and must outlive them.
void RenderThreadPool::growTo(int count, RenderRun& run, const RenderJob& renderJob) {
    const std::lock_guard lock(_mutex);
    while (static_cast<int>(_threads.size()) < count)
        _threads.emplace_back(std::make_unique<RenderThreadTask>(run, renderJob))->start();
}

void RenderThreadPool::join() {
    // Only the calling thread changes the list, and aborts must still reach the threads while it waits.
    for (const auto& thread : _threads) {
        // Returns only once the run is stopped, since take() otherwise keeps the thread waiting.
        thread->wait();
        receiveHandOver(thread.get());
    }
    const std::lock_guard lock(_mutex);
    _threads.clear();
}

void RenderThreadPool::abortRenders() const {
    const std::lock_guard lock(_mutex);
    for (const auto& thread : _threads) {
        AbortableRenderInfoPtr render;
        // Reaches only a render under way; the thread still takes further jobs unless the run is
        // stopped.
        if (thread->getAbortInfo(nullptr, &render, nullptr) && render) render->setAborted();
    }
}

int RenderThreadPool::size() const {
    const std::lock_guard lock(_mutex);
    return _threads.size();
}

}  // namespace Ombrix
