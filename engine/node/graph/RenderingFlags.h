#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace Ombrix {

/// Counts the renders that go through a node, and keeps new ones out while held-back edits are applied.
class RenderingFlags {
public:
    bool isRendering() const { return _renders > 0; }
    /// Whether a render goes through any node at all.
    static bool isAnyRendering() { return _allRenders > 0; }
    /// Counts a render in. With `mayWait`, first waits until no edits are being applied, or `isAborted` says so.
    void beginRender(bool mayWait, const std::function<bool()>& isAborted);
    /// Returns whether that was the last one.
    bool endRender();
    /// Waits until no render is counted, `timeout` at most. Returns whether none is.
    bool waitUntilIdle(std::chrono::milliseconds timeout);

    /// Brackets an edit that no render may see half done. They nest.
    void beginDequeue();
    /// Lets the waiting renders in once the outermost bracket ends.
    void endDequeue();

private:
    std::atomic<int> _renders{0};
    static inline std::atomic<int> _allRenders{0};
    std::mutex _mutex;
    std::condition_variable _dequeued;
    std::condition_variable _idle;
    int _dequeuing = 0;
};

}  // namespace Ombrix
