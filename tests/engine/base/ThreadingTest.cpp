/*
 * Tests the threading layer: parallel loops, thread-local data inherited by workers, registration
 * of threads with a render, work sent to the main thread, queued signals and the watchdog for
 * stalled renders. Threads are made to meet at counters, semaphores and joins, so the interleaving
 * a test needs is forced and not hoped for. Data flows from a calling thread to its workers as
 * copies, while exceptions flow back to the caller. Tests that leave data on the main thread clear
 * it, because later tests run on the same thread.
 */
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <future>
#include <pthread.h>
#include <sched.h>
#include <thread>

#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/base/threading/AbortableThread.h"
#include "engine/base/threading/HandOver.h"
#include "engine/base/threading/MainThread.h"
#include "engine/base/threading/ParallelFor.h"
#include "engine/base/threading/QtHandOvers.h"
#include "engine/base/threading/RenderWatchdog.h"
#include "engine/base/threading/TLSHolder.h"
#include "tests/engine/base/EventLoopTest.h"

namespace Ombrix {
namespace {

using namespace std::chrono_literals;

int countThreads(const AbortableRenderInfo& render) {
    int count = 0;
    render.forEachThread([&](AbortableThread&) { ++count; });
    return count;
}

class ParallelFor : public Test::EventLoopTest {
protected:
    static constexpr int kThreads = 4;

    // The pool belongs to the whole process, so its size is fixed here and doesn't depend on the
    // machine's cores.
    ParallelFor() { QThreadPool::globalInstance()->setMaxThreadCount(kThreads); }
    // The caller of the loops is the main thread, which outlives the test. Data or render
    // information left on it would be inherited by the next test's workers.
    ~ParallelFor() override { AppTLS::cleanupTLSForThread(); }

    /// Runs `body` once on each of `count` different threads, the caller among them.
    static void onThreads(int count, const std::function<void()>& body) {
        std::atomic<int> arrived{0};
        parallelFor(count, [&](int) {
            // Nobody leaves before `count` threads have arrived, so no thread can take two
            // indices. The loop never ends if fewer threads are available, so `count` must not
            // exceed what the pool and the caller can provide.
            for (++arrived; arrived < count;) QThread::usleep(100);
            body();
        });
    }
};

TEST_F(ParallelFor, NestedLoopsVisitEveryIndexOnce) {
    // One counter for each pair of row and column, at row * 100 + column. Counting the ones finds
    // skipped indices as well as repeated ones.
    std::vector<std::atomic<int>> visits(20 * 100);
    parallelFor(20, [&](int row) {
        parallelFor(100, [&](int column) { ++visits[row * 100 + column]; });
    });
    EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), 2000);
}

TEST_F(ParallelFor, FinishesWhileThePoolIsBusy) {
    QSemaphore blocked;
    // Occupies every thread of the pool, so the loop below can finish only if the caller does all
    // the work itself.
    for (int i = 0; i < kThreads; ++i) startOnThreadPool([&] { blocked.acquire(); });
    // Needs no atomic, because the caller alone runs the loop. 0 to 9 add up to 45.
    int sum = 0;
    parallelFor(10, [&](int index) { sum += index; });
    EXPECT_EQ(sum, 45);
    // Has to come before the wait, which would otherwise never return. The wait in turn keeps
    // `blocked` alive until the tasks are done with it.
    blocked.release(kThreads);
    QThreadPool::globalInstance()->waitForDone();
}

TEST_F(ParallelFor, CarriesAWorkersExceptionBack) {
    const auto failOnWorkers = [] {
        // The caller takes part in the loop as well and must not throw, or the test would pass
        // without anything crossing threads. With four threads meeting, three are certain to be
        // workers.
        if (AbortableThread::current().isPooledThread()) throw std::out_of_range("worker");
    };
    EXPECT_THROW(onThreads(kThreads, failOnWorkers), std::out_of_range);
}

// Data of a type with this flag is copied to the workers of a loop. `Private` lacks the flag and
// serves as the counterpart.
struct Inherited {
    [[maybe_unused]] static constexpr bool kInheritedByWorkers = true;
    int value = 0;
};

struct Private {
    int value = 0;
};

