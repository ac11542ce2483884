#include "engine/viewer/FrameLocks.h"

#include <algorithm>

#include "engine/image/caches/FrameEntry.h"

namespace Ombrix {

bool FrameLocks::isListed(const FrameEntry* entry) const {
    return std::any_of(_beingProduced.begin(), _beingProduced.end(),
                       [entry](const auto& listed) { return listed.get() == entry; });
}

void FrameLocks::lock(const std::shared_ptr<FrameEntry>& entry) {
    std::unique_lock lock(_mutex);
    _unlocked.wait(lock, [&] { return !isListed(entry.get()); });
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

bool FrameLocks::isBeingProduced(const std::shared_ptr<FrameEntry>& entry) const {
    const std::lock_guard lock(_mutex);
    return isListed(entry.get());
}

}  // namespace Ombrix
