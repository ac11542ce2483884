#include "gui/window/Gui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTextEdit>
#include <QUndoGroup>
#include <QVBoxLayout>
#include <mutex>

#include "gui/app/GuiAppInstance.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/ProjectGui.h"
#include "gui/panes/ScriptObject.h"
#include "gui/panes/Splitter.h"
#include "gui/panes/TabWidget.h"

namespace Ombrix {

class GuiPrivate {
public:
    GuiAppInstanceWPtr app;
    TabWidget* viewerPane = nullptr;

    /// The window's docked area; the workspace is its child.
    Splitter* toolbarSplitter = nullptr;
    Gui::RegisteredTabs registeredTabs;
    mutable std::mutex panesMutex;
    std::list<TabWidget*> panes;
    mutable std::mutex splittersMutex;
    std::list<Splitter*> splitters;
    mutable std::mutex floatingWindowsMutex;
    std::list<FloatingWidget*> floatingWindows;
    PanelWidget* draggedPanel = nullptr;
    QSize draggedPanelSize;
    TabWidget* lastEnteredPane = nullptr;
    TabWidget* nextViewerAnchor = nullptr;
    PanelWidget* currentPanelFocus = nullptr;
    bool leftToolBarOnHoverOnly = false;
    bool aboutToClose = false;
    bool anyPaneRegistered = false;
    ProjectGui* projectGui = nullptr;
    bool lastKeyPressVisitedClickFocus = false;
    bool lastKeyUpVisitedClickFocus = false;
    QUndoGroup* undoGroup = nullptr;
    std::list<DockablePanel*> visiblePanels;
};

Gui::Gui(const GuiAppInstancePtr& app, QWidget* parent) : QMainWindow(parent), _imp(std::make_unique<GuiPrivate>()) {
    _imp->app = app;
    _imp->undoGroup = new QUndoGroup(this);
    _imp->projectGui = new ProjectGui(this);
    _imp->projectGui->setParent(this);
    _imp->toolbarSplitter = new Splitter(Qt::Horizontal, this);
    _imp->toolbarSplitter->setObjectName("ToolbarSplitter");
    setCentralWidget(_imp->toolbarSplitter);
}

Gui::~Gui() {
    _imp->aboutToClose = true;
    std::list<TabWidget*> panes = getPanes_mt_safe();
    for (TabWidget* pane : panes) pane->discardGuiPointer();
}

void Gui::createGui() {
    _imp->viewerPane = new TabWidget(this, this);
    registerPane(_imp->viewerPane);
    _imp->viewerPane->setObjectName_mt_safe(getAvailablePaneName());
    resize(1024, 768);
}

GuiAppInstancePtr Gui::getApp() const {
    return _imp->app.lock();
}

void Gui::closeEvent(QCloseEvent* event) {
    event->accept();
    _imp->aboutToClose = true;
    if (const GuiAppInstancePtr app = getApp()) app->quit();
}

void Gui::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    setMtSafePosition(pos().x(), pos().y());
}

void Gui::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    setMtSafeWindowSize(width(), height());
}

void Gui::registerTab(PanelWidget* tab, ScriptObject* object) {
    if (!tab || !object) return;
    _imp->registeredTabs.emplace(object->getScriptName().toStdString(), std::make_pair(tab, object));
}

void Gui::unregisterTab(PanelWidget* tab) {
    if (!tab) return;
    if (tab == _imp->currentPanelFocus) tab->removeClickFocus();
    for (auto it = _imp->registeredTabs.begin(); it != _imp->registeredTabs.end(); ++it) {
        if (it->second.first == tab) {
            _imp->registeredTabs.erase(it);
            return;
        }
    }
}

PanelWidget* Gui::findExistingTab(const std::string& name) const {
    const auto found = _imp->registeredTabs.find(name);
    return found == _imp->registeredTabs.end() ? nullptr : found->second.first;
}

void Gui::findExistingTab(const std::string& name, PanelWidget** panel, ScriptObject** object) const {
    const auto found = _imp->registeredTabs.find(name);
    *panel = found == _imp->registeredTabs.end() ? nullptr : found->second.first;
    *object = found == _imp->registeredTabs.end() ? nullptr : found->second.second;
}

const Gui::RegisteredTabs& Gui::getRegisteredTabs() const {
    return _imp->registeredTabs;
}