TEST_F(ParallelFor, WorkersGetCopiesOfTheCallersDataAndItsRender) {
    TLSHolder<Inherited> inherited;
    TLSHolder<Private> notInherited;
    inherited.getOrCreateTLSData()->value = 7;
    notInherited.getOrCreateTLSData()->value = 8;
    const auto render = std::make_shared<AbortableRenderInfo>();
    AbortableThread::current().setAbortInfo(true, render, nullptr);

    onThreads(2, [&] {
        // Leaves just the worker to go on, so the inner loop is started by a thread that has
        // itself only inherited.
        if (isMainThread()) return;
        // A worker passes on what it has not even looked at.
        onThreads(2, [&] {
            // Both inner threads must read 7 although each of them increments, which shows that
            // they hold separate copies.
            EXPECT_EQ(inherited.getOrCreateTLSData()->value++, 7);
            EXPECT_EQ(notInherited.getTLSData(), nullptr);
            AbortableRenderInfoPtr seen;
            EXPECT_TRUE(AbortableThread::current().getAbortInfo(nullptr, &seen, nullptr));
            EXPECT_EQ(seen, render);
        });
    });
    EXPECT_EQ(inherited.getTLSData()->value, 7);
    // The workers registered with the render for the length of the loop and have gone again; the
    // caller remains.
    EXPECT_EQ(countThreads(*render), 1);

    AppTLS::cleanupTLSForThread();
    // After the caller's data is cleared, pool threads used by the earlier loop must not show what
    // they inherited then.
    onThreads(kThreads, [&] { EXPECT_EQ(inherited.getTLSData(), nullptr); });
}

/// Inherited while `value` is not 0.
struct InheritedWhileSet {
    [[maybe_unused]] static constexpr bool kInheritedByWorkers = true;
    // Asked when a snapshot is taken: data that reports itself idle isn't handed over.
    bool idle() const { return value == 0; }
    int value = 0;
};

/// The value that a thread taking over `from` sees in `holder`, or -1 when it gets no data.
template <typename T>
int seenByWorker(const TLSSnapshot& from, const TLSHolder<T>& holder) {
    int seen = -1;
    // A fresh thread has no data of its own, so what it finds can only come from `from`. Joining
    // at once makes the plain `seen` readable afterwards.
    std::thread([&] {
        const InheritedTLS inherited(from);
        if (const auto data = holder.getTLSData()) seen = data->value;
    }).join();
    return seen;
}

TEST(TLSHolder, SnapshotsHandOverTheDataAsItIsWhenTaken) {
    TLSHolder<Inherited> holder;
    holder.getOrCreateTLSData()->value = 1;
    // Kept until the end of the test, where it must still give 1 after the data has changed to 3.
    const TLSSnapshot first = AppTLS::snapshot();
    EXPECT_EQ(seenByWorker(AppTLS::snapshot(), holder), 1);

    holder.getTLSData()->value = 2;
    EXPECT_EQ(seenByWorker(AppTLS::snapshot(), holder), 2);
    // Changed through a reference held across a snapshot, with no look-up after it.
    const std::shared_ptr<Inherited> held = holder.getTLSData();
    EXPECT_EQ(seenByWorker(AppTLS::snapshot(), holder), 2);
    // No look-up announces this change. A snapshot that reused an earlier copy because nobody had
    // asked for the data since would still hand over 2.
    held->value = 3;
    EXPECT_EQ(seenByWorker(AppTLS::snapshot(), holder), 3);
    EXPECT_EQ(seenByWorker(first, holder), 1);
    AppTLS::cleanupTLSForThread();
}

TEST(TLSHolder, IdleDataIsNotHandedOverAndHidesWhatTheThreadInherited) {
    TLSHolder<InheritedWhileSet> holder;
    holder.getOrCreateTLSData()->value = 0;
    EXPECT_EQ(seenByWorker(AppTLS::snapshot(), holder), -1);
    holder.getTLSData()->value = 5;
    const TLSSnapshot busy = AppTLS::snapshot();

    TLSSnapshot fromWorker;
    TLSSnapshot fromIdleWorker;
    std::thread([&] {
        const InheritedTLS inherited(busy);
        // The worker hasn't looked at the data yet, and what it inherited must be passed on all
        // the same.
        fromWorker = AppTLS::snapshot();
        // From here on the worker has data of its own, which is idle. It must hide the inherited
        // 5, so the next snapshot hands over nothing instead of falling back to it.
        holder.getTLSData()->value = 0;
        fromIdleWorker = AppTLS::snapshot();
    }).join();
    EXPECT_EQ(seenByWorker(fromWorker, holder), 5);
    EXPECT_EQ(seenByWorker(fromIdleWorker, holder), -1);
    AppTLS::cleanupTLSForThread();
}

