/*
 * Renders a saved project with the command line renderer and checks exit status, messages and the
 * image files left on disk. SetUp builds the project inside the test's own engine and saves it;
 * each test then starts the program as a child on that file and waits for it with finish. A file
 * pattern passed after the writer's name replaces the one stored in the project, so tests choose
 * where their frames go.
 */
#include <QFileInfo>
#include <QProcess>
#include <csignal>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/node/Node.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using testing::HasSubstr;

/// A project of Constant1 -> Write1 made of the bundled plug-ins, rendered by the program as a render farm runs it.
class RendererRenders : public EngineTest {
protected:
    void SetUp() override {
        // Here only: the program finds the bundles beside itself.
        qputenv("OFX_PLUGIN_PATH", OMBRIX_BUNDLES);
        // Has to run while the variable is set, because the engine looks for plug-ins as it
        // starts, and the nodes created below come from those bundles.
        EngineTest::SetUp();
        // A child process inherits the environment, so the variable must be gone before any test
        // starts the program.
        qunsetenv("OFX_PLUGIN_PATH");
        const NodePtr constant = createNode("kelvo.openfx.ConstantPlugin");
        CreateNodeArgs args(kPluginIdWrite, NodeCollectionPtr());
        const NodePtr writer = app()->createWriter(folder.file("default.#.exr"), args);
        ASSERT_TRUE(writer && writer->connectInput(constant, 0));
        ASSERT_TRUE(app()->saveTemp(project));
    }

    void start(const std::string& pattern, const char* frames) {
        output.clear();
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(OMBRIX_RENDERER, {"-w", "Write1", folder.file(pattern).c_str(), frames, project.c_str()});
    }

    int finish() {
        EXPECT_TRUE(process.waitForFinished(120000));
        output += process.readAll().toStdString();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    bool exists(const std::string& name) const { return QFileInfo::exists(folder.file(name).c_str()); }

    TempDir folder;
    // Initialised from folder, which therefore has to be declared first.
    const std::string project = folder.file("p.oxp");
    QProcess process;
    std::string output;
};

TEST_F(RendererRenders, SucceedsOnlyWhenEveryFrameAskedForWasWritten) {
    // Ranges and single frames can be mixed: 1-2,5 means frames 1, 2 and 5. No test step creates
    // the out folder, so the program has to.
    start("out/a.#.exr", "1-2,5");
    EXPECT_EQ(finish(), 0) << output;
    for (const char* name : {"out/a.1.exr", "out/a.2.exr", "out/a.5.exr"}) EXPECT_TRUE(exists(name)) << name;
    // Frame 3 lies in the gap between the ranges. A default.1.exr would mean that the project's
    // own file name had been used instead of the one on the command line.
    EXPECT_FALSE(exists("out/a.3.exr") || exists("default.1.exr"));

    // The first and third dashes are signs and the second separates the ends of the range: frames
    // -3 to -2.
    start("out/n.#.exr", "-3--2");
    EXPECT_EQ(finish(), 0) << output;
    EXPECT_TRUE(exists("out/n.-3.exr") && exists("out/n.-2.exr") && !exists("out/n.1.exr")) << output;
}

TEST_F(RendererRenders, AFailureTellsItsReasonOnTheErrorStream) {
    // A plain file stands where the output folder would have to be created, so the frame cannot be
    // written.
    folder.write("blocked");
    // Started directly instead of through start, which would merge the two streams. With separate
    // channels finish collects standard output, and the error stream is read on its own
    // afterwards.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(OMBRIX_RENDERER, {"-w", "Write1", folder.file("blocked/a.#.exr").c_str(), "1", project.c_str()});
    EXPECT_EQ(finish(), 1);
    const std::string errors = process.readAllStandardError().toStdString();
    EXPECT_THAT(errors, HasSubstr("Error while rendering")) << output;
    EXPECT_THAT(errors, HasSubstr("Write1 error: ")) << errors;
}

// The shell receives the program as $0 and closes descriptors 1 and 2 before exec replaces it, so
// the status seen by finish is the program's own. A newly opened file takes the lowest free
// descriptor, so without care the printed text could land inside the image being written.
TEST_F(RendererRenders, SucceedsWhenStartedWithItsOutputsClosed) {
    // As a daemon may start it: what is printed must go nowhere rather than into the files that the program opens.
    process.start("/bin/sh", {"-c", "exec \"$0\" \"$@\" >&- 2>&-", OMBRIX_RENDERER, "-c", "print('starting')", "-w",
                              "Write1", folder.file("closed.#.exr").c_str(), "1", project.c_str()});
    EXPECT_EQ(finish(), 0) << output;
    EXPECT_TRUE(exists("closed.1.exr"));
}

TEST_F(RendererRenders, ATerminationSignalEndsALongRenderWithFailure) {
    // The range is long enough that the signal arrives while frames are still being rendered.
    start("b.#.exr", "1-100000");
    while (output.find("Frame:") == std::string::npos && process.waitForReadyRead(120000)) {
        output += process.readAll().toStdString();
    }
    // The loop also ends if the child stops early, so this confirms that rendering had begun
    // before the signal is sent.
    ASSERT_THAT(output, HasSubstr("Frame:"));
    kill(static_cast<pid_t>(process.processId()), SIGTERM);
    EXPECT_EQ(finish(), 1) << output;
    EXPECT_FALSE(exists("b.100000.exr"));
}

}  // namespace
}  // namespace Ombrix::Test
