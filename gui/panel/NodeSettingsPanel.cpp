/*
 * Ties one node's item in the graph to the dockable panel that shows its parameters. The panel
 * edits through the item's undo stack, adds a settings button to the header and builds the roto,
 * tracker or instances widgets when the node calls for them. A menu choice is noted while the menu
 * is open and started only after it has closed, and the preset actions check again that panel and
 * node are alive once their file dialog returns. When parameter widgets are removed or rebuilt,
 * the node is listed again in the curve editor and the dope sheet, once per rebuild and not once
 * per widget.
 */
#include "gui/panel/NodeSettingsPanel.h"

#include <algorithm>
#include <utility>

#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/app/AppManager.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/curves/CurveEditor.h"
#include "gui/dialogs/NodePresets.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/roto/MultiInstancePanel.h"
#include "gui/roto/RotoPanel.h"
#include "gui/tracker/TrackerPanel.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/Menu.h"
#include "gui/widgets/Repolish.h"
#include "gui/window/Gui.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QPixmap>
#include <QTextDocument>
#include <QUndoStack>

namespace Ombrix {

namespace {

/// The node item's own stack, which outlives the panel: the item deletes the panel before its children go. The
/// panel's edits and the node's whole-node steps (presets, instances) then share one history.
std::shared_ptr<QUndoStack> undoStackOf(const NodeGuiPtr& nodeGui) {
    // The empty deleter makes this shared pointer a mere view: releasing the last copy leaves the
    // stack to the item. Without an item or a stack the result is empty, and the container then
    // makes a stack of its own.
    QUndoStack* stack = nodeGui ? nodeGui->getUndoStack() : nullptr;
    return stack ? std::shared_ptr<QUndoStack>(stack, [](QUndoStack*) {}) : nullptr;
}

}  // namespace

// The panel shows the parameters of the instances' holder when one is given, otherwise those of
// the node's effect. `node` must not be null, since its label is read in either case, whereas
// `nodeGui` may be.
NodeSettingsPanel::NodeSettingsPanel(Gui* gui, const NodeGuiPtr& nodeGui, const NodePtr& node,
                                     QVBoxLayout* container, QWidget* parent,
                                     const std::shared_ptr<MultiInstancePanel>& multiInstance)
    : DockablePanel(gui, multiInstance ? static_cast<KnobHolder*>(multiInstance.get()) : node->getEffectInstance().get(),
                    container, DockablePanel::eHeaderModeFull, false, undoStackOf(nodeGui),
                    QString::fromStdString(node->getLabel()),
                    QString(), parent),
      _nodeGui(nodeGui),
      _node(node),
      _multiInstance(multiInstance) {
    // Sizes scale with the screen and are cut to whole pixels: at a ratio of 1.25 the 18-pixel
    // icon becomes 22 (from 22.5) and the 22-pixel button 27 (from 27.5). Without an application
    // object the ratio is 1.
    const double rx = appPTR ? appPTR->getLogicalDPIXRATIO() : 1., ry = appPTR ? appPTR->getLogicalDPIYRATIO() : 1.;
    QPixmap icon;
    if (GuiApplicationManager* manager = guiApp()) manager->getIcon(OMBRIX_PIXMAP_SETTINGS, int(18 * rx), &icon);
    if (QWidget* header = getHeaderWidget()) {
        auto* button = new Button(QIcon(icon), QString(), header);
        button->setFixedSize(int(22 * rx), int(22 * ry));
        button->setIconSize(QSize(int(18 * rx), int(18 * ry)));
        // Turning the plain text into rich text lets Qt wrap the tool tip over several lines.
        button->setToolTip(Qt::convertFromPlainText(
            QCoreApplication::translate("NodeSettingsPanel", "Settings and presets."), Qt::WhiteSpaceNormal));
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, &NodeSettingsPanel::onSettingsButtonClicked);
        insertHeaderWidget(1, button);
        _settingsButton = button;
    }
}

// Only a real change repolishes the widget, so repeated calls with the same value cost nothing.
void NodeSettingsPanel::setSelected(bool selected) {
    if (selected == _selected) return;
    _selected = selected;
    repolish(this);
}

