#pragma once

#include <memory>
#include <vector>

namespace Ombrix {

/// Grants one thread at a time the right to produce an entry's contents.
template <typename Entry>
class LockManagerI {
public:
    virtual ~LockManagerI() = default;

    virtual void lock(const std::shared_ptr<Entry>& entry) = 0;
    virtual bool tryLock(const std::shared_ptr<Entry>& entry) = 0;
    virtual void unlock(const std::shared_ptr<Entry>& entry) = 0;
};

/// Holds entries locked through a manager, which may be null, until the end of the scope.
template <typename Entry>
class ImageLockerHelper {
public:
    explicit ImageLockerHelper(LockManagerI<Entry>* manager) : _manager(manager) {}
    ImageLockerHelper(const ImageLockerHelper&) = delete;
    ImageLockerHelper& operator=(const ImageLockerHelper&) = delete;

    ~ImageLockerHelper() {
        if (!_manager) return;
        for (const auto& entry : _entries) _manager->unlock(entry);
    }

    void lock(const std::shared_ptr<Entry>& entry) {
        _entries.push_back(entry);
        if (_manager) _manager->lock(entry);
    }

private:
    LockManagerI<Entry>* const _manager;
    std::vector<std::shared_ptr<Entry>> _entries;
};

}  // namespace Ombrix
