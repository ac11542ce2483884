// A GUI application instance: the items that its window makes for new nodes, the dates of the readers' files, the
// splash screen of a project load, the viewers, the file dialog's preview nodes, the drags of parameters, the paint
// stroke under way, and what the engine asks of its window.

#include "gui/app/GuiAppInstance.h"
#include "gui/viewer/ViewerTab.h"

#include <QDrag>
#include <QPointer>
#include <climits>
#include <memory>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "engine/app/CreateNodeArgs.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/types/KnobFile.h"
#include "engine/group/NodeCollection.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/serialization/NodeSerialization.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstancePrivate.h"
#include "gui/knobs/KnobGuiFile.h"
#include "gui/nodegraph/BackdropGui.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panes/SplashScreen.h"
#include "gui/window/Gui.h"

namespace Ombrix {

GuiAppInstance::GuiAppInstance(int appID) : AppInstance(appID), _imp(std::make_unique<GuiAppInstancePrivate>()) {}

GuiAppInstance::~GuiAppInstance() {
    delete _imp->loadProjectSplash.data();
    delete _imp->gui.data();
}

Gui* GuiAppInstance::getGui() const {
    return _imp->gui.data();
}

bool GuiAppInstance::isClosing() const {
    return _imp->closing;
}

// -- The window -------------------------------------------------------------------------------------------------------

void GuiAppInstance::createNodeGui(const NodePtr& node, const NodePtr& multiInstanceParent,
                                   const CreateNodeArgs& args) {
    if (!_imp->gui || !node) return;
    // A new reader shows its file at once, in its preview and in the viewers.
    noteReaderFileDate(node, getTimeLine()->currentFrame());
    const NodeSerializationPtr serialization =
        args.getProperty<NodeSerializationPtr>(kCreateNodeArgsPropNodeSerialization);
    if (node->isEffectViewer()) _imp->gui->createViewerGui(node);
    // A new node asks for its first preview once its item exists to draw it, and is saved with the project soon.
    const auto previewAndAutoSave = [&] {
        if (node->isEffectViewer() || serialization) return;
        Q_EMIT node->previewRefreshRequested(getTimeLine()->currentFrame());
        if (node->isPartOfProject()) triggerAutoSave();
    };

    // The node's item goes into the graph that shows its collection, when one is open.
    const NodeCollectionPtr group = node->getGroup();
    auto* graph = group ? dynamic_cast<NodeGraph*>(group->getNodeGraph()) : nullptr;
    if (!graph) {
        previewAndAutoSave();
        return;
    }
    const NodesGuiList selected = graph->getSelectedNodes();
    // Through the window, which also follows the node's label (a renamed viewer changes the viewer lists).
    const NodeGuiPtr item = _imp->gui->createNodeGUI(node, args);
    // A group's inside gets its graph before the nodes that fill it, so that they get their items there.
    if (item && node->isEffectGroup()) _imp->gui->createGroupGui(node, args);
    previewAndAutoSave();
    if (!item || multiInstanceParent || serialization) return;
    const bool autoConnect = args.getProperty<bool>(kCreateNodeArgsPropAutoConnect) && !selected.empty();
    const double x = args.getProperty<double>(kCreateNodeArgsPropNodeInitialPosition, 0);
    const double y = args.getProperty<double>(kCreateNodeArgsPropNodeInitialPosition, 1);
    if (!autoConnect && x != double(INT_MIN) && y != double(INT_MIN)) {
        const QPointF p = item->parentItem() ? item->parentItem()->mapFromScene(QPointF(x, y)) : QPointF(x, y);
        item->refreshPosition(p.x(), p.y(), true, QPointF());
    } else if (!dynamic_cast<BackdropGui*>(item.get())) {
        NodeGuiPtr chosen;
        if (selected.size() == 1 && !dynamic_cast<BackdropGui*>(selected.front().get())) chosen = selected.front();
        graph->moveNodesForIdealPosition(item, chosen, autoConnect);
    } else if (selected.empty()) {
        // A backdrop that frames nothing and was given no place comes in the middle of the part in view, wherever
        // the graph was panned to, so that the user sees it.
        const QPointF centre = graph->visibleSceneRect().center();
        const QPointF now = item->sceneBoundingRect().center();
        const QGraphicsItem* parent = item->parentItem();
        const QPointF by = parent ? parent->mapFromScene(centre) - parent->mapFromScene(now) : centre - now;
        const QPointF p = item->getPos_mt_safe() + by;
        item->setPosition(p.x(), p.y());
    }
}

void GuiAppInstance::onGroupCreationFinished(const NodePtr& node, const NodeSerializationPtr& serialization,
                                             bool autoConnect) {
    const NodeGuiIPtr nodeGui = node ? node->getNodeGui() : nullptr;
    const auto item = std::dynamic_pointer_cast<NodeGui>(nodeGui);
    // A Python plug-in's group is placed once its script has filled it; a plain group took its place, where it was
    // asked or beside the selection, when its item was made.
    const bool fromPythonPlugin = node && !node->getPluginPythonModule().empty();
    if (autoConnect && !serialization && item && fromPythonPlugin) {
        NodeGraph* graph = item->getDagGui();
        if (!graph) throw std::logic_error("");
        const NodesGuiList selected = graph->getSelectedNodes();
        NodeGuiPtr chosen;
        if (!selected.empty() && !dynamic_cast<BackdropGui*>(selected.front().get())) chosen = selected.front();
        graph->moveNodesForIdealPosition(item, chosen, true);
        graph->selectNode(item, false);
    }
    AppInstance::onGroupCreationFinished(node, serialization, autoConnect);
}

namespace {

/// The file parameter of a reader; null for any other node.
KnobFilePtr readerFileOf(const NodePtr& node) {
    const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
    if (!effect || !effect->isReader()) return nullptr;
    return std::dynamic_pointer_cast<KnobFile>(node->getKnobByName("filename"));
}

}  // namespace

void GuiAppInstance::noteReaderFileDate(const NodePtr& node, double frame) {
    if (const KnobFilePtr input = readerFileOf(node)) {
        checkInputFileChange(input, std::trunc(frame), false, false, &_imp->readerFileDates[input]);
    }
}

void GuiAppInstance::noteAllReaderFileDates(double frame) {
    NodesList nodes;
    getProject()->getNodes_recursive(nodes, true);
    for (const NodePtr& node : nodes) noteReaderFileDate(node, frame);
}

bool GuiAppInstance::checkAllReadersModificationDate(bool errorAndAbortRender) {
    const double frame = std::trunc(getProject()->getCurrentTime());
    NodesList nodes;
    getProject()->getNodes_recursive(nodes, true);
    bool changed = false;
    auto& dates = _imp->readerFileDates;
    for (auto entry = dates.begin(); entry != dates.end();) {
        entry = entry->first.expired() ? dates.erase(entry) : std::next(entry);
    }
    for (const NodePtr& node : nodes) {
        const KnobFilePtr input = readerFileOf(node);
        if (!input) continue;
        // The dates noted of every frame that was shown, whether or not the reader's panel was open then: a frame
        // played or shown before its panel opened is caught as well as the one the panel noted.
        bool changedHere = checkInputFileChange(input, frame, true, errorAndAbortRender, &dates[input]);
        const auto widget = std::dynamic_pointer_cast<KnobGuiFile>(input->getKnobGuiPointer());
        if (widget && widget->checkFileModificationAndWarn(frame, errorAndAbortRender)) changedHere = true;
        // Read again without an error, the new file shows in the viewers: the node's preview follows it. A reader
        // in error keeps its preview until the file is reloaded.
        if (changedHere && !errorAndAbortRender) Q_EMIT node->previewRefreshRequested(frame);
        changed = changed || changedHere;
    }
    return changed;
}

void* GuiAppInstance::getOfxHostOSHandle() const {
    return _imp->gui ? reinterpret_cast<void*>(_imp->gui->winId()) : nullptr;
}

void GuiAppInstance::createLoadProjectSplashScreen(const QString& projectFile) {
    if (_imp->loadProjectSplash) return;
    _imp->loadProjectSplash = new LoadProjectSplashScreen(projectFile);
    _imp->loadProjectSplash->setAttribute(Qt::WA_DeleteOnClose, false);
}

void GuiAppInstance::updateProjectLoadStatus(const QString& status) {
    if (_imp->loadProjectSplash) _imp->loadProjectSplash->updateText(status);
}

void GuiAppInstance::closeLoadPRojectSplashScreen() {
    if (!_imp->loadProjectSplash) return;
    _imp->loadProjectSplash->close();
    delete _imp->loadProjectSplash.data();
}

void GuiAppInstance::refreshAllPreviews() {
    getProject()->refreshPreviews();
}

void GuiAppInstance::setUndoRedoStackLimit(int limit) {
    if (_imp->gui) _imp->gui->setUndoRedoStackLimit(limit);
}

void GuiAppInstance::reloadScriptEditorFonts() {
    if (_imp->gui) _imp->gui->reloadScriptEditorFonts();
}

void GuiAppInstance::appendToScriptEditor(const std::string& text) {
    if (Gui* gui = _imp->gui) {
        gui->appendToScriptEditor(text);
    } else {
        AppInstance::appendToScriptEditor(text);
    }
}

void GuiAppInstance::printAutoDeclaredVariable(const std::string& statement) {
    if (_imp->gui) _imp->gui->printAutoDeclaredVariable(statement);
}

void GuiAppInstance::reloadStylesheet() {
    if (_imp->gui) _imp->gui->reloadStylesheet();
}

void GuiAppInstance::projectFormatChanged(const Format& /*format*/) {
    const FileDialogPreviewProviderPtr& preview = _imp->previewProvider;
    if (!preview || !preview->viewerNodeGui || !preview->viewerUI || !preview->viewerNode) return;
    if (ViewerInstance* viewer = preview->viewerNode->isEffectViewer()) viewer->renderCurrentFrame(true);
}

// -- Viewers ----------------------------------------------------------------------------------------------------------

void GuiAppInstance::setLastViewerUsingTimeline(const NodePtr& node) {
    const std::lock_guard<std::mutex> lock(_imp->timelineViewerMutex);
    if (!node) {
        _imp->lastTimelineViewer.reset();
    } else if (node->isEffectViewer()) {
        _imp->lastTimelineViewer = node;
    }
}

ViewerInstance* GuiAppInstance::getLastViewerUsingTimeline() const {
    const std::lock_guard<std::mutex> lock(_imp->timelineViewerMutex);
    return _imp->lastTimelineViewer ? _imp->lastTimelineViewer->isEffectViewer() : nullptr;
}

void GuiAppInstance::discardLastViewerUsingTimeline() {
    const std::lock_guard<std::mutex> lock(_imp->timelineViewerMutex);
    _imp->lastTimelineViewer.reset();
}

void GuiAppInstance::queueRedrawForAllViewers() {
    ++_imp->overlayRedrawRequests;
}

int GuiAppInstance::getOverlayRedrawRequestsCount() const {
    return _imp->overlayRedrawRequests;
}

void GuiAppInstance::clearOverlayRedrawRequests() {
    _imp->overlayRedrawRequests = 0;
}

// -- Preview nodes and drags ------------------------------------------------------------------------------------------

const FileDialogPreviewProviderPtr& GuiAppInstance::getPreviewProvider() const {
    return _imp->previewProvider;
}

void GuiAppInstance::resetPreviewProvider() {
    deletePreviewProvider();
    _imp->previewProvider = std::make_shared<FileDialogPreviewProvider>();
}

void GuiAppInstance::deletePreviewProvider() {
    const FileDialogPreviewProviderPtr preview = std::move(_imp->previewProvider);
    if (!preview) return;
    if (preview->viewerNodeGui && preview->viewerNode) {
        preview->viewerNode->destroyNode(true, false);
        preview->viewerNode.reset();
    }
    if (preview->readerNode) {
        preview->readerNode->destroyNode(true, false);
        preview->readerNode.reset();
    }
}

void GuiAppInstance::setKnobDnDData(QDrag* drag, const KnobIPtr& knob, int dimension) {
    _imp->knobDnDDrag = drag;
    _imp->knobDnDKnob = knob;
    _imp->knobDnDDimension = dimension;
}

void GuiAppInstance::getKnobDnDData(QDrag** drag, KnobIPtr* knob, int* dimension) const {
    *drag = _imp->knobDnDDrag.data();
    *knob = _imp->knobDnDKnob.lock();
    *dimension = _imp->knobDnDDimension;
}

// -- Paint strokes ----------------------------------------------------------------------------------------------------

void GuiAppInstance::setUserIsPainting(const NodePtr& rotoPaint, const RotoStrokeItemPtr& stroke, bool isPainting) {
    _imp->paintStroke.setUserIsPainting(rotoPaint, stroke, isPainting);
    if (!isPainting || !rotoPaint) return;
    // A node deleted while it paints will never lift its pen: its deletion does, so that an undo bringing it back
    // does not bring back a stroke being drawn.
    QObject::disconnect(_imp->paintedNodeDeactivated);
    const std::weak_ptr<Node> painted = rotoPaint;
    _imp->paintedNodeDeactivated = connect(rotoPaint.get(), &Node::deactivated, this, [this, painted] {
        if (const NodePtr node = painted.lock()) _imp->paintStroke.liftPenOf(node);
    });
}

void GuiAppInstance::getActiveRotoDrawingStroke(NodePtr* node, RotoStrokeItemPtr* stroke, bool* isPainting) const {
    _imp->paintStroke.getActiveRotoDrawingStroke(node, stroke, isPainting);
    // A node deleted while it painted, also without a word (a script's destruction), must not keep the viewers
    // rendering as for a stroke being drawn.
    if (*isPainting && *node && !(*node)->isActivated()) {
        _imp->paintStroke.liftPenOf(*node);
        *isPainting = false;
    }
}

void GuiAppInstance::updateLastPaintStrokeData(int newAge, const StrokePoints& points, const RectD& lastPointsBbox,
                                               int strokeIndex) {
    _imp->paintStroke.updateLastPaintStrokeData(newAge, points, lastPointsBbox, strokeIndex);
}

void GuiAppInstance::getLastPaintStrokePoints(std::list<StrokePoints>* strokes, int* strokeIndex) const {
    _imp->paintStroke.getLastPaintStrokePoints(strokes, strokeIndex);
}

int GuiAppInstance::getStrokeLastIndex() const {
    return _imp->paintStroke.getStrokeLastIndex();
}

void GuiAppInstance::getStrokeAndMultiStrokeIndex(RotoStrokeItemPtr* stroke, int* strokeIndex) const {
    _imp->paintStroke.getStrokeAndMultiStrokeIndex(stroke, strokeIndex);
}

void GuiAppInstance::getRenderStrokeData(RectD* lastMovementBbox, StrokePoints* lastMovementPoints,
                                         double* distNextIn, ImagePtr* strokeImage) const {
    _imp->paintStroke.getRenderStrokeData(lastMovementBbox, lastMovementPoints, distNextIn, strokeImage);
}

void GuiAppInstance::updateStrokeImage(const ImagePtr& image, double distNextOut, bool setDistNextOut) {
    _imp->paintStroke.updateStrokeImage(image, distNextOut, setDistNextOut);
}

RectD GuiAppInstance::getLastPaintStrokeBbox() const {
    return _imp->paintStroke.getLastPaintStrokeBbox();
}

RectD GuiAppInstance::getPaintStrokeWholeBbox() const {
    return _imp->paintStroke.getPaintStrokeWholeBbox();
}

// -- Forwarded to the window ------------------------------------------------------------------------------------------

bool GuiAppInstance::shouldRefreshPreview() const {
    return _imp->gui && !_imp->gui->isDraftRenderEnabled();
}

void GuiAppInstance::connectViewersToViewerCache() {
    if (_imp->gui) _imp->gui->connectViewersToViewerCache();
}

void GuiAppInstance::disconnectViewersFromViewerCache() {
    if (_imp->gui) _imp->gui->disconnectViewersFromViewerCache();
}

void GuiAppInstance::setupViewersForViews(const std::vector<std::string>& viewNames) {
    if (_imp->gui) _imp->gui->updateViewersViewsMenu(viewNames);
}

void GuiAppInstance::setViewersCurrentView(ViewIdx view) {
    if (_imp->gui) _imp->gui->setViewersCurrentView(view);
}

void GuiAppInstance::notifyRenderStarted(const QString& sequenceName, int firstFrame, int lastFrame, int frameStep,
                                         bool canPause, OutputEffectInstance* writer,
                                         const ProcessHandlerPtr& process) {
    if (_imp->gui) _imp->gui->onRenderStarted(sequenceName, firstFrame, lastFrame, frameStep, canPause, writer, process);
}

void GuiAppInstance::notifyRenderRestarted(OutputEffectInstance* writer, const ProcessHandlerPtr& process) {
    if (_imp->gui) _imp->gui->onRenderRestarted(writer, process);
}

void GuiAppInstance::notifyRenderDropped(OutputEffectInstance* writer) {
    if (_imp->gui) _imp->gui->onRenderDropped(writer);
}

bool GuiAppInstance::isGuiFrozen() const {
    const QPointer<Gui> gui = _imp->gui;
    return gui && gui->isGUIFrozen();
}

void GuiAppInstance::progressStart(const NodePtr& node, const std::string& message, const std::string& messageId,
                                   bool canCancel) {
    if (Gui* gui = _imp->gui.data()) gui->progressStart(node, message, messageId, canCancel);
}

void GuiAppInstance::progressEnd(const NodePtr& node) {
    if (Gui* gui = _imp->gui.data()) gui->progressEnd(node);
}

bool GuiAppInstance::progressUpdate(const NodePtr& node, double t) {
    Gui* gui = _imp->gui.data();
    // Once the window has closed no one can follow or cancel the operation: it stops, so that the quit ends soon.
    return gui ? gui->progressUpdate(node, t) : !_imp->closing;
}

void GuiAppInstance::onMaxPanelsOpenedChanged(int maxPanels) {
    if (_imp->gui) _imp->gui->onMaxVisibleDockablePanelChanged(maxPanels);
}

void GuiAppInstance::onRenderQueuingChanged(bool queueRenders) {
    if (_imp->gui) _imp->gui->onRenderQueuingChanged(queueRenders);
}

void GuiAppInstance::clearViewersLastRenderedTexture() {
    if (_imp->gui) _imp->gui->clearViewersLastRenderedTexture();
}

void GuiAppInstance::toggleAutoHideGraphInputs() {
    if (_imp->gui) _imp->gui->toggleAutoHideGraphInputs();
}

void GuiAppInstance::redrawAllViewers() {
    if (_imp->gui) _imp->gui->redrawAllViewers();
}

void GuiAppInstance::renderAllViewers(bool canAbort) {
    if (_imp->gui) _imp->gui->renderAllViewers(canAbort);
}

void GuiAppInstance::abortAllViewers() {
    if (_imp->gui) _imp->gui->abortAllViewers();
}

bool GuiAppInstance::isDraftRenderEnabled() const {
    const QPointer<Gui> gui = _imp->gui;
    return gui && gui->isDraftRenderEnabled();
}

void GuiAppInstance::setDraftRenderEnabled(bool enabled) {
    if (_imp->gui) _imp->gui->setDraftRenderEnabled(enabled);
}

bool GuiAppInstance::isRenderStatsActionChecked() const {
    return _imp->gui && _imp->gui->areRenderStatsEnabled();
}

bool GuiAppInstance::save(const std::string& filename) {
    Gui* gui = _imp->gui.data();
    if (!gui) return AppInstance::save(filename);
    if (!filename.empty()) return gui->saveProjectAs(filename);
    return getProject()->hasProjectBeenSavedByUser() ? gui->saveProject() : gui->saveProjectAs();
}

bool GuiAppInstance::saveAs(const std::string& filename) {
    return _imp->gui ? _imp->gui->saveProjectAs(filename) : AppInstance::saveAs(filename);
}

AppInstancePtr GuiAppInstance::loadProject(const std::string& filename) {
    return _imp->gui ? _imp->gui->openProject(filename) : AppInstance::loadProject(filename);
}

AppInstancePtr GuiAppInstance::newProject() {
    return _imp->gui ? _imp->gui->createNewProject() : AppInstance::newProject();
}

void GuiAppInstance::loadProjectGui(bool isAutosave, boost::archive::xml_iarchive& archive) {
    if (Gui* gui = getGui()) gui->loadProjectGui(isAutosave, archive);
}

void GuiAppInstance::onProjectLoadedWithoutGui() {
    // The file gave the nodes no place: left so, they would all stand on one spot.
    Gui* gui = getGui();
    if (!gui) return;
    if (NodeGraph* graph = gui->getNodeGraph()) graph->layOutNodesWithoutPlaces();
    for (NodeGraph* graph : gui->getGroupGraphs()) graph->layOutNodesWithoutPlaces();
    // Nor did it keep the viewers' settings: each fits its image, as a new viewer does.
    for (ViewerTab* viewer : gui->getViewersList()) viewer->fitImageOnceProjectLoaded();
}

void GuiAppInstance::saveProjectGui(boost::archive::xml_oarchive& archive) {
    if (Gui* gui = getGui()) gui->saveProjectGui(archive);
}

}  // namespace Ombrix
