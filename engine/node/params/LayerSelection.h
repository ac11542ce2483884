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
/// Names the channel check boxes after the channels of the output's layer when it is one that the user made for the
/// node: those names are not saved with the project, and a restored choice tells nobody.
void showUserLayerChannels(Node& node);
/// Shows an input's layer choice only while it matters.
void refreshLayersChoiceSecretness(Node& node, int inputNb);

}  // namespace Ombrix
