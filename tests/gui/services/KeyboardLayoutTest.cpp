/*
 * Types real keys into a small window through xdotool and checks that the shortcut registry
 * recognises what Qt reports for them. The path is X server, Qt key event, widget, then
 * ShortcutRegistry::matchesKeybind(), so the keyboard layout takes part in the result. One test
 * types chosen combinations and lists the actions that answered; the other walks the whole default
 * table and types each binding that has a key. Both fill the registry first, wait for the window
 * to become active, and after each combination run the event loop until a press arrives or three
 * seconds pass.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <map>

#include "gui/shortcuts/DefaultShortcuts.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "tests/gui/services/TestApplication.h"
#include "tests/gui/support/ProgramRun.h"
#include "tests/gui/support/WaitClock.h"

namespace Ombrix::Test {
namespace {

/// A panel that asks the registry about every key it receives, as the viewer does.
class KeyPanel : public QWidget {
public:
    // Keeps a reference and no copy, so the registry must outlive the panel; the test declares it
    // first for that reason.
    explicit KeyPanel(const ShortcutRegistry& registry) : _registry(registry) {}

    std::vector<std::string> matched;
    // Counts key events and not combinations: holding Shift also arrives as a press of its own.
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++presses;
        // Each press is tried against the whole list, so an action that answers when it should not
        // shows up too. Shift+1 must give connectViewerBInput1 alone, without connectViewerInput1.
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
    const WaitClock activation;
    // Gives the window up to two seconds to become active, handling events meanwhile, since it
    // cannot be activated unless they are processed.
    while (activation.elapsedMs() < 2000 && !panel.isActiveWindow()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Puts the pointer in the middle of the 300 by 200 panel, so that the keys also reach it where
    // the X server's focus follows the pointer.
    xdotool({"mousemove", "150", "100"});

    const auto type = [&](const char* keys) {
        // Taken before the key is sent, so that the wait below ends on a new press and not on an
        // earlier one.
        const int before = panel.presses;
        panel.matched.clear();
        xdotool({"key", keys});  // real key events of the X server, whose default layout is a US one
        const WaitClock wait;
        while (wait.elapsedMs() < 3000 && panel.presses == before) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return panel.matched;
    };
    EXPECT_EQ(type("1"), std::vector<std::string>{"connectViewerInput1"});
    // On a US layout this arrives as an exclamation mark with Shift held, not as the digit, and
    // Shift+0 as a closing parenthesis. The registry has to lead both back to the digit that is
    // bound.
    EXPECT_EQ(type("shift+1"), std::vector<std::string>{"connectViewerBInput1"});
    EXPECT_EQ(type("shift+0"), std::vector<std::string>{"connectViewerBInput10"});
    // Where a binding lets Shift be held, the symbol that Shift types on that key answers for the key.
    EXPECT_EQ(type("shift+minus"), std::vector<std::string>{"zoomOut"});
    // Arrives as a brace instead of a bracket, while the binding names the bracket.
    EXPECT_EQ(type("ctrl+shift+bracketleft"), std::vector<std::string>{"prevScript"});
    EXPECT_EQ(type("ctrl+alt+shift+bracketright"), std::vector<std::string>{"nextScript"});
    // Shift does not change the symbol of an arrow key, so here the modifier alone decides.
    EXPECT_EQ(type("shift+Left"), std::vector<std::string>{"prevIncr"});
    EXPECT_EQ(type("ctrl+bracketleft"), std::vector<std::string>{"prevScript"});
    EXPECT_TRUE(type("shift+bracketleft").empty()) << "Ctrl is still needed";
}

/// The X key name of a key of the default table.
std::string keyName(int key) {
    // Letters and digits are unbroken runs in Qt's key codes, so the offset carries over: Key_C is
    // Key_A + 2 and gives "c". Small letters are needed because a capital would make xdotool hold
    // Shift as well.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, char('a' + key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return std::string(1, char('0' + key - Qt::Key_0));
    static const std::map<int, std::string> names = {
        {Qt::Key_Space, "space"},
        {Qt::Key_Plus, "plus"},
        {Qt::Key_Minus, "minus"},
        {Qt::Key_Semicolon, "semicolon"},
        {Qt::Key_Apostrophe, "apostrophe"},
        {Qt::Key_BracketLeft, "bracketleft"},
        {Qt::Key_BracketRight, "bracketright"},
        {Qt::Key_Escape, "Escape"},
        {Qt::Key_Backspace, "BackSpace"},
        {Qt::Key_Return, "Return"},
        {Qt::Key_Left, "Left"},
        {Qt::Key_Right, "Right"},
        {Qt::Key_Up, "Up"},
        {Qt::Key_Down, "Down"},
        {Qt::Key_PageUp, "Prior"},
        {Qt::Key_PageDown, "Next"},
        {Qt::Key_F2, "F2"},
        {Qt::Key_F4, "F4"},
        {Qt::Key_F5, "F5"},
        {Qt::Key_F7, "F7"},
        {Qt::Key_Period, "period"},
    };
    const auto found = names.find(key);
    // An unlisted key gives an empty name, which stops the test below. A default binding on a new
    // key therefore needs a row in this table.
    return found == names.end() ? std::string() : found->second;
}

/// The last key press that reached it.
class PressRecorder : public QWidget {
public:
    // Each press overwrites the modifiers and key of the one before. For Ctrl+S the press of Ctrl
    // comes first and that of S last, so S with Ctrl held is what stays.
    int presses = 0;
    Qt::KeyboardModifiers modifiers;
    int key = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++presses;
        modifiers = event->modifiers();
        key = event->key();
    }
};

TEST(KeyboardLayout, EveryDefaultBindingTypedOnAUsKeyboardReachesItsAction) {
    application();
    ShortcutRegistry registry;
    populateDefaultShortcuts(registry);
    PressRecorder panel;
    panel.setGeometry(0, 0, 300, 200);
    panel.show();
    panel.activateWindow();
    panel.setFocus();
    const WaitClock activation;
    while (activation.elapsedMs() < 2000 && !panel.isActiveWindow()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    xdotool({"mousemove", "150", "100"});

    int typed = 0;
    for (const auto& [group, entries] : registry.getAllShortcuts()) {
        for (const auto& [id, entry] : entries) {
            const auto* keys = dynamic_cast<const KeyBoundAction*>(entry);
            // Entries that are not key bindings, or have no key, cannot be typed and are passed
            // over.
            if (!keys || keys->keys.empty()) continue;
            const std::string name = keyName(keys->keys.front());
            ASSERT_FALSE(name.empty()) << id.toStdString();
            // The binding as it is, and with each modifier that it lets the user hold.
            std::vector<Qt::KeyboardModifiers> variants = {keys->modifiers.front()};
            for (const Qt::KeyboardModifier extra : {Qt::ShiftModifier, Qt::AltModifier}) {
                // A modifier is added only when the binding ignores it and does not already ask
                // for it. A Ctrl binding that ignores Shift and Alt is typed three ways: Ctrl,
                // Ctrl+Shift and Ctrl+Alt, but not with both extras together.
                if ((keys->ignoreMask & extra) && !(keys->modifiers.front() & extra)) {
                    variants.push_back(keys->modifiers.front() | extra);
                }
            }
            for (const Qt::KeyboardModifiers modifiers : variants) {
                std::string combination;
                if (modifiers & Qt::ControlModifier) combination += "ctrl+";
                if (modifiers & Qt::AltModifier) combination += "alt+";
                if (modifiers & Qt::ShiftModifier) combination += "shift+";
                combination += name;
                const int before = panel.presses;
                xdotool({"key", combination.c_str()});  // real key events of the X server's US layout
                const WaitClock wait;
                while (wait.elapsedMs() < 3000 && panel.presses == before) {
                    QApplication::processEvents(QEventLoop::AllEvents, 20);
                }
                ++typed;
                // Asks with the key and modifiers that Qt reported, not with those of the table,
                // so symbols changed by Shift are tested as the program would meet them.
                EXPECT_TRUE(registry.matchesKeybind(group.toStdString(), id.toStdString(), panel.modifiers, panel.key))
                    << group.toStdString() << "/" << id.toStdString() << " typed as " << combination;
            }
        }
    }
    // Without a lower limit the test would pass even if the loop skipped all the entries. A
    // default table that loses many rows needs a lower number here.
    EXPECT_GT(typed, 145) << "every bound row, and the variants of those that ignore a modifier";
}

}  // namespace
}  // namespace Ombrix::Test
