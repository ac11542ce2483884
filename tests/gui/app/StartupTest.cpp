#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/ProgramRun.h"
#include "tests/gui/support/WaitClock.h"

namespace Ombrix::Test {
namespace {

// How soon the program ends after a close or a termination request. Under the thread sanitizer every access is
// some ten times slower, and the end, which stops and joins every thread, takes as much longer. Under the address
// sanitizer the end also checks the whole heap for leaks, which on a busy machine has taken longer than 10 s.
#if defined(__SANITIZE_THREAD__)
constexpr int kExitMs = 100000;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kExitMs = 60000;
#else
constexpr int kExitMs = 10000;
#endif

TEST(Startup, HelpVersionAndAWrongCommandLineExitWithOneAndOpenNoWindow) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    for (const QStringList& arguments : {QStringList{"-h"}, QStringList{"-v"}, QStringList{"-w", "Write1"}}) {
        ProgramRun run(arguments);
        EXPECT_EQ(run.waitForWindow({}, 3000), 0u) << arguments.join(' ').toStdString();
        EXPECT_EQ(run.waitForExit(), 1) << arguments.join(' ').toStdString();
    }
}

// A test that waits in vain for a window or a pointer move shows in its log why xdotool failed, with the command;
// a search that finds nothing is no failure to tell.
TEST(Startup, AFailingWindowCommandTellsTheLogWhy) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(xdotool({"getwindowname", "1"}), "");
    EXPECT_EQ(xdotool({"search", "--name", "^no window is named so$"}), "");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.rfind("xdotool getwindowname 1: ", 0), 0u) << log;
    EXPECT_NE(log.find("BadWindow"), std::string::npos) << log;
    EXPECT_EQ(log.find("search"), std::string::npos) << log;
}

TEST(Startup, ShowsAWindowThatClosesWithStatusZero) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    ProgramRun run({});
    // The main window, titled by its untitled project, not the splash screen that comes before it.
    const unsigned long window = run.waitForWindow("^Untitled.oxp");
    ASSERT_NE(window, 0u);
    const QImage screen = grabScreen();
    EXPECT_FALSE(screen.isNull());
    GuiApp::save(screen, "startup");
    ASSERT_TRUE(closeWindow(window));
    EXPECT_EQ(run.waitForExit(), 0);
}

TEST(Startup, ACloseRequestRightAfterTheWindowMapsEndsTheProgramWithZero) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    for (int attempt = 0; attempt < 3; ++attempt) {
        ProgramRun run({});
        const unsigned long window = run.waitForWindow("^Untitled.oxp");
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(closeWindow(window));
        EXPECT_EQ(run.waitForExit(kExitMs), 0) << attempt;
    }
}

TEST(Startup, ATerminationRequestEndsTheProgramAtEveryStageOfItsLife) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    enum Stage { eSplash, eQuestion, eWindow };
    for (const Stage stage : {eSplash, eQuestion, eWindow}) {
        {
            // A store of an earlier version makes start-up ask about the shortcuts; the current one asks nothing.
            QSettings store("Velka", "Ombrix");
            store.setValue("SettingsExist", true);
            store.setValue("AppearanceVersion", 1);
            store.setValue("OMBRIX_SHORTCUTS_DEFAULT_VERSION", stage == eQuestion ? 7 : 8);
        }
        ProgramRun run({});
        if (stage == eSplash) {
            const QString pid = QString::number(run.process().processId());
            for (int i = 0; i < 300 && xdotool({"search", "--pid", pid, "--name", "starting$"}).isEmpty(); ++i) {
                QThread::msleep(10);
            }
        } else {
            ASSERT_NE(run.waitForWindow(stage == eQuestion ? "^Shortcuts$" : "^Untitled.oxp"), 0u) << stage;
        }
        run.process().terminate();  // SIGTERM, as a desktop session or a job control sends it
        EXPECT_EQ(run.waitForExit(kExitMs), 1) << stage;
        if (stage == eQuestion) {
            EXPECT_EQ(QSettings("Velka", "Ombrix").value("OMBRIX_SHORTCUTS_DEFAULT_VERSION").toInt(), 7)
                << "a question that was never answered is asked again";
        }
    }
}

