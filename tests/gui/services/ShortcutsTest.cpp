/*
 * Checks the keyboard and mouse shortcut registry from its default table through matching,
 * rebinding, storing and loading again. Most tests edit an entry of the fixture's registry in
 * place and call notifyShortcutChanged, which carries the change on to the menu actions and
 * tooltips tied to that entry. The storage tests write values to the settings store, fill a second
 * registry with the defaults and load the store over it, which stands for a restart of the
 * program. The order matters there: loadShortcuts works on entries that populateDefaultShortcuts
 * has already registered. The store is shared state between the tests, so a test that needs known
 * contents empties it first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>

#include "gui/app/services/GuiManagerServices.h"
#include "gui/shortcuts/ActionWithShortcut.h"
#include "gui/shortcuts/DefaultShortcuts.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "tests/gui/services/TestApplication.h"
#include "gui/shortcuts/ShortcutStore.h"

namespace Ombrix::Test {
namespace {

// The type is the flag set and not the single enumerator, so these combine with | and ~ and can
// stand directly in the lists that an entry's modifiers are assigned from.
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;

/// The settings store of this test's home, emptied.
struct Store : QSettings {
    // Constructing a Store wipes what is there, so it is for writing a fresh state. Reading the
    // values back in a later step takes a plain QSettings on the same names; a second Store would
    // empty them first.
    Store() : QSettings("Velka", "Ombrix") { clear(); }
};

/// A registry with the default table, installed as the program's.
class ShortcutsTest : public testing::Test {
protected:
    // The application comes first because the tests create widgets and actions. The actions and
    // tooltips below are given a group and an id but no registry, so the fixture's registry has to
    // be the current one before a test builds them.
    void SetUp() override {
        application();
        ShortcutRegistry::setCurrent(&registry);
        populateDefaultShortcuts(registry);
    }
    // The test framework runs this before the fixture's members are destroyed, so the current
    // pointer is cleared while the registry still exists and never points at a dead one.
    void TearDown() override { ShortcutRegistry::setCurrent(nullptr); }

    // Returns the registry's own entry, not a copy, so a test that assigns keys and modifiers
    // changes what the registry matches and saves. Menu actions and tooltips follow after
    // notifyShortcutChanged. The id must name a registered key entry: a mouse entry fails the cast
    // just as an unknown id does.
    KeyBoundAction& entry(const char* group, const char* id) {
        auto* found = dynamic_cast<KeyBoundAction*>(registry.find(group, id));
        EXPECT_NE(found, nullptr) << group << " " << id;
        return *found;
    }

    ShortcutRegistry registry;
};

// Pins the size of the default table, so adding, removing or unbinding a default means changing
// the numbers here as well. The seven groups hold 173 entries in all: 2 mouse entries and 171 key
// entries, 26 of which have no binding.
TEST_F(ShortcutsTest, TheDefaultTableFillsSevenGroups) {
    const std::map<QString, size_t> expected = {{"Global", 50},     {"Viewer", 47},      {"Player", 13},
                                                {"NodeGraph", 31},  {"CurveEditor", 13}, {"DopeSheetEditor", 13},
                                                {"ScriptEditor", 6}};
    std::map<QString, size_t> counts;
    int unbound = 0;
    int mouse = 0;
    for (const auto& [name, group] : registry.getAllShortcuts()) {
        // Assigning by name builds a map that is compared whole further down, so an unexpected
        // eighth group fails the test just as a wrong count does.
        counts[name] = group.size();
        for (const auto& [id, action] : group) {
            if (dynamic_cast<MouseAction*>(action)) {
                ++mouse;
                EXPECT_FALSE(action->editable);
            } else {
                EXPECT_TRUE(action->editable);
                // The bool adds 1 for a key entry with an empty modifier list and 0 otherwise.
                // Keys and modifiers are parallel lists, so an empty one means that the entry has
                // no binding.
                unbound += action->modifiers.empty();
            }
        }
    }
    EXPECT_EQ(counts, expected);
    EXPECT_EQ(unbound, 26);
    EXPECT_EQ(mouse, 2);
    EXPECT_EQ(registry.getKeySequenceForAction("Viewer", "zoomIn"), std::list<QKeySequence>{QKeySequence("+")});
    // An entry without a binding gives an empty list, not a list that holds one empty sequence.
    EXPECT_EQ(registry.getKeySequenceForAction("NodeGraph", "toggleAutoPreview"), std::list<QKeySequence>{});
    EXPECT_EQ(entry("Player", "pbIn").description, "Set Playback \"In\" Point");
}

// Runs a table of presses against the defaults. The group is part of the lookup: R matches
// channelR in the Viewer and catmullrom in the CurveEditor, while channelR asked for in the
// NodeGraph does not match.
TEST_F(ShortcutsTest, KeyPressesMatchTheirActionsInTheirGroupOnly) {
    struct Case {
        const char* group;
        const char* id;
        Qt::KeyboardModifiers modifiers;
        int key;
        bool matches;
    };
    // The modifiers must match except for those an entry ignores and the keypad flag, which does
    // not stop '+' or Enter from matching. A shifted digit is taken back to its digit:
    // connectViewerBInput1 matches Shift with either 1 or '!', but '!' without Shift fails because
    // the binding asks for Shift. The row with key 0 shows that an entry without a binding is not
    // matched by a press that carries no key.
    const Case cases[] = {
        {"Viewer", "zoomIn", kNone, Qt::Key_Plus, true},
        {"Viewer", "zoomIn", kShift, Qt::Key_Plus, true},  // '+' is shifted on many layouts
        {"Viewer", "zoomIn", kCtrl, Qt::Key_Plus, false},
        {"Viewer", "zoomIn", Qt::KeypadModifier, Qt::Key_Plus, true},
        {"Viewer", "zoomOut", kShift, Qt::Key_Minus, true},
        {"NodeGraph", "remove", kNone, Qt::Key_Backspace, true},
        {"NodeGraph", "remove", kNone, Qt::Key_Delete, true},
        {"NodeGraph", "openSettingsPanel", Qt::KeypadModifier, Qt::Key_Enter, true},
        {"Viewer", "switchAB", kNone, Qt::Key_Return, true},
        {"Player", "backward", kNone, Qt::Key_J, true},
        {"Player", "stop", kNone, Qt::Key_K, true},
        {"Player", "forward", kNone, Qt::Key_L, true},
        {"Player", "forward", kShift, Qt::Key_L, false},
        {"Player", "nextKF", kCtrl | kShift, Qt::Key_Right, true},
        {"Global", "connectViewerInput1", kNone, Qt::Key_1, true},
        {"Global", "connectViewerInput10", kNone, Qt::Key_0, true},
        {"Global", "connectViewerInput1", kShift, Qt::Key_Exclam, false},
        // A US keyboard reports Shift+1 as "!", Shift+0 as ")".
        {"Global", "connectViewerBInput1", kShift, Qt::Key_Exclam, true},
        {"Global", "connectViewerBInput2", kShift, Qt::Key_At, true},
        {"Global", "connectViewerBInput6", kShift, Qt::Key_AsciiCircum, true},
        {"Global", "connectViewerBInput10", kShift, Qt::Key_ParenRight, true},
        {"Global", "connectViewerBInput1", kShift, Qt::Key_1, true},
        {"Global", "connectViewerBInput1", kNone, Qt::Key_Exclam, false},
        {"Viewer", "proxy2", kAlt | kShift, Qt::Key_Exclam, true},
        {"Viewer", "proxy2", kAlt, Qt::Key_1, true},
        {"Viewer", "zoom100", kCtrl | kShift, Qt::Key_Exclam, true},
        {"ScriptEditor", "prevScript", kCtrl | kShift | kAlt, Qt::Key_BracketLeft, true},
        {"ScriptEditor", "prevScript", kNone, Qt::Key_BracketLeft, false},
        {"ScriptEditor", "nextScript", kCtrl | kShift, Qt::Key_BraceRight, true},  // Shift+] on a US keyboard
        {"Viewer", "prevView", kShift, Qt::Key_Colon, false},                   // Shift is not ignored there
        {"Global", "exportAsGroup", kNone, 0, false},
        {"Viewer", "channelR", kNone, Qt::Key_R, true},
        {"CurveEditor", "catmullrom", kNone, Qt::Key_R, true},
        {"NodeGraph", "channelR", kNone, Qt::Key_R, false},
        {"Viewer", "pick", kCtrl, Qt::Key_P, false},  // a mouse entry is no key
        {"Nowhere", "zoomIn", kNone, Qt::Key_Plus, false},
    };
    // The checks are expectations and not assertions, so one failing row does not hide the rows
    // after it. The message gives key and modifiers in hexadecimal, the form in which Qt's values
    // are easiest to look up.
    for (const Case& c : cases) {
        EXPECT_EQ(registry.matchesKeybind(c.group, c.id, c.modifiers, c.key), c.matches)
            << c.group << "/" << c.id << " key " << std::hex << c.key << " modifiers " << int(c.modifiers);
    }
    // Mouse entries are asked through their own method, with a button in place of a key. The
    // modifiers count here too: the same left click without Ctrl does not pick.
    EXPECT_TRUE(registry.matchesMouseShortcut("Viewer", "pick", kCtrl, Qt::LeftButton));
    EXPECT_TRUE(registry.matchesMouseShortcut("Viewer", "rectanglePick", kCtrl | kShift, Qt::LeftButton));
    EXPECT_FALSE(registry.matchesMouseShortcut("Viewer", "pick", kNone, Qt::LeftButton));
}

/// An entry that ignores a modifier (Shift for Zoom In, so that '+' works on every layout) still honours a binding
/// that the user gives that very modifier: it is asked for, not dropped from the press.
TEST_F(ShortcutsTest, ABindingThatHoldsAModifierItsEntryIgnoresAsksForIt) {
    // The last argument is the set of modifiers that the entry ignores, here Shift. The entry
    // starts as a plain T and is rebound below to Shift+T, the same key with the modifier it would
    // otherwise ignore.
    registry.addKeybind("Nodes/Transform", "transform", "Transform", kNone, Qt::Key_T, kShift);
    struct Case {
        const char* group;
        const char* id;
        Qt::KeyboardModifiers bound;
        Qt::Key key;
    };
    const Case rebound[] = {
        {"Viewer", "zoomIn", kShift, Qt::Key_Z},
        {"Viewer", "proxy2", kAlt | kShift, Qt::Key_Q},
        {"ScriptEditor", "prevScript", kAlt, Qt::Key_P},
        {"Nodes/Transform", "transform", kShift, Qt::Key_T},
    };
    for (const Case& c : rebound) {
        // Both lists are replaced together, because a key and its modifiers belong together by
        // position.
        KeyBoundAction& action = entry(c.group, c.id);
        action.modifiers = {c.bound};
        action.keys = {c.key};
        registry.notifyShortcutChanged(&action);
        const std::string where = std::string(c.group) + "/" + c.id;
        EXPECT_TRUE(registry.matchesKeybind(c.group, c.id, c.bound, c.key)) << where;
        // Shift, in every mask here, is still ignored where the binding does not hold it, and needed where it does.
        EXPECT_TRUE(registry.matchesKeybind(c.group, c.id, c.bound | kShift, c.key)) << where;
        // Takes Shift out of the press and expects a match exactly when the binding has no Shift.
        // For proxy2, bound to Alt+Shift+Q, the press becomes Alt+Q and must fail. For prevScript,
        // bound to Alt+P, nothing is taken out and the press must still match.
        EXPECT_EQ(registry.matchesKeybind(c.group, c.id, c.bound & ~kShift, c.key), !(c.bound & kShift)) << where;
    }
    EXPECT_TRUE(registry.matchesKeybind("ScriptEditor", "prevScript", kAlt | kShift, Qt::Key_P));
    // The default of prevScript accepts a press with Alt held as well, so Alt is among the
    // modifiers it tolerates. Once the binding itself holds Alt, a bare P must no longer match.
    EXPECT_FALSE(registry.matchesKeybind("ScriptEditor", "prevScript", kNone, Qt::Key_P));
}

/// A one-button mouse: a left click with Alt alone stands for the middle button and with Meta alone for the right
/// one; any other left click is itself.
TEST_F(ShortcutsTest, ALeftClickWithAltOrMetaAloneStandsForTheMiddleOrRightButton) {
    // The first two entries have no modifiers, so a match through a left click shows that the Alt
    // or Meta that chose the other button was used up and not compared again. The third keeps a
    // left click with two modifiers, which must not be translated.
    registry.addMouseShortcut("Test", "pan", "Pan", kNone, Qt::MiddleButton);
    registry.addMouseShortcut("Test", "menu", "Menu", kNone, Qt::RightButton);
    registry.addMouseShortcut("Test", "altShiftClick", "Alt Shift Click", kAlt | kShift, Qt::LeftButton);
    struct Case {
        const char* id;
        Qt::KeyboardModifiers modifiers;
        int button;
        bool matches;
    };
    // Alt with the left button becomes the middle button without modifiers, which is what pan
    // holds. Alt with a real middle button stays as it is, so its Alt does not fit pan. With
    // Alt+Shift the click remains a left one: pan fails and altShiftClick matches, also when the
    // keypad flag is set.
    const Case cases[] = {
        {"pan", kAlt, Qt::LeftButton, true},
        {"pan", kNone, Qt::MiddleButton, true},
        {"pan", kAlt | kShift, Qt::LeftButton, false},
        {"pan", kAlt, Qt::MiddleButton, false},
        {"menu", Qt::MetaModifier, Qt::LeftButton, true},
        {"menu", kNone, Qt::RightButton, true},
        {"menu", Qt::MetaModifier | kCtrl, Qt::LeftButton, false},
        {"altShiftClick", kAlt | kShift, Qt::LeftButton, true},
        {"altShiftClick", kAlt | kShift | Qt::KeypadModifier, Qt::LeftButton, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(registry.matchesMouseShortcut("Test", c.id, c.modifiers, c.button), c.matches)
            << c.id << " button " << c.button << " modifiers " << std::hex << int(c.modifiers);
    }
    EXPECT_TRUE(registry.getKeySequenceForAction("Test", "pan").empty()) << "a mouse entry has no key sequence";
    EXPECT_FALSE(registry.matchesKeybind("Test", "pan", kNone, Qt::Key_P));

    // A reset gives every entry its default modifiers back; a mouse entry keeps its button.
    auto* pan = dynamic_cast<MouseAction*>(registry.find("Test", "pan"));
    ASSERT_NE(pan, nullptr);
    // Changes the entry in place, so that the reset has something to undo: pan asks for Ctrl until
    // restoreDefaultShortcuts puts back the empty modifiers it was registered with.
    pan->modifiers = {kCtrl};
    registry.restoreDefaultShortcuts();
    EXPECT_TRUE(registry.matchesMouseShortcut("Test", "pan", kNone, Qt::MiddleButton));
    EXPECT_EQ(pan->button, Qt::MiddleButton);
}

/// A standard key that the platform does not bind takes the fallback as its default and current binding.
TEST_F(ShortcutsTest, AStandardKeyThatThePlatformLeavesUnboundTakesItsFallback) {
    // The test rests on this: UnknownKey yields an empty sequence, which stands for a standard key
    // without a binding on any platform the test runs on.
    ASSERT_TRUE(QKeySequence(QKeySequence::UnknownKey).isEmpty());
    registry.addStandardKeybind("Test", "unbound", "Unbound", QKeySequence::UnknownKey, kCtrl | kAlt, Qt::Key_U);
    const KeyBoundAction& unbound = entry("Test", "unbound");
    EXPECT_EQ(unbound.actionId, "unbound");
    EXPECT_TRUE(unbound.editable);
    // The fallback has to land in the defaults and not just in the current binding, since a reset
    // copies the defaults back and would otherwise leave the entry without a key.
    EXPECT_EQ(unbound.defaultKeys, std::vector<Qt::Key>{Qt::Key_U});
    EXPECT_EQ(unbound.defaultModifiers, std::vector<Qt::KeyboardModifiers>{kCtrl | kAlt});
    EXPECT_TRUE(registry.matchesKeybind("Test", "unbound", kCtrl | kAlt, Qt::Key_U));

    // One the platform binds takes the platform's binding, split into its modifiers and key.
    Qt::KeyboardModifiers platformModifiers;
    // Starts at 0, the value that stands for no key, so the assertion below stops the test if the
    // platform has no binding for Copy to compare with.
    int platformKey = 0;
    splitKeySequence(QKeySequence(QKeySequence::Copy), platformModifiers, platformKey);
    ASSERT_NE(platformKey, 0);
    // The fallback Alt+Y differs from the platform's binding on purpose: it must not match, which
    // shows that it is used in place of an empty platform binding and not in addition to one.
    registry.addStandardKeybind("Test", "copy", "Copy", QKeySequence::Copy, kAlt, Qt::Key_Y);
    EXPECT_TRUE(registry.matchesKeybind("Test", "copy", platformModifiers, platformKey));
    EXPECT_FALSE(registry.matchesKeybind("Test", "copy", kAlt, Qt::Key_Y));
}

/// A binding of the keypad, as the roto nodes' nudges: its digit from the keypad, with NumLock on or off (4 arrives as
/// Left then), and never from the row of digits or the arrow keys.
TEST_F(ShortcutsTest, AKeypadBindingTakesItsDigitFromTheKeypadWithNumLockOnOrOff) {
    // Here the keypad flag is part of the binding, so it is required, unlike in an ordinary
    // binding such as '+' for zoomIn, which takes the key from the keypad as well.
    registry.addKeybind("Test", "nudgeLeft", "Nudge Left", Qt::KeypadModifier, Qt::Key_4);
    registry.addKeybind("Test", "nudgeTop", "Nudge Top", Qt::KeypadModifier, Qt::Key_8);
    // With NumLock off the keypad's 4 is reported as Left and its 8 as Up, both with the keypad
    // flag, so nudgeLeft takes 4 or Left and nudgeTop takes Up. Right belongs to another digit and
    // fails. Without the flag, 4 and Left are the digit row and the arrow key, and an added Ctrl
    // is not ignored.
    const struct {
        const char* id;
        Qt::KeyboardModifiers modifiers;
        int key;
        bool matches;
    } cases[] = {
        {"nudgeLeft", Qt::KeypadModifier, Qt::Key_4, true},
        {"nudgeLeft", Qt::KeypadModifier, Qt::Key_Left, true},
        {"nudgeTop", Qt::KeypadModifier, Qt::Key_Up, true},
        {"nudgeLeft", kNone, Qt::Key_4, false},
        {"nudgeLeft", kNone, Qt::Key_Left, false},
        {"nudgeLeft", Qt::KeypadModifier, Qt::Key_Right, false},
        {"nudgeLeft", Qt::KeypadModifier | kCtrl, Qt::Key_4, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(registry.matchesKeybind("Test", c.id, c.modifiers, c.key), c.matches)
            << c.id << " key " << std::hex << c.key << " modifiers " << int(c.modifiers);
    }
}

// Registering an id a second time in the same group changes nothing: the description stays "Zoom
// In" and the new Ctrl+Z is not added as a further binding. Code that wants to change a binding
// has to edit the entry.
TEST_F(ShortcutsTest, TheFirstRegistrationWinsAndKeyZeroBindsNothing) {
    registry.addKeybind("Viewer", "zoomIn", "Other", kCtrl, Qt::Key_Z);
    EXPECT_EQ(entry("Viewer", "zoomIn").description, "Zoom In");
    EXPECT_FALSE(registry.matchesKeybind("Viewer", "zoomIn", kCtrl, Qt::Key_Z));
    // This form takes two pairs of modifiers and key for a single entry. The check uses the second
    // pair, since matching must go through all the pairs and not stop at the first.
    registry.addKeybind("Viewer", "twoKeys", "Two", kCtrl, Qt::Key_A, kCtrl, Qt::Key_B);
    EXPECT_TRUE(registry.matchesKeybind("Viewer", "twoKeys", kCtrl, Qt::Key_B));
    registry.addKeybind("Test", "meta", "Meta", Qt::MetaModifier, Qt::Key_M);
    EXPECT_FALSE(registry.matchesKeybind("Test", "meta", Qt::MetaModifier, Qt::Key_M)) << "Meta never matches";
}

/// A key that is markup in rich text shows as itself in a rich tooltip, and a plain tooltip takes it as it is.
TEST_F(ShortcutsTest, AKeyInARichTooltipShowsAsItself) {
    // The key's text is escaped when the tooltip's text is rich and left alone when it is plain.
    // Qt::Key_Less turns into &lt; between paragraph tags but stays < in "Zoom in: %1", where an
    // escape would be shown to the user letter by letter.
    struct Case {
        const char* toolTip;
        Qt::Key key;
        const char* expected;
    };
    const Case cases[] = {
        {"<p>Zoom in.</p><p><b>Keyboard shortcut: %1</b></p>", Qt::Key_Less,
         "<p>Zoom in.</p><p><b>Keyboard shortcut: &lt;</b></p>"},
        {"<p>Zoom in.</p><p><b>Keyboard shortcut: %1</b></p>", Qt::Key_Ampersand,
         "<p>Zoom in.</p><p><b>Keyboard shortcut: &amp;</b></p>"},
        {"Zoom in: %1", Qt::Key_Less, "Zoom in: <"},
    };
    KeyBoundAction& zoomIn = entry("Viewer", "zoomIn");
    for (const Case& c : cases) {
        QPushButton button;
        new ToolTipActionShortcut("Viewer", "zoomIn", c.toolTip, &button);
        // The key changes after the tooltip action exists, so the expected text can come only
        // through the notification and not from what was bound at construction.
        zoomIn.keys = {c.key};
        zoomIn.modifiers = {kNone};
        registry.notifyShortcutChanged(&zoomIn);
        EXPECT_EQ(button.toolTip().toStdString(), c.expected) << c.toolTip;
    }
}

// Follows one button's tooltip and two actions through a rebinding, a clearing and a reset. The
// actions are never updated by hand: notifyShortcutChanged and restoreDefaultShortcuts must reach
// them through their entries.
TEST_F(ShortcutsTest, ARebindingOrClearingReachesMenusAndTooltipsAtOnce) {
    QPushButton button;
    ActionWithShortcut action("Viewer", "zoomIn", "Zoom In", &button);
    // With the flag false the action starts without a key although zoomOut has a default. It is
    // still tied to its entry, so the later notification gives it Alt+O and the reset gives it
    // "-".
    ActionWithShortcut lateAction("Viewer", "zoomOut", "Zoom Out", &button, /*setShortcutOnAction=*/false);
    // The ids fill the placeholders by position: zoomIn goes to %1 and zoomOut to %2. The action
    // itself carries no key, which keeps it from competing with the menu actions for the same
    // press.
    auto* tooltip =
        new ToolTipActionShortcut("Viewer", std::list<std::string>{"zoomIn", "zoomOut"}, "In: %1, out: %2", &button);
    EXPECT_EQ(action.shortcut(), QKeySequence("+"));
    EXPECT_TRUE(lateAction.shortcut().isEmpty());
    EXPECT_EQ(button.toolTip(), "In: +, out: -");
    EXPECT_TRUE(tooltip->shortcut().isEmpty()) << "a tooltip action carries no key";

    KeyBoundAction& zoomIn = entry("Viewer", "zoomIn");
    zoomIn.keys = {Qt::Key_Z};
    zoomIn.modifiers = {kCtrl};
    // Until this call the menu action and the tooltip still show '+'. The call also has to fill
    // the tooltip from its template, since the text on display no longer contains a %1 to replace.
    registry.notifyShortcutChanged(&zoomIn);
    EXPECT_EQ(action.shortcut(), QKeySequence("Ctrl+Z"));
    EXPECT_EQ(button.toolTip(), "In: Ctrl+Z, out: -");
    EXPECT_TRUE(registry.matchesKeybind("Viewer", "zoomIn", kCtrl, Qt::Key_Z));
    EXPECT_FALSE(registry.matchesKeybind("Viewer", "zoomIn", kNone, Qt::Key_Plus));

    // Replaces the template and not just the text on display: the placeholders are filled at once
    // without a notification, and the later changes are filled into this new text.
    button.setToolTip("Zoom %1 or %2");
    EXPECT_EQ(button.toolTip(), "Zoom Ctrl+Z or -") << "a new tooltip gets the keys too";

    // Clears both lists, as one without the other would break their pairing. An entry without a
    // binding puts empty text in place of %1, which is why the tooltip below has two spaces after
    // "Zoom".
    zoomIn.keys.clear();
    zoomIn.modifiers.clear();
    registry.notifyShortcutChanged(&zoomIn);
    EXPECT_TRUE(action.shortcut().isEmpty()) << "a cleared key no longer fires from the menu";
    EXPECT_EQ(button.toolTip(), "Zoom  or -");
    EXPECT_FALSE(registry.matchesKeybind("Viewer", "zoomIn", kCtrl, Qt::Key_Z));

    KeyBoundAction& zoomOut = entry("Viewer", "zoomOut");
    zoomOut.keys = {Qt::Key_O};
    zoomOut.modifiers = {kAlt};
    registry.notifyShortcutChanged(&zoomOut);
    EXPECT_EQ(lateAction.shortcut(), QKeySequence("Alt+O"));

    // Needs no notifyShortcutChanged from the caller. The reset covers both entries and brings
    // their actions and the tooltip up to date by itself.
    registry.restoreDefaultShortcuts();
    EXPECT_EQ(action.shortcut(), QKeySequence("+"));
    EXPECT_EQ(lateAction.shortcut(), QKeySequence("-"));
    EXPECT_EQ(button.toolTip(), "Zoom + or -");
}

