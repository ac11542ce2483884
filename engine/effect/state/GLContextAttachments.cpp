/*
 * Attaches an effect to each OpenGL context once and keeps the data that goes with it for later
 * attaches. For an effect that does not support concurrent renders, a successful attach returns
 * with the mutex still locked and the matching detach unlocks it. Until then other attaches wait,
 * whatever their context.
 */
#include "engine/effect/state/GLContextAttachments.h"

#include <QScopeGuard>

#include "engine/base/gl/OSGLContext.h"
#include "engine/effect/EffectInstance.h"

namespace Ombrix {

StatusEnum GLContextAttachments::attach(EffectInstance& effect, const OSGLContextPtr& context,
                                        OpenGLContextEffectDataPtr* data) {
    std::unique_lock lock(_mutex);
    StatusEnum status = eStatusOK;
    if (const auto found = _attached.find(context); found != _attached.end()) {
        *data = found->second;
    } else {
        const bool isExclusive = !effect.supportsConcurrentOpenGLRenders();
        status = effect.attachOpenGLContext(data);
        // A failure stores nothing and unlocks on return, so it calls for no detach.
        if (status != eStatusOK && status != eStatusReplyDefault) return status;
        if (!*data) *data = std::make_shared<OpenGLContextEffectData>();
        (*data)->hasTakenLock = isExclusive;
        _attached.emplace(context, *data);
    }
    // Gives up ownership without unlocking, which leaves the mutex locked for detach to adopt.
    if ((*data)->hasTakenLock) lock.release();
    return status;
}

StatusEnum GLContextAttachments::detach(EffectInstance& effect, const OSGLContextPtr& context,
                                        const OpenGLContextEffectDataPtr& data) {
    // Adopting requires that the calling thread already holds the mutex, so an exclusive attach
    // and its detach belong on the same thread.
    const auto lock = data->hasTakenLock ? std::unique_lock(_mutex, std::adopt_lock) : std::unique_lock(_mutex);
    _attached.erase(context);
    return effect.dettachOpenGLContext(data);
}

void GLContextAttachments::detachAll(EffectInstance& effect) {
    // A render binds its context before it attaches the effect, so the contexts are bound here without the lock.
    decltype(_attached) attached;
    {
        const std::lock_guard lock(_mutex);
        attached.swap(_attached);
    }
    for (const auto& [weakContext, data] : attached) {
        const OSGLContextPtr context = weakContext.lock();
        // Passes over contexts that no longer exist and data that someone else still holds.
        if (!context || data.use_count() > 1) continue;
        context->setContextCurrentNoRender();
        const auto release = qScopeGuard([&] { context->unsetCurrentContextNoRender(); });
        effect.dettachOpenGLContext(data);
    }
}

}  // namespace Ombrix
