/*
 * Drives the frame scheduler through a fake writer, and checks which frames are written, in what
 * order and with what outcome and messages. A test sets hooks, statuses or knobs on the writer,
 * runs a range to its end, then takes what was written as pairs of frame and view index. The
 * writer's records carry over from run to run, so tests empty them in between. A second fixture
 * swaps in an application object that answers dialogs, for the paths that ask or warn.
 */
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "engine/app/Settings.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/node/Node.h"
#include "engine/output/BlockingBackgroundRender.h"
#include "engine/output/RenderEngine.h"
#include "engine/output/SequenceChecks.h"
#include "engine/project/Project.h"
#include "tests/support/EngineTest.h"
#include "tests/support/FakeWriter.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Pair;
using testing::UnorderedElementsAre;

class WriterScheduler : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Tests below hold frames until four have arrived together, so a lower number here would
        // make them time out and fail.
        appPTR->getCurrentSettings()->setNumberOfParallelRenders(4);
        node = createNode<FakeWriter>();
        writer = effectOf<FakeWriter>(node).get();
    }

    void TearDown() override {
        // Lets go of the node before the base class tears down. The plain writer pointer owns
        // nothing, so it must not be used from here on.
        node.reset();
        EngineTest::TearDown();
    }

    RenderOutcomeEnum render(int first, int last, int step = 1, bool stats = false) {
        return BlockingBackgroundRender(writer).blockingRender(stats, first, last, step);
    }

    void setCallback(const char* name, const char* function) {
        writer->getKnobByNameAndType<KnobString>(name)->setValue(function);
    }

    NodePtr node;
    FakeWriter* writer = nullptr;
};

TEST_F(WriterScheduler, RendersEachStepOnceOnAllThreadsFromTheStartAndTellsItsProgress) {
    // Each call waits, for some ten seconds at most (10000 sleeps of 1 ms), until four frames are
    // in flight, and fails otherwise. The count is never set back, so the single-frame run further
    // down passes straight through.
    std::atomic<int> arrived{0};
    writer->onRender = [&](int) {
        ++arrived;
        for (int i = 0; i < 10000 && arrived < 4; ++i) std::this_thread::sleep_for(1ms);
        return arrived >= 4 ? eStatusOK : eStatusFailed;
    };
    testing::internal::CaptureStdout();
    // From -3 to 8 by 3 gives -3, 0, 3 and 6, as 9 is past the end; each of the four is worth 25%.
    EXPECT_EQ(render(-3, 8, 3), eRenderOutcomeFinished);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::MatchesRegex(
                    "Writer1 ==> Rendering started\n"
                    "Writer1 ==> Frame: -?[0-9], Progress: 25.0%, [0-9.]+ Fps, Time Remaining: .*"
                    "Progress: 50.0%.*Progress: 75.0%.*Progress: 100.0%.*\nWriter1 ==> Rendering finished\n"));
    EXPECT_THAT(writer->takeWritten(), UnorderedElementsAre(Pair(-3, 0), Pair(0, 0), Pair(3, 0), Pair(6, 0)));

    EXPECT_EQ(render(3, 3), eRenderOutcomeFinished);
    EXPECT_THAT(writer->takeWritten(), ElementsAre(Pair(3, 0))) << "a writer is never answered from the cache";
}

