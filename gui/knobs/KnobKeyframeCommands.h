#pragma once

#include <QUndoCommand>
#include <map>
#include <set>
#include <vector>

#include "engine/animation/KeyFrame.h"
#include "gui/GuiFwd.h"
#include "gui/knobs/KnobGuiRef.h"

namespace Ombrix {

/// Keyframes of one parameter, by dimension.
using KnobKeysByDimension = std::map<int, std::vector<KeyFrame>>;

/// Adds keyframes to a parameter through its widget. Where a dimension already had a key at one of the times,
/// undo puts that key back as it was rather than remove it; a dimension that had no key gets back the value it held.
class AddKnobKeysCommand : public QUndoCommand {
public:
    /// `replaced` holds the keys that the new ones replace, by dimension. Made before the keys are added.
    AddKnobKeysCommand(const KnobGuiPtr& knob, KnobKeysByDimension keys, KnobKeysByDimension replaced,
                       QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    /// Takes `_unkeyed` from the keys that the parameter shows now, and with `replaced` also `_replaced`.
    void noteWhatTheKeysReplace(const KnobI& knob, bool replaced);

    KnobGuiRef _knob;
    KnobKeysByDimension _keys;
    KnobKeysByDimension _replaced;
    /// The dimensions that had no key: undo leaves them their value, which the keys may not hold (an expression's).
    std::set<int> _unkeyed;
    bool _addedOnce = false;
};

/// Removes keyframes of a parameter through its widget; undo puts them back with their values, derivatives and
/// interpolations.
class RemoveKnobKeysCommand : public QUndoCommand {
public:
    RemoveKnobKeysCommand(const KnobGuiPtr& knob, KnobKeysByDimension keys, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    /// Takes `_removed`, once the removal has reached the parameter: while a render holds the node, the parameter
    /// still has the keys, which the copy would bring back on every later redo.
    void noteWhatWasLeft(const KnobIPtr& knob);

    KnobGuiRef _knob;
    KnobKeysByDimension _keys;
    /// The keys as the first removal took them, by dimension: a redo after an undo removes the keys at their times
    /// as they are by then, which the next undo puts back.
    KnobKeysByDimension _firstKeys;
    bool _removedOnce = false;
    /// The parameter as the first removal left it: a dimension whose last key went kept the value of the frame shown
    /// then, which a later redo gives it back whatever frame is shown by then, while it takes the same keys.
    KnobIPtr _removed;
};

/// The step of its one child, made for the items that a roto node's shape parameter stood for then: its undo and
/// redo select them again first, so that the parameter edits those items rather than the ones selected by then.
class ItemsScopedCommand : public QUndoCommand {
public:
    explicit ItemsScopedCommand(KnobItemsScope scope) : _scope(std::move(scope)) {}
    void redo() override;
    void undo() override;

private:
    KnobItemsScope _scope;
    bool _redoneOnce = false;
};

}  // namespace Ombrix
