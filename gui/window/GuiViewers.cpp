// What the main window does to all its viewer panes at once, the views menu, colour picking and the progress hooks.

#include <QCoreApplication>
#include <QMenu>
#include <QScreen>
#include <algorithm>
#include <stdexcept>

#include "engine/knobs/types/KnobColor.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dialogs/ProgressPanel.h"
#include "engine/group/NodeGroup.h"
#include "engine/project/Project.h"
#include "gui/dialogs/PreferencesPanel.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/panes/TabWidget.h"
#include "gui/panes/ProjectGui.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/GuiPrivate.h"

namespace Ombrix {

namespace {

/// Ctrl+1 and Ctrl+2 show the left and the right view of a project with two.
QKeySequence keySequenceForStereoView(int view) {
    return QKeySequence(Qt::CTRL | (view == 0 ? Qt::Key_1 : Qt::Key_2));
}

QString stereoViewText(int view) {
    return view == 0 ? QCoreApplication::translate("Gui", "Display Left View")
                     : QCoreApplication::translate("Gui", "Display Right View");
}

QString viewText(int view) {
    return QCoreApplication::translate("Gui", "Display View ") + QString::number(view + 1);
}

/// The viewer panes, copied under their mutex.
std::list<ViewerTab*> viewerTabsCopy(GuiPrivate* imp) {
    QMutexLocker guard(&imp->viewerTabsMutex);
    return imp->viewerTabs;
}

}  // namespace

namespace {

/// The graph that shows a viewer node: its group's when it is inside a group node, else the root graph.
NodeGraph* graphOfViewer(GuiPrivate* imp, ViewerInstance* viewer) {
    const NodePtr node = viewer ? viewer->getNode() : NodePtr();
    const NodeCollectionPtr group = node ? node->getGroup() : NodeCollectionPtr();
    if (std::dynamic_pointer_cast<NodeGroup>(group)) {
        auto* graph = dynamic_cast<NodeGraph*>(group->getNodeGraph());
        if (!graph) throw std::logic_error("");
        return graph;
    }
    if (!imp->nodeGraph) throw std::logic_error("");
    return imp->nodeGraph;
}

}  // namespace

ViewerTab* Gui::getViewerTabForInstance(ViewerInstance* viewer) const {
    QMutexLocker guard(&_imp->viewerTabsMutex);
    for (ViewerTab* tab : _imp->viewerTabs) {
        if (tab->getInternalNode() == viewer) return tab;
    }
    return nullptr;
}

void Gui::removeViewerTab(ViewerTab* tab, bool fromNode, bool deleteData) {
    if (!tab) throw std::logic_error("");
    ViewerInstance* viewer = tab->getInternalNode();
    if (!fromNode) {
        // The user closed the tab: the node goes, undoably, and its item, hiding, takes the pane out. The removal may
        // ask first (others read the viewer's parameters): a node the user keeps keeps its pane as it was.
        const NodePtr node = viewer ? viewer->getNode() : NodePtr();
        if (const auto item = node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : NodeGuiPtr()) {
            graphOfViewer(_imp.get(), viewer)->removeNode(item);
            Q_EMIT viewersChanged();
            return;
        }
    }
    unregisterTab(tab);
    _imp->forgetActiveViewer(tab);
    tab->abortRendering();
    NodeGraph* graph = graphOfViewer(_imp.get(), viewer);
    if (graph->getLastSelectedViewer() == tab) graph->setLastSelectedViewer(nullptr);
    // A viewer that is no longer shown leads no playback.
    if (const GuiAppInstancePtr app = getApp(); app && viewer && app->getLastViewerUsingTimeline() == viewer) {
        app->discardLastViewerUsingTimeline();
    }
    if (fromNode) {
        tab->hide();
        if (TabWidget* pane = tab->getParentPane()) {
            // The node may come back (undo of its deletion): its pane then goes back between the same tabs.
            if (!deleteData) _imp->viewerPlaces[tab] = TabPlace::of(tab);
            pane->removeTab(tab, false);
        }
        if (deleteData) {
            {
                QMutexLocker guard(&_imp->viewerTabsMutex);
                _imp->viewerTabs.remove(tab);
                if (_imp->masterSyncViewer == tab) _imp->masterSyncViewer = nullptr;
            }
            _imp->viewerPlaces.erase(tab);
            tab->notifyGuiClosingPublic();
            tab->deleteLater();
        }
    }
    Q_EMIT viewersChanged();
}

void Gui::deactivateViewerTab(ViewerInstance* viewer) {
    ViewerTab* found = nullptr;
    {
        QMutexLocker guard(&_imp->viewerTabsMutex);
        for (ViewerTab* tab : _imp->viewerTabs) {
            if (tab->getInternalNode() == viewer) found = tab;
        }
        if (found && _imp->masterSyncViewer == found) _imp->masterSyncViewer = nullptr;
    }
    if (found) removeViewerTab(found, true, false);
}

void Gui::activateViewerTab(ViewerInstance* viewer) {
    std::list<ViewerTab*> tabs;
    {
        QMutexLocker guard(&_imp->viewerTabsMutex);
        for (ViewerTab* tab : _imp->viewerTabs) {
            if (tab->getInternalNode() == viewer) tabs.push_back(tab);
        }
    }
    for (ViewerTab* tab : tabs) {
        // Its name was let go with its node: it is named after the node again, numbered when another tab took the
        // name meanwhile, and takes its own back when that was freed.
        if (findExistingTab(tab->getScriptName().toStdString()) != tab) tab->onInternalNodeScriptNameChanged(QString());
        if (!tab->getParentPane()) {
            // Back between the tabs it stood between, unless its pane was closed meanwhile: then in the anchor.
            const auto place = _imp->viewerPlaces.find(tab);
            const bool restored = place != _imp->viewerPlaces.end() && place->second.restore(tab, tab);
            if (place != _imp->viewerPlaces.end()) _imp->viewerPlaces.erase(place);
            if (TabWidget* anchor = restored ? nullptr : getAnchor()) anchor->appendTab(tab, tab);
        }
        // A pane shows its current tab and hides the others: a viewer that is not current there stays hidden, or it
        // would lie over the tab that is.
        TabWidget* where = tab->getParentPane();
        if (!where || where->currentWidget() == tab) tab->show();
        // The window's active viewer, which scripts and histograms read, unless another pane took that place.
        if (!_imp->activeViewer) _imp->activeViewer = tab;
    }
    Q_EMIT viewersChanged();
}

void Gui::setMasterSyncViewer(ViewerTab* viewer) {
    QMutexLocker guard(&_imp->viewerTabsMutex);
    _imp->masterSyncViewer = viewer;
}

ViewerTab* Gui::getMasterSyncViewer() const {
    QMutexLocker guard(&_imp->viewerTabsMutex);
    return _imp->masterSyncViewer;
}

QKeySequence Gui::keySequenceForView(int view) {
    if (view < 0 || view > 9) return {};
    return QKeySequence(Qt::CTRL | Qt::ALT | (view < 9 ? Qt::Key_1 + view : Qt::Key_0));
}

void Gui::registerWindowKeys(ShortcutRegistry& registry) {
    const QString group = QStringLiteral("Global");
    registry.addWindowKey(group, QCoreApplication::translate("Gui", "Undo"), QKeySequence(QKeySequence::Undo));
    registry.addWindowKey(group, QCoreApplication::translate("Gui", "Redo"), QKeySequence(QKeySequence::Redo));
    // Every view's key, whatever views the project has now: one added later would otherwise share a press.
    for (int view = 0; view < 2; ++view) {
        registry.addWindowKey(group, stereoViewText(view), keySequenceForStereoView(view));
    }
    for (int view = 0; view < 10; ++view) registry.addWindowKey(group, viewText(view), keySequenceForView(view));
}

void Gui::createNodeViewerInterface(const NodeGuiPtr& node) {
    for (ViewerTab* viewer : viewerTabsCopy(_imp.get())) viewer->createNodeViewerInterface(node);
}

void Gui::setNodeViewerInterface(const NodeGuiPtr& node) {
    for (ViewerTab* viewer : viewerTabsCopy(_imp.get())) viewer->setPluginViewerInterface(node);
}

void Gui::removeNodeViewerInterface(const NodeGuiPtr& node, bool removeAndDontSetAnother) {
    for (ViewerTab* viewer : viewerTabsCopy(_imp.get())) viewer->removeNodeViewerInterface(node, removeAndDontSetAnother, false);
}

void Gui::getNodesEntitledForOverlays(std::list<NodePtr>& nodes) const {
    for (DockablePanel* panel : getVisiblePanels_mt_safe()) {
        auto* settings = dynamic_cast<NodeSettingsPanel*>(panel);
        const NodeGuiPtr item = settings ? settings->getNodeGui() : NodeGuiPtr();
        const NodePtr node = item ? item->getNode() : NodePtr();
        if (node && node->shouldDrawOverlay()) nodes.push_back(node);
    }
}

void Gui::redrawAllViewers() {
    for (ViewerTab* viewer : viewerTabsCopy(_imp.get())) {
        if (viewer->isVisible() && viewer->getViewer()) viewer->getViewer()->redraw();
    }
}

void Gui::renderAllViewers(bool canAbort) {
    for (ViewerTab* viewer : getViewersList()) {
        if (!viewer->isVisible()) continue;
        if (ViewerInstance* node = viewer->getInternalNode()) node->renderCurrentFrame(canAbort);
    }
}

void Gui::abortAllViewers() {
    for (ViewerTab* viewer : getViewersList()) {
        if (!viewer->isVisible()) continue;
        ViewerInstance* instance = viewer->getInternalNode();
        if (const NodePtr node = instance ? instance->getNode() : NodePtr()) node->abortAnyProcessing_non_blocking();
    }
}

void Gui::connectViewersToViewerCache() {
    for (ViewerTab* viewer : viewerTabsCopy(_imp.get())) viewer->connectToViewerCache();
}

void Gui::disconnectViewersFromViewerCache() {
    for (ViewerTab* viewer : viewerTabsCopy(_imp.get())) viewer->disconnectFromViewerCache();
}

void Gui::clearViewersLastRenderedTexture() {
    for (ViewerTab* viewer : viewerTabsCopy(_imp.get())) {
        if (ViewerGL* gl = viewer->getViewer()) gl->clearLastRenderedTexture();
    }
}

void Gui::updateViewersViewsMenu(const std::vector<std::string>& viewNames) {
    for (ViewerTab* viewer : viewerTabsCopy(_imp.get())) viewer->updateViewsMenu(viewNames);
    updateViewsActions(static_cast<int>(viewNames.size()));
}

void Gui::setViewersCurrentView(ViewIdx view) {
    for (ViewerTab* viewer : viewerTabsCopy(_imp.get())) viewer->setCurrentView(view);
}

void Gui::showView0() { if (const GuiAppInstancePtr app = getApp()) app->setViewersCurrentView(ViewIdx(0)); }
void Gui::showView1() { if (const GuiAppInstancePtr app = getApp()) app->setViewersCurrentView(ViewIdx(1)); }
void Gui::showView2() { if (const GuiAppInstancePtr app = getApp()) app->setViewersCurrentView(ViewIdx(2)); }
void Gui::showView3() { if (const GuiAppInstancePtr app = getApp()) app->setViewersCurrentView(ViewIdx(3)); }
void Gui::showView4() { if (const GuiAppInstancePtr app = getApp()) app->setViewersCurrentView(ViewIdx(4)); }
void Gui::showView5() { if (const GuiAppInstancePtr app = getApp()) app->setViewersCurrentView(ViewIdx(5)); }
void Gui::showView6() { if (const GuiAppInstancePtr app = getApp()) app->setViewersCurrentView(ViewIdx(6)); }
void Gui::showView7() { if (const GuiAppInstancePtr app = getApp()) app->setViewersCurrentView(ViewIdx(7)); }
void Gui::showView8() { if (const GuiAppInstancePtr app = getApp()) app->setViewersCurrentView(ViewIdx(8)); }
void Gui::showView9() { if (const GuiAppInstancePtr app = getApp()) app->setViewersCurrentView(ViewIdx(9)); }

void Gui::updateViewsActions(int viewsCount) {
    QMenu* menu = _imp->viewsMenu;
    if (!menu) return;
    // The window owns the view actions, so clearing the menu alone would keep each old set alive.
    const QList<QAction*> old = menu->actions();
    menu->clear();
    qDeleteAll(old);
    _imp->viewersMenu->removeAction(menu->menuAction());
    if (viewsCount < 2) return;
    using ViewSlot = void (Gui::*)();
    static const ViewSlot slots[10] = {&Gui::showView0, &Gui::showView1, &Gui::showView2, &Gui::showView3,
                                       &Gui::showView4, &Gui::showView5, &Gui::showView6, &Gui::showView7,
                                       &Gui::showView8, &Gui::showView9};
    const auto addView = [this, menu](const QString& text, const QKeySequence& key, int view) {
        auto* action = new QAction(text, this);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, slots[view]);
        menu->addAction(action);
    };
    if (viewsCount == 2) {
        for (int view = 0; view < 2; ++view) addView(stereoViewText(view), keySequenceForStereoView(view), view);
    } else {
        for (int i = 0; i < std::min(viewsCount, 10); ++i) addView(viewText(i), keySequenceForView(i), i);
    }
    _imp->viewersMenu->addAction(menu->menuAction());
}

