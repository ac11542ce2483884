#pragma once

// The parameters of a plug-in that the node recognises by their script names and runs for it.

#include "engine/EngineFwd.h"

namespace Ombrix {

/// When the effect has a format choice, a size and a ratio, hides the last two and offers the project's formats.
void findPluginFormatKnobs(Node& node, bool loadingSerialization);

/// Relays the refills of the effect's right-click menu to Node::rightClickMenuKnobPopulated().
void findRightClickMenuKnob(Node& node);

}  // namespace Ombrix
