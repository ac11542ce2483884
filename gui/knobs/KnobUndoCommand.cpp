#include "gui/knobs/KnobUndoCommand.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <type_traits>
#include <utility>

#include "engine/animation/Curve.h"
#include "engine/animation/StringAnimationManager.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobScriptOwner.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/serialization/KnobSerialization.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveWidget.h"
#include "gui/knobs/KnobGuiPrivate.h"
#include "gui/knobs/KnobSnapshot.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

template <typename T>
T fromVariant(const QVariant& value);
template <>
int fromVariant<int>(const QVariant& value) {
    return value.toInt();
}
template <>
double fromVariant<double>(const QVariant& value) {
    return value.toDouble();
}
template <>
bool fromVariant<bool>(const QVariant& value) {
    return value.toBool();
}
template <>
std::string fromVariant<std::string>(const QVariant& value) {
    return value.toString().toStdString();
}

template <typename T>
QVariant toVariant(const T& value) {
    return QVariant(value);
}
template <>
QVariant toVariant<std::string>(const std::string& value) {
    return QVariant(QString::fromStdString(value));
}

template <typename T>
T fromNumber(double value) {
    if constexpr (std::is_same_v<T, int>) {
        if (!(value == value)) return 0;
        return int(std::trunc(
            std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()))));
    } else if constexpr (std::is_same_v<T, bool>) {
        return value < 0 || value > 0;
    } else {
        return value;
    }
}

/// The frame that an edit made now keys: the time line's.
double editFrame(const KnobI& knob) {
    const KnobHolder* holder = knob.getHolder();
    return holder && holder->hasApplication() ? holder->getTimelineFrame() : 0.;
}

bool isViewerInterfaceKnob(const KnobIPtr& knob) {
    const KnobHolder* holder = knob->getHolder();
    return holder && holder->isInViewerUIKnob(knob);
}

/// What a value command edits, and why: the edit of a viewer tool bar's parameter is the program's, any other the
/// user's. False when the widget or its parameter is gone.
struct EditTarget {
    KnobGuiPtr gui;
    KnobIPtr knob;
    bool viewerInterface = false;
    ValueChangedReasonEnum reason = eValueChangedReasonUserEdited;
};

bool editTargetOf(const KnobGuiRef& widget, EditTarget* target) {
    widget.restoreScope();
    target->gui = widget.lock();
    target->knob = target->gui ? target->gui->getKnob() : KnobIPtr();
    if (!target->knob) return false;
    target->viewerInterface = isViewerInterfaceKnob(target->knob);
    target->reason = target->viewerInterface ? eValueChangedReasonOmbrixGuiEdited : eValueChangedReasonUserEdited;
    return true;
}

/// Over an edit of `count` dimensions, the parameter tells its listeners once, with the last one.
void tellOnLastDimension(KnobI& knob, std::size_t i, std::size_t count) {
    if (count >= 2 && i == 0) knob.blockValueChanges();
    if (count >= 2 && i == count - 1) knob.unblockValueChanges();
}

/// Whether the dimension has a key at `time`; copies it to `key`. The keys are those the editors show: while a render
/// holds the node, its own curve lacks the edits made meanwhile.
bool keyAt(const KnobI& knob, int dimension, double time, KeyFrame* key) {
    const CurvePtr curve = shownCurveOf(knob, dimension, false);
    return curve && curve->getKeyFrameWithTime(time, key);
}

/// Whether an edit of the dimension at a frame keys it: it shows keys, and has a time line to key them at.
bool isAnimated(const KnobI& knob, int dimension) {
    const KnobHolder* holder = knob.getHolder();
    if (!holder || !holder->hasApplication() || !knob.isAnimationEnabled()) return false;
    const CurvePtr curve = shownCurveOf(knob, dimension, false);
    return curve && curve->getKeyFramesCount() > 0;
}

/// After keys changed under the curve editor: its curves follow (through the widget's signal), and the box and
/// tangents of its selected keys are worked out again.
void refreshCurveEditor(KnobGui& gui) {
    Q_EMIT gui.refreshCurveEditor();
    Gui* window = gui.getGui();
    auto* editor = window ? dynamic_cast<CurveEditor*>(window->getCurveEditor()) : nullptr;
    if (CurveWidget* curves = editor ? editor->getCurveWidget() : nullptr) curves->refreshSelectedKeysAndUpdate();
}

}  // namespace

template <typename T>
bool storesWhatItShows(const Knob<T>& knob, int dimension) {
    const KnobHolder* holder = knob.getHolder();
    if (holder && !holder->isSetValueCurrentlyPossible()) return false;
    return knob.getValue(dimension, ViewSpec::current(), false) == knob.getRawValue(dimension);
}

template bool storesWhatItShows(const Knob<int>&, int);
template bool storesWhatItShows(const Knob<double>&, int);
template bool storesWhatItShows(const Knob<bool>&, int);
template bool storesWhatItShows(const Knob<std::string>&, int);

template <typename T>
T valueUnderExpression(const Knob<T>& knob, int dimension, double time) {
    // As stored, past the bounds if a script or a file put it there: undo gives it back whole. While a render holds
    // sets back, the value is the one that the last of them left.
    const ShownValuesScope shown;
    if (!knob.hasExpression(dimension)) return knob.getValueAtTime(time, dimension, ViewSpec::current(), false);
    if constexpr (std::is_same_v<T, std::string>) {
        return knob.getRawValue(dimension);  // text has no number to read from a curve
    } else {
        return fromNumber<T>(knob.getRawCurveValueAt(time, ViewSpec::current(), dimension));
    }
}

template int valueUnderExpression(const Knob<int>&, int, double);
template double valueUnderExpression(const Knob<double>&, int, double);
template bool valueUnderExpression(const Knob<bool>&, int, double);
template std::string valueUnderExpression(const Knob<std::string>&, int, double);

