#pragma once

// How an effect's metadata follows from its inputs and from what its node supports. The node must exist.

#include "engine/EngineFwd.h"

namespace Ombrix {

/// Fills in what the inputs and the project suggest.
void deriveDefaultMetadata(const EffectInstance& effect, NodeMetadata& metadata);

/// Clamps `metadata` to what the node supports, and sets the node's stream warnings.
void checkMetadata(const EffectInstance& effect, NodeMetadata& metadata);

}  // namespace Ombrix
