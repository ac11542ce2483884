#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/cache/ImageLocker.h"

namespace Ombrix {

class FrameEntry;

/// Which viewer-cache tiles some thread is producing. A thread that locks a tile that another produces waits until
/// that one unlocks it. A producer that fails removes its entry from the viewer cache before it unlocks it, so
/// whoever waited checks `FrameEntry::isConverted()`. Not re-entrant: a thread never locks an entry it holds. Any
/// thread.
class FrameLocks final : public LockManagerI<FrameEntry> {
public:
    void lock(const std::shared_ptr<FrameEntry>& entry) override;
    bool tryLock(const std::shared_ptr<FrameEntry>& entry) override;
    void unlock(const std::shared_ptr<FrameEntry>& entry) override;

    /// For tests.
    bool isBeingProduced(const std::shared_ptr<FrameEntry>& entry) const;

private:
    bool isListed(const FrameEntry* entry) const;

    mutable std::mutex _mutex;
    std::condition_variable _unlocked;
    std::vector<std::shared_ptr<FrameEntry>> _beingProduced;
};

}  // namespace Ombrix