// On a first start the font cache can take long to build, with only the splash screen up; a termination request
// meanwhile, or one taken while the program's own fonts were still being registered (before any event loop ran),
// ends the program's event loop at once, and the program ends with 1 as soon as the build lets it. The font
// configuration is a pipe: the window system's font database reads it first, the cache build's read waits until the
// test writes it again.
TEST(Startup, ATerminationRequestWhileTheFontCacheIsBuiltEndsTheProgramWithOne) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    enum Moment { eFontsRegistered, eSplash };
    for (const Moment moment : {eFontsRegistered, eSplash}) {
        SCOPED_TRACE(moment == eSplash ? "while the splash screen shows" : "while the fonts are registered");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QByteArray pipe = QFile::encodeName(folder.filePath("fonts.conf"));
        ASSERT_EQ(mkfifo(pipe.constData(), 0600), 0);
        const QByteArray config =
            "<?xml version=\"1.0\"?>\n<fontconfig><include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>"
            "</fontconfig>\n";
        // Writes the configuration to the next reader of the pipe; false when none came within the wait.
        const auto feedReader = [&pipe, &config](int waitMs) {
            const WaitClock waited;
            while (waited.elapsedMs() < waitMs) {
                const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
                if (fd < 0) {
                    QThread::msleep(5);
                    continue;
                }
                const bool written = ::write(fd, config.constData(), size_t(config.size())) == config.size();
                ::close(fd);
                return written;
            }
            return false;
        };
        const QByteArray previous = qgetenv("FONTCONFIG_FILE");
        qputenv("FONTCONFIG_FILE", pipe);
        ProgramRun run({});
        if (previous.isNull()) {
            qunsetenv("FONTCONFIG_FILE");
        } else {
            qputenv("FONTCONFIG_FILE", previous);
        }
        const QString pid = QString::number(run.process().processId());
        if (moment == eFontsRegistered) {
            // The main thread waits for a writer of the pipe: the request breaks that wait off, and the fonts are
            // registered without the configuration.
            const QString wchan = QStringLiteral("/proc/%1/task/%1/wchan").arg(pid);
            const auto waitsForTheWriter = [&wchan] {
                QFile file(wchan);
                return file.open(QIODevice::ReadOnly) && file.readAll() == "wait_for_partner";
            };
            for (int i = 0; i < 3000 && !waitsForTheWriter(); ++i) QThread::msleep(10);
            ASSERT_TRUE(waitsForTheWriter());
            run.process().terminate();
        } else {
            ASSERT_TRUE(feedReader(30000)) << "the window system reads the font configuration first";
            const auto splashShown = [&pid] {
                return !xdotool({"search", "--pid", pid, "--name", "starting$"}).isEmpty();
            };
            for (int i = 0; i < 1000 && !splashShown(); ++i) QThread::msleep(10);
            ASSERT_TRUE(splashShown());
            run.process().terminate();
        }
        // The event loop has ended once the main thread stays waiting for the build, which holds the end of the
        // program.
        const QString mainThread = QStringLiteral("/proc/%1/task/%1/syscall").arg(pid);
        const auto waitsOnALock = [&mainThread] {
            QFile file(mainThread);
            return file.open(QIODevice::ReadOnly) && file.readAll().startsWith(QByteArray::number(SYS_futex) + ' ');
        };
        for (int calm = 0, i = 0; calm < 5 && i < 2000; ++i) {
            calm = waitsOnALock() ? calm + 1 : 0;
            QThread::msleep(10);
        }
        ASSERT_TRUE(waitsOnALock());
        ASSERT_TRUE(feedReader(kExitMs)) << "the cache build reads the font configuration";
        EXPECT_EQ(run.waitForExit(kExitMs), 1);
    }
}

}  // namespace
}  // namespace Ombrix::Test
