#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

#include "gui/shortcuts/DefaultShortcuts.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "tests/gui/services/TestApplication.h"
#include "tests/gui/support/ProgramRun.h"

namespace Ombrix::Test {
namespace {

/// A panel that asks the registry about every key it receives, as the viewer does.
class KeyPanel : public QWidget {
public:
    explicit KeyPanel(const ShortcutRegistry& registry) : _registry(registry) {}

    std::vector<std::string> matched;
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++presses;
        for (const char* id : {"connectViewerInput1", "connectViewerBInput1", "connectViewerBInput10"}) {
            if (_registry.matchesKeybind("Global", id, event->modifiers(), event->key())) matched.push_back(id);
        }
    }

private:
    const ShortcutRegistry& _registry;
};

TEST(KeyboardLayout, ShiftedDigitsTypedOnAUsKeyboardReachTheirActions) {
    application();
    ShortcutRegistry registry;
    populateDefaultShortcuts(registry);
    KeyPanel panel(registry);
    panel.setGeometry(0, 0, 300, 200);
    panel.show();
    panel.activateWindow();
    panel.setFocus();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2000 && !panel.isActiveWindow()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    xdotool({"mousemove", "150", "100"});

    const auto type = [&](const char* keys) {
        const int before = panel.presses;
        panel.matched.clear();
        xdotool({"key", keys});  // real key events of the X server, whose default layout is a US one
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 3000 && panel.presses == before) QApplication::processEvents(QEventLoop::AllEvents, 20);
        return panel.matched;
    };
    EXPECT_EQ(type("1"), std::vector<std::string>{"connectViewerInput1"});
    EXPECT_EQ(type("shift+1"), std::vector<std::string>{"connectViewerBInput1"});
    EXPECT_EQ(type("shift+0"), std::vector<std::string>{"connectViewerBInput10"});
}

}  // namespace
}  // namespace Ombrix::Test
