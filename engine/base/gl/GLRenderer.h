#pragma once

#include <cstdint>
#include <string>

namespace Ombrix {

struct GLVersion {
    int major = 0;
    int minor = 0;
};

/// The least that GPU rendering needs, together with framebuffer objects and float textures.
constexpr GLVersion kRequiredGLVersion{2, 0};

/// One of the machine's OpenGL renderers; -1 is the platform's default.
struct GLRendererID {
    int rendererId = -1;
};

struct OpenGLRendererInfo {
    /// In bytes; 0 when the driver does not tell.
    std::uint64_t videoMemory = 0;
    std::string rendererString;
    std::string vendorString;
    std::string versionString;
    std::string shadingLanguageVersion;
    int maximumTextureSize = 0;
    GLRendererID rendererID;
};

/// A pixel format. -1 in a wanted format means no preference.
struct FramebufferConfig {
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 8;
    int accumRedBits = 0;
    int accumGreenBits = 0;
    int accumBlueBits = 0;
    int accumAlphaBits = 0;
    int auxBuffers = 0;
    bool stereo = false;
    int samples = 0;
    bool sRGB = false;
    bool doublebuffer = false;
    /// The platform's name for the format.
    std::uintptr_t handle = 0;
};

}  // namespace Ombrix