// Covers both directions of the link between an entry and its actions. An action that is destroyed
// takes itself out of the entry's list, and an entry that is removed takes the key from the
// actions that are still alive.
TEST_F(ShortcutsTest, AnActionLeavesItsEntryAndARemovedEntryLeavesItsActions) {
    QPushButton button;
    BoundAction* removedFromEditor = nullptr;
    registry.setOnEntryRemoved([&](BoundAction* removed) { removedFromEditor = removed; });
    {
        // Lives only inside this block, so its destructor runs before the check that the list is
        // empty. A pointer left in that list would be used by the next notification.
        ActionWithShortcut shortLived("Viewer", "fitViewer", "Fit", &button);
        EXPECT_EQ(entry("Viewer", "fitViewer").actions.size(), 1u);
    }
    EXPECT_TRUE(entry("Viewer", "fitViewer").actions.empty());

    registry.addKeybind("Nodes/Filter", "some.blur", "Blur", kNone, Qt::Key_B, kShift);
    ActionWithShortcut action("Nodes/Filter", "some.blur", "Blur", &button);
    EXPECT_EQ(action.shortcut(), QKeySequence("B"));
    // Fetched before the removal, because afterwards the id finds nothing. From then on the
    // pointer serves only to compare addresses with what the callback was given.
    BoundAction* blur = registry.find("Nodes/Filter", "some.blur");
    registry.removeKeybind("Nodes/Filter", "some.blur");
    EXPECT_EQ(removedFromEditor, blur) << "the editor is told before the entry goes";
    EXPECT_TRUE(action.shortcut().isEmpty()) << "its actions lose the key";
    EXPECT_EQ(registry.getAllShortcuts().count("Nodes/Filter"), 0u) << "an emptied group goes";
    EXPECT_FALSE(registry.matchesKeybind("Nodes/Filter", "some.blur", kNone, Qt::Key_B));
}