TEST_F(WriterScheduler, ASequentialWriterGetsItsFramesInOrderAndFailsWhenItCannotClose) {
    render(4, 4);
    EXPECT_THAT(writer->sequenceCalls, ElementsAre("begin 4-4:1", "end 4-4:1")) << "each frame is a sequence of its own";
    writer->sequenceCalls.clear();
    writer->takeWritten();

    // The preference changes after the node was made, so the node refreshes its properties before
    // the next run.
    writer->order = eSequentialPreferenceOnlySequential;
    node->refreshDynamicProperties();
    // Odd frames take 5 ms longer: if 1 and 2 were rendered side by side, 2 would tend to be
    // written first and the ordered match below would fail.
    writer->onRender = [](int frame) {
        std::this_thread::sleep_for(frame % 2 ? 5ms : 0ms);
        return eStatusOK;
    };
    EXPECT_EQ(render(1, 4), eRenderOutcomeFinished);
    EXPECT_THAT(writer->takeWritten(), ElementsAre(Pair(1, 0), Pair(2, 0), Pair(3, 0), Pair(4, 0)));

    // The frames themselves render well here, yet a sequence that cannot be closed makes the whole
    // run fail.
    writer->endStatus = eStatusFailed;
    EXPECT_EQ(render(1, 4), eRenderOutcomeFailed);
    writer->takeWritten();
    writer->sequenceCalls.clear();

    writer->endStatus = eStatusOK;
    EXPECT_EQ(render(1, 7, 3), eRenderOutcomeFinished);
    EXPECT_THAT(writer->takeWritten(), ElementsAre(Pair(1, 0), Pair(4, 0), Pair(7, 0)));
    EXPECT_THAT(writer->sequenceCalls, ElementsAre("begin 1-7:3", "end 1-7:3"));

    writer->sequenceCalls.clear();
    writer->beginStatus = eStatusFailed;
    EXPECT_EQ(render(1, 7, 3), eRenderOutcomeFailed);
    EXPECT_THAT(writer->takeWritten(), IsEmpty());
    EXPECT_THAT(writer->sequenceCalls, ElementsAre("begin 1-7:3")) << "only a sequence that began is ended";
}

TEST_F(WriterScheduler, WritesOnlyTheViewsThatTheFileNameCanHold) {
    // Two views, Left being index 0. A writer that is not view aware writes that one only, even
    // though the name has a place for the view.
    project()->setupProjectForStereo();
    writer->filename->setValue("out.%V.#.exr");
    render(1, 1);
    EXPECT_THAT(writer->takeWritten(), ElementsAre(Pair(1, 0))) << "not view aware";

    writer->viewAware = true;
    render(1, 1);
    EXPECT_THAT(writer->takeWritten(), ElementsAre(Pair(1, 0), Pair(1, 1)));

    // Without %V both views would share one file name, so even a view-aware writer falls back to
    // the first view and says so on the error stream.
    writer->filename->setValue("out.#.exr");
    testing::internal::CaptureStderr();
    render(1, 1);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("only the view Left will be rendered."));
    EXPECT_THAT(writer->takeWritten(), ElementsAre(Pair(1, 0)));
}

TEST_F(WriterScheduler, AFailureEndsTheRunAndTheNextOneIsWhole) {
    EXPECT_EQ(render(5, 1), eRenderOutcomeFailed);

    writer->onRender = [](int frame) { return frame == 3 ? eStatusFailed : eStatusOK; };
    EXPECT_EQ(render(1, 100000), eRenderOutcomeFailed);
    // The return type is spelled out because a body that only throws would deduce void, which the
    // hook cannot take. The exception must come back as a failed outcome.
    writer->onRender = [](int) -> StatusEnum { throw std::runtime_error("disk on fire"); };
    EXPECT_EQ(render(1, 2), eRenderOutcomeFailed);

    writer->onRender = {};
    // The failed runs may have written frames before they stopped, and these would be counted
    // among the 20 below.
    writer->takeWritten();
    EXPECT_EQ(render(1, 20), eRenderOutcomeFinished);
    EXPECT_EQ(writer->takeWritten().size(), 20u);
}

