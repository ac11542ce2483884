#include "gui/panes/TabPlace.h"

#include <algorithm>

#include "gui/panes/PanelWidget.h"
#include "gui/panes/TabWidget.h"
#include "gui/window/Gui.h"

namespace Ombrix {

TabPlace TabPlace::of(PanelWidget* panel) {
    TabPlace place;
    TabWidget* pane = panel ? panel->getParentPane() : nullptr;
    if (!pane) return place;
    place.pane = pane;
    place.index = pane->getTabScriptNames().indexOf(panel->getScriptName());
    if (PanelWidget* current = pane->currentWidget()) place.current = current->getScriptName();
    return place;
}

bool TabPlace::restore(PanelWidget* panel, ScriptObject* object) const {
    TabWidget* where = pane.data();
    Gui* gui = where ? where->getGui() : nullptr;
    if (!panel || !object || !gui || panel->getParentPane()) return false;
    // A pane that was closed meanwhile may still wait for its deletion: it is no longer one of the window's.
    const std::list<TabWidget*> panes = gui->getPanes_mt_safe();
    if (std::find(panes.begin(), panes.end(), where) == panes.end()) return false;
    if (index >= 0 && index < where->count()) {
        where->insertTab(index, panel, object);
    } else if (!where->appendTab(panel, object)) {
        return false;
    }
    // Made current once, the tab's widget becomes a child of the pane, by which it is found there.
    where->setCurrentWidget(panel);
    const int currentIndex = where->getTabScriptNames().indexOf(current);
    if (PanelWidget* previous = currentIndex >= 0 ? where->tabAt(currentIndex) : nullptr) {
        where->setCurrentWidget(previous);
    }
    return true;
}

}  // namespace Ombrix
