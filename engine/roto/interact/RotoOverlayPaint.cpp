// The roto overlay's primitives through OpenGL's fixed-function interface.
#include "engine/base/gl/OpenGL.h"
#include "engine/roto/interact/RotoOverlayDraw.h"

namespace Ombrix {
namespace {

// Draws a list of overlay primitives in immediate mode, in list order, so later ones blend over
// earlier ones. paintRotoOverlay refuses a core-profile context, saves the GL attributes through a
// scoped guard, sets the blending and smoothing shared by the list, then applies size, stipple and
// colour per primitive.
GLenum glModeOf(RotoOverlayPrimitive::Mode mode) {
    switch (mode) {
        case RotoOverlayPrimitive::ePoints:
            return GL_POINTS;
        case RotoOverlayPrimitive::eLines:
            return GL_LINES;
        case RotoOverlayPrimitive::eLineStrip:
            return GL_LINE_STRIP;
        case RotoOverlayPrimitive::eLineLoop:
            return GL_LINE_LOOP;
        case RotoOverlayPrimitive::eTriangles:
            return GL_TRIANGLES;
    }
    // Reached only by a value that no case names, which is then drawn as points.
    return GL_POINTS;
}

/// Restores the attributes on every way out.
class AttributesGuard {
public:
    AttributesGuard() {
        // These groups cover what paintRotoOverlay changes: colour, point size, line width and
        // stipple, enable flags, blend function and hints. State from another group needs its bit
        // added here.
        glPushAttrib(GL_CURRENT_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_HINT_BIT |
                     GL_TRANSFORM_BIT);
    }
    ~AttributesGuard() { glPopAttrib(); }
    // A copy would pop the attribute stack twice for one push.
    AttributesGuard(const AttributesGuard&) = delete;
    AttributesGuard& operator=(const AttributesGuard&) = delete;
};

/// A core-profile context has no immediate mode, stipple or attribute stack.
bool isCoreProfile() {
    // The profile mask can be queried only from OpenGL 3.2 on, which epoxy reports as 32.
    if (epoxy_gl_version() < 32) return false;
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    return (mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
}

}  // namespace

bool paintRotoOverlay(const RotoOverlayPrimitives& primitives) {
    // Tested before the empty list, so a core profile gives false even with nothing to draw.
    if (isCoreProfile()) return false;
    if (primitives.empty()) return true;
    const AttributesGuard attributes;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    // Each pattern bit spans two pixels, giving two off, two on. The pattern is set once and takes
    // effect only while a primitive enables stippling.
    glLineStipple(2, 0xAAAA);
    for (const RotoOverlayPrimitive& p : primitives) {
        const bool points = p.mode == RotoOverlayPrimitive::ePoints;
        if (points)
            glPointSize(static_cast<GLfloat>(p.size));
        else
            glLineWidth(static_cast<GLfloat>(p.size));
        if (p.stipple) glEnable(GL_LINE_STIPPLE);
        if (p.smoothPoints) glEnable(GL_POINT_SMOOTH);
        glColor4d(p.colour[0], p.colour[1], p.colour[2], p.colour[3]);
        // Size, width and enable changes are illegal between glBegin and glEnd, so they come
        // before.
        glBegin(glModeOf(p.mode));
        for (const Point& v : p.vertices) glVertex2d(v.x, v.y);
        glEnd();
        // Switched off again so that the next primitive does not inherit it.
        if (p.smoothPoints) glDisable(GL_POINT_SMOOTH);
        if (p.stipple) glDisable(GL_LINE_STIPPLE);
    }
    return true;
}

}  // namespace Ombrix
