#pragma once

#include <vector>

#include "engine/base/gl/GLRenderer.h"

namespace Ombrix {

/// The platform's side of an `OSGLContext`: a desktop OpenGL context that needs no display.
class EglContext {
public:
    /// The devices that EGL offers; none on a machine without it.
    static std::vector<GLRendererID> listRenderers();

    /// Throws `std::runtime_error`, on a machine without EGL too.
    EglContext(const FramebufferConfig& config, GLVersion version, bool coreProfile, GLRendererID renderer,
               const EglContext* shareContext);
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    /// Fails while it is current on another thread.
    bool makeCurrent() const;
    /// Leaves the calling thread with no context.
    void release() const;

private:
    void* _display;
    void* _context = nullptr;
    void* _surface = nullptr;
};

}  // namespace Ombrix
