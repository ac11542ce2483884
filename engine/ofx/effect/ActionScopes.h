#pragma once

// Scopes that the effect opens around the actions of its plug-in.

#include <cstddef>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "engine/effect/EffectTypes.h"

namespace Ombrix {

class OfxClipInstance;
class OfxImageEffectInstance;

/// Keeps the clips' preferences still while actions read them. A thread may read again while it reads. A change asked
/// for by a thread that is reading, from inside an action that sets parameters say, runs when its outermost read ends.
class PreferencesLock {
public:
    class Reader {
    public:
        explicit Reader(PreferencesLock& lock);
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

    private:
        PreferencesLock& _lock;
    };

    /// Runs `change` with no action reading, now or when this thread's reads end.
    void write(std::function<void()> change);

    /// How many locks the calling thread is reading now.
    static std::size_t locksReadByThisThread();

private:
    bool isReadByThisThread() const;
    void runDeferred();

    std::shared_mutex _mutex;
    std::mutex _deferredMutex;
    std::vector<std::pair<std::thread::id, std::function<void()>>> _deferred;
};

/// Tells every clip which view, level and plane the calling thread's action is about, until the scope ends.
class ClipsThreadStorageSetter {
public:
    ClipsThreadStorageSetter(OfxImageEffectInstance& instance, ViewIdx view, unsigned mipMapLevel);
    /// For a render: each clip gets the plane that the render reads from it or writes to it.
    ClipsThreadStorageSetter(OfxImageEffectInstance& instance, const RenderActionArgs& args, unsigned mipMapLevel);
    ~ClipsThreadStorageSetter();
    ClipsThreadStorageSetter(const ClipsThreadStorageSetter&) = delete;
    ClipsThreadStorageSetter& operator=(const ClipsThreadStorageSetter&) = delete;

private:
    std::vector<OfxClipInstance*> _clips;
};

/// Raises the effect's recursion level for the scope.
class RecursionLevelRaiser {
public:
    explicit RecursionLevelRaiser(EffectInstance& effect);
    ~RecursionLevelRaiser();
    RecursionLevelRaiser(const RecursionLevelRaiser&) = delete;
    RecursionLevelRaiser& operator=(const RecursionLevelRaiser&) = delete;

private:
    EffectInstance& _effect;
};

}  // namespace Ombrix
