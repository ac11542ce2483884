/*
 * Lets plug-in actions read clip preferences while writers wait, and binds per-thread clip state
 * and recursion level to a C++ scope. A Reader takes the shared mutex on a thread's first read and
 * counts the nested ones in a thread-local map. A write from a reading thread goes into a queue
 * that the outermost Reader drains as it ends; a write from another thread takes the mutex
 * exclusively. The two remaining scopes do their work in the constructor and undo it in the
 * destructor.
 */
#include "engine/ofx/effect/ActionScopes.h"

#include <unordered_map>

#include "engine/effect/EffectInstance.h"
#include "engine/image/Image.h"
#include "engine/ofx/clip/OfxClipInstance.h"
#include "engine/ofx/effect/OfxImageEffectInstance.h"
#include "engine/python/PythonGILLocker.h"

namespace Ombrix {

namespace {

/// How deep the calling thread reads each lock, for the locks it reads now only: a thread that outlives many nodes
/// keeps nothing of theirs.
std::unordered_map<const PreferencesLock*, int>& readDepths() {
    thread_local std::unordered_map<const PreferencesLock*, int> depths;
    return depths;
}

}  // namespace

bool PreferencesLock::isReadByThisThread() const {
    return readDepths().count(this) > 0;
}

std::size_t PreferencesLock::locksReadByThisThread() {
    return readDepths().size();
}

PreferencesLock::Reader::Reader(PreferencesLock& lock) : _lock(lock) {
    // Depth 0 to 1 takes the mutex, 1 to 2 just counts. A second lock_shared by the same thread is
    // undefined for std::shared_mutex, and could block behind a waiting writer.
    if (readDepths()[&_lock]++ == 0) _lock._mutex.lock_shared();
}

PreferencesLock::Reader::~Reader() {
    auto& depths = readDepths();
    const auto reading = depths.find(&_lock);
    if (--reading->second > 0) return;
    depths.erase(reading);
    _lock._mutex.unlock_shared();
    // Must follow the unlock and the erase: write() would otherwise see this thread as still
    // reading and queue the change again.
    _lock.runDeferred();
}

void PreferencesLock::write(std::function<void()> change) {
    // Waiting for exclusive access here would be waiting for this thread's own shared lock.
    if (isReadByThisThread()) {
        const std::lock_guard guard(_deferredMutex);
        _deferred.emplace_back(std::this_thread::get_id(), std::move(change));
        return;
    }
    std::unique_lock writing(_mutex, std::try_to_lock);
    if (!writing.owns_lock()) {
        // The actions that read may need the interpreter to end.
        const PythonGILReleaser released;
        writing.lock();
    }
    change();
}

void PreferencesLock::runDeferred() {
    std::vector<std::function<void()>> mine;
    {
        const std::lock_guard guard(_deferredMutex);
        const std::thread::id self = std::this_thread::get_id();
        for (auto it = _deferred.begin(); it != _deferred.end();) {
            // Changes queued by other threads stay, as those threads may still be reading; their
            // own outermost Reader picks them up.
            if (it->first == self) {
                mine.push_back(std::move(it->second));
                it = _deferred.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Runs after _deferredMutex is released, so other threads can queue while a change executes.
    for (auto& change : mine) write(std::move(change));
}

namespace {

std::vector<OfxClipInstance*> engineClips(OfxImageEffectInstance& instance) {
    std::vector<OfxClipInstance*> clips;
    for (const auto& [name, clip] : instance.getClips()) {
        if (auto* ours = dynamic_cast<OfxClipInstance*>(clip)) clips.push_back(ours);
    }
    return clips;
}

}  // namespace

ClipsThreadStorageSetter::ClipsThreadStorageSetter(OfxImageEffectInstance& instance, ViewIdx view, unsigned mipMapLevel)
    : _clips(engineClips(instance)) {
    for (OfxClipInstance* clip : _clips) clip->setClipTLS(view, mipMapLevel, ImagePlaneDesc::getNoneComponents());
}

ClipsThreadStorageSetter::ClipsThreadStorageSetter(OfxImageEffectInstance& instance, const RenderActionArgs& args,
                                                   unsigned mipMapLevel)
    : _clips(engineClips(instance)) {
    for (OfxClipInstance* clip : _clips) {
        // The none plane stands when the render has no output plane, or no first image for this
        // input.
        ImagePlaneDesc plane = ImagePlaneDesc::getNoneComponents();
        if (clip->isOutput()) {
            if (!args.outputPlanes.empty()) plane = args.outputPlanes.front().first;
        } else {
            const auto found = args.inputImages.find(clip->getInputNb());
            if (found != args.inputImages.end() && !found->second.empty() && found->second.front()) {
                plane = found->second.front()->getComponents();
            }
        }
        clip->setClipTLS(args.view, mipMapLevel, plane);
    }
}

ClipsThreadStorageSetter::~ClipsThreadStorageSetter() {
    for (OfxClipInstance* clip : _clips) clip->invalidateClipTLS();
}

RecursionLevelRaiser::RecursionLevelRaiser(EffectInstance& effect) : _effect(effect) {
    _effect.incrementRecursionLevel();
}

RecursionLevelRaiser::~RecursionLevelRaiser() {
    _effect.decrementRecursionLevel();
}

}  // namespace Ombrix
