#pragma once

// How the layer, mask and channel selectors follow the user's choices and the node's inputs.

#include "engine/EngineFwd.h"

namespace Ombrix {

/// Reacts when `knob` is the channel choice of a mask.
void onMaskSelectorChanged(Node& node, const KnobI* knob);
/// Reacts when `knob` is a layer choice or "All Planes", and then returns true.
bool onLayerChanged(Node& node, const KnobI* knob);

/// Checks a mask's box when its input is connected and clears it otherwise, except while saved connections are
/// restored. The effect is not told.
void refreshMaskEnabledNess(Node& node, int inputNb);
/// Shows an input's layer choice only while it matters.
void refreshLayersChoiceSecretness(Node& node, int inputNb);

}  // namespace Ombrix
