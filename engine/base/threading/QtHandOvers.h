#pragma once

// Under ThreadSanitizer, marks the hand-over that Qt makes of every queued call of a signal: what a thread wrote
// before an object emitted a signal comes before what a queued slot of a signal of that object reads on the
// receiving thread. Qt orders the two through its event queue's lock, which the sanitizer cannot see (see
// HandOver.h). Queued calls that our own code posts, rather than a signal, mark themselves with handOver().
//
// The mark is kept per sending object, not per connection: any emission of an object comes before any queued call
// of that object's signals that is delivered after it. A race between a thread's writes before an emission and the
// reads of a queued slot of another signal of the same object would be hidden, and so would one across two objects
// whose marks share a slot of the table below. Every other access stays watched. Outside ThreadSanitizer builds all
// of this compiles to nothing but queuedCallSender().

#include <QEvent>
#include <QObject>
#include <cstdint>
#include <iterator>

#include "engine/base/threading/HandOver.h"

#ifdef OMBRIX_THREAD_SANITIZER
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

/// The object whose signal queued the call that `event` (a QEvent::MetaCall) carries, or null for a call posted
/// without a signal. Qt 5 keeps the sender in its private event class as the first pointer after QEvent's own
/// members, which is read here by hand; a test checks it against the object that emitted, in every build.
inline const QObject* queuedCallSender(const QEvent* event) {
    static_assert(sizeof(QEvent) == 24 && sizeof(void*) == 8, "the layout of Qt 5's queued call event");
    const QObject* sender = nullptr;
    {
        const UnwatchedQtCall unwatched;
        sender = *reinterpret_cast<const QObject* const*>(reinterpret_cast<const char*>(event) + sizeof(QEvent));
    }
    return sender;
}

#ifdef OMBRIX_THREAD_SANITIZER
namespace QueuedCallMarks {

// The marks of the sending objects, by their address: a mark is never freed with its object, whose queued calls
// can still be delivered after it is gone.
inline std::uint64_t tokens[1021];

inline const void* token(const QObject* sender) {
    return &tokens[(reinterpret_cast<std::uintptr_t>(sender) >> 4) % std::size(tokens)];
}

// An emission posts its queued calls between its beginning and its end; the end also follows the copies of the
// arguments that the calls carry.
inline void emissionBegins(QObject* sender, int, void**) { sendHandOver(token(sender)); }
inline void emissionEnds(QObject* sender, int) { sendHandOver(token(sender)); }

// Called on the receiving thread before each event is delivered: `data` holds the receiver, the event and the
// result. The event is Qt's, made by the posting thread after the emission began.
inline bool deliveryBegins(void** data) {
    const auto* event = static_cast<const QEvent*>(data[1]);
    bool queuedCall = false;
    {
        const UnwatchedQtCall unwatched;
        queuedCall = event->type() == QEvent::MetaCall;
    }
    if (queuedCall) {
        if (const QObject* sender = queuedCallSender(event)) receiveHandOver(token(sender));
    }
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
