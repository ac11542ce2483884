#pragma once

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace Ombrix::Test {

/// The real `Ombrix` program, run as a process on this test's X server with this test's home and settings store.
/// For the program inside the test process, see GuiApp.
class ProgramRun {
public:
    explicit ProgramRun(const QStringList& arguments);
    ~ProgramRun();

    QProcess& process() { return _process; }
    /// The X window ID of the program's first visible top-level window whose name matches `title` (a regular
    /// expression; empty for any), not counting the splash screen, once there is one; 0 when none appeared within
    /// `timeoutMs`. Both waits are widened under the thread sanitizer (WaitScale.h) and leave out the time in which
    /// this process was held up (WaitClock.h).
    unsigned long waitForWindow(const QString& title, int timeoutMs = 30000);
    /// Waits for the end; -1 when it did not end within `timeoutMs`.
    int waitForExit(int timeoutMs = 30000);

private:
    QProcess _process;
};

/// QProcess::waitForFinished, whose limit leaves out the time in which this process was held up (WaitClock.h).
bool waitForFinished(QProcess& process, int timeoutMs);
/// Answers in this test's settings store the start-up question that would otherwise wait for the user: no update
/// check. The constructor of ProgramRun calls it.
void seedSettingsStore();
/// Runs xdotool with these arguments and returns its standard output; empty on failure, which goes to the standard
/// error output with what xdotool wrote there.
QString xdotool(const QStringList& arguments);
/// Presses the left button at `from` (screen co-ordinates), moves it to `to` in ten steps and lets it go, as the
/// user's pointer would, through xdotool; returns once the button is up. Call it from a thread of its own while the
/// event loop runs the drag.
void dragPointer(const QPoint& from, const QPoint& to);
/// Sends `window` a client message of the type named `type`, whose data words are the atom named `atom` (none when
/// null) and `value`, from a connection of its own; returns once the X server has handled it. The atom of the type,
/// or 0 when the message could not be sent.
unsigned int sendClientMessage(unsigned long window, const char* type, const char* atom, unsigned int value);
/// Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW). False when the message
/// could not be sent.
bool closeWindow(unsigned long window);
/// What the screen shows now.
QImage grabScreen();

/// Stops this whole process for `ms`, as a machine short of memory holds up every process on it, and returns once
/// it runs again: true when it was held up so long. A stopped process whose process group is orphaned meanwhile (as
/// when the shell that started the test runner in the background ends) is sent a hang-up and made to go on, which
/// cuts the hold short.
bool holdThisProcessUp(int ms);

}  // namespace Ombrix::Test