void Gui::toggleAutoHideGraphInputs() {
    if (_imp->nodeGraph) _imp->nodeGraph->toggleAutoHideInputs(false);
    for (NodeGraph* graph : _imp->groupGraphs) graph->toggleAutoHideInputs(false);
}

void Gui::selectNode(const NodeGuiPtr& node) {
    if (!node) return;
    // A node is selected in the graph that shows it. One of a group, such as a viewer inside it, held in the top-level
    // graph's selection would be deleted, cut or grouped there by keys meant for what that graph shows selected.
    NodeGraph* graph = node->getDagGui() ? node->getDagGui() : _imp->nodeGraph;
    if (graph) graph->selectNode(node, false);
}

void Gui::deselectAllNodes() {
    if (_imp->nodeGraph) _imp->nodeGraph->deselect();
}

std::list<NodeGuiPtr> Gui::getVisibleNodes() const {
    return _imp->nodeGraph ? _imp->nodeGraph->getAllActiveNodes() : std::list<NodeGuiPtr>();
}

std::list<NodeGuiPtr> Gui::getVisibleNodes_mt_safe() const {
    return _imp->nodeGraph ? _imp->nodeGraph->getAllActiveNodes_mt_safe() : std::list<NodeGuiPtr>();
}

void Gui::setCurveEditorOnTop() {
    // An editor whose tab was closed comes back beside the node graph, else in the first pane: asked to show a
    // parameter's curves, the window shows them.
    if (PanelWidget* editor = _imp->curveEditor; editor && !editor->getParentPane()) {
        TabWidget* pane = _imp->nodeGraph ? _imp->nodeGraph->getParentPane() : nullptr;
        if (!pane) {
            const std::list<TabWidget*> panes = getPanes_mt_safe();
            if (!panes.empty()) pane = panes.front();
        }
        if (pane) TabWidget::moveTab(editor, editor, pane);
    }
    // Switching tabs runs the panes' handlers, which may ask for the panes again: walk a copy, unlocked.
    for (TabWidget* pane : getPanes_mt_safe()) {
        for (int i = 0; i < pane->count(); ++i) {
            if (pane->tabAt(i) == _imp->curveEditor) {
                pane->makeCurrentTab(i);
                break;
            }
        }
    }
}

