// A curve's construction, queries and evaluation. The edits are in CurveEdits.cpp.

#include "engine/animation/Curve.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "engine/animation/KeyList.h"

namespace Ombrix {
namespace {

// Shared by the curves of the whole process. It starts at 1, so a reader that keeps 0 for "not
// read yet" finds that value different from the first count.
std::atomic<std::uint64_t> keyedCount{1};

/// `position` may have gone below 0 or past the end.
bool copyKey(const KeyList::Keys& keys, std::size_t position, KeyFrame* key) {
    // One unsigned comparison covers both ends: a position of -1 has wrapped to the largest
    // std::size_t and fails like one past the end. `key` is then left untouched.
    if (position >= keys.size()) return false;
    *key = keys[position];
    return true;
}

// Callers hold the curve's mutex here; their lock_guard releases it when this throws.
void requireKeys(const KeyList::Keys& keys) {
    if (keys.empty()) throw std::runtime_error("Curve has no control points!");
}

// The upper bound is tested first, so it wins for a value between the bounds of a reversed range.
// A NaN fails both comparisons and becomes range.first.
double clampTo(double value, CurveRange range) {
    return value > range.second ? range.second : std::max(range.first, value);
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2. A NaN becomes 0 for a boolean.
double roundForKind(double value, CurveValueKind kind) {
    if (kind == eCurveValueKindInteger || kind == eCurveValueKindString) return std::floor(value + 0.5);
    if (kind == eCurveValueKindBoolean) return value >= 0.5 ? 1. : 0.;
    return value;
}

}  // namespace

// The flag alone is not enough: time cannot be wrapped by a period that is zero, negative,
// infinite or NaN.
bool CurveDomain::repeats() const {
    return periodic && std::isfinite(period()) && period() > 0.;
}

// The kind and the time rule are read from the owner once, here; its ranges are asked for at each
// use. The owner is held as a bare pointer, which copies of the curve carry along, so it has to
// outlive them all.
Curve::Curve(CurveOwner* owner, int dimension) {
    _state.owner = owner;
    _state.dimension = dimension;
    if (owner) {
        _state.kind = owner->getCurveValueKind();
        _state.domain.nonIntegerTimes = owner->curvesHaveNonIntegerTimes();
    }
}

Curve::Curve(const Curve& other) : _state(other.snapshot()) {}

// The other curve's lock is released before this one's is taken. Two threads that assign a to b
// and b to a cannot block each other, and self-assignment does not lock twice at once.
Curve& Curve::operator=(const Curve& other) {
    State state = other.snapshot();
    std::unique_lock lock(_mutex);
    // Compared before the move replaces the old keys. Going from three keys to five does not
    // count, only from none to some or back.
    const bool keyedChanged = _state.keys.empty() != state.keys.empty();
    _state = std::move(state);
    lock.unlock();
    if (keyedChanged) onKeyedChanged();
    return *this;
}

// Two different readings mean that some curve, not necessarily the caller's, gained its first key
// or lost its last. Needs no curve's mutex.
std::uint64_t Curve::keyedGeneration() {
    return keyedCount.load(std::memory_order_acquire);
}

void Curve::onKeyedChanged() {
    keyedCount.fetch_add(1, std::memory_order_acq_rel);
}

// The copy is complete before the guard is destroyed, so keys, domain and kind belong to the same
// moment.
Curve::State Curve::snapshot() const {
    const std::lock_guard lock(_mutex);
    return _state;
}

KeyFrameSet Curve::getKeyFrames_mt_safe() const {
    const std::lock_guard lock(_mutex);
    return {_state.keys.begin(), _state.keys.end()};
}

std::vector<KeyFrame> Curve::getKeyFramesInOrder() const {
    const std::lock_guard lock(_mutex);
    return _state.keys;
}

std::list<double> Curve::getKeyFrameTimes() const {
    const std::lock_guard lock(_mutex);
    std::list<double> times;
    for (const KeyFrame& key : _state.keys) times.push_back(key.getTime());
    return times;
}

int Curve::getKeyFramesCount() const {
    const std::lock_guard lock(_mutex);
    return static_cast<int>(_state.keys.size());
}

// A single key is enough, even though the value is then the same at every time unless the
// interpolation says otherwise.
bool Curve::isAnimated() const {
    return getKeyFramesCount() > 0;
}

bool Curve::getKeyFrameWithIndex(int index, KeyFrame* key) const {
    const std::lock_guard lock(_mutex);
    return copyKey(_state.keys, index, key);
}

bool Curve::getKeyFrameWithTime(double time, KeyFrame* key) const {
    const std::lock_guard lock(_mutex);
    const auto position = KeyList::findExact(_state.keys, time);
    return position && copyKey(_state.keys, *position, key);
}

// Searches with findNear, where getKeyFrameWithTime uses findExact, so the two need not agree on
// the same time.
int Curve::keyFrameIndex(double time) const {
    const std::lock_guard lock(_mutex);
    const auto position = KeyList::findNear(_state.keys, time);
    return position ? static_cast<int>(*position) : -1;
}

bool Curve::getNearestKeyFrameWithTime(double time, KeyFrame* key) const {
    const std::lock_guard lock(_mutex);
    const KeyList::Keys& keys = _state.keys;
    const std::size_t next = KeyList::upperBound(keys, time);
    // A tie goes to the earlier key: with keys at 10 and 20, time 15 compares 5 < 5 and takes 10,
    // while 16 takes 20. With no keys, position 0 is chosen and copyKey refuses it.
    const bool takeNext =
        next == 0 || (next < keys.size() && keys[next].getTime() - time < time - keys[next - 1].getTime());
    return copyKey(keys, takeNext ? next : next - 1, key);
}

// Strictly before: with keys at 10 and 20, time 20 gives 10. At or before the first key, 0 - 1
// wraps and copyKey returns false.
bool Curve::getPreviousKeyframeTime(double time, KeyFrame* key) const {
    const std::lock_guard lock(_mutex);
    return copyKey(_state.keys, KeyList::lowerBound(_state.keys, time) - 1, key);
}

bool Curve::getNextKeyframeTime(double time, KeyFrame* key) const {
    const std::lock_guard lock(_mutex);
    return copyKey(_state.keys, KeyList::upperBound(_state.keys, time), key);
}

// The last key at or before the time, or the first key when the time precedes them all: with keys
// at 10 and 20, time 5 gives 10.
bool Curve::getKeyFrameInForce(double time, KeyFrame* key) const {
    const std::lock_guard lock(_mutex);
    return copyKey(_state.keys, std::max<std::size_t>(KeyList::upperBound(_state.keys, time), 1) - 1, key);
}

// Counts first <= time < last: keys at 10, 20 and 30 give 2 for the range 10 to 30. The opening
// test also turns away NaN and keeps the unsigned subtraction from wrapping.
int Curve::getNKeyFramesInRange(double first, double last) const {
    if (!(first < last)) return 0;
    const std::lock_guard lock(_mutex);
    return static_cast<int>(KeyList::lowerBound(_state.keys, last) - KeyList::lowerBound(_state.keys, first));
}

// The 0 of an empty curve looks like a key at time 0; isAnimated tells them apart.
double Curve::getMinimumTimeCovered() const {
    const std::lock_guard lock(_mutex);
    return _state.keys.empty() ? 0. : _state.keys.front().getTime();
}

double Curve::getMaximumTimeCovered() const {
    const std::lock_guard lock(_mutex);
    return _state.keys.empty() ? 0. : _state.keys.back().getTime();
}

// NaN is neither less nor greater than a time, so an ordered lookup could take it for a match.
KeyFrameSet::const_iterator Curve::findWithTime(const KeyFrameSet& keys, double time) {
    return std::isnan(time) ? keys.end() : keys.find(KeyFrame(time, 0.));
}

bool Curve::areKeyFramesTimeClampedToIntegers() const {
    const std::lock_guard lock(_mutex);
    return !_state.domain.nonIntegerTimes;
}

bool Curve::areKeyFramesValuesClampedToIntegers() const {
    const std::lock_guard lock(_mutex);
    return _state.kind == eCurveValueKindInteger;
}

bool Curve::areKeyFramesValuesClampedToBooleans() const {
    const std::lock_guard lock(_mutex);
    return _state.kind == eCurveValueKindBoolean;
}

bool Curve::isYComponentMovable() const {
    const std::lock_guard lock(_mutex);
    return _state.kind != eCurveValueKindString;
}

bool Curve::isCurvePeriodic() const {
    const std::lock_guard lock(_mutex);
    return _state.domain.periodic;
}

// Drops the keys even when the flag keeps its value.
void Curve::setPeriodic(bool periodic) {
    std::unique_lock lock(_mutex);
    _state.domain.periodic = periodic;
    const bool wasKeyed = !_state.keys.empty();
    _state.keys.clear();
    lock.unlock();
    if (wasKeyed) onKeyedChanged();
}

CurveRange Curve::getXRange() const {
    const std::lock_guard lock(_mutex);
    return _state.domain.xRange;
}

void Curve::setXRange(double min, double max) {
    const std::lock_guard lock(_mutex);
    _state.domain.xRange = {min, max};
}

// Takes effect only without an owner, since valueRange otherwise asks the owner.
void Curve::setYRange(double min, double max) {
    const std::lock_guard lock(_mutex);
    _state.yRange = {min, max};
}

CurveRange Curve::valueRange(CurveRange (CurveOwner::*ownerRange)(int) const) const {
    std::unique_lock lock(_mutex);
    if (!_state.owner) return _state.yRange;
    const CurveOwner& owner = *_state.owner;
    const int dimension = _state.dimension;
    // Released before the call, so an owner that reads this curve while answering does not meet a
    // held lock.
    lock.unlock();

    // Bounds at or beyond DBL_MAX become the unbounded ones, so callers can compare with
    // kUnboundedCurveRange: {-DBL_MAX, 100} keeps only its upper limit.
    const CurveRange range = (owner.*ownerRange)(dimension);
    return {range.first <= -DBL_MAX ? kUnboundedCurveRange.first : range.first,
            range.second >= DBL_MAX ? kUnboundedCurveRange.second : range.second};
}

CurveRange Curve::getCurveYRange() const {
    return valueRange(&CurveOwner::getCurveRange);
}

CurveRange Curve::getCurveDisplayYRange() const {
    return valueRange(&CurveOwner::getCurveDisplayRange);
}

// True for any owned curve, even if the owner's range turns out to be unbounded.
bool Curve::mustClamp() const {
    const std::lock_guard lock(_mutex);
    return _state.owner || _state.yRange != kUnboundedCurveRange;
}

// Unlike clampTo, lets a NaN through.
double Curve::clampValueToCurveYRange(double value) const {
    const CurveRange range = getCurveYRange();
    return value < range.first && value <= range.second ? range.first : std::min(value, range.second);
}

double Curve::getValueAt(double time, bool clamp) const {
    std::unique_lock lock(_mutex);
    if (_state.keys.empty()) return 0.;
    const KeyList::Place place = KeyList::locate(_state.keys, _state.domain, time);
    const CurveValueKind kind = _state.kind;
    // getCurveYRange takes the same mutex. From here on the keys may change, so `place` must not
    // refer into them.
    lock.unlock();

    double value = Interpolation::interpolate(place.segment, place.time);
    if (clamp) {
        const CurveRange range = getCurveYRange();
        if (range != kUnboundedCurveRange) value = clampTo(value, range);
    }
    // Rounded after clamping: 7.8 under a maximum of 2.4 becomes 2.4, then 2 for an integer curve.
    return roundForKind(value, kind);
}

double Curve::getDerivativeAt(double time) const {
    // Fetched before locking, because it locks the same mutex itself.
    const CurveRange range = getCurveYRange();
    const std::lock_guard lock(_mutex);
    requireKeys(_state.keys);
    const KeyList::Place place = KeyList::locate(_state.keys, _state.domain, time);
    return Interpolation::derive_clamp(place.segment, place.time, range.first, range.second);
}

double Curve::getIntegrateFromTo(double from, double to) const {
    // Swaps the bounds and negates, before any lock is held: 5 to 2 is minus the integral of 2 to
    // 5.
    if (from > to) return -getIntegrateFromTo(to, from);
    const CurveRange range = getCurveYRange();
    const std::lock_guard lock(_mutex);
    requireKeys(_state.keys);
    return KeyList::integrate(_state.keys, _state.domain, from, to, range);
}

// The owner is called after the unlock, so it may read this curve while it clears its results.
void Curve::onCurveChanged() {
    std::unique_lock lock(_mutex);
    CurveOwner* const owner = _state.owner;
    const int dimension = _state.dimension;
    lock.unlock();
    if (owner) owner->clearExpressionsResults(dimension);
}

}  // namespace Ombrix
