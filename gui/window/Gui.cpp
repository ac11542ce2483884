#include "gui/window/Gui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTextEdit>
#include <QUndoGroup>
#include <QVBoxLayout>
#include <mutex>

#include "engine/app/AppManager.h"
#include "engine/app/Version.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/ProjectGui.h"
#include "gui/panes/ScriptObject.h"
#include "gui/panes/Splitter.h"
#include "gui/panes/TabWidget.h"
#include "gui/viewer/ViewerTab.h"

namespace Ombrix {

namespace {

QMessageBox::StandardButtons toQt(StandardButtons buttons) {
    return QMessageBox::StandardButtons(buttons);
}

/// Runs `show` on the main thread and waits for it.
template <typename Show>
auto onMainThread(QObject* context, const Show& show) {
    using Result = decltype(show());
    if (QThread::currentThread() == context->thread()) return show();
    Result result{};
    QMetaObject::invokeMethod(context, [&] { result = show(); }, Qt::BlockingQueuedConnection);
    return result;
}

}  // namespace

class GuiPrivate {
public:
    GuiAppInstanceWPtr app;
    /// Gone when a restored workspace replaced it.
    QPointer<TabWidget> viewerPane;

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
    bool anyPaneRegistered = false;
    ProjectGui* projectGui = nullptr;
    std::atomic<bool> aboutToClose{false};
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
    setWindowTitle(QString::fromUtf8(kApplicationName));
    _imp->viewerPane = new TabWidget(this, this);
    registerPane(_imp->viewerPane);
    _imp->viewerPane->setObjectName_mt_safe(getAvailablePaneName());
    resize(1024, 768);
}

GuiAppInstancePtr Gui::getApp() const {
    return _imp->app.lock();
}

void Gui::closeEvent(QCloseEvent* event) {
    if (isAboutToClose()) {
        event->accept();
        return;
    }
    // The instance closes the window itself once its project has stopped; it must not be deleted from here.
    event->ignore();
    QTimer::singleShot(0, this, [this] { abortProject(true, true, true); });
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

// -- Dialogs ----------------------------------------------------------------------------------------------------------

namespace {

/// A message box with an optional "do not show again" box; the chosen button.
int showMessage(QWidget* parent, QMessageBox::Icon icon, const std::string& title, const std::string& message,
                bool useHtml, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                bool* stopAsking) {
    QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(message), buttons, parent);
    box.setTextFormat(useHtml ? Qt::RichText : Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    QCheckBox* stop = nullptr;
    if (stopAsking) {
        stop = new QCheckBox(QObject::tr("Do not show this again"), &box);
        box.setCheckBox(stop);
    }
    const int answer = box.exec();
    if (stopAsking) *stopAsking = stop->isChecked();
    return answer;
}

}  // namespace

void Gui::errorDialog(const std::string& title, const std::string& message, bool useHtml) {
    errorDialog(title, message, nullptr, useHtml);
}

void Gui::errorDialog(const std::string& title, const std::string& message, bool* stopAsking, bool useHtml) {
    if (isAboutToClose()) return;
    onMainThread(this, [&] {
        return showMessage(this, QMessageBox::Critical, title, message, useHtml, QMessageBox::Ok, QMessageBox::Ok,
                           stopAsking);
    });
}

void Gui::warningDialog(const std::string& title, const std::string& message, bool useHtml) {
    warningDialog(title, message, nullptr, useHtml);
}

void Gui::warningDialog(const std::string& title, const std::string& message, bool* stopAsking, bool useHtml) {
    if (isAboutToClose()) return;
    onMainThread(this, [&] {
        return showMessage(this, QMessageBox::Warning, title, message, useHtml, QMessageBox::Ok, QMessageBox::Ok,
                           stopAsking);
    });
}

void Gui::informationDialog(const std::string& title, const std::string& message, bool useHtml) {
    informationDialog(title, message, nullptr, useHtml);
}

void Gui::informationDialog(const std::string& title, const std::string& message, bool* stopAsking, bool useHtml) {
    if (isAboutToClose()) return;
    onMainThread(this, [&] {
        return showMessage(this, QMessageBox::Information, title, message, useHtml, QMessageBox::Ok,
                           QMessageBox::Ok, stopAsking);
    });
}

StandardButtonEnum Gui::questionDialog(const std::string& title, const std::string& message, bool useHtml,
                                       StandardButtons buttons, StandardButtonEnum defaultButton) {
    return questionDialog(title, message, useHtml, buttons, defaultButton, nullptr);
}

StandardButtonEnum Gui::questionDialog(const std::string& title, const std::string& message, bool useHtml,
                                       StandardButtons buttons, StandardButtonEnum defaultButton, bool* stopAsking) {
    if (isAboutToClose()) return eStandardButtonNo;
    const int answer = onMainThread(this, [&] {
        return showMessage(this, QMessageBox::Question, title, message, useHtml, toQt(buttons),
                           QMessageBox::StandardButton(defaultButton), stopAsking);
    });
    return StandardButtonEnum(answer);
}

// -- The project ------------------------------------------------------------------------------------------------------

bool Gui::abortProject(bool quitApp, bool warnUserIfSaveNeeded, bool /*blocking*/) {
    const GuiAppInstancePtr app = getApp();

    if (!app) return true;
    const ProjectPtr project = app->getProject();
    if (warnUserIfSaveNeeded && project && !project->isGraphWorthLess() && !project->isSaveUpToDate()) {
        const StandardButtonEnum answer =
            questionDialog(tr("Quit").toStdString(),
                           tr("Save changes to %1?").arg(project->getProjectFilename()).toStdString(), false,
                           eStandardButtonSave | eStandardButtonDiscard | eStandardButtonCancel, eStandardButtonSave);
        if (answer == eStandardButtonCancel || answer == eStandardButtonEscape || answer == eStandardButtonNo) {
            return false;
        }
        if (answer == eStandardButtonSave) {
            // A project that has no file yet asks for one.
            std::string filename;
            if (!project->hasProjectBeenSavedByUser()) {
                filename = QFileDialog::getSaveFileName(this, tr("Save project"), {},
                                                        tr("Projects (*.%1)").arg(kProjectFileExtension))
                               .toStdString();
                if (filename.empty()) return false;
            }
            if (!(filename.empty() ? app->save({}) : app->saveAs(filename))) return false;
        }
    }
    if (project) project->removeLastAutosave();
    if (quitApp) {
        app->quit();
    } else {
        project->reset(false, true);
    }
    return true;
}

AppInstancePtr Gui::openProject(const std::string& filename) {
    const GuiAppInstancePtr app = getApp();
    if (!app) return nullptr;
    if (app->getProject()->isGraphWorthLess()) return app->AppInstance::loadProject(filename);
    const AppInstancePtr other = appPTR->newAppInstance(CLArgs(), true);
    if (!other) return nullptr;
    if (const AppInstancePtr opened = other->AppInstance::loadProject(filename)) return opened;
    other->quit();
    return nullptr;
}

void Gui::createViewerGui(const NodePtr& viewer) {
    ViewerInstance* instance = viewer ? viewer->isEffectViewer() : nullptr;
    TabWidget* pane = _imp->viewerPane;
    if (!pane) {
        const std::list<TabWidget*> panes = getPanes_mt_safe();
        pane = panes.empty() ? nullptr : panes.front();
    }
    if (!instance || !pane) return;
    auto* tab = new ViewerTab(this, instance, pane);
    tab->setLabel(QString::fromStdString(viewer->getLabel()));
    tab->setScriptName(QString::fromStdString(viewer->getScriptName()));
    pane->appendTab(tab, tab);
}

void Gui::setGuiAboutToClose(bool aboutToClose) {
    _imp->aboutToClose = aboutToClose;
}

void Gui::notifyGuiClosing() {
    for (TabWidget* pane : getPanes_mt_safe()) {
        for (int i = 0; i < pane->count(); ++i) {
            if (PanelWidget* panel = pane->tabAt(i)) panel->notifyGuiClosingPublic();
        }
    }
}

void Gui::updateRecentFileActions() {}

void Gui::updateAboutWindowLibrariesVersion() {}

void Gui::showErrorLog() {
    std::list<LogEntry> entries;
    appPTR->getErrorLog_mt_safe(&entries);
    QString text;
    for (const LogEntry& entry : entries) text += entry.context + ": " + entry.message + '\n';
    informationDialog(tr("Error log").toStdString(), text.toStdString(), false);
}

void Gui::setUndoRedoStackLimit(int /*limit*/) {}

void Gui::reloadStylesheet() {}

void Gui::reloadScriptEditorFonts() {}

}  // namespace Ombrix
