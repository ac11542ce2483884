#pragma once

#include "engine/EngineFwd.h"

namespace Ombrix {

/// Adds the "Info" page, with its empty text and its button.
void createInfoPage(Node& node);

/// Fills the text with the inputs' and the output's streams, the cache occupancy and the render capabilities.
void refreshInfoText(Node& node);

}  // namespace Ombrix