void Gui::registerPane(TabWidget* pane) {
    {
        std::lock_guard<std::mutex> guard(_imp->panesMutex);
        if (std::find(_imp->panes.begin(), _imp->panes.end(), pane) != _imp->panes.end()) return;
        if (!_imp->anyPaneRegistered) {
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
        std::lock_guard<std::mutex> guard(_imp->panesMutex);
        const auto found = std::find(_imp->panes.begin(), _imp->panes.end(), pane);
        if (found == _imp->panes.end()) return;
        _imp->panes.erase(found);
        if (_imp->lastEnteredPane == pane) _imp->lastEnteredPane = nullptr;
        if (_imp->nextViewerAnchor == pane) _imp->nextViewerAnchor = nullptr;
        if (pane->isAnchor() && !_imp->panes.empty()) {
            pane->setAsAnchor(false);
            _imp->panes.front()->setAsAnchor(true);
        }
    }
    checkNumberOfNonFloatingPanes();
}

const std::list<TabWidget*>& Gui::getPanes() const {
    return _imp->panes;
}

std::list<TabWidget*> Gui::getPanes_mt_safe() const {
    std::lock_guard<std::mutex> guard(_imp->panesMutex);
    return _imp->panes;
}

QString Gui::getAvailablePaneName(const QString& base) const {
    std::lock_guard<std::mutex> guard(_imp->panesMutex);
    int number = static_cast<int>(_imp->panes.size());
    QString candidate = base.isEmpty() ? QString("pane%1").arg(number) : base;
    for (bool taken = true; taken;) {
        taken = false;
        for (TabWidget* pane : _imp->panes) {
            if (pane->objectName_mt_safe() == candidate) {
                candidate = QString("pane%1").arg(++number);
                taken = true;
                break;
            }
        }
    }
    return candidate;
}

void Gui::checkNumberOfNonFloatingPanes() {
    std::lock_guard<std::mutex> guard(_imp->panesMutex);
    TabWidget* first = nullptr;
    int docked = 0;
    for (TabWidget* pane : _imp->panes) {
        if (pane->isFloatingWindowChild()) continue;
        if (!first) first = pane;
        ++docked;
    }
    if (docked == 1) {
        first->setClosable(false);
    } else {
        for (TabWidget* pane : _imp->panes) pane->setClosable(true);
    }
}

TabWidget* Gui::getAnchor() const {
    std::lock_guard<std::mutex> guard(_imp->panesMutex);
    for (TabWidget* pane : _imp->panes) {
        if (pane->isAnchor()) return pane;
    }
    return nullptr;
}

void Gui::registerSplitter(Splitter* splitter) {
    std::lock_guard<std::mutex> guard(_imp->splittersMutex);
    if (std::find(_imp->splitters.begin(), _imp->splitters.end(), splitter) == _imp->splitters.end()) {
        _imp->splitters.push_back(splitter);
    }
}

void Gui::unregisterSplitter(Splitter* splitter) {
    std::lock_guard<std::mutex> guard(_imp->splittersMutex);
    const auto found = std::find(_imp->splitters.begin(), _imp->splitters.end(), splitter);
    if (found != _imp->splitters.end()) _imp->splitters.erase(found);
}

std::list<Splitter*> Gui::getSplitters() const {
    std::lock_guard<std::mutex> guard(_imp->splittersMutex);
    return _imp->splitters;
}

void Gui::registerFloatingWindow(FloatingWidget* window) {
    std::lock_guard<std::mutex> guard(_imp->floatingWindowsMutex);
    if (std::find(_imp->floatingWindows.begin(), _imp->floatingWindows.end(), window) ==
        _imp->floatingWindows.end()) {
        _imp->floatingWindows.push_back(window);
    }
}

void Gui::unregisterFloatingWindow(FloatingWidget* window) {
    std::lock_guard<std::mutex> guard(_imp->floatingWindowsMutex);
    const auto found = std::find(_imp->floatingWindows.begin(), _imp->floatingWindows.end(), window);
    if (found != _imp->floatingWindows.end()) _imp->floatingWindows.erase(found);
}

std::list<FloatingWidget*> Gui::getFloatingWindows() const {
    std::lock_guard<std::mutex> guard(_imp->floatingWindowsMutex);
    return _imp->floatingWindows;
}

QWidget* Gui::getCentralWidget() const {
    std::list<QWidget*> children;
    _imp->toolbarSplitter->getChildren_mt_safe(children);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (qobject_cast<Splitter*>(*it) || qobject_cast<TabWidget*>(*it)) return *it;
    }
    return nullptr;
}

void Gui::setCentralWorkspace(QWidget* workspace) {
    if (QWidget* old = getCentralWidget(); old && old != workspace) old->setParent(nullptr);
    _imp->toolbarSplitter->addWidget_mt_safe(workspace);
    workspace->show();
}

