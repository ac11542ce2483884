/*
 * Creates contexts until the preferred maximum is reached, then reuses them from the front of a
 * queue whose back is the latest one handed out. The mutex guards the queue, and preferences are
 * read before it is taken.
 */
#include "engine/base/gl/GPUContextPool.h"

#include <algorithm>

#include "engine/base/gl/OSGLContext.h"

namespace Ombrix {

GPUContextPool::GPUContextPool(std::function<Preferences()> readPreferences)
    : _readPreferences(std::move(readPreferences)) {}

OSGLContextPtr GPUContextPool::attachGLContextToRender(bool checkIfGLLoaded) {
    const Preferences preferences = _readPreferences();
    if (checkIfGLLoaded && !preferences.isRenderingEnabled) return nullptr;
    const auto maxContexts = static_cast<std::size_t>(std::max(1, preferences.maxContexts));

    const std::lock_guard lock(_mutex);
    if (_contexts.size() < maxContexts) {
        _contexts.push_back(makeContext(preferences.renderer));
    } else {
        // With a maximum lowered to 2, A B C is cut to A B, then turned to B A, and A is returned.
        // The maximum is at least 1, so `begin() + 1` is valid.
        _contexts.resize(maxContexts);
        std::rotate(_contexts.begin(), _contexts.begin() + 1, _contexts.end());
    }
    return _contexts.back();
}

OSGLContextPtr GPUContextPool::makeContext(GLRendererID renderer) {
    auto context = std::make_shared<OSGLContext>(FramebufferConfig(), nullptr, kRequiredGLVersion.major,
                                                 kRequiredGLVersion.minor, renderer);
    const ScopedGLContext bound(*context);
    _maxTextureSize = OSGLContext::getMaxTextureSize();
    return context;
}

void GPUContextPool::clear() {
    const std::lock_guard lock(_mutex);
    _contexts.clear();
}

}  // namespace Ombrix
