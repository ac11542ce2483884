#pragma once

#include <QMetaMethod>
#include <QObject>
#include <atomic>

#include "engine/base/threading/HandOver.h"
#include "engine/base/time/SequenceTime.h"

namespace Ombrix {

/// Tells what happens in a cache. The signals come from the event loop of the thread that made the cache, in order
/// and with no lock held, so a listener may call back into the cache. Storages are StorageModeEnum values.
class CacheSignalEmitter : public QObject {
    Q_OBJECT

public:
    /// Emits `signal` later, if somebody listens and no Silence exists. Any thread.
    template <typename... Args>
    void post(void (CacheSignalEmitter::*signal)(Args...), Args... args) {
        if (_silences > 0 || !isSignalConnected(QMetaMethod::fromSignal(signal))) return;
        QMetaObject::invokeMethod(
            this, handOver([this, signal, args...] { (this->*signal)(args...); }), Qt::QueuedConnection);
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
    std::atomic<int> _silences{0};
};

}  // namespace Ombrix
