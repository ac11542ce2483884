#pragma once

#include <map>
#include <mutex>

#include "engine/effect/EffectTypes.h"

namespace Ombrix {

/// The OpenGL contexts attached to an effect, each with the effect's data for it. Any thread.
class GLContextAttachments {
public:
    /// For an effect without concurrent OpenGL renders, success keeps other threads out until detach().
    StatusEnum attach(EffectInstance& effect, const OSGLContextPtr& context, OpenGLContextEffectDataPtr* data);
    StatusEnum detach(EffectInstance& effect, const OSGLContextPtr& context, const OpenGLContextEffectDataPtr& data);
    void detachAll(EffectInstance& effect);

private:
    using ContextWPtr = std::weak_ptr<OSGLContext>;

    std::recursive_mutex _mutex;
    std::map<ContextWPtr, OpenGLContextEffectDataPtr, std::owner_less<ContextWPtr>> _attached;
};

}  // namespace Ombrix
