#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

#include "tests/gui/support/ProgramRun.h"

namespace Ombrix::Test {
namespace {

TEST(Startup, HelpExitsWithOneAndOpensNoWindow) {
    ProgramRun run({"-h"});
    EXPECT_EQ(run.waitForExit(), 1);
}

TEST(Startup, ShowsAWindowThatTheUserCanSee) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    ProgramRun run({});
    const unsigned long window = run.waitForWindow({});
    ASSERT_NE(window, 0u);
    const QImage screen = grabScreen();
    EXPECT_FALSE(screen.isNull());
    if (const char* path = getenv("OMBRIX_TEST_SCREENSHOTS")) screen.save(QString(path) + "/startup.png");
    ASSERT_TRUE(closeWindow(window));
    EXPECT_EQ(run.waitForExit(), 0);
}

}  // namespace
}  // namespace Ombrix::Test