TEST(TLSHolder, ReleasesEveryThreadsDataWhenDestroyed) {
    // Data that contains a holder itself, so destroying the outer holder destroys another one on
    // the way.
    struct Owner {
        TLSHolder<Private> inner;
    };
    auto holder = std::make_unique<TLSHolder<Owner>>();
    // Watches the inner data without keeping it alive.
    const std::weak_ptr<Private> data = holder->getOrCreateTLSData()->inner.getOrCreateTLSData();
    EXPECT_FALSE(data.expired());
    // Destroyed on a thread that never used it, so the data of the main thread has to be released
    // from elsewhere.
    std::thread([&] { holder.reset(); }).join();
    EXPECT_TRUE(data.expired());
}

TEST(AbortableThread, IsRegisteredOnlyWithItsCurrentRenderAndWhileItLives) {
    const auto first = std::make_shared<AbortableRenderInfo>();
    const auto second = std::make_shared<AbortableRenderInfo>();
    std::thread([&] {
        AbortableThread::current().setAbortInfo(false, first, nullptr);
        // Moving on to the second render must remove the thread from the first, or aborting the
        // first would reach a thread that no longer works for it.
        AbortableThread::current().setAbortInfo(false, second, nullptr);
        EXPECT_EQ(countThreads(*first), 0);
        EXPECT_EQ(countThreads(*second), 1);
    }).join();
    // The thread has ended by now, and its registration must have ended with it.
    EXPECT_EQ(countThreads(*second), 0);
}

using MainThread = Test::EventLoopTest;

TEST_F(MainThread, RunsWorkForOtherThreadsAndCarriesExceptionsBack) {
    // The launch policy guarantees another thread; a deferred call would run on the main thread
    // inside `get`.
    auto caller = std::async(std::launch::async, [] {
        EXPECT_FALSE(isMainThread());
        // The message tells which thread ran the work, and the exception takes it back to the
        // caller.
        runOnMainThread([] { throw std::out_of_range(isMainThread() ? "main" : "other"); });
    });
    // Polls without blocking, because the work can run only while this thread processes events.
    // `get` is called once the result is ready.
    ASSERT_TRUE(processEventsUntil([&] { return caller.wait_for(0s) == std::future_status::ready; }));
    EXPECT_THAT([&] { caller.get(); }, testing::ThrowsMessage<std::out_of_range>(testing::StrEq("main")));
}

TEST(MainThreadWithoutApplication, RefusesWorkInsteadOfHanging) {
    // `get` blocks the main thread and no event loop is running, so a caller that waited for its
    // turn would wait forever. The error has to come at once.
    EXPECT_THROW(std::async(std::launch::async, [] { runOnMainThread([] {}); }).get(), std::runtime_error);
}

/// Records the sender that each queued call it receives names in its event.
struct QueuedCallReceiver : QObject {
    bool event(QEvent* event) override {
        if (event->type() == QEvent::MetaCall) senders.push_back(queuedCallSender(event));
        // Passing the event on is what runs the slot; recording alone would swallow the call.
        return QObject::event(event);
    }

    std::vector<const QObject*> senders;
};

using QueuedCalls = Test::EventLoopTest;