template <typename T>
int setValueThroughGui(KnobGui& gui, int dimension, const T& value, KeyFrame* key, bool refreshGui,
                       ValueChangedReasonEnum reason) {
    int result = eSetValueResultUnchanged;
    if (const auto knob = std::dynamic_pointer_cast<Knob<T>>(gui.getKnob())) {
        result = knob->setValue(value, ViewSpec(knob->getCurrentView()), dimension, reason, key, false);
        if (reason == eValueChangedReasonUserEdited &&
            (result == eSetValueResultKeyframeChanged || result == eSetValueResultKeyframeCreated)) {
            if (result == eSetValueResultKeyframeCreated && key) gui.setKeyframeMarkerOnTimeline(key->getTime());
            Q_EMIT gui.keyFrameSet();
        }
    }
    if (refreshGui) gui.updateGUI(dimension);
    return result;
}

template <typename T>
int setValueAtTimeThroughGui(KnobGui& gui, int dimension, const T& value, double time, ViewSpec view, KeyFrame* key,
                             bool refreshGui, ValueChangedReasonEnum reason) {
    int result = eSetValueResultUnchanged;
    if (const auto knob = std::dynamic_pointer_cast<Knob<T>>(gui.getKnob())) {
        result = knob->setValueAtTime(time, value, view, dimension, reason, key, false);
        if (reason == eValueChangedReasonUserEdited) gui.setKeyframeMarkerOnTimeline(time);
    }
    if (refreshGui) gui.updateGUI(dimension);
    return result;
}

#define OMBRIX_INSTANTIATE_SETTERS(T)                                                                              \
    template int setValueThroughGui<T>(KnobGui&, int, const T&, KeyFrame*, bool, ValueChangedReasonEnum);          \
    template int setValueAtTimeThroughGui<T>(KnobGui&, int, const T&, double, ViewSpec, KeyFrame*, bool,           \
                                             ValueChangedReasonEnum);
OMBRIX_INSTANTIATE_SETTERS(int)
OMBRIX_INSTANTIATE_SETTERS(double)
OMBRIX_INSTANTIATE_SETTERS(bool)
OMBRIX_INSTANTIATE_SETTERS(std::string)
#undef OMBRIX_INSTANTIATE_SETTERS

// Value edits

template <typename T>
KnobUndoCommand<T>::KnobUndoCommand(const KnobGuiPtr& knobGui, const T& oldValue, const T& newValue, int dimension,
                                    bool refreshOnFirstRedo, QUndoCommand* parent)
    : KnobUndoCommand(knobGui, std::list<T>{oldValue}, std::list<T>{newValue}, refreshOnFirstRedo, parent) {
    _dimension = dimension;
}

template <typename T>
KnobUndoCommand<T>::KnobUndoCommand(const KnobGuiPtr& knobGui, const std::list<T>& oldValues,
                                    const std::list<T>& newValues, bool refreshOnFirstRedo, QUndoCommand* parent)
    : QUndoCommand(parent),
      _dimension(-1),
      _oldValues(oldValues),
      _newValues(newValues),
      _knobGui(knobGui),
      _setResults(oldValues.size(), 0),
      _keysWritten(oldValues.size()),
      _keysBefore(oldValues.size()),
      _hadKeyBefore(oldValues.size(), false),
      _expressionAtFirstRedo(oldValues.size(), false),
      _storedBefore(oldValues.size()),
      _refreshOnFirstRedo(refreshOnFirstRedo) {
    _newValues.resize(_oldValues.size(), _newValues.empty() ? T() : _newValues.back());
}

template <typename T>
KnobUndoCommand<T>::~KnobUndoCommand() = default;

template <typename T>
void KnobUndoCommand<T>::setText(const KnobGui& gui) {
    const KnobIPtr knob = gui.getKnob();
    QUndoCommand::setText(QCoreApplication::translate("KnobUndoCommand", "Set value of %1")
                              .arg(QString::fromStdString(knob ? knob->getLabel() : std::string())));
}

