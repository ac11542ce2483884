// Renders in a separate process that crash, are killed or hang: the progress panel says so, the window goes on
// working, and the writer renders again.

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <csignal>

#include "tests/gui/faults/DrivenProgram.h"

namespace Ombrix::Test {
namespace {

/// The writer's callback before each frame, in the render process only: it does what the file "render-fault" of the
/// channel folder says when the frame starts.
constexpr char kRenderFault[] = R"py(
import ctypes, os, signal, time
import OmbrixEngine

def ombrixTestFrame(frame, thisNode, app):
    if not OmbrixEngine.ombrix.isBackground():
        return
    path = os.path.join(os.environ["OMBRIX_TEST_CHANNEL"], "render-fault")
    fault = open(path).read().strip() if os.path.exists(path) else ""
    if fault == "crash":
        # The signal's own default action, in every build: a sanitizer would catch the crash and report it as a
        # fault of ours. The C library's call, as this may run on a render thread, where Python's module refuses.
        ctypes.CDLL(None).signal(signal.SIGSEGV, None)
        os.kill(os.getpid(), signal.SIGSEGV)
    elif fault == "hang" and frame >= 3:
        while True:
            time.sleep(1)
    elif fault == "wait" and frame >= 3:
        # Waits for the file "render-go", and says so on its output meanwhile: it is not silent.
        gate = os.path.join(os.environ["OMBRIX_TEST_CHANNEL"], "render-go")
        while not os.path.exists(gate):
            os.write(1, b"waiting\n")
            time.sleep(0.2)
)py";

/// Whether the process has ended (a zombie counts as ended: its parent may be gone).
bool hasEnded(pid_t pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QString text = QString::fromLatin1(stat.readAll());
    return text.mid(text.lastIndexOf(')') + 2).startsWith('Z');
}

/// The render processes that the program started, still running.
std::vector<pid_t> renderProcessesOf(qint64 parent) {
    std::vector<pid_t> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool isNumber = false;
        const pid_t pid = entry.toInt(&isNumber);
        if (!isNumber) continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromLatin1(stat.readAll());
        // pid (name) state ppid ...: the name may hold spaces, so read after its closing parenthesis.
        const QStringList fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1].toLongLong() == parent) found.push_back(pid);
    }
    return found;
}

class RenderProcessFaults : public ::testing::Test {
protected:
    RenderProcessFaults() : home({{"renderNewProcess", true}}) {
        home.writePluginFile("init.py", kRenderFault);
        out = QString::fromStdString(home.path("out"));
    }

    void setFault(const std::string& fault) { home.dir().write("channel/render-fault", fault); }

    /// The status of the writer's task, or "(none)".
    std::string status(DrivenProgram& program) {
        const PythonAnswer answer =
            program.python("rows = ombrixTestTasks()\nprint(rows[0][2] if rows else '(none)', end='')");
        return answer.ok ? answer.output : "(error) " + answer.output;
    }

    bool waitForStatus(DrivenProgram& program, const std::string& expected, int timeoutMs = 60000) {
        return program.waitUntil("rows = ombrixTestTasks()\nprint('yes' if rows and rows[0][2] == '" + expected +
                                     "' else 'no')",
                                 timeoutMs);
    }

    /// Renders every writer, as F5 in the window does.
    void renderAll(DrivenProgram& program) {
        ASSERT_NE(program.focusMainWindow(), 0u);
        xdotool({"key", "--clearmodifiers", "F5"});
    }

    /// Renders every writer and waits until the task runs, in one render process, whose id goes into `process`.
    void renderUntilRunning(DrivenProgram& program, pid_t* process) {
        renderAll(program);
        ASSERT_TRUE(waitForStatus(program, "Running")) << status(program);
        const std::vector<pid_t> running = renderProcessesOf(program.pid());
        ASSERT_EQ(running.size(), 1u);
        *process = running.front();
    }

    /// Clicks the button of the task whose tool tip holds `tip`, once it is enabled.
    void clickTaskButton(DrivenProgram& program, const std::string& tip) {
        ASSERT_TRUE(program.waitUntil("print('yes' if ombrixTestTaskButton(0, '" + tip + "')[2] else 'no')"));
        const PythonAnswer where = program.python("x, y, _ = ombrixTestTaskButton(0, '" + tip + "')\nprint(x, y)");
        ASSERT_TRUE(where.ok) << where.output;
        const QStringList xy = QString::fromStdString(where.output).split(' ');
        ASSERT_EQ(xy.size(), 2);
        xdotool({"mousemove", xy[0], xy[1].trimmed()});
        xdotool({"click", "1"});
    }

