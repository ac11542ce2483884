// How the multi-instance panel keeps its table, its selection, its mirrored parameters and the instances in step.

#include <QCheckBox>
#include <QCoreApplication>
#include <QUndoCommand>
#include <algorithm>
#include <set>
#include <utility>

#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "gui/filedialog/TableModel.h"
#include "gui/knobs/KnobParamCommands.h"
#include "gui/knobs/KnobSnapshot.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/roto/MultiInstancePanelPrivate.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

/// A parameter that the panel mirrors and links: the plug-in's, shared by the instances, shown.
bool isShared(const KnobI& knob) {
    return knob.isDeclaredByPlugin() && !knob.isInstanceSpecific() && !knob.getIsSecret();
}

bool sameValueKind(const KnobI* a, const KnobI* b) {
    return (dynamic_cast<const Knob<int>*>(a) && dynamic_cast<const Knob<int>*>(b)) ||
           (dynamic_cast<const Knob<bool>*>(a) && dynamic_cast<const Knob<bool>*>(b)) ||
           (dynamic_cast<const Knob<double>*>(a) && dynamic_cast<const Knob<double>*>(b)) ||
           (dynamic_cast<const Knob<std::string>*>(a) && dynamic_cast<const Knob<std::string>*>(b));
}

bool contains(const std::list<std::pair<Node*, bool>>& list, const Node* node) {
    return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry.first == node; });
}

/// A value typed in an instance's cell. The edit is made when the cell changes; the step keeps the parameter as it
/// was before and after, values, keys and all, and gives it the one or the other.
class InstanceCellEditCommand : public QUndoCommand {
public:
    InstanceCellEditCommand(const KnobIPtr& knob, KnobIPtr before, KnobIPtr after, const QString& text = QString())
        : _knob(knob), _before(std::move(before)), _after(std::move(after)) {
        setText(!text.isEmpty() ? text
                                : QCoreApplication::translate("MultiInstancePanel", "Edit %1")
                                      .arg(QString::fromStdString(knob->getLabel())));
    }

    void undo() override { apply(_before, _after); }
    void redo() override {
        if (std::exchange(_firstRedo, false)) return;
        apply(_after, _before);
    }

private:
    /// Gives the parameter `state`; keys set on it since the step left it as `left` (by a script, the curve editor)
    /// are another edit's and stay.
    void apply(const KnobIPtr& state, const KnobIPtr& left) {
        const KnobIPtr knob = _knob.lock();
        if (!knob || !state) return;
        giveBackKeepingKeysSince(knob, state, left, -1);
        if (KnobHolder* holder = knob->getHolder()) {
            const AppInstancePtr app = holder->getApp();
            const double time = app ? app->getTimeLine()->currentFrame() : 0.;
            holder->onKnobValueChanged_public(knob.get(), eValueChangedReasonUserEdited, time, ViewSpec(0), true);
            holder->incrHashAndEvaluate(true, true);
        }
    }

    KnobIWPtr _knob;
    KnobIPtr _before, _after;
    bool _firstRedo = true;
};

}  // namespace

// ---- Selection --------------------------------------------------------------------------------------------------

