#pragma once

#include <QMetaMethod>
#include <QObject>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/base/threading/HandOver.h"
#include "engine/base/time/SequenceTime.h"

namespace Ombrix {

/// Tells what happens in a cache. The signals come from the event loop of the thread that made the cache, in order
/// and with no lock held, so a listener may call back into the cache. Storages are StorageModeEnum values.
///
/// A signal posted while the same signal with the same values is the last one still waiting to be sent is not
/// sent twice: every lookup of a frame's tiles tells that the frame is cached, and the listeners keep states, which
/// the same news twice in a row does not change.
class CacheSignalEmitter : public QObject {
    Q_OBJECT

public:
    /// Emits `signal` later, if somebody listens and no Silence exists. Any thread.
    template <typename... Args>
    void post(void (CacheSignalEmitter::*signal)(Args...), Args... args) {
        static_assert(sizeof...(Args) <= 3, "a cache signal carries at most three values");
        if (_silences > 0) return;
        const QMetaMethod method = QMetaMethod::fromSignal(signal);
        if (!isSignalConnected(method)) return;
        const Posted posted{method.methodIndex(), {static_cast<long long>(args)...}};
        // Queued under the lock, so that the order of the queue is the order in which `_last` was set.
        const std::lock_guard<std::mutex> lock(_postMutex);
        if (_lastWaiting && _last == posted) return;
        _last = posted;
        _lastWaiting = true;
        const std::uint64_t serial = ++_serial;
        QMetaObject::invokeMethod(this, handOver([this, signal, serial, args...] {
                                      sent(serial);
                                      (this->*signal)(args...);
                                  }),
                                  Qt::QueuedConnection);
    }

    /// Drops what is posted during its scope.
    class Silence {
    public:
        explicit Silence(CacheSignalEmitter& emitter) : _emitter(emitter) { ++_emitter._silences; }
        Silence(const Silence&) = delete;
        Silence& operator=(const Silence&) = delete;
        ~Silence() { --_emitter._silences; }

    private:
        CacheSignalEmitter& _emitter;
    };

Q_SIGNALS:
    void clearedInMemoryPortion();
    void clearedDiskPortion();
    /// An entry was allocated, or found by a lookup.
    void addedEntry(SequenceTime time);
    void removedEntry(SequenceTime time, int storage);
    void entryStorageChanged(SequenceTime time, int oldStorage, int newStorage);

private:
    struct Posted {
        int method = -1;
        std::array<long long, 3> values{};
        bool operator==(const Posted& other) const { return method == other.method && values == other.values; }
    };

    /// Called just before the signal of the post numbered `serial` goes out: from then on the same signal is news.
    void sent(std::uint64_t serial) {
        const std::lock_guard<std::mutex> lock(_postMutex);
        if (serial == _serial) _lastWaiting = false;
    }

    std::atomic<int> _silences{0};
    std::mutex _postMutex;
    Posted _last;
    bool _lastWaiting = false;
    std::uint64_t _serial = 0;
};

}  // namespace Ombrix
