// Windows stored where no screen shows them come back where the user can reach them: the main window from the
// settings store, the main and floating windows of a layout.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include "gui/app/GuiAppInstance.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/LayoutSerialization.h"
#include "gui/panes/TabWidget.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/ProgramRun.h"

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
        app.waitFor([&] { return screen.contains(window->frameGeometry()) && window->size() == QSize(1000, 700); });
        app.settle();
        EXPECT_TRUE(screen.contains(window->frameGeometry())) << "started at " << window->y();
        EXPECT_EQ(window->size(), QSize(1000, 700));
        EXPECT_EQ(window->x(), 200);

        // A layout whose main window and floating pane were stored below and right of the screen.
        TabWidget* side = window->getAnchor()->splitHorizontally(false);
        TabWidget::moveTab(window->getDopeSheetEditor(), window->getDopeSheetEditor(), side);
        QPoint where(300, 300);
        side->floatPane(&where);
        ASSERT_TRUE(app.waitFor([&] {
            return window->getFloatingWindows().size() == 1 && window->getFloatingWindows().front()->isVisible();
        }));
        app.settle();
        GuiLayoutSerialization layout;
        layout.initialize(window);
        ASSERT_EQ(layout.windows.size(), 2u);
        for (const auto& record : layout.windows) {
            record->x = screen.right() + 500;
            record->y = screen.bottom() - 20;
        }
        window->restoreLayout(true, false, layout);
        app.waitFor([&] {
            const std::list<FloatingWidget*> floating = window->getFloatingWindows();
            return screen.contains(window->frameGeometry()) && floating.size() == 1 &&
                   screen.contains(floating.front()->frameGeometry());
        });
        app.settle();
        EXPECT_TRUE(screen.contains(window->frameGeometry())) << "after the layout, at " << window->y();
        ASSERT_EQ(window->getFloatingWindows().size(), 1u);
        EXPECT_TRUE(screen.contains(window->getFloatingWindows().front()->frameGeometry()));
        app.save(window->grab().toImage(), "window-brought-back");
    });
    EXPECT_EQ(status, 0);
}

// A window closed in full screen keeps its place from before: after a restart, leaving full screen gives it back.
TEST(WindowPlacement, AWindowClosedInFullScreenComesBackAsItWasBefore) {
    GuiApp program;
    program.settings["MainWindow/pos"] = QPoint(120, 80);
    program.settings["MainWindow/size"] = QSize(1000, 700);
    int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        ASSERT_TRUE(app.waitFor([&] { return window->isVisible(); }));
        window->showFullScreen();
        ASSERT_TRUE(app.waitFor([&] { return window->isFullScreen(); }));
        // With no window manager on the test's display, the window is given the screen as a manager would.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        xdotool({"windowsize", QString::number(window->winId()), QString::number(screen.width()),
                 QString::number(screen.height())});
        ASSERT_TRUE(app.waitFor([&] { return window->width() > 1000; }));
    });
    ASSERT_EQ(status, 0);
    {
        const QSettings store(QString::fromStdString(program.settingsFile()), QSettings::IniFormat);
        EXPECT_EQ(store.value("MainWindow/size").toSize(), QSize(1000, 700));
        EXPECT_TRUE(store.value("MainWindow/fullScreen").toBool());
    }
    status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        ASSERT_TRUE(app.waitFor([&] { return window->isVisible(); }));
        EXPECT_TRUE(window->isFullScreen());
        window->showNormal();
        ASSERT_TRUE(app.waitFor([&] { return !window->isFullScreen(); }));
        app.waitFor([&] { return window->size() == QSize(1000, 700) && window->pos() == QPoint(120, 80); });
        app.settle();
        EXPECT_EQ(window->size(), QSize(1000, 700));
        EXPECT_EQ(window->pos(), QPoint(120, 80));
    });
    EXPECT_EQ(status, 0);
}