template <typename T>
void KnobUndoCommand<T>::redo() {
    EditTarget target;
    if (!editTargetOf(_knobGui, &target)) return;
    const auto& [gui, knob, viewerInterface, reason] = target;
    if (!_redoneOnce) _time = editFrame(*knob);
    // Redone after an undo: the items hold what the undo gave back and the keys set since, which the next undo
    // gives back.
    if (_redoneOnce) _knobGui.retakeItems();
    const std::size_t count = _newValues.size();
    bool keysTouched = false;
    // A shape parameter hands its whole state, keys included, to every selected shape whenever it changes: each
    // shape's own state is noted here, for it to take the edit as its own parameter would once the parameter is done.
    std::vector<std::pair<KnobIPtr, KnobIPtr>> items;
    for (const KnobIPtr& own : _knobGui.itemParameters()) items.emplace_back(own, createDetachedCopyOfKnob(own));
    knob->beginChanges();
    std::size_t i = 0;
    auto oldValue = _oldValues.begin();
    for (const T& value : _newValues) {
        const int dimension = _dimension >= 0 ? _dimension : int(i);
        tellOnLastDimension(*knob, i, count);
        _hadKeyBefore[i] = keyAt(*knob, dimension, _time, &_keysBefore[i]);
        // Redone after its undo, the edit replaces what the parameter holds now, which a script may have set
        // meanwhile: the next undo gives that back. Not while a render holds sets back, whose values the parameter
        // does not store yet.
        const auto typed = std::dynamic_pointer_cast<Knob<T>>(knob);
        if (_redoneOnce && typed && oldValue != _oldValues.end() && storesWhatItShows(*typed, dimension)) {
            *oldValue = valueUnderExpression(*typed, dimension, _time);
            _storedBefore[i] = typed->getRawValue(dimension);
        }
        if (oldValue != _oldValues.end()) ++oldValue;
        if (!_redoneOnce) {
            _expressionAtFirstRedo[i] = knob->hasExpression(dimension);
            if (typed) {
                const ShownValuesScope shown;
                _storedBefore[i] = typed->getRawValue(dimension);
            }
            _setResults[i] = setValueThroughGui<T>(*gui, dimension, value, &_keysWritten[i], viewerInterface, reason);
        } else if (_setResults[i] == eSetValueResultKeyframeCreated ||
                   _setResults[i] == eSetValueResultKeyframeChanged ||
                   (isAnimated(*knob, dimension) && !_expressionAtFirstRedo[i])) {
            // Again the key of the edit, at its frame: neither the frame shown now nor the animation that the
            // parameter has at this moment (a redo of its first key may still wait for a render to end) decide.
            // A dimension animated meanwhile from where this stack does not see (the curve editor's own history, a
            // script) is keyed at that frame too, and the next undo gives that key its value back. A dimension under
            // an expression took no key (the expression gives the value): it takes none on redo either.
            _setResults[i] = setValueAtTimeThroughGui<T>(*gui, dimension, value, _time, ViewSpec::all(),
                                                         &_keysWritten[i], viewerInterface, reason);
        } else {
            _setResults[i] = setValueThroughGui<T>(*gui, dimension, value, &_keysWritten[i], viewerInterface, reason);
        }
        if (_setResults[i] != eSetValueResultNoKeyframe && _setResults[i] != eSetValueResultUnchanged) {
            keysTouched = true;
        }
        if (_setResults[i] == eSetValueResultKeyframeCreated) _mergeable = false;
        ++i;
    }
    if (_redoneOnce || _refreshOnFirstRedo) gui->onInternalValueChanged(ViewSpec::all(), -1,
                                                                         eValueChangedReasonOmbrixGuiEdited);
    knob->endChanges();
    // Each shape gets back what it held and takes the value: a shape with keys a key at the edit's frame, one
    // without the value, so that none takes the keys of the shape that the panel shows, nor loses its own.
    for (const auto& [own, before] : items) {
        const auto typed = std::dynamic_pointer_cast<Knob<T>>(own);
        if (!typed || !before) continue;
        std::size_t d = 0;
        for (const T& value : _newValues) {
            const int dimension = _dimension >= 0 ? _dimension : int(d++);
            if (dimension >= own->getDimension()) continue;
            own->cloneAndUpdateGui(before.get(), dimension, dimension);
            const CurvePtr curve = own->getCurve(ViewSpec(0), dimension);
            if (curve && curve->getKeyFramesCount() > 0 && !own->hasExpression(dimension)) {
                typed->setValueAtTime(_time, value, ViewSpec::all(), dimension, reason, nullptr, false);
            } else {
                typed->setValue(value, ViewSpec::all(), dimension, reason, nullptr, false);
            }
        }
    }
    if (keysTouched) refreshCurveEditor(*gui);
    setText(*gui);
    _redoneOnce = true;
    _knobGui.noteWhatWasLeft();
}

template <typename T>
void KnobUndoCommand<T>::undo() {
    EditTarget target;
    if (!editTargetOf(_knobGui, &target)) return;
    const auto& [gui, knob, viewerInterface, reason] = target;
    const KnobHolder* holder = knob->getHolder();
    const bool hasApplication = holder && holder->hasApplication();
    const std::size_t count = _oldValues.size();
    bool keysTouched = false;
    // The old value reaches every item selected, whose own keys the edit of the parameter may have changed too.
    _knobGui.noteWhatItemsHold();
    knob->beginChanges();
    std::size_t i = 0;
    for (const T& value : _oldValues) {
        const int dimension = _dimension >= 0 ? _dimension : int(i);
        tellOnLastDimension(*knob, i, count);
        // On a dimension with keys, the edit also wrote the value stored under them, which shows once they are gone:
        // that one comes back as it was, rather than the value that the keys gave at the edit. So it does when an
        // expression hid the keys and the edit keyed nothing.
        const bool keyed = _setResults[i] == eSetValueResultKeyframeCreated || _setResults[i] == eSetValueResultKeyframeChanged;
        const bool underKeys = keyed || knob->getKeyFramesCount(ViewSpec(0), dimension) > 0;
        setValueThroughGui<T>(*gui, dimension, underKeys ? _storedBefore[i] : value, nullptr, viewerInterface, reason);
        if (hasApplication) {
            // The keys at the edited frame go back to what they were: an added key goes, a changed one returns.
            if (_setResults[i] == eSetValueResultKeyframeCreated) {
                gui->removeKeyFrame(_time, dimension, ViewSpec(0));
                keysTouched = true;
            } else if (_setResults[i] == eSetValueResultKeyframeChanged && _hadKeyBefore[i]) {
                if constexpr (std::is_same_v<T, std::string>) {
                    // A text's key designates the text that the parameter keeps for its frame, which the edit
                    // replaced: the old text goes back at that frame, and the key with it.
                    setValueAtTimeThroughGui<T>(*gui, dimension, value, _time, ViewSpec::all(), nullptr,
                                                viewerInterface, reason);
                } else {
                    gui->setKeyframe(_time, _keysBefore[i], dimension, ViewSpec(0));
                }
                keysTouched = true;
            }
        }
        ++i;
    }
    gui->onInternalValueChanged(ViewSpec::all(), -1, eValueChangedReasonOmbrixGuiEdited);
    knob->endChanges();
    _knobGui.restoreItems(_dimension);
    if (keysTouched) refreshCurveEditor(*gui);
    setText(*gui);
}

template <typename T>
bool KnobUndoCommand<T>::mergeWith(const QUndoCommand* other) {
    const auto* command = dynamic_cast<const KnobUndoCommand<T>*>(other);
    if (!command || command->id() != id()) return false;
    const KnobGuiPtr mine = _knobGui.lock();
    if (!mine || mine != command->_knobGui.lock() || !_knobGui.sameScope(command->_knobGui)) return false;
    if (!_mergeable || !command->_mergeable || _dimension != command->_dimension) return false;
    // Edits at two frames stay two steps, so that undo gives each frame its key back.
    if (_time != command->_time) return false;
    // A key can come between two edits from where this stack does not see (the curve editor's own history, a
    // script): an edit that changed a key merges only into one that changed it too, whose undo gives the key back.
    const auto keyed = [](int result) {
        return result == eSetValueResultKeyframeChanged || result == eSetValueResultKeyframeCreated;
    };
    for (std::size_t i = 0; i < _setResults.size() && i < command->_setResults.size(); ++i) {
        if (keyed(_setResults[i]) != keyed(command->_setResults[i])) return false;
    }
    // An edit merges only into the one it follows: one that starts from another value than this one left found the
    // parameter changed in between (a script, another editor), and its undo gives that change back.
    if (command->_oldValues != _newValues) return false;
    _newValues = command->_newValues;
    // The items are now as the merged edit left them.
    _knobGui.noteWhatWasLeft();
    return true;
}