// The function writes its result through its two reference parameters.
TEST_F(ShortcutsTest, SplitsAKeySequenceIntoModifiersAndKey) {
    Qt::KeyboardModifiers modifiers;
    // Starts at -1, which is neither a key nor the 0 for "no key". Before the second call it still
    // holds A from the first, so the 0 expected for an empty sequence shows that the function
    // wrote it.
    int key = -1;
    splitKeySequence(QKeySequence("Ctrl+Shift+A"), modifiers, key);
    EXPECT_EQ(modifiers, kCtrl | kShift);
    EXPECT_EQ(key, Qt::Key_A);
    modifiers = {};
    splitKeySequence(QKeySequence(), modifiers, key);
    EXPECT_EQ(modifiers, kNone);
    EXPECT_EQ(key, 0);
}

TEST_F(ShortcutsTest, StoredBindingsReplaceTheDefaultsAfterARestart) {
    Store store;
    KeyBoundAction& zoomIn = entry("Viewer", "zoomIn");
    // Bindings are pairs by index: Z goes with Ctrl and '+' with no modifier. Both must come back
    // after loading, so the order in the store has to keep each key with its modifiers.
    zoomIn.keys = {Qt::Key_Z, Qt::Key_Plus};
    zoomIn.modifiers = {kCtrl, kNone};
    KeyBoundAction& remove = entry("NodeGraph", "remove");
    remove.keys.clear();
    remove.modifiers.clear();
    saveShortcuts(registry, store);
    // Writes the values out and takes in what is stored, so the checks that follow look at the
    // state a restarted program would find.
    store.sync();
    // The count is what tells a cleared entry from one that was never stored. For zoomIn it is 2,
    // with one numbered symbol and modifier value per binding; for remove it is 0, which loading
    // must respect instead of falling back to the defaults.
    EXPECT_EQ(store.value("Viewer/zoomIn_nbShortcuts").toInt(), 2);
    EXPECT_EQ(store.value("Viewer/zoomIn_Modifiers0").toInt(), 0x04000000);
    EXPECT_EQ(store.value("Viewer/zoomIn_Symbol0").toInt(), int(Qt::Key_Z));
    EXPECT_EQ(store.value("Viewer/pick_Button").toInt(), 1);
    EXPECT_EQ(store.value("NodeGraph/remove_nbShortcuts").toInt(), 0);
    EXPECT_FALSE(store.contains("OMBRIX_SHORTCUTS_DEFAULT_VERSION")) << "saving writes no version";

    // Hand-written forms: a leftover index past the count, a symbol of 0, and the older form without a count.
    store.setValue("Viewer/fitViewer_nbShortcuts", 1);
    // With a count of 1 only index 0 is read, so fitViewer ends up with G, and the H at index 1 is
    // left over and ignored.
    store.setValue("Viewer/fitViewer_Symbol0", int(Qt::Key_G));
    store.setValue("Viewer/fitViewer_Modifiers0", 0);
    store.setValue("Viewer/fitViewer_Symbol1", int(Qt::Key_H));
    store.setValue("Viewer/fitViewer_Modifiers1", 0);
    store.setValue("Viewer/luminance_nbShortcuts", 1);
    store.setValue("Viewer/luminance_Symbol0", 0);
    // The older form is one symbol without an index and without a count. The count that the save
    // wrote has to go first, since its presence selects the numbered form.
    store.remove("Viewer/zoomOut_nbShortcuts");
    store.setValue("Viewer/zoomOut_Symbol", int(Qt::Key_Underscore));
    store.setValue("Viewer/zoomOut_Modifiers", 0);
    // A count that no list reaches: the bindings stored are read, and reading ends with them.
    store.setValue("Player/backward_nbShortcuts", 2000000000);
    // Only index 0 is stored, so reading must stop at the first missing index and not run up to
    // the count. The entry then holds B alone.
    store.setValue("Player/backward_Symbol0", int(Qt::Key_B));
    store.setValue("Player/backward_Modifiers0", 0);
    store.sync();

    // A separate registry, because the fixture's one still holds the edited bindings and would
    // pass the checks without reading the store. It is not made the current one, as it is asked
    // directly.
    ShortcutRegistry restarted;
    populateDefaultShortcuts(restarted);
    loadShortcuts(restarted, store, /*preferencesExisted=*/true);
    EXPECT_TRUE(restarted.matchesKeybind("Viewer", "zoomIn", kCtrl, Qt::Key_Z));
    EXPECT_TRUE(restarted.matchesKeybind("Viewer", "zoomIn", kNone, Qt::Key_Plus));
    EXPECT_FALSE(restarted.matchesKeybind("NodeGraph", "remove", kNone, Qt::Key_Backspace))
        << "a cleared key stays cleared";
    EXPECT_TRUE(restarted.getKeySequenceForAction("NodeGraph", "remove").empty());
    EXPECT_EQ(restarted.getKeySequenceForAction("Viewer", "fitViewer"), std::list<QKeySequence>{QKeySequence("G")});
    EXPECT_TRUE(restarted.matchesKeybind("Viewer", "luminance", kNone, Qt::Key_Y)) << "a symbol of 0 keeps the default";
    EXPECT_TRUE(restarted.matchesKeybind("Viewer", "zoomOut", kNone, Qt::Key_Underscore));
    EXPECT_TRUE(restarted.matchesKeybind("Player", "forward", kNone, Qt::Key_L)) << "unmentioned entries keep theirs";
    EXPECT_EQ(restarted.getKeySequenceForAction("Player", "backward"), std::list<QKeySequence>{QKeySequence("B")});
    EXPECT_TRUE(restarted.matchesMouseShortcut("Viewer", "pick", kCtrl, Qt::LeftButton));
    for (const auto& [name, group] : restarted.getAllShortcuts()) {
        for (const auto& [id, action] : group) {
            if (const auto* keys = dynamic_cast<KeyBoundAction*>(action)) {
                // Matching, saving and clearing rely on the two lists having the same length.
                // Checking all key entries after loading the odd forms above shows that a skipped
                // or cut-off binding does not leave one list longer than the other.
                EXPECT_EQ(keys->keys.size(), keys->modifiers.size()) << name.toStdString() << "/" << id.toStdString();
            }
        }
    }
}