    /// Clicks the button of the task until its status leaves `from`: the row may be laid out again between the
    /// look-up of the button and the click.
    void clickTaskButtonToLeave(DrivenProgram& program, const std::string& tip, const std::string& from) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            clickTaskButton(program, tip);
            if (program.waitUntil("rows = ombrixTestTasks()\nprint('yes' if rows and rows[0][2] != '" + from +
                                      "' else 'no')",
                                  5000)) {
                return;
            }
        }
        ADD_FAILURE() << "the task stays " << from << " after clicks on " << tip;
    }

    /// Clicks the point of the screen that `script` prints as "x y".
    void clickAt(DrivenProgram& program, const std::string& script, const char* button) {
        const PythonAnswer where = program.python(script);
        ASSERT_TRUE(where.ok) << where.output;
        const QStringList xy = QString::fromStdString(where.output).trimmed().split(' ');
        ASSERT_EQ(xy.size(), 2) << where.output;
        xdotool({"mousemove", xy[0], xy[1]});
        xdotool({"click", button});
    }

    /// The log of the task's render process, as its row's "Show Process Log" shows it; the log window is closed
    /// again after a screenshot.
    std::string shownProcessLog(DrivenProgram& program, const QString& screenshotName) {
        clickAt(program,
                "view, rows = ombrixTestTable()\n"
                "cell = view.visualRect(view.model().index(0, 2)).center()\n"
                "print(ombrixTestCentre(view.viewport(), cell.x(), cell.y()))",
                "3");
        constexpr char kMenu[] = "menu = [m for m in QtWidgets.QApplication.topLevelWidgets()\n"
                                 "        if isinstance(m, QtWidgets.QMenu) and m.isVisible()]\n";
        if (!program.waitUntil(std::string(kMenu) + "print('yes' if menu else 'no')", 10000)) return "(no menu)";
        clickAt(program,
                std::string(kMenu) +
                    "action = [a for a in menu[0].actions() if a.text() == 'Show Process Log'][0]\n"
                    "where = menu[0].actionGeometry(action).center()\n"
                    "print(ombrixTestCentre(menu[0], where.x(), where.y()))",
                "1");
        constexpr char kLog[] = "log = [w for w in QtWidgets.QApplication.topLevelWidgets()\n"
                                "       if isinstance(w, QtWidgets.QDialog) and w.isVisible()\n"
                                "       and w.windowTitle() == 'Background Render Log']\n";
        if (!program.waitUntil(std::string(kLog) + "print('yes' if log else 'no')", 10000)) return "(no log window)";
        screenshot(screenshotName);
        const PythonAnswer shown = program.python(
            std::string(kLog) + "print(log[0].findChild(QtWidgets.QTextBrowser).toPlainText(), end='')\n"
                                "log[0].reject()");
        return shown.ok ? shown.output : "(error) " + shown.output;
    }

    /// A writer of a constant over frames 1 to 6, whose frames call the fault script.
    void makeWriter(DrivenProgram& program) {
        const PythonAnswer made = program.python(
            "constant = app1.createNode('kelvo.openfx.ConstantPlugin')\n"
            "write = app1.createNode('velkafx.openfx.WriteOIIO')\n"
            "write.connectInput(0, constant)\n"
            "write.getParam('filename').setValue('" + out.toStdString() + "/o.####.png')\n"
            "write.getParam('frameRange').setValue(2)\n"
            "write.getParam('firstFrame').setValue(1)\n"
            "write.getParam('lastFrame').setValue(6)\n"
            "write.getParam('beforeFrameRender').setValue('ombrixTestFrame')\n");
        ASSERT_TRUE(made.ok) << made.output;
    }

    /// The info column of the writer's task, or "(none)".
    std::string info(DrivenProgram& program) {
        const PythonAnswer answer =
            program.python("rows = ombrixTestTasks()\nprint(rows[0][6] if rows else '(none)', end='')");
        return answer.ok ? answer.output : "(error) " + answer.output;
    }

    /// Waits until the info column of the writer's task starts with `start`, or, when `starts` is false, until it
    /// no longer does.
    bool waitForInfo(DrivenProgram& program, const std::string& start, bool starts = true, int timeoutMs = 60000) {
        return program.waitUntil("rows = ombrixTestTasks()\nprint('yes' if rows and rows[0][6].startswith('" + start +
                                     "') == " + (starts ? "True" : "False") + " else 'no')",
                                 timeoutMs);
    }

    /// The texts of the writer's task's row, joined by " | ".
    std::string row(DrivenProgram& program) {
        const PythonAnswer answer =
            program.python("rows = ombrixTestTasks()\nprint(' | '.join(rows[0]) if rows else '(none)', end='')");
        return answer.ok ? answer.output : "(error) " + answer.output;
    }

    bool waitForNoRenderProcess(DrivenProgram& program, int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            if (renderProcessesOf(program.pid()).empty()) return true;
            QThread::msleep(100);
        }
        return false;
    }

    ProgramHome home;
    QString out;
};

