#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSettings>
#include <QThread>

#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/ProgramRun.h"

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

}  // namespace
}  // namespace Ombrix::Test