/// Bindings stored with another table (another version of the program, or No to the question about an older one) may
/// stand where a default of this one does: the default gives way, or the two would share the press, and two menu
/// actions on one key would neither fire. A binding stored for both entries stays as stored, as after a swap.
TEST_F(ShortcutsTest, ADefaultGivesWayToAStoredBindingOnItsPress) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, int>> stored;  // "<group>/<id>" and its one key, with kModifiers
        Qt::KeyboardModifiers modifiers;
        const char* group;
        const char* storedId;
        const char* gaveWay;  // nullptr: every default stays
        Qt::Key key;
    };
    // In the first row newViewer is stored on Ctrl+S, the default of saveProject, so saveProject
    // ends up without a key. In the third, zoomIn ignores Shift and would also take the stored
    // Shift and '+' of zoomOut, so a plain comparison of the two bindings would miss the clash. In
    // the last, luminance and fitViewer exchange F and Y; both are stored, so neither gives way.
    const Case cases[] = {
        {"a menu key", {{"Global/newViewer", Qt::Key_S}}, kCtrl, "Global", "newViewer", "saveProject", Qt::Key_S},
        {"a panel key", {{"Viewer/luminance", Qt::Key_F}}, kNone, "Viewer", "luminance", "fitViewer", Qt::Key_F},
        {"a press that the default's ignored Shift shares", {{"Viewer/zoomOut", Qt::Key_Plus}}, kShift, "Viewer",
         "zoomOut", "zoomIn", Qt::Key_Plus},
        {"two bindings swapped", {{"Viewer/luminance", Qt::Key_F}, {"Viewer/fitViewer", Qt::Key_Y}}, kNone, "Viewer",
         "luminance", nullptr, Qt::Key_F},
    };
    for (const Case& c : cases) {
        {
            // Empties the store for this case and closes it at the end of the block. Version 8 is
            // the current one, so the bindings load without the question about an outdated table.
            Store store;
            store.setValue("OMBRIX_SHORTCUTS_DEFAULT_VERSION", 8);
            for (const auto& [name, key] : c.stored) {
                store.setValue(QString(name) + "_nbShortcuts", 1);
                store.setValue(QString(name) + "_Symbol0", key);
                store.setValue(QString(name) + "_Modifiers0", int(c.modifiers));
            }
        }
        QSettings store("Velka", "Ombrix");
        ShortcutRegistry restarted;
        populateDefaultShortcuts(restarted);
        loadShortcuts(restarted, store, /*preferencesExisted=*/true);
        EXPECT_TRUE(restarted.matchesKeybind(c.group, c.storedId, c.modifiers, c.key)) << c.what;
        if (c.gaveWay) {
            EXPECT_FALSE(restarted.matchesKeybind(c.group, c.gaveWay, c.modifiers, c.key)) << c.what;
            EXPECT_TRUE(restarted.getKeySequenceForAction(c.group, c.gaveWay).empty()) << c.what;
        } else {
            // The other half of the swap: luminance was checked on F above, and fitViewer must
            // hold Y although that was the default of luminance.
            EXPECT_TRUE(restarted.matchesKeybind("Viewer", "fitViewer", kNone, Qt::Key_Y)) << c.what;
        }
        // Only the press: the other defaults of the group, and the same key in other groups, stay.
        EXPECT_TRUE(restarted.matchesKeybind("Global", "newProject", kCtrl, Qt::Key_N)) << c.what;
        EXPECT_TRUE(restarted.matchesKeybind("NodeGraph", "frameNodes", kNone, Qt::Key_F)) << c.what;
    }
}