TEST_F(WriterScheduler, FramesThatFailAtOnceAreReportedOncePerDistinctFailure) {
    const auto countOf = [](const std::string& text, const std::string& part) {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    };
    // Four frames fail together, the first of them for a reason of its own.
    runPython(
        "import threading\n"
        "together = threading.Barrier(4, timeout=10)\n"
        "def beforeFrame(frame, thisNode, app):\n"
        "  together.wait()\n"
        "  raise ValueError('disk is full' if frame == 1 else 'disk on fire')\n");
    // The barrier lets the callbacks raise only once all four have arrived, so no frame is stopped
    // early by another's failure. Frames 2, 3 and 4 raise the same text, which must appear once,
    // not three times, beside that of frame 1.
    setCallback("beforeFrameRender", "beforeFrame");
    // The second run must report both failures again: a message told in one run is not held back
    // in the next.
    for (int run = 0; run < 2; ++run) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(render(1, 4), eRenderOutcomeFailed);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(countOf(errors, "ValueError: disk on fire"), 1) << errors;
        EXPECT_EQ(countOf(errors, "ValueError: disk is full"), 1) << errors;
        // A barrier whose wait timed out stays broken until it is reset, which would spoil the
        // second run too.
        runPython("together.reset()");
    }
    EXPECT_THAT(writer->takeWritten(), IsEmpty());
}

TEST_F(WriterScheduler, CallbacksSurroundTheRunAndOnlyOneThatRaisesFailsIt) {
    runPython(
        "log = []\n"
        "def before(thisNode, app): log.append('start')\n"
        "def beforeFrame(frame, thisNode, app): log.append(('>', frame))\n"
        "def afterFrame(frame, thisNode, app): log.append(('<', frame))\n"
        "def after(aborted, thisNode, app): log.append(aborted)\n"
        "def wrong(app): log.append('wrong')\n"
        "def raises(frame, thisNode, app): raise ValueError('no')\n");
    setCallback("beforeRender", "before");
    setCallback("beforeFrameRender", "beforeFrame");
    setCallback("afterFrameRender", "afterFrame");
    setCallback("afterRender", "after");
    EXPECT_EQ(render(7, 7), eRenderOutcomeFinished);
    EXPECT_EQ(evalPython("log"), "['start', ('>', 7), ('<', 7), False]");

    setCallback("beforeFrameRender", "wrong");
    EXPECT_EQ(render(7, 7), eRenderOutcomeFinished);
    EXPECT_THAT(scriptEditorText(),
                HasSubstr("Failed to run before frame render callback: The before frame render callback "
                          "supports the following signature(s):\n- callback(frame, thisNode, app)"));

    writer->takeWritten();
    // A callback that raises stops the frame before the writer gets it. The after-render callback
    // still runs, with aborted as True; the log has grown over the runs, so only its last entry is
    // looked at.
    setCallback("beforeFrameRender", "raises");
    EXPECT_EQ(render(7, 7), eRenderOutcomeFailed);
    EXPECT_THAT(writer->takeWritten(), IsEmpty());
    EXPECT_EQ(evalPython("log[-1]"), "True");
}

TEST_F(WriterScheduler, StatisticsGoBesideTheFrame) {
    const TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "shot.oxp"));
    writer->filename->setValue("[Project]/frames/out.####.exr");
    // Frame 12 fills #### as 0012, and the report takes the frame's name with -stats.txt in place
    // of .exr.
    render(12, 12, 1, true);
    const std::string rule = std::string(31, '-') + ' ';
    EXPECT_THAT(readFile(folder.file("frames/out.0012-stats.txt")),
                testing::AllOf(testing::StartsWith("Time spent to render frame (wall clock time): "),
                               HasSubstr(rule + "Writer1" + rule),
                               HasSubstr("Region of definition: x1 = 0 y1 = 0 x2 = 8 y2 = 8\n")));

    // The extension goes from the file's name only: a dot in a folder's name stays.
    const std::pair<const char*, const char*> names[] = {{"[Project]/v1.2/shot", "v1.2/shot-stats.txt"},
                                                         {"[Project]/v1.2/movie.mov", "v1.2/movie-stats.txt"}};
    for (const auto& [pattern, report] : names) {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder.file("v1.2"))));
        writer->filename->setValue(pattern);
        render(12, 12, 1, true);
        EXPECT_THAT(readFile(folder.file(report)), testing::StartsWith("Time spent to render frame")) << pattern;
    }
    // Cutting the whole path v1.2/shot at its last dot would have left v1, and so this file.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder.file("v1-stats.txt"))));

    // shot.oxp is the saved project, a file, so no folder can have that name and the report has
    // nowhere to go.
    writer->filename->setValue("[Project]/shot.oxp/out.####.exr");
    testing::internal::CaptureStdout();
    EXPECT_EQ(render(12, 12, 1, true), eRenderOutcomeFinished) << "a report that cannot be written fails no frame";
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Failure to write render statistics file.\n"));
}

