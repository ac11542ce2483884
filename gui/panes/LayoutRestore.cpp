#include "gui/panes/LayoutRestore.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <map>
#include <vector>

#include "gui/panel/DockablePanel.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/LayoutSerialization.h"
#include "gui/panes/PaneGeometry.h"
#include "gui/panes/PaneScripting.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/SerializableWindow.h"
#include "gui/panes/Splitter.h"
#include "engine/node/Node.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/panes/TabWidget.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

bool isRestorableSplitter(const SplitterSerialization& splitter, const char** why) {
    if (splitter.orientation != 1 && splitter.orientation != 2) {
        *why = "Unrecognized splitter orientation";
        return false;
    }
    if (splitter.children.size() != 2) {
        *why = "Splitter has a child count that is not 2";
        return false;
    }
    for (const SplitterChild& child : splitter.children) {
        if (child.splitter ? !isRestorableSplitter(*child.splitter, why) : !child.pane) {
            if (!child.splitter) *why = "Splitter has an empty child";
            return false;
        }
    }
    return true;
}

size_t countPanes(const SplitterSerialization& splitter) {
    size_t count = 0;
    for (const SplitterChild& child : splitter.children) count += child.pane ? 1 : child.splitter ? countPanes(*child.splitter) : 0;
    return count;
}

/// Builds the panes and splitters of a window; the sizes are applied once every window stands.
class Builder {
public:
    explicit Builder(Gui* gui) : _gui(gui) {}

    QWidget* build(const SplitterSerialization* splitter, const PaneLayout* pane, QWidget* parent) {
        return splitter ? buildSplitter(*splitter, parent) : buildPane(*pane, parent);
    }

    void applySizes() {
        for (const auto& [splitter, sizes] : _sizes) splitter->restoreOmbrix(QString::fromStdString(sizes));
    }

    void fillPanes() {
        for (const auto& [pane, record] : _panes) {
            const Gui::RegisteredTabs& tabs = _gui->getRegisteredTabs();
            PanelWidget* current = nullptr;
            int index = 0;
            for (const std::string& name : record->tabs) {
                const auto found = tabs.find(name);
                if (found != tabs.end()) {
                    TabWidget::moveTab(found->second.first, found->second.second, pane);
                    if (index == record->currentIndex) current = found->second.first;
                }
                ++index;
            }
            // The stored index counts the stored tabs: one that no longer exists (a viewer of another project, in a
            // layout file) shifts those after it, and the index would name another tab.
            if (current && pane->getTabScriptNames().contains(current->getScriptName())) {
                pane->setCurrentWidget(current);
            } else {
                pane->makeCurrentTab(record->currentIndex);
            }
        }
    }

private:
    QWidget* buildSplitter(const SplitterSerialization& record, QWidget* parent) {
        auto* splitter = new Splitter(record.orientation == 2 ? Qt::Vertical : Qt::Horizontal, parent);
        splitter->setContentsMargins(0, 0, 0, 0);
        _gui->registerSplitter(splitter);
        for (const SplitterChild& child : record.children) {
            splitter->addWidget_mt_safe(build(child.splitter.get(), child.pane.get(), splitter));
        }
        _sizes.emplace_back(splitter, record.sizes);
        return splitter;
    }

    QWidget* buildPane(const PaneLayout& record, QWidget* parent) {
        auto* pane = new TabWidget(_gui, parent);
        _gui->registerPane(pane);
        const QString stored = QString::fromStdString(record.name);
        pane->setObjectName_mt_safe(_gui->getAvailablePaneName(isFreePaneName(_gui, stored) ? stored : QString()));
        pane->setAsAnchor(record.isAnchor);
        _panes.emplace_back(pane, &record);
        return pane;
    }

    Gui* _gui;
    std::vector<std::pair<Splitter*, std::string>> _sizes;
    std::vector<std::pair<TabWidget*, const PaneLayout*>> _panes;
};

/// The window's place and size as stored, brought onto a screen so that the whole window can be reached: a corner
/// kept 50 pixels inside the screen's edge would leave only the menu bar of a window stored far down in sight.
void placeWindow(QWidget* window, const ApplicationWindowSerialization& record) {
    const bool sized = record.w > 0 && record.h > 0;
    placeOnScreen(window, QPoint(record.x, record.y), sized ? QSize(record.w, record.h) : window->size(), sized);
}

/// The script panels that the panes of each window showed when its workspace was last taken down. Unlike a viewer's,
/// a script panel's tab may be left out of every pane on purpose, and only one that was shown is brought back.
std::map<Gui*, std::vector<QPointer<QWidget>>>& shownScriptPanels() {
    static std::map<Gui*, std::vector<QPointer<QWidget>>> panels;
    return panels;
}