TEST_F(RenderProcessFaults, ACrashedKilledOrHungRenderIsReportedAndTheWriterRendersAgain) {
    DrivenProgram program(home);
    // A hung render process outlives a program that ends before it: none is left behind, whatever fails.
    const auto endRenders = qScopeGuard([&] {
        for (const pid_t pid : renderProcessesOf(program.pid())) ::kill(pid, SIGKILL);
    });
    ASSERT_TRUE(program.waitUntilReady());
    makeWriter(program);

    // A crash at the first frame.
    setFault("crash");
    renderAll(program);
    ASSERT_TRUE(waitForStatus(program, "Failed")) << status(program);
    screenshot("render-crashed");
    EXPECT_TRUE(waitForNoRenderProcess(program, 10000));
    EXPECT_THAT(shownProcessLog(program, "render-crashed-log"),
                testing::HasSubstr("The render process was killed by signal SIGSEGV (Segmentation fault)."));

    // Killed in the middle of its work.
    setFault("hang");
    pid_t running = 0;
    ASSERT_NO_FATAL_FAILURE(renderUntilRunning(program, &running));
    ::kill(running, SIGKILL);
    ASSERT_TRUE(waitForStatus(program, "Failed")) << status(program);
    screenshot("render-killed");
    EXPECT_THAT(shownProcessLog(program, "render-killed-log"),
                testing::HasSubstr("The render process was killed by signal SIGKILL (Killed)."));

    // Hung: a pause ends the process, which ignores the abort, and the task waits to be restarted.
    ASSERT_NO_FATAL_FAILURE(renderUntilRunning(program, &running));
    clickTaskButtonToLeave(program, "Pause the task", "Running");
    ASSERT_TRUE(waitForStatus(program, "Paused")) << status(program);
    EXPECT_TRUE(waitForNoRenderProcess(program, 30000)) << "the hung render process was ended";
    screenshot("render-hung-paused");

    // The window works on, and the writer renders all its frames.
    const PythonAnswer edit = program.python("print(app1.createNode('kelvo.openfx.GradePlugin').getScriptName())");
    EXPECT_TRUE(edit.ok && edit.output == "Grade1\n") << edit.output;
    setFault("");
    clickTaskButtonToLeave(program, "Restart task", "Paused");
    ASSERT_TRUE(waitForStatus(program, "Finished"))
        << status(program) << ", render processes: " << renderProcessesOf(program.pid()).size()
        << ", frames written: " << QDir(out).entryList(QDir::Files).join(' ').toStdString();
    screenshot("render-restarted");
    for (int frame = 1; frame <= 6; ++frame) {
        EXPECT_TRUE(QFile::exists(out + QString("/o.%1.png").arg(frame, 4, 10, QChar('0')))) << frame;
    }
    EXPECT_TRUE(waitForNoRenderProcess(program, 10000));
    // Each render's copy of the project goes with its render, and so does the lock that a process which crashed or
    // was killed held on it.
    QStringList copies;
    for (int waited = 0; waited < 10000; waited += 100) {
        copies = QDir(home.autoSavesDir()).entryList({"RENDER_SAVE*"}, QDir::Files | QDir::Hidden);
        if (copies.isEmpty()) break;
        QThread::msleep(100);
    }
    EXPECT_EQ(copies.join(' ').toStdString(), "");
}

