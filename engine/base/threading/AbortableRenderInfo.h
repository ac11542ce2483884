#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace Ombrix {

class AbortableThread;

/// The abort state of one render, shared by every thread that works on it. Any thread may call it.
class AbortableRenderInfo : public std::enable_shared_from_this<AbortableRenderInfo> {
public:
    AbortableRenderInfo() = default;
    AbortableRenderInfo(bool canAbort, std::uint64_t age) : _canAbort(canAbort), _age(age) {}

    /// Newer renders have greater ages.
    std::uint64_t getRenderAge() const { return _age; }
    bool canAbort() const { return _canAbort; }
    bool isAborted() const { return _isAborted; }

    /// For good. The first call arms the `RenderWatchdog`.
    void setAborted();

    void registerThreadForRender(AbortableThread* thread);
    /// Whether the thread was registered.
    bool unregisterThreadForRender(AbortableThread* thread);

    /// No thread can unregister or end during the visit, so keep it short.
    void forEachThread(const std::function<void(AbortableThread&)>& visit) const;

private:
    const bool _canAbort = true;
    const std::uint64_t _age = 0;
    std::atomic<bool> _isAborted{false};

    mutable std::mutex _threadsMutex;
    std::set<AbortableThread*> _threads;
};

using AbortableRenderInfoPtr = std::shared_ptr<AbortableRenderInfo>;

}  // namespace Ombrix
