#pragma once

#include "engine/base/gl/OpenGL.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/base/gl/OSGLContext.h"
#include "tests/engine/roto/interact/OverlayTest.h"

namespace Ombrix::Test {

constexpr int kSize = 64;
using Rgb = std::array<int, 3>;

/// An offscreen compatibility context with a kSize x kSize colour buffer, cleared to black, whose projection shows
/// the canonical square (0, 0)-(kSize * scale, kSize * scale).
class OffscreenCanvas {
public:
    explicit OffscreenCanvas(double scale, bool coreProfile = false) {
        _context = coreProfile ? std::make_unique<OSGLContext>(FramebufferConfig{}, nullptr, 3, 2, GLRendererID{}, true)
                               : std::make_unique<OSGLContext>();
        _bound = std::make_unique<ScopedGLContext>(*_context);
        glGenFramebuffers(1, &_fbo);
        glGenRenderbuffers(1, &_colour);
        glBindRenderbuffer(GL_RENDERBUFFER, _colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _colour);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw std::runtime_error("the colour buffer is incomplete");
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        if (coreProfile) return;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kSize * scale, 0, kSize * scale, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    ~OffscreenCanvas() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &_colour);
        glDeleteFramebuffers(1, &_fbo);
    }

    /// The pixel in 0..255 per channel; (0, 0) is the bottom left.
    Rgb at(int x, int y) const {
        unsigned char rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

private:
    std::unique_ptr<OSGLContext> _context;
    std::unique_ptr<ScopedGLContext> _bound;
    GLuint _fbo = 0, _colour = 0;
};

/// Null, with the reason in `why`, on a machine where no offscreen context can be made.
inline std::unique_ptr<OffscreenCanvas> makeCanvas(double scale, std::string* why, bool coreProfile = false) {
    try {
        return std::make_unique<OffscreenCanvas>(scale, coreProfile);
    } catch (const std::exception& e) {
        *why = e.what();
        return nullptr;
    }
}

inline Rgb bytes(const Colour& c) {
    return {int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)), int(std::lround(c[2] * 255))};
}

// The packages that the build installs give an offscreen context (Mesa's EGL): without one the test fails.
#define REQUIRE_GL(canvas, why) \
    if (!(canvas)) GTEST_FAIL() << "no offscreen OpenGL context on this machine: " << (why)

}  // namespace Ombrix::Test
