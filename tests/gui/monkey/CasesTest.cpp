#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include "gui/app/GuiAppInstance.h"
#include "gui/window/AboutWindow.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

QAction* menuEntry(QMainWindow* window, const QString& text) {
    for (QAction* menu : window->menuBar()->actions()) {
        if (!menu->menu()) continue;
        for (QAction* entry : menu->menu()->actions()) {
            if (entry->text().remove(QLatin1Char('&')) == text) return entry;
        }
    }
    return nullptr;
}

/// Faults that random input found, each kept as the few events that showed it.

/// "About Ombrix" picked twice: the about window was shown before it ran modally, so it stayed modeless and the
/// second pick ran it again from inside its own loop.
TEST(MonkeyCases, TheAboutWindowIsModalWhileItRuns) {
    GuiApp program;
    program.whenModal = [](QWidget*) {};
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        QAction* about = menuEntry(window, QStringLiteral("About Ombrix"));
        ASSERT_TRUE(about);
        QPointer<QWidget> modal;
        bool secondReturned = false;
        QTimer::singleShot(0, [&] {
            modal = QApplication::activeModalWidget();
            EXPECT_EQ(modal.data(), static_cast<QWidget*>(window->getAboutWindow()));
            // The window behind cannot open it again; the pick returns at once.
            about->trigger();
            secondReturned = true;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) dialog->reject();
            }
        });
        about->trigger();
        EXPECT_TRUE(modal) << "the about window is the modal window while it runs";
        EXPECT_TRUE(secondReturned);
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
