/*
 * Gives an aborted render a grace period, then asks the user whether to kill the threads still
 * registered with it. `arm` may be called on any thread and goes through the main thread to a
 * one-shot timer, which ends in `inspect`. The handler and the time-out are shared state behind
 * `setupMutex`, and the render is held weakly until the timer fires, so waiting does not keep it
 * alive.
 */
#include "engine/base/threading/RenderWatchdog.h"

#include <QCoreApplication>
#include <QTimer>
#include <mutex>
#include <vector>

#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/base/threading/AbortableThread.h"
#include "engine/base/threading/MainThread.h"
#include "engine/base/time/Timer.h"

namespace Ombrix::RenderWatchdog {
namespace {

// Supplies `tr` with the translation context `AbortableRenderInfo`; under another name the
// existing translations would not be found.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(AbortableRenderInfo)
};

struct Setup {
    std::shared_ptr<StalledRenderHandler> handler;
    std::chrono::milliseconds timeout{};
};

std::mutex setupMutex;
Setup installedSetup;

// Returns a copy, so the handler stays alive while in use even if it is replaced, and the mutex is
// not held while a question is open.
Setup currentSetup() {
    const std::lock_guard lock(setupMutex);
    return installedSetup;
}

struct StalledThread {
    std::string name;
    std::string action;
    std::shared_ptr<Node> node;
};

// An empty value gives no line at all: "Node" with "Blur1" becomes "    Node: Blur1" and a line
// break, with "" nothing.
QString detailLine(const char* label, const std::string& value) {
    return value.empty() ? QString() : QString::fromStdString(std::string("    ") + label + ": " + value + '\n');
}

/// Empty when there is nothing to tell the user.
QString listStalledThreads(const AbortableRenderInfo& render, const StalledRenderHandler& handler) {
    // Collected first, so the handler is called only once `forEachThread` has returned; the shared
    // pointers keep the nodes alive until then.
    std::vector<StalledThread> threads;
    render.forEachThread([&](AbortableThread& thread) {
        StalledThread& stalled = threads.emplace_back();
        stalled.name = thread.getThreadName();
        thread.getCurrentActionInfos(&stalled.action, &stalled.node);
    });

    QString list;
    for (const StalledThread& thread : threads) {
        if (!thread.node) continue;
        const auto node = handler.describeNode(*thread.node);
        // One reader or writer discards the whole list, entries already added included, and
        // `inspect` then asks nothing.
        if (node.isReaderOrWriter) return {};
        list += " - " + QString::fromStdString(thread.name) + Text::tr(" stalled in:") + "\n\n" +
                detailLine("Node", node.fullyQualifiedName) + detailLine("Plugin", node.pluginID) +
                detailLine("Action", thread.action) + '\n';
    }
    return list;
}

// The time-out converts to seconds, so 5000 ms is printed from 5.0. `list` is joined on after the
// `arg` calls, so a "%1" in a node's name stays as it is.
QString composeQuestion(const QString& list, std::chrono::duration<double> timeout) {
    const QString application = QStringLiteral("Ombrix");
    return Text::tr(
               "One or multiple render seems to not be responding anymore after numerous attempt made by %1 to abort "
               "them for the last %2.")
               .arg(application, Timer::printAsTime(timeout.count(), false)) +
           '\n' + Text::tr("This is likely due to a render taking too long in a plug-in.") + "\n\n\n" +
           Text::tr("List of stalled render(s):") + "\n\n" + list + Text::tr("Would you like to kill these renders?") +
           "\n\n" +
           Text::tr(
               "WARNING: Killing them may not work or may leave %1 in a bad state. The application may crash or "
               "freeze as a consequence of this. It is advised to restart %1 instead.")
               .arg(application);
}

void inspect(const std::weak_ptr<AbortableRenderInfo>& watched) {
    const auto render = watched.lock();
    // Read anew when the timer fires: a handler removed since `arm` cancels the check.
    const Setup setup = currentSetup();
    if (!render || !setup.handler) return;

    const QString list = listStalledThreads(*render, *setup.handler);
    if (list.isEmpty()) return;
    if (setup.handler->askToKill(Text::tr("A Render is not responding anymore").toStdString(),
                                 composeQuestion(list, setup.timeout).toStdString())) {
        render->forEachThread([](AbortableThread& thread) { thread.killThread(); });
    }
}

}  // namespace

void setHandler(std::shared_ptr<StalledRenderHandler> handler, std::chrono::milliseconds timeout) {
    const std::lock_guard lock(setupMutex);
    installedSetup = {std::move(handler), timeout};
}

void arm(std::weak_ptr<AbortableRenderInfo> render) {
    const Setup setup = currentSetup();
    if (!setup.handler) return;
    // The timer needs a thread with an event loop, which the caller's may lack. The time-out
    // therefore counts from when the main thread takes this call.
    postToMainThread([render = std::move(render), timeout = setup.timeout] {
        QTimer::singleShot(timeout, QCoreApplication::instance(), [render] { inspect(render); });
    });
}

}  // namespace Ombrix::RenderWatchdog
