/*
 * Runs the command line renderer as a child process and judges it by its exit status and its
 * printed text. Each round clears output, calls start, optionally feeds standard input, and calls
 * finish, which collects what is left to read. Scripts and damaged projects are written to a
 * temporary folder that is also the child's working directory, so the arguments can be bare file
 * names.
 */
#include <gmock/gmock.h>

#include <QProcess>
#include <csignal>

#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using testing::HasSubstr;

class RendererProgram : public testing::Test {
protected:
    void start(const QStringList& arguments) {
        process.setWorkingDirectory(folder.path().c_str());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(OMBRIX_RENDERER, arguments);
    }

    // Gives -1 for a child that crashed or was killed by a signal, a value no test expects. The
    // text is appended because a test may already have read part of it while waiting.
    int finish() {
        EXPECT_TRUE(process.waitForFinished(120000));
        output += process.readAll().toStdString();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Declared before the process and so destroyed after it: QProcess kills a child that is still
    // running before its working folder goes.
    TempDir folder;
    QProcess process;
    std::string output;
};

TEST_F(RendererProgram, ExitStatusTellsWhetherEverythingWasDone) {
    folder.write("quiet.py", "print('ran')");
    folder.write("raises.py", "raise KeyError('lost')");
    folder.write("exits.py", "import atexit, sys\natexit.register(print, 'in order')\nsys.exit(3)");
    folder.write("damaged.oxp", "<nonsense");
    folder.write("capitals.OXP", "<nonsense");
    // A plain file of this name makes it impossible to create blocked/docs, which one of the cases
    // relies on.
    folder.write("blocked");
    struct Case {
        QStringList arguments;
        int status;
        const char* says;
        const char* input = "";
    };
    // A script that runs well still gives 1 without -t if no writer node exists, and a command
    // given by -c runs before the script, so its text comes first. An exit code of 256 would reach
    // the parent as 0, since a process status keeps the low eight bits; the program has to report
    // 1 instead.
    const Case cases[] = {
        {{"-v"}, 1, "Ombrix version 2.3.14"},
        {{"absent.oxp"}, 1, "ERROR: Ombrix: absent.oxp: No such file."},
        {{"damaged.oxp"}, 1, "ERROR: Ombrix: Project file loading failed."},
        {{"capitals.OXP"}, 1, "ERROR: Ombrix: Ombrix only accepts python scripts or .oxp project files."},
        {{"quiet.py", "-c", "print('é')"}, 1, "é\nran\nERROR: Ombrix: Project file is missing a writer node."},
        {{"quiet.py", "-c", "nope"}, 1, "Failed to execute the following Python command: nope Error: Python exception"},
        {{"exits.py"}, 3, "in order"},
        {{"-t", "quiet.py", "--clear-cache"}, 0, "ran\n0.5\n", "print(1 / 2)"},
        {{"-t", "raises.py"}, 1, "KeyError: 'lost'"},
        {{"-t"}, 1, "NameError", "nope"},
        {{"-t"}, 1, "", "sys.exit(256)"},
        {{"-t", "--export-docs", "docs"}, 0, "Loading plugin cache...\n"},
        {{"-t", "--export-docs", "blocked/docs"}, 1, "ERROR: failed to write to file: "},
    };
    for (const Case& c : cases) {
        output.clear();
        start(c.arguments);
        process.write(c.input);
        // The end of input lets the interpreter started by -t finish instead of waiting for
        // another line.
        process.closeWriteChannel();
        EXPECT_EQ(finish(), c.status) << c.arguments.join(' ').toStdString() << '\n' << output;
        EXPECT_THAT(output, HasSubstr(c.says));
    }
}

TEST_F(RendererProgram, SignalsInterruptAScriptAndEndInOrder) {
    folder.write("slow.py",
                 "import atexit, time\natexit.register(print, 'in order')\nprint('ready')\ntime.sleep(1000)");
    for (const int signal : {SIGINT, SIGTERM}) {
        output.clear();
        start({"slow.py"});
        // Signalling before the script has printed would be too early, as its exit handler might
        // not be registered yet. The loop also ends when the child stops or stays silent.
        while (output.find("ready") == std::string::npos && process.waitForReadyRead(120000)) {
            output += process.readAll().toStdString();
        }
        // A child that is gone has the id 0, and kill with 0 would signal the whole process group
        // of the test.
        ASSERT_GT(process.processId(), 0) << output;
        kill(static_cast<pid_t>(process.processId()), signal);
        // A status of 1 rather than -1 shows that the program ended by itself instead of being
        // killed by the signal, and the exit handler's text shows that Python was shut down
        // properly.
        EXPECT_EQ(finish(), 1);
        EXPECT_THAT(output, HasSubstr("in order"));
    }
}

}  // namespace
}  // namespace Ombrix::Test
