// The GUI's end of a background render against the real renderer, as its child process, over real local sockets.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <filesystem>

#include "engine/output/process/ProcessHandler.h"
#include "tests/support/EngineTest.h"
#include "tests/support/FakeWriter.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using testing::HasSubstr;

class RenderProcess : public EngineTest {
protected:
    void TearDown() override {
        writer.reset();
        EngineTest::TearDown();
    }

    /// Renders the frames of the script's writer, which takes the name of the writer here, in a renderer process.
    /// `onFrame` runs for every frame that the process reports, with the handler. Gives the handler's code.
    int render(const FrameSequence& frames, const std::function<void(ProcessHandler&)>& onStarted = {},
               const std::function<void(ProcessHandler&)>& onFrame = {}) {
        const std::string script = writeScript();
        if (!writer) writer = createNode<FakeWriter>();
        ProcessHandler handler(script.c_str(), effectOf<FakeWriter>(writer).get(), frames, OMBRIX_RENDERER);
        QEventLoop loop;
        QObject::connect(&handler, &ProcessHandler::processFinished, &loop, &QEventLoop::exit, Qt::QueuedConnection);
        QObject::connect(&handler, &ProcessHandler::frameRendered, [&](int frame, double progress) {
            reported.emplace_back(frame, progress);
            if (onFrame) onFrame(handler);
        });
        QObject::connect(&handler, &ProcessHandler::processCanceled, [this] { ++cancels; });
        QTimer::singleShot(120000, &loop, [&] { loop.exit(-1); });
        handler.startProcess();
        if (onStarted) onStarted(handler);
        const int code = loop.exec();
        log = handler.getProcessLog().toStdString();
        stopReason = handler.getRenderStopReason().toStdString();
        return code;
    }

    /// Small frames, written into `out` or else `folder`: after a cancel the renderer still ends the frames it has begun, one on every core, before it
    /// exits, and that must fit in the handler's grace also on a busy machine.
    std::string writeScript() const {
        return folder.write("render.py", "out = '" + (out.empty() ? folder.path() : out) +
                                             "'\n"
                                             "app.getProjectParam('outputFormat').set('square_256')\n"
                                             "constant = app.createNode('kelvo.openfx.ConstantPlugin')\n"
                                             "writer = app.createWriter(out + '/f.####.png')\n"
                                             "writer.connectInput(0, constant)\n"
                                             "assert writer.setScriptName('Writer1')\n");
    }

    std::size_t framesWritten() const {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            count += entry.path().extension() == ".png";
        return count;
    }

    TempDir folder;
    std::string out;
    NodePtr writer;
    std::vector<std::pair<int, double>> reported;
    int cancels = 0;
    std::string log;
    std::string stopReason;
};

TEST_F(RenderProcess, FollowsTheRenderOfTheRangeItAskedFor) {
    ASSERT_EQ(render({2, 8, 3}), 0) << log;
    std::sort(reported.begin(), reported.end());
    ASSERT_EQ(reported.size(), 3u) << log;
    EXPECT_EQ(reported.front().first, 2);
    EXPECT_EQ(reported.back().first, 8);
    EXPECT_EQ(framesWritten(), 3u);
    EXPECT_THAT(log, HasSubstr("Message received: -b\n"));
    EXPECT_THAT(log, HasSubstr("Message received: -e\n"));
}

// The error that failed the render reaches the GUI with the render's end, whose message keeps it on one line.
TEST_F(RenderProcess, AWriteErrorComesWithTheEndOfTheRender) {
    out = folder.write("blocked");
    ASSERT_EQ(render({1, 2, 1}), 1) << log;
    EXPECT_THAT(stopReason, testing::StartsWith("Writer1 error: Cannot write " + out + "/f.000")) << log;
    EXPECT_THAT(log, HasSubstr("Message received: -eWriter1 error: Cannot write ")) << log;
}

/// Whether a cancelled render ended as a cancel does: the process exits with code 1 within the handler's grace. Under
/// the thread sanitizer on a busy machine the renderer can take longer than the grace only to start and to end, and
/// is then killed (code 2): that is taken there, but only if the render never began or the log shows that it aborted.
/// A render that begins and goes on after the abort fails in every build.
bool endedAsCancelled(int code, [[maybe_unused]] const std::string& log) {
    if (code == 1) return true;
#if defined(__SANITIZE_THREAD__)
    const auto says = [&](const char* text) { return log.find(text) != std::string::npos; };
    return code == 2 && says("did not stop within") &&
           (!says("Message received: -b\n") || says("Error(stderr): Render aborted"));
#else
    return false;
#endif
}