/// Answers every question with `answer`, and keeps the title of each question ("?") and warning ("!").
class Asking : public AppInstance {
public:
    using AppInstance::AppInstance;

    StandardButtonEnum questionDialog(const std::string& title, const std::string& text, bool, StandardButtons,
                                      StandardButtonEnum) const override {
        told.push_back("? " + title);
        lastQuestion = text;
        return answer;
    }
    void warningDialog(const std::string& title, const std::string&, bool) const override {
        told.push_back("! " + title);
    }

    StandardButtonEnum answer = eStandardButtonCancel;
    mutable std::vector<std::string> told;
    mutable std::string lastQuestion;
};

/// With a window: doubts are asked, and the writer's parameters are held still while it renders.
class WriterWithWindow : public WriterScheduler {
protected:
    void SetUp() override {
        WriterScheduler::SetUp();
        showsDialogs = true;
    }
    // The unchecked cast in told() holds only because the instances are made here.
    AppInstancePtr makeInstance(int appID) override { return std::make_shared<Asking>(appID); }
    // Hands over the messages and empties the list, so each check sees only what was told since
    // the one before.
    std::vector<std::string> told() const { return std::exchange(static_cast<Asking&>(*app()).told, {}); }
};

TEST_F(WriterWithWindow, ARangeIntoOneFileIsAskedAboutAndACancelRendersNothing) {
    struct Case {
        const char* pattern;
        int first, last;
        bool isVideo;
        bool asks;
    };
    // A doubt arises only when several frames would go to one still-image name. %04d counts as a
    // frame number while %04D does not; a single frame, an empty name and a video raise none. The
    // answer is Cancel, so being asked means being refused.
    const Case cases[] = {{"out.####.exr", 1, 10, false, false},
                          {"out.%04d.exr", 1, 10, false, false},
                          {"out.exr", 5, 5, false, false},
                          {"", 1, 10, false, false},
                          {"out.mov", 1, 10, true, false},
                          {"out.%04D.exr", 1, 10, false, true},
                          {"out.exr", 1, 10, false, true}};
    for (const Case& c : cases) {
        writer->filename->setValue(c.pattern);
        writer->videoWriter = c.isVideo;
        EXPECT_EQ(confirmFilePattern(*writer, c.first, c.last, true), !c.asks) << c.pattern;
        EXPECT_EQ(told(), c.asks ? std::vector<std::string>{"? Image Sequence"} : std::vector<std::string>{})
            << c.pattern;
    }
    // The question is asked on a line of its own, below the doubt.
    EXPECT_THAT(static_cast<Asking&>(*app()).lastQuestion,
                testing::EndsWith("overwritten multiple times.\nWould you like to continue?"));

    std::vector<int> finished;
    QObject::connect(writer->getRenderEngine().get(), &RenderEngine::renderFinished,
                     [&](int code) { finished.push_back(code); });
    // Relies on the state that the last case above leaves: out.exr, not a video.
    writer->renderFullSequence(false, false, nullptr, 1, 10, 1);
    EXPECT_THAT(finished, ElementsAre(1)) << "a cancelled render ends at once";
    EXPECT_EQ(told(), std::vector<std::string>{"? Image Sequence"});
    EXPECT_EQ(render(1, 3), eRenderOutcomeFinished) << "a blocking render is warned and goes on";
    EXPECT_EQ(told(), std::vector<std::string>{"! Image Sequence"});
    EXPECT_EQ(writer->takeWritten().size(), 3u) << "and the cancelled range was never queued";

    project()->setupProjectForStereo();
    writer->filename->setValue("out.#.exr");
    finished.clear();
    writer->renderFullSequence(false, false, nullptr, 1, 1, 1);
    EXPECT_THAT(finished, ElementsAre(1));
    EXPECT_EQ(told(), std::vector<std::string>{"? Multi-view support"});
    EXPECT_THAT(writer->takeWritten(), IsEmpty());
}

