/*
 * Hands the owner to the first render and clones to those that overlap it, reusing returned clones
 * before creating more. Each acquire() needs its release(), since a count tells whether the owner
 * is in use.
 */
#include "engine/effect/state/RenderClonePool.h"

#include "engine/effect/EffectInstance.h"

namespace Ombrix {

EffectInstancePtr RenderClonePool::acquire(const EffectInstancePtr& owner) {
    std::unique_lock lock(_mutex);
    EffectInstancePtr clone;
    if (_rendersOnOwner > 0 && !_free.empty()) {
        clone = std::move(_free.front());
        _free.pop_front();
    } else if (_rendersOnOwner > 0) {
        // A plug-in may set parameters while it is instantiated, which clears this pool.
        const unsigned generation = _generation;
        lock.unlock();
        clone = owner->createRenderClone();
        lock.lock();
        // clear() ran meanwhile: the clone serves this one render but stays out of _lent, so
        // release() will not put it among the free ones.
        if (clone && generation != _generation) return clone;
    }
    if (!clone) {
        ++_rendersOnOwner;
        return owner;
    }
    _lent.insert(clone.get());
    return clone;
}

void RenderClonePool::release(const EffectInstance& owner, const EffectInstancePtr& instance) {
    const std::lock_guard lock(_mutex);
    if (instance.get() == &owner) {
        --_rendersOnOwner;
    } else if (_lent.erase(instance.get()) > 0) {
        _free.push_back(instance);
    }
}

void RenderClonePool::clear() {
    std::list<EffectInstancePtr> destroyedAfterUnlock;
    const std::lock_guard lock(_mutex);
    destroyedAfterUnlock.swap(_free);
    _lent.clear();
    ++_generation;
}

}  // namespace Ombrix