TEST_F(RenderProcess, ACancelStopsTheRenderAndTheProcessFails) {
#if defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer a process's end checks its whole heap for leaks, which on a busy machine takes
    // longer than the grace that a cancel gives the process: the render processes here end without it. The other
    // renders of this program end with it.
    const QByteArray leakOptions = qgetenv("LSAN_OPTIONS");
    qputenv("LSAN_OPTIONS", leakOptions.isEmpty() ? "detect_leaks=0" : leakOptions + ":detect_leaks=0");
    const auto restoreLeakOptions = qScopeGuard([&] { qputenv("LSAN_OPTIONS", leakOptions); });
#endif
    const FrameSequence endless{1, 100000, 1};
    const int atFirstFrame = render(endless, {}, [](ProcessHandler& handler) { handler.onProcessCanceled(); });
    EXPECT_TRUE(endedAsCancelled(atFirstFrame, log)) << atFirstFrame << '\n' << log;
    EXPECT_LT(framesWritten(), 1000u);

    // Sent once the render has begun.
    reported.clear();
    cancels = 0;
    const int beforeItBegan = render(endless, [](ProcessHandler& handler) { handler.onProcessCanceled(); });
    EXPECT_TRUE(endedAsCancelled(beforeItBegan, log)) << beforeItBegan << '\n' << log;
    EXPECT_EQ(cancels, 2) << log;
    EXPECT_LT(reported.size(), 1000u);
}

// A render process may say nothing for 4 times the longest wait between its frames before it counts as silent, and
// for at least the minimum; it is silent until it speaks again or ends.
TEST_F(RenderProcess, TheSilenceAllowedFollowsTheLongestWaitBetweenFramesAndEndsWithTheProcess) {
    // Stands for the renderer: a start, frames with a long wait between the first two and the render's end, then
    // nothing until "go", when it exits.
    const std::string go = folder.file("go");
    const std::string program = folder.write("renderer.py", "#!/usr/bin/env python3\n"
                                                            "import os, socket, sys, time\n"
                                                            "s = socket.socket(socket.AF_UNIX)\n"
                                                            "s.connect(sys.argv[sys.argv.index('--IPCpipe') + 1])\n"
                                                            "s.sendall(b'-b\\n')\n"
                                                            "for frame, wait in ((1, 0.05), (2, 0.5), (3, 0.05)):\n"
                                                            "    time.sleep(wait)\n"
                                                            "    s.sendall(b'-r%d-p0.5\\n' % frame)\n"
                                                            "s.sendall(b'-e\\n')\n"
                                                            "while not os.path.exists('" + go + "'):\n"
                                                            "    time.sleep(0.05)\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    writer = createNode<FakeWriter>();
    qputenv("OMBRIX_TEST_RENDER_SILENCE_MS", "100");
    ProcessHandler handler(folder.file("copy.oxp").c_str(), effectOf<FakeWriter>(writer).get(), FrameSequence{1, 3, 1},
                           QString::fromStdString(program));
    qunsetenv("OMBRIX_TEST_RENDER_SILENCE_MS");
    QElapsedTimer sinceFrame;
    qint64 longestGap = 0;
    int frames = 0, limitAfterLastFrame = 0;
    std::vector<bool> changes;
    QObject::connect(&handler, &ProcessHandler::frameRendered, [&] {
        if (sinceFrame.isValid()) longestGap = std::max(longestGap, sinceFrame.restart());
        sinceFrame.start();
        if (++frames == 3) limitAfterLastFrame = handler.silenceLimitMs();
    });
    QObject::connect(&handler, &ProcessHandler::silenceChanged, [&](bool silent) {
        changes.push_back(silent);
        EXPECT_EQ(handler.isSilent(), silent);
        if (silent && frames == 3) folder.write("go");
    });
    QEventLoop loop;
    QObject::connect(&handler, &ProcessHandler::processFinished, &loop, &QEventLoop::exit, Qt::QueuedConnection);
    QTimer::singleShot(120000, &loop, [&] { loop.exit(-1); });
    handler.startProcess();
    ASSERT_EQ(loop.exec(), 0) << handler.getProcessLog().toStdString();
    ASSERT_EQ(frames, 3);
    // The handler measures each wait just before it tells of the frame: what is seen here differs by a millisecond at
    // most.
    EXPECT_GT(ProcessHandler::kSilenceGapFactor * (longestGap - 1), 100) << "the minimum, not the waits, set it";
    EXPECT_GE(limitAfterLastFrame, ProcessHandler::kSilenceGapFactor * (longestGap - 1));
    ASSERT_GE(changes.size(), 2u);
    EXPECT_EQ(std::vector<bool>(changes.end() - 2, changes.end()), (std::vector<bool>{true, false}))
        << "silent after the last frame, and no longer once the process ended";
    EXPECT_FALSE(handler.isSilent());
}

TEST_F(RenderProcess, WithoutAGuiToHearItTheRendererTellsTheTerminal) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(OMBRIX_RENDERER, {"-w", "Writer1", "1-2", "--IPCpipe", QString::fromStdString(folder.file("none")),
                                    QString::fromStdString(writeScript())});
    ASSERT_TRUE(process.waitForFinished(120000));
    const std::string output = process.readAll().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << output;
    EXPECT_THAT(output, HasSubstr("WARNING: The GUI application failed to respond"));
    EXPECT_THAT(output, HasSubstr("Writer1 ==> Rendering started\n"));
    EXPECT_THAT(output, HasSubstr("Writer1 ==> Rendering finished\n"));
    EXPECT_EQ(framesWritten(), 2u);
}

}  // namespace
}  // namespace Ombrix::Test
