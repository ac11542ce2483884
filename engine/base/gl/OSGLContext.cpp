/*
 * Tracks which context is current on each thread and owns the OpenGL objects that belong to a
 * context. Binding takes the context's mutex, makes it current and pushes a record on the thread's
 * list; unbinding removes a record and makes the newest remaining one current. The rest queries
 * the driver: its version and extensions, its limits, and the list of usable renderers. Those
 * queries read whichever context is current.
 */
#include "engine/base/gl/OSGLContext.h"

#include <cstdio>
#include <stdexcept>
#include <tuple>

#include "engine/base/gl/OpenGL.h"

namespace Ombrix {
namespace {

// One call to `setContextCurrent`. Its lock keeps other threads from binding the context while the
// record exists, and being recursive it lets the same thread bind again. `render` is compared by
// address and may be null.
struct Binding {
    OSGLContext* context;
    const EglContext* platformContext;
    const AbortableRenderInfo* render;
    std::unique_lock<std::recursive_mutex> lock;
    Binding* previous;
};

/// The calling thread's bindings, linked from the newest, whose context is current. A plain pointer, because
/// contexts may be destroyed after the thread's objects are.
thread_local Binding* newestBinding = nullptr;

// After A and then B are bound, ending B makes A current, while ending A makes B current again.
// With no binding left the thread is left without a context.
void restoreCurrentContext(const EglContext& current) {
    if (!newestBinding || !newestBinding->platformContext->makeCurrent()) current.release();
}

/// Ends the newest binding that `matches`, and says whether there was one.
template <typename Predicate>
bool endBinding(Predicate matches) {
    // Walking the links rather than the records lets the head and a middle record be removed in
    // the same way.
    Binding** link = &newestBinding;
    while (*link && !matches(**link)) link = &(*link)->previous;
    if (!*link) return false;

    const std::unique_ptr<Binding> ended(*link);
    *link = ended->previous;
    // The record must already be off the list, because this reads the newest one. Its lock is
    // released only when `ended` goes out of scope, after the context has stopped being current
    // here; a waiting thread could otherwise fail to bind it.
    restoreCurrentContext(*ended->platformContext);
    return true;
}

std::string driverString(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "unknown";
}

std::string toString(GLVersion version) {
    return std::to_string(version.major) + '.' + std::to_string(version.minor);
}

std::uint64_t videoMemory() {
    GLint kibibytes = 0;
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        glGetIntegerv(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, &kibibytes);
    }
    // The cast comes before the multiplication, since 2097152 KiB, or 2 GiB, times 1024 no longer
    // fits an `int`.
    return static_cast<std::uint64_t>(kibibytes) * 1024;
}

// A renderer whose context cannot be made or bound is left out of the list. The context lives just
// long enough to be queried.
bool appendIfUsable(GLRendererID renderer, std::list<OpenGLRendererInfo>& renderers) {
    try {
        OSGLContext context({}, nullptr, kRequiredGLVersion.major, kRequiredGLVersion.minor, renderer);
        const ScopedGLContext bound(context);
        renderers.push_back({videoMemory(), driverString(GL_RENDERER), driverString(GL_VENDOR),
                             driverString(GL_VERSION), driverString(GL_SHADING_LANGUAGE_VERSION),
                             OSGLContext::getMaxTextureSize(), renderer});
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

}  // namespace

OSGLContext::OSGLContext(const FramebufferConfig& config, const OSGLContext* shareContext, int major, int minor,
                         const GLRendererID& rendererId, bool coreProfile)
    : _platformContext(config, {major, minor}, coreProfile, rendererId,
                       shareContext ? &shareContext->_platformContext : nullptr) {}

OSGLContext::~OSGLContext() {
    // Nested bindings each have a record, so all of this thread's are ended. Their locks must go
    // before the mutex they refer to is destroyed.
    while (endBinding([this](const Binding& binding) { return binding.context == this; })) {
    }
    if (_platformContext.makeCurrent()) {
        if (_pixelBufferId != 0) glDeleteBuffers(1, &_pixelBufferId);
        if (_framebufferId != 0) glDeleteFramebuffers(1, &_framebufferId);
    } else {
        // The shaders' names must not be deleted in some other context.
        _platformContext.release();
    }
    // Cleared here rather than with the other members, because programs are deleted in the current
    // context and the next line may bring back another one.
    _shaders = {};
    restoreCurrentContext(_platformContext);
}

void OSGLContext::setContextCurrent(const std::shared_ptr<AbortableRenderInfo>& render) {
    // The lock comes first, so a thread waits here while another has the context bound. If binding
    // then throws, the lock is released and the list is unchanged.
    std::unique_lock lock(_bindingMutex);
    if (!_platformContext.makeCurrent()) throw std::runtime_error("EGL: Failed to make the context current");
    newestBinding = new Binding{this, &_platformContext, render.get(), std::move(lock), newestBinding};
}

void OSGLContext::unsetCurrentContext(const std::shared_ptr<AbortableRenderInfo>& render) {
    // Ends one binding per call, so a render that bound the context twice must unset it twice.
    // Without a match nothing changes.
    endBinding([&](const Binding& binding) { return binding.context == this && binding.render == render.get(); });
}

void OSGLContext::setContextCurrentNoRender() {
    setContextCurrent(nullptr);
}

void OSGLContext::unsetCurrentContextNoRender() {
    endBinding([](const Binding& binding) { return !binding.render; });
}

// The buffer is created on first use, so this context must be current. The destructor deletes it.
unsigned OSGLContext::getPBOId() {
    if (_pixelBufferId == 0) glGenBuffers(1, &_pixelBufferId);
    return _pixelBufferId;
}

unsigned OSGLContext::getFBOId() {
    if (_framebufferId == 0) glGenFramebuffers(1, &_framebufferId);
    return _framebufferId;
}

void OSGLContext::checkOpenGLVersion() {
    GLVersion found;
    // The version string starts with the numbers, so "4.6.0" gives 4 and 6. Text that does not
    // parse counts as 0.0 and is refused below.
    if (std::sscanf(driverString(GL_VERSION).c_str(), "%d.%d", &found.major, &found.minor) != 2) found = {};
    // Compares the major number first, then the minor: 1.5 is below 2.0, and 2.1 is not.
    if (std::tie(found.major, found.minor) < std::tie(kRequiredGLVersion.major, kRequiredGLVersion.minor)) {
        throw std::runtime_error("Ombrix requires at least OpenGL " + toString(kRequiredGLVersion) +
                                 "to perform OpenGL accelerated rendering.\nYour system only has OpenGL " +
                                 toString(found) + "available.");
    }
    // OpenGL 3 has all of these built in.
    for (const char* extension : {"GL_ARB_framebuffer_object", "GL_ARB_texture_float", "GL_ARB_pixel_buffer_object"}) {
        if (found.major < 3 && !epoxy_has_gl_extension(extension)) {
            throw std::runtime_error(std::string("Ombrix requires ") + extension +
                                     " to perform OpenGL accelerated rendering.");
        }
    }
}

int OSGLContext::getMaxTextureSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

void OSGLContext::getGPUInfos(std::list<OpenGLRendererInfo>& renderers) {
    bool foundAny = false;
    // `|=` does not short-circuit, so each device is tried even after one has worked.
    for (const GLRendererID renderer : EglContext::listRenderers()) foundAny |= appendIfUsable(renderer, renderers);
    // The platform's default is tried only when no device was usable, which includes having none
    // listed.
    if (!foundAny) appendIfUsable(GLRendererID(), renderers);
}

}  // namespace Ombrix
