#pragma once

#include "engine/effect/EffectTypes.h"

namespace Ombrix {

/// What a plug-in keeps for one OpenGL context, from the attach to the detach.
struct OfxGLContextEffectData : OpenGLContextEffectData {
    void* pluginData = nullptr;
};

}  // namespace Ombrix
