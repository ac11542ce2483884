/*
 * Shows the two splash windows, sets a status text on each and grabs the window into an image. The
 * tests then look for near-white pixels where the text should be, so they prove that something
 * bright is drawn there, not which letters.
 */
#include <QApplication>
#include <QScreen>
#include <QTest>

#include "gui/panes/SplashScreen.h"
#include "tests/gui/panes/PaneFixture.h"

namespace Ombrix::Test {
namespace {

using Splash = PaneFixture;

bool hasWhiteNear(const QImage& image, const QRect& area) {
    // QRect's bottom and right are inclusive: a top of 88 and height of 16 scan rows 88 to 103.
    // Clamping keeps pixel() inside the image, and an area wholly outside it gives false.
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            if (qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) > 200 && qBlue(image.pixel(x, y)) > 200) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(Splash, TheStartUpWindowShowsItsStatusAndVersionCentred) {
    SplashScreen splash(":/Resources/Images/splashscreen.png");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    EXPECT_EQ(splash.getVersionText(), "v2.3.14 - Release ");
    EXPECT_FALSE(splash.size().isEmpty());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Each half is truncated by itself: a 1920 wide screen and a 641 wide window give 960 - 320 =
    // 640, where (1920 - 641) / 2 would give 639.
    EXPECT_EQ(splash.pos(), QPoint(screen.width() / 2 - splash.width() / 2, screen.height() / 2 - splash.height() / 2));
    const QImage before = splash.grab().toImage();
    splash.updateText("Loading plug-ins...");
    const QImage after = splash.grab().toImage();
    EXPECT_TRUE(hasWhiteNear(after, QRect(120, 88, 120, 16))) << "the status line is drawn";
    // White already in the picture could satisfy the check above, so the image must also have
    // changed.
    EXPECT_NE(before, after);
    saveScreenshot("splash_startup");
}

TEST_F(Splash, TheProjectWindowNamesTheProjectAfterLoading) {
    LoadProjectSplashScreen splash("shot_010.oxp");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    splash.updateText("Restoring layout");
    const QImage image = splash.grab().toImage();
    EXPECT_TRUE(hasWhiteNear(image, QRect(250, 238, 150, 16))) << "the status line";
    EXPECT_TRUE(hasWhiteNear(image, QRect(330, 138, 200, 16))) << "the project's name after the word Loading";
    saveScreenshot("splash_project");
}

}  // namespace
}  // namespace Ombrix::Test
