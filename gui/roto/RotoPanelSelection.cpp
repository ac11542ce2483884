// The roto panel's selection, kept the same in the tree and in the context, and the keyframes of the selected shapes:
// the keyframe bar and the marks on the time line.

#include <algorithm>
#include <cmath>

#include "engine/app/AppInstance.h"
#include "engine/base/math/Saturate.h"
#include "engine/node/Node.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/roto/RotoPanelPrivate.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/widgets/SpinBox.h"

namespace Ombrix {

namespace {

constexpr auto kPanel = RotoItem::eSelectionReasonPanel;

/// The time line's frames of `times`: truncated toward zero, and past the frame numbers the first or last of them.
std::list<int> framesOf(const std::set<double>& times) {
    std::list<int> frames;
    for (double t : times) frames.push_back(saturateToInt(t));
    return frames;
}

template <typename T>
bool contains(const std::list<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

RotoKeyframeBarState rotoKeyframeBarState(const std::set<double>& times, double time) {
    RotoKeyframeBarState state;
    if (times.empty()) return state;
    const auto next = times.lower_bound(time);
    const int n = int(times.size());
    if (next == times.end()) return {double(n), 1};
    const int k = int(std::distance(times.begin(), next));
    if (*next == time) return {double(k + 1), 2};
    if (k == 0) return {1., 1};
    const double before = *std::prev(next);
    return {k + (time - before) / (*next - before), 1};
}

// ---- Keyframe marks ---------------------------------------------------------------------------------------------

void RotoPanelPrivate::setVisibleItemKeyframes(const std::set<double>& times, bool visible, bool emitSignal) {
    const AppInstancePtr instance = app();
    if (!instance) return;
    const std::list<int> frames = framesOf(times);
    if (visible) {
        instance->addMultipleKeyframeIndicatorsAdded(frames, emitSignal);
    } else {
        instance->removeMultipleKeyframeIndicator(frames, emitSignal);
    }
}

void RotoPanelPrivate::setVisibleBatch(const std::list<std::set<double>>& sets, bool visible) {
    // Every set is shown or hidden on its own, as many times as it was; only the last one redraws the time line.
    std::size_t i = 0;
    for (const std::set<double>& times : sets) setVisibleItemKeyframes(times, visible, ++i == sets.size());
}

void RotoPanelPrivate::releaseSelectedKeyframes() {
    std::list<std::set<double>> hidden;
    for (const RotoItemPtr& item : selectedItems) {
        if (const auto bezier = std::dynamic_pointer_cast<Bezier>(item)) connectShapeKeyframes(bezier, false);
        const auto entry = keyframeTable.find(item);
        if (entry == keyframeTable.end() || !entry->second.shownOnTimeline) continue;
        hidden.push_back(entry->second.times);
        entry->second.shownOnTimeline = false;
    }
    setVisibleBatch(hidden, false);
}

ItemKeyframes* RotoPanelPrivate::refreshKeyframeEntry(const RotoItemPtr& item) {
    const auto bezier = std::dynamic_pointer_cast<Bezier>(item);
    if (!bezier) {
        const auto it = keyframeTable.find(item);
        return it == keyframeTable.end() ? nullptr : &it->second;
    }
    // A shape keyed while it was not selected told nobody: its times are read again whenever it is selected.
    ItemKeyframes& entry = keyframeTable[item];
    entry.times.clear();
    bezier->getKeyframeTimes(&entry.times);
    return &entry;
}

void RotoPanelPrivate::setItemKey(const RotoItemPtr& item, double time) {
    const auto it = keyframeTable.find(item);
    if (it == keyframeTable.end()) {
        keyframeTable[item].times.insert(time);
        return;
    }
    if (!it->second.times.insert(time).second) return;
    if (it->second.shownOnTimeline) {
        if (const AppInstancePtr instance = app()) instance->addKeyframeIndicator(saturateToInt(time));
    }
}

void RotoPanelPrivate::removeItemKey(const RotoItemPtr& item, double time) {
    const auto it = keyframeTable.find(item);
    if (it == keyframeTable.end() || !it->second.times.erase(time)) return;
    if (it->second.shownOnTimeline) {
        if (const AppInstancePtr instance = app()) instance->removeKeyFrameIndicator(saturateToInt(time));
    }
}

void RotoPanelPrivate::removeItemAnimation(const RotoItemPtr& item) {
    const auto it = keyframeTable.find(item);
    if (it == keyframeTable.end()) return;
    const std::list<int> frames = framesOf(it->second.times);
    it->second.times.clear();
    if (it->second.shownOnTimeline) {
        if (const AppInstancePtr instance = app()) instance->removeMultipleKeyframeIndicator(frames, true);
    }
}

bool RotoPanelPrivate::itemHasKey(const RotoItemPtr& item, double time) const {
    const auto it = keyframeTable.find(item);
    return it != keyframeTable.end() && it->second.times.count(time);
}

// ---- The keyframe bar -------------------------------------------------------------------------------------------

void RotoPanelPrivate::setKeyframeBarEnabled(bool enabled) {
    QWidget* const widgets[] = {keyframeLabel,      currentKeyframeSpin, ofLabel,
                                keyframeCountSpin,  prevKeyframeButton,  nextKeyframeButton,
                                addKeyframeButton,  removeKeyframeButton, removeAnimationButton};
    for (QWidget* widget : widgets) widget->setEnabled(enabled);
}

void RotoPanelPrivate::updateSplinesInfoGUI(double time) {
    std::set<double> times;
    for (const RotoItemPtr& item : selectedItems) {
        if (const auto bezier = std::dynamic_pointer_cast<Bezier>(item)) bezier->getKeyframeTimes(&times);
    }
    keyframeCountSpin->setValue(int(times.size()));
    const RotoKeyframeBarState state = rotoKeyframeBarState(times, time);
    // Between two keys the box shows two decimals: all the digits of a long fraction would widen it past the
    // buttons beside it. A position just short of a key stays short of its number, one just past a key stays past
    // it: between two keys only the keys themselves show their numbers.
    double shown = std::round(state.position * 100.) / 100.;
    if (state.look == 1 && shown > state.position && shown == std::ceil(state.position)) shown -= 0.01;
    if (state.look == 1 && shown < state.position && shown == std::floor(state.position)) shown += 0.01;
    currentKeyframeSpin->setValue(shown);
    currentKeyframeSpin->setAnimation(state.look);
}

void RotoPanel::onTimeChanged(SequenceTime time, int) {
    _imp->updateSplinesInfoGUI(time);
    _imp->refreshAnimatedColumns(time);
}

void RotoPanel::onGoToPrevKeyframeButtonClicked() {
    if (_imp->context) _imp->context->goToPreviousKeyframe();
}

void RotoPanel::onGoToNextKeyframeButtonClicked() {
    if (_imp->context) _imp->context->goToNextKeyframe();
}

void RotoPanel::onAddKeyframeButtonClicked() {
    if (_imp->context) {
        pushUndoCommand(new ShapeKeyframesUndoCommand(this, ShapeKeyframesUndoCommand::eEditAddKeyframe));
    }
}

void RotoPanel::onRemoveKeyframeButtonClicked() {
    if (_imp->context) {
        pushUndoCommand(new ShapeKeyframesUndoCommand(this, ShapeKeyframesUndoCommand::eEditRemoveKeyframe));
    }
}

void RotoPanel::onRemoveAnimationButtonClicked() {
    if (_imp->context) {
        pushUndoCommand(new ShapeKeyframesUndoCommand(this, ShapeKeyframesUndoCommand::eEditRemoveAnimation));
    }
}

// ---- Notifications of the selected shapes -----------------------------------------------------------------------

void RotoPanelPrivate::connectShapeKeyframes(const BezierPtr& bezier, bool connect) {
    Bezier* raw = bezier.get();
    if (connect) {
        QObject::connect(raw, &Bezier::keyframeSet, panel, &RotoPanel::onSelectedBezierKeyframeSet,
                         Qt::UniqueConnection);
        QObject::connect(raw, &Bezier::keyframeRemoved, panel, &RotoPanel::onSelectedBezierKeyframeRemoved,
                         Qt::UniqueConnection);
        QObject::connect(raw, &Bezier::animationRemoved, panel, &RotoPanel::onSelectedBezierAnimationRemoved,
                         Qt::UniqueConnection);
        QObject::connect(raw, &Bezier::aboutToClone, panel, &RotoPanel::onSelectedBezierAboutToClone,
                         Qt::UniqueConnection);
        QObject::connect(raw, &Bezier::cloned, panel, &RotoPanel::onSelectedBezierCloned, Qt::UniqueConnection);
    } else {
        QObject::disconnect(raw, nullptr, panel, nullptr);
        // The drawable notifications of its row stay.
        if (panel->getTreeItemForRotoItem(bezier)) {
            QObject::connect(raw, &RotoDrawableItem::invertedStateChanged, panel,
                             &RotoPanel::onRotoItemInvertedStateChanged, Qt::UniqueConnection);
            QObject::connect(raw, &RotoDrawableItem::shapeColorChanged, panel,
                             &RotoPanel::onRotoItemShapeColorChanged, Qt::UniqueConnection);
            QObject::connect(raw, &RotoDrawableItem::overlayColorChanged, panel,
                             &RotoPanel::onRotoItemOverlayColorChanged, Qt::UniqueConnection);
            QObject::connect(raw, &RotoDrawableItem::compositingOperatorChanged, panel,
                             &RotoPanel::onRotoItemCompOperatorChanged, Qt::UniqueConnection);
        }
    }
}

namespace {

BezierPtr senderShape(QObject* sender) {
    auto* bezier = qobject_cast<Bezier*>(sender);
    return bezier ? std::static_pointer_cast<Bezier>(bezier->shared_from_this()) : BezierPtr();
}

}  // namespace

// The bar reads the keys at the time line's frame, wherever the key that changed lies: a key moved from the curve
// editor to another frame must not make the bar read the position of that other frame.
void RotoPanel::onSelectedBezierKeyframeSet(double time) {
    _imp->updateSplinesInfoGUI(_imp->currentTime());
    if (const BezierPtr shape = senderShape(sender())) _imp->setItemKey(shape, time);
}

void RotoPanel::onSelectedBezierKeyframeRemoved(double time) {
    _imp->updateSplinesInfoGUI(_imp->currentTime());
    if (const BezierPtr shape = senderShape(sender())) _imp->removeItemKey(shape, time);
}

void RotoPanel::onSelectedBezierAnimationRemoved() {
    _imp->updateSplinesInfoGUI(_imp->currentTime());
    if (const BezierPtr shape = senderShape(sender())) _imp->removeItemAnimation(shape);
}

void RotoPanel::onSelectedBezierAboutToClone() {
    const BezierPtr shape = senderShape(sender());
    const auto it = shape ? _imp->keyframeTable.find(shape) : _imp->keyframeTable.end();
    if (it != _imp->keyframeTable.end() && it->second.shownOnTimeline)
        _imp->setVisibleItemKeyframes(it->second.times, false, true);
}

void RotoPanel::onSelectedBezierCloned() {
    // A copy taken back (an undo of an edit in the viewer) may bring other keys.
    _imp->updateSplinesInfoGUI(_imp->currentTime());
    const BezierPtr shape = senderShape(sender());
    const auto it = shape ? _imp->keyframeTable.find(shape) : _imp->keyframeTable.end();
    if (it == _imp->keyframeTable.end()) return;
    it->second.times.clear();
    shape->getKeyframeTimes(&it->second.times);
    if (it->second.shownOnTimeline) _imp->setVisibleItemKeyframes(it->second.times, true, true);
}

// ---- Selection from the context ---------------------------------------------------------------------------------

void RotoPanel::onSelectionChanged(int reason) {
    if (reason == kPanel) return;
    onSelectionChangedInternal();

    const QSignalBlocker blocker(_imp->tree);
    _imp->tree->clearSelection();
    for (const RotoItemPtr& item : _imp->selectedItems) {
        // An item without a row (put into a layer behind the panel's back) stays in the panel's copy of the
        // selection, so that its keyframe marks go with it when it leaves the selection; the rows after it are
        // marked all the same.
        QTreeWidgetItem* row = getTreeItemForRotoItem(item);
        if (row && row->treeWidget()) row->setSelected(true);
    }
}

void RotoPanel::onSelectionChangedInternal() {
    _imp->releaseSelectedKeyframes();
    _imp->selectedItems.clear();

    int counted = 0;
    std::list<std::set<double>> shown;
    if (_imp->context) {
        for (const RotoItemPtr& item : _imp->context->getSelectedItems()) {
            _imp->selectedItems.push_back(item);
            if (const auto bezier = std::dynamic_pointer_cast<Bezier>(item)) {
                _imp->connectShapeKeyframes(bezier, true);
                ++counted;
            } else if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item)) {
                if (!layer->getItems().empty()) ++counted;
            }
            if (!_imp->panelOpen) continue;
            if (ItemKeyframes* entry = _imp->refreshKeyframeEntry(item)) {
                shown.push_back(entry->times);
                entry->shownOnTimeline = true;
            }
        }
    }
    _imp->setVisibleBatch(shown, true);
    _imp->setKeyframeBarEnabled(counted > 0);
    _imp->updateSplinesInfoGUI(_imp->currentTime());
}

// ---- Selection from the tree ------------------------------------------------------------------------------------

void RotoPanelPrivate::insertSelectionRecursively(const RotoLayerPtr& layer) {
    for (const RotoItemPtr& child : layer->getItems()) {
        const auto childLayer = std::dynamic_pointer_cast<RotoLayer>(child);
        if (!contains(selectedItems, child)) {
            context->select(child, kPanel);
            selectedItems.push_back(child);
        }
        // The keyframe bar counts the keys of the shapes inside the layer: their changes reach it too. Their keys
        // stay off the time line, which shows only those of the rows selected.
        if (const auto bezier = std::dynamic_pointer_cast<Bezier>(child)) connectShapeKeyframes(bezier, true);
        if (childLayer) insertSelectionRecursively(childLayer);
    }
}

void RotoPanel::onItemSelectionChanged() {
    if (!_imp->context) return;
    _imp->releaseSelectedKeyframes();
    _imp->context->deselect(_imp->selectedItems, kPanel);
    _imp->selectedItems.clear();

    const NodeGuiPtr gui = getNode();
    const NodePtr node = gui ? gui->getNode() : NodePtr();
    if (node && node->getMasterNode()) {
        // The items of a node whose parameters follow another node's are not picked from here.
        _imp->tree->selectionModel()->clear();
        return;
    }

    int counted = 0;
    std::list<std::set<double>> shown;
    for (QTreeWidgetItem* row : _imp->tree->selectedItems()) {
        const RotoItemPtr item = getRotoItemForTreeItem(row);
        if (!item) continue;
        if (const auto bezier = std::dynamic_pointer_cast<Bezier>(item)) {
            if (!contains(_imp->selectedItems, item)) {
                _imp->selectedItems.push_back(item);
                ++counted;
            }
            // Its keyframes reach the bar and the time line while it stays selected, as from the viewer.
            _imp->connectShapeKeyframes(bezier, true);
        } else if (std::dynamic_pointer_cast<RotoStrokeItem>(item)) {
            if (!contains(_imp->selectedItems, item)) _imp->selectedItems.push_back(item);
        } else if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item)) {
            if (!layer->getItems().empty()) ++counted;
            if (!contains(_imp->selectedItems, item)) _imp->selectedItems.push_back(item);
            _imp->insertSelectionRecursively(layer);
        }
        if (!_imp->panelOpen) continue;
        if (ItemKeyframes* entry = _imp->refreshKeyframeEntry(item)) {
            if (entry->shownOnTimeline) continue;
            shown.push_back(entry->times);
            entry->shownOnTimeline = true;
        }
    }
    _imp->setVisibleBatch(shown, true);
    _imp->context->select(_imp->selectedItems, kPanel);
    _imp->setKeyframeBarEnabled(counted > 0);
    _imp->updateSplinesInfoGUI(_imp->currentTime());
}

