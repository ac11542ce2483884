/*
 * Checks the handler's side of the channel to a render process by starting small shell scripts in
 * place of the renderer. A script can connect to the handler's local socket and send lines, from
 * which come the reported frames, the log and the finishing code that the tests compare. The last
 * test leaves the handler out and checks when the server's socket folders are removed, using
 * folder names that carry the pid of their owner.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <filesystem>

#include "engine/output/process/ChannelMessages.h"
#include "engine/output/process/PrivateServer.h"
#include "engine/output/process/ProcessHandler.h"
#include "tests/support/EngineTest.h"
#include "tests/support/FakeWriter.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using testing::HasSubstr;

class ProcessChannel : public EngineTest {
protected:
    /// Runs a shell script in place of the render process, and gives the handler's code.
    int run(const std::string& script, QString* log = nullptr) {
        const std::string program = _folder.write("renderer", "#!/bin/sh\n" + script);
        // An empty script stays without the execute permission, which gives the case of a program
        // that cannot start.
        if (!script.empty()) std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        ProcessHandler handler("/p.oxp", effectOf<FakeWriter>(createNode<FakeWriter>()).get(), FrameSequence{1, 9, 2},
                               program.c_str());
        QEventLoop loop;
        // Queued, so that the code is delivered inside the loop: an exit() called before exec()
        // would be lost and leave the loop waiting.
        QObject::connect(&handler, &ProcessHandler::processFinished, &loop, &QEventLoop::exit, Qt::QueuedConnection);
        QObject::connect(&handler, &ProcessHandler::frameRendered,
                         [this](int frame, double progress) { frames.emplace_back(frame, progress); });
        handler.startProcess();
        const int code = loop.exec();
        if (log) *log = handler.getProcessLog();
        // Each run writes the same path. A file overwritten in place would keep its execute
        // permission, and the empty script would then start.
        std::filesystem::remove(program);
        return code;
    }

    // Collects over all runs of one test, as run() does not clear it.
    std::vector<std::pair<int, double>> frames;

private:
    TempDir _folder;
};

// Code 1 stands for a failed start, a nonzero exit or a render whose end was not told, and code 2
// for death by a signal.
TEST_F(ProcessChannel, OnlyACleanExitIsASuccessAndTheLogSaysHowTheProcessEnded) {
    // Tells the start and the end of its render, as the renderer does, and exits cleanly.
    const std::string told = "/usr/bin/python3 -c \"import socket, sys; s = socket.socket(socket.AF_UNIX); "
                             "s.connect(sys.argv[1]); s.sendall(b'-b\\n-r1-p1\\n-e\\n')\" \"$6\"; exit 0";
    const struct {
        std::string script;
        int code;
        const char* end;
    } cases[] = {
        {told, 0, "The render process exited with code 0.\n"},
        // A clean exit that never told the end of its render did not finish it.
        {"exit 0", 1, "The render process exited with code 0.\n"},
        {"exit 3", 1, "The render process exited with code 3.\n"},
        {"kill -SEGV $$", 2, "The render process was killed by signal SIGSEGV (Segmentation fault).\n"},
        {"kill -KILL $$", 2, "The render process was killed by signal SIGKILL (Killed).\n"},
        // A program that cannot start.
        {"", 1, "The render process failed to start. (execvp: Permission denied)\n"},
    };
    for (const auto& [script, code, end] : cases) {
        QString log;
        EXPECT_EQ(run(script, &log), code) << script;
        EXPECT_TRUE(log.endsWith(end)) << log.toStdString();
    }
}

TEST_F(ProcessChannel, LinesThatArriveTogetherAreAllReadAndAnUnknownOneIsIgnored) {
    QString log;
    // The arguments are -b, -w, Writer1, 1-9:2, --IPCpipe and the socket's path, so "$6" is what
    // the script connects to. One sendall carries all the lines, so the handler has to split them
    // itself.
    run("echo \"$@\"; /usr/bin/python3 -c \"import socket, sys; s = socket.socket(socket.AF_UNIX); "
        "s.connect(sys.argv[1]); "
        "s.sendall(b'-b\\n-r12-p0.5\\n\\nhello\\n-r-3-p1\\n-r7\\n-r-p0.5\\n-e\\n')\" \"$6\"",
        &log);
    // "-r7" has no progress and counts as 0, while "-r-p0.5" has no frame number and reports
    // nothing. The minus in "-r-3-p1" belongs to the frame.
    EXPECT_THAT(frames, testing::ElementsAre(std::pair(12, 0.5), std::pair(-3, 1.), std::pair(7, 0.)));
    EXPECT_THAT(log.toStdString(), HasSubstr("Message(stdout): -b -w Writer1 1-9:2 --IPCpipe /"));
    EXPECT_THAT(log.toStdString(), HasSubstr("Message received: hello\nError: Unable to interpret message.\n"));
    EXPECT_EQ(ChannelMessages::frameRendered(12, 0.12), "-r12-p0.12");
}

/// The pid of a process that has ended.
pid_t endedPid() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and buffered output that the child copied from the test
    // program.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // waitpid has reaped the child by now; until then its pid would still exist as a zombie.
    return child;
}

TEST_F(ProcessChannel, ItsFolderGoesWithItsServerAndAtStartOnlyTheFoldersOfEndedProcessesGo) {
    QString folder;
    {
        PrivateServer server([](const QString&) {});
        // The folder below is derived from this name, so an empty one must end the test here.
        ASSERT_FALSE(server.name().isEmpty());
        folder = QFileInfo(server.name()).absolutePath();
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("Ombrix-%1-").arg(::getpid())));
    }
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the server removes its folder when it ends";

    const TempDir dir;
    const std::string dead = std::to_string(endedPid());
    // The parent is a running process other than this one, so its folder must stay although this
    // process does not own it.
    const std::string alive = std::to_string(::getppid());
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {"Ombrix-" + dead + "-a1B2c3", true},
        {"Ombrix-" + alive + "-a1B2c3", false},
        {"Ombrix-" + std::to_string(::getpid()) + "-a1B2c3", false},
        {"Ombrix-" + dead + "-withMore", false},  // not our name: six letters after the pid
        {"Ombrix-d4E5f6", false},                 // no owner to ask
        {"Other-" + dead + "-a1B2c3", false},
    };
    for (const Case& c : cases) dir.write(c.name + "/channel");
    dir.write("Ombrix-" + dead + "-x9Y8z7/channel");
    dir.write("Ombrix-" + dead + "-x9Y8z7/notes.txt");  // a folder holding more than the socket stays whole
    const std::string target = dir.write("elsewhere/channel");
    std::filesystem::create_directory_symlink(std::filesystem::path(target).parent_path(),
                                              dir.file("Ombrix-" + dead + "-l1N2k3"));

    // Only the first case counts: the folder with notes.txt and the link also name the dead pid
    // but are not removed as folders.
    EXPECT_EQ(PrivateServer::removeStaleDirectories(QString::fromStdString(dir.path())), 1);
    for (const Case& c : cases) EXPECT_EQ(!std::filesystem::exists(dir.file(c.name)), c.removed) << c.name;
    // The socket file must survive too: emptying the folder before finding that it cannot be
    // removed would fail here.
    EXPECT_TRUE(std::filesystem::exists(dir.file("Ombrix-" + dead + "-x9Y8z7/channel")));
    EXPECT_TRUE(std::filesystem::exists(target)) << "a link is never followed";
}

}  // namespace
}  // namespace Ombrix::Test
