#pragma once

// Creates the parameters of the main page that choose layers, masks and channels.

#include "engine/EngineFwd.h"

namespace Ombrix {

/// A layer choice for each input that is no mask, then the output's with "All Planes". Returns the first choice.
KnobIPtr createChannelSelectors(Node& node, KnobPage& page);

/// Puts the R, G, B and A check boxes at the top of the page: the plug-in's own, and new ones when it asks for them.
void findOrCreateChannelEnabled(Node& node, KnobPage& page);

/// A check box and a channel choice for each input that takes only alpha. Returns the first check box, or null.
KnobIPtr createMaskSelectors(Node& node, KnobPage& page, bool newLineAfterMaskChannel);

}  // namespace Ombrix
