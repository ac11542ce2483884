/*
 * Keeps texts in a map by time, where a text's place in time order is the index that the matching
 * curve key holds as its value. Adding or removing a text shifts the indexes after it, and
 * renumbering writes the right ones back to the curve. Until then, reading through a curve key
 * looks for a text at its time first and falls back on the index. One mutex guards the map; it is
 * released before the interpolation function runs or a curve is written.
 */
#include "engine/animation/StringAnimationManager.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/animation/Curve.h"
#include "engine/animation/KeyList.h"
#include "engine/base/math/Saturate.h"

namespace Ombrix {
namespace {

/// Files hold texts under whole frames. This gives each key between two frames the text saved under its frame.
void restoreFractionalTimes(std::map<double, std::string>& texts, const KeyFrameSet& keys) {
    std::set<double> spentFrames;
    for (const KeyFrame& key : keys) {
        // With a text saved under 3 and curve keys at 3.25 and 3.5, both keys get a copy. A key
        // that already has its own text keeps it, since emplace then fails.
        const auto saved = texts.find(std::trunc(key.getTime()));
        if (saved == texts.end() || !texts.emplace(key.getTime(), saved->second).second) continue;
        if (Curve::findWithTime(keys, saved->first) == keys.end()) spentFrames.insert(saved->first);
    }
    // Erased only after the loop, so that a second key in the same frame still finds the text.
    for (const double frame : spentFrames) texts.erase(frame);
}

}  // namespace

bool StringAnimationManager::hasCustomInterp() const {
    return static_cast<bool>(_customInterpolation);
}

void StringAnimationManager::setCustomInterpolation(CustomInterpolation interpolation) {
    _customInterpolation = std::move(interpolation);
}

bool StringAnimationManager::customInterpolation(double time, std::string* out) const {
    std::unique_lock lock(_mutex);
    if (_keys.empty()) return false;
    const auto next = _keys.upper_bound(time);
    // Before the first key there is no previous one, so the first stands in. With keys at 1 and 5,
    // time 0 gives the text at 1 and time 9 the text at 5.
    const auto previous = next == _keys.begin() ? next : std::prev(next);
    if (next == _keys.begin() || next == _keys.end() || previous->first == time || !_customInterpolation) {
        *out = previous->second;
        return true;
    }
    // Copies, because another thread may erase either key once the lock is released.
    const TimedString before{previous->first, previous->second};
    const TimedString after{next->first, next->second};
    lock.unlock();
    *out = _customInterpolation(time, before, after);
    return true;
}

void StringAnimationManager::insertKeyFrame(double time, const std::string& value, double* index) {
    // NaN is neither before nor after any time, so the map would take it for an existing key and
    // overwrite that text.
    if (std::isnan(time)) return;
    const std::lock_guard lock(_mutex);
    // With texts at 1, 4 and 9, inserting at 6 gives index 2 and moves the text at 9 from 2 to 3.
    const auto key = _keys.insert_or_assign(time, value).first;
    if (index) *index = static_cast<double>(std::distance(_keys.begin(), key));
}

void StringAnimationManager::removeKeyFrame(double time) {
    if (std::isnan(time)) return;
    const std::lock_guard lock(_mutex);
    _keys.erase(time);
}

void StringAnimationManager::removeKeyFramesNotOn(const Curve& curve) {
    const KeyFrameSet keys = curve.getKeyFrames_mt_safe();
    const std::lock_guard lock(_mutex);
    for (auto text = _keys.begin(); text != _keys.end();) {
        text = Curve::findWithTime(keys, text->first) == keys.end() ? _keys.erase(text) : std::next(text);
    }
}

void StringAnimationManager::clearKeyFrames() {
    const std::lock_guard lock(_mutex);
    _keys.clear();
}

bool StringAnimationManager::stringKeyedAt(double time, std::string* out) const {
    const std::lock_guard lock(_mutex);
    const auto key = _keys.find(time);
    // A lookup with NaN can land on some key; the comparison turns it away.
    if (key == _keys.end() || key->first != time) return false;
    *out = key->second;
    return true;
}

void StringAnimationManager::stringFromInterpolatedIndex(double index, std::string* out) const {
    const int position = saturateToInt(std::floor(index + 0.5));
    const std::lock_guard lock(_mutex);
    if (position < 0 || _keys.empty()) return;
    *out = std::next(_keys.begin(), std::min<std::size_t>(position, _keys.size() - 1))->second;
}

std::string StringAnimationManager::stringOfKey(const KeyFrame& key) const {
    std::string text;
    if (!stringKeyedAt(key.getTime(), &text)) stringFromInterpolatedIndex(key.getValue(), &text);
    return text;
}

bool StringAnimationManager::stringAt(const Curve& curve, double time, std::string* out) const {
    KeyFrame key;
    if (!curve.getKeyFrameInForce(time, &key)) return false;
    *out = stringOfKey(key);
    return true;
}

void StringAnimationManager::renumber(Curve& curve) {
    const KeyFrameSet keys = curve.getKeyFrames_mt_safe();
    std::vector<double> textTimes;
    {
        const std::lock_guard lock(_mutex);
        // Comes before the times are read, because it can change how many texts there are and so
        // their indexes.
        restoreFractionalTimes(_keys, keys);
        for (const auto& text : _keys) textTimes.push_back(text.first);
    }

    KeyFrameSet renumbered;
    bool changed = false;
    for (KeyFrame key : keys) {
        const auto text = std::lower_bound(textTimes.begin(), textTimes.end(), key.getTime());
        if (text != textTimes.end() && *text == key.getTime()) {
            const auto index = static_cast<double>(text - textTimes.begin());
            changed |= index != key.getValue();
            key.setValue(index);
        }
        // The keys arrive in time order, so the end is the right hint for each one.
        renumbered.insert(renumbered.end(), key);
    }
    if (changed) curve.setKeyframes(renumbered, true);
}

// The clones read the other manager through this copy and lock their own map only afterwards. No
// two mutexes are held at once, so managers that clone each other cannot deadlock.
StringAnimationManager::Keys StringAnimationManager::copyKeys() const {
    const std::lock_guard lock(_mutex);
    return _keys;
}

void StringAnimationManager::clone(const StringAnimationManager& other) {
    clone(other, 0, nullptr);
}

void StringAnimationManager::clone(const StringAnimationManager& other, int offset, const OfxRangeD* range) {
    Keys copied;
    for (const auto& [time, text] : other.copyKeys()) {
        // The range is tested before the shift: with range 1 to 10 and offset 5, the key at 10 is
        // taken and lands on 15.
        if (KeyList::isInRange(time, range)) copied.emplace(time + offset, text);
    }
    const std::lock_guard lock(_mutex);
    _keys = std::move(copied);
}

bool StringAnimationManager::cloneAndCheckIfChanged(const StringAnimationManager& other) {
    Keys copied = other.copyKeys();
    const std::lock_guard lock(_mutex);
    if (copied == _keys) return false;
    _keys = std::move(copied);
    return true;
}

void StringAnimationManager::load(const std::map<int, std::string>& keys) {
    const std::lock_guard lock(_mutex);
    _keys.insert(keys.begin(), keys.end());
}

void StringAnimationManager::save(std::map<int, std::string>* keys) const {
    const std::lock_guard lock(_mutex);
    for (const auto& [time, text] : _keys) keys->emplace(saturateToInt(time), text);
}

}  // namespace Ombrix
