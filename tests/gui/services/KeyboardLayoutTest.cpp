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
        const std::pair<const char*, const char*> actions[] = {{"Global", "connectViewerInput1"},
                                                               {"Global", "connectViewerBInput1"},
                                                               {"Global", "connectViewerBInput10"},
                                                               {"Viewer", "zoomOut"},
                                                               {"ScriptEditor", "prevScript"},
                                                               {"ScriptEditor", "nextScript"},
                                                               {"Player", "prevIncr"}};
        for (const auto& [group, id] : actions) {
            if (_registry.matchesKeybind(group, id, event->modifiers(), event->key())) matched.push_back(id);
        }
    }

private:
    const ShortcutRegistry& _registry;
};

TEST(KeyboardLayout, ShiftedKeysTypedOnAUsKeyboardReachTheirActions) {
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
    // Where a binding lets Shift be held, the symbol that Shift types on that key answers for the key.
    EXPECT_EQ(type("shift+minus"), std::vector<std::string>{"zoomOut"});
    EXPECT_EQ(type("ctrl+shift+bracketleft"), std::vector<std::string>{"prevScript"});
    EXPECT_EQ(type("ctrl+alt+shift+bracketright"), std::vector<std::string>{"nextScript"});
    EXPECT_EQ(type("shift+Left"), std::vector<std::string>{"prevIncr"});
    EXPECT_EQ(type("ctrl+bracketleft"), std::vector<std::string>{"prevScript"});
    EXPECT_TRUE(type("shift+bracketleft").empty()) << "Ctrl is still needed";
}

}  // namespace
}  // namespace Ombrix::Test