void NodeSettingsPanel::onSettingsButtonClicked() {
    // The menu goes with the panel when a script destroys the node while it is open: neither is touched again.
    const QPointer<NodeSettingsPanel> self = this;
    // The guarded pointer turns null if the menu is destroyed along with its parent panel.
    const QPointer<Menu> menu = new Menu(this);
    QAction* importPresets = menu->addAction(QCoreApplication::translate("NodeSettingsPanel", "Import presets"));
    QAction* exportPresets = menu->addAction(QCoreApplication::translate("NodeSettingsPanel", "Export as presets"));
    menu->addSeparator();
    QAction* manage = menu->addAction(QCoreApplication::translate("NodeSettingsPanel", "Manage user parameters..."));
    menu->addSeparator();
    QAction* setKeys = menu->addAction(QCoreApplication::translate("NodeSettingsPanel", "Set key on all parameters"));
    QAction* removeAnimation =
        menu->addAction(QCoreApplication::translate("NodeSettingsPanel", "Remove animation on all parameters"));
    const NodePtr node = getPanelNode();
    const NodeGuiPtr item = getNodeGui();
    Gui* gui = getGui();
    // Presets and keys are offered only when the node has no master, its item is in a graph and
    // the interface is not frozen. Managing user parameters depends on the holder alone, tested
    // just below.
    if ((node && node->getMasterNode()) || !item || !item->getDagGui() || !gui || gui->isGUIFrozen()) {
        for (QAction* action : {importPresets, exportPresets, setKeys, removeAnimation}) action->setEnabled(false);
    }
    // The user parameters are an effect's: the instances' panel of a node of instances has none to manage.
    if (!dynamic_cast<EffectInstance*>(getHolder())) manage->setEnabled(false);
    QWidget* anchor = _settingsButton ? _settingsButton : this;
    // exec() runs its own event loop until the menu closes, so anything may have happened to the
    // panel by the time it returns.
    QAction* chosen = menu->exec(anchor->mapToGlobal(QPoint(0, 0)));
    if (!self || !menu) return;
    // The choice becomes a member function pointer while the actions still exist, since they go
    // with the menu. Dismissing the menu gives a null `chosen`, which matches no entry and leaves
    // `action` null.
    void (NodeSettingsPanel::*action)() = chosen == importPresets     ? &NodeSettingsPanel::onImportPresetsActionTriggered
                                          : chosen == exportPresets   ? &NodeSettingsPanel::onExportPresetsActionTriggered
                                          : chosen == manage          ? &DockablePanel::onManageUserParametersActionTriggered
                                          : chosen == setKeys         ? &DockablePanel::setKeyOnAllParameters
                                          : chosen == removeAnimation ? &DockablePanel::removeAnimationOnAllParameters
                                                                      : nullptr;
    delete menu.data();
    runOnceTheMenuIsOver(this, action);
}

namespace {

/// Whether the panel and its node are still there once a file dialog has returned: while it waits, a script or a
/// callback may destroy the node, which takes the panel with it.
bool outlivedTheDialog(const QPointer<NodeSettingsPanel>& panel, const NodeGuiPtr& item) {
    // The caller's strong reference keeps the item object itself alive, so a non-null item proves
    // nothing: the panel's guarded pointer and the node's activation are what tell.
    const NodePtr node = panel && item ? item->getNode() : NodePtr();
    return node && node->isActivated();
}

}  // namespace

// Everything needed after the dialog is held in locals, because members can't be read until the
// panel is known to have survived. An empty path means that no file was chosen.
void NodeSettingsPanel::onExportPresetsActionTriggered() {
    Gui* gui = getGui();
    const NodeGuiPtr item = getNodeGui();
    if (!gui || !item) return;
    const QPointer<NodeSettingsPanel> self = this;
    const std::string path =
        gui->popSaveFileDialog(false, {"oxs"}, gui->getLastSaveProjectDirectory().toStdString(), false);
    if (path.empty() || !outlivedTheDialog(self, item)) return;
    exportNodePresets(item, path);
}

