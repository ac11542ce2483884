#include "engine/viewer/FrameLocks.h"

#include <algorithm>

#include "engine/image/caches/FrameEntry.h"
#include "engine/viewer/ViewerTiles.h"

namespace Ombrix {

bool FrameLocks::isListed(const FrameEntry* entry) const {
    return std::any_of(_beingProduced.begin(), _beingProduced.end(),
                       [entry](const auto& listed) { return listed.get() == entry; });
}

void FrameLocks::lock(const std::shared_ptr<FrameEntry>& entry) {
    std::unique_lock lock(_mutex);
    ++_waiting;
    _unlocked.wait(lock, [&] { return !isListed(entry.get()); });
    --_waiting;
    _beingProduced.push_back(entry);
}

bool FrameLocks::tryLock(const std::shared_ptr<FrameEntry>& entry) {
    const std::lock_guard lock(_mutex);
    if (isListed(entry.get())) return false;
    _beingProduced.push_back(entry);
    return true;
}

void FrameLocks::unlock(const std::shared_ptr<FrameEntry>& entry) {
    {
        const std::lock_guard lock(_mutex);
        const auto found = std::find_if(_beingProduced.begin(), _beingProduced.end(),
                                        [&](const auto& listed) { return listed.get() == entry.get(); });
        if (found != _beingProduced.end()) _beingProduced.erase(found);
    }
    _unlocked.notify_all();
}

std::size_t FrameLocks::waitingCount() const {
    const std::lock_guard lock(_mutex);
    return _waiting;
}

bool FrameLocks::isBeingProduced(const std::shared_ptr<FrameEntry>& entry) const {
    const std::lock_guard lock(_mutex);
    return isListed(entry.get());
}

int findConvertedTiles(FrameLocks& locks, std::list<UpdateViewerParams::CachedTile>* tiles,
                       const std::function<std::list<std::shared_ptr<FrameEntry>>(const TextureRect&)>& lookUp) {
    int found = 0;
    for (UpdateViewerParams::CachedTile& tile : *tiles) {
        // Outside the region of definition there is nothing to show, look up or store.
        if (tile.rect.isNull()) {
            tile.isCached = true;
            ++found;
            continue;
        }
        for (const FrameEntryPtr& entry : lookUp(tile.rect)) {
            if (entry->getKey().getTexRect() != tile.rect) continue;
            // Waits while another render still converts it, holding nothing: a render holds the tiles it makes while
            // it waits for others, so a look-up that kept its finds could close a cycle with it. One whose
            // conversion failed is gone from the cache.
            locks.lock(entry);
            locks.unlock(entry);
            if (!entry->isConverted()) continue;
            tile.cachedData = entry;
            tile.isCached = true;
            tile.ramBuffer = tilePixels(*entry);
            ++found;
            break;
        }
    }
    return found;
}

}  // namespace Ombrix
