/*
 * Brackets outside drawing with pushes onto OpenGL's attribute and matrix stacks, so each save
 * needs exactly one restore in the same context.
 */
#include "gui/overlays/InteractGLState.h"

#include "engine/base/gl/OpenGL.h"

namespace Ombrix {

unsigned saveInteractGLState() {
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return static_cast<unsigned>(texture);
}

void restoreInteractGLState(unsigned texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    // Popped last, so the matrix mode in force at the save comes back after the switches above.
    glPopAttrib();
}

}  // namespace Ombrix
