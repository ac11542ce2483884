/*
 * Drives a GenericSchedulerThread subclass through queueing, aborting, quitting and restarting,
 * and a GenericWatcher through a few blocking tasks. Several tests first park the thread inside
 * one task with a pair of semaphores, so that the queue can be filled or an abort or quit
 * requested at a known moment, then let it go and compare what ran. Waiting is done mostly by
 * processing main thread events until a condition holds, because requests to the main thread and
 * queued signals arrive through that loop.
 */
#include <QSemaphore>
#include <thread>

#include "engine/base/threading/GenericSchedulerThread.h"
#include "engine/base/threading/GenericWatcher.h"
#include "engine/base/threading/MainThread.h"
#include "tests/engine/base/EventLoopTest.h"

namespace Ombrix {
namespace {

using testing::ElementsAre;

class Worker : public GenericSchedulerThread {
public:
    explicit Worker(TaskQueueBehaviourEnum behaviour = eTaskQueueBehaviourProcessInOrder) : _behaviour(behaviour) {}
    // Has to happen here and not in a base destructor: the thread calls this class's overrides and
    // uses its members, which are gone once this body and the member destructors have run.
    ~Worker() override { stopAndJoin(); }

    // Passes on the answer of `startTask`, which is how the tests see that a quitting thread
    // refuses work. `result` is what the loop step returns after the work, so a test decides per
    // task whether the thread goes on, idles or stops.
    bool run(std::function<void()> work, ThreadStateEnum result = eThreadStateActive) {
        const auto task = std::make_shared<Task>();
        task->work = std::move(work);
        task->result = result;
        return startTask(task);
    }

    bool record(int number) {
        return run([=] { recorded.push_back(number); });
    }

    /// Returns once the thread is inside a task, which lasts until `release`.
    void hold(ThreadStateEnum result = eThreadStateActive) {
        // Announces itself first, then blocks. A held task counts in `finishedTasks` like any
        // other once it is released.
        run([this] { _entered.release(), _released.acquire(); }, result);
        _entered.acquire();
    }

    // Lets one `hold` end. The semaphore keeps the permit, so it doesn't matter whether the thread
    // has already reached its `acquire`.
    void release() { _released.release(); }

    using GenericSchedulerThread::requestExecutionOnMainThread;

    // Plain vector, written by the thread. Tests read it after seeing `finishedTasks` reach its
    // target or after the thread has quit, and either orders the accesses.
    std::vector<int> recorded;
    std::atomic<int> finishedTasks{0};
    std::atomic<int> aborts{0};
    int mainThreadCalls = 0;

private:
    struct Task : GenericThreadStartArgs {
        std::function<void()> work;
        ThreadStateEnum result = eThreadStateActive;
    };

    TaskQueueBehaviourEnum tasksQueueBehaviour() const override { return _behaviour; }
    void onAbortRequested(bool) override { ++aborts; }
    void executeOnMainThread(const GenericThreadExecOnMainThreadArgsPtr&) override {
        // Adds 1 on the main thread and 0 elsewhere, so a call that arrives on the wrong thread
        // shows up as a missing count.
        mainThreadCalls += isMainThread();
    }

    ThreadStateEnum threadLoopOnce(const GenericThreadStartArgsPtr& inArgs) override {
        // Holds because `run` passes nothing but a `Task` to `startTask`.
        const auto& task = static_cast<const Task&>(*inArgs);
        task.work();
        // Counted after the work, so whoever sees the new count also sees what the work wrote.
        ++finishedTasks;
        return task.result;
    }

