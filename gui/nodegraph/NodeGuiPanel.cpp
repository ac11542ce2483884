// The settings panel of a node's item: made the first time it is asked for, shown in the properties bin, and the
// dialogs that show a group parameter or export a group.

#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QUndoCommand>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/python/PyModalDialog.h"
#include "gui/roto/TrackerPanelV1.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

/// A node colour chosen in the node's panel; undo gives back the colour before. Main thread.
class NodeColorCommand : public QUndoCommand {
public:
    NodeColorCommand(const NodeGuiPtr& item, const QColor& before, const QColor& after)
        : _item(item), _before(before), _after(after) {
        setText(QCoreApplication::translate("NodeGui", "Node color"));
    }
    void undo() override { apply(_after, _before); }
    void redo() override { apply(_before, _after); }

private:
    /// Changes the colour only from the one the step left or found: a colour that a script gave the node since
    /// stays.
    void apply(const QColor& from, const QColor& to) const {
        const NodeGuiPtr item = _item.lock();
        if (item && item->getCurrentColor() == from) item->setCurrentColor(to);
    }

    NodeGuiWPtr _item;
    QColor _before, _after;
};

}  // namespace

void NodeGui::ensurePanelCreated() {
    if (_settingsPanel || !_graph || !_graph->getGui()) return;
    const NodePtr node = getNode();
    // A viewer or a dot has no parameters to show: it never gets a panel, whoever asks.
    if (!node || !node->getEffectInstance() || !node->getEffectInstance()->makesSettingsPanel()) return;
    Gui* gui = _graph->getGui();
    // A multi-instance node's panel shows the parameters of the instances' panel, which it makes first. An instance
    // of it is marked multi-instance too, but has no instances of its own: its panel holds its own parameters, the
    // ones that the curve editor and the dope sheet list for it.
    if (node->isMultiInstance() && node->getParentMultiInstanceName().empty() && !_multiInstancePanel) {
        _multiInstancePanel = std::make_shared<TrackerPanelV1>(shared_from_this());
        _multiInstancePanel->initializeKnobsPublic();
    }
    _settingsPanel =
        new NodeSettingsPanel(gui, shared_from_this(), node, gui->getPropertiesLayout(), nullptr, _multiInstancePanel);
    _settingsPanel->initializeKnobs();
    if (_multiInstancePanel) {
        _multiInstancePanel->setRedrawOnSelectionChanged(false);
        NodesList children;
        node->getChildrenMultiInstance(&children);
        for (const NodePtr& child : children) {
            if (const auto item = std::dynamic_pointer_cast<NodeGui>(child->getNodeGui())) item->ensurePanelCreated();
            _multiInstancePanel->onChildCreated(child);
        }
        _multiInstancePanel->setRedrawOnSelectionChanged(true);
        connect(this, &NodeGui::settingsPanelClosed, _multiInstancePanel.get(),
                &MultiInstancePanel::onSettingsPanelClosed);
    }
    _settingsPanel->setClosed(true);
    // The user's choice is an edit of the panel, undone with its other edits.
    connect(_settingsPanel, &DockablePanel::colorChanged, this, [this](const QColor& color) {
        const QColor before = getCurrentColor();
        if (color != before) _settingsPanel->pushUndoCommand(new NodeColorCommand(shared_from_this(), before, color));
    });
    if (_hasOverlayColor) _settingsPanel->setOverlayColor(_overlayColor);
    connect(_settingsPanel, &DockablePanel::overlayColorChanged, this, &NodeGui::onSettingsPanelOverlayColorChanged);
    connect(_settingsPanel, &DockablePanel::closeChanged, this, [this](bool closed) {
        // The panel itself adds the node to the curve editor and the dope sheet, and takes it out of them.
        const NodePtr n = getNode();
        if (n) n->setSettingsPanelVisible(!closed);
        // The panel itself catches up with the time line when it opens; the instances that its table shows, which
        // follow the time line only while it is open, catch up with it here.
        if (n && !closed && n->isMultiInstance()) {
            const double frame = timelineFrameOf(*n);
            NodesList children;
            n->getChildrenMultiInstance(&children);
            for (const NodePtr& child : children) {
                if (const EffectInstancePtr effect = child ? child->getEffectInstance() : nullptr)
                    effect->refreshAfterTimeChange(false, frame);
            }
        }
        // The viewers list the messages of the nodes whose panels are open.
        if (n && n->hasAnyPersistentMessage()) refreshViewersPersistentMessage();
        Q_EMIT settingsPanelClosed(closed);
    });
    // A node with viewer tools or viewer parameters gets their tool bar and row in every viewer pane.
    gui->createNodeViewerInterface(shared_from_this());
    refreshViewersPersistentMessage();
}

