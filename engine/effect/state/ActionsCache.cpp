/*
 * Remembers what an effect's actions answered, by node hash and then by time, mipmap level and
 * view. The setter for components takes the lock itself, to share one answer between hashes; the
 * other getters and setters go through get and set, which lock for them. The private look-up and
 * creation helpers rely on their caller to hold the mutex. A setter gives an unknown hash its
 * place, so invalidateAll need not come first.
 */
#include "engine/effect/state/ActionsCache.h"

#include <algorithm>

#include "engine/effect/PlaneLists.h"
#include "engine/knobs/value/Knob.h"

namespace Ombrix {

std::size_t ActionsCache::findHash(std::uint64_t hash) const {
    // The latest first: a render asks for the hash that was set last.
    const auto found = std::find(_hashes.rbegin(), _hashes.rend(), hash);
    // Turns a reverse position into an index: with three hashes and a match on the latest, rend()
    // - found is 3 and the place is 2.
    return found == _hashes.rend() ? _hashes.size() : static_cast<std::size_t>(_hashes.rend() - found - 1);
}

ActionsCache::Record* ActionsCache::findRecord(std::uint64_t hash) const {
    const std::size_t place = findHash(hash);
    return place == _hashes.size() ? nullptr : _records[place].get();
}

template <typename Answer>
std::optional<Answer> ActionsCache::get(Answers<Answer> Record::*answers, std::uint64_t hash, const Key& key) const {
    // Answers given with the values shown are none of the hash's, which the render reads with its own.
    if (ShownValuesScope::active()) return std::nullopt;
    const std::lock_guard lock(_mutex);
    const Record* record = findRecord(hash);
    if (!record) return std::nullopt;
    const auto found = (record->*answers).find(key);
    if (found == (record->*answers).end()) return std::nullopt;
    // Copied while the lock is held, so the result stays valid when another thread replaces the
    // answer or drops the record.
    return found->second;
}

template <typename Answer>
void ActionsCache::set(Answers<Answer> Record::*answers, std::uint64_t hash, const Key& key, const Answer& answer) {
    if (ShownValuesScope::active()) return;
    const std::lock_guard lock(_mutex);
    (getOrCreateRecord(hash).*answers).insert_or_assign(key, answer);
}

std::size_t ActionsCache::makeRoom(std::uint64_t hash) {
    if (const std::size_t place = findHash(hash); place != _hashes.size()) return place;
    // Age counts from when a hash got its place; neither a look-up nor a new answer renews it.
    // With room for two, {A, B} becomes {B, C} when C arrives. The test for an empty memo keeps a
    // maximum of 0 from erasing out of empty vectors; one record is held then.
    if (!_records.empty() && _records.size() >= _maxCacheSize) {
        _hashes.erase(_hashes.begin());
        _records.erase(_records.begin());
    }
    _hashes.push_back(hash);
    // The null entry keeps both vectors the same length, so that an index found in one holds in
    // the other.
    _records.emplace_back();
    return _hashes.size() - 1;
}

ActionsCache::Record& ActionsCache::getOrCreateRecord(std::uint64_t hash) {
    std::unique_ptr<Record>& record = _records[makeRoom(hash)];
    if (!record) record = std::make_unique<Record>();
    return *record;
}

// A hash that already has a place keeps it, along with the answers stored there.
void ActionsCache::invalidateAll(std::uint64_t hash) {
    const std::lock_guard lock(_mutex);
    // The record itself comes with the first answer: a walk that changes the hashes of many nodes and clears their
    // memos before asking anything makes and frees none.
    makeRoom(hash);
}

void ActionsCache::clearAll() {
    const std::lock_guard lock(_mutex);
    _hashes.clear();
    _records.clear();
}

std::optional<IdentityAnswer> ActionsCache::getIdentityResult(std::uint64_t hash, double time, ViewIdx view,
                                                              const RectD& window) const {
    const auto stored = get(&Record::identities, hash, {time, 0, view});
    if (!stored) return std::nullopt;
    const auto& [storedWindow, answer] = *stored;
    // An answer of no identity serves whatever the window. An identity stored for x from 0 to 100
    // is a miss for 50 to 150.
    if (answer.inputNb != -1 && !storedWindow.contains(window)) return std::nullopt;
    return answer;
}

// One window is kept for each time and view of a hash: a later answer replaces the earlier one
// together with its window.
void ActionsCache::setIdentityResult(std::uint64_t hash, double time, ViewIdx view, const RectD& window,
                                     const IdentityAnswer& answer) {
    set(&Record::identities, hash, {time, 0, view}, {window, answer});
}

std::optional<RectD> ActionsCache::getRoDResult(std::uint64_t hash, double time, ViewIdx view,
                                                unsigned mipMapLevel) const {
    return get(&Record::regions, hash, {time, mipMapLevel, view});
}

void ActionsCache::setRoDResult(std::uint64_t hash, double time, ViewIdx view, unsigned mipMapLevel, const RectD& rod) {
    set(&Record::regions, hash, {time, mipMapLevel, view}, rod);
}

std::optional<NeededFramesMap> ActionsCache::getFramesNeededResult(std::uint64_t hash, double time, ViewIdx view,
                                                                   unsigned mipMapLevel) const {
    return get(&Record::frames, hash, {time, mipMapLevel, view});
}

void ActionsCache::setFramesNeededResult(std::uint64_t hash, double time, ViewIdx view, unsigned mipMapLevel,
                                         const NeededFramesMap& frames) {
    set(&Record::frames, hash, {time, mipMapLevel, view}, frames);
}

std::optional<ComponentsNeededPtr> ActionsCache::getComponentsNeededResults(std::uint64_t hash, double time,
                                                                            ViewIdx view) const {
    return get(&Record::components, hash, {time, 0, view});
}

ComponentsNeededPtr ActionsCache::setComponentsNeededResults(std::uint64_t hash, double time, ViewIdx view,
                                                             const ComponentsNeededPtr& planes) {
    if (ShownValuesScope::active() || !planes) return planes;
    const std::lock_guard lock(_mutex);
    // Compared by content and across hashes: an equal answer under a new hash stores the earlier
    // pointer, not `planes`.
    if (!_lastComponents || !sameComponents(*_lastComponents, *planes)) _lastComponents = planes;
    getOrCreateRecord(hash).components.insert_or_assign(Key{time, 0, view}, _lastComponents);
    return _lastComponents;
}

// The empty key is {0, 0, 0}, so a hash has a single answer of this kind.
std::optional<TimeRange> ActionsCache::getTimeDomainResult(std::uint64_t hash) const {
    return get(&Record::timeDomain, hash, {});
}

void ActionsCache::setTimeDomainResult(std::uint64_t hash, const TimeRange& range) {
    set(&Record::timeDomain, hash, {}, range);
}

std::optional<bool> ActionsCache::getFrameVaryingResult(std::uint64_t hash) const {
    return get(&Record::frameVarying, hash, {});
}

void ActionsCache::setFrameVaryingResult(std::uint64_t hash, bool isFrameVarying) {
    set(&Record::frameVarying, hash, {}, isFrameVarying);
}

}  // namespace Ombrix