    const TaskQueueBehaviourEnum _behaviour;
    QSemaphore _entered;
    QSemaphore _released;
};

class SchedulerThread : public Test::EventLoopTest {
protected:
    // Needs both conditions: the count rises before the thread has acted on the returned state,
    // and a thread may be idle before it picks a task up. The comparison is exact, so a task too
    // many fails the wait as well.
    static bool becomesIdleAfter(const Worker& worker, int tasks) {
        return processEventsUntil(
            [&] { return worker.finishedTasks == tasks && worker.getThreadState() == eThreadStateIdle; });
    }
};

TEST_F(SchedulerThread, SkipsToTheMostRecentTask) {
    Worker worker(eTaskQueueBehaviourSkipToMostRecent);
    worker.hold();
    // All three are queued while the thread is held, so it finds them together when it next looks.
    // Two tasks finish: the held one and number 3.
    for (const int number : {1, 2, 3}) worker.record(number);
    worker.release();
    ASSERT_TRUE(becomesIdleAfter(worker, 2));
    EXPECT_THAT(worker.recorded, ElementsAre(3));
}

TEST_F(SchedulerThread, TasksQueuedDuringAnAbortRunHoweverTheRunningOneEnds) {
    // Number 1 is queued before the abort, 2 and 3 after it. When the held task returns active,
    // the abort takes 1 away; when it returns idle or stopped, 1 runs too. With the held task that
    // makes 3 or 4 finished tasks.
    const std::pair<ThreadStateEnum, std::vector<int>> cases[] = {
        {eThreadStateActive, {2, 3}}, {eThreadStateIdle, {1, 2, 3}}, {eThreadStateStopped, {1, 2, 3}}};
    for (const auto& [result, expected] : cases) {
        Worker worker;
        worker.hold(result);
        worker.record(1);
        EXPECT_TRUE(worker.abortThreadedTask());
        // A second request while the first is still pending reports that it started nothing.
        EXPECT_FALSE(worker.abortThreadedTask());
        worker.record(2);
        worker.record(3);
        worker.release();
        ASSERT_TRUE(becomesIdleAfter(worker, 1 + static_cast<int>(expected.size())));
        EXPECT_EQ(worker.recorded, expected);
    }
}

TEST_F(SchedulerThread, AnAbortWhileIdleOnlyReachesTheSubclass) {
    Worker worker;
    // The thread has never been started here, so there is nothing to abort and `aborts` stays 0.
    EXPECT_FALSE(worker.abortThreadedTask(false));
    worker.record(1);
    ASSERT_TRUE(becomesIdleAfter(worker, 1));
    EXPECT_FALSE(worker.abortThreadedTask(true));
    // On an idle thread the argument decides: true is turned down, false reaches
    // `onAbortRequested` once. No task is there to finish the abort, so the thread must not be
    // left marked as being aborted.
    EXPECT_TRUE(worker.abortThreadedTask(false));
    EXPECT_EQ(worker.aborts, 1);
    EXPECT_FALSE(worker.isBeingAborted());
}

TEST_F(SchedulerThread, AQuitDropsTheQueueAndDecidesOnRestarts) {
    Worker worker;
    // The order matters: the first round permits the restart that the second `hold` needs, the
    // second forbids it for good.
    for (const bool allowRestarts : {true, false}) {
        worker.hold();
        worker.record(1);
        EXPECT_TRUE(worker.quitThread(allowRestarts));
        EXPECT_TRUE(worker.isBeingAborted());
        // Refused in both rounds, since permission to restart counts only after the thread has
        // ended.
        EXPECT_FALSE(worker.record(2));
        // Called from the main thread, this variant returns false at once. It must not block,
        // because the held task is released only afterwards.
        EXPECT_FALSE(worker.waitForThreadToQuit_not_main_thread());
        worker.release();
        worker.waitForThreadToQuit_enforce_blocking();
        EXPECT_FALSE(worker.isRunning());
    }
    EXPECT_FALSE(worker.record(3));
    // Number 1 was queued but dropped by the quit, while 2 and 3 were never accepted.
    EXPECT_THAT(worker.recorded, testing::IsEmpty());
}

TEST_F(SchedulerThread, TheQuitWaitWaitsForAThreadWhoseLoopHasEndedButWhichStillRuns) {
    Worker worker;
    std::atomic<int> finishing{0};
    // The direct connection runs the lambda on the ending thread itself. A queued one would run on
    // the main thread and hold nothing up.
    QObject::connect(
        &worker, &QThread::finished, &worker,
        [&] {
            // 1 tells the test that the loop is over, 2 that the thread is about to end. A wait
            // that trusted the loop's state alone would return during the sleep and find 1.
            finishing = 1;
            QThread::msleep(100);
            finishing = 2;
        },
        Qt::DirectConnection);
    worker.run([] {}, eThreadStateStopped);
    while (finishing == 0) QThread::usleep(100);

    EXPECT_TRUE(worker.waitForThreadToQuit_enforce_blocking());
    EXPECT_EQ(finishing, 2);
    // Nothing is left to wait for, which the return value reports.
    EXPECT_FALSE(worker.waitForThreadToQuit_enforce_blocking());
}

TEST_F(SchedulerThread, LosesNoTaskUnderRepeatedStartAbortAndQuit) {
    Worker worker(eTaskQueueBehaviourSkipToMostRecent);
    std::atomic<bool> isDone{false};
    std::thread aborter([&] {
        // Hits the worker at arbitrary points: idle, running a task or quitting.
        for (; !isDone; std::this_thread::yield()) worker.abortThreadedTask(false);
    });
    QSemaphore ran;
    for (int round = 0; round < 600 && !HasFailure(); ++round) {
        // Odd rounds stop the thread, so the next round has to start it again while aborts keep
        // coming.
        EXPECT_TRUE(worker.run([&] { ran.release(); }, round % 2 ? eThreadStateStopped : eThreadStateActive));
        // Waiting for the task before the next one is queued means that skipping to the most
        // recent can't be what loses it.
        EXPECT_TRUE(ran.tryAcquire(1, 30000)) << round;
        if (round % 3 == 0) {
            // May run or be dropped by the quit on the next line, so neither its result nor its
            // effect is checked.
            worker.record(round);
            worker.quitThread(true);
            worker.waitForThreadToQuit_enforce_blocking();
            EXPECT_FALSE(worker.isRunning());
        }
    }
    isDone = true;
    // Must come before the locals go out of scope: the lambda refers to them, and destroying a
    // joinable thread terminates the program.
    aborter.join();
}

TEST_F(SchedulerThread, TheMainThreadServesATaskFromItsEventLoopAndWhileWaitingForIt) {
    Worker worker;
    // Served by the event loop that `becomesIdleAfter` keeps processing.
    worker.run([&] { worker.requestExecutionOnMainThread(nullptr); });
    ASSERT_TRUE(becomesIdleAfter(worker, 1));
    worker.run([&] { worker.requestExecutionOnMainThread(nullptr); }, eThreadStateStopped);
    // No event loop runs during this wait, so the wait itself has to serve the request. Otherwise
    // the count below would stay at 1.
    EXPECT_TRUE(worker.waitForThreadToQuit_enforce_blocking());
    EXPECT_EQ(worker.mainThreadCalls, 2);
}

TEST_F(SchedulerThread, QueuedWaitsReportThroughSignals) {
    Worker worker;
    std::string log;
    QObject::connect(&worker, &Worker::taskAborted, [&] { log += "aborted "; });
    QObject::connect(&worker, &Worker::threadFinished, [&] { log += "finished"; });
    worker.hold();
    worker.waitForAbortToCompleteQueued_main_thread();
    worker.waitForThreadToQuitQueued_main_thread(true);
    // The abort is reported while the task is still held, whereas the end of the thread can be
    // reported only after `release`.
    EXPECT_TRUE(processEventsUntil([&] { return log == "aborted " && worker.mustQuitThread(); }));
    worker.release();
    ASSERT_TRUE(processEventsUntil([&] { return log == "aborted finished"; }));
    EXPECT_FALSE(worker.isRunning());
}

TEST_F(SchedulerThread, AWatcherRunsEveryTaskAndHandsItsArgumentsBack) {
    struct Watcher : GenericWatcher {
        // Stops the watching thread before `allowed` and the override it calls are destroyed.
        ~Watcher() override { stopWatching(); }
        void handleBlockingTask(int) override { allowed.acquire(); }
        QSemaphore allowed;
    } watcher;
    // Keeps the shared pointers, so the final comparison checks ids, order and that the very same
    // argument objects came back.
    std::vector<std::pair<int, GenericWatcherCallerArgsPtr>> scheduled;
    decltype(scheduled) finished;
    // With the watcher as context the slot runs on the thread the watcher lives in, the main one,
    // so `finished` needs no lock.
    QObject::connect(&watcher, &Watcher::taskFinished, &watcher,
                     [&](int id, GenericWatcherCallerArgsPtr args) { finished.emplace_back(id, args); });
    for (int id = 0; id < 4; ++id) {
        watcher.scheduleBlockingTask(id,
                                     scheduled.emplace_back(id, std::make_shared<GenericWatcherCallerArgs>()).second);
    }
    // One permit for each task; until now none of them could finish, so they were queued behind
    // each other.
    watcher.allowed.release(4);
    EXPECT_TRUE(processEventsUntil([&] { return finished == scheduled; }));
}

}  // namespace
}  // namespace Ombrix
