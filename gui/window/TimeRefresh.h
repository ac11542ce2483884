#pragma once

#include <vector>

#include "gui/GuiFwd.h"

namespace Ombrix {

class AppInstance;

/// The parameter holders that a shown panel refreshes at a new frame: its node's effect and the effects of the
/// node's multi-instance children, or the panel's own holder.
std::vector<KnobHolder*> holdersToRefresh(DockablePanel* panel);

/// Marks the readers whose file changed on disk since it was read. True when one did.
bool checkReadersModificationDates(AppInstance* app);

}  // namespace Ombrix