/// A stored binding on a key of the window's own actions, such as undo's, would leave both dead: it goes, and the
/// entry's other binding stays.
TEST_F(ShortcutsTest, AStoredBindingOnAWindowsOwnKeyGoes) {
    {
        Store store;
        store.setValue("OMBRIX_SHORTCUTS_DEFAULT_VERSION", 8);
        // Two bindings, of which only the first meets the window's key. Afterwards the entry must
        // hold F9 alone, so the removal works on single bindings and closes the gap in both lists.
        store.setValue("Global/reloadProject_nbShortcuts", 2);
        store.setValue("Global/reloadProject_Symbol0", int(Qt::Key_Z));
        store.setValue("Global/reloadProject_Modifiers0", int(kCtrl));
        store.setValue("Global/reloadProject_Symbol1", int(Qt::Key_F9));
        store.setValue("Global/reloadProject_Modifiers1", 0);
        store.setValue("Viewer/fitViewer_nbShortcuts", 1);
        store.setValue("Viewer/fitViewer_Symbol0", int(Qt::Key_Z));
        store.setValue("Viewer/fitViewer_Modifiers0", int(kCtrl));
    }
    QSettings store("Velka", "Ombrix");
    ShortcutRegistry restarted;
    populateDefaultShortcuts(restarted);
    // Has to come before loadShortcuts, which is where the stored bindings are compared with the
    // window's keys. The key belongs to the group "Global", so the same Ctrl+Z stored for
    // fitViewer in the Viewer group stays.
    restarted.addWindowKey("Global", "Undo", QKeySequence("Ctrl+Z"));
    loadShortcuts(restarted, store, /*preferencesExisted=*/true);
    EXPECT_EQ(restarted.getKeySequenceForAction("Global", "reloadProject"),
              std::list<QKeySequence>{QKeySequence("F9")});
    EXPECT_TRUE(restarted.matchesKeybind("Viewer", "fitViewer", kCtrl, Qt::Key_Z))
        << "a panel's key is not the window's";
}

