/*
 * Stores both directions of the links of one parameter: the master of each dimension, the alias
 * master, the listeners, and the changed dimensions still to be announced. One shared mutex guards
 * them, taken shared for reading and exclusively for changes; only two atomic flags are read
 * without it. Masters and listeners are held weakly, so a link keeps neither side alive, and those
 * that have died are left out of the answers. The alias master is held strongly. Curve is told of
 * a changed master after the lock has been released.
 */
#include "engine/knobs/core/KnobLinks.h"

#include <algorithm>
#include <mutex>

#include "engine/animation/Curve.h"
#include "engine/knobs/core/KnobI.h"

namespace Ombrix {

// One slot per dimension for good: the atomic in MasterLink can be neither copied nor moved, so
// the vector could not grow. The fixed size lets master() index it before locking.
KnobLinks::KnobLinks(int dimension) : _masters(dimension) {}

std::pair<int, KnobIPtr> KnobLinks::master(int dimension) const {
    const MasterLink& link = _masters[dimension];
    if (!link.isSet) return {-1, nullptr};
    const std::shared_lock lock(_mastersLock);
    KnobIPtr master = link.master.lock();
    // A master that has been destroyed is reported like no link at all, as {-1, nullptr}, even
    // though isSet is still true.
    const int masterDimension = master ? link.masterDimension : -1;
    return {masterDimension, std::move(master)};
}

bool KnobLinks::setMaster(int dimension, const KnobIPtr& master, int masterDimension, bool ignorePersistence) {
    {
        const std::lock_guard lock(_mastersLock);
        MasterLink& link = _masters[dimension];
        // Tests the pointer rather than isSet, so a slot whose master has died can be linked again
        // without a reset.
        if (!link.master.expired()) return false;
        link.master = master;
        link.masterDimension = masterDimension;
        link.isSet = true;
        // One flag serves the whole parameter, so the link made last decides for all dimensions.
        _mastersPersistenceIgnored = ignorePersistence;
    }
    // The dimension reads the master's keys from now on.
    Curve::onKeyedChanged();
    return true;
}

void KnobLinks::resetMaster(int dimension) {
    {
        const std::lock_guard lock(_mastersLock);
        MasterLink& link = _masters[dimension];
        link.master.reset();
        link.masterDimension = -1;
        link.isSet = false;
        _mastersPersistenceIgnored = false;
    }
    Curve::onKeyedChanged();
}

KnobIPtr KnobLinks::aliasMaster() const {
    const std::shared_lock lock(_mastersLock);
    return _aliasMaster;
}

void KnobLinks::setAliasMaster(KnobIPtr master) {
    // The old master ends up in the argument, and is let go once the lock is released.
    const std::lock_guard lock(_mastersLock);
    _aliasMaster.swap(master);
}

std::vector<KnobLinks::Listener> KnobLinks::listeners() const {
    std::vector<Listener> alive;
    const std::shared_lock lock(_mastersLock);
    for (const auto& [weakListener, dimensions] : _listeners) {
        // The strong pointers keep the listeners alive for the caller, who works on this copy
        // without holding the lock.
        if (KnobIPtr listener = weakListener.lock()) alive.push_back({std::move(listener), dimensions});
    }
    return alive;
}

void KnobLinks::addListener(const KnobIPtr& listener, int listenerDimension, bool isExpression, int listenedDimension) {
    const std::lock_guard lock(_mastersLock);
    std::vector<Reading>& readings = _listeners[listener];
    // Keeps the readings already there and fills up with empty ones, so each dimension of the
    // listener has an index.
    readings.resize(listener->getDimension());
    Reading& reading = readings[listenerDimension];
    if (isExpression) {
        // One expression may read several dimensions: 0 and then 2 becomes -1, all of them, and
        // stays -1 from then on. Reading 0 twice stays 0. A link has a single source, so it is
        // simply overwritten.
        const bool readsAnother = reading.byExpression && *reading.byExpression != listenedDimension;
        reading.byExpression = readsAnother ? -1 : listenedDimension;
    } else {
        reading.byLink = listenedDimension;
    }
}

void KnobLinks::removeListener(KnobI& listener, int listenerDimension, bool isExpression) {
    const std::lock_guard lock(_mastersLock);
    // Works on a listener that is being destroyed too, where shared_from_this would throw, because
    // the map compares owners and not living pointers.
    const auto entry = _listeners.find(listener.weak_from_this());
    if (entry == _listeners.end()) return;
    std::vector<Reading>& readings = entry->second;
    (isExpression ? readings[listenerDimension].byExpression : readings[listenerDimension].byLink).reset();
    // The entry goes only when no dimension of the listener reads in either way.
    if (std::none_of(readings.begin(), readings.end(), [](const Reading& r) { return r.byLink || r.byExpression; })) {
        _listeners.erase(entry);
    }
}

void KnobLinks::postpone(const std::set<int>& dimensions) {
    const std::lock_guard lock(_mastersLock);
    _postponed.insert(dimensions.begin(), dimensions.end());
}

std::set<int> KnobLinks::takePostponed() {
    const std::lock_guard lock(_mastersLock);
    // Reading and emptying under one lock hands each postponed dimension out once and loses none
    // added meanwhile.
    return std::exchange(_postponed, {});
}

}  // namespace Ombrix