void NodeSettingsPanel::onImportPresetsActionTriggered() {
    Gui* gui = getGui();
    const NodeGuiPtr item = getNodeGui();
    if (!gui || !item) return;
    const QPointer<NodeSettingsPanel> self = this;
    const std::string path =
        gui->popOpenFileDialog(false, {"oxs"}, gui->getLastLoadProjectDirectory().toStdString(), false);
    if (path.empty() || !outlivedTheDialog(self, item)) return;
    importNodePresets(item, path, this);
}

// If the item is itself being destroyed, lock() yields null and it is not called back. The
// comparison leaves alone an item that already has another panel.
NodeSettingsPanel::~NodeSettingsPanel() {
    // Deleted along with a window rather than by the node's item: the item must not delete it again.
    if (const NodeGuiPtr item = _nodeGui.lock(); item && item->getSettingsPanel() == this) item->removeSettingsPanel();
}

void NodeSettingsPanel::onKnobsRecreated() {
    DockablePanel::onKnobsRecreated();
    relistInEditors();
}

// Whether a widget existed must be asked before the base class deletes it. A parameter without one
// causes no relisting.
void NodeSettingsPanel::deleteKnobGui(const KnobIPtr& knob) {
    const bool hadWidget = knob && getKnobGui(knob);
    DockablePanel::deleteKnobGui(knob);
    // The editors' rows of the parameter hold its curves, which must not outlive it.
    if (hadWidget && !_recreatingUserKnobs) relistInEditors();
}

void NodeSettingsPanel::recreateUserKnobs(bool restorePageIndex) {
    // The previous value is put back, not simply false: a rebuild nested in another restores true,
    // so deletions in the rest of the outer one still skip the relisting, and the outermost call
    // restores false. onKnobsRecreated does the relisting instead.
    const bool nested = std::exchange(_recreatingUserKnobs, true);
    DockablePanel::recreateUserKnobs(restorePageIndex);
    _recreatingUserKnobs = nested;
}

void NodeSettingsPanel::relistInEditors() {
    const NodeGuiPtr nodeGui = getNodeGui();
    // A closed panel is not put back into the editors.
    if (!nodeGui || isClosed()) return;
    if (CurveEditor* editor = curveEditorOf(getGui())) {
        // Removing the node before adding it drops the rows made for the old widgets, which would
        // otherwise stay beside the new ones.
        editor->removeNode(nodeGui.get());
        editor->addNode(nodeGui);
    }
    // The dope sheet's rows, made again for the new widgets.
    if (Gui* gui = getGui()) gui->addNodeGuiToDopeSheetEditor(nodeGui);
}

void NodeSettingsPanel::centerOnItem() {
    const NodeGuiPtr item = getNodeGui();
    if (NodeGraph* graph = item ? item->getDagGui() : nullptr) graph->centerOnItem(item.get());
}

// Black stands for a missing node or one that reports no color. Components are clamped to the
// range QColor expects, so 1.5 becomes 1 and -0.2 becomes 0.
QColor NodeSettingsPanel::getCurrentColor() const {
    double r = 0, g = 0, b = 0;
    const NodePtr node = getPanelNode();
    if (!node || !node->getColor(&r, &g, &b)) return Qt::black;
    return QColor::fromRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.));
}

// Null means no tracker panel: the effect must be the built-in tracker and the node must also have
// a tracker context.
QWidget* NodeSettingsPanel::initializeTrackerPanel() {
    const NodePtr node = getPanelNode();
    const EffectInstancePtr effect = node ? node->getEffectInstance() : EffectInstancePtr();
    if (!effect || !effect->isBuiltinTrackerNode() || !node->getTrackerContext()) return nullptr;
    return new TrackerPanel(getNodeGui(), this);
}

void NodeSettingsPanel::initializeExtraGui(QVBoxLayout* layout) {
    const std::shared_ptr<MultiInstancePanel> multiInstance = getMultiInstancePanel();
    // The isGuiCreated test keeps a second call from building the instances' widgets twice.
    if (multiInstance && !multiInstance->isGuiCreated()) multiInstance->createMultiInstanceGui(layout);
}

// The roto context alone decides, whatever the effect's type; without it the result is null.
QWidget* NodeSettingsPanel::initializeRotoPanel() {
    const NodePtr node = getPanelNode();
    if (!node || !node->getRotoContext()) return nullptr;
    return new RotoPanel(getNodeGui(), this);
}

}  // namespace Ombrix