template class KnobUndoCommand<int>;
template class KnobUndoCommand<double>;
template class KnobUndoCommand<bool>;
template class KnobUndoCommand<std::string>;

// Multiple edits

MultipleKnobEditsUndoCommand::MultipleKnobEditsUndoCommand(const KnobGuiPtr& knobGui, ValueChangedReasonEnum reason,
                                                           bool createNewCommand, bool setKeyFrame,
                                                           const QVariant& value, int dimension, double time)
    : _createNewCommand(createNewCommand), _reason(reason) {
    KnobEditEntry entry;
    entry.newValue = value;
    entry.dimension = dimension;
    entry.time = time;
    entry.setKeyFrame = setKeyFrame;
    entry.widget = knobGui;
    _edits[knobGui].push_back(entry);
    std::string nodeLabel;
    if (const KnobIPtr knob = knobGui ? knobGui->getKnob() : KnobIPtr()) {
        if (const auto* effect = dynamic_cast<EffectInstance*>(knob->getHolder())) {
            if (const NodePtr node = effect->getNode()) nodeLabel = node->getLabel();
        }
    }
    setText(tr("Multiple edits for %1").arg(QString::fromStdString(nodeLabel)));
}

MultipleKnobEditsUndoCommand::~MultipleKnobEditsUndoCommand() = default;

namespace {

template <typename T>
void redoEntry(KnobGui& gui, Knob<T>& knob, MultipleKnobEditsUndoCommand::KnobEditEntry& entry, bool first,
               ValueChangedReasonEnum reason) {
    KeyFrame key;
    // A plain change of an animated dimension keys it at the current time: that key is the one to give back, and
    // the value there the one it had. The key is looked at again by every redo: one can have come meanwhile from
    // where this stack does not see (the curve editor's own history, a script).
    const double keyTime = entry.setKeyFrame || !first ? entry.time : knob.getCurrentTime();
    // The value that the change replaces is taken again by a redo: after an undo, a script may have set another,
    // which the next undo gives back (not while a render holds sets back, whose values are not stored yet).
    if (first || storesWhatItShows(knob, entry.dimension)) {
        // While a render holds sets back, the value replaced is the one that the last of them left.
        const ShownValuesScope shown;
        entry.oldValue = toVariant<T>(valueUnderExpression(knob, entry.dimension, keyTime));
        entry.storedBefore = toVariant<T>(knob.getRawValue(entry.dimension));
    }
    if (first) entry.expressionAtFirstRedo = knob.hasExpression(entry.dimension);
    entry.hadKeyBefore = keyAt(knob, entry.dimension, keyTime, &entry.keyBefore);
    if (entry.setKeyFrame) {
        const bool atCurrentFrame = entry.time == editFrame(knob);
        const int code = setValueAtTimeThroughGui<T>(gui, entry.dimension, fromVariant<T>(entry.newValue),
                                                     entry.time, ViewSpec(0), &key, atCurrentFrame, reason);
        entry.setResult = code == eSetValueResultKeyframeCreated ? eSetValueResultKeyframeCreated
                                                                 : eSetValueResultKeyframeChanged;
    } else if (!first && (entry.setResult == eSetValueResultKeyframeCreated ||
                          entry.setResult == eSetValueResultKeyframeChanged ||
                          (isAnimated(knob, entry.dimension) && !entry.expressionAtFirstRedo))) {
        // The change keyed its frame: a redo keys that frame again, whatever frame the time line shows now, so that
        // its undo finds the key where it looks. So does a redo of a dimension animated meanwhile, unless an
        // expression drove it at the change, which then keyed nothing: its redo keys nothing either.
        const int code = setValueAtTimeThroughGui<T>(gui, entry.dimension, fromVariant<T>(entry.newValue), entry.time,
                                                     ViewSpec(0), &key, entry.time == editFrame(knob), reason);
        entry.setResult = code == eSetValueResultKeyframeCreated ? eSetValueResultKeyframeCreated
                                                                 : eSetValueResultKeyframeChanged;
    } else {
        entry.setResult =
            setValueThroughGui<T>(gui, entry.dimension, fromVariant<T>(entry.newValue), &key, true, reason);
        if (first) entry.time = knob.getCurrentTime();
    }
}

/// Gives the key that a change modified at the entry's time its state from before the change.
template <typename T>
void restoreKeyBefore(KnobGui& gui, Knob<T>& knob, const MultipleKnobEditsUndoCommand::KnobEditEntry& entry,
                      ValueChangedReasonEnum reason) {
    if constexpr (std::is_same_v<T, std::string>) {
        // A text's key designates the text that the parameter keeps for its frame, which the change replaced: the
        // old text goes back at that frame, and the key with it.
        setValueAtTimeThroughGui<T>(gui, entry.dimension, fromVariant<T>(entry.oldValue), entry.time, ViewSpec(0),
                                    nullptr, entry.time == editFrame(knob), reason);
    } else {
        gui.setKeyframe(entry.time, entry.keyBefore, entry.dimension, ViewSpec(0));
    }
}

template <typename T>
void undoEntry(KnobGui& gui, Knob<T>& knob, const MultipleKnobEditsUndoCommand::KnobEditEntry& entry,
               ValueChangedReasonEnum reason) {
    // The value stored under the dimension's keys, which shows once they are gone, comes back as it was before the
    // change (a plain change wrote it too), rather than the value that the keys gave at the change.
    const auto restoreStored = [&] {
        setValueThroughGui<T>(gui, entry.dimension, fromVariant<T>(entry.storedBefore), nullptr, true, reason);
    };
    if (entry.setResult == eSetValueResultKeyframeCreated) {
        // The key that the change added goes. Was it the dimension's only one, the dimension had no key before the
        // change, and gets back the value that it held then rather than keeping the key's. The keys counted are those
        // the editors show: while a render holds the node, its own curve still has the keys removed meanwhile.
        const CurvePtr curve = shownCurveOf(knob, entry.dimension, false);
        const bool onlyKey = curve && curve->getKeyFramesCount() == 1;
        if (onlyKey) {
            gui.removeKeyframes({KeyFrame(entry.time, 0.)}, entry.dimension, ViewSpec(0), false);
        } else {
            gui.removeKeyFrame(entry.time, entry.dimension, ViewSpec(0));
        }
        if (!entry.setKeyFrame || onlyKey) restoreStored();
    } else if (entry.setKeyFrame) {
        if (entry.hadKeyBefore) {
            restoreKeyBefore(gui, knob, entry, reason);
        } else {
            setValueAtTimeThroughGui<T>(gui, entry.dimension, fromVariant<T>(entry.oldValue), entry.time, ViewSpec(0),
                                        nullptr, entry.time == editFrame(knob), reason);
        }
    } else {
        if (knob.getKeyFramesCount(ViewSpec(0), entry.dimension) > 0) {
            restoreStored();
        } else {
            setValueThroughGui<T>(gui, entry.dimension, fromVariant<T>(entry.oldValue), nullptr, true, reason);
        }
        if (entry.setResult == eSetValueResultKeyframeChanged && entry.hadKeyBefore) {
            restoreKeyBefore(gui, knob, entry, reason);
        }
    }
}

/// Runs `work` with the parameter as the Knob<T> that it is; false for another type.
template <typename Work>
bool withValueType(const KnobIPtr& knob, Work work) {
    if (auto k = std::dynamic_pointer_cast<Knob<int>>(knob)) return work(*k), true;
    if (auto k = std::dynamic_pointer_cast<Knob<bool>>(knob)) return work(*k), true;
    if (auto k = std::dynamic_pointer_cast<Knob<double>>(knob)) return work(*k), true;
    if (auto k = std::dynamic_pointer_cast<Knob<std::string>>(knob)) return work(*k), true;
    return false;
}

/// The widget of one parameter's edits: the one they were made with, or the one that shows the parameter now.
KnobGuiPtr widgetOf(const KnobGuiWPtr& made, const std::list<MultipleKnobEditsUndoCommand::KnobEditEntry>& entries) {
    // The entries' reference tells a parameter made again since the edits from the one they were made on.
    if (!entries.empty()) {
        if (KnobGuiPtr gui = entries.front().widget.lock()) return gui;
    }
    return made.lock();
}

KnobHolder* firstHolder(const MultipleKnobEditsUndoCommand::Edits& edits) {
    if (edits.empty()) return nullptr;
    const KnobGuiPtr gui = widgetOf(edits.begin()->first, edits.begin()->second);
    const KnobIPtr knob = gui ? gui->getKnob() : KnobIPtr();
    return knob ? knob->getHolder() : nullptr;
}

/// Runs `work(gui, knob, entries)` for each edited parameter that is still there, each inside its own change bracket
/// and all inside the holder's, so that the holder evaluates once.
template <typename Work>
void inChangeBrackets(MultipleKnobEditsUndoCommand::Edits& edits, Work work) {
    KnobHolder* holder = firstHolder(edits);
    if (holder) holder->beginChanges();
    for (auto& [weak, entries] : edits) {
        const KnobGuiPtr gui = widgetOf(weak, entries);
        const KnobIPtr knob = gui ? gui->getKnob() : KnobIPtr();
        if (!knob) continue;
        // Each parameter's edits were made for the same items (steps for others are not merged into them).
        if (!entries.empty()) entries.front().widget.restoreScope();
        knob->beginChanges();
        work(*gui, knob, entries);
        knob->endChanges();
    }
    if (holder) holder->endChanges(false);
}

}  // namespace