void Gui::refreshAllPreviews() {
    if (const GuiAppInstancePtr app = getApp()) app->getProject()->refreshPreviews();
}

void Gui::forceRefreshAllPreviews() {
    if (const GuiAppInstancePtr app = getApp()) app->getProject()->forceRefreshPreviews();
}

QPixmap Gui::screenShot(QWidget* widget) {
    if (!widget) return {};
    // The curve editor draws with OpenGL, which a grab of the window would not see.
    if (widget->objectName() == QLatin1String("CurveEditor")) return widget->grab();
    // Taken from the widget's place in its window: asking a child for its own window system id would make it a
    // native window, which changes how it and its siblings draw from then on.
    QWidget* window = widget->window();
    QScreen* screen = widget->screen();
    if (!screen || !widget->isVisible() || !window->internalWinId()) return widget->grab();
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    return screen->grabWindow(window->internalWinId(), at.x(), at.y(), widget->width(), widget->height());
}

void Gui::addShortcut(BoundAction* action) {
    if (_imp->preferences && action) _imp->preferences->addShortcut(action);
}

// -- Colour pickers ---------------------------------------------------------------------------------------------------

void Gui::registerNewColorPicker(const std::shared_ptr<KnobColor>& knob) {
    for (ViewerTab* viewer : getViewersList()) {
        if (!viewer->isPickerEnabled()) viewer->setPickerEnabled(true);
    }
    if (_imp->projectGui) _imp->projectGui->registerNewColorPicker(knob);
}

