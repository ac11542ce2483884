#pragma once

#include "engine/animation/StringAnimationManager.h"
#include "ofx/Suites.h"

namespace Ombrix {

class KnobI;

/// Interpolates the texts of `knob` with a plug-in's callback, which gets `handle` as its first argument. The result
/// is meant for that parameter's own string animation, and must not outlive it.
StringAnimationManager::CustomInterpolation makeCustomParamInterpolation(const KnobI& knob,
                                                                         OfxCustomParamInterpFuncV1* callback,
                                                                         OfxParamSetHandle handle);

}  // namespace Ombrix
