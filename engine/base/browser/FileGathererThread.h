#pragma once

#include <atomic>
#include <vector>

#include "engine/base/browser/DirectoryListing.h"
#include "engine/base/threading/GenericSchedulerThread.h"

namespace Ombrix {

/// Lists one directory at a time in the background. Called from the main thread.
class FileGathererThread final : public GenericSchedulerThread {
    Q_OBJECT

public:
    FileGathererThread();
    ~FileGathererThread() override;

    /// Cancels any earlier request, without waiting for it.
    void fetchDirectory(const QString& path, const ListingOptions& options);

    /// No earlier request will be announced.
    void abortGathering();

    /// Returns when the thread has ended. The next request starts it again.
    void quitGatherer();

Q_SIGNALS:
    /// On the main thread.
    void directoryLoaded(const QString& path, const std::vector<DirectoryEntry>& entries);

private:
    TaskQueueBehaviourEnum tasksQueueBehaviour() const override { return eTaskQueueBehaviourSkipToMostRecent; }
    ThreadStateEnum threadLoopOnce(const GenericThreadStartArgsPtr& inArgs) override;

    std::atomic<unsigned> _wantedRequest{0};
};

}  // namespace Ombrix