/// Tabs are placed by script name, and two viewers in different groups may share one: the one that the name does
/// not reach would be in no pane, out of the user's reach. A histogram that the record does not name (one made after
/// a layout file was written) would be too: no menu offers an existing histogram again. Every viewer of a live node
/// and every histogram that no pane holds joins the anchor.
void placeStrayTabs(Gui* gui) {
    const std::list<TabWidget*> panes = gui->getPanes_mt_safe();
    if (panes.empty()) return;
    TabWidget* anchor = panes.front();
    for (TabWidget* pane : panes) {
        if (pane->isAnchor()) {
            anchor = pane;
            break;
        }
    }
    PanelWidget* shown = anchor->currentWidget();
    for (ViewerTab* viewer : gui->getViewersList_mt_safe()) {
        if (viewer->isFileDialogViewer() || viewer->getParentPane()) continue;
        ViewerInstance* instance = viewer->getInternalNode();
        const NodePtr node = instance ? instance->getNode() : NodePtr();
        if (node && node->isActivated()) TabWidget::moveTab(viewer, viewer, anchor);
    }
    for (PanelWidget* histogram : gui->getHistograms_mt_safe()) {
        if (!histogram->getParentPane()) TabWidget::moveTab(histogram, histogram, anchor);
    }
    // A script panel that a pane showed and that the layout leaves out (one made after the layout was) would be out
    // of reach: only those the script registered are in the panes' menus.
    const auto scriptPanels = shownScriptPanels().find(gui);
    if (scriptPanels != shownScriptPanels().end()) {
        const std::vector<QPointer<QWidget>> panels = std::move(scriptPanels->second);
        shownScriptPanels().erase(scriptPanels);
        for (const QPointer<QWidget>& widget : panels) {
            auto* panel = dynamic_cast<PanelWidget*>(widget.data());
            if (panel && panel->getGui() == gui && !panel->getParentPane()) TabWidget::moveTab(panel, panel, anchor);
        }
    }
    // The anchor still shows the tab that the layout made current.
    if (shown) anchor->setCurrentWidget(shown);
}

/// Whether a pane of `window` holds a tab.
bool holdsAnyTab(Gui* gui, const FloatingWidget* window) {
    for (TabWidget* pane : gui->getPanes_mt_safe()) {
        if (pane->count() > 0 && floatingWindowOf(pane) == window) return true;
    }
    return false;
}

/// The workspace keeps one anchor, the pane where closed panes hand their tabs and new viewers go: the first pane that
/// the record marks, else the first docked one. A crafted record may mark none, or several.
void keepOneAnchor(Gui* gui) {
    const std::list<TabWidget*> panes = gui->getPanes_mt_safe();
    TabWidget* anchor = nullptr;
    for (TabWidget* pane : panes) {
        if (pane->isAnchor()) {
            anchor = pane;
            break;
        }
    }
    for (TabWidget* pane : panes) {
        if (anchor) break;
        if (!pane->isFloatingWindowChild()) anchor = pane;
    }
    if (!anchor && !panes.empty()) anchor = panes.front();
    for (TabWidget* pane : panes) {
        if (pane->isAnchor() != (pane == anchor)) pane->setAsAnchor(pane == anchor);
    }
}

}  // namespace


bool isRestorableLayout(const GuiLayoutSerialization& layout, const char** why) {
    const char* reason = "The layout holds no pane";
    size_t panes = 0;
    for (const auto& window : layout.windows) {
        if (window->splitter) {
            if (!isRestorableSplitter(*window->splitter, &reason)) {
                if (why) *why = reason;
                return false;
            }
            panes += countPanes(*window->splitter);
        }
        if (window->pane) ++panes;
    }
    // A damaged or crafted record may hold thousands of panes, or of windows: building them would freeze the window
    // for minutes and cover the screen.
    if (panes > kMaxLayoutPanes) {
        if (why) *why = "The layout holds too many panes";
        return false;
    }
    if (panes == 0 && why) *why = reason;
    return panes > 0;
}

void wipeWorkspace(Gui* gui) {
    for (FloatingWidget* window : gui->getFloatingWindows()) {
        // A floating parameter panel keeps its window: the panel belongs to its node, not to the workspace.
        if (qobject_cast<DockablePanel*>(window->getEmbeddedWidget())) continue;
        gui->unregisterFloatingWindow(window);
        window->removeEmbeddedWidget();
        window->deleteLater();
    }
    const std::list<TabWidget*> panes = gui->getPanes_mt_safe();
    std::vector<QPointer<QWidget>>& shown = shownScriptPanels()[gui];
    for (TabWidget* pane : panes) {
        for (int i = 0; i < pane->count(); ++i) {
            PanelWidget* panel = pane->tabAt(i);
            if (paneTabKind(panel) == PaneTabKind::userPanel) shown.emplace_back(panel->getWidget());
        }
        while (pane->count() > 0) pane->removeTab(0, false);
        pane->notifyGuiAboutRemoval();
        removePane(gui, pane->objectName_mt_safe());
        pane->hide();
        pane->deleteLater();
    }
    for (Splitter* splitter : gui->getSplitters()) {
        gui->unregisterSplitter(splitter);
        splitter->hide();
        splitter->deleteLater();
    }
    if (QWidget* central = gui->getCentralWidget()) {
        central->hide();
        central->setParent(nullptr);
        central->deleteLater();
    }
}

