#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The images of a node that threads are rendering. An image is told from another by its address. Any thread.
class ImageLocks {
public:
    void lock(const ImagePtr& image);
    bool tryLock(const ImagePtr& image);
    void unlock(const ImagePtr& image);
    /// Oldest first.
    std::vector<ImagePtr> lockedImages() const;

private:
    bool isLocked(const ImagePtr& image) const;

    mutable std::mutex _mutex;
    std::condition_variable _unlocked;
    std::vector<ImagePtr> _images;
};

}  // namespace Ombrix