void MultipleKnobEditsUndoCommand::redo() {
    inChangeBrackets(_edits, [this](KnobGui& gui, const KnobIPtr& knob, auto& entries) {
        const bool typed = withValueType(knob, [&](auto& typedKnob) {
            for (KnobEditEntry& entry : entries) redoEntry(gui, typedKnob, entry, !_redoneOnce, _reason);
        });
        if (!typed) {
            for (KnobEditEntry& entry : entries) {
                if (entry.setKeyFrame) entry.setResult = eSetValueResultKeyframeChanged;
            }
        }
    });
    for (auto& [weak, entries] : _edits) {
        for (KnobEditEntry& entry : entries) entry.widget.noteWhatWasLeft();
    }
    _redoneOnce = true;
}

void MultipleKnobEditsUndoCommand::undo() {
    for (auto& [weak, entries] : _edits) {
        for (KnobEditEntry& entry : entries) entry.widget.noteWhatItemsHold();
    }
    inChangeBrackets(_edits, [this](KnobGui& gui, const KnobIPtr& knob, auto& entries) {
        // Last change first: each entry's old value is the state just before that change.
        withValueType(knob, [&](auto& typedKnob) {
            for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) undoEntry(gui, typedKnob, *entry, _reason);
        });
    });
    // Each item gets back what its own parameter held, rather than the one value that the parameter showed for all:
    // the first edit's copy, given last, is the state from before them all.
    for (const auto& [weak, entries] : _edits) {
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) entry->widget.restoreItems(entry->dimension);
    }
}

