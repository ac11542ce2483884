/*
 * Applies one edit to the keys of a dimension, either on the parameter's own curve or on the
 * widget's when the holder takes no values just now. The constructor makes that choice and first
 * takes in edits still waiting in the widget. The changing methods then alter the curve and, for a
 * string parameter, the texts that its key values index. Callers finish with publish(), which
 * copies the result to the widget or marks it as waiting, and with evaluate() and redraw() to tell
 * the others.
 */
#include "engine/knobs/core/KeyframeEdit.h"

#include <algorithm>
#include <set>

#include "engine/animation/StringAnimationManager.h"
#include "engine/knobs/core/KnobCurves.h"
#include "engine/knobs/core/KnobHolder.h"

namespace Ombrix {

KeyframeEdit::KeyframeEdit(KnobI& knob, ViewSpec view, int dimension)
    : _knob(knob),
      _view(view),
      _dimension(dimension),
      _texts(knob.getStringAnimation()),
      _guiCurve(knob.getGuiCurve(view, dimension, true)),
      _curve(knob.getCurve(view, dimension, true)) {
    // Without a widget curve, `_guiOnly` stays false and publish() has nothing to copy to.
    if (!_curve || !_guiCurve) return;
    const KnobHolder* holder = knob.getHolder();
    _guiOnly = holder && !holder->isSetValueCurrentlyPossible();
    if (_guiOnly) {
        _curve = _guiCurve;
    } else if (knob._curves->states[dimension].guiCurveChanged) {
        // Earlier edits still wait in the widget; this one comes on top of them.
        _curve->clone(*_guiCurve);
        if (_texts) {
            _texts->renumber(*_curve);
            _texts->removeKeyFramesNotOn(*_curve);
        }
    }
}

std::list<double> KeyframeEdit::remove(const std::list<double>& times, bool copyCurveValueFirst) {
    // When every key goes, none is left whose tangents the order of the removals could change: they go from the last,
    // so that none of them moves the keys after it.
    std::set<double> found;
    for (const double time : times) {
        KeyFrame key;
        if (_curve->getKeyFrameWithTime(time, &key)) found.insert(time);
    }
    // The set ignores repeated times. For {5, 5, 9} on a curve with keys at 5 and 9, both keys go,
    // 9 first, and the answer is {5, 9}, in the order asked.
    if (!found.empty() && static_cast<int>(found.size()) == _curve->getKeyFramesCount()) {
        // Must come before the removal, while the curve still has keys to read values from.
        if (copyCurveValueFirst) _knob.copyValuesFromCurve(_dimension);
        std::list<double> removed;
        std::set<double> taken;
        for (const double time : times) {
            if (found.count(time) && taken.insert(time).second) removed.push_back(time);
        }
        for (auto time = found.rbegin(); time != found.rend(); ++time) _curve->removeKeyFrameWithTime(*time);
        dropTextsOfRemovedKeys(removed);
        return removed;
    }
    std::list<double> removed;
    for (const double time : times) {
        KeyFrame key;
        // Also skips a repeated time, whose key has gone by then.
        if (!_curve->getKeyFrameWithTime(time, &key)) continue;
        if (removed.empty() && copyCurveValueFirst) _knob.copyValuesFromCurve(_dimension);
        _curve->removeKeyFrameWithTime(time);
        removed.push_back(time);
    }
    dropTextsOfRemovedKeys(removed);
    return removed;
}

std::list<int> KeyframeEdit::removeBeyond(double time, bool before) {
    const std::list<double> timesBefore = _curve->getKeyFrameTimes();
    std::list<int> removed;
    if (before) {
        _curve->removeKeyFramesBeforeTime(time, &removed);
    } else {
        _curve->removeKeyFramesAfterTime(time, &removed);
    }
    // The reported times are whole numbers, so a key at 2.5 could not be matched by them. The
    // times noted beforehand are exact, and those that still have a key are passed over.
    dropTextsOfRemovedKeys(timesBefore);
    return removed;
}

void KeyframeEdit::dropTextsOfRemovedKeys(const std::list<double>& timesBefore) {
    if (!_texts) return;
    // While the edit waits in the widget, the render still reads the parameter's own keys, and their texts with them.
    const CurvePtr rendered = _guiOnly ? _knob.getCurve(_view, _dimension, true) : nullptr;
    for (const double time : timesBefore) {
        KeyFrame key;
        // A text goes only when no key is left at its time on the edited curve, nor on the curve
        // that a render may be reading.
        if (_curve->getKeyFrameWithTime(time, &key) || (rendered && rendered->getKeyFrameWithTime(time, &key))) {
            continue;
        }
        _texts->removeKeyFrame(time);
    }
    _texts->renumber(*_curve);
}

void KeyframeEdit::replaceAll(const Curve& source) {
    _curve->clone(source);
    if (!_texts) return;
    StringAnimationManager designated;
    for (const KeyFrame& key : _curve->getKeyFrames_mt_safe()) {
        std::string text;
        // The value of each key is an index into the present texts, so they must be read before
        // `_texts` is replaced below.
        _texts->stringFromInterpolatedIndex(key.getValue(), &text);
        designated.insertKeyFrame(key.getTime(), text);
    }
    // A render reads the texts of its own curve's keys to its end.
    if (const CurvePtr rendered = _guiOnly ? _knob.getCurve(_view, _dimension, true) : nullptr) {
        for (const KeyFrame& key : rendered->getKeyFrames_mt_safe()) {
            KeyFrame replacing;
            // Where both curves have a key at one time, the text of the edited curve wins.
            if (!_curve->getKeyFrameWithTime(key.getTime(), &replacing)) {
                designated.insertKeyFrame(key.getTime(), _texts->stringOfKey(key));
            }
        }
    }
    _texts->clone(designated);
    _texts->renumber(*_curve);
}

std::vector<double> KeyframeEdit::move(std::vector<KeyFrame>& keys, const Destination& destination,
                                       Curve::Landing landing) {
    std::vector<Curve::KeyMove> moves;
    std::vector<double> oldTimes;
    std::vector<std::string> texts;
    for (const KeyFrame& selected : keys) {
        KeyFrame key;
        // Takes the key as the curve holds it now, not the caller's copy. Nothing has changed yet,
        // so one missing key calls off the whole move.
        if (!_curve->getKeyFrameWithIndex(_curve->keyFrameIndex(selected.getTime()), &key)) return {};
        const auto [time, value] = destination(key);
        moves.push_back({key.getTime(), time, value});
        oldTimes.push_back(key.getTime());
        if (_texts) texts.push_back(_texts->stringOfKey(key));
    }
    if (!_curve->moveKeyFrames(moves, &keys, landing)) return {};

    if (_texts) {
        // The texts were all read before the first is written, since moves can overlap. Keys at 1
        // and 2 moved by 1 write texts at 2 and 3; then only the text at 1 is dropped, as 2 has a
        // key again.
        for (std::size_t i = 0; i < moves.size(); ++i) _texts->insertKeyFrame(moves[i].newTime, texts[i]);
        dropTextsOfRemovedKeys({oldTimes.begin(), oldTimes.end()});
        // The renumbering can change key values, so the caller's keys are read again.
        for (KeyFrame& key : keys) _curve->getKeyFrameWithTime(key.getTime(), &key);
    }
    return oldTimes;
}

void KeyframeEdit::publish() {
    if (_guiOnly) {
        // The next edit that can reach the parameter's own curve reads this flag in the
        // constructor and takes in the waiting keys.
        _knob._curves->states[_dimension].guiCurveChanged = true;
    } else if (_guiCurve) {
        _guiCurve->clone(*_curve);
    }
    if (KnobHolder* holder = _knob.getHolder()) holder->updateHasAnimation();
}

void KeyframeEdit::evaluate(double time, ValueChangedReasonEnum reason) {
    if (_guiOnly) return;
    _knob.checkAnimationLevel(_view, _dimension);
    _knob.evaluateValueChange(_dimension, time, _view, reason);
}

void KeyframeEdit::redraw(CurveChangeReason reason) {
    _knob.notify(&KnobSignalSlotHandler::redrawGuiCurve, reason, _view, _dimension);
}

}  // namespace Ombrix
