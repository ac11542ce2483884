/*
 * Opens an EGL display for a renderer, picks a pixel format on it and creates a desktop OpenGL
 * context that can be made current without a window. A renderer's number is its position in the
 * list of EGL devices, and a negative one selects a platform default. Library presence is checked
 * before EGL is first called, and extension entry points are looked up at run time. Failures
 * during construction are thrown, while binding reports them by its result.
 */
#include "engine/base/gl/EglContext.h"

#include <dlfcn.h>
#include <epoxy/egl.h>

#include <stdexcept>

#include "engine/base/gl/PlatformChoices.h"

namespace Ombrix {
namespace {

/// libepoxy ends the process when a library that it needs is missing, so look before the first call.
bool areLibrariesInstalled() {
    // The static runs the search once, even with several threads. The handle from `dlopen` is
    // deliberately not closed, so the library stays loaded.
    static const bool installed =
        epoxy_has_egl() && (dlopen("libOpenGL.so.0", RTLD_LAZY) || dlopen("libGL.so.1", RTLD_LAZY));
    return installed;
}

// With `EGL_NO_DISPLAY` this asks for the client extensions, which exist before any display is
// opened.
bool hasExtension(EGLDisplay display, const char* name) {
    return stringInExtensionString(name, eglQueryString(display, EGL_EXTENSIONS));
}

std::vector<EGLDeviceEXT> listDevices() {
    if (!areLibrariesInstalled() || !hasExtension(EGL_NO_DISPLAY, "EGL_EXT_platform_device")) return {};
    const auto query = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    EGLint count = 0;
    // The first call only counts the devices, and the second fills the array.
    if (!query || !query(0, nullptr, &count) || count == 0) return {};
    std::vector<EGLDeviceEXT> devices(static_cast<std::size_t>(count));
    // The second call may write fewer devices than were counted, so the vector is cut to what was
    // written, or to nothing if the call fails.
    devices.resize(query(count, devices.data(), &count) ? static_cast<std::size_t>(count) : 0);
    return devices;
}

EGLDisplay platformDisplay(EGLenum platform, void* native) {
    const auto get = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    return get ? get(platform, native, nullptr) : EGL_NO_DISPLAY;
}

// The number is looked up in a freshly made list, so it holds only while EGL reports the devices
// in the same order. A number past the end gives no display, which `openDisplay` turns into an
// exception.
EGLDisplay displayOf(GLRendererID renderer) {
    if (renderer.rendererId >= 0) {
        const std::vector<EGLDeviceEXT> devices = listDevices();
        const auto index = static_cast<std::size_t>(renderer.rendererId);
        return index < devices.size() ? platformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[index]) : EGL_NO_DISPLAY;
    }
    // Mesa's surfaceless platform needs no display server, so it is preferred to the default
    // display, which may depend on one.
    if (hasExtension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        return platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, nullptr);
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

/// Displays are shared by all of a renderer's contexts, and stay initialised.
EGLDisplay openDisplay(GLRendererID renderer) {
    const EGLDisplay display = areLibrariesInstalled() ? displayOf(renderer) : EGL_NO_DISPLAY;
    // Initialising a display again is allowed and has no other effect, so every new context can
    // pass through here.
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        throw std::runtime_error("EGL: Failed to open the renderer");
    }
    return display;
}

FramebufferConfig describe(EGLDisplay display, EGLConfig config) {
    // Pairs each EGL attribute with the member that receives it. Members not in the table, such as
    // `accumRedBits` and `sRGB`, keep their defaults.
    constexpr std::pair<EGLint, int FramebufferConfig::*> kSizes[] = {
        {EGL_RED_SIZE, &FramebufferConfig::redBits},     {EGL_GREEN_SIZE, &FramebufferConfig::greenBits},
        {EGL_BLUE_SIZE, &FramebufferConfig::blueBits},   {EGL_ALPHA_SIZE, &FramebufferConfig::alphaBits},
        {EGL_DEPTH_SIZE, &FramebufferConfig::depthBits}, {EGL_STENCIL_SIZE, &FramebufferConfig::stencilBits},
        {EGL_SAMPLES, &FramebufferConfig::samples}};
    FramebufferConfig described;
    for (const auto& [attribute, size] : kSizes) eglGetConfigAttrib(display, config, attribute, &(described.*size));
    described.handle = reinterpret_cast<std::uintptr_t>(config);
    return described;
}

EGLConfig chooseConfig(EGLDisplay display, FramebufferConfig desired) {
    // Pbuffer support is required because the constructor may have to create such a surface, and
    // the OpenGL bit leaves out formats that serve only OpenGL ES.
    constexpr EGLint kRequired[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLint count = 0;
    eglChooseConfig(display, kRequired, nullptr, 0, &count);
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
    if (count == 0 || !eglChooseConfig(display, kRequired, configs.data(), count, &count)) {
        throw std::runtime_error("EGL: Failed to choose pixel format");
    }

    std::vector<FramebufferConfig> alternatives;
    for (const EGLConfig config : configs) alternatives.push_back(describe(display, config));
    // Neither means anything off screen.
    desired.stereo = desired.doublebuffer = false;
    // `handle` carries the `EGLConfig` through the platform-neutral description, so the choice can
    // be cast straight back.
    return reinterpret_cast<EGLConfig>(chooseFBConfig(desired, alternatives, count)->handle);
}

std::vector<EGLint> contextAttributes(GLVersion version, bool coreProfile) {
    // Below version 3 the list is empty: the driver picks the version, and `coreProfile` has no
    // effect.
    if (version.major < 3) return {EGL_NONE};
    return {EGL_CONTEXT_MAJOR_VERSION,
            version.major,
            EGL_CONTEXT_MINOR_VERSION,
            version.minor,
            EGL_CONTEXT_OPENGL_PROFILE_MASK,
            coreProfile ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
            EGL_NONE};
}

}  // namespace

std::vector<GLRendererID> EglContext::listRenderers() {
    std::vector<GLRendererID> renderers(listDevices().size());
    for (std::size_t i = 0; i < renderers.size(); ++i) renderers[i].rendererId = static_cast<int>(i);
    return renderers;
}

EglContext::EglContext(const FramebufferConfig& config, GLVersion version, bool coreProfile, GLRendererID renderer,
                       const EglContext* shareContext)
    : _display(openDisplay(renderer)) {
    const EGLConfig chosen = chooseConfig(_display, config);
    // A context is created for the API bound to the thread, which is OpenGL ES unless changed. If
    // the binding fails, `_context` stays null and the check below throws.
    if (eglBindAPI(EGL_OPENGL_API)) {
        _context = eglCreateContext(_display, chosen, shareContext ? shareContext->_context : EGL_NO_CONTEXT,
                                    contextAttributes(version, coreProfile).data());
    }
    if (!_context) throw std::runtime_error("EGL: Failed to create context");

    // Without this extension a context cannot be made current with no surface, so it gets a
    // pbuffer of one pixel. Otherwise `_surface` stays null, which is `EGL_NO_SURFACE`.
    if (!hasExtension(_display, "EGL_KHR_surfaceless_context")) {
        constexpr EGLint kOnePixel[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        _surface = eglCreatePbufferSurface(_display, chosen, kOnePixel);
    }
}

EglContext::~EglContext() {
    if (_surface) eglDestroySurface(_display, _surface);
    eglDestroyContext(_display, _context);
}

bool EglContext::makeCurrent() const {
    // The chosen API is per-thread state.
    return eglBindAPI(EGL_OPENGL_API) && eglMakeCurrent(_display, _surface, _surface, _context);
}

void EglContext::release() const {
    eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace Ombrix
