#include "gui/panes/TabPlace.h"

#include <algorithm>

#include "gui/panes/FloatingWidget.h"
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
    if (const FloatingWidget* window = floatingWindowOf(pane); window && window->getEmbeddedWidget() == pane) {
        place.window = window->geometry();
        place.paneName = pane->objectName_mt_safe();
        place.anchor = pane->isAnchor();
    }
    return place;
}

namespace {

/// A new pane named as the one that was, holding `panel`, in a window of its own at `geometry`.
bool floatAgain(Gui* gui, const TabPlace& place, PanelWidget* panel, ScriptObject* object) {
    auto* pane = new TabWidget(gui, gui);
    gui->registerPane(pane);
    pane->setObjectName_mt_safe(gui->getAvailablePaneName(place.paneName));
    if (!pane->appendTab(panel, object)) {
        gui->unregisterPane(pane);
        pane->deleteLater();
        return false;
    }
    pane->resize(place.window.size());
    QPoint at = place.window.topLeft();
    pane->floatPane(&at);
    if (FloatingWidget* window = floatingWindowOf(pane)) window->setGeometry(place.window);
    // The window's closing had handed the anchor on; its coming back takes it again.
    if (place.anchor) {
        for (TabWidget* each : gui->getPanes_mt_safe()) each->setAsAnchor(each == pane);
    }
    return true;
}

}  // namespace

bool TabPlace::restore(PanelWidget* panel, ScriptObject* object) const {
    TabWidget* where = pane.data();
    Gui* gui = where ? where->getGui() : panel ? panel->getGui() : nullptr;
    if (!panel || !object || !gui || panel->getParentPane()) return false;
    // A pane that was closed meanwhile may still wait for its deletion: it is no longer one of the window's.
    const std::list<TabWidget*> panes = gui->getPanes_mt_safe();
    if (std::find(panes.begin(), panes.end(), where) == panes.end()) {
        return !window.isEmpty() && floatAgain(gui, *this, panel, object);
    }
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
