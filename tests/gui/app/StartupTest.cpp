#include <gtest/gtest.h>

#include <QGuiApplication>

#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/ProgramRun.h"

namespace Ombrix::Test {
namespace {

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
        EXPECT_EQ(run.waitForExit(10000), 0) << attempt;
    }
}

}  // namespace
}  // namespace Ombrix::Test