bool MultipleKnobEditsUndoCommand::mergeWith(const QUndoCommand* other) {
    const auto* command = dynamic_cast<const MultipleKnobEditsUndoCommand*>(other);
    if (!command || command->id() != id()) return false;
    bool sameWidgets = _edits.size() == command->_edits.size();
    for (auto mine = _edits.cbegin(), theirs = command->_edits.cbegin(); sameWidgets && mine != _edits.cend();
         ++mine, ++theirs) {
        sameWidgets = mine->first.lock() == theirs->first.lock();
    }
    if (!sameWidgets && command->_createNewCommand) return false;
    // Edits of a roto node's shape parameter for other items stay a step of their own.
    for (const auto& [weak, entries] : command->_edits) {
        const auto mine = _edits.find(weak);
        if (mine == _edits.end() || mine->second.empty() || entries.empty()) continue;
        if (!mine->second.front().widget.sameScope(entries.front().widget)) return false;
    }
    for (const auto& [weak, entries] : command->_edits) {
        auto& list = _edits[weak];
        list.insert(list.end(), entries.begin(), entries.end());
    }
    return true;
}

// Paste

PasteUndoCommand::PasteUndoCommand(const KnobGuiPtr& knobGui, KnobClipBoardType type, int fromDimension,
                                   int targetDimension, const KnobIPtr& fromKnob)
    : _knobGui(knobGui),
      _type(type),
      _fromDimension(fromDimension),
      _targetDimension(targetDimension),
      _fromKnob(fromKnob) {
    const KnobIPtr target = knobGui ? knobGui->getKnob() : KnobIPtr();
    // A link takes over the master's value: undo gives a dimension it linked its own state back from this copy.
    _savedState = createDetachedCopyOfKnob(target);
    const QString label = QString::fromStdString(target ? target->getLabel() : std::string());
    switch (type) {
        case eKnobClipBoardTypeValue:
            setText(tr("Paste Value to %1").arg(label));
            break;
        case eKnobClipBoardTypeAnimation:
            setText(tr("Paste Animation to %1").arg(label));
            break;
        case eKnobClipBoardTypeLink:
            setText(tr("Paste Link to %1").arg(label));
            break;
    }
}

PasteUndoCommand::~PasteUndoCommand() = default;

namespace {

/// The holder of `knob` or, for a roto item's parameter in its node's tree, the roto node's effect; null for a
/// parameter of neither.
std::shared_ptr<const KnobHolder> linkHolderOf(const KnobI& knob) {
    if (const KnobHolder* holder = knob.getHolder()) return {std::shared_ptr<const KnobHolder>(), holder};
    const std::shared_ptr<const KnobScriptOwnerI>& owner = knob.getScriptOwner();
    return owner && areLinksOfKnobSaved(knob) ? owner->getScriptHolder() : nullptr;
}

}  // namespace

bool PasteUndoCommand::mayLink(const KnobI& target, const KnobI& master) {
    const std::shared_ptr<const KnobHolder> masterHolder = linkHolderOf(master);
    const std::shared_ptr<const KnobHolder> targetHolder = linkHolderOf(target);
    if (!masterHolder || !targetHolder || masterHolder->getApp() != targetHolder->getApp()) return false;
    if (const auto* effect = dynamic_cast<const EffectInstance*>(masterHolder.get())) {
        const NodePtr node = effect->getNode();
        return node && node->isActivated();
    }
    return true;
}

bool PasteUndoCommand::canBeUndone() const { return _type == eKnobClipBoardTypeLink || _savedState != nullptr; }

bool PasteUndoCommand::applyBeforePush() {
    copyFrom(_fromKnob, true);
    _knobGui.noteWhatWasLeft();
    _skipNextRedo = true;
    return _type != eKnobClipBoardTypeLink || !_linkedDimensions.empty() || !_linkedItems.empty();
}

void PasteUndoCommand::redo() {
    if (_skipNextRedo) {
        _skipNextRedo = false;
        return;
    }
    copyFrom(_fromKnob, true);
    _knobGui.noteWhatWasLeft();
}

void PasteUndoCommand::undo() {
    // The old value reaches every item the paste was made for, each of which first gets back what it held.
    _knobGui.restoreScope();
    _knobGui.noteWhatItemsHold();
    copyFrom(_savedState, false);
    _knobGui.restoreItems(_targetDimension);
}

namespace {

/// Sets a pasted value as a typed one is set: an animated dimension is keyed at the current frame, where the value
/// under its curve would not show.
template <typename T>
void setPastedValue(Knob<T>& target, int dimension, const T& value) {
    KeyFrame key;
    target.setValue(value, ViewSpec(0), dimension, eValueChangedReasonOmbrixInternalEdited, &key, false);
}

template <typename T>
bool copyValue(KnobI& target, int dimension, KnobI& source, int sourceDimension) {
    auto* to = dynamic_cast<Knob<T>*>(&target);
    auto* from = dynamic_cast<Knob<T>*>(&source);
    if (!to || !from) return false;
    setPastedValue(*to, dimension, from->getValue(sourceDimension, ViewSpec::current(), true));
    return true;
}

/// A number between an integer and a floating-point parameter, as the check before the paste allows: rounded to
/// the nearest integer one way, exact the other.
bool copyNumber(KnobI& target, int dimension, KnobI& source, int sourceDimension) {
    if (auto* to = dynamic_cast<Knob<int>*>(&target)) {
        auto* from = dynamic_cast<Knob<double>*>(&source);
        if (!from) return false;
        const double value = from->getValue(sourceDimension, ViewSpec::current(), true);
        if (!std::isfinite(value)) return false;
        const double bounded = std::clamp(value, double(std::numeric_limits<int>::min()),
                                          double(std::numeric_limits<int>::max()));
        setPastedValue(*to, dimension, int(std::lround(bounded)));
        return true;
    }
    auto* to = dynamic_cast<Knob<double>*>(&target);
    auto* from = dynamic_cast<Knob<int>*>(&source);
    if (!to || !from) return false;
    setPastedValue(*to, dimension, double(from->getValue(sourceDimension, ViewSpec::current(), true)));
    return true;
}

/// Gives `own` the value that `shown` has in `dimension` at `time`, as a value typed for it: a dimension with keys is
/// keyed at `time`, another takes the value. False when the two are not both Knob<T>.
template <typename T>
bool takeValueAt(KnobI& own, KnobI& shown, int dimension, double time) {
    auto* to = dynamic_cast<Knob<T>*>(&own);
    auto* from = dynamic_cast<Knob<T>*>(&shown);
    if (!to || !from) return false;
    const T value = from->getValueAtTime(time, dimension, ViewSpec::current(), true);
    const CurvePtr curve = own.getCurve(ViewSpec(0), dimension);
    if (curve && curve->getKeyFramesCount() > 0 && !own.hasExpression(dimension)) {
        to->setValueAtTime(time, value, ViewSpec::all(), dimension, eValueChangedReasonOmbrixInternalEdited, nullptr);
    } else {
        to->setValue(value, ViewSpec::all(), dimension, eValueChangedReasonOmbrixInternalEdited, nullptr);
    }
    return true;
}

}  // namespace

