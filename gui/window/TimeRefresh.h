#pragma once

#include <vector>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// The parameter holders that a shown panel refreshes at a new frame: its node's effect and the effects of the
/// node's multi-instance children, in their order, or the panel's own holder.
std::vector<KnobHolder*> holdersToRefresh(DockablePanel* panel);

}  // namespace Ombrix