/// A store damaged by hand or on disk holds values that no save writes: each keeps the entry's defaults, and the
/// colour pick, which the editor cannot change and a reset does not give back, keeps its button.
TEST_F(ShortcutsTest, ADamagedStoreKeepsTheDefaults) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, QVariant>> values;  // in the group "Viewer"
    };
    // Each row damages zoomIn, pick or both, and the same two checks follow. A count of 0 is
    // damage for a mouse entry, whereas for a key entry it means a cleared binding. The key
    // 0x04000041 is A with the Ctrl bit mixed in, which belongs in the modifiers value. A button
    // value of 3 is the left and right bits together, but an entry holds a single button.
    const Case cases[] = {
        {"a count that is no number", {{"zoomIn_nbShortcuts", "two"}, {"pick_nbShortcuts", "two"}}},
        {"a count below 0", {{"zoomIn_nbShortcuts", -1}, {"pick_nbShortcuts", -1}}},
        {"a mouse count of 0", {{"pick_nbShortcuts", 0}}},
        {"a negative key", {{"zoomIn_nbShortcuts", 1}, {"zoomIn_Symbol0", -5}, {"zoomIn_Modifiers0", 0}}},
        {"a key with modifier bits", {{"zoomIn_nbShortcuts", 1}, {"zoomIn_Symbol0", 0x04000041}}},
        {"modifiers that are no number",
         {{"zoomIn_nbShortcuts", 1}, {"zoomIn_Symbol0", int(Qt::Key_Z)}, {"zoomIn_Modifiers0", "ctrl"},
          {"pick_nbShortcuts", 1}, {"pick_Modifiers0", "ctrl"}}},
        {"modifiers with key bits",
         {{"zoomIn_nbShortcuts", 1}, {"zoomIn_Symbol0", int(Qt::Key_Z)}, {"zoomIn_Modifiers0", 0x04000041},
          {"pick_nbShortcuts", 1}, {"pick_Modifiers0", -1}}},
        {"modifiers with a bit that no binding holds",
         {{"zoomIn_nbShortcuts", 1}, {"zoomIn_Symbol0", int(Qt::Key_Z)},
          {"zoomIn_Modifiers0", int(Qt::ControlModifier | Qt::GroupSwitchModifier)}, {"pick_nbShortcuts", 1},
          {"pick_Modifiers0", int(Qt::GroupSwitchModifier)}}},
        {"a click with the keypad",
         {{"pick_nbShortcuts", 1}, {"pick_Modifiers0", int(Qt::ControlModifier | Qt::KeypadModifier)}}},
        {"older modifiers that are no number", {{"zoomIn_Symbol", int(Qt::Key_Z)}, {"zoomIn_Modifiers", "ctrl"}}},
        {"an older key below 0", {{"zoomIn_Symbol", -1}, {"zoomIn_Modifiers", 0}}},
        {"a button of 0", {{"pick_Button", 0}}},
        {"two buttons", {{"pick_Button", 3}}},
        {"a button that is no number", {{"pick_Button", "left"}}},
    };
    for (const Case& c : cases) {
        {
            // A fresh Store for each case keeps the damage of one row from reaching the next, so a
            // failure points to the row named in the message.
            Store store;
            for (const auto& [name, value] : c.values) store.setValue(QStringLiteral("Viewer/") + name, value);
        }
        QSettings store("Velka", "Ombrix");
        ShortcutRegistry restarted;
        populateDefaultShortcuts(restarted);
        loadShortcuts(restarted, store, /*preferencesExisted=*/true);
        // Both entries are checked in all cases, so a row that damages only one of them also shows
        // that the other is not disturbed.
        EXPECT_EQ(restarted.getKeySequenceForAction("Viewer", "zoomIn"), std::list<QKeySequence>{QKeySequence("+")})
            << c.what;
        EXPECT_TRUE(restarted.matchesMouseShortcut("Viewer", "pick", kCtrl, Qt::LeftButton)) << c.what;
    }
}