void NodeGui::refreshViewersPersistentMessage() const {
    Gui* gui = _graph ? _graph->getGui() : nullptr;
    if (!gui) return;
    for (ViewerTab* pane : gui->getViewersList()) {
        if (ViewerGL* viewer = pane ? pane->getViewer() : nullptr) viewer->updatePersistentMessage();
    }
}

DockablePanel* NodeGui::getSettingsPanel() const {
    return _settingsPanel;
}

void NodeGui::setVisibleSettingsPanel(bool visible) {
    if (visible) ensurePanelCreated();
    if (!_settingsPanel) return;
    _settingsPanel->setClosed(!visible);
    if (visible) {
        _settingsPanel->show();
        _settingsPanel->raise();
    }
}

bool NodeGui::isSettingsPanelVisible() const {
    return _settingsPanel && !_settingsPanel->isClosed();
}

bool NodeGui::isSettingsPanelMinimized() const {
    return _settingsPanel && _settingsPanel->isMinimized();
}

void NodeGui::onSettingsPanelColorChanged(QColor color) {
    bool changed = false;
    {
        const std::lock_guard lock(_stateMutex);
        changed = _color != color;
        _color = color;
    }
    Q_EMIT colorChanged(color);
    applyBrush(color);
    update();
    // The colour is saved with the project.
    const NodePtr node = changed ? getNode() : NodePtr();
    if (const AppInstancePtr app = node ? node->getApp() : AppInstancePtr()) app->triggerAutoSave();
}

void NodeGui::exportGroupAsPythonScript() {
    const NodePtr node = getNode();
    NodeGroup* group = node ? node->isEffectGroup() : nullptr;
    Gui* gui = _graph ? _graph->getGui() : nullptr;
    if (group && gui) gui->exportGroupAsPythonScript(group);
}

namespace {

/// The parameters of a group parameter in a modal dialog of their own, each an alias of the node's.
class GroupKnobDialog : public Scripting::PyModalDialog {
public:
    GroupKnobDialog(Gui* gui, const KnobGroup* group) : PyModalDialog(gui, 0) {
        setWindowTitle(QString::fromUtf8(group->getLabel().c_str()));
        const KnobsVec children = group->getChildren();
        for (int i = 0; i < int(children.size()); ++i) {
            const KnobIPtr& child = children[i];
            if (!child) continue;
            const KnobIPtr alias = child->createDuplicateOnHolder(getKnobsHolder(), KnobPagePtr(), KnobGroupPtr(), i,
                                                                  true, child->getName(), child->getLabel(),
                                                                  child->getHintToolTip(), false, true);
            if (alias) alias->setAddNewLine(child->isNewLineActivated());
        }
        refreshUserParamsGUI();
    }
};

}  // namespace

void NodeGui::showGroupKnobAsDialog(KnobGroup* group) {
    if (!group) return;
    if (!group->getValue()) {
        // The value went back to false, also from the reset below: the dialog closes.
        if (QDialog* dialog = _groupKnobDialog.data()) dialog->close();
        _groupKnobDialog.clear();
        return;
    }
    Gui* gui = _graph ? _graph->getGui() : nullptr;
    if (!gui || _groupKnobDialog) return;
    // A script run while the dialog waits may remove the parameter, or the node and this item with it.
    const NodeGuiPtr self = shared_from_this();
    const std::weak_ptr<KnobI> watched = group->shared_from_this();
    auto* dialog = new GroupKnobDialog(gui, group);
    _groupKnobDialog = dialog;
    _groupKnobDialogKnob = watched;
    dialog->move(QCursor::pos());
    dialog->exec();
    _groupKnobDialog.clear();
    _groupKnobDialogKnob.reset();
    delete dialog;
    // The group parameter is a button that opens the dialog: it is released when the dialog closes.
    const KnobIPtr kept = watched.lock();
    if (kept && kept->getHolder())
        group->onValueChanged(false, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
}

void NodeGui::onKnobDeleted(KnobI* knob) {
    const KnobIPtr shown = _groupKnobDialogKnob.lock();
    if (!knob || shown.get() != knob) return;
    if (QDialog* dialog = _groupKnobDialog.data()) dialog->reject();
}

void NodeGui::refreshKnobsAfterTimeChange(bool onlyTimeEvaluationKnobs, double time) {
    const NodePtr node = getNode();
    const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
    if (!effect) return;
    if (!isSettingsPanelVisible()) {
        // A closed panel is refreshed when it opens; a child instance keeps its own parameters current meanwhile.
        if (!node->getParentMultiInstanceName().empty()) effect->refreshInstanceSpecificKnobsOnly(false, time);
        return;
    }
    if (onlyTimeEvaluationKnobs)
        effect->refreshAfterTimeChangeOnlyKnobsWithTimeEvaluation(time);
    else
        effect->refreshAfterTimeChange(false, time);
}

}  // namespace Ombrix
