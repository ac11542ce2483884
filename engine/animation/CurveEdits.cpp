/*
 * Changes a curve's keys under its mutex and reports the change once the lock is free. Apart from
 * clearKeyFrames, the public methods end up in edit, directly or through editKey or another
 * method, and hand it a callable that works on the raw key list and answers whether anything
 * changed. That answer decides whether the owner is told, while a curve that becomes keyed or
 * keyless raises the shared count whatever the answer. The helpers above edit take no lock and
 * expect the caller to hold it or to work on a private copy. Checks that can throw or refuse come
 * before the first write to the live keys.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "engine/animation/Curve.h"
#include "engine/animation/KeyList.h"
#include "engine/base/math/Saturate.h"
#include "engine/base/math/Smooth1D.h"

namespace Ombrix {
namespace {

using KeyList::Keys;
using NewPosition = std::optional<std::size_t>;

void checkIndex(const Keys& keys, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= keys.size()) {
        throw std::out_of_range("Curve::removeKeyFrameWithIndex: non-existent keyframe");
    }
}

// A NaN compares false with everything, so it would have no place in a list that is searched by
// time order. Infinite times pass here; liftKeys is stricter and wants finite ones.
void checkTime(double time) {
    if (std::isnan(time)) throw std::invalid_argument("Curve: the time of a keyframe is not a number");
}

// Integer curves are accepted here although addKeyFrame makes their new keys constant, so an
// integer key can be given another type afterwards.
bool acceptsType(CurveValueKind kind, KeyframeTypeEnum type) {
    return type == eKeyframeTypeConstant || kind == eCurveValueKindReal || kind == eCurveValueKindInteger;
}

double snapValue(double value, CurveValueKind kind) {
    if (kind == eCurveValueKindBoolean) return value >= 0.5 ? 1. : 0.;
    return kind == eCurveValueKindInteger ? std::floor(value + 0.5) : value;
}

std::size_t insertAndRefresh(Keys& keys, const CurveDomain& domain, const KeyFrame& key) {
    const std::size_t position = KeyList::insert(keys, domain, key);
    KeyList::refreshKeyAndNeighbours(keys, domain, position);
    return position;
}

/// Adds the keys one by one, as a user would have.
template <typename Range>
Keys withFreshTangents(const Range& source, const CurveDomain& domain) {
    Keys keys;
    // Adding a key refreshes its neighbours too, so with a source in time order each key is
    // computed again once the key after it is there.
    for (const KeyFrame& key : source) insertAndRefresh(keys, domain, key);
    return keys;
}

/// True when the type changed.
bool retype(Keys& keys, const CurveDomain& domain, std::size_t position, KeyframeTypeEnum type) {
    KeyFrame key = keys[position];
    if (key.getInterpolation() == type) return false;
    key.setInterpolation(type);
    // Checked on a copy before the list is written, so that a refused type leaves the key as it
    // was.
    KeyList::checkType(keys, domain, key);
    keys[position] = key;
    KeyList::refreshKeyAndNeighbours(keys, domain, position);
    return true;
}

// A side without a value keeps its present tangent. When neither side differs nothing is answered,
// and so the owner is not told.
NewPosition setTangents(Keys& keys, const CurveDomain& domain, std::size_t position, std::optional<double> left,
                        std::optional<double> right) {
    KeyFrame& key = keys[position];
    const std::pair before{key.getLeftDerivative(), key.getRightDerivative()};
    const std::pair after{left.value_or(before.first), right.value_or(before.second)};
    if (after == before) return {};
    key.setLeftDerivative(after.first);
    key.setRightDerivative(after.second);
    // Only the neighbours are refreshed: recomputing the key itself could overwrite the tangents
    // just set.
    KeyList::refreshNeighbours(keys, domain, position);
    return position;
}

void eraseKeys(Keys& keys, std::size_t first, std::size_t last, std::list<int>* removedTimes) {
    // The times are read before the erase, which destroys the keys that hold them.
    for (std::size_t i = first; i < last; ++i) removedTimes->push_back(saturateToInt(keys[i].getTime()));
    keys.erase(keys.begin() + first, keys.begin() + last);
}

/// Takes the moving keys out of `keys` and answers them as they will be, or nothing when a move is impossible.
std::optional<Keys> liftKeys(Keys& keys, const std::vector<Curve::KeyMove>& moves, CurveValueKind kind) {
    Keys lifted;
    for (const Curve::KeyMove& move : moves) {
        // The search runs on the shrinking list, so a key named by two moves is not found the
        // second time and the whole request is refused. `keys` may have lost some keys by then,
        // which is why the caller passes a copy.
        const auto position = KeyList::findExact(keys, move.time);
        if (!position || !std::isfinite(move.newTime) || !std::isfinite(move.newValue)) return {};
        KeyFrame& key = lifted.emplace_back(keys[*position]);
        key.setTime(move.newTime);
        key.setValue(snapValue(move.newValue, kind));
        keys.erase(keys.begin() + *position);
    }
    return lifted;
}

/// The times of the keys next to those that `moves` take away, going round the ends of a periodic curve.
std::vector<double> neighboursOf(const Keys& keys, const std::vector<Curve::KeyMove>& moves, const CurveDomain& domain) {
    std::vector<double> times;
    for (const Curve::KeyMove& move : moves) {
        const auto position = KeyList::findExact(keys, move.time);
        if (!position) continue;
        // Times are kept rather than positions, because positions shift once keys are taken out
        // and put back.
        if (*position > 0) times.push_back(keys[*position - 1].getTime());
        if (*position + 1 < keys.size()) times.push_back(keys[*position + 1].getTime());
        if (domain.repeats() && !keys.empty()) {
            times.push_back(keys.front().getTime());
            times.push_back(keys.back().getTime());
        }
    }
    return times;
}

// Inserting a key at a time already taken replaces the one there, so a collision shows as a
// smaller list: two moves that both land on 5 leave one merged key against two, and the answer is
// false.
bool haveDistinctTimes(const Keys& keys, const CurveDomain& domain) {
    Keys merged;
    for (const KeyFrame& key : keys) KeyList::insert(merged, domain, key);
    return merged.size() == keys.size();
}

}  // namespace

// `change` must not call a method that locks this curve, since std::mutex is not recursive. If it
// throws, the lock is released by unwinding and neither the count nor the owner hears of it.
template <typename Change>
bool Curve::edit(Change change) {
    std::unique_lock lock(_mutex);
    const bool wasKeyed = !_state.keys.empty();
    const bool changed = change(_state.keys);
    // Equality means that the state flipped: keyed before and empty now (true, true), or keyless
    // before and not empty now (false, false).
    const bool keyedChanged = wasKeyed == _state.keys.empty();
    // Released before the calls below, so that an owner that reads the curve in response does not
    // block on its own thread.
    lock.unlock();
    if (keyedChanged) onKeyedChanged();
    if (changed) onCurveChanged();
    return changed;
}

template <typename Change>
KeyFrame Curve::editKey(int index, int* position, Change change) {
    KeyFrame result;
    edit([&](Keys& keys) {
        checkIndex(keys, index);
        const NewPosition changed = change(keys);
        // Without a change the key is still at `index`, so the caller gets the key and its
        // position either way. Both are taken under the lock, before another thread can shift
        // them.
        const std::size_t resultPosition = changed.value_or(index);
        result = keys[resultPosition];
        if (position) *position = static_cast<int>(resultPosition);
        return changed.has_value();
    });
    return result;
}

bool Curve::addKeyFrame(KeyFrame key) {
    checkTime(key.getTime());
    bool added = false;
    edit([&](Keys& keys) {
        if (_state.kind != eCurveValueKindReal) key.setInterpolation(eKeyframeTypeConstant);
        KeyList::checkType(keys, _state.domain, key);
        // Replacing a key leaves the count as it was, and that is how `added` tells the two cases
        // apart. The edit itself answers true for both, since a replacement is a change too.
        const std::size_t count = keys.size();
        insertAndRefresh(keys, _state.domain, key);
        added = keys.size() > count;
        return true;
    });
    return added;
}

void Curve::setKeyframes(const KeyFrameSet& newKeys, bool refresh) {
    for (const KeyFrame& key : newKeys) checkTime(key.getTime());
    edit([&](Keys& keys) {
        keys = refresh ? withFreshTangents(newKeys, _state.domain) : Keys(newKeys.begin(), newKeys.end());
        return true;
    });
}

// Raises the keyed count only if there were keys to lose, and after unlocking, in the same order
// as edit.
void Curve::clearKeyFrames() {
    std::unique_lock lock(_mutex);
    const bool wasKeyed = !_state.keys.empty();
    _state.keys.clear();
    lock.unlock();
    if (wasKeyed) onKeyedChanged();
}

void Curve::removeKeyFrameWithIndex(int index) {
    if (index == -1) return;
    edit([&](Keys& keys) {
        checkIndex(keys, index);
        KeyList::erase(keys, _state.domain, index);
        return true;
    });
}

void Curve::removeKeyFrameWithTime(double time) {
    edit([&](Keys& keys) {
        const auto position = KeyList::findExact(keys, time);
        if (!position) throw std::out_of_range("Curve::removeKeyFrameWithTime: non-existent keyframe");
        KeyList::erase(keys, _state.domain, *position);
        return true;
    });
}

void Curve::removeKeyFramesBeforeTime(double time, std::list<int>* removed) {
    edit([&](Keys& keys) {
        eraseKeys(keys, 0, KeyList::lowerBound(keys, time), removed);
        // The first remaining key may have lost its neighbour on the left, so its tangents are
        // computed again. With keys at 1, 3 and 5 and `time` 3, the key at 1 goes and the one at 3
        // is refreshed.
        if (!keys.empty()) KeyList::refreshKeyAndNeighbours(keys, _state.domain, 0);
        return true;
    });
}

void Curve::removeKeyFramesAfterTime(double time, std::list<int>* removed) {
    edit([&](Keys& keys) {
        eraseKeys(keys, KeyList::upperBound(keys, time), keys.size(), removed);
        if (!keys.empty()) KeyList::refreshKeyAndNeighbours(keys, _state.domain, keys.size() - 1);
        return true;
    });
}

KeyFrame Curve::setKeyFrameValueAndTime(double time, double value, int index, int* position) {
    checkTime(time);
    return editKey(index, position, [&](Keys& keys) -> NewPosition {
        KeyFrame key = keys[index];
        if (key.getTime() == time && key.getValue() == value) return {};
        key.setTime(time);
        key.setValue(value);
        // The key is taken out and inserted again because a new time can change its place in the
        // order; the position answered is the new one.
        keys.erase(keys.begin() + index);
        return insertAndRefresh(keys, _state.domain, key);
    });
}

bool Curve::moveKeyFrameValueAndTime(double time, double dt, double dv, KeyFrame* movedKey) {
    KeyFrame key;
    if (!getKeyFrameWithTime(time, &key)) return false;
    // Tested after the lookup, so a move by nothing still answers false when the key is missing.
    if (dt == 0. && dv == 0.) return true;
    Keys moved;
    if (!moveKeyFrames({{time, time + dt, key.getValue() + dv}}, &moved)) return false;
    if (movedKey) *movedKey = moved.front();
    return true;
}

bool Curve::moveKeyFrames(const std::vector<KeyMove>& moves, std::vector<KeyFrame>* movedKeys, Landing landing) {
    return edit([&](Keys& keys) {
        // All the work is done on a copy that replaces the live keys at the very end, so a refusal
        // or an exception on the way leaves the curve untouched.
        Keys result = keys;
        std::optional<Keys> moved = liftKeys(result, moves, _state.kind);
        if (!moved || !haveDistinctTimes(*moved, _state.domain)) return false;
        // `result` holds only the keys that stay at this point. With keys at 1, 2 and 3, moving 1
        // to 2 and 2 to 3 is refused because of the key at 3, not because of the one at 2, which
        // moves away itself.
        if (landing == Landing::isRefused) {
            for (const KeyFrame& key : *moved) {
                if (KeyList::findSameTime(result, _state.domain, key.getTime())) return false;
            }
        }

        const auto positionOf = [&result](const KeyFrame& key) { return KeyList::lowerBound(result, key.getTime()); };
        // All moved keys go in before any tangent is refreshed, so that tangents are computed from
        // the final neighbours.
        for (const KeyFrame& key : *moved) KeyList::insert(result, _state.domain, key);
        // The keys that the moved ones left are refreshed as well as those they joined.
        for (const double time : neighboursOf(keys, moves, _state.domain)) {
            // A neighbour may itself have moved or been replaced, and then its old time can be
            // absent from the result.
            if (const auto position = KeyList::findExact(result, time)) {
                KeyList::refreshKeyAndNeighbours(result, _state.domain, *position);
            }
        }
        for (const KeyFrame& key : *moved) KeyList::refreshKeyAndNeighbours(result, _state.domain, positionOf(key));
        // The moved keys are read back, since the refresh may have changed their tangents after
        // they were lifted.
        for (KeyFrame& key : *moved) key = result[positionOf(key)];
        if (movedKeys) *movedKeys = std::move(*moved);
        keys = std::move(result);
        return true;
    });
}

KeyFrame Curve::setKeyFrameLeftDerivative(double derivative, int index, int* position) {
    return editKey(index, position,
                   [&](Keys& keys) { return setTangents(keys, _state.domain, index, derivative, std::nullopt); });
}

KeyFrame Curve::setKeyFrameRightDerivative(double derivative, int index, int* position) {
    return editKey(index, position,
                   [&](Keys& keys) { return setTangents(keys, _state.domain, index, std::nullopt, derivative); });
}

KeyFrame Curve::setKeyFrameDerivatives(double left, double right, int index, int* position) {
    return editKey(index, position, [&](Keys& keys) { return setTangents(keys, _state.domain, index, left, right); });
}

KeyFrame Curve::setKeyFrameInterpolation(KeyframeTypeEnum type, int index, int* position) {
    return editKey(index, position, [&](Keys& keys) -> NewPosition {
        if (acceptsType(_state.kind, type) && retype(keys, _state.domain, index, type)) return index;
        return {};
    });
}

void Curve::setCurveInterpolation(KeyframeTypeEnum type) {
    edit([&](Keys& keys) {
        if (!acceptsType(_state.kind, type)) return false;
        // The whole curve is checked first, since turning keys into None one by one would hide each from the next.
        for (KeyFrame key : keys) {
            key.setInterpolation(type);
            KeyList::checkType(keys, _state.domain, key);
        }
        bool changed = false;
        // The `|=` does not short-circuit, so the remaining keys are still retyped after the first
        // change.
        for (std::size_t i = 0; i < keys.size(); ++i) changed |= retype(keys, _state.domain, i, type);
        return changed;
    });
}

void Curve::smooth(const OfxRangeD* range) {
    edit([&](Keys& keys) {
        const auto isSelected = [range](const KeyFrame& key) { return KeyList::isInRange(key.getTime(), range); };
        std::vector<float> values;
        for (const KeyFrame& key : keys) {
            if (isSelected(key)) values.push_back(static_cast<float>(key.getValue()));
        }
        if (values.empty()) return false;
        Smooth1D::laplacian_1D(values);
        // The keys are in time order and the range is an interval, so the selected ones are
        // consecutive and the values can be written back by stepping on from the first.
        auto key = std::find_if(keys.begin(), keys.end(), isSelected);
        for (const float value : values) (key++)->setValue(value);
        keys = withFreshTangents(keys, _state.domain);
        return true;
    });
}

void Curve::clone(const Curve& other) {
    clone(other, 0, nullptr);
}

void Curve::clone(const Curve& other, int offset, const OfxRangeD* range) {
    Keys copied;
    // The snapshot is taken before edit locks this curve, so the two locks are not held together:
    // two curves can be cloned into each other from two threads, and a curve into itself. The loop
    // keeps the temporary snapshot alive until it ends.
    for (KeyFrame key : other.snapshot().keys) {
        // The range applies to the time in the source, before the shift: with range 8 to 12 and
        // offset 5, a key at 10 is taken and lands at 15.
        if (!KeyList::isInRange(key.getTime(), range)) continue;
        key.setTime(key.getTime() + offset);
        copied.push_back(key);
    }
    edit([&](Keys& keys) {
        keys = std::move(copied);
        return true;
    });
}

bool Curve::cloneAndCheckIfChanged(const Curve& other) {
    Keys copied = other.snapshot().keys;
    return edit([&](Keys& keys) {
        // Equal keys answer false, which spares the owner from dropping its cached results; clone
        // tells it even then.
        if (KeyList::sameKeys(keys, copied)) return false;
        keys = std::move(copied);
        return true;
    });
}

}  // namespace Ombrix