TEST_F(WriterWithWindow, HoldsTheWritersParametersStillUntilTheRenderEndsHoweverItEnds) {
    std::mutex mutex;
    std::vector<bool> frozen;
    // Reads the frozen state from inside the render, on a render thread, hence the lock. The
    // checks after each run read it again once the render has ended.
    writer->onRender = [&](int frame) {
        const std::lock_guard lock(mutex);
        frozen.push_back(writer->areKnobsFrozen());
        return frame == 2 ? eStatusFailed : eStatusOK;
    };
    EXPECT_EQ(render(1, 1), eRenderOutcomeFinished);
    EXPECT_FALSE(writer->areKnobsFrozen());
    EXPECT_EQ(render(2, 2), eRenderOutcomeFailed);
    EXPECT_FALSE(writer->areKnobsFrozen()) << "a failed render lets them go too";
    EXPECT_THAT(frozen, ElementsAre(true, true));
}

TEST_F(WriterScheduler, AbortsAndQuitsAtAnyMomentNeverHangNorLoseOrRepeatAFrame) {
    std::mt19937 random(1);
    const RenderEnginePtr engine = writer->getRenderEngine();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int round = 0; round < 200; ++round) {
        // Two runs share one engine. Dividing a frame by 10 tells them apart: 1 to 6 give 0, 11 to
        // 16 give 1.
        BlockingBackgroundRender first(writer), second(writer);
        first.start(false, 1, 6, 1);
        second.start(false, 11, 16, 1);
        // Waits 0 to 3999 microseconds, so that the stop lands at varying moments. By round modulo
        // 3 the engine is then aborted, told to quit, or left alone.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        if (round % 3 == 0) engine->abortRenderingNoRestart();
        if (round % 3 == 1) engine->quitEngine(true);

        const RenderOutcomeEnum outcomes[] = {first.wait(), second.wait()};
        // Waits until the engine has quit, so that the next round has to begin with a stopped one.
        if (round % 3 == 1) {
            engine->quitEngine(true);
            engine->waitForEngineToQuit_enforce_blocking();
        }
        const FakeWriter::Written written = writer->takeWritten();
        EXPECT_EQ(std::set(written.begin(), written.end()).size(), written.size());
        for (int i = 0; i < 2; ++i) {
            const auto count =
                std::count_if(written.begin(), written.end(), [i](auto frame) { return frame.first / 10 == i; });
            // A finished run must have written all six of its frames. Any other outcome must be an
            // abort, and only in a round that stopped the engine; a failure is never accepted.
            EXPECT_TRUE(outcomes[i] == eRenderOutcomeFinished ? count == 6
                                                              : outcomes[i] == eRenderOutcomeAborted && round % 3 != 2)
                << round;
        }
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

TEST_F(WriterScheduler, AnAbortRightAfterTheRequestIsNotLost) {
    render(1, 1);
    BlockingBackgroundRender endless(writer);
    // The range is far too long to finish here, so wait() returns in time only if the abort took
    // hold; a lost one would show as a hang.
    endless.start(false, 1, INT_MAX, 1);
    EXPECT_TRUE(writer->getRenderEngine()->abortRenderingNoRestart());
    EXPECT_EQ(endless.wait(), eRenderOutcomeAborted);
}

}  // namespace
}  // namespace Ombrix::Test
