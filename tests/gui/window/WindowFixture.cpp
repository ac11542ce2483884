/*
 * Gives the window tests one QApplication for the whole program, main windows built on it, answers
 * to modal boxes and saved pictures. The first call of application() also loads the resources and
 * sets the shortcut registry, which must be there before a window builds its menus. onNextBox has
 * to be called before the step that opens the box, since its timer only fires once an event loop
 * runs.
 */
#include "tests/gui/window/WindowFixture.h"

#include <QImage>
#include <cstdlib>

#include "gui/shortcuts/DefaultShortcuts.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/window/StyleSheet.h"
#include "tests/gui/support/WaitClock.h"

namespace Ombrix::Test {

QApplication& application() {
    // QApplication keeps references to these arguments, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "test_gui_window";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* created = new QApplication(argc, argv);
        initWindowResources();
        // The menus take their keys from the program's shortcut registry, as in the program.
        static ShortcutRegistry registry;
        populateDefaultShortcuts(registry);
        ShortcutRegistry::setCurrent(&registry);
        return created;
    }();
    return *app;
}

std::unique_ptr<Gui> makeWindow() {
    application();
    auto gui = std::make_unique<Gui>(GuiAppInstancePtr());
    // The unique_ptr owns the window; if closing deleted it too, it would be freed twice.
    gui->setAttribute(Qt::WA_DeleteOnClose, false);
    gui->createGui();
    return gui;
}

void onNextBox(const std::function<void(QMessageBox*)>& act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, clock = WaitClock(), act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && clock.elapsedMs() < 10000) return;
        // Stopped before `act`, which may run an event loop of its own and would otherwise let the
        // timer fire again.
        timer->stop();
        timer->deleteLater();
        if (box) act(box);
    });
    timer->start(20);
}

void saveScreenshot(const QImage& image, const QString& name) {
    if (const char* dir = std::getenv("OMBRIX_TEST_SCREENSHOTS")) image.save(QString::fromLocal8Bit(dir) + "/" + name);
}

}  // namespace Ombrix::Test
