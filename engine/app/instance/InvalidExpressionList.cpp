/*
 * Keeps a locked list in which each parameter is held by its address, for comparing, and by a weak
 * pointer, which tells whether it still lives. An address can be reused after a parameter dies, so
 * expired entries never count as a match and are swept out by the next removal.
 */
#include "engine/app/instance/InvalidExpressionList.h"

#include <algorithm>
#include <utility>

#include "engine/knobs/core/KnobI.h"

namespace Ombrix {

void InvalidExpressionList::add(const KnobIPtr& knob) {
    const std::lock_guard lock(_mutex);
    const auto listed = std::find_if(_entries.begin(), _entries.end(), [&knob](const Entry& entry) {
        return entry.address == knob.get() && !entry.knob.expired();
    });
    if (listed != _entries.end()) return;
    // An entry left here under this address belongs to a dead parameter; dropping it lets the new
    // one start as unreported.
    removeLocked(knob.get());
    _entries.push_back({knob.get(), knob});
}

bool InvalidExpressionList::firstReport(const KnobI* knob) {
    const std::lock_guard lock(_mutex);
    for (Entry& entry : _entries) {
        if (entry.address != knob || entry.knob.expired()) continue;
        return !std::exchange(entry.reported, true);
    }
    return false;
}

void InvalidExpressionList::remove(const KnobI* knob) {
    const std::lock_guard lock(_mutex);
    removeLocked(knob);
}

void InvalidExpressionList::removeLocked(const KnobI* knob) {
    const auto isStale = [knob](const Entry& entry) { return entry.address == knob || entry.knob.expired(); };
    _entries.erase(std::remove_if(_entries.begin(), _entries.end(), isStale), _entries.end());
}

void InvalidExpressionList::recheck() {
    std::unique_lock lock(_mutex);
    const std::vector<Entry> entries = _entries;
    // remove() takes this same mutex, and the check may list parameters again, so the loop works
    // on a copy with the lock released.
    lock.unlock();
    for (const Entry& entry : entries) {
        const KnobIPtr knob = entry.knob.lock();
        // For a parameter that is gone this passes null, which still sweeps out the expired
        // entries.
        if (!knob || knob->checkInvalidExpressions()) remove(knob.get());
    }
}

}  // namespace Ombrix