void MultiInstancePanel::onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    const std::list<std::pair<Node*, bool>> leaving = _imp->getNodesFromSelection(deselected.indexes());
    std::list<std::pair<Node*, bool>> coming = _imp->getNodesFromSelection(selected.indexes());
    // Disabled instances are not linked when their rows are selected...
    coming.remove_if([](const auto& entry) { return entry.first->isNodeDisabled(); });
    const int selectedRows = _imp->view ? _imp->view->selectionModel()->selectedRows(0).size() : 0;

    // ... but every instance that leaves the selection is unlinked, disabled or not: an instance disabled from its
    // row's box is still linked, and would otherwise follow the mirrors for good.
    std::size_t i = 0;
    std::list<std::pair<Node*, bool>> unlinked;
    for (const auto& entry : leaving) {
        if (!entry.second || contains(coming, entry.first)) continue;
        unlinked.push_back(entry);
    }
    for (const auto& entry : unlinked) {
        Node* node = entry.first;
        node->hideKeyframesFromTimeline(++i == unlinked.size());
        const EffectInstancePtr effect = node->getEffectInstance();
        if (effect) effect->beginChanges();
        for (const KnobIPtr& knob : node->getKnobs()) {
            if (!isShared(*knob)) continue;
            for (int d = 0; d < knob->getDimension(); ++d) {
                if (!knob->isSlave(d)) continue;
                knob->blockValueChanges();
                knob->unSlave(d, leaving.size() < 2);
                knob->unblockValueChanges();
            }
        }
        if (effect) effect->endChanges(false);
        if (auto* own = _imp->entryOf(node)) own->second = false;
    }

    const auto link = [&](Node* node, bool single, bool lastOfBatch) {
        if (isSettingsPanelVisible()) node->showKeyframesOnTimeline(lastOfBatch);
        for (const KnobIPtr& knob : node->getKnobs()) {
            if (!isShared(*knob)) continue;
            const KnobIPtr mirror = getKnobByName(knob->getName());
            if (!mirror) continue;
            if (single && !dynamic_cast<KnobButton*>(knob.get())) {
                // One row: the mirrors show this instance, which then follows them. A copy brings expressions over
                // but takes none away: one that an instance selected before gave the mirror would reach this one.
                mirror->clone(knob.get());
                for (int d = 0; d < mirror->getDimension() && d < knob->getDimension(); ++d) {
                    if (mirror->hasExpression(d) && !knob->hasExpression(d)) mirror->clearExpression(d, true);
                }
                knob->beginChanges();
                for (int d = 0; d < knob->getDimension(); ++d) knob->slaveTo(d, mirror, d, true);
                knob->endChanges();
            }
            mirror->setAllDimensionsEnabled(true);
            mirror->setDirty(!single);
        }
        if (auto* own = _imp->entryOf(node)) own->second = true;
    };
    i = 0;
    std::list<Node*> linking;
    for (const auto& entry : coming) {
        if (entry.second || contains(leaving, entry.first)) continue;
        linking.push_back(entry.first);
    }
    for (Node* node : linking) link(node, selectedRows <= 1, ++i == linking.size());

    if (selectedRows == 0) {
        // Nothing selected: the mirrors have nothing to edit.
        for (const KnobIPtr& knob : getKnobs()) {
            if (!knob->isDeclaredByPlugin() || knob->isInstanceSpecific()) continue;
            knob->setAllDimensionsEnabled(false);
            knob->setDirty(false);
        }
    } else if (selectedRows == 1 && linking.empty()) {
        // One row stays of several: it is linked as a single selection again, so that the mirrors show it and it
        // follows them.
        std::list<Node*> remaining;
        getSelectedInstances(&remaining);
        if (remaining.size() == 1 && !remaining.front()->isNodeDisabled()) {
            Node* node = remaining.front();
            for (const KnobIPtr& knob : node->getKnobs()) {
                if (!isShared(*knob)) continue;
                for (int d = 0; d < knob->getDimension(); ++d) {
                    if (knob->isSlave(d)) knob->unSlave(d, false);
                }
            }
            link(node, true, true);
        }
    }
    if (_imp->redrawOnSelectionChanged) {
        if (Gui* gui = getGui()) gui->redrawAllViewers();
    }
}

// ---- Cells and instance parameters ------------------------------------------------------------------------------

void MultiInstancePanel::onItemDataChanged(TableItem* item) {
    if (_imp->executingKnobValueChanged || !item) return;
    const QVariant value = item->data(Qt::DisplayRole);
    const int column = item->column();
    if (column == 0) return;
    const double time = _imp->currentFrame();
    const NodePtr node = _imp->getInstanceFromItem(item);
    if (!node) return;
    if (column == 1) {
        node->setLabel(value.toString().toStdString());
        return;
    }
    int dimension = -1;
    const KnobIPtr knob = knobForColumn(instanceColumnKnobs(*node), column, &dimension);
    if (!knob) return;
    const bool keyed = knob->isAnimationEnabled() && knob->isAnimated(dimension, ViewSpec::current());
    const KnobIPtr before = createDetachedCopyOfKnob(knob);
    const auto write = [&](auto* typed, const auto& converted) {
        if (keyed) {
            typed->setValueAtTime(time, converted, ViewSpec::all(), dimension);
        } else {
            typed->setValue(converted, ViewSpec::all(), dimension, true);
        }
    };
    if (auto* k = dynamic_cast<KnobInt*>(knob.get())) {
        write(k, value.toInt());
    } else if (auto* k = dynamic_cast<KnobBool*>(knob.get())) {
        write(k, value.toBool());
    } else if (auto* k = dynamic_cast<KnobDouble*>(knob.get())) {
        write(k, value.toDouble());
    } else if (auto* k = dynamic_cast<KnobColor*>(knob.get())) {
        write(k, value.toDouble());
    } else if (auto* k = dynamic_cast<KnobString*>(knob.get())) {
        write(k, value.toString().toStdString());
    }
    if (before) _imp->pushUndoCommand(new InstanceCellEditCommand(knob, before, createDetachedCopyOfKnob(knob)));
}

