/*
 * Work reaches the main thread as a queued call on the application object; a caller that must wait
 * sleeps on a future until that call has run or been destroyed.
 */
#include "engine/base/threading/MainThread.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <future>
#include <memory>
#include <stdexcept>

#include "engine/base/threading/HandOver.h"

namespace Ombrix {

bool isMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    if (application) return QThread::currentThread() == application->thread();
    // On Linux a process's first thread has the process's own ID.
    thread_local const bool isFirstThread = gettid() == getpid();
    return isFirstThread;
}

void postToMainThread(std::function<void()> work) {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, handOver(std::move(work)), Qt::QueuedConnection);
    }
}

void runOnMainThread(const std::function<void()>& work) {
    if (isMainThread()) return work();

    // The queued call is the task's only owner, so a call that is dropped ends the wait too.
    bool hasRun = false;
    // Shared because `std::function` needs a copyable callable, which a packaged task is not.
    auto task = std::make_shared<std::packaged_task<void()>>([&] {
        hasRun = true;
        work();
    });
    std::future<void> done = task->get_future();
    postToMainThread([task = std::move(task)] { (*task)(); });
    done.wait();
    // A task destroyed before it ran leaves a broken promise; the flag tells that from an
    // exception of `work`.
    if (!hasRun) throw std::runtime_error("The main thread no longer takes work.");
    done.get();
}

}  // namespace Ombrix
