/*
 * Saves OpenGL state on construction and puts it back on destruction, so nested scopes must end in
 * the reverse order of their start. NeutralGLState splits its work between the attribute stacks
 * and its own fields, while TextureFramebuffer remembers the framebuffer that was bound. Both need
 * the same context to be current at the start and at the end.
 */
#include "engine/image/gl/GLScopes.h"

#include <initializer_list>
#include <stdexcept>

#include "engine/base/gl/OpenGL.h"

namespace Ombrix {

NeutralGLState::NeutralGLState() {
    glGetIntegerv(GL_CURRENT_PROGRAM, &_program);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &_packBuffer);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &_unpackBuffer);
    glGetDoublev(GL_PROJECTION_MATRIX, _projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, _modelView);
    // Pushed before the changes below, so that the pops bring back the caller's values.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_TRANSFORM_BIT | GL_VIEWPORT_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);

    for (const GLenum feature : {GL_ALPHA_TEST, GL_BLEND, GL_CULL_FACE, GL_SCISSOR_TEST}) glDisable(feature);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (const GLenum layout : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS, GL_UNPACK_ROW_LENGTH,
                                GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS}) {
        glPixelStorei(layout, 0);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

NeutralGLState::~NeutralGLState() {
    // The matrices go first: loading them changes the matrix mode, which glPopAttrib then restores
    // through GL_TRANSFORM_BIT.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(_projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(_modelView);
    glPopClientAttrib();
    glPopAttrib();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, _packBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, _unpackBuffer);
    glUseProgram(_program);
}

TextureFramebuffer::TextureFramebuffer(unsigned texture, unsigned target) {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_previous);
    glGenFramebuffers(1, &_id);
    glBindFramebuffer(GL_FRAMEBUFFER, _id);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // A constructor that throws gets no destructor call, so the framebuffer is unbound and
        // deleted here.
        release();
        throw std::runtime_error("The image's texture cannot be used in this OpenGL context.");
    }
}

void TextureFramebuffer::release() {
    glBindFramebuffer(GL_FRAMEBUFFER, _previous);
    glDeleteFramebuffers(1, &_id);
}

}  // namespace Ombrix
