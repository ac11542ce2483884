#pragma once

// Hand-overs between threads that Qt orders but ThreadSanitizer cannot see. Qt is not built with the sanitizer and
// its mutex is a bare futex, so nothing tells the sanitizer that what one thread wrote before it queued work to
// Qt's thread pool or to an event loop, or before its QThread ended, comes before what the receiving thread reads.
// Each place of ours that hands over through Qt marks the hand-over here. Outside ThreadSanitizer builds all of
// this compiles to nothing.

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define OMBRIX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OMBRIX_THREAD_SANITIZER 1
#endif
#endif

#ifdef OMBRIX_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>

extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace Ombrix {

/// The sending side: what the caller has written so far happens before what follows `receiveHandOver(token)` on
/// the receiving thread. Call it after the last write that is handed over, and before the hand-over itself.
inline void sendHandOver([[maybe_unused]] const void* token) {
#ifdef OMBRIX_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(token));
#endif
}

/// The receiving side of `sendHandOver`, before the first read of what was handed over.
inline void receiveHandOver([[maybe_unused]] const void* token) {
#ifdef OMBRIX_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(token));
#endif
}

/// Within its scope the sanitizer does not watch what the calling thread reads and writes, though it still sees the
/// thread's locks and hand-overs. Only around a call into Qt whose memory Qt itself allocates, and frees on other
/// threads, under a lock of its own.
class UnwatchedQtCall {
public:
#ifdef OMBRIX_THREAD_SANITIZER
    UnwatchedQtCall() { __tsan_ignore_thread_begin(); }
    ~UnwatchedQtCall() { __tsan_ignore_thread_end(); }
#else
    UnwatchedQtCall() {}
#endif
    UnwatchedQtCall(const UnwatchedQtCall&) = delete;
    UnwatchedQtCall& operator=(const UnwatchedQtCall&) = delete;
};

#ifdef OMBRIX_THREAD_SANITIZER
/// Work that another thread will call or destroy. Each construction marks the hand-over once the work is in place;
/// a Qt slot object that holds the wrapper has been built by then too. A call receives the hand-over before it
/// touches the work and hands it back after, since the sender may be the one that destroys the slot object. A
/// destruction receives it first.
template <class Work>
class HandedOverWork {
public:
    explicit HandedOverWork(Work work) : _work(std::move(work)) { sendHandOver(this); }
    HandedOverWork(HandedOverWork&& other) : _work(std::move(other._work)) { sendHandOver(this); }
    HandedOverWork(const HandedOverWork& other) : _work(other._work) { sendHandOver(this); }
    HandedOverWork& operator=(const HandedOverWork&) = delete;
    ~HandedOverWork() { receiveHandOver(this); }

    decltype(auto) operator()() {
        receiveHandOver(this);
        const HandBack handBack{this};
        return _work();
    }

private:
    struct HandBack {
        const void* token;
        ~HandBack() { sendHandOver(token); }
    };

    Work _work;
};
#endif

/// Wraps `work` that Qt hands to another thread: a functor for `QMetaObject::invokeMethod` with a queued connection,
/// or for `QThreadPool::start`. Outside ThreadSanitizer builds it is `work` itself.
template <class Work>
auto handOver(Work work) {
#ifdef OMBRIX_THREAD_SANITIZER
    return HandedOverWork<Work>(std::move(work));
#else
    return work;
#endif
}

}  // namespace Ombrix
