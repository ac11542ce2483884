#pragma once

#include <list>
#include <mutex>
#include <set>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// Lends an effect, or a clone of it, to each render. Any thread.
class RenderClonePool {
public:
    /// `owner` when it is free or cannot be cloned, else a clone.
    EffectInstancePtr acquire(const EffectInstancePtr& owner);
    void release(const EffectInstance& owner, const EffectInstancePtr& instance);
    /// Drops the free clones now, and those in use when they come back.
    void clear();

private:
    std::mutex _mutex;
    int _rendersOnOwner = 0;
    /// Counts the calls of clear().
    unsigned _generation = 0;
    std::list<EffectInstancePtr> _free;
    /// The clones in use that are still up to date.
    std::set<const EffectInstance*> _lent;
};

}  // namespace Ombrix
