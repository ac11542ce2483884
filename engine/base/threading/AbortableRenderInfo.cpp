/*
 * Keeps a render's one-way abort flag and, under one mutex, the set of threads that work on it.
 */
#include "engine/base/threading/AbortableRenderInfo.h"

#include "engine/base/threading/RenderWatchdog.h"

namespace Ombrix {

void AbortableRenderInfo::setAborted() {
    // The exchange lets a single caller arm the watchdog, which is handed a weak pointer that does
    // not keep the render alive.
    if (!_isAborted.exchange(true)) RenderWatchdog::arm(weak_from_this());
}

void AbortableRenderInfo::registerThreadForRender(AbortableThread* thread) {
    const std::lock_guard lock(_threadsMutex);
    _threads.insert(thread);
}

bool AbortableRenderInfo::unregisterThreadForRender(AbortableThread* thread) {
    const std::lock_guard lock(_threadsMutex);
    return _threads.erase(thread) > 0;
}

void AbortableRenderInfo::forEachThread(const std::function<void(AbortableThread&)>& visit) const {
    const std::lock_guard lock(_threadsMutex);
    for (AbortableThread* thread : _threads) visit(*thread);
}

}  // namespace Ombrix