namespace {

/// The keys of one dimension by time, with their values and interpolations: the slopes that a key's neighbours give it
/// are left out, as they change whenever a key is set beside it.
std::map<double, std::pair<double, KeyframeTypeEnum>> keysOf(const KnobI& knob, int dimension) {
    std::map<double, std::pair<double, KeyframeTypeEnum>> keys;
    if (const CurvePtr curve = knob.getCurve(ViewSpec(0), dimension)) {
        for (const KeyFrame& key : curve->getKeyFrames_mt_safe())
            keys[key.getTime()] = {key.getValue(), key.getInterpolation()};
    }
    return keys;
}

}  // namespace

bool PasteUndoCommand::stepKeyByKey(const KnobIPtr& targetKnob, const KnobIPtr& fromState, const KnobIPtr& toState) {
    KnobI& target = *targetKnob;
    const KnobI& from = *fromState;
    const KnobI& to = *toState;
    // The keys of a text parameter designate texts that the paste may have replaced along with them.
    if (target.getStringAnimation()) return false;
    std::vector<int> changed;
    for (int i = 0; i < target.getDimension(); ++i) {
        if (_targetDimension != -1 && i != _targetDimension) continue;
        if (keysOf(from, i).empty() || keysOf(target, i) == keysOf(from, i)) continue;
        if (!target.getCurve(ViewSpec(0), i) || target.getKeyFramesCount(ViewSpec(0), i) == 0) continue;
        changed.push_back(i);
    }
    if (changed.empty()) return false;
    // Keys were set, moved or removed on the curve since the paste or its undo (in a panel, the curve editor or a
    // script): putting a whole copy back would revert those too. The step takes back the keys the other one set and
    // gives back those it replaced or removed, key by key; another dimension gets its copy, with a key set on it
    // since (where the step left it no keys to go by) set again over it.
    target.beginChanges();
    for (int i = 0; i < target.getDimension(); ++i) {
        if (_targetDimension != -1 && i != _targetDimension) continue;
        if (std::find(changed.begin(), changed.end(), i) == changed.end()) {
            giveBackKeepingKeysSince(targetKnob, toState, fromState, i);
            continue;
        }
        const auto before = keysOf(to, i);
        const auto pasted = keysOf(from, i);
        const CurvePtr savedCurve = to.getCurve(ViewSpec(0), i);
        for (const auto& [time, key] : pasted) {
            const auto old = before.find(time);
            if (old != before.end() && old->second == key) continue;
            const auto now = keysOf(target, i);
            const auto current = now.find(time);
            // A key changed at that time since is another edit's, and stays.
            if (current == now.end() || current->second != key) continue;
            if (old == before.end()) {
                target.deleteValueAtTime(eCurveChangeReasonFromEngine, time, ViewSpec::all(), i, false);
            }
        }
        for (const auto& [time, key] : before) {
            const auto now = pasted.find(time);
            if (now != pasted.end() && now->second == key) continue;
            KeyFrame saved;
            if (savedCurve && savedCurve->getKeyFrameWithTime(time, &saved))
                target.setKeyFrame(saved, ViewSpec::all(), i, eValueChangedReasonOmbrixInternalEdited);
        }
    }
    target.endChanges();
    target.evaluateValueChange(_targetDimension, target.getCurrentTime(), ViewSpec::all(),
                               eValueChangedReasonOmbrixInternalEdited);
    return true;
}

