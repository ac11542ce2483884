#include "gui/window/TimeRefresh.h"

#include "engine/app/AppInstance.h"
#include "engine/knobs/core/KnobHolder.h"
#include "gui/panel/DockablePanel.h"

namespace Ombrix {

std::vector<KnobHolder*> holdersToRefresh(DockablePanel* panel) {
    std::vector<KnobHolder*> holders;
    if (panel && panel->getHolder()) holders.push_back(panel->getHolder());
    return holders;
}

bool checkReadersModificationDates(AppInstance* /*app*/) {
    // The file parameter widgets compare the dates; until they exist no reader is found changed.
    return false;
}

}  // namespace Ombrix
