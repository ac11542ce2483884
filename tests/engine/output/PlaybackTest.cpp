// Playback: frames rendered ahead on several threads and handed on in order on the main thread.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <random>
#include <thread>

#include "engine/app/Settings.h"
#include "engine/output/OutputSchedulerThread.h"
#include "engine/output/RenderEngine.h"
#include "tests/support/EngineTest.h"
#include "tests/support/FakeWriter.h"

namespace Ombrix::Test {
namespace {

using namespace std::chrono_literals;

/// Plays 1 to 5, and keeps what it was handed on the main thread.
class FakePlayback final : public OutputSchedulerThread {
public:
    using OutputSchedulerThread::OutputSchedulerThread;
    ~FakePlayback() override { stopAndJoin(); }

    std::vector<int> shown;
    std::atomic<int> current{1};

private:
    SchedulingPolicyEnum getSchedulingPolicy() const override { return eSchedulingPolicyOrdered; }
    BufferedFrames renderFrame(int time, const RenderRequest& /*request*/) override {
        thread_local std::minstd_rand random{7};
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        return {BufferedFrame{ViewIdx(0), double(time), nullptr, nullptr}};
    }
    void handleRenderFailure(const std::string& /*message*/) override {}
    void processFrame(const BufferedFrames& frames) override {
        EXPECT_TRUE(QCoreApplication::instance()->thread() == QThread::currentThread());
        for (const BufferedFrame& frame : frames) shown.push_back(int(frame.time));
    }
    void getFrameRangeToRender(int& first, int& last) const override {
        first = 1;
        last = 5;
    }
    int timelineGetTime() const override { return current; }
    void timelineGoTo(int time) override { current = time; }
};

class PlaybackEngine final : public RenderEngine {
public:
    using RenderEngine::RenderEngine;
    FakePlayback* playback = nullptr;

private:
    std::unique_ptr<OutputSchedulerThread> createScheduler(const OutputEffectInstancePtr& output) override {
        auto created = std::make_unique<FakePlayback>(this, output);
        playback = created.get();
        return created;
    }
};

class Playback : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        appPTR->getCurrentSettings()->setNumberOfParallelRenders(4);
        node = createNode<FakeWriter>();
        engine = std::make_unique<PlaybackEngine>(effectOf<FakeWriter>(node));
        // Heard on the scheduler thread, the moment the end is told, and before the main thread can hear of it.
        QObject::connect(
            engine.get(), &RenderEngine::renderFinished, engine.get(),
            [this] {
                ++endsTold;
                endsToldWhilePlaying += engine->isDoingSequentialRender();
            }, Qt::DirectConnection);
        QObject::connect(engine.get(), &RenderEngine::renderFinished, engine.get(),
                         [this](int code) { finished.push_back(code); });
    }

    void TearDown() override {
        engine.reset();
        node.reset();
        EngineTest::TearDown();
    }

    /// Plays from `from` until `count` frames were shown or playback ended, then stops it. Gives what was shown.
    std::vector<int> play(PlaybackModeEnum mode, RenderDirectionEnum direction, int from, std::size_t count) {
        engine->setPlaybackMode(mode);
        engine->setDesiredFPS(1000.);
        engine->playback->shown.clear();
        engine->playback->current = from;
        finished.clear();
        engine->renderFromCurrentFrame(false, {ViewIdx(0)}, direction);
        const auto until = [&](auto condition) {
            QElapsedTimer timer;
            timer.start();
            while (!condition() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        };
        until([&] { return engine->playback->shown.size() >= count || !finished.empty(); });
        engine->abortRenderingNoRestart();
        until([&] { return !finished.empty() && !engine->isDoingSequentialRender(); });
        EXPECT_FALSE(engine->isDoingSequentialRender()) << "an abort ends playback";
        return std::vector<int>(engine->playback->shown.begin(),
                                engine->playback->shown.begin() + std::min(count, engine->playback->shown.size()));
    }

    NodePtr node;
    std::unique_ptr<PlaybackEngine> engine;
    std::vector<int> finished;
    std::atomic<int> endsTold{0};
    std::atomic<int> endsToldWhilePlaying{0};
};

TEST_F(Playback, HandsOnFramesInTheOrderOfTheMode) {
    using testing::ElementsAre;
    constexpr auto kForward = eRenderDirectionForward;
    constexpr auto kBackward = eRenderDirectionBackward;

    EXPECT_THAT(play(ePlaybackModeOnce, kForward, 2, 10), ElementsAre(2, 3, 4, 5));
    EXPECT_THAT(finished, ElementsAre(0)) << "a sequence played once ends by itself";
    EXPECT_THAT(play(ePlaybackModeLoop, kForward, 4, 8), ElementsAre(4, 5, 1, 2, 3, 4, 5, 1));
    EXPECT_THAT(finished, ElementsAre(1));
    EXPECT_THAT(play(ePlaybackModeLoop, kBackward, 2, 6), ElementsAre(2, 1, 5, 4, 3, 2));
    EXPECT_THAT(play(ePlaybackModeBounce, kForward, 4, 9), ElementsAre(4, 5, 4, 3, 2, 1, 2, 3, 4));
    EXPECT_THAT(play(ePlaybackModeBounce, kBackward, 2, 6), ElementsAre(2, 1, 2, 3, 4, 5));
}

// A viewer releases its play buttons when its engine says that playback ended and no longer plays: an end told while
// the engine still counts the run would leave them down.
TEST_F(Playback, TellsItsEndOnlyOnceItNoLongerPlays) {
    play(ePlaybackModeOnce, eRenderDirectionForward, 1, 10);  // ends by itself
    play(ePlaybackModeLoop, eRenderDirectionForward, 1, 3);   // aborted
    EXPECT_EQ(endsTold, 2);
    EXPECT_EQ(endsToldWhilePlaying, 0);
}

// A playback asked for while another runs waits for it; stopped before it began, it tells its end but no start, which
// a viewer would show over the playback that goes on.
TEST_F(Playback, ARunStoppedBeforeItBeganTellsNoStart) {
    std::vector<bool> starts;
    QObject::connect(engine.get(), &RenderEngine::renderStarted, engine.get(),
                     [&](bool forward) { starts.push_back(forward); });
    engine->setPlaybackMode(ePlaybackModeLoop);
    engine->setDesiredFPS(1000.);
    engine->renderFromCurrentFrame(false, {ViewIdx(0)}, eRenderDirectionForward);
    const auto until = [&](auto condition) {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return condition();
    };
    ASSERT_TRUE(until([&] { return !engine->playback->shown.empty() && !starts.empty(); }));
    engine->renderFromCurrentFrame(false, {ViewIdx(0)}, eRenderDirectionBackward);
    engine->abortRenderingNoRestart();
    EXPECT_TRUE(until([&] { return finished.size() == 2 && !engine->isDoingSequentialRender(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(starts, std::vector<bool>{true});
}

}  // namespace
}  // namespace Ombrix::Test
