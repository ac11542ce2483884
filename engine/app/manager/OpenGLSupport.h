#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/base/gl/GLRenderer.h"
#include "engine/base/gl/GPUContextPool.h"

namespace Ombrix {

/// What the process knows of OpenGL. The drivers are loaded on first need, which most background runs never have.
/// Any thread.
class OpenGLSupport {
public:
    OpenGLSupport();

    const std::vector<OpenGLRendererInfo>& renderers();
    bool isLoaded() { return _hasWindowContext || !renderers().empty(); }
    /// Notes that a widget has a working context. True the first time.
    bool noteWindowContext() { return !_hasWindowContext.exchange(true); }
    GPUContextPool& contextPool() { return _contextPool; }

private:
    std::once_flag _examined;
    std::vector<OpenGLRendererInfo> _renderers;
    std::atomic<bool> _hasWindowContext{false};
    GPUContextPool _contextPool;
};

}  // namespace Ombrix
