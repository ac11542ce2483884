#include <algorithm>
#include <functional>
#include <vector>
#include <QScrollArea>
#include <QSpinBox>
#include <QScrollBar>
#include <QVBoxLayout>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/node/Node.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/overlays/Histogram.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/PaneScripting.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/Splitter.h"
#include "gui/panes/TabWidget.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/window/StyleSheet.h"
#include "gui/window/GuiPrivate.h"
#include "gui/window/PanelLimit.h"

namespace Ombrix {

namespace {

/// Appends `item` to `list` unless it is there already.
template <typename List, typename Item>
void addOnce(List& list, Item* item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.emplace_back(item);
}

/// Takes `item` out of `list`, when it is there.
template <typename List, typename Item>
void removeOnce(List& list, Item* item) {
    const auto found = std::find(list.begin(), list.end(), item);
    if (found != list.end()) list.erase(found);
}

}  // namespace

// Tabs.

void Gui::registerTab(PanelWidget* tab, ScriptObject* object) {
    if (!tab) return;
    ScriptObject* named = object ? object : tab;
    _imp->registeredTabs.emplace(named->getScriptName().toStdString(), std::make_pair(tab, named));
}

void Gui::unregisterTab(PanelWidget* tab) {
    if (tab && tab == _imp->currentPanelFocus) tab->removeClickFocus();
    for (auto it = _imp->registeredTabs.begin(); it != _imp->registeredTabs.end(); ++it) {
        if (it->second.first == tab) {
            const std::string freed = it->first;
            _imp->registeredTabs.erase(it);
            giveBackTabName(freed);
            return;
        }
    }
}

void Gui::giveBackTabName(const std::string& freed) {
    if (isAboutToClose()) return;
    // The viewers and group graphs numbered after `freed`: each names itself after its node again, and the one whose
    // node bears that name takes it back.
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::vector<PanelWidget*> numbered;
    for (const auto& [name, entry] : _imp->registeredTabs) {
        const bool afterFreed = name.size() > freed.size() && name.compare(0, freed.size(), freed) == 0 &&
                                std::all_of(name.begin() + freed.size(), name.end(), isDigit);
        if (afterFreed) numbered.push_back(entry.first);
    }
    for (PanelWidget* tab : numbered) {
        if (findExistingTab(freed)) return;
        if (auto* viewer = dynamic_cast<ViewerTab*>(tab)) {
            viewer->onInternalNodeScriptNameChanged(QString());
        } else if (auto* graph = dynamic_cast<NodeGraph*>(tab); graph && graph != _imp->nodeGraph) {
            graph->onGroupScriptNameChanged(QString());
        }
    }
}

PanelWidget* Gui::findExistingTab(const std::string& name) const {
    const auto found = _imp->registeredTabs.find(name);
    return found == _imp->registeredTabs.end() ? nullptr : found->second.first;
}

QString Gui::getAvailableTabName(const QString& base, const PanelWidget* tab) const {
    QString candidate = base;
    for (int number = 1;; ++number) {
        const PanelWidget* holder = findExistingTab(candidate.toStdString());
        if (!holder || holder == tab) return candidate;
        candidate = base + QString::number(number);
    }
}

bool Gui::yieldTabName(const std::string& name) {
    PanelWidget* holder = findExistingTab(name);
    if (!holder) return true;
    auto* viewer = dynamic_cast<ViewerTab*>(holder);
    auto* graph = dynamic_cast<NodeGraph*>(holder);
    if (!viewer && !(graph && graph != _imp->nodeGraph)) return false;
    // A script asks for its panel by the name it gave it, and the project's viewers are back before its panels when
    // the project opens again: the name goes to the panel in either order.
    const QString oldName = holder->getScriptName();
    _imp->registeredTabs.erase(name);
    QString numbered;
    for (int number = 1; numbered.isEmpty() || findExistingTab(numbered.toStdString()); ++number) {
        numbered = oldName + QString::number(number);
    }
    holder->setScriptName(numbered);
    registerTab(holder, holder);
    if (TabWidget* pane = viewer ? viewer->getParentPane() : nullptr) {
        pane->onTabScriptNameChanged(viewer, oldName, numbered);
    }
    return true;
}

void Gui::findExistingTab(const std::string& name, PanelWidget** tab, ScriptObject** object) const {
    const auto found = _imp->registeredTabs.find(name);
    *tab = found == _imp->registeredTabs.end() ? nullptr : found->second.first;
    *object = found == _imp->registeredTabs.end() ? nullptr : found->second.second;
}

const Gui::RegisteredTabs& Gui::getRegisteredTabs() const {
    return _imp->registeredTabs;
}

// Panes.

void Gui::registerPane(TabWidget* pane) {
    {
        QMutexLocker guard(&_imp->panesMutex);
        if (std::find(_imp->panes.begin(), _imp->panes.end(), pane) != _imp->panes.end()) return;
        // The very first pane fills the docked area; later ones are placed by whoever makes them.
        if (!_imp->anyPaneRegistered && _imp->toolbarSplitter) {
            _imp->toolbarSplitter->addWidget_mt_safe(pane);
            pane->setClosable(false);
            _imp->anyPaneRegistered = true;
        }
        const bool hasAnchor =
            std::any_of(_imp->panes.begin(), _imp->panes.end(), [](TabWidget* p) { return p->isAnchor(); });
        _imp->panes.push_back(pane);
        if (!hasAnchor) pane->setAsAnchor(true);
    }
    checkNumberOfNonFloatingPanes();
}

void Gui::unregisterPane(TabWidget* pane) {
    {
        QMutexLocker guard(&_imp->panesMutex);
        const auto found = std::find(_imp->panes.begin(), _imp->panes.end(), pane);
        if (found == _imp->panes.end()) return;
        _imp->panes.erase(found);
        if (_imp->lastEnteredPane == pane) _imp->lastEnteredPane = nullptr;
        if (_imp->nextViewerAnchor == pane) _imp->nextViewerAnchor = nullptr;
        if (pane->isAnchor() && !_imp->panes.empty()) _imp->panes.front()->setAsAnchor(true);
    }
    checkNumberOfNonFloatingPanes();
}

const std::list<TabWidget*>& Gui::getPanes() const {
    return _imp->panes;
}

std::list<TabWidget*> Gui::getPanes_mt_safe() const {
    QMutexLocker guard(&_imp->panesMutex);
    return _imp->panes;
}

int Gui::getPanesCount() const {
    QMutexLocker guard(&_imp->panesMutex);
    return static_cast<int>(_imp->panes.size());
}

QString Gui::getAvailablePaneName(const QString& base) const {
    QStringList names;
    int number = 0;
    {
        QMutexLocker guard(&_imp->panesMutex);
        number = static_cast<int>(_imp->panes.size());
        for (TabWidget* pane : _imp->panes) names << pane->objectName_mt_safe();
    }
    // A name is taken by a registered pane, and by anything else that the application's Python object holds under it
    // (a node may be called "pane2"): the pane's attribute would replace it, and the pane's closing would delete it.
    // Python is asked with the panes' lock released, and no more than a thousand times: an object that a script made
    // answer every name would hold the window for ever. Past them the pane takes the first name that no pane bears.
    QString candidate = base.isEmpty() ? QStringLiteral("pane%1").arg(number) : base;
    const auto next = [&] {
        do candidate = QStringLiteral("pane%1").arg(++number);
        while (names.contains(candidate));
    };
    if (names.contains(candidate)) next();
    const QString firstNoPaneBears = candidate;
    for (int asked = 0; !isFreePaneName(this, candidate); ++asked) {
        if (asked == 1000) return firstNoPaneBears;
        next();
    }
    return candidate;
}

TabWidget* Gui::getAnchor() const {
    QMutexLocker guard(&_imp->panesMutex);
    for (TabWidget* pane : _imp->panes) {
        if (pane->isAnchor()) return pane;
    }
    return nullptr;
}

void Gui::checkNumberOfNonFloatingPanes() {
    QMutexLocker guard(&_imp->panesMutex);
    TabWidget* first = nullptr;
    int docked = 0;
    for (TabWidget* pane : _imp->panes) {
        if (pane->isFloatingWindowChild()) continue;
        if (!first) first = pane;
        ++docked;
    }
    // A floating pane may always close; setting it again also tells its float button where it now is.
    for (TabWidget* pane : _imp->panes) pane->setClosable(docked != 1 || pane != first);
}

void Gui::maximize(TabWidget* pane) {
    if (pane->isFloatingWindowChild()) return;
    const auto holds = [](TabWidget* p, const std::function<bool(PanelWidget*)>& test) {
        for (int i = 0; i < p->count(); ++i) {
            if (PanelWidget* tab = p->tabAt(i); tab && test(tab)) return true;
        }
        return false;
    };
    // The nodes picked in a graph, a group's as well as the project's, or in the curve editor are edited in the bin.
    const bool keepProperties = holds(pane, [this](PanelWidget* tab) {
        return dynamic_cast<NodeGraph*>(tab) || tab == _imp->curveEditor;
    });
    // The splits keep the sizes they had for the layout that is saved meanwhile: the hidden panes take their room
    // back once shown, and a project saved now would give them equal halves on its next opening.
    for (Splitter* splitter : getSplitters()) {
        if (!floatingWindowOf(splitter)) splitter->holdSizes();
    }
    QMutexLocker guard(&_imp->panesMutex);
    for (TabWidget* other : _imp->panes) {
        if (other == pane || other->isFloatingWindowChild()) continue;
        if (keepProperties && holds(other, [this](PanelWidget* tab) { return tab == _imp->propertiesBinPanel; })) continue;
        other->hide();
    }
}

void Gui::minimize() {
    {
        QMutexLocker guard(&_imp->panesMutex);
        for (TabWidget* pane : _imp->panes) pane->show();
    }
    for (Splitter* splitter : getSplitters()) splitter->releaseSizes();
}

// Splitters, floating windows, Python panels.

void Gui::registerSplitter(Splitter* splitter) {
    {
        QMutexLocker guard(&_imp->splittersMutex);
        addOnce(_imp->splitters, splitter);
    }
    // A split that the user moves is kept by the project as its panes are: the project has changes to save.
    QObject::disconnect(splitter, &QSplitter::splitterMoved, this, nullptr);
    QObject::connect(splitter, &QSplitter::splitterMoved, this, [this] {
        if (const GuiAppInstancePtr app = getApp(); app && app->getProject()) app->triggerAutoSave();
    });
}

void Gui::unregisterSplitter(Splitter* splitter) {
    {
        QMutexLocker guard(&_imp->splittersMutex);
        removeOnce(_imp->splitters, splitter);
    }
    QObject::disconnect(splitter, &QSplitter::splitterMoved, this, nullptr);
}

std::list<Splitter*> Gui::getSplitters() const {
    QMutexLocker guard(&_imp->splittersMutex);
    return _imp->splitters;
}

void Gui::registerFloatingWindow(FloatingWidget* window) {
    QMutexLocker guard(&_imp->floatingWindowsMutex);
    addOnce(_imp->floatingWindows, window);
}

void Gui::unregisterFloatingWindow(FloatingWidget* window) {
    QMutexLocker guard(&_imp->floatingWindowsMutex);
    removeOnce(_imp->floatingWindows, window);
}

std::list<FloatingWidget*> Gui::getFloatingWindows() const {
    QMutexLocker guard(&_imp->floatingWindowsMutex);
    std::list<FloatingWidget*> windows;
    for (const QPointer<FloatingWidget>& window : _imp->floatingWindows) {
        if (window) windows.push_back(window.data());
    }
    return windows;
}

void Gui::registerPyPanel(QWidget* panel, const std::string& pythonFunction) {
    QMutexLocker guard(&_imp->pythonPanelsMutex);
    _imp->pythonPanels.emplace(panel, pythonFunction);
}

void Gui::unregisterPyPanel(QWidget* panel) {
    QMutexLocker guard(&_imp->pythonPanelsMutex);
    _imp->pythonPanels.erase(panel);
}

std::map<QWidget*, std::string> Gui::getPythonPanels() const {
    QMutexLocker guard(&_imp->pythonPanelsMutex);
    return _imp->pythonPanels;
}

void Gui::visitPythonPanels(const std::function<void(QWidget*, const std::string&)>& visit) const {
    QMutexLocker guard(&_imp->pythonPanelsMutex);
    for (const auto& [panel, function] : _imp->pythonPanels) visit(panel, function);
}

void Gui::appendTabToDefaultViewerPane(PanelWidget* panel, ScriptObject* object) {
    if (TabWidget* anchor = getAnchor()) anchor->appendTab(panel, object);
}

void Gui::setNextViewerAnchor(TabWidget* pane) {
    _imp->nextViewerAnchor = pane;
}

void Gui::startDragPanel(PanelWidget* panel, TabWidget* from, const QString& scriptName, int index, bool current) {
    _imp->draggedPanel = panel;
    _imp->draggedWidget = panel ? panel->getWidget() : nullptr;
    if (panel && panel->getWidget()) _imp->draggedPanelInitialSize = panel->getWidget()->size();
    _imp->draggedFrom = from;
    _imp->draggedScriptName = scriptName;
    _imp->draggedIndex = index;
    _imp->draggedWasCurrent = current;
}

bool Gui::getDraggedTabPlace(const TabWidget* pane, QString* scriptName, int* index, bool* current) const {
    if (!pane || !isDraggingPanel() || _imp->draggedFrom != pane || _imp->draggedScriptName.isEmpty()) return false;
    // The name the tab has now: a script may have renamed it (or its viewer's node) since the drag began.
    const QString now = _imp->draggedPanel->getScriptName();
    *scriptName = now.isEmpty() ? _imp->draggedScriptName : now;
    *index = _imp->draggedIndex;
    *current = _imp->draggedWasCurrent;
    return true;
}

PanelWidget* Gui::stopDragPanel(QSize* size) {
    if (size) *size = _imp->draggedPanelInitialSize;
    // A panel deleted during the drag is dropped nowhere.
    PanelWidget* panel = isDraggingPanel() ? _imp->draggedPanel : nullptr;
    _imp->draggedPanel = nullptr;
    _imp->draggedWidget = nullptr;
    _imp->draggedFrom = nullptr;
    _imp->draggedScriptName.clear();
    return panel;
}

bool Gui::isDraggingPanel() const {
    return _imp->draggedPanel != nullptr && _imp->draggedWidget;
}

// Parameter panels of the properties bin.

void Gui::insertAtTopOfBin(DockablePanel* panel, bool showBin) {
    // The window's bin once it is built; before that, the layout the panel was made for.
    QVBoxLayout* layout = _imp->propertiesLayout ? _imp->propertiesLayout : panel->getContainer();
    if (!layout) return;
    if (showBin) showPropertiesBin();
    // A panel that comes back from its own window keeps its style.
    if (_imp->propertiesContainer && panel->parentWidget() != _imp->propertiesContainer) {
        reparentKeepingStyle(panel, _imp->propertiesContainer);
    }
    layout->removeWidget(panel);
    layout->insertWidget(0, panel);
    if (_imp->propertiesScrollArea) _imp->propertiesScrollArea->verticalScrollBar()->setValue(0);
}

void Gui::scrollPropertiesBinTo(DockablePanel* panel) {
    QScrollArea* scroll = _imp->propertiesScrollArea;
    if (!scroll || !panel || !_imp->propertiesContainer || panel->parentWidget() != _imp->propertiesContainer) return;
    // The panel has just moved or opened: its place and the bin's height are known once the layouts have run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (_imp->propertiesLayout) _imp->propertiesLayout->activate();
    QScrollBar* bar = scroll->verticalScrollBar();
    const int top = panel->y();
    const int height = panel->height();
    const int shown = scroll->viewport()->height();
    if (top >= bar->value() && top + height <= bar->value() + shown) return;
    bar->setValue(height > shown || top < bar->value() ? top : top + height - shown);
}

void Gui::addVisibleDockablePanel(DockablePanel* panel) {
    if (!panel) return;
    const int maxPanels =
        appPTR && appPTR->getCurrentSettings() ? appPTR->getCurrentSettings()->getMaxPanelsOpened() : 10;
    bool listed = false;
    std::vector<DockablePanel*> toClose;
    {
        QMutexLocker guard(&_imp->visiblePanelsMutex);
        listed = std::find(_imp->visiblePanels.begin(), _imp->visiblePanels.end(), panel) != _imp->visiblePanels.end();
        toClose = panelsToCloseForShowing<DockablePanel>(_imp->visiblePanels, panel, maxPanels,
                                                         [](const DockablePanel* p) { return p->isFloating(); });
    }
    // Closing takes the panel off the list through removeVisibleDockablePanel, which locks again.
    for (DockablePanel* other : toClose) other->closePanel();
    if (listed) {
        putSettingsPanelFirst(panel);
        return;
    }
    if (!panel->isFloating()) insertAtTopOfBin(panel);
    if (!panel->isVisible()) panel->setVisible(true);
    QMutexLocker guard(&_imp->visiblePanelsMutex);
    _imp->visiblePanels.push_front(panel);
}

void Gui::showPropertiesBin() {
    // The user closed the bin's tab: a panel opened now would go into a bin that no pane shows, and opening it would
    // seem to do nothing. The bin comes back where tabs without a pane go, the anchor pane.
    PanelWidget* bin = _imp->propertiesBinPanel;
    if (!bin || bin->getParentPane() || isAboutToClose() || isBuildingWorkspace()) return;
    if (TabWidget* anchor = getAnchor()) TabWidget::moveTab(bin, bin, anchor);
}

void Gui::removeVisibleDockablePanel(DockablePanel* panel) {
    QMutexLocker guard(&_imp->visiblePanelsMutex);
    const auto found = std::find(_imp->visiblePanels.begin(), _imp->visiblePanels.end(), panel);
    if (found != _imp->visiblePanels.end()) _imp->visiblePanels.erase(found);
}

void Gui::moveVisiblePanelBeside(DockablePanel* panel, DockablePanel* neighbour, bool after) {
    if (!panel || !neighbour || panel == neighbour) return;
    QMutexLocker guard(&_imp->visiblePanelsMutex);
    std::list<DockablePanel*>& panels = _imp->visiblePanels;
    const auto found = std::find(panels.begin(), panels.end(), panel);
    if (found == panels.end() || std::find(panels.begin(), panels.end(), neighbour) == panels.end()) return;
    panels.erase(found);
    auto at = std::find(panels.begin(), panels.end(), neighbour);
    if (after) ++at;
    panels.insert(at, panel);
}

void Gui::putSettingsPanelFirst(DockablePanel* panel) {
    if (!panel) return;
    {
        QMutexLocker guard(&_imp->visiblePanelsMutex);
        const auto found = std::find(_imp->visiblePanels.begin(), _imp->visiblePanels.end(), panel);
        if (found == _imp->visiblePanels.end()) return;
        if (panel->isFloating()) {
            panel->activateWindow();
            return;
        }
        _imp->visiblePanels.erase(found);
        _imp->visiblePanels.push_front(panel);
    }
    insertAtTopOfBin(panel);
    if (!panel->isVisible()) panel->setVisible(true);
    buildTabFocusOrderPropertiesBin();
}

std::list<DockablePanel*> Gui::getVisiblePanels() const {
    return _imp->visiblePanels;
}

std::list<DockablePanel*> Gui::getVisiblePanels_mt_safe() const {
    QMutexLocker guard(&_imp->visiblePanelsMutex);
    return _imp->visiblePanels;
}

void Gui::buildTabFocusOrderPropertiesBin() {
    QVBoxLayout* layout = _imp->propertiesLayout;
    if (!layout) return;
    const int count = layout->count();
    for (int i = 0; i < count; ++i) {
        QWidget* first = layout->itemAt(i)->widget();
        QWidget* second = layout->itemAt(i + 1 < count ? i + 1 : 0)->widget();
        if (first && second && first != second) QWidget::setTabOrder(first, second);
    }
}

void Gui::setVisibleProjectSettingsPanel() {
    DockablePanel* panel = _imp->projectSettingsPanel;
    if (!panel) return;
    if (panel->isClosed()) {
        panel->setClosed(false);
    } else {
        addVisibleDockablePanel(panel);
    }
}

void Gui::onMaxVisibleDockablePanelChanged(int maxPanels) {
    // 0 is no limit: nothing closes, and the box shows it.
    while (maxPanels > 0 && static_cast<int>(_imp->visiblePanels.size()) > maxPanels) {
        DockablePanel* last = _imp->visiblePanels.back();
        last->closePanel();
        // A panel that its close leaves listed would make this loop forever.
        if (!_imp->visiblePanels.empty() && _imp->visiblePanels.back() == last) _imp->visiblePanels.pop_back();
    }
    if (!_imp->maxPanelsSpinBox) return;
    const QSignalBlocker block(_imp->maxPanelsSpinBox);
    _imp->maxPanelsSpinBox->setValue(maxPanels);
}

void Gui::onMaxPanelsSpinBoxValueChanged(double value) {
    if (appPTR && appPTR->getCurrentSettings()) appPTR->getCurrentSettings()->setMaxPanelsOpened(static_cast<int>(value));
}

void Gui::clearAllVisiblePanels() {
    while (!_imp->visiblePanels.empty()) {
        DockablePanel* docked = nullptr;
        for (DockablePanel* panel : _imp->visiblePanels) {
            if (!panel->isFloating()) {
                docked = panel;
                break;
            }
        }
        if (!docked) break;
        docked->setClosed(true);
        removeVisibleDockablePanel(docked);
    }
    redrawAllViewers();
}

void Gui::minimizeMaximizeAllPanels(bool clicked) {
    for (DockablePanel* panel : _imp->visiblePanels) {
        if (clicked != panel->isMinimized()) panel->minimizeOrMaximize(clicked);
    }
    redrawAllViewers();
}

// Viewers.

void Gui::addViewerTab(ViewerTab* tab, TabWidget* where) {
    {
        QMutexLocker guard(&_imp->viewerTabsMutex);
        if (std::find(_imp->viewerTabs.begin(), _imp->viewerTabs.end(), tab) == _imp->viewerTabs.end()) {
            _imp->viewerTabs.push_back(tab);
        }
    }
    if (where) where->appendTab(tab, tab);
    if (ViewerGL* viewer = tab->getViewer()) {
        connect(viewer, &ViewerGL::imageChanged, this, &Gui::onViewerImageChanged, Qt::UniqueConnection);
    }
    ViewerInstance* instance = tab->getInternalNode();
    const NodePtr node = instance ? instance->getNode() : NodePtr();
    if (!_imp->activeViewer && node && node->isPartOfProject()) _imp->activeViewer = tab;
    Q_EMIT viewersChanged();
}

std::list<ViewerTab*> Gui::getViewersList_mt_safe() const {
    QMutexLocker guard(&_imp->viewerTabsMutex);
    return _imp->viewerTabs;
}

std::list<ViewerTab*> Gui::getViewersList() const {
    return _imp->viewerTabs;
}

void Gui::forgetViewerTab(ViewerTab* tab) {
    {
        QMutexLocker guard(&_imp->viewerTabsMutex);
        _imp->viewerTabs.remove(tab);
        if (_imp->masterSyncViewer == tab) _imp->masterSyncViewer = nullptr;
    }
    _imp->forgetActiveViewer(tab);
}

void GuiPrivate::forgetActiveViewer(const ViewerTab* tab) {
    if (!tab || activeViewer != tab) return;
    activeViewer = nullptr;
    // Queued: the viewer being removed still tells that it is active until its removal is over.
    QMetaObject::invokeMethod(gui, [this] { activeViewerChanged(); }, Qt::QueuedConnection);
}

void GuiPrivate::activeViewerChanged() {
    for (PanelWidget* panel : gui->getHistograms()) {
        if (auto* histogram = dynamic_cast<Histogram*>(panel)) histogram->onActiveViewerChanged();
    }
}

void Gui::setActiveViewer(ViewerTab* viewer) {
    // A file dialog's preview shows a file, not the project: histograms and scripts go on following the project's.
    if (viewer && viewer->isFileDialogViewer()) return;
    if (_imp->activeViewer == viewer) return;
    _imp->activeViewer = viewer;
    // The histograms that follow the active viewer measure this one's image now, without waiting for its next.
    _imp->activeViewerChanged();
}

ViewerTab* Gui::getActiveViewer() const {
    return _imp->activeViewer;
}

}  // namespace Ombrix