void MultiInstancePanel::onInstanceKnobValueChanged(ViewSpec, int dimension, int reason) {
    if (reason == eValueChangedReasonSlaveRefresh) return;
    auto* handler = qobject_cast<KnobSignalSlotHandler*>(sender());
    const KnobIPtr knob = handler ? handler->getKnob() : nullptr;
    if (!knob) return;
    // The instance's own switch shows in its row's box, whoever sets it (a reset, a script); of the other parameters
    // that the plug-in did not declare, none is shown.
    const auto disable = std::dynamic_pointer_cast<KnobBool>(knob);
    const bool isSwitch = !knob->isDeclaredByPlugin() && disable && knob->getName() == "disableNode";
    if (!knob->isDeclaredByPlugin() && !isSwitch) return;
    KnobHolder* holder = knob->getHolder();
    int row = 0;
    NodePtr target;
    for (const auto& entry : _imp->instances) {
        const NodePtr node = entry.first.lock();
        if (node && node->getEffectInstance().get() == holder) {
            target = node;
            break;
        }
        ++row;
    }
    if (!target) return;
    if (isSwitch) {
        if (auto* box = _imp->view ? qobject_cast<QCheckBox*>(_imp->view->cellWidget(row, 0)) : nullptr) {
            // Only the box: the selection stays as it is.
            const QSignalBlocker blocker(box);
            box->setChecked(!disable->getValue(0));
        }
        return;
    }
    if (knob->isInstanceSpecific()) {
        const std::vector<KnobIPtr> columns = instanceColumnKnobs(*target);
        const int first = firstColumnOf(columns, knob.get());
        if (first < 0 || !_imp->view) return;
        for (int i = 0; i < knob->getDimension(); ++i) {
            if (dimension != -1 && i != dimension) continue;
            TableItem* item = _imp->view->item(row, first + i);
            if (!item) continue;
            _imp->executingKnobValueChanged = true;
            if (auto* box = qobject_cast<AnimatedCheckBox*>(_imp->view->cellWidget(row, first + i))) {
                // A switch shows in its box alone: a text in its cell would be painted under it.
                const QSignalBlocker blocker(box);
                box->setChecked(MultiInstancePanelPrivate::cellValue(knob, i).toBool());
            } else {
                item->setData(Qt::DisplayRole, MultiInstancePanelPrivate::cellValue(knob, i));
            }
            _imp->executingKnobValueChanged = false;
        }
        return;
    }
    if (_imp->knobValueRecursion != 0) return;
    // The plug-in set a linked parameter: the mirror takes the value, and the link is made again.
    for (int j = 0; j < knob->getDimension(); ++j) {
        if (dimension != -1 && j != dimension) continue;
        const std::pair<int, KnobIPtr> master = knob->getMaster(j);
        if (!master.second) continue;
        ++_imp->knobValueRecursion;
        knob->unSlave(j, false);
        if (sameValueKind(knob.get(), master.second.get())) master.second->clone(knob.get());
        knob->slaveTo(j, master.second, master.first, true);
        --_imp->knobValueRecursion;
    }
}

void MultiInstancePanel::onInstanceKeyframesChanged() {
    auto* handler = qobject_cast<KnobSignalSlotHandler*>(sender());
    const KnobIPtr knob = handler ? handler->getKnob() : nullptr;
    auto* effect = knob ? dynamic_cast<EffectInstance*>(knob->getHolder()) : nullptr;
    const NodePtr node = effect ? effect->getNode() : NodePtr();
    if (!node || !node->getParentMultiInstance() || !node->areKeyframesVisibleOnTimeline()) return;
    // The marks put up for the former keys go, those of the keys it has now come.
    node->hideKeyframesFromTimeline(false);
    node->showKeyframesOnTimeline(true);
}

bool MultiInstancePanel::onKnobValueChanged(KnobI* knob, ValueChangedReasonEnum reason, double time, ViewSpec view,
                                            bool) {
    if (!knob) return false;
    if (!knob->isDeclaredByPlugin()) {
        if (knob->getName() == "disableNode") {
            if (auto* disabled = dynamic_cast<KnobBool*>(knob)) {
                if (const NodeGuiPtr gui = getMainInstanceGui()) gui->onDisabledKnobToggled(disabled->getValue(0, view));
                return true;
            }
        }
        return false;
    }
    if (reason != eValueChangedReasonUserEdited) return false;
    if (auto* button = dynamic_cast<KnobButton*>(knob)) {
        onButtonTriggered(button);
        return true;
    }
    bool linked = false;
    for (const auto& entry : _imp->instances) {
        const NodePtr node = entry.first.lock();
        if (!entry.second || !node) continue;
        linked = true;
        const KnobIPtr own = node->getKnobByName(knob->getName());
        if (!own || !sameValueKind(own.get(), knob)) continue;
        own->clone(knob);
        if (KnobHolder* holder = own->getHolder())
            holder->onKnobValueChanged_public(own.get(), eValueChangedReasonPluginEdited, time, view, true);
    }
    return linked;
}

