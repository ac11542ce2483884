/*
 * Keeps a cache's counts of bytes and open files, and tells listeners when an entry moves. A
 * change arrives as the entry's charge before and after: the old one is taken off its counter, the
 * new one is added to its own, and the move is then signalled if listeners can see it.
 */
#include "engine/cache/CacheAPI.h"

#include <limits>

#include "engine/base/Enums.h"
#include "engine/base/math/Saturate.h"
#include "engine/cache/CacheSignalEmitter.h"

namespace Ombrix {
namespace {

/// As listeners see it: an open file counts as memory.
int storageModeOf(Residence residence) {
    if (residence == Residence::Nowhere) return eStorageModeNone;
    if (residence == Residence::Texture) return eStorageModeTexture;
    return countsAsDisk(residence) ? eStorageModeMappedFile : eStorageModeMemory;
}

}  // namespace

CacheAPI::CacheAPI()
    : _maxOpenFiles(std::numeric_limits<std::size_t>::max()), _emitter(std::make_shared<CacheSignalEmitter>()) {}

std::string CacheAPI::getCachePath() const {
    // The caller gets a copy made under the lock, since `setCachePath` may replace the string at
    // any moment.
    const std::lock_guard lock(_pathMutex);
    return _path;
}

void CacheAPI::setCachePath(std::string path) {
    const std::lock_guard lock(_pathMutex);
    _path = std::move(path);
}

std::atomic<std::uint64_t>& CacheAPI::counterFor(Residence residence) {
    return countsAsDisk(residence) ? _diskBytes : _ramBytes;
}

void CacheAPI::notifyEntryChanged(double time, const CacheCharge& before, const CacheCharge& after) {
    counterFor(before.residence) -= before.bytes;
    counterFor(after.residence) += after.bytes;
    if (before.residence == Residence::OpenFile) --_openFiles;
    if (after.residence == Residence::OpenFile) ++_openFiles;
    signalMove(time, before.residence, after.residence);
}

void CacheAPI::signalMove(double time, Residence before, Residence after) const {
    const SequenceTime frame = saturateToInt(time);
    const int from = storageModeOf(before), to = storageModeOf(after);
    // Growth in place, or a step between memory and an open file, looks the same to listeners, so
    // only the counters change.
    if (from == to) return;
    if (after == Residence::Nowhere) {
        _emitter->post(&CacheSignalEmitter::removedEntry, frame, from);
    } else if (before == Residence::Nowhere && after != Residence::ClosedFile) {
        _emitter->post(&CacheSignalEmitter::addedEntry, frame);
    } else {
        // An entry that goes from nowhere straight to a closed file also ends here, reported as a
        // move from no storage to a mapped file.
        _emitter->post(&CacheSignalEmitter::entryStorageChanged, frame, from, to);
    }
}

}  // namespace Ombrix
