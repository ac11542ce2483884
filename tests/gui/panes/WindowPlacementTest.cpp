// Windows stored where no screen shows them come back where the user can reach them: the main window from the
// settings store, the main and floating windows of a layout.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "gui/app/GuiAppInstance.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/LayoutSerialization.h"
#include "gui/panes/TabWidget.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

TEST(WindowPlacement, AWindowStoredOffTheScreenComesBackWholeOnIt) {
    // Stored far down, as a window left below a second screen that is gone.
    GuiApp program;
    program.settings["MainWindow/pos"] = QPoint(200, 6000);
    program.settings["MainWindow/size"] = QSize(1000, 700);
    const int status = program.run({}, [&](GuiApp& app) {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        Gui* window = app.firstInstance()->getGui();
        ASSERT_TRUE(app.waitFor([&] { return window->isVisible(); }));
        app.wait(100);
        EXPECT_TRUE(screen.contains(window->frameGeometry())) << "started at " << window->y();
        EXPECT_EQ(window->size(), QSize(1000, 700));
        EXPECT_EQ(window->x(), 200);

        // A layout whose main window and floating pane were stored below and right of the screen.
        TabWidget* side = window->getAnchor()->splitHorizontally(false);
        TabWidget::moveTab(window->getDopeSheetEditor(), window->getDopeSheetEditor(), side);
        QPoint where(300, 300);
        side->floatPane(&where);
        app.wait(50);
        GuiLayoutSerialization layout;
        layout.initialize(window);
        ASSERT_EQ(layout.windows.size(), 2u);
        for (const auto& record : layout.windows) {
            record->x = screen.right() + 500;
            record->y = screen.bottom() - 20;
        }
        window->restoreLayout(true, false, layout);
        app.wait(100);
        EXPECT_TRUE(screen.contains(window->frameGeometry())) << "after the layout, at " << window->y();
        ASSERT_EQ(window->getFloatingWindows().size(), 1u);
        EXPECT_TRUE(screen.contains(window->getFloatingWindows().front()->frameGeometry()));
        app.save(window->grab().toImage(), "window-brought-back");
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