void PasteUndoCommand::copyFrom(const KnobIPtr& from, bool isRedo) {
    _knobGui.restoreScope();
    const KnobGuiPtr gui = _knobGui.lock();
    const KnobIPtr target = gui ? gui->getKnob() : KnobIPtr();
    if (!target) return;
    if (_type == eKnobClipBoardTypeLink && _knobGui.forItems()) {
        linkItems(from, isRedo);
        return;
    }
    if (_type == eKnobClipBoardTypeLink) {
        target->beginChanges();
        if (isRedo) {
            // Linked again after its undo: the next undo gives back what the target holds now, set meanwhile by a
            // script perhaps.
            if (std::exchange(_linkedOnce, true)) {
                if (KnobIPtr now = createDetachedCopyOfKnob(target)) _savedState = std::move(now);
            }
            _linkedDimensions.clear();
            for (int i = 0; from && mayLink(*target, *from) && i < target->getDimension(); ++i) {
                if (_targetDimension != -1 && i != _targetDimension) continue;
                const int master = _fromDimension != -1 ? _fromDimension : i;
                if (from && target->slaveTo(i, from, master, false)) _linkedDimensions.push_back(i);
            }
            // The link copies the master's own state, which may be the dimension's already while the master shows
            // another value (it follows a link of its own): the node hears of the change all the same, renders what
            // the link gives, and the field shows it.
            if (!_linkedDimensions.empty()) {
                target->evaluateValueChange(_linkedDimensions.size() == 1 ? _linkedDimensions.front() : -1,
                                            target->getCurrentTime(), ViewSpec::all(),
                                            eValueChangedReasonOmbrixInternalEdited);
            }
        } else {
            for (int i : _linkedDimensions) {
                target->unSlave(i, false);
                if (!_savedState) continue;
                target->cloneAndUpdateGui(_savedState.get(), i, i);
                // The link gave the dimension its master's expression, which the copy leaves in place when the
                // dimension had none of its own.
                const std::string own = _savedState->getExpression(i);
                if (target->getExpression(i) != own) {
                    if (own.empty()) {
                        target->clearExpression(i, true);
                    } else {
                        target->setExpression(i, own, _savedState->isExpressionUsingRetVariable(i), false);
                    }
                }
            }
            // The node hears of its own values coming back, and renders again, as it did for the link.
            if (!_linkedDimensions.empty()) {
                target->evaluateValueChange(_linkedDimensions.size() == 1 ? _linkedDimensions.front() : -1,
                                            target->getCurrentTime(), ViewSpec::all(),
                                            eValueChangedReasonOmbrixInternalEdited);
            }
            _linkedDimensions.clear();
        }
        target->endChanges();
        return;
    }
    if (!from) return;
    // Pasted again after an undo: the items hold what the undo gave back and the keys set since, which the next
    // undo gives back; so does the parameter, whose values a script may have set meanwhile.
    KnobIPtr beforeRedo;
    if (isRedo && _pastedState) {
        _knobGui.retakeItems();
        beforeRedo = createDetachedCopyOfKnob(target);
    }
    // A value pasted onto a roto node's shape parameter goes to the selected shapes as a typed one does: each shape's
    // own state is noted before the parameter hands its own to all of them.
    std::vector<std::pair<KnobIPtr, KnobIPtr>> items;
    if (isRedo && _type == eKnobClipBoardTypeValue) {
        for (const KnobIPtr& own : _knobGui.itemParameters()) items.emplace_back(own, createDetachedCopyOfKnob(own));
    }
    pasteOnto(target, from, isRedo);
    if (beforeRedo) _savedState = beforeRedo;
    if (items.empty()) return;
    // The parameter as the paste left it: it shows each shape's state again as the shapes get theirs back.
    const KnobIPtr pasted = createDetachedCopyOfKnob(target);
    for (const auto& [own, before] : items) {
        for (int i = 0; pasted && before && i < own->getDimension() && i < pasted->getDimension(); ++i) {
            if (_targetDimension != -1 && i != _targetDimension) continue;
            own->cloneAndUpdateGui(before.get(), i, i);
            takeValueAt<int>(*own, *pasted, i, _pasteTime) || takeValueAt<bool>(*own, *pasted, i, _pasteTime) ||
                takeValueAt<double>(*own, *pasted, i, _pasteTime) ||
                takeValueAt<std::string>(*own, *pasted, i, _pasteTime);
        }
    }
}

void PasteUndoCommand::linkItems(const KnobIPtr& from, bool isRedo) {
    if (!isRedo) {
        // The links go; the undo then gives each item back what its own parameter held before them.
        for (const auto& [weak, dimensions] : _linkedItems) {
            if (const KnobIPtr own = weak.lock())
                for (int i : dimensions) own->unSlave(i, false);
        }
        _linkedItems.clear();
        return;
    }
    // Linked again after its undo: the next undo gives back what the items hold now.
    if (std::exchange(_linkedOnce, true)) _knobGui.retakeItems();
    _linkedItems.clear();
    for (const KnobIPtr& own : _knobGui.itemParameters()) {
        std::vector<int> linked;
        for (int i = 0; from && own != from && mayLink(*own, *from) && i < own->getDimension(); ++i) {
            if (_targetDimension != -1 && i != _targetDimension) continue;
            const int master = _fromDimension != -1 ? _fromDimension : i;
            if (master < from->getDimension() && own->slaveTo(i, from, master, false)) linked.push_back(i);
        }
        if (!linked.empty()) _linkedItems.emplace_back(own, std::move(linked));
    }
}

void PasteUndoCommand::pasteOnto(const KnobIPtr& target, const KnobIPtr& from, bool isRedo) {
    if (_pastedState && (isRedo ? stepKeyByKey(target, _savedState, _pastedState)
                                : stepKeyByKey(target, _pastedState, _savedState)))
        return;
    if (!isRedo || _pastedState) {
        // The saved copy holds the values, curves and expressions from before the paste; on redo, the ones the paste
        // made. The source is live and a pasted value is read at the current frame: pasting it again would give
        // what it holds now, not what was pasted. The copy tells only the widgets: the node hears of the change,
        // and renders again, as it did for the paste.
        // A key set from elsewhere since the paste (on a text parameter, which the key-by-key step does not take)
        // stays beside those that come back: on undo, one that the paste did not leave; on redo, one that was not
        // there before it.
        const KnobIPtr state = isRedo ? _pastedState : from;
        giveBackKeepingKeysSince(target, state, isRedo ? _savedState : _pastedState, _targetDimension);
        target->evaluateValueChange(_targetDimension, target->getCurrentTime(), ViewSpec::all(),
                                    eValueChangedReasonOmbrixInternalEdited);
        return;
    }
    _pasteTime = target->getCurrentTime();
    target->beginChanges();
    for (int i = 0; i < target->getDimension(); ++i) {
        if (_targetDimension != -1 && i != _targetDimension) continue;
        const int source = i == _targetDimension && _fromDimension != -1 ? _fromDimension : i;
        if (_type == eKnobClipBoardTypeValue) {
            copyValue<int>(*target, i, *from, source) || copyValue<bool>(*target, i, *from, source) ||
                copyValue<double>(*target, i, *from, source) || copyValue<std::string>(*target, i, *from, source) ||
                copyNumber(*target, i, *from, source);
        } else if (const CurvePtr curve = from->getCurve(ViewSpec(0), source)) {
            // The keys of a text parameter designate texts that the parameter keeps beside its curve: they come
            // along, or the pasted keys would show the target's own texts.
            StringAnimationManager* texts = target->getStringAnimation();
            const StringAnimationManager* sourceTexts = from->getStringAnimation();
            if (texts && sourceTexts) texts->clone(*sourceTexts);
            target->cloneCurve(ViewSpec(0), i, *curve);
        }
    }
    target->endChanges();
    _pastedState = createDetachedCopyOfKnob(target);
}

}  // namespace Ombrix