void Gui::removeColorPicker(const std::shared_ptr<KnobColor>& knob) {
    if (_imp->projectGui) _imp->projectGui->removeColorPicker(knob);
}

void Gui::clearColorPickers() {
    if (_imp->projectGui) _imp->projectGui->clearColorPickers();
}

bool Gui::hasPickers() const {
    return _imp->projectGui && _imp->projectGui->hasPickers();
}

void Gui::setColorPickersColor(double r, double g, double b, double a) {
    if (_imp->projectGui) _imp->projectGui->setPickersColor(r, g, b, a);
}

// -- Progress ---------------------------------------------------------------------------------------------------------

void Gui::progressStart(const NodePtr& node, const std::string& message, const std::string& messageId,
                        bool canCancel) {
    if (ProgressPanel* panel = _imp->progressPanel) panel->progressStart(node, message, messageId, canCancel);
}

void Gui::progressEnd(const NodePtr& node) {
    if (ProgressPanel* panel = _imp->progressPanel) panel->endTask(node);
}

bool Gui::progressUpdate(const NodePtr& node, double t) {
    ProgressPanel* panel = _imp->progressPanel;
    return panel ? panel->updateTask(node, t) : true;
}

void Gui::onRenderStarted(const QString& sequenceName, int firstFrame, int lastFrame, int frameStep, bool canPause,
                          OutputEffectInstance* writer, const ProcessHandlerPtr& process) {
    const NodePtr node = writer ? writer->getNode() : NodePtr();
    if (!node || !_imp->progressPanel) return;
    _imp->progressPanel->startTask(node, firstFrame, lastFrame, frameStep, canPause, true, sequenceName, process);
}

void Gui::onRenderRestarted(OutputEffectInstance* writer, const ProcessHandlerPtr& process) {
    const NodePtr node = writer ? writer->getNode() : NodePtr();
    if (node && _imp->progressPanel) _imp->progressPanel->onTaskRestarted(node, process);
}

void Gui::onRenderDropped(OutputEffectInstance* writer) {
    const NodePtr node = writer ? writer->getNode() : NodePtr();
    if (node && _imp->progressPanel) _imp->progressPanel->onRenderDropped(node);
}

void Gui::onRenderQueuingChanged(bool queueRenders) {
    if (_imp->progressPanel) _imp->progressPanel->onRenderQueuingSettingChanged(queueRenders);
}

}  // namespace Ombrix