ProjectGui* Gui::getProjectGui() const {
    return _imp->projectGui;
}

void Gui::saveProjectGui(boost::archive::xml_oarchive& archive) {
    _imp->projectGui->save(archive);
}

void Gui::loadProjectGui(bool isAutoSave, boost::archive::xml_iarchive& archive) {
    _imp->projectGui->load(isAutoSave, archive);
}

void Gui::startDragPanel(PanelWidget* panel) {
    _imp->draggedPanel = panel;
    if (panel && panel->getWidget()) _imp->draggedPanelSize = panel->getWidget()->size();
}

PanelWidget* Gui::stopDragPanel(QSize* size) {
    PanelWidget* panel = _imp->draggedPanel;
    if (panel && size) *size = _imp->draggedPanelSize;
    _imp->draggedPanel = nullptr;
    return panel;
}

bool Gui::isDraggingPanel() const {
    return _imp->draggedPanel != nullptr;
}

void Gui::maximize(TabWidget* pane) {
    if (pane->isFloatingWindowChild()) return;
    const auto holds = [](TabWidget* p, const char* name) {
        for (int i = 0; i < p->count(); ++i) {
            if (PanelWidget* tab = p->tabAt(i); tab && tab->getScriptName() == name) return true;
        }
        return false;
    };
    const bool keepProperties = holds(pane, "nodeGraph") || holds(pane, "curveEditor");
    std::lock_guard<std::mutex> guard(_imp->panesMutex);
    for (TabWidget* other : _imp->panes) {
        if (other == pane || other->isFloatingWindowChild()) continue;
        if (keepProperties && holds(other, "properties")) continue;
        other->hide();
    }
}

void Gui::minimize() {
    std::lock_guard<std::mutex> guard(_imp->panesMutex);
    for (TabWidget* pane : _imp->panes) pane->show();
}

void Gui::toggleFullScreen() {
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

bool Gui::isAboutToClose() const {
    return _imp->aboutToClose;
}

void Gui::setLastEnteredTabWidget(TabWidget* pane) {
    _imp->lastEnteredPane = pane;
}

TabWidget* Gui::getLastEnteredTabWidget() const {
    return _imp->lastEnteredPane;
}

void Gui::setNextViewerAnchor(TabWidget* pane) {
    _imp->nextViewerAnchor = pane;
}

PanelWidget* Gui::getCurrentPanelFocus() const {
    return _imp->currentPanelFocus;
}

void Gui::setCurrentPanelFocus(PanelWidget* panel) {
    _imp->currentPanelFocus = panel;
}

bool Gui::isFocusStealingPossible() const {
    QWidget* focus = QApplication::focusWidget();
    return !(qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus));
}

void Gui::setLastKeyPressVisitedClickFocus(bool visited) {
    _imp->lastKeyPressVisitedClickFocus = visited;
}

void Gui::setLastKeyUpVisitedClickFocus(bool visited) {
    _imp->lastKeyUpVisitedClickFocus = visited;
}

bool Gui::getLastKeyPressVisitedClickFocus() const {
    return _imp->lastKeyPressVisitedClickFocus;
}

bool Gui::getLastKeyUpVisitedClickFocus() const {
    return _imp->lastKeyUpVisitedClickFocus;
}

void Gui::addVisibleDockablePanel(DockablePanel* panel) {
    if (!panel) return;
    _imp->visiblePanels.remove(panel);
    _imp->visiblePanels.push_front(panel);
    if (QVBoxLayout* bin = panel->getContainer()) {
        bin->removeWidget(panel);
        bin->insertWidget(0, panel);
    }
    panel->show();
}

void Gui::removeVisibleDockablePanel(DockablePanel* panel) {
    _imp->visiblePanels.remove(panel);
}

std::list<DockablePanel*> Gui::getVisiblePanels() const {
    return _imp->visiblePanels;
}

QUndoGroup* Gui::getUndoGroup() const {
    return _imp->undoGroup;
}

bool Gui::isLeftToolBarDisplayedOnMouseHoverOnly() const {
    return _imp->leftToolBarOnHoverOnly;
}

void Gui::setLeftToolBarDisplayedOnMouseHoverOnly(bool hoverOnly) {
    _imp->leftToolBarOnHoverOnly = hoverOnly;
}

void Gui::refreshLeftToolBarVisibility(const QPoint& /*globalPos*/) {}

}  // namespace Ombrix