void MultiInstancePanel::onButtonTriggered(KnobButton* button) {
    const double time = _imp->currentFrame();
    std::list<Node*> selected;
    getSelectedInstances(&selected);
    for (Node* node : selected) {
        const KnobIPtr own = node->getKnobByName(button->getName());
        const EffectInstancePtr effect = node->getEffectInstance();
        if (own && effect)
            effect->onKnobValueChanged_public(own.get(), eValueChangedReasonUserEdited, time, ViewSpec(0), true);
    }
}

// ---- Enabled boxes, reset, the settings panel -------------------------------------------------------------------

void MultiInstancePanel::onCheckBoxChecked(bool checked) {
    auto* box = qobject_cast<QCheckBox*>(sender());
    if (!box || !_imp->view) return;
    const int rows = _imp->view->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (_imp->view->cellWidget(row, 0) != box) continue;
        const NodePtr node = row < int(_imp->instances.size()) ? std::next(_imp->instances.begin(), row)->first.lock()
                                                                : NodePtr();
        if (node) {
            if (const auto disable = std::dynamic_pointer_cast<KnobBool>(node->getKnobByName("disableNode"))) {
                // A step of its own, as the switch in the instance's own panel makes: undo gives the instance its
                // former state, and its box follows.
                const KnobIPtr before = createDetachedCopyOfKnob(disable);
                disable->setValue(!checked, ViewSpec::all(), 0);
                if (before) {
                    _imp->pushUndoCommand(new InstanceCellEditCommand(
                        disable, before, createDetachedCopyOfKnob(disable),
                        QCoreApplication::translate("MultiInstancePanel", "Enable or disable %1")
                            .arg(QString::fromStdString(node->getLabel()))));
                }
            }
        }
        const int last = std::max(0, _imp->model->columnCount() - 1);
        const QItemSelection range(_imp->model->index(row, 0), _imp->model->index(row, last));
        const bool wasSelected = _imp->view->selectionModel()->isRowSelected(row, QModelIndex());
        _imp->view->selectionModel()->select(range, checked ? QItemSelectionModel::Select
                                                            : QItemSelectionModel::Clear);
        // A row selected while its instance was off was left out of the link, and selecting it again changes
        // nothing: switched on, it is linked as a row that has just been selected.
        if (checked && wasSelected) onSelectionChanged(range, QItemSelection());
        break;
    }
    if (const AppInstancePtr app = getApp()) app->redrawAllViewers();
}

void MultiInstancePanel::resetSelectedInstances() {
    std::list<Node*> selected;
    getSelectedInstances(&selected);
    clearSelection();
    resetInstances(selected);
}

void MultiInstancePanel::resetAllInstances() {
    clearSelection();
    std::list<Node*> all;
    for (const auto& entry : _imp->instances) {
        if (const NodePtr node = entry.first.lock()) all.push_back(node.get());
    }
    resetInstances(all);
}

void MultiInstancePanel::resetInstances(const std::list<Node*>& instances) {
    if (instances.empty()) return;
    const auto isReset = [](const KnobIPtr& knob) {
        return !dynamic_cast<KnobButton*>(knob.get()) && knob->getName() != "userTextArea" &&
               knob->getName() != "OmbrixOfxParamStringSublabelName";
    };
    // A reset takes what was tracked on the instances: the step keeps a copy of every parameter it resets, taken
    // before, so that undo gives the keys and values back.
    std::list<KnobIPtr> resetKnobs;
    for (Node* node : instances) {
        for (const KnobIPtr& knob : node->getKnobs())
            if (isReset(knob)) resetKnobs.push_back(knob);
    }
    auto* command = resetKnobs.empty() ? nullptr : new RestoreDefaultsCommand(false, resetKnobs, -1);
    for (Node* node : instances) {
        node->incrementKnobsAge();
        if (node->areKeyframesVisibleOnTimeline()) node->hideKeyframesFromTimeline(node == instances.back());
        for (const KnobIPtr& knob : node->getKnobs()) {
            if (!isReset(knob)) continue;
            knob->beginChanges();
            for (int d = 0; d < knob->getDimension(); ++d) knob->resetToDefaultValue(d);
            knob->endChanges();
        }
    }
    if (const EffectInstancePtr effect = instances.front()->getEffectInstance()) effect->incrHashAndEvaluate(true, true);
    if (const NodePtr main = getMainInstance()) {
        if (const AppInstancePtr app = main->getApp()) app->redrawAllViewers();
    }
    if (command) {
        command->setAlreadyDone();
        _imp->pushUndoCommand(command);
    }
}

void MultiInstancePanel::onSettingsPanelClosed(bool closed) {
    std::list<Node*> selected;
    getSelectedInstances(&selected);
    for (Node* node : selected) {
        const bool last = node == selected.back();
        if (closed) {
            node->hideKeyframesFromTimeline(last);
        } else {
            node->showKeyframesOnTimeline(last);
        }
    }
}

}  // namespace Ombrix
