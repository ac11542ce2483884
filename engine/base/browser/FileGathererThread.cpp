/*
 * Runs directory listings on a worker thread and announces them on the thread the object lives in.
 * A counter holds the number of the wanted request; raising it makes every earlier one stale, both
 * during its listing and before its announcement.
 */
#include "engine/base/browser/FileGathererThread.h"

#include "engine/base/threading/HandOver.h"

namespace Ombrix {
namespace {

struct Request : GenericThreadStartArgs {
    unsigned number = 0;
    QString path;
    ListingOptions options;
};

}  // namespace

FileGathererThread::FileGathererThread() {
    setThreadName("File Gatherer");
}

FileGathererThread::~FileGathererThread() {
    // Comes before the join so that a listing under way stops at its next entry instead of running
    // to the end.
    abortGathering();
    stopAndJoin();
}

void FileGathererThread::fetchDirectory(const QString& path, const ListingOptions& options) {
    const auto request = std::make_shared<Request>();
    request->number = ++_wantedRequest;
    request->path = path;
    request->options = options;
    startTask(request);
}

void FileGathererThread::abortGathering() {
    ++_wantedRequest;
}

void FileGathererThread::quitGatherer() {
    abortGathering();
    quitThread(true);
    waitForThreadToQuit_enforce_blocking();
}

ThreadStateEnum FileGathererThread::threadLoopOnce(const GenericThreadStartArgsPtr& inArgs) {
    const auto request = std::static_pointer_cast<Request>(inArgs);
    const auto isCancelled = [this, request] { return _wantedRequest != request->number; };
    // The capture calls listDirectory right here, on the worker; only the body below runs later on
    // the object's thread.
    auto announce = [this, request, isCancelled,
                     entries = listDirectory(request->path, request->options, isCancelled)] {
        // Checked again because a newer request may arrive while this call waits in the event
        // queue.
        if (!isCancelled()) Q_EMIT directoryLoaded(request->path, entries);
    };
    QMetaObject::invokeMethod(this, handOver(std::move(announce)), Qt::QueuedConnection);
    return eThreadStateActive;
}

}  // namespace Ombrix
