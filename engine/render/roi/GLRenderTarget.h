#pragma once

#include "engine/EngineFwd.h"

namespace Ombrix {

/// Sends OpenGL drawing to a window of a texture image for a scope, with pixel coordinates as the projection.
/// The context must be bound.
class GLRenderTarget {
public:
    GLRenderTarget(OSGLContext& context, const Image& texture, const RectI& window, bool finishPendingWork);
    ~GLRenderTarget();
    GLRenderTarget(const GLRenderTarget&) = delete;
    GLRenderTarget& operator=(const GLRenderTarget&) = delete;

private:
    const unsigned _textureTarget;
};

}  // namespace Ombrix