/// What a thread wrote before its signal reaches the queued slot on the main thread (under the thread sanitizer,
/// through the sender's mark), and the event names the signal's sender, or none for a call posted without a signal.
TEST_F(QueuedCalls, CarryWhatTheEmittingThreadWroteAndNameTheirSender) {
    QObject sender;
    QueuedCallReceiver receiver;
    // Both are plain integers on purpose: the hand-over from signal to slot is the only thing that
    // orders the write before the read.
    int written = 0;
    int read = 0;
    QObject::connect(&sender, &QObject::objectNameChanged, &receiver, [&] { read = written; }, Qt::QueuedConnection);
    // The emitting thread is still there when the slot reads: its end orders nothing.
    std::atomic<bool> mayEnd{false};
    std::thread emitting([&] {
        written = 42;
        // Changing the name emits the signal on this thread, after the write.
        sender.setObjectName(QStringLiteral("emitted"));
        while (!mayEnd) std::this_thread::sleep_for(1ms);
    });
    const bool delivered = processEventsUntil([&] { return read != 0; });
    // Set and joined before the assertion, which returns on failure and would otherwise destroy a
    // running thread.
    mayEnd = true;
    emitting.join();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(read, 42);
    bool posted = false;
    // Posts a call without any signal, so the event has no sender and a null pointer is recorded.
    QMetaObject::invokeMethod(&receiver, [&] { posted = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(processEventsUntil([&] { return posted; }));
    EXPECT_EQ(receiver.senders, (std::vector<const QObject*>{&sender, nullptr}));
}

struct FakeHandler : StalledRenderHandler {
    // Never looks at the node, so the tests can pass a pointer that leads to none. The count tells
    // them that the watchdog has got as far as describing it.
    NodeDescription describeNode(const Node&) const override {
        ++described;
        return {"Group.Blur1", "", isReader};
    }

    bool askToKill(const std::string&, const std::string& message) override {
        // Stored whatever the answer, so a test can check both the text and whether anything was
        // asked.
        questions.push_back(message);
        return answer;
    }

    bool isReader = false;
    bool answer = false;
    mutable int described = 0;
    std::vector<std::string> questions;
};

/// A thread that aborts its own render, then goes on working for it.
class Watchdog : public Test::EventLoopTest {
protected:
    // Runs while the members are still alive, which the thread needs. The flag lets a thread that
    // wasn't killed leave its loop; one that was killed has already ended. The hand-over matches
    // the one sent at the end of `run`, and the handler goes last.
    ~Watchdog() override {
        _mayEnd = true;
        _thread->wait();
        receiveHandOver(_thread.get());
        RenderWatchdog::setHandler(nullptr);
    }

    void stallUntilInspected() {
        // The handler must be in place before the thread aborts its render. The short time keeps
        // the test from waiting for the usual delay.
        RenderWatchdog::setHandler(_handler, 10ms);
        _thread->start();
        ASSERT_TRUE(processEventsUntil([&] { return _handler->described > 0; }));
    }

    const std::shared_ptr<FakeHandler> _handler = std::make_shared<FakeHandler>();
    const AbortableRenderInfoPtr _render = std::make_shared<AbortableRenderInfo>();
    /// Never dereferenced.
    const std::shared_ptr<Node> _node{_handler, reinterpret_cast<Node*>(_handler.get())};
    std::atomic<bool> _mayEnd{false};
    const std::unique_ptr<QThread> _thread{new StallingThread(*this)};

private:
    struct StallingThread : QThread {
        explicit StallingThread(Watchdog& owner) : test(owner) {}

        void run() override {
            // A killed thread unwinds too.
            const auto ended = qScopeGuard([this] { sendHandOver(this); });
            AbortableThread::current().setAbortInfo(false, test._render, nullptr);
            // These are the action and node named in the question that the first test expects.
            AbortableThread::current().setCurrentActionInfos("render", test._node);
            // Being aborted and still working is what makes the render count as stalled.
            test._render->setAborted();
            // Stalls outside any blocking call, so that the kill lands at a cancellation point of our own: the
            // thread sanitizer's runtime loses a thread cancelled inside one of the calls it intercepts.
            while (!test._mayEnd) {
                pthread_testcancel();
                sched_yield();
            }
        }

        Watchdog& test;
    };
};

TEST_F(Watchdog, NamesTheStalledWorkAndLeavesItRunningOnNo) {
    stallUntilInspected();
    // The message must name the node by the label from `describeNode` and the action set by the
    // thread.
    EXPECT_THAT(
        _handler->questions,
        testing::ElementsAre(testing::HasSubstr(" stalled in:\n\n    Node: Group.Blur1\n    Action: render\n\n")));
    // After a no the thread has to be running still, so a short wait times out.
    EXPECT_FALSE(_thread->wait(20));
}

TEST_F(Watchdog, KillsOnYes) {
    // Set before the thread starts, so the question finds its answer ready.
    _handler->answer = true;
    stallUntilInspected();
    // `_mayEnd` is still false, so the loop can't end by itself and only the kill makes this wait
    // succeed.
    EXPECT_TRUE(_thread->wait(30000));
}

TEST_F(Watchdog, KeepsQuietAboutReadersAndWriters) {
    _handler->isReader = true;
    stallUntilInspected();
    // The node was described, so the watchdog did look at the thread and decided against asking.
    EXPECT_THAT(_handler->questions, testing::IsEmpty());
}

}  // namespace
}  // namespace Ombrix
