#pragma once

// An image operation may run in the middle of a plug-in's own drawing, as when the plug-in fetches an input.
// These scopes keep each from disturbing the other.

namespace Ombrix {

/// Switches off whatever would alter a draw or a transfer of pixels, and restores all state at the end.
class NeutralGLState {
public:
    NeutralGLState();
    NeutralGLState(const NeutralGLState&) = delete;
    NeutralGLState& operator=(const NeutralGLState&) = delete;
    ~NeutralGLState();

private:
    // What the attribute stacks do not hold.
    int _program = 0;
    int _packBuffer = 0;
    int _unpackBuffer = 0;
    double _projection[16];
    double _modelView[16];
};

/// Binds a framebuffer of its own around a texture. Throws std::runtime_error when the driver refuses.
class TextureFramebuffer {
public:
    TextureFramebuffer(unsigned texture, unsigned target);
    TextureFramebuffer(const TextureFramebuffer&) = delete;
    TextureFramebuffer& operator=(const TextureFramebuffer&) = delete;
    ~TextureFramebuffer() { release(); }

private:
    void release();

    unsigned _id = 0;
    int _previous = 0;
};

}  // namespace Ombrix
