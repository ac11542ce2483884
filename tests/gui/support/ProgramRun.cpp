#include "tests/gui/support/ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QPixmap>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/gui/support/WaitClock.h"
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
    const WaitClock clock;
    const int limitMs = scaledWait(timeoutMs);
    while (clock.elapsedMs() < limitMs && _process.state() == QProcess::Running) {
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
    if (!waitForFinished(_process, scaledWait(timeoutMs))) return -1;
    return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
}

bool waitForFinished(QProcess& process, int timeoutMs) {
    const WaitClock clock;
    // In short steps, so that the time in which this process was held up is left out; a negative limit waits for
    // ever, as QProcess's does.
    bool finished = false;
    while (process.state() != QProcess::NotRunning && !(finished = process.waitForFinished(100))) {
        if (timeoutMs >= 0 && clock.elapsedMs() > timeoutMs) return false;
    }
    return finished;
}

void seedSettingsStore() {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velka"), QStringLiteral("Ombrix"));
    if (!store.contains(QStringLiteral("checkForUpdates"))) store.setValue(QStringLiteral("checkForUpdates"), false);
    store.sync();
}

QString xdotool(const QStringList& arguments) {
    // Started through posix_spawn rather than QProcess. A child that is forked while other threads of this process
    // hold the thread sanitizer's own locks runs the sanitizer's code of the calls that QProcess makes before it
    // starts the program, and waits for those locks for ever; the child of posix_spawn makes no such call.
    std::vector<std::string> words{"xdotool"};
    for (const QString& argument : arguments) words.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // A failure goes to the test's log with the command and what xdotool wrote on its error output. A search that
    // finds nothing fails silently.
    const QString command = QStringLiteral("xdotool ") + arguments.join(QLatin1Char(' '));
    const auto report = [&](const QString& why) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(command), qPrintable(why.trimmed()));
    };
    int output[2], errors[2];
    if (pipe2(output, O_CLOEXEC) != 0) return {};
    if (pipe2(errors, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, "xdotool", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    close(errors[1]);
    if (started != 0) {
        close(output[0]);
        close(errors[0]);
        report(QStringLiteral("could not be started: ") + QString::fromLocal8Bit(std::strerror(started)));
        return {};
    }
    // Both outputs are read as they come, so that neither pipe fills up while xdotool waits to write into it.
    QByteArray text, message;
    pollfd streams[2] = {{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
    int open = 2;
    const WaitClock waited;
    while (open > 0) {
        const std::int64_t left = 10000 - waited.elapsedMs();
        if (left <= 0) break;
        // In short steps, so that the time in which this process was held up is left out.
        const int ready = poll(streams, 2, int(std::min<std::int64_t>(left, 100)));
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        if (ready < 0) break;
        for (pollfd& stream : streams) {
            if (stream.fd < 0 || !stream.revents) continue;
            char chunk[4096];
            const ssize_t got = read(stream.fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                // A negative descriptor is one that poll leaves out.
                stream.fd = -1;
                --open;
                continue;
            }
            (stream.fd == output[0] ? text : message).append(chunk, int(got));
        }
    }
    close(output[0]);
    close(errors[0]);
    const bool finished = open == 0;
    if (!finished) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!finished) {
        report(QStringLiteral("gave no answer within 10 s. ") + QString::fromUtf8(message));
        return {};
    }
    if (!WIFEXITED(status)) {
        report(QStringLiteral("ended by signal %1. ").arg(WTERMSIG(status)) + QString::fromUtf8(message));
        return {};
    }
    if (WEXITSTATUS(status) != 0) {
        if (!message.trimmed().isEmpty()) report(QString::fromUtf8(message));
        return {};
    }
    return QString::fromUtf8(text);
}

void dragPointer(const QPoint& from, const QPoint& to) {
    const auto run = [](const QStringList& arguments) { xdotool(arguments); };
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

bool holdThisProcessUp(int ms) {
    struct sigaction ignore {}, former {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &former);
    const auto restore = qScopeGuard([&] { sigaction(SIGHUP, &former, nullptr); });
    const std::int64_t heldBefore = WaitClock::heldUpMs();
    const std::string pid = std::to_string(getpid());
    std::string script = "kill -STOP " + pid + "; sleep " + std::to_string(ms / 1000.) + "; kill -CONT " + pid;
    std::string shell = "sh", option = "-c";
    char* argv[] = {shell.data(), option.data(), script.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv, environ) != 0) {
        ADD_FAILURE() << "no shell to stop the process";
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return WaitClock::heldUpMs() - heldBefore >= ms - 500;
}

}  // namespace Ombrix::Test