TEST_F(ShortcutsTest, AnOutdatedTableAsksOnceAndYesKeepsTheDefaultsAfterARestart) {
    struct Case {
        int storedVersion;  // -1: none
        bool preferencesExisted;
        bool bindingsStored;  // one binding in the older form, without a count
        bool outdated;
    };
    // Preferences with neither a version nor a binding are those that a command-line render writes on a new
    // machine: the first window has nothing to ask.
    const Case cases[] = {{-1, false, false, false}, {-1, true, false, false}, {-1, true, true, true},
                          {7, true, false, true},    {8, true, true, false},   {9, true, false, false}};
    // The table counts as outdated when a version below 8 is stored, or when none is stored but a
    // binding is, provided that preferences existed. Without a question to ask, loading records
    // version 8 itself, also over a stored 9. This keeps a later start from taking the store for
    // an old one.
    for (const Case& c : cases) {
        Store store;
        if (c.storedVersion >= 0) store.setValue("OMBRIX_SHORTCUTS_DEFAULT_VERSION", c.storedVersion);
        store.setValue("SettingsExist", true);
        if (c.bindingsStored) store.setValue("Viewer/zoomIn_Symbol", int(Qt::Key_Z));
        ShortcutRegistry fresh;
        populateDefaultShortcuts(fresh);
        loadShortcuts(fresh, store, c.preferencesExisted);
        EXPECT_EQ(fresh.shortcutsOutdated, c.outdated)
            << c.storedVersion << " " << c.preferencesExisted << " " << c.bindingsStored;
        if (!c.outdated) {
            EXPECT_EQ(store.value("OMBRIX_SHORTCUTS_DEFAULT_VERSION").toInt(), 8) << c.storedVersion;
        }
    }

    // Goes through the whole path once for each answer: an old store, the question, the answer and
    // a restart. The stored Z for zoomIn tells the outcomes apart, since yes must bring '+' back
    // and no must keep Z.
    for (const bool yes : {true, false}) {
        {
            Store store;
            store.setValue("OMBRIX_SHORTCUTS_DEFAULT_VERSION", 7);
            store.setValue("Viewer/zoomIn_nbShortcuts", 1);
            store.setValue("Viewer/zoomIn_Symbol0", int(Qt::Key_Z));
            store.setValue("Viewer/zoomIn_Modifiers0", 0);
        }
        {
            // The inner block ends the life of the services before the restart is played, so the
            // registry created afterwards can learn the answer only from the store.
            GuiManagerServices services;  // the program's registry and store, under this test's home
            services.populateShortcuts();
            QSettings store("Velka", "Ombrix");
            loadShortcuts(services.getShortcutRegistry(), store, /*preferencesExisted=*/true);
            ASSERT_FALSE(services.isShorcutVersionUpToDate());
            // Loading an outdated table must leave the stored version alone. If it wrote 8 here, a
            // program closed before the answer would not ask again.
            EXPECT_EQ(store.value("OMBRIX_SHORTCUTS_DEFAULT_VERSION").toInt(), 7) << "not answered yet";
            EXPECT_TRUE(services.matchesKeybind("Viewer", "zoomIn", kNone, Qt::Key_Z));
            // Settles the question for the running program and for the next start. Yes puts the
            // defaults back and stores them, while no keeps the loaded bindings; in both cases the
            // restarted registry below is no longer outdated.
            services.answerOutdatedShortcuts(yes);
            EXPECT_TRUE(services.isShorcutVersionUpToDate());
            EXPECT_EQ(services.matchesKeybind("Viewer", "zoomIn", kNone, Qt::Key_Plus), yes);
        }
        ShortcutRegistry restarted;
        populateDefaultShortcuts(restarted);
        QSettings store("Velka", "Ombrix");
        loadShortcuts(restarted, store, true);
        EXPECT_FALSE(restarted.shortcutsOutdated) << "asked once";
        EXPECT_EQ(restarted.matchesKeybind("Viewer", "zoomIn", kNone, Qt::Key_Plus), yes) << yes;
        EXPECT_EQ(restarted.matchesKeybind("Viewer", "zoomIn", kNone, Qt::Key_Z), !yes) << yes;
        // The services bring a registry of their own, so the current pointer is set back to the
        // fixture's registry before the next round and the end of the test.
        ShortcutRegistry::setCurrent(&registry);
    }
}

