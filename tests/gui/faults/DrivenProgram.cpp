/*
 * Starts the program in a home folder of its own and trades files with it through a channel
 * folder. The home must be filled first, since the polling script it installs is what answers
 * requests. Launching clears old messages, sets the environment and then starts the process; after
 * that each script goes out as request.py and its result comes back as "answer". The waiting
 * helpers repeat such an exchange, or an xdotool window search, until it succeeds, the time is up
 * or the process ends. Both file names are fixed, so a channel carries one request at a time.
 */
#include "tests/gui/faults/DrivenProgram.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <csignal>
#include <cstdlib>

#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/WaitClock.h"

namespace Ombrix::Test {

namespace {

/// Runs each request.py that appears in the channel folder in the main module, and answers in the file "answer":
/// "ok" or "error" on the first line, then the printed text (and the traceback).
constexpr char kDriver[] = R"py(
import os, io, traceback, contextlib, __main__
from PySide2 import QtCore, QtGui, QtWidgets

_channel = os.environ["OMBRIX_TEST_CHANNEL"]

def _ombrixTestPoll():
    request = os.path.join(_channel, "request.py")
    if not os.path.exists(request):
        return
    with open(request) as f:
        code = f.read()
    os.remove(request)
    out = io.StringIO()
    try:
        with contextlib.redirect_stdout(out):
            exec(code, __main__.__dict__)
        answer = "ok\n" + out.getvalue()
    except BaseException:
        answer = "error\n" + out.getvalue() + traceback.format_exc()
    with open(os.path.join(_channel, "answer.tmp"), "w") as f:
        f.write(answer)
    os.rename(os.path.join(_channel, "answer.tmp"), os.path.join(_channel, "answer"))

_ombrixTestTimer = QtCore.QTimer()
_ombrixTestTimer.timeout.connect(_ombrixTestPoll)
_ombrixTestTimer.start(30)

def ombrixTestTable():
    """The rows of the progress panel's task table, as texts."""
    for widget in QtWidgets.QApplication.allWidgets():
        if not isinstance(widget, QtWidgets.QTableView) or widget.model() is None:
            continue
        model = widget.model()
        if model.columnCount() != 7 or model.headerData(2, QtCore.Qt.Horizontal) != "Status":
            continue
        return widget, [[model.index(r, c).data() or "" for c in range(7)] for r in range(model.rowCount())]
    return None, []

def ombrixTestTasks():
    return ombrixTestTable()[1]

def ombrixTestCentre(widget, x=None, y=None):
    """A point of `widget` (its centre by default) in screen coordinates, as "x y"."""
    point = widget.rect().center() if x is None else QtCore.QPoint(x, y)
    point = widget.mapToGlobal(point)
    return "%d %d" % (point.x(), point.y())

def ombrixTestWidgets(className):
    """The visible widgets of this program's class, such as "Ombrix::NodeGraph"."""
    return [w for w in QtWidgets.QApplication.allWidgets()
            if w.metaObject().className() == className and w.isVisible()]

def ombrixTestTaskButton(row, tip):
    """Where to click the button of a task's row whose tool tip holds `tip`, in screen coordinates."""
    view, rows = ombrixTestTable()
    cell = view.indexWidget(view.model().index(row, 3))
    for button in cell.findChildren(QtWidgets.QAbstractButton):
        if tip in button.toolTip():
            view.scrollTo(view.model().index(row, 3))
            centre = button.mapToGlobal(button.rect().center())
            return centre.x(), centre.y(), button.isEnabled()
    raise LookupError(tip)
)py";

/// Lets this process answer the X server meanwhile (the program may be reading a clipboard that this process owns).
void pause(int ms) {
    QElapsedTimer timer;
    timer.start();
    // The body runs before the time is checked, so even a wait of 0 ms handles pending events
    // once.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    } while (timer.elapsed() < ms);
}

// The driver looks for the request every 30 ms, so the text is written under another name and
// renamed when complete; a poll in between finds no file rather than half a script. When opening
// or writing fails, an earlier file at `path` stays as it was.
void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path + ".tmp");
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) return;
    file.close();
    // QFile::rename does not replace an existing file, so the old one has to go first.
    QFile::remove(path);
    QFile::rename(path + ".tmp", path);
}

}  // namespace

QApplication& application() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    // QApplication keeps references to argc and argv, so they are static and outlive this call.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    return *new QApplication(argc, argv);
}

ProgramHome::ProgramHome(const QMap<QString, QVariant>& settings) {
    QSettings store(QString::fromStdString(_dir.file(".config/Velka/Ombrix.conf")), QSettings::IniFormat);
    store.setValue("checkForUpdates", false);
    // Written after the default above, so a caller that passes "checkForUpdates" itself wins.
    for (auto entry = settings.cbegin(); entry != settings.cend(); ++entry) store.setValue(entry.key(), entry.value());
    store.sync();
    writePluginFile("initGui.py", kDriver);
    QDir().mkpath(QString::fromStdString(_dir.file("channel")));
}

QString ProgramHome::autoSavesDir() const {
    return QString::fromStdString(_dir.file(".local/share/Velka/Ombrix/Autosaves"));
}

QStringList ProgramHome::untitledAutoSaves() const {
    QStringList found;
    // Only files directly in the folder are listed, so locks in a subfolder do not count. A name
    // such as ".tmp-1234.oxp" fails the test below, as it lacks ".oxp.autosave".
    for (const QString& name : QDir(autoSavesDir()).entryList(QDir::Files, QDir::Name)) {
        if (name.contains(".oxp.autosave") && !name.contains("RENDER_SAVE")) found << autoSavesDir() + '/' + name;
    }
    return found;
}

