/*
 * Attaches a texture to the context's framebuffer and sets viewport, scissor and projection so
 * that drawing in image pixel coordinates lands in the chosen window. The destructor releases the
 * bindings and the scissor test.
 */
#include "engine/render/roi/GLRenderTarget.h"

#include "engine/base/gl/OSGLContext.h"
#include "engine/base/gl/OpenGL.h"
#include "engine/image/Image.h"

namespace Ombrix {

GLRenderTarget::GLRenderTarget(OSGLContext& context, const Image& texture, const RectI& window, bool finishPendingWork)
    : _textureTarget(texture.getGLTextureTarget()) {
    glBindFramebuffer(GL_FRAMEBUFFER, context.getFBOId());
    glEnable(_textureTarget);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(_textureTarget, texture.getGLTextureID());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, _textureTarget, texture.getGLTextureID(), 0);

    const RectI bounds = texture.getBounds();
    // The texture starts at the image's lower bounds, not at 0. With bounds from 100 and a window
    // from 120, the viewport starts at 20, while glOrtho below still counts from 120.
    glViewport(window.x1 - bounds.x1, window.y1 - bounds.y1, window.width(), window.height());
    glScissor(window.x1 - bounds.x1, window.y1 - bounds.y1, window.width(), window.height());
    glEnable(GL_SCISSOR_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(window.x1, window.x2, window.y1, window.y2, -1., 1.);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (finishPendingWork) glFinish();
}

GLRenderTarget::~GLRenderTarget() {
    glDisable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(_textureTarget, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace Ombrix