/// Bindings that could not be written are told, not lost without a word at the next start.
TEST(ShortcutStore, AStoreThatCannotBeWrittenIsTold) {
    // This test has no fixture, so it sets up the application itself and works through the
    // services, which bring their own registry and store.
    application();
    GuiManagerServices services;
    services.populateShortcuts();
    const QString file = QSettings("Velka", "Ombrix").fileName();
    QFile::remove(file);
    // Creates a directory under the exact name of the settings file. The file can then be neither
    // opened nor replaced, which makes the write fail without depending on file permissions.
    ASSERT_TRUE(QDir().mkpath(file)) << "a folder where the store's file goes";
    testing::internal::CaptureStderr();
    services.saveShortcuts();
    const std::string told = testing::internal::GetCapturedStderr();
    // Removed before the result is checked, so that the directory is gone even if the check fails
    // and the next save finds its path free.
    QDir(file).removeRecursively();
    EXPECT_NE(told.find("could not be saved to " + file.toStdString()), std::string::npos) << told;

    // Captures again, because the same services object must recover: after one failed save the
    // next one has to write the bindings and print nothing at all.
    testing::internal::CaptureStderr();
    services.saveShortcuts();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a store that can be written says nothing";
    EXPECT_EQ(QSettings("Velka", "Ombrix").value("Viewer/zoomIn_Symbol0").toInt(), int(Qt::Key_Plus));

    // A damaged file is written over whole, which is no failure.
    {
        // Appends to the valid file that the last save wrote: a section header without its closing
        // bracket, a line without a value and two bytes that are not valid UTF-8.
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::Append));
        damaged.write("[Viewer\nnot a key\n\xff\xfe\n");
    }
    // Makes sure that the damage is seen as such. Without a format error here, the silent save
    // below would prove nothing about damaged files.
    ASSERT_EQ(QSettings("Velka", "Ombrix").status(), QSettings::FormatError);
    testing::internal::CaptureStderr();
    services.saveShortcuts();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a damaged store that was written over says nothing";
    // Opened anew after the save, so its status tells whether the file can be parsed from start to
    // end. If the save had only added its values to the damaged text, the format error would still
    // be there.
    const QSettings rewritten("Velka", "Ombrix");
    EXPECT_EQ(rewritten.status(), QSettings::NoError);
    EXPECT_EQ(rewritten.value("Viewer/zoomIn_Symbol0").toInt(), int(Qt::Key_Plus));
}

}  // namespace
}  // namespace Ombrix::Test
