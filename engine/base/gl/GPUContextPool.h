#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/base/gl/GLRenderer.h"

namespace Ombrix {

class OSGLContext;

/// Hands out offscreen contexts to renders: new ones up to a maximum, then the same ones in turn. Renders that
/// receive the same context take turns binding it. Any thread.
class GPUContextPool {
public:
    struct Preferences {
        /// OpenGL has been loaded, and the user has not turned GPU rendering off.
        bool isRenderingEnabled = false;
        GLRendererID renderer;
        int maxContexts = 1;
    };

    /// `readPreferences` is called at every attach, on the attaching thread.
    explicit GPUContextPool(std::function<Preferences()> readPreferences);

    /// With `checkIfGLLoaded`, null while GPU rendering is not enabled. Throws `std::runtime_error` when a context
    /// cannot be made. The context is not bound.
    std::shared_ptr<OSGLContext> attachGLContextToRender(bool checkIfGLLoaded = true);

    /// Contexts stay in the pool, so there is nothing to give back.
    void releaseGLContextFromRender(const std::shared_ptr<OSGLContext>& /*context*/) {}

    /// Each context lives on until its last render lets go of it.
    void clear();

    /// 0 until the first context is made. `clear` keeps it.
    int getCurrentOpenGLRendererMaxTextureSize() const { return _maxTextureSize; }

private:
    std::shared_ptr<OSGLContext> makeContext(GLRendererID renderer);

    const std::function<Preferences()> _readPreferences;
    std::mutex _mutex;
    /// The one handed out last is at the back.
    std::deque<std::shared_ptr<OSGLContext>> _contexts;
    std::atomic<int> _maxTextureSize{0};
};

}  // namespace Ombrix
