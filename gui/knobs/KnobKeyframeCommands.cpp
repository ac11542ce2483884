#include "gui/knobs/KnobKeyframeCommands.h"

#include <QCoreApplication>
#include <utility>

#include "engine/animation/Curve.h"
#include "engine/animation/KeyList.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiPrivate.h"
#include "gui/knobs/KnobSnapshot.h"

namespace Ombrix {

AddKnobKeysCommand::AddKnobKeysCommand(const KnobGuiPtr& knob, KnobKeysByDimension keys,
                                       KnobKeysByDimension replaced, QUndoCommand* parent)
    : QUndoCommand(parent), _knob(knob), _keys(std::move(keys)), _replaced(std::move(replaced)) {
    if (const KnobIPtr param = knob ? knob->getKnob() : KnobIPtr()) noteWhatTheKeysReplace(*param, false);
    setText(QCoreApplication::translate("AddKnobKeysCommand", "Add keyframe(s)"));
}

void AddKnobKeysCommand::noteWhatTheKeysReplace(const KnobI& knob, bool replaced) {
    _unkeyed.clear();
    if (replaced) _replaced.clear();
    for (const auto& [dimension, keys] : _keys) {
        const CurvePtr curve = shownCurveOf(knob, dimension, false);
        if (!curve || curve->getKeyFramesCount() == 0) _unkeyed.insert(dimension);
        if (!replaced) continue;
        // Those that the editors show, with the keys that wait there for a render to end.
        const CurvePtr shown = shownCurveOf(knob, dimension, true);
        KeyFrame old;
        for (const KeyFrame& key : keys) {
            if (shown && shown->getKeyFrameWithTime(key.getTime(), &old)) _replaced[dimension].push_back(old);
        }
    }
}

void AddKnobKeysCommand::redo() {
    _knob.restoreScope();
    const KnobGuiPtr gui = _knob.lock();
    if (!gui) return;
    // Redone after its undo, the keys replace what the parameter holds at their frames now, set meanwhile by a
    // script perhaps: the next undo gives that back.
    const KnobIPtr knob = gui->getKnob();
    if (std::exchange(_addedOnce, true) && knob) noteWhatTheKeysReplace(*knob, true);
    for (const auto& [dimension, keys] : _keys) gui->setKeyframes(keys, dimension, ViewSpec::all());
}

void AddKnobKeysCommand::undo() {
    _knob.restoreScope();
    const KnobGuiPtr gui = _knob.lock();
    if (!gui) return;
    for (const auto& [dimension, keys] : _keys) {
        const auto replaced = _replaced.find(dimension);
        std::vector<KeyFrame> added;
        for (const KeyFrame& key : keys) {
            const bool wasThere = replaced != _replaced.end() &&
                                  std::any_of(replaced->second.begin(), replaced->second.end(),
                                              [&](const KeyFrame& old) { return old.getTime() == key.getTime(); });
            if (!wasThere) added.push_back(key);
        }
        if (!added.empty()) gui->removeKeyframes(added, dimension, ViewSpec::all(), !_unkeyed.count(dimension));
        if (replaced != _replaced.end() && !replaced->second.empty()) {
            gui->setKeyframes(replaced->second, dimension, ViewSpec::all());
        }
    }
}

RemoveKnobKeysCommand::RemoveKnobKeysCommand(const KnobGuiPtr& knob, KnobKeysByDimension keys, QUndoCommand* parent)
    : QUndoCommand(parent), _knob(knob), _keys(std::move(keys)), _firstKeys(_keys) {
    setText(QCoreApplication::translate("RemoveKnobKeysCommand", "Remove keyframe(s)"));
}

void RemoveKnobKeysCommand::redo() {
    _knob.restoreScope();
    const KnobGuiPtr gui = _knob.lock();
    if (!gui) return;
    // Redone after its undo: the keys at those times may have been set, changed or removed meanwhile (a script, the
    // curve editor's own history); those the parameter shows now are the ones to take and to give back.
    if (const KnobIPtr knob = gui->getKnob(); _removedOnce && knob) {
        for (auto& [dimension, keys] : _keys) {
            keys.clear();
            const CurvePtr shown = shownCurveOf(*knob, dimension, false);
            KeyFrame now;
            for (const KeyFrame& first : _firstKeys[dimension]) {
                if (shown && shown->getKeyFrameWithTime(first.getTime(), &now)) keys.push_back(now);
            }
        }
    }
    for (const auto& [dimension, keys] : _keys) {
        if (!keys.empty()) gui->removeKeyframes(keys, dimension, ViewSpec::all());
    }
    const KnobIPtr knob = gui->getKnob();
    if (!knob) return;
    if (!std::exchange(_removedOnce, true)) {
        noteWhatWasLeft(knob);
        return;
    }
    if (!_removed) return;
    for (const auto& [dimension, keys] : _keys) {
        // Other keys taken (set since by a script) leave the value that their own removal left.
        const CurvePtr curve = knob->getCurve(ViewSpec(0), dimension, true);
        if (!keys.empty() && KeyList::sameKeys(keys, _firstKeys[dimension]) && (!curve || !curve->isAnimated())) {
            knob->cloneAndUpdateGui(_removed.get(), dimension, dimension);
            gui->updateGUI(dimension);
        }
    }
}

void RemoveKnobKeysCommand::noteWhatWasLeft(const KnobIPtr& knob) {
    const KnobHolder* holder = knob ? knob->getHolder() : nullptr;
    if (_removed || !knob || (holder && !holder->isSetValueCurrentlyPossible())) return;
    _removed = createDetachedCopyOfKnob(knob);
}

void RemoveKnobKeysCommand::undo() {
    _knob.restoreScope();
    const KnobGuiPtr gui = _knob.lock();
    if (!gui) return;
    // A first removal made while a render held the node has reached the parameter by now, unless one holds it still.
    noteWhatWasLeft(gui->getKnob());
    for (const auto& [dimension, keys] : _keys) {
        if (!keys.empty()) gui->setKeyframes(keys, dimension, ViewSpec::all());
    }
}

void ItemsScopedCommand::redo() {
    _scope.restore();
    // The instances of a multi-instance panel took the panel's keys whole, over their own: each is given back its
    // own state at the undo, as it was before the step ran (again).
    const bool instances = _scope.forInstances();
    if (instances && _redoneOnce) _scope.retakeItems();
    QUndoCommand::redo();
    if (instances) _scope.noteWhatWasLeft();
    _redoneOnce = true;
    if (childCount() > 0) setText(child(0)->text());
}

void ItemsScopedCommand::undo() {
    _scope.restore();
    const bool instances = _scope.forInstances();
    if (instances) _scope.noteWhatItemsHold();
    QUndoCommand::undo();
    if (instances) _scope.restoreItems(-1);
    if (childCount() > 0) setText(child(0)->text());
}

}  // namespace Ombrix