void ProgramHome::writePluginFile(const std::string& name, const std::string& contents) const {
    _dir.write("plugins/" + name, contents);
}

// Keeps a reference to `home`, which must therefore outlive this object.
DrivenProgram::DrivenProgram(const ProgramHome& home, const QStringList& arguments, const std::string& channel)
    : _home(home), _channel(channel) {
    application();
    QDir().mkpath(QString::fromStdString(home.path(channel)));
    // These variables are set in the test's own process for the child to inherit. A second program
    // overwrites them, but one already running keeps the values it started with, its channel
    // included.
    setenv("HOME", home.dir().path().c_str(), 1);
    setenv("OMBRIX_PLUGIN_PATH", home.path("plugins").c_str(), 1);
    setenv("OMBRIX_TEST_CHANNEL", home.path(channel).c_str(), 1);
    setenv("OFX_PLUGIN_PATH", OMBRIX_BINARY_DIR "/Plugins/OFX/Ombrix", 1);
    // A program killed earlier on this channel may have left either file; a leftover request would
    // be run by the new program.
    QFile::remove(QString::fromStdString(home.path(channel + "/answer")));
    QFile::remove(QString::fromStdString(home.path(channel + "/request.py")));
    _run = std::make_unique<ProgramRun>(arguments);
}

DrivenProgram::~DrivenProgram() = default;

PythonAnswer DrivenProgram::python(const std::string& script, int timeoutMs) {
    const QString answerPath = QString::fromStdString(_home.path(_channel + "/answer"));
    // An answer that came after an earlier call had timed out would otherwise be taken for this
    // one's.
    QFile::remove(answerPath);
    writeFile(QString::fromStdString(_home.path(_channel + "/request.py")), QByteArray::fromStdString(script));
    const WaitClock clock;
    // The driver renames its finished answer into place, so once the file exists it is complete.
    while (!QFile::exists(answerPath)) {
        if (clock.elapsedMs() > timeoutMs || _run->process().state() != QProcess::Running) {
            return {false, "no answer from the program"};
        }
        pause(20);
    }
    QFile file(answerPath);
    file.open(QIODevice::ReadOnly);
    const std::string text = file.readAll().toStdString();
    file.close();
    QFile::remove(answerPath);
    // The first line is the verdict and the rest is the output: "ok\nyes\n" gives true and
    // "yes\n". Without a newline the whole text is the verdict and the output is empty.
    const size_t newline = text.find('\n');
    return {text.substr(0, newline) == "ok", newline == std::string::npos ? std::string() : text.substr(newline + 1)};
}

// The script may run many times, so it must bear repetition. One that raises counts as "not yet"
// and is tried again.
bool DrivenProgram::waitUntil(const std::string& script, int timeoutMs) {
    const WaitClock clock;
    while (clock.elapsedMs() < timeoutMs && _run->process().state() == QProcess::Running) {
        const PythonAnswer answer = python(script, timeoutMs);
        // Only the start of the output counts: "yes\n" passes, "no: yes" does not.
        if (answer.ok && answer.output.rfind("yes", 0) == 0) return true;
        pause(50);
    }
    return false;
}

bool DrivenProgram::waitUntilReady(int timeoutMs) {
    // Looking the name up in globals() first gives "no" instead of a NameError while `app1` is
    // still undefined.
    return waitUntil("print('yes' if 'app1' in globals() and app1 is not None else 'no')", timeoutMs);
}

unsigned long DrivenProgram::focusMainWindow() {
    const unsigned long window = _run->waitForWindow("Ombrix|Untitled|oxp");
    if (!window) return 0;
    const QString id = QString::number(window);
    xdotool({"mousemove", "--window", id, "400", "300"});  // without a window manager the focus follows the pointer
    xdotool({"windowfocus", "--sync", id});
    return window;
}

// SIGKILL cannot be caught, so the program runs no clean-up and its files stay as they were at
// that moment. Waiting for the exit lets the caller inspect them afterwards.
void DrivenProgram::killHard() {
    ::kill(static_cast<pid_t>(pid()), SIGKILL);
    _run->waitForExit(10000);
}

unsigned long waitForWindow(ProgramRun& run, const QString& title, int timeoutMs) {
    const WaitClock clock;
    while (clock.elapsedMs() < timeoutMs && run.process().state() == QProcess::Running) {
        // With --all a window must match both the process id and the title; otherwise xdotool
        // accepts either.
        const QString found = xdotool({"search", "--all", "--onlyvisible", "--pid",
                                       QString::number(run.process().processId()), "--name", title});
        // xdotool prints one window id per line; of several matches the first is taken.
        if (!found.isEmpty()) return found.split('\n').front().toULong();
        pause(100);
    }
    return 0;
}

bool answerWindow(ProgramRun& run, const QString& title, const QString& key, int timeoutMs) {
    const unsigned long window = waitForWindow(run, title, timeoutMs);
    if (!window) return false;
    const QString id = QString::number(window);
    xdotool({"mousemove", "--window", id, "20", "20"});
    xdotool({"windowfocus", "--sync", id});
    xdotool({"key", "--clearmodifiers", key});
    // `timeoutMs` covers only the window's appearance. Its going has a limit of its own: 200
    // rounds with a 50 ms pause, so at least 10 s.
    for (int i = 0; i < 200; ++i) {
        if (xdotool({"search", "--onlyvisible", "--name", title}).isEmpty()) return true;
        pause(50);
    }
    return false;
}

void screenshot(const QString& name) {
    GuiApp::save(grabScreen(), name);
}

}  // namespace Ombrix::Test