/// A layout made on a larger screen: more panes side by side than this screen can hold at their least width,
/// "wide0" (the anchor) to "wide39" nested one more in each splitter, then "wideLast".
void makeWideLayout(GuiLayoutSerialization& layout) {
    auto main = std::make_unique<ApplicationWindowSerialization>();
    main->isMainWindow = true;
    main->x = 0, main->y = 0, main->w = 1000, main->h = 700;
    std::unique_ptr<SplitterSerialization> chain;
    for (int i = 0; i < 40; ++i) {
        auto splitter = std::make_unique<SplitterSerialization>();
        splitter->orientation = 1;
        splitter->sizes = "100 100";
        auto first = std::make_unique<PaneLayout>();
        first->name = "wide" + std::to_string(i);
        first->isAnchor = i == 0;
        first->currentIndex = -1;
        splitter->children.emplace_back().pane = std::move(first);
        if (chain) {
            splitter->children.emplace_back().splitter = std::move(chain);
        } else {
            auto last = std::make_unique<PaneLayout>();
            last->name = "wideLast";
            last->currentIndex = -1;
            splitter->children.emplace_back().pane = std::move(last);
        }
        chain = std::move(splitter);
    }
    main->splitter = std::move(chain);
    layout.windows.push_back(std::move(main));
}

// The window stays on the screen, and the panes give up the width that is not there.
TEST(WindowPlacement, ALayoutWiderThanTheScreenKeepsTheWindowOnIt) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        Gui* window = app.firstInstance()->getGui();
        ASSERT_TRUE(app.waitFor([&] { return window->isVisible(); }));
        GuiLayoutSerialization layout;
        makeWideLayout(layout);
        window->restoreLayout(true, false, layout);
        app.waitFor([&] { return window->minimumSize().width() >= screen.width() / 2; });
        app.settle();
        ASSERT_EQ(window->getPanes_mt_safe().size(), 41u);
        EXPECT_LE(window->frameGeometry().width(), screen.width());
        EXPECT_TRUE(screen.contains(window->frameGeometry()))
            << window->frameGeometry().width() << " x " << window->frameGeometry().height();

        // The built-in layout afterwards lets the window be as small as it asks again.
        window->restoreDefaultLayout();
        app.waitFor([&] { return window->minimumSize().width() < screen.width() / 2; });
        EXPECT_LT(window->minimumSize().width(), screen.width() / 2);
    });
    EXPECT_EQ(status, 0);
}

// Closing the panes that made the layout too wide lets the window be narrowed again, with no new layout.
TEST(WindowPlacement, ClosingThePanesOfATooWideLayoutLetsTheWindowNarrow) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        Gui* window = app.firstInstance()->getGui();
        ASSERT_TRUE(app.waitFor([&] { return window->isVisible(); }));
        GuiLayoutSerialization layout;
        makeWideLayout(layout);
        window->restoreLayout(true, false, layout);
        ASSERT_TRUE(app.waitFor([&] { return window->minimumSize().width() >= screen.width() / 2; }))
            << "the layout needs the whole screen";
        for (TabWidget* pane : window->getPanes_mt_safe()) {
            const QString name = pane->objectName_mt_safe();
            if (name != "wide0" && name != "wideLast") pane->closePane();
        }
        ASSERT_EQ(window->getPanes_mt_safe().size(), 2u);
        // The held least size lets go once the window's layout has taken the closed panes' splitters out, which the
        // event loop does when it comes to it.
        EXPECT_TRUE(app.waitFor([&] { return window->minimumSize().width() < screen.width() / 2; }))
            << window->minimumSize().width();
        // The X server answers the resize in its own time.
        window->resize(screen.width() / 2, window->height());
        EXPECT_TRUE(app.waitFor([&] { return window->width() == screen.width() / 2; })) << window->width();
        EXPECT_TRUE(screen.contains(window->frameGeometry()));
    });
    EXPECT_EQ(status, 0);
}

// Panes added after the window was placed, beyond what the screen holds side by side, do not push it past the
// screen's edge either: the window is held to the screen as a restored layout would be.
TEST(WindowPlacement, PanesOpenedLaterKeepTheWindowOnTheScreen) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        Gui* window = app.firstInstance()->getGui();
        ASSERT_TRUE(app.waitFor([&] { return window->isVisible(); }));
        app.waitFor([&] { return screen.contains(window->frameGeometry()); });
        app.settle();
        ASSERT_TRUE(screen.contains(window->frameGeometry()));
        TabWidget* pane = window->getAnchor();
        for (int i = 0; i < 80 && window->minimumSizeHint().width() <= screen.width(); ++i) {
            pane = pane->splitHorizontally(false);
            app.settle();
        }
        ASSERT_GT(window->minimumSizeHint().width(), screen.width()) << "the panes need more than the screen";
        app.settle();
        EXPECT_LE(window->frameGeometry().width(), screen.width());
        EXPECT_TRUE(screen.contains(window->frameGeometry()))
            << window->frameGeometry().width() << " x " << window->frameGeometry().height();
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
