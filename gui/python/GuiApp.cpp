/*
 * Gives Python scripts their hold on one project window: its panes, tabs, file and color dialogs,
 * node selection, viewers and script panels. The calls meant for scripts first pass
 * requireMainThread, then reach the window through getGui(), and do nothing or return an empty
 * result when there is none. Node calls go from the script's effect to its live node, then to that
 * node's item and the graph that shows its group, with nodes of another window's project filtered
 * out on the way. Modal dialogs run with the interpreter released and read their results once it
 * is held again.
 */
#include "gui/python/GuiApp.h"

#include <QColorDialog>
#include <string>
#include <utility>

#include "engine/app/AppManager.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/python/PythonGILLocker.h"
#include "engine/scripting/Effect.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panes/TabWidget.h"
#include "gui/python/MainThreadOnly.h"
#include "gui/python/PyModalDialog.h"
#include "gui/python/PyPanel.h"
#include "gui/python/PyViewer.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"

using namespace Ombrix;

namespace Scripting {

namespace {

std::vector<std::string> toStdList(const QStringList& texts) {
    std::vector<std::string> list;
    list.reserve(size_t(texts.size()));
    for (const QString& text : texts) list.push_back(text.toStdString());
    return list;
}

// A collection that is not a NodeGroup, or a group whose graph is missing or of another type,
// falls back to the window's main graph. The window is used unchecked, so callers must have tested
// it for null.
NodeGraph* graphOfCollection(const NodeCollectionPtr& collection, Gui* gui) {
    if (auto* group = dynamic_cast<NodeGroup*>(collection.get())) {
        if (auto* graph = dynamic_cast<NodeGraph*>(group->getNodeGraph())) return graph;
    }
    return gui->getNodeGraph();
}

/// The graph of a group node of `gui`'s project given as `group`, the main graph for anything else given (a group of
/// another window's project has no graph in this window), and the graph last selected when nothing is given. Throws
/// std::runtime_error naming the node when `group` is a node that is gone: its graph went with it, and the main graph
/// is no answer for it.
NodeGraph* graphOfGroup(Group* group, Gui* gui) {
    if (!group) {
        // No graph may have been selected yet, hence the second fallback to the main graph.
        NodeGraph* last = gui->getLastSelectedGraph();
        return last ? last : gui->getNodeGraph();
    }
    if (auto* effect = dynamic_cast<Effect*>(group)) {
        const NodePtr node = effect->liveNode();
        // Both sides must belong to the same application instance; the comparison comes before the
        // node's graph is asked for, so that another window's graph is never returned.
        if (node && node->isEffectGroup() && node->getApp().get() == gui->getApp().get()) {
            if (auto* graph = dynamic_cast<NodeGraph*>(node->isEffectGroup()->getNodeGraph())) return graph;
        }
    }
    return gui->getNodeGraph();
}

/// The item of a node of `gui`'s project; null for a node of another window's, whose item is no item of this
/// window's graphs.
NodeGuiPtr itemOf(const NodePtr& node, Gui* gui) {
    // Callers take the null result as "not selectable here", which covers a null node, a missing
    // window, a foreign project and a node without an item alike.
    if (!node || !gui || node->getApp().get() != gui->getApp().get()) return {};
    return std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
}

// An empty string means that no window exists or that the user cancelled; the caller cannot tell
// the two apart. The sequence flag and the mode are what set the five public file dialogs apart.
QString runFileDialog(Gui* gui, bool sequence, SequenceFileDialog::FileDialogModeEnum mode, const QStringList& filters,
                      const QString& location) {
    if (!gui) return QString();
    SequenceFileDialog dialog(gui, toStdList(filters), sequence, mode, location.toStdString(), gui, false);
    int accepted = 0;
    {
        // Renders, callbacks and expressions run while the dialog is up, and need the interpreter.
        const PythonGILReleaser released;
        // The inner block ends right after exec(), which destroys the releaser and takes the
        // interpreter lock back before the result is read and returned to Python.
        accepted = dialog.exec();
    }
    if (!accepted) return QString();
    // Each mode has its own getter on the dialog; a mode that is neither open nor save is read as
    // a directory choice.
    const std::string chosen = mode == SequenceFileDialog::eFileDialogModeOpen   ? dialog.selectedFiles()
                               : mode == SequenceFileDialog::eFileDialogModeSave ? dialog.filesToSave()
                                                                                 : dialog.selectedDirectory();
    return QString::fromUtf8(chosen.c_str());
}

}  // namespace

GuiApp::GuiApp(const GuiAppInstancePtr& instance) : App(instance), _instance(instance) {}

GuiApp::~GuiApp() = default;

// The instance is held weakly, so a script that keeps this object does not keep the project alive.
// The result is null once the instance is gone, and otherwise keeps it alive for as long as the
// caller holds it.
GuiAppInstancePtr GuiApp::lockInstance() const {
    return _instance.lock();
}

// The shared pointer is dropped on return, so the raw window pointer does not extend the
// instance's life: fetch it anew in each call rather than storing it.
Gui* GuiApp::getGui() const {
    const GuiAppInstancePtr instance = lockInstance();
    return instance ? instance->getGui() : nullptr;
}

PyModalDialog* GuiApp::createModalDialog() {
    requireMainThread("GuiApp", "createModalDialog");
    Gui* gui = getGui();
    return gui ? new PyModalDialog(gui) : nullptr;
}

// Names are matched exactly and the first match wins. Each successful call makes a new wrapper
// around the same pane, so two wrappers for one pane have different addresses; no pointer to them
// is kept here.
PyTabWidget* GuiApp::getTabWidget(const QString& name) const {
    requireMainThread("GuiApp", "getTabWidget");
    Gui* gui = getGui();
    if (!gui) return nullptr;
    for (TabWidget* pane : gui->getPanes()) {
        if (pane->objectName_mt_safe() == name) return new PyTabWidget(pane);
    }
    return nullptr;
}

PyTabWidget* GuiApp::getActiveTabWidget() const {
    requireMainThread("GuiApp", "getActiveTabWidget");
    Gui* gui = getGui();
    TabWidget* pane = gui ? gui->getLastEnteredTabWidget() : nullptr;
    return pane ? new PyTabWidget(pane) : nullptr;
}

bool GuiApp::moveTab(const QString& scriptName, PyTabWidget* pane) {
    requireMainThread("GuiApp", "moveTab");
    Gui* gui = getGui();
    TabWidget* destination = pane ? pane->getInternalPane() : nullptr;
    // A tab lives in the panes of the window that lists it: in another's, it would go with that window.
    if (!gui || !destination || destination->getGui() != gui) return false;
    // The move needs both the panel and its script object. They start as null so that a name with
    // no tab is caught by the test after the lookup.
    PanelWidget* panel = nullptr;
    ScriptObject* object = nullptr;
    gui->findExistingTab(scriptName.toStdString(), &panel, &object);
    if (!panel || !object) return false;
    return TabWidget::moveTab(panel, object, destination);
}

void GuiApp::registerPythonPanel(PyPanel* panel, const QString& pythonFunction) {
    requireMainThread("GuiApp", "registerPythonPanel");
    Gui* gui = getGui();
    // Only the panel's own window may list it: that is the window its destructor takes it out of again. The list
    // holds script panels alone, which the thread that saves the project reads as such.
    if (gui && panel && panel->getGui() == gui) gui->registerPyPanel(panel, pythonFunction.toStdString());
}

void GuiApp::unregisterPythonPanel(PyPanel* panel) {
    requireMainThread("GuiApp", "unregisterPythonPanel");
    Gui* gui = getGui();
    if (gui && panel) gui->unregisterPyPanel(panel);
}

QString GuiApp::getFilenameDialog(const QStringList& filters, const QString& location) const {
    requireMainThread("GuiApp", "getFilenameDialog");
    return runFileDialog(getGui(), false, SequenceFileDialog::eFileDialogModeOpen, filters, location);
}

// Differs from getFilenameDialog() only in the sequence flag; the two save dialogs are paired in
// the same way.
QString GuiApp::getSequenceDialog(const QStringList& filters, const QString& location) const {
    requireMainThread("GuiApp", "getSequenceDialog");
    return runFileDialog(getGui(), true, SequenceFileDialog::eFileDialogModeOpen, filters, location);
}

QString GuiApp::saveFilenameDialog(const QStringList& filters, const QString& location) const {
    requireMainThread("GuiApp", "saveFilenameDialog");
    return runFileDialog(getGui(), false, SequenceFileDialog::eFileDialogModeSave, filters, location);
}

QString GuiApp::saveSequenceDialog(const QStringList& filters, const QString& location) const {
    requireMainThread("GuiApp", "saveSequenceDialog");
    return runFileDialog(getGui(), true, SequenceFileDialog::eFileDialogModeSave, filters, location);
}

QString GuiApp::getDirectoryDialog(const QString& location) const {
    requireMainThread("GuiApp", "getDirectoryDialog");
    return runFileDialog(getGui(), false, SequenceFileDialog::eFileDialogModeDir, {}, location);
}

ColorTuple GuiApp::getRGBColorDialog() const {
    requireMainThread("GuiApp", "getRGBColorDialog");
    QColorDialog dialog;
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    int accepted = 0;
    {
        const PythonGILReleaser released;
        accepted = dialog.exec();
    }
    ColorTuple color;
    // On cancel the color stays as ColorTuple's constructor left it. On accept the channels are
    // fractions of full intensity: a pick of 255, 128, 0 gives 1, about 0.502, and 0. The dialog
    // is not set to offer an alpha channel, so alpha is fixed at 1.
    if (accepted == QDialog::Accepted) {
        const QColor chosen = dialog.currentColor();
        color.r = chosen.redF();
        color.g = chosen.greenF();
        color.b = chosen.blueF();
        color.a = 1.;
    }
    return color;
}

std::list<Effect*> GuiApp::getSelectedNodes(Group* group) const {
    requireMainThread("GuiApp", "getSelectedNodes");
    std::list<Effect*> effects;
    Gui* gui = getGui();
    NodeGraph* graph = gui ? graphOfGroup(group, gui) : nullptr;
    if (!graph) return effects;
    for (const NodeGuiPtr& item : graph->getSelectedNodes()) {
        const NodePtr node = item ? item->getNode() : NodePtr();
        // Deactivated nodes and those with a parent multi-instance are left out, so the list may
        // be shorter than what the graph reports as selected. Each entry is a newly allocated
        // Effect.
        if (node && node->isActivated() && !node->getParentMultiInstance()) effects.push_back(new Effect(node));
    }
    return effects;
}

namespace {

/// The item of `effect`'s node and the graph of the window that shows its group; a null graph in the background,
/// without a window, or for a node that has no item or no group. Throws std::runtime_error naming the node when it
/// is gone.
std::pair<NodeGuiPtr, NodeGraph*> graphItemOf(Effect* effect, Gui* gui) {
    // This guard comes before liveNode(), so in the background or without a window even a node
    // that is gone yields an empty pair instead of an exception.
    if (!effect || !gui || (appPTR && appPTR->isBackground())) return {};
    const NodePtr node = effect->liveNode();
    const NodeCollectionPtr collection = node ? node->getGroup() : NodeCollectionPtr();
    const NodeGuiPtr item = itemOf(node, gui);
    if (!collection || !item) return {};
    return {item, graphOfCollection(collection, gui)};
}

}  // namespace

void GuiApp::selectNode(Effect* effect, bool clearPreviousSelection) {
    requireMainThread("GuiApp", "selectNode");
    const auto [item, graph] = graphItemOf(effect, getGui());
    // A non-null graph always comes with a non-null item, so one test covers both. The flag is
    // negated because the graph's parameter has the opposite sense: clearing the previous
    // selection passes false.
    if (graph) graph->selectNode(item, !clearPreviousSelection);
}

void GuiApp::deselectNode(Effect* effect) {
    requireMainThread("GuiApp", "deselectNode");
    const auto [item, graph] = graphItemOf(effect, getGui());
    if (graph) graph->deselectNode(item);
}

// Works in two passes: the whole list is resolved and checked first, and the graph is touched only
// at the end. With nodes A and B in one group and C in another, the message is printed and the
// selection stays as it was, rather than becoming A and B.
void GuiApp::setSelection(const std::list<Effect*>& effects) {
    requireMainThread("GuiApp", "setSelection");
    const GuiAppInstancePtr instance = lockInstance();
    Gui* gui = instance ? instance->getGui() : nullptr;
    if (!gui || (appPTR && appPTR->isBackground())) return;
    NodesGuiList items;
    NodeCollectionPtr collection;
    bool invalid = false;
    for (Effect* effect : effects) {
        // A node that is gone refuses the whole call, before anything changes.
        const NodePtr node = effect ? effect->liveNode() : NodePtr();
        const NodeGuiPtr item = itemOf(node, gui);
        // Null effects and nodes without an item in this window are skipped silently, before the
        // group check, so they cannot make the list invalid.
        if (!item) continue;
        // The first usable node that has a group sets the one that later nodes must share.
        if (!collection) {
            collection = node->getGroup();
        } else if (node->getGroup() != collection) {
            invalid = true;
            // The loop goes on after a mismatch, so a node further down the list that is gone
            // still raises its exception instead of the message being printed.
            continue;
        }
        items.push_back(item);
    }
    if (invalid) {
        instance->appendToScriptEditor(QObject::tr("Python: Invalid selection from setSelection(): Some nodes in the "
                                                   "list do not belong to the same group.")
                                           .toStdString());
        return;
    }
    // An empty list, or one whose entries were all skipped, leaves no collection: the main graph
    // is then given an empty selection, whichever graph was last selected.
    NodeGraph* graph = collection ? graphOfCollection(collection, gui) : gui->getNodeGraph();
    if (graph) graph->setSelection(items);
}

void GuiApp::selectAllNodes(Group* group) {
    requireMainThread("GuiApp", "selectAllNodes");
    Gui* gui = getGui();
    if (!gui || (appPTR && appPTR->isBackground())) return;
    // A null group means the graph last selected here, not necessarily the main one;
    // clearSelection() resolves its group the same way.
    if (NodeGraph* graph = graphOfGroup(group, gui)) graph->selectAllNodes(false);
}

void GuiApp::clearSelection(Group* group) {
    requireMainThread("GuiApp", "clearSelection");
    Gui* gui = getGui();
    if (!gui || (appPTR && appPTR->isBackground())) return;
    if (NodeGraph* graph = graphOfGroup(group, gui)) graph->clearSelection();
}

PyViewer* GuiApp::getViewer(const QString& scriptName) const {
    requireMainThread("GuiApp", "getViewer");
    const GuiAppInstancePtr instance = lockInstance();
    if (!instance) return nullptr;
    const NodePtr node = instance->getNodeByFullySpecifiedName(scriptName.toStdString());
    // A name that belongs to a deactivated node or to one that is not a viewer gives null, just as
    // an unknown name does.
    if (!node || !node->isActivated() || !node->isEffectViewer()) return nullptr;
    return new PyViewer(node);
}

PyViewer* GuiApp::getActiveViewer() const {
    requireMainThread("GuiApp", "getActiveViewer");
    Gui* gui = getGui();
    // Each link from window to tab to viewer to node may be null, and a break anywhere ends in a
    // null result.
    ViewerTab* pane = gui ? gui->getActiveViewer() : nullptr;
    ViewerInstance* viewer = pane ? pane->getInternalNode() : nullptr;
    const NodePtr node = viewer ? viewer->getNode() : NodePtr();
    return node ? new PyViewer(node) : nullptr;
}

PyPanel* GuiApp::getUserPanel(const QString& scriptName) const {
    requireMainThread("GuiApp", "getUserPanel");
    Gui* gui = getGui();
    PanelWidget* panel = gui ? gui->findExistingTab(scriptName.toStdString()) : nullptr;
    // The lookup can find tabs that are not script panels; the cast turns those, and a null
    // result, into null. What is returned is the existing panel itself, not a new wrapper as for
    // panes and viewers.
    return dynamic_cast<PyPanel*>(panel);
}

void GuiApp::renderBlocking(Effect* writeNode, int firstFrame, int lastFrame, int frameStep) {
    requireMainThread("GuiApp", "renderBlocking");
    // The leading true is what asks renderInternal for a blocking render; the overload that takes
    // lists passes it too.
    renderInternal(true, writeNode, firstFrame, lastFrame, frameStep);
}

void GuiApp::renderBlocking(const std::list<Effect*>& effects, const std::list<int>& firstFrames,
                            const std::list<int>& lastFrames, const std::list<int>& frameSteps) {
    requireMainThread("GuiApp", "renderBlocking");
    renderInternal(true, effects, firstFrames, lastFrames, frameSteps);
}

}  // namespace Scripting
