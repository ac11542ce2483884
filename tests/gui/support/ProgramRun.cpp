#include "tests/gui/support/ProgramRun.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <cstring>
#include <xcb/xcb.h>

#include "tests/gui/support/WaitScale.h"

namespace Ombrix::Test {

namespace {
constexpr char kSplashScreenTitle[] = "Ombrix starting";
}  // namespace

ProgramRun::ProgramRun(const QStringList& arguments) {
    seedSettingsStore();
    _process.setProcessChannelMode(QProcess::ForwardedChannels);
    _process.start(QStringLiteral(OMBRIX_BINARY_DIR "/bin/Ombrix"), arguments);
    _process.waitForStarted();
}

ProgramRun::~ProgramRun() {
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished(5000);
    }
}

unsigned long ProgramRun::waitForWindow(const QString& title, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    const int limitMs = scaledWait(timeoutMs);
    while (timer.elapsed() < limitMs && _process.state() == QProcess::Running) {
        QStringList search{"search", "--all", "--onlyvisible", "--pid", QString::number(_process.processId())};
        if (!title.isEmpty()) search << "--name" << title;
        const QString found = xdotool(search);
        for (const QString& id : found.split('\n', Qt::SkipEmptyParts)) {
            // The splash screen comes and goes before the windows that a test waits for.
            if (xdotool({"getwindowname", id}).trimmed() != kSplashScreenTitle) return id.toULong();
        }
        QThread::msleep(100);
    }
    return 0;
}

int ProgramRun::waitForExit(int timeoutMs) {
    if (!_process.waitForFinished(scaledWait(timeoutMs))) return -1;
    return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
}

void seedSettingsStore() {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velka"), QStringLiteral("Ombrix"));
    if (!store.contains(QStringLiteral("checkForUpdates"))) store.setValue(QStringLiteral("checkForUpdates"), false);
    store.sync();
}

QString xdotool(const QStringList& arguments) {
    QProcess run;
    run.start(QStringLiteral("xdotool"), arguments);
    if (!run.waitForFinished(10000) || run.exitCode() != 0) return {};
    return QString::fromUtf8(run.readAllStandardOutput());
}

void dragPointer(const QPoint& from, const QPoint& to) {
    const auto run = [](const QStringList& arguments) { QProcess::execute("xdotool", arguments); };
    run({"mousemove", QString::number(from.x()), QString::number(from.y())});
    QThread::msleep(100);
    run({"mousedown", "1"});
    for (int step = 1; step <= 10; ++step) {
        QThread::msleep(40);
        const QPoint at = from + (to - from) * step / 10;
        run({"mousemove", QString::number(at.x()), QString::number(at.y())});
    }
    QThread::msleep(150);
    run({"mouseup", "1"});
}

unsigned int sendClientMessage(unsigned long window, const char* type, const char* atom, unsigned int value) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return 0;
    }
    auto atomOf = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    };
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window);
    message.type = atomOf(type);
    message.data.data32[0] = atom ? atomOf(atom) : xcb_atom_t(XCB_ATOM_NONE);
    message.data.data32[1] = value;
    xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // A round trip: the server has handled the message before the connection closes, which could drop it.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    const bool sent = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return sent ? message.type : 0;
}

bool closeWindow(unsigned long window) {
    return sendClientMessage(window, "WM_PROTOCOLS", "WM_DELETE_WINDOW", XCB_CURRENT_TIME) != 0;
}

QImage grabScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

}  // namespace Ombrix::Test
