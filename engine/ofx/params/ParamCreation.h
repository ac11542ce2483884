#pragma once

#include <memory>

#include "engine/EngineFwd.h"

namespace OFX::Host {
namespace ImageEffect {
class Instance;
}
namespace Param {
class Descriptor;
class Instance;
}  // namespace Param
}  // namespace OFX::Host

namespace Ombrix {

/// Makes the adapter (an OfxParamToKnob) and the knob for one parameter of `instance`, which runs inside `effect`.
/// Throws std::runtime_error for a type that has no adapter, and for default curves that cannot be built.
std::unique_ptr<OFX::Host::Param::Instance> createOfxParam(const EffectInstancePtr& effect,
                                                           OFX::Host::ImageEffect::Instance& instance,
                                                           OFX::Host::Param::Descriptor& descriptor);

/// Once all parameters exist: puts their knobs into groups, onto pages and into the viewer's tool area.
void layOutOfxParams(EffectInstance& effect, OFX::Host::ImageEffect::Instance& instance);

}  // namespace Ombrix
