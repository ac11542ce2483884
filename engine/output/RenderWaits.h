#pragma once

#include <map>
#include <vector>

namespace Ombrix {

class AppInstance;
class RenderEngine;

/// Marks the calling thread as working for the renders of `engine` while the scope lasts. The pool threads that take
/// part in its work inherit the mark for as long as they do. Scopes nest.
class RenderServiceScope {
public:
    explicit RenderServiceScope(const RenderEngine& engine);
    ~RenderServiceScope();
    RenderServiceScope(const RenderServiceScope&) = delete;
    RenderServiceScope& operator=(const RenderServiceScope&) = delete;
};

/// Whether the calling thread works for a render of an output of `app`.
bool isWorkingForARenderOf(const AppInstance& app);
/// Whether a render of an output of `app` waits, directly or through other renders, for a render that the calling
/// thread works for.
bool isAwaitedByARenderOf(const AppInstance& app);

/// The waits of the calling thread for the renders of other engines, as a blocking render makes them. A wait would
/// never end when the renders that it waits for wait, directly or through the waits of other threads, for a render
/// that the calling thread works for: such a wait is refused. The waits end with the object. Any thread.
class RenderWaits {
public:
    enum VerdictEnum {
        eVerdictAdded,
        /// The calling thread works for a render of that engine.
        eVerdictOwnRender,
        /// A render of that engine waits, through others, for one that the calling thread works for.
        eVerdictCycle,
    };

    RenderWaits() = default;
    ~RenderWaits();
    RenderWaits(const RenderWaits&) = delete;
    RenderWaits& operator=(const RenderWaits&) = delete;

    /// Adds a wait for the renders of `engine`, unless it is refused. A thread that works for no render may wait for
    /// any.
    VerdictEnum add(const RenderEngine& engine);

private:
    using Waits = std::multimap<const RenderEngine*, const RenderEngine*>;
    std::vector<Waits::iterator> _added;
};

}  // namespace Ombrix