bool restoreWorkspaceLayout(Gui* gui, const GuiLayoutSerialization& layout) {
    if (!gui || !isRestorableLayout(layout)) return false;
    wipeWorkspace(gui);
    Builder builder(gui);
    std::vector<std::pair<QWidget*, const ApplicationWindowSerialization*>> windows;
    bool mainWindowFilled = false;
    for (const auto& window : layout.windows) {
        if (!window->splitter && !window->pane) continue;
        // Only one record fills the main window: a second that a damaged or crafted file calls the main window too
        // would push the first one's panes out of sight, so it floats.
        if (window->isMainWindow && !mainWindowFilled) {
            mainWindowFilled = true;
            QWidget* child = builder.build(window->splitter.get(), window->pane.get(), nullptr);
            gui->setCentralWorkspace(child);
            windows.emplace_back(gui, window.get());
        } else {
            auto* floating = new FloatingWidget(gui, gui);
            QWidget* child = builder.build(window->splitter.get(), window->pane.get(), floating);
            floating->setWidget(child);
            gui->registerFloatingWindow(floating);
            windows.emplace_back(floating, window.get());
        }
    }
    builder.fillPanes();
    // A floating window none of whose stored tabs is here (the viewers of another project, in a layout file) would
    // open empty, and might hold the anchor where new viewers go: it closes, as one does whose last tab leaves it.
    for (auto entry = windows.begin(); entry != windows.end();) {
        auto* floating = qobject_cast<FloatingWidget*>(entry->first);
        if (floating && !holdsAnyTab(gui, floating)) {
            floating->close();
            entry = windows.erase(entry);
        } else {
            ++entry;
        }
    }
    // A record that gives the main window nothing, as a crafted one may, leaves it a pane of its own, made before the
    // anchor is chosen so that it can be the docked one.
    if (!gui->getCentralWidget()) restoreDefaultWorkspace(gui);
    keepOneAnchor(gui);
    placeStrayTabs(gui);
    // The panels that float leave the properties bin before the sizes are applied: one still in the bin widens the
    // least size of the bin's pane, and would push the split away from the one stored.
    gui->restoreFloatingPanels(layout);
    // The least size that each window's layout asks for is worked out anew before the window is placed: the one
    // that the previous workspace asked for, beyond the screen after a layout made for a larger one, would otherwise
    // hold the window beyond it, the default layout too.
    for (const auto& entry : windows) {
        QWidget* window = entry.first;
        if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget()) {
            if (QLayout* inner = main->centralWidget()->layout()) inner->invalidate();
            main->centralWidget()->updateGeometry();
        }
        if (QLayout* windowLayout = window->layout()) {
            windowLayout->invalidate();
            windowLayout->activate();
        }
    }
    for (const auto& [window, record] : windows) placeWindow(window, *record);
    gui->checkNumberOfNonFloatingPanes();
    // The panes' layouts run first, so that each split is bounded by the least sizes of the tabs that the panes now
    // hold rather than of those they held before.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A pane's layout keeps the least size that its tab's widget asked for when it was last measured: the properties
    // bin measured with a panel that has since floated away would hold the split wider than the one stored.
    for (TabWidget* pane : gui->getPanes_mt_safe()) {
        if (PanelWidget* panel = pane->currentWidget(); panel && panel->getWidget()) panel->getWidget()->updateGeometry();
    }
    builder.applySizes();
    return true;
}

void restoreDefaultWorkspace(Gui* gui) {
    if (!gui->getPanes_mt_safe().empty() && gui->getCentralWidget()) return;
    auto* pane = new TabWidget(gui, nullptr);
    gui->registerPane(pane);
    pane->setObjectName_mt_safe(gui->getAvailablePaneName());
    gui->setCentralWorkspace(pane);
    // The tabs that no pane holds; those of floating windows stay in them.
    const Gui::RegisteredTabs tabs = gui->getRegisteredTabs();
    for (const auto& entry : tabs) {
        if (!entry.second.first->getParentPane()) TabWidget::moveTab(entry.second.first, entry.second.second, pane);
    }
    placeStrayTabs(gui);
    gui->checkNumberOfNonFloatingPanes();
}

}  // namespace Ombrix