/// A render process that says nothing for long is noted on its task, which runs on: the process may only be slow. The
/// note goes when the process speaks again, and a pause of a silent process works as any pause.
TEST_F(RenderProcessFaults, ARenderProcessThatSaysNothingForLongIsNotedOnItsTaskUntilItSpeaksAgain) {
    const std::string note = "No word from the render process for ";
    qputenv("OMBRIX_TEST_RENDER_SILENCE_MS", "3000");
    const auto unset = qScopeGuard([] { qunsetenv("OMBRIX_TEST_RENDER_SILENCE_MS"); });
    DrivenProgram program(home);
    const auto endRenders = qScopeGuard([&] {
        for (const pid_t pid : renderProcessesOf(program.pid())) ::kill(pid, SIGKILL);
    });
    ASSERT_TRUE(program.waitUntilReady());
    makeWriter(program);
    const std::string message = out.toStdString() + "/o.####.png";

    // Stopped while its third frame waits.
    setFault("wait");
    pid_t running = 0;
    ASSERT_NO_FATAL_FAILURE(renderUntilRunning(program, &running));
    ::kill(running, SIGSTOP);
    ASSERT_TRUE(waitForInfo(program, note)) << row(program);
    const std::string first = row(program);
    EXPECT_THAT(first, testing::MatchesRegex(".* \\| Running \\| .* \\| N/A \\| 1-6 \\| " + note + "[0-9]+ seconds?"));
    // The time counts on.
    EXPECT_TRUE(program.waitUntil("print('yes' if ombrixTestTasks()[0][6] != '" + first.substr(first.rfind(" | ") + 3) +
                                  "' else 'no')"))
        << first;
    screenshot("render-silent");

    // Going on, it speaks again while its frame still waits.
    ::kill(running, SIGCONT);
    ASSERT_TRUE(waitForInfo(program, note, false)) << row(program);
    EXPECT_EQ(status(program), "Running");
    EXPECT_EQ(info(program), message);
    home.dir().write("channel/render-go", "");
    ASSERT_TRUE(waitForStatus(program, "Finished")) << row(program);
    EXPECT_EQ(info(program), message);

    // Paused while it is silent: the process ends, and the restart renders the frames that were left.
    QFile::remove(QString::fromStdString(home.path("channel/render-go")));
    ASSERT_NO_FATAL_FAILURE(renderUntilRunning(program, &running));
    ::kill(running, SIGSTOP);
    ASSERT_TRUE(waitForInfo(program, note)) << row(program);
    clickTaskButtonToLeave(program, "Pause the task", "Running");
    ASSERT_TRUE(waitForStatus(program, "Paused")) << row(program);
    EXPECT_EQ(info(program), message);
    EXPECT_TRUE(waitForNoRenderProcess(program, 30000)) << "the stopped render process was ended";
    home.dir().write("channel/render-go", "");
    clickTaskButtonToLeave(program, "Restart task", "Paused");
    ASSERT_TRUE(waitForStatus(program, "Finished")) << row(program);
    EXPECT_EQ(info(program), message);
}

TEST_F(RenderProcessFaults, AHungRenderEndsWithTheWindowThatStartedIt) {
    DrivenProgram program(home);
    std::vector<pid_t> running;
    // Only a render that still runs: the number of one that has ended may belong to another process by now.
    const auto endRenders = qScopeGuard([&] {
        for (const pid_t pid : running) {
            if (!hasEnded(pid)) ::kill(pid, SIGKILL);
        }
    });
    ASSERT_TRUE(program.waitUntilReady());
    makeWriter(program);
    setFault("hang");
    renderAll(program);
    ASSERT_TRUE(waitForStatus(program, "Running")) << status(program);
    running = renderProcessesOf(program.pid());
    ASSERT_EQ(running.size(), 1u);
    // Frames 1 and 2 are written; the third hangs in its callback, where no abort reaches.
    for (int waited = 0; waited < 30000 && !QFile::exists(out + "/o.0002.png"); waited += 100) QThread::msleep(100);
    ASSERT_TRUE(QFile::exists(out + "/o.0002.png"));
    QThread::msleep(500);
    ASSERT_FALSE(hasEnded(running.front()));

    program.killHard();
    bool ended = false;
    for (int waited = 0; waited < 30000 && !ended; waited += 100) {
        ended = hasEnded(running.front());
        if (!ended) QThread::msleep(100);
    }
    EXPECT_TRUE(ended) << "the render process outlives the window";
}

}  // namespace
}  // namespace Ombrix::Test
