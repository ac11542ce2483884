#pragma once

// The real `Ombrix` as a process, driven through Python: a start-up script in the program's plug-in path runs each
// script that the test hands it on the program's main thread, in its main module (where `app1` lives), and gives back
// what it printed. Real input goes through xdotool (ProgramRun.h).

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <string>

#include "tests/gui/support/ProgramRun.h"
#include "tests/support/TempDir.h"

class QApplication;

namespace Ombrix::Test {

/// The one Qt application of this test program (for screenshots and Qt's file helpers); never destroyed.
QApplication& application();

/// A user's home for the program: its settings store, plug-in folder with the driving script, and auto-saves.
class ProgramHome {
public:
    /// `settings` go into the store, besides the answer that keeps the update check quiet.
    explicit ProgramHome(const QMap<QString, QVariant>& settings = {});

    const TempDir& dir() const { return _dir; }
    std::string path(const std::string& name) const { return _dir.file(name); }
    /// The auto-saves folder and the auto-saves of untitled projects in it.
    QString autoSavesDir() const;
    QStringList untitledAutoSaves() const;
    /// A file put beside the driving script: `init.py` runs in every process, render processes included.
    void writePluginFile(const std::string& name, const std::string& contents) const;

private:
    TempDir _dir;
};

struct PythonAnswer {
    bool ok = false;
    std::string output;  // what the script printed, then the traceback when it failed
};

class DrivenProgram {
public:
    /// Programs that run at the same time in one home each take a `channel` of their own.
    DrivenProgram(const ProgramHome& home, const QStringList& arguments = {}, const std::string& channel = "channel");
    ~DrivenProgram();

    ProgramRun& run() { return *_run; }
    qint64 pid() { return _run->process().processId(); }

    /// Runs `script` in the program; a failed answer once `timeoutMs` passed without one. This wait and the others
    /// here count the time in which this process was let run (WaitClock.h).
    PythonAnswer python(const std::string& script, int timeoutMs = 60000);
    /// Waits until the first window exists and its project can be driven.
    bool waitUntilReady(int timeoutMs = 60000);
    /// Runs `script` until it prints "yes"; false when it never did within `timeoutMs`.
    bool waitUntil(const std::string& script, int timeoutMs = 30000);
    /// The program's main window (the first top-level window not named `except`), focused for keys.
    unsigned long focusMainWindow();
    void killHard();

private:
    const ProgramHome& _home;
    std::string _channel;
    std::unique_ptr<ProgramRun> _run;
};

/// The program's visible window titled `title` (a regular expression), once it shows; 0 when it did not within
/// `timeoutMs`. This process serves its clipboard meanwhile.
unsigned long waitForWindow(ProgramRun& run, const QString& title, int timeoutMs = 30000);
/// Presses `key` in the program's window titled `title` once it shows, and waits for that window to go. False when it
/// never showed or never went.
bool answerWindow(ProgramRun& run, const QString& title, const QString& key, int timeoutMs = 30000);
/// Saves the whole screen as <name>.png into OMBRIX_TEST_SCREENSHOTS, when set.
void screenshot(const QString& name);

}  // namespace Ombrix::Test
