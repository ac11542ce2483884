/*
 * Blocks a caller until a writer's render ends. start hands the render to the writer, which
 * reports back through notifyFinished; wait sleeps until that outcome is there. _mutex guards
 * _outcome and _eventLoop, which both sides use.
 */
#include "engine/output/BlockingBackgroundRender.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "engine/base/threading/MainThread.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/python/PythonGILLocker.h"

namespace Ombrix {

BlockingBackgroundRender::~BlockingBackgroundRender() {
    if (_isStarted) wait();
}

void BlockingBackgroundRender::start(bool enableRenderStats, int firstFrame, int lastFrame, int frameStep) {
    // Cleared before the launch: the render may finish before renderFullSequence returns, and
    // clearing later would lose its outcome and leave wait blocked.
    _outcome.reset();
    _writer->renderFullSequence(true, enableRenderStats, this, firstFrame, lastFrame, frameStep);
    _isStarted = true;
}

RenderOutcomeEnum BlockingBackgroundRender::wait() {
    const PythonGILReleaser releaser;
    if (isMainThread()) serveEventsUntilFinished();

    std::unique_lock lock(_mutex);
    _finished.wait(lock, [this] { return _outcome.has_value(); });
    _isStarted = false;
    return *_outcome;
}

void BlockingBackgroundRender::serveEventsUntilFinished() {
    QEventLoop loop;
    const auto keepWaiting = [&] {
        const std::lock_guard lock(_mutex);
        // Set under the same lock as the check, so notifyFinished either is seen here or finds a
        // loop to wake. It is null again before the loop is destroyed.
        _eventLoop = _outcome ? nullptr : &loop;
        return !_outcome;
    };
    while (keepWaiting()) loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);

    // The edits that the render held back are applied before the caller goes on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

void BlockingBackgroundRender::notifyFinished(RenderOutcomeEnum outcome) {
    const std::lock_guard lock(_mutex);
    _outcome = outcome;
    _finished.notify_all();
    if (_eventLoop) _eventLoop->wakeUp();
}

}  // namespace Ombrix
