// The GUI's end of a background render against the real renderer, as its child process, over real local sockets.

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
