#include "engine/base/threading/ParallelFor.h"

#include <cxxabi.h>

#include <QScopeGuard>
#include <QTextCodec>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "engine/base/threading/HandOver.h"
#include "engine/base/threading/TLSHolder.h"
#include "engine/base/threading/ThreadCancel.h"

namespace Ombrix {
namespace {

/// One loop, on its caller's stack.
class Loop {
public:
    Loop(int count, const std::function<void(int)>& body) : _count(count), _body(body) {}

    OMBRIX_LETS_CANCELLATION_PASS void work() {
        try {
            for (auto index = _next++; index < _count; index = _next++) _body(static_cast<int>(index));
        } catch (const abi::__forced_unwind&) {
            fail(std::make_exception_ptr(std::runtime_error("A render thread was killed.")));
            throw;
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void help() {
        if (_next >= _count) return;
        const InheritedTLS inherited(_callerData);
        work();
    }

    void rethrowFailure() const {
        if (_failure) std::rethrow_exception(_failure);
    }

private:
    void fail(std::exception_ptr failure) {
        _next = _count;
        if (!_hasFailed.exchange(true)) _failure = std::move(failure);
    }

    const std::int64_t _count;
    const std::function<void(int)>& _body;
    const TLSSnapshot _callerData = AppTLS::snapshot();
    std::atomic<std::int64_t> _next{0};
    std::atomic<bool> _hasFailed{false};
    std::exception_ptr _failure;
};

/// The way into a loop for pool threads. It outlives the loop, since a queued helper may start long after.
class Gate {
public:
    explicit Gate(Loop& loop) : _loop(&loop) {}

    void helpIfOpen() {
        const std::unique_ptr<Loop, Leave> loop(enter(), Leave{this});
        if (loop) loop->help();
    }

    void closeAndWait() {
        std::unique_lock lock(_mutex);
        _loop = nullptr;
        _emptied.wait(lock, [this] { return _helpers == 0; });
    }

private:
    struct Leave {
        Gate* gate;

        void operator()(Loop*) const {
            const std::lock_guard lock(gate->_mutex);
            if (--gate->_helpers == 0) gate->_emptied.notify_one();
        }
    };

    Loop* enter() {
        const std::lock_guard lock(_mutex);
        if (_loop) ++_helpers;
        return _loop;
    }

    std::mutex _mutex;
    std::condition_variable _emptied;
    Loop* _loop;
    int _helpers = 0;
};

/// Work for the pool, made here rather than by `QThreadPool::start(std::function)` so that the hand-over can be
/// marked after the last write of the caller's side.
class PoolTask final : public QRunnable {
public:
    explicit PoolTask(std::function<void()> work) : _work(std::move(work)) {
        setAutoDelete(true);
        sendHandOver(this);
    }
    ~PoolTask() override { receiveHandOver(this); }

    void run() override {
        receiveHandOver(this);
        _work();
    }

private:
    std::function<void()> _work;
};

/// A loop may end before its helpers have even started. An application object waits for them when it is destroyed.
/// Without one they would meet Qt's text codec, which a starting thread uses, half destroyed, and hang the exit.
struct PoolDrainer {
    // Statics die in reverse order, so the codec must be made first.
    PoolDrainer() { QTextCodec::codecForLocale(); }

    ~PoolDrainer() {
        if (QThreadPool* pool = QThreadPool::globalInstance()) pool->waitForDone();
    }
};

}  // namespace

int parallelThreadCount() {
    // There is no pool once the application object has been destroyed.
    const QThreadPool* pool = QThreadPool::globalInstance();
    return pool ? std::max(1, pool->maxThreadCount()) : 1;
}

void parallelFor(int count, const std::function<void(int)>& body, int maxThreads) {
    const int wanted = maxThreads > 0 ? std::min(count, maxThreads) : count;
    const int threads = wanted > 1 ? std::min(wanted, parallelThreadCount()) : 1;
    if (threads == 1) {
        for (int index = 0; index < count; ++index) body(index);
        return;
    }

    static const PoolDrainer drainAtExit;
    Loop loop(count, body);
    {
        const auto gate = std::make_shared<Gate>(loop);
        const auto closeGate = qScopeGuard([&] { gate->closeAndWait(); });
        for (int i = 1; i < threads; ++i) startOnThreadPool([gate] { gate->helpIfOpen(); });
        loop.work();
    }
    loop.rethrowFailure();
}

void startOnThreadPool(std::function<void()> work) {
    auto* const task = new PoolTask(std::move(work));
    // The pool queues the task on pages of its own, which its threads free once they are empty.
    const UnwatchedQtCall unwatched;
    QThreadPool::globalInstance()->start(task);
}

}  // namespace Ombrix
