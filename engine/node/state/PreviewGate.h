#pragma once

#include <condition_variable>
#include <mutex>

namespace Ombrix {

/// Lets other threads wait for a node's preview computation, and forbid further ones.
class PreviewGate {
public:
    /// A computation, for as long as it lives.
    class Pass {
    public:
        explicit Pass(PreviewGate& gate);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        /// False when previews are forbidden.
        bool isGranted() const { return _granted; }

    private:
        PreviewGate& _gate;
        bool _granted;
    };

    bool isComputing() const;
    /// Forbids computations from now on. One that runs goes on.
    void close();
    /// Waits until no computation runs; `allowRestarts` decides on later ones.
    void waitForComputation(bool allowRestarts);

private:
    mutable std::mutex _mutex;
    std::condition_variable _idle;
    int _computations = 0;
    int _waiters = 0;
    bool _closed = false;
};

}  // namespace Ombrix
