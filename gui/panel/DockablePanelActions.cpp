#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QUndoStack>

#include "engine/app/AppInstance.h"
#include "engine/animation/Curve.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveEditorUndoCommands.h"
#include "gui/curves/CurveGui.h"
#include "engine/app/Dialogs.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/types/AnimatingKnobStringHelper.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/group/NodeGroup.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiPrivate.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panes/TabWidget.h"
#include "gui/window/Gui.h"
#include "gui/knobs/KnobKeyframeCommands.h"
#include "gui/knobs/KnobParamCommands.h"
#include "gui/panel/AddKnobDialog.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panel/DockablePanelPrivate.h"
#include "gui/roto/MultiInstancePanel.h"
#include "gui/dialogs/ManageUserParamsDialog.h"
#include "gui/widgets/Menu.h"

// The actions on all parameters of a panel at once.

namespace Ombrix {

namespace {

bool isResettable(const KnobIPtr& knob) {
    if (!knob) return false;
    if (std::dynamic_pointer_cast<KnobButton>(knob) || std::dynamic_pointer_cast<KnobPage>(knob) ||
        std::dynamic_pointer_cast<KnobGroup>(knob) || std::dynamic_pointer_cast<KnobSeparator>(knob)) {
        return false;
    }
    return knob->getName() != "userTextArea";
}

}  // namespace

void DockablePanel::onRestoreDefaultsButtonClicked() {
    std::list<KnobIPtr> knobs;
    if (const std::shared_ptr<MultiInstancePanel> instances = getMultiInstancePanel()) {
        // Every instance, selected or not, is reset; the selection goes.
        for (const auto& [weak, selected] : instances->getInstances()) {
            const NodePtr instance = weak.lock();
            if (!instance) continue;
            for (const KnobIPtr& knob : instance->getKnobs())
                if (isResettable(knob) && knob->getName() != "OmbrixOfxParamStringSublabelName") knobs.push_back(knob);
        }
        instances->clearSelection();
    } else {
        // The records that a holder other than a node keeps of itself, read-only from the start (the project's name,
        // path, authors and dates), are no settings: reset, the project would lose its file.
        const bool node = _imp->effect() != nullptr;
        for (const KnobIPtr& knob : _imp->holder->getKnobs())
            if (isResettable(knob) && (node || knob->isDefaultEnabled(0))) knobs.push_back(knob);
    }
    // Even with nothing to reset the step is taken, so that undo and redo stay one step a click.
    auto* command = new RestoreDefaultsCommand(true, knobs, -1);
    if (getGui()) {
        // The reset may make the node build its parameters again (a reader left without its file), which takes
        // from the stack the steps that no longer match the rows, the one running among them. Made before it joins
        // the stack, the reset stays a step to undo: the reader's file comes back.
        const QPointer<DockablePanel> self = this;
        command->redo();
        command->setAlreadyDone();
        if (!self) {
            delete command;
            return;
        }
    }
    pushUndoCommand(command);
}

void DockablePanel::onRightClickMenuRequested(const QPoint& pos) {
    auto* emitter = qobject_cast<QWidget*>(sender());
    EffectInstance* effect = _imp->effect();
    if (!effect) return;
    // While the menu is open a script may destroy the node with this panel, which takes the menu with it: then
    // neither is touched again.
    const QPointer<DockablePanel> self = this;
    const QPointer<Menu> menu = new Menu(this);
    QAction* manage = menu->addAction(QCoreApplication::translate("DockablePanel", "Manage user parameters..."));
    QAction* setKeys = menu->addAction(QCoreApplication::translate("DockablePanel", "Set key on all parameters"));
    QAction* removeAnimation =
        menu->addAction(QCoreApplication::translate("DockablePanel", "Remove animation on all parameters"));
    const NodePtr node = effect->getNode();
    const AppInstancePtr app = _imp->holder->getApp();
    const bool frozen = !app || app->isGuiFrozen();
    if ((node && node->getMasterNode()) || frozen) {
        setKeys->setEnabled(false);
        removeAnimation->setEnabled(false);
    }
    const QPointer<QWidget> from = emitter;
    QAction* chosen = menu->exec(from ? from->mapToGlobal(pos) : mapToGlobal(pos));
    if (!self || !menu) return;
    void (DockablePanel::*action)() = chosen == manage            ? &DockablePanel::onManageUserParametersActionTriggered
                                      : chosen == setKeys         ? &DockablePanel::setKeyOnAllParameters
                                      : chosen == removeAnimation ? &DockablePanel::removeAnimationOnAllParameters
                                                                  : nullptr;
    delete menu.data();
    runOnceTheMenuIsOver(this, action);
}

void DockablePanel::setKeyOnAllParameters() {
    if (!_imp->gui) return;
    const AppInstancePtr app = _imp->holder->getApp();
    const TimeLinePtr timeline = app ? app->getTimeLine() : nullptr;
    const double time = timeline ? timeline->currentFrame() : _imp->holder->getCurrentTime();
    // One step for the whole panel, made of one key command a parameter.
    auto* all = new QUndoCommand(QCoreApplication::translate("DockablePanel", "Set key on all parameters"));
    for (const auto& entry : getKnobsMapping()) {
        const KnobIPtr knob = entry.first.lock();
        if (!knob || !entry.second || !knob->isAnimationEnabled() || !knob->canAnimate()) continue;
        KnobKeysByDimension keys, replaced;
        for (int d = 0; d < knob->getDimension(); ++d) {
            // The value that the panel shows, also one that a set left waiting for the node's render to end.
            const ShownValuesScope shown;
            KeyFrame key;
            key.setTime(time);
            if (auto k = std::dynamic_pointer_cast<KnobIntBase>(knob))
                key.setValue(k->getValueAtTime(time, d, ViewSpec::current(), true));
            else if (auto k = std::dynamic_pointer_cast<KnobBoolBase>(knob))
                key.setValue(k->getValueAtTime(time, d, ViewSpec::current(), true) ? 1. : 0.);
            else if (auto k = std::dynamic_pointer_cast<KnobDoubleBase>(knob))
                key.setValue(k->getValueAtTime(time, d, ViewSpec::current(), true));
            else if (auto k = std::dynamic_pointer_cast<AnimatingKnobStringHelper>(knob)) {
                double value = 0;
                k->stringToKeyFrameValue(time, ViewSpec(0), k->getValueAtTime(time, d, ViewSpec::current(), true),
                                         &value);
                key.setValue(value);
            }
            keys[d].push_back(key);
            // What the undo gives back: the key the panel shows there, also one that waits for the render's end.
            KeyFrame existing;
            if (const CurvePtr curve = shownCurveOf(*knob, d, false); curve && curve->getKeyFrameWithTime(time, &existing))
                replaced[d].push_back(existing);
        }
        // Through the curve editor's command while the editor shows the parameter's curves.
        std::list<AddKeysCommand::KeyToAdd> entries;
        CurveEditor* editor = curveEditorOf(_imp->gui);
        for (const auto& [dimension, dimensionKeys] : keys) {
            if (!editor) break;
            // A selected roto item's curve takes the key on the item's own parameter: set through the node's
            // parameter, it would give every item the curve that the panel shows, another item's keys.
            for (const CurveGuiPtr& curve : editor->findKeyedCurves(entry.second, dimension))
                entries.push_back(
                    {curve, isRotoItemCurve(curve) ? KnobGuiPtr() : entry.second, dimension, dimensionKeys, {}});
        }
        if (!entries.empty()) {
            new AddKeysCommand(editor->getCurveWidget(), entries, all);
        } else {
            new AddKnobKeysCommand(entry.second, keys, replaced, all);
        }
    }
    pushUndoCommand(all);
}

void DockablePanel::removeAnimationOnAllParameters() {
    if (!_imp->gui) return;
    auto* all = new QUndoCommand(QCoreApplication::translate("DockablePanel", "Remove animation on all parameters"));
    for (const auto& entry : getKnobsMapping()) {
        const KnobIPtr knob = entry.first.lock();
        if (!knob || !entry.second || !knob->isAnimationEnabled()) continue;
        KnobKeysByDimension keys;
        for (int d = 0; d < knob->getDimension(); ++d) {
            // The keys the panel shows, with those set or removed while a render holds the node.
            const CurvePtr curve = shownCurveOf(*knob, d, false);
            if (!curve) continue;
            const KeyFrameSet set = curve->getKeyFrames_mt_safe();
            if (!set.empty()) keys[d].assign(set.begin(), set.end());
        }
        if (keys.empty()) continue;
        std::map<CurveGuiPtr, std::vector<KeyFrame>> removals;
        CurveEditor* editor = curveEditorOf(_imp->gui);
        for (const auto& [dimension, dimensionKeys] : keys) {
            if (!editor) break;
            for (const CurveGuiPtr& curve : editor->findKeyedCurves(entry.second, dimension)) {
                // Each curve loses all its own keys: a selected roto item's keys are not those the panel shows.
                const CurvePtr own = curve->getInternalCurve();
                const KeyFrameSet set = own ? own->getKeyFrames_mt_safe() : KeyFrameSet();
                removals[curve] = own ? std::vector<KeyFrame>(set.begin(), set.end()) : dimensionKeys;
            }
        }
        if (!removals.empty()) {
            new RemoveKeysCommand(editor->getCurveWidget(), removals, all);
        } else {
            new RemoveKnobKeysCommand(entry.second, keys, all);
        }
    }
    pushUndoCommand(all);
}

void DockablePanel::onHideUnmodifiedButtonClicked(bool checked) {
    if (checked) {
        _imp->knobsVisibilityBeforeHideModif.clear();
        std::vector<std::pair<KnobGroupPtr, KnobGuiPtr>> groups;
        std::set<KnobI*> unchanged;
        std::vector<KnobGuiPtr> toHide;
        for (const auto& entry : getKnobsMapping()) {
            const KnobIPtr knob = entry.first.lock();
            if (!knob) continue;
            if (auto group = std::dynamic_pointer_cast<KnobGroup>(knob)) {
                groups.emplace_back(group, entry.second);
            } else if (std::dynamic_pointer_cast<KnobParametric>(knob)) {
                continue;
            } else if (!knob->hasModifications() && knob->getName() != "startRender") {
                unchanged.insert(knob.get());
                toHide.push_back(entry.second);
            }
        }
        for (const auto& [group, gui] : groups) {
            bool keep = false;
            for (const KnobIPtr& child : group->getChildren()) {
                if (std::dynamic_pointer_cast<KnobGroup>(child) || unchanged.count(child.get())) continue;
                if (!child->getIsSecret()) {
                    keep = true;
                    break;
                }
            }
            if (!keep) toHide.push_back(gui);
        }
        for (const KnobGuiPtr& gui : toHide) {
            if (!gui) continue;
            _imp->knobsVisibilityBeforeHideModif[gui] = gui->isSecretRecursive();
            gui->hide();
        }
    } else {
        // A row comes back unless something else hides it now: its parameter made secret meanwhile, or a group
        // of it folded.
        for (const auto& [weak, wasHidden] : _imp->knobsVisibilityBeforeHideModif) {
            const KnobGuiPtr gui = weak.lock();
            if (gui && !wasHidden && !gui->isSecretRecursive()) gui->show(-1);
        }
    }
}

void DockablePanel::onManageUserParametersActionTriggered() {
    EffectInstance* effect = _imp->effect();
    const NodePtr node = effect ? effect->getNode() : nullptr;
    if (!node) return;
    if (node->isPyPlug()) {
        // A script or a quit may destroy the panel while the question waits: then nothing is converted or opened.
        const QPointer<DockablePanel> self = this;
        const StandardButtonEnum reply = Dialogs::questionDialog(
            QCoreApplication::translate("DockablePanel", "PyPlug").toStdString(),
            QCoreApplication::translate(
                "DockablePanel",
                "You are about to edit parameters of this node which will automatically convert this node as a Group. "
                "Are you sure you want to edit it?")
                .toStdString(),
            false, eStandardButtonYes | eStandardButtonNo, eStandardButtonNoButton);
        if (!self || reply != eStandardButtonYes) return;
        openPyPlugForEditing(node);
    }
    // The dialog goes with the panel when a script or a callback destroys the node while it waits.
    const QPointer<ManageUserParamsDialog> dialog = new ManageUserParamsDialog(this, this);
    dialog->exec();
    delete dialog.data();
}

void openPyPlugForEditing(const NodePtr& groupNode) {
    if (!groupNode) return;
    groupNode->setPyPlugEdited(true);
    // The project keeps the group as opened for editing.
    if (const AppInstancePtr app = groupNode->getApp()) app->triggerAutoSave();
    auto* group = dynamic_cast<NodeGroup*>(groupNode->getEffectInstance().get());
    if (!group) return;
    for (const NodePtr& inside : group->getNodes()) {
        const auto item = std::dynamic_pointer_cast<NodeGui>(inside->getNodeGui());
        if (DockablePanel* panel = item ? item->getSettingsPanel() : nullptr) panel->setEditable(true);
    }
    if (auto* graph = dynamic_cast<NodeGraph*>(group->getNodeGraph())) graph->viewport()->update();
}

void DockablePanel::onEnterInGroupClicked() {
    const NodePtr node = getPanelNode();
    auto* group = node ? dynamic_cast<NodeGroup*>(node->getEffectInstance().get()) : nullptr;
    auto* graph = group ? dynamic_cast<NodeGraph*>(group->getNodeGraph()) : nullptr;
    // A group whose graph or receiving pane is gone has nothing to show.
    if (!graph || !_imp->gui) return;
    TabWidget* pane = graph->getParentPane();
    bool shown = false;
    for (int i = 0; pane && i < pane->count() && !shown; ++i) shown = pane->tabAt(i) == graph;
    if (shown) {
        pane->setCurrentWidget(graph);
    } else {
        NodeGraph* last = _imp->gui->getLastSelectedGraph();
        pane = last ? last->getParentPane() : nullptr;
        if (!pane && !_imp->gui->getPanes().empty()) pane = _imp->gui->getPanes().front();
        if (!pane) return;
        pane->appendTab(graph, graph);
    }
    graph->frameNodesOnceSettled();
}

}  // namespace Ombrix