// ---- The settings panel opens and closes ------------------------------------------------------------------------

void RotoPanel::onSettingsPanelClosed(bool closed) {
    _imp->panelOpen = !closed;
    std::list<std::set<double>> sets;
    if (closed) {
        // Each shape takes back exactly the marks that it put, even when two shapes share their times; a selected
        // shape without a row (one that a script selected out of the tree) too.
        for (auto& entry : _imp->keyframeTable) {
            if (!entry.second.shownOnTimeline) continue;
            entry.second.shownOnTimeline = false;
            sets.push_back(entry.second.times);
        }
        _imp->setVisibleBatch(sets, false);
        _imp->keyframeTable.clear();
        return;
    }
    for (const TreeItemLink& link : _imp->itemLinks) {
        const auto bezier = std::dynamic_pointer_cast<Bezier>(link.rotoItem);
        if (!bezier) continue;
        ItemKeyframes& entry = _imp->keyframeTable[link.rotoItem];
        entry.times.clear();
        bezier->getKeyframeTimes(&entry.times);
        if (!contains(_imp->selectedItems, link.rotoItem) || entry.shownOnTimeline) continue;
        entry.shownOnTimeline = true;
        sets.push_back(entry.times);
    }
    _imp->setVisibleBatch(sets, true);
}

}  // namespace Ombrix
