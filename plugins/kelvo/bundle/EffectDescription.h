// How the effects of the bundle describe themselves to the host.
#pragma once

#include <string>
#include <vector>

#include "plugins/support/ImageEffect.h"

namespace Kelvo {

/// Float only, fully safe, tiles and render scales, in the given contexts, grouped under `grouping`.
void describeEffect(fx::EffectDescriptor& desc, const std::string& label, const std::string& grouping,
                    const std::string& description, const std::vector<std::string>& contexts);
/// An input clip of the usual kind: RGBA, RGB or alpha, tiles.
fx::ClipDescriptor defineInput(fx::EffectDescriptor& desc, const std::string& name, bool optional);
fx::ClipDescriptor defineOutput(fx::EffectDescriptor& desc);

}  // namespace Kelvo
