/*
 * Renders node previews on a worker thread and delivers the pixels to the graph item on the main
 * thread. appendPreviewRequest picks the worker, and appendToQueue wraps the item and its node in
 * a request of weak references, so a waiting request keeps neither alive. threadLoopOnce then
 * renders into the one reused buffer and posts a copy of it to the application object, whose event
 * loop runs the delivery.
 */
#include "gui/dialogs/PreviewThread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <algorithm>

#include "engine/app/AppManager.h"
#include "engine/base/threading/HandOver.h"
#include "engine/node/Node.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

namespace {

class ComputePreviewRequest : public GenericThreadStartArgs {
public:
    ComputePreviewRequest(double time, const NodeGuiPtr& item, const NodePtr& node)
        : time(time), item(item), node(node) {}

    double time;
    std::weak_ptr<NodeGui> item;
    std::weak_ptr<Node> node;
};

/// Sets a running-thread count for the time of a render.
class RunningThreadCount {
public:
    RunningThreadCount() {
        if (appPTR) appPTR->fetchAndAddNRunningThreads(1);
    }
    ~RunningThreadCount() {
        if (appPTR) appPTR->fetchAndAddNRunningThreads(-1);
    }
};

}  // namespace

PreviewThread::PreviewThread() : _previewBuffer(kPreviewWidth * kPreviewHeight, 0u) {
    setThreadName("PreviewThread");
}

PreviewThread::~PreviewThread() {
    // Joined here because the running loop calls this class's threadLoopOnce and writes to
    // _previewBuffer, both gone by the time the base destructor runs.
    stopAndJoin();
}

void PreviewThread::appendToQueue(const NodeGuiPtr& node, double time) {
    if (!node) return;
    startTask(std::make_shared<ComputePreviewRequest>(time, node, node->getNode()));
}

ThreadStateEnum PreviewThread::threadLoopOnce(const GenericThreadStartArgsPtr& inArgs) {
    const auto request = std::dynamic_pointer_cast<ComputePreviewRequest>(inArgs);
    if (!request || request->item.expired()) return eThreadStateActive;
    NodePtr node = request->node.lock();
    if (!node) return eThreadStateActive;
    int width = kPreviewWidth, height = kPreviewHeight;
    bool made = false;
    {
        const RunningThreadCount running;
        // The buffer serves one request after another: without the reset, pixels that a render
        // leaves unwritten would show the previous node.
        std::fill(_previewBuffer.begin(), _previewBuffer.end(), 0u);
        try {
            // The cast drops the fraction: time 12.9 renders frame 12.
            made = node->makePreviewImage(int(request->time), &width, &height, _previewBuffer.data());
        } catch (const std::exception& e) {
            // The item keeps its last preview; the reason goes to the error log, which any thread may write.
            made = false;
            if (appPTR)
                appPTR->writeToErrorLog_mt_safe(QString::fromStdString(node->getLabel_mt_safe()),
                                                QDateTime::currentDateTime(), QString::fromUtf8(e.what()), false);
        }
    }
    // The item is reached, and the node let go, on the main thread: a node deleted meanwhile is neither drawn nor
    // destroyed here.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return eThreadStateActive;
    // The lambda owns its copy of the pixels, so the worker may overwrite _previewBuffer for the
    // next request before this one is delivered.
    QMetaObject::invokeMethod(
        app,
        handOver([item = request->item, node = std::move(node), buffer = _previewBuffer, width, height,
                  made]() mutable {
            const NodeGuiPtr self = item.lock();
            if (self && made && node->isActivated()) self->copyPreviewImageBuffer(buffer, width, height);
            // Called after a failed render too, so that the item learns its request is over.
            if (self) self->onPreviewRequestDone();
            node.reset();
        }),
        Qt::QueuedConnection);
    return eThreadStateActive;
}

void appendPreviewRequest(const NodeGuiPtr& node, double time) {
    if (GuiApplicationManager* manager = guiApp()) {
        manager->appendTaskToPreviewThread(node, time);
        return;
    }
    static QPointer<PreviewThread> fallback;
    // The pointer turns null when the application deletes its child thread; a later request then
    // makes a new one.
    if (!fallback) {
        fallback = new PreviewThread;
        if (QCoreApplication* app = QCoreApplication::instance()) fallback->setParent(app);
    }
    fallback->appendToQueue(node, time);
}

}  // namespace Ombrix
