/*
 * Lets one thread at a time hold an image, through a list that one mutex guards.
 */
#include "engine/node/state/ImageLocks.h"

#include <algorithm>

namespace Ombrix {

// The caller must hold `_mutex`.
bool ImageLocks::isLocked(const ImagePtr& image) const {
    return std::find(_images.begin(), _images.end(), image) != _images.end();
}

void ImageLocks::lock(const ImagePtr& image) {
    std::unique_lock lock(_mutex);
    // wait() gives up the mutex while it sleeps, so unlock() can get in.
    _unlocked.wait(lock, [&] { return !isLocked(image); });
    _images.push_back(image);
}

bool ImageLocks::tryLock(const ImagePtr& image) {
    std::lock_guard lock(_mutex);
    if (isLocked(image)) return false;
    _images.push_back(image);
    return true;
}

void ImageLocks::unlock(const ImagePtr& image) {
    std::lock_guard lock(_mutex);
    _images.erase(std::remove(_images.begin(), _images.end(), image), _images.end());
    // Waiters may want different images: waking just one could wake the wrong one.
    _unlocked.notify_all();
}

std::vector<ImagePtr> ImageLocks::lockedImages() const {
    std::lock_guard lock(_mutex);
    return _images;
}

}  // namespace Ombrix
