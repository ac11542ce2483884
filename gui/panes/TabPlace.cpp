#include "gui/panes/TabPlace.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "gui/panes/FloatingWidget.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/TabWidget.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

/// The origins of the tabs that left their panes since control last returned to the event loop: one edit.
std::vector<std::weak_ptr<TabPlace::Origin>>& leavingNow() {
    static std::vector<std::weak_ptr<TabPlace::Origin>> origins;
    return origins;
}

void noteLeaving(const std::shared_ptr<TabPlace::Origin>& origin) {
    std::vector<std::weak_ptr<TabPlace::Origin>>& origins = leavingNow();
    if (origins.empty() && QCoreApplication::instance()) {
        QTimer::singleShot(0, QCoreApplication::instance(), [] { leavingNow().clear(); });
    }
    origins.push_back(origin);
}

/// The origin that `name` shares with the tabs that left `pane` before it in this edit: the pane still holds what
/// it held then but for those tabs.
std::shared_ptr<TabPlace::Origin> sharedOrigin(TabWidget* pane, const QStringList& tabs, const QString& name) {
    for (const std::weak_ptr<TabPlace::Origin>& weak : leavingNow()) {
        const std::shared_ptr<TabPlace::Origin> origin = weak.lock();
        if (!origin || origin->pane != pane || !origin->tabs.contains(name) || origin->left.contains(name)) continue;
        QStringList remaining = origin->tabs;
        for (const QString& gone : origin->left) remaining.removeOne(gone);
        if (remaining == tabs) return origin;
    }
    return nullptr;
}

bool isPaneOf(Gui* gui, TabWidget* pane) {
    if (!pane) return false;
    const std::list<TabWidget*> panes = gui->getPanes_mt_safe();
    return std::find(panes.begin(), panes.end(), pane) != panes.end();
}

/// The first pane that lies in `window`, a floating window of `gui`; null for none.
TabWidget* paneOfWindow(Gui* gui, FloatingWidget* window) {
    if (!window) return nullptr;
    for (TabWidget* pane : gui->getPanes_mt_safe()) {
        if (floatingWindowOf(pane) == window) return pane;
    }
    return nullptr;
}

/// A new pane named as the one that was, holding `panel`, in a window of its own where that one's was.
TabWidget* floatAgain(Gui* gui, const TabPlace::Origin& origin, PanelWidget* panel, ScriptObject* object) {
    auto* pane = new TabWidget(gui, gui);
    gui->registerPane(pane);
    pane->setObjectName_mt_safe(gui->getAvailablePaneName(origin.paneName));
    if (!pane->appendTab(panel, object)) {
        gui->unregisterPane(pane);
        pane->deleteLater();
        return nullptr;
    }
    pane->resize(origin.window.size());
    QPoint at = origin.window.topLeft();
    pane->floatPane(&at);
    if (FloatingWidget* window = floatingWindowOf(pane)) window->setGeometry(origin.window);
    // The window's closing had handed the anchor on; its coming back takes it again.
    if (origin.anchor) {
        for (TabWidget* each : gui->getPanes_mt_safe()) each->setAsAnchor(each == pane);
    }
    return pane;
}

}  // namespace

TabPlace TabPlace::of(PanelWidget* panel) {
    TabPlace place;
    TabWidget* pane = panel ? panel->getParentPane() : nullptr;
    if (!pane) return place;
    const QString name = panel->getScriptName();
    const QStringList tabs = pane->getTabScriptNames();
    place.origin = sharedOrigin(pane, tabs, name);
    if (!place.origin) {
        auto origin = std::make_shared<Origin>();
        origin->pane = pane;
        origin->tabs = tabs;
        if (PanelWidget* current = pane->currentWidget()) origin->current = current->getScriptName();
        if (FloatingWidget* window = floatingWindowOf(pane)) {
            origin->floating = window;
            origin->window = window->geometry();
            origin->paneName = pane->objectName_mt_safe();
            origin->anchor = pane->isAnchor();
        }
        noteLeaving(origin);
        place.origin = origin;
    }
    place.origin->left << name;
    return place;
}

bool TabPlace::restore(PanelWidget* panel, ScriptObject* object) const {
    if (!origin || !panel || !object || panel->getParentPane()) return false;
    TabWidget* where = origin->pane.data();
    Gui* gui = where ? where->getGui() : panel->getGui();
    if (!gui) return false;
    // A pane that was closed meanwhile may still wait for its deletion: it is no longer one of the window's.
    if (!isPaneOf(gui, where)) {
        where = origin->reopened.data();
        if (!isPaneOf(gui, where)) where = paneOfWindow(gui, origin->floating.data());
        if (!isPaneOf(gui, where)) {
            if (origin->window.isEmpty()) return false;
            origin->reopened = floatAgain(gui, *origin, panel, object);
            return origin->reopened;
        }
    }
    // Before the first tab that followed it then and is there now, else after the last one that came before it.
    const QString name = panel->getScriptName();
    const QStringList now = where->getTabScriptNames();
    const int from = origin->tabs.indexOf(name);
    int at = -1;
    for (int i = from + 1; from >= 0 && i < origin->tabs.size() && at < 0; ++i) at = now.indexOf(origin->tabs[i]);
    for (int i = from - 1; i >= 0 && at < 0; --i) {
        if (const int before = now.indexOf(origin->tabs[i]); before >= 0) at = before + 1;
    }
    if (at >= 0 && at < where->count()) {
        where->insertTab(at, panel, object);
    } else if (!where->appendTab(panel, object)) {
        return false;
    }
    // Made current once, the tab's widget becomes a child of the pane, by which it is found there.
    where->setCurrentWidget(panel);
    const int currentIndex = where->getTabScriptNames().indexOf(origin->current);
    if (PanelWidget* previous = currentIndex >= 0 ? where->tabAt(currentIndex) : nullptr) {
        where->setCurrentWidget(previous);
    }
    return true;
}

}  // namespace Ombrix
