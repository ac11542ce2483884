#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/cache/ImageLocker.h"
#include "engine/viewer/ViewerRecords.h"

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
    /// For tests: the threads waiting in lock().
    std::size_t waitingCount() const;

private:
    bool isListed(const FrameEntry* entry) const;

    mutable std::mutex _mutex;
    std::condition_variable _unlocked;
    std::vector<std::shared_ptr<FrameEntry>> _beingProduced;
    std::size_t _waiting = 0;
};

/// Fills the tiles that the viewer cache holds converted, and returns how many it filled; a tile outside the region
/// of definition counts as held. `lookUp` gives the cache's entries of a tile. A tile that another render still
/// converts is waited for with nothing else locked, so that a look-up never takes part in a cycle of waits. Any
/// thread.
int findConvertedTiles(FrameLocks& locks, std::list<UpdateViewerParams::CachedTile>* tiles,
                       const std::function<std::list<std::shared_ptr<FrameEntry>>(const TextureRect&)>& lookUp);

}  // namespace Ombrix
