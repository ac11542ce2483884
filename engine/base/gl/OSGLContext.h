#pragma once

#include <list>
#include <memory>
#include <mutex>

#include "engine/base/gl/BuiltInShaders.h"
#include "engine/base/gl/EglContext.h"
#include "engine/base/gl/GLRenderer.h"

namespace Ombrix {

class AbortableRenderInfo;

/// An offscreen OpenGL context, with the buffer objects and shaders that renders draw through.
///
/// It is bound to one thread at a time. That thread may bind it again; others wait, even those of the same render,
/// so never wait for another thread's GPU work while holding it. When a binding ends, the context that the thread
/// held before becomes current again.
class OSGLContext {
public:
    /// Makes nothing current. Throws `std::runtime_error`, as on a machine without EGL.
    explicit OSGLContext(const FramebufferConfig& config = {}, const OSGLContext* shareContext = nullptr,
                         int major = kRequiredGLVersion.major, int minor = kRequiredGLVersion.minor,
                         const GLRendererID& rendererId = {}, bool coreProfile = false);
    ~OSGLContext();

    /// Throws `std::runtime_error` when the driver refuses.
    void setContextCurrent(const std::shared_ptr<AbortableRenderInfo>& render);
    /// Ends one of the calling thread's bindings for `render`, if it has any.
    void unsetCurrentContext(const std::shared_ptr<AbortableRenderInfo>& render);

    // The same outside any render.
    void setContextCurrentNoRender();
    static void unsetCurrentContextNoRender();

    // These need the context bound.
    unsigned getPBOId();
    unsigned getFBOId();
    GLShaderPtr getOrCreateFillShader() { return _shaders.fill(); }
    GLShaderPtr getOrCreateMaskMixShader(bool maskEnabled) { return _shaders.maskMix(maskEnabled); }
    GLShaderPtr getOrCreateCopyUnprocessedChannelsShader(bool processR, bool processG, bool processB, bool processA) {
        return _shaders.copyUnprocessedChannels({processR, processG, processB, processA});
    }

    /// Throws `std::runtime_error`, with a text for the user, when the current context cannot do GPU renders.
    static void checkOpenGLVersion();

    /// Of the current context.
    static int getMaxTextureSize();

    /// Appends the renderers that work, software ones included.
    static void getGPUInfos(std::list<OpenGLRendererInfo>& renderers);

private:
    EglContext _platformContext;
    std::recursive_mutex _bindingMutex;
    unsigned _pixelBufferId = 0;
    unsigned _framebufferId = 0;
    BuiltInShaders _shaders;
};

using OSGLContextPtr = std::shared_ptr<OSGLContext>;

/// Binds a context for a scope.
class ScopedGLContext {
public:
    explicit ScopedGLContext(OSGLContext& context, std::shared_ptr<AbortableRenderInfo> render = {})
        : _context(context), _render(std::move(render)) {
        _context.setContextCurrent(_render);
    }
    ~ScopedGLContext() { _context.unsetCurrentContext(_render); }
    ScopedGLContext(const ScopedGLContext&) = delete;
    ScopedGLContext& operator=(const ScopedGLContext&) = delete;

private:
    OSGLContext& _context;
    const std::shared_ptr<AbortableRenderInfo> _render;
};

}  // namespace Ombrix
