#pragma once

// Under ThreadSanitizer, marks the hand-over that Qt makes of every queued call of a signal: what a thread wrote
// before it emitted a signal comes before what a queued slot of that signal reads on the receiving thread. Qt orders
// the two through its event queue's lock, which the sanitizer cannot see (see HandOver.h). Queued calls that our own
// code posts, rather than a signal, mark themselves with handOver().
//
// The mark is coarse: any emission comes before any queued call that is delivered after it, so a race between a
// thread's writes before an emission that queues nothing and the reads of an unrelated queued slot would be hidden.
// Every other access stays watched. Outside ThreadSanitizer builds all of this compiles to nothing.

#include "engine/base/threading/HandOver.h"

#ifdef OMBRIX_THREAD_SANITIZER
#include <QEvent>
#include <QObject>
#include <mutex>

// Qt's hook for watching signals, as its own test library uses it: four functions called around each emission and
// each direct call of a slot. Qt keeps the set that it is given, so it must outlive every emission.
struct QSignalSpyCallbackSet {
    using BeginCallback = void (*)(QObject* caller, int signalOrMethodIndex, void** argv);
    using EndCallback = void (*)(QObject* caller, int signalOrMethodIndex);
    BeginCallback signal_begin_callback;
    BeginCallback slot_begin_callback;
    EndCallback signal_end_callback;
    EndCallback slot_end_callback;
};
void Q_CORE_EXPORT qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* callbackSet);
#endif

namespace Ombrix {

#ifdef OMBRIX_THREAD_SANITIZER
namespace QueuedCallMarks {

// One token for every queue: an emission cannot tell on which threads its queued calls will run.
inline const char token = 0;

// An emission posts its queued calls between its beginning and its end; the end also follows the copies of the
// arguments that the calls carry.
inline void emissionBegins(QObject*, int, void**) { sendHandOver(&token); }
inline void emissionEnds(QObject*, int) { sendHandOver(&token); }

// Called on the receiving thread before each event is delivered: `data` holds the receiver, the event and the
// result. The event is Qt's, made by the posting thread after the emission began.
inline bool deliveryBegins(void** data) {
    bool queuedCall = false;
    {
        const UnwatchedQtCall unwatched;
        queuedCall = static_cast<const QEvent*>(data[1])->type() == QEvent::MetaCall;
    }
    if (queuedCall) receiveHandOver(&token);
    return false;
}

inline QSignalSpyCallbackSet callbacks{emissionBegins, nullptr, emissionEnds, nullptr};

}  // namespace QueuedCallMarks
#endif

/// Installs the marks, once per process. Call it before the first thread starts.
inline void markQueuedCallHandOvers() {
#ifdef OMBRIX_THREAD_SANITIZER
    static std::once_flag marked;
    std::call_once(marked, [] {
        qt_register_signal_spy_callbacks(&QueuedCallMarks::callbacks);
        QInternal::registerCallback(QInternal::EventNotifyCallback, QueuedCallMarks::deliveryBegins);
    });
#endif
}

}  // namespace Ombrix
