#pragma once

#include <QKeySequence>
#include <QString>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Ombrix {

class ActionWithShortcut;

/// One shortcut of the registry, addressed by its group ("Viewer") and its action ID ("zoomIn"). Binding i of an
/// entry is its modifiers[i] with its key (keyboard) or its button (mouse); binding 0 is the primary shortcut.
class BoundAction {
public:
    virtual ~BoundAction() = default;

    /// The user may rebind it in the shortcut editor: keyboard entries only.
    bool editable = true;
    QString group;
    QString actionId;
    /// The label of the shortcut editor, e.g. "Close Tab".
    QString description;
    std::vector<Qt::KeyboardModifiers> modifiers;
    /// Fixed at registration.
    std::vector<Qt::KeyboardModifiers> defaultModifiers;
    /// Taken from a key press before it is compared with a binding that does not hold them.
    Qt::KeyboardModifiers ignoreMask;
};

/// A keyboard entry. `keys` and `modifiers` keep the same length, as do their defaults.
class KeyBoundAction : public BoundAction {
public:
    std::vector<Qt::Key> keys;
    std::vector<Qt::Key> defaultKeys;
    /// The menu and tool-bar actions that show its key; not owned. One action may appear more than once.
    std::list<ActionWithShortcut*> actions;
};

/// A mouse entry: one button for all its bindings. Never editable.
class MouseAction : public BoundAction {
public:
    Qt::MouseButton button = Qt::NoButton;
};

/// From action ID to its entry, owned by the registry.
using ShortcutGroupMap = std::map<QString, BoundAction*>;
/// From group name to its entries. A group exists while it holds an entry.
using ShortcutGroupsMap = std::map<QString, ShortcutGroupMap>;

/// Every keyboard and mouse shortcut of the windowed program. Panels ask it whether an event is one of their
/// actions; menu actions take their keys from it. The first registration of a (group, ID) wins: later ones change
/// nothing. Main thread only.
class ShortcutRegistry {
public:
    ShortcutRegistry();
    ~ShortcutRegistry();
    ShortcutRegistry(const ShortcutRegistry&) = delete;
    ShortcutRegistry& operator=(const ShortcutRegistry&) = delete;

    /// The registry of the program, which the shortcut actions use; null when none was installed.
    static ShortcutRegistry* current();
    static void setCurrent(ShortcutRegistry* registry);

    // Registration. A key of 0 adds no binding, not even its modifiers.
    void addKeybind(const std::string& group, const std::string& actionId, const std::string& description,
                    const Qt::KeyboardModifiers& modifiers, Qt::Key key);
    void addKeybind(const std::string& group, const std::string& actionId, const std::string& description,
                    const Qt::KeyboardModifiers& modifiers, Qt::Key key, const Qt::KeyboardModifiers& ignoreMask);
    void addKeybind(const std::string& group, const std::string& actionId, const std::string& description,
                    const Qt::KeyboardModifiers& modifiers1, Qt::Key key1, const Qt::KeyboardModifiers& modifiers2,
                    Qt::Key key2);
    /// The platform's binding of the standard key, or the fallback where the platform has none.
    void addStandardKeybind(const std::string& group, const std::string& actionId, const std::string& description,
                            QKeySequence::StandardKey standardKey, const Qt::KeyboardModifiers& fallbackModifiers,
                            Qt::Key fallbackKey);
    void addMouseShortcut(const std::string& group, const std::string& actionId, const std::string& description,
                          const Qt::KeyboardModifiers& modifiers, Qt::MouseButton button);
    void addKeybindInternal(const QString& group, const QString& actionId, const QString& description,
                            const std::vector<Qt::KeyboardModifiers>& modifiers, const std::vector<Qt::Key>& keys,
                            const Qt::KeyboardModifiers& ignoreMask);
    /// Takes the entry out and destroys it, after telling the editor (`setOnEntryRemoved`) and clearing the key of
    /// its actions. A group left empty goes too, even when it did not hold the ID.
    void removeKeybind(const QString& group, const QString& actionId);

    // Queries.
    /// Whether the key press is a binding of the keyboard entry. Shift, Control and Alt take part, less those of the
    /// entry's ignore mask that the binding does not hold; Backspace answers for Delete and Return for Enter, and the
    /// reverse. On a US layout a key typed with Shift arrives as its symbol ("!" for Shift+1, "{" for Shift+[) and
    /// still matches the key's binding that holds or ignores Shift.
    bool matchesKeybind(const std::string& group, const std::string& actionId, const Qt::KeyboardModifiers& modifiers,
                        int key) const;
    /// Whether the press is a binding of the mouse entry. A left click with Alt alone is a middle click, with Meta
    /// alone a right click.
    bool matchesMouseShortcut(const std::string& group, const std::string& actionId,
                              const Qt::KeyboardModifiers& modifiers, int button) const;
    /// One sequence a binding, in order; empty for a missing, mouse or unbound entry.
    std::list<QKeySequence> getKeySequenceForAction(const QString& group, const QString& actionId) const;
    const ShortcutGroupsMap& getAllShortcuts() const { return _groups; }
    /// Null when missing.
    BoundAction* find(const QString& group, const QString& actionId) const;
    /// The keyboard entry of the group's family ("Nodes/Color" counts with every group of "Nodes") that one press
    /// would fire together with the binding; null when none would. The entries in `except` count as none.
    /// The window's own keys (addWindowKey()) count too, and are never in `except`.
    const KeyBoundAction* entrySharingAPress(const QString& group, Qt::KeyboardModifiers modifiers, int key,
                                             Qt::KeyboardModifiers ignoreMask,
                                             const std::set<const BoundAction*>& except = {}) const;
    /// The window's own key of the group's family that one press would fire together with the binding; null when
    /// none would.
    const KeyBoundAction* windowKeySharingAPress(const QString& group, Qt::KeyboardModifiers modifiers, int key,
                                                 Qt::KeyboardModifiers ignoreMask) const;
    /// A key that an action of the window holds without an entry (undo, redo, the views): fixed, not listed among
    /// the shortcuts, but no entry of the group's family may take its press, which would fire neither action.
    void addWindowKey(const QString& group, const QString& description, const QKeySequence& sequence);

    // Changes.
    /// The entry's bindings were rewritten: its actions show the new primary key, or none when it has no binding
    /// left, and a plug-in's node-creation entry updates the plug-in's has-shortcut flag.
    void notifyShortcutChanged(KeyBoundAction* entry);
    /// Every entry takes its default bindings again; keyboard entries tell their actions. Nothing is stored.
    void restoreDefaultShortcuts();
    void addShortcutAction(const QString& group, const QString& actionId, ActionWithShortcut* action);
    /// Removes the first occurrence.
    void removeShortcutAction(const QString& group, const QString& actionId, ActionWithShortcut* action);

    /// Set when the stored bindings were made for an older default table.
    bool shortcutsOutdated = false;

    /// Called with every entry registered from now on, so that an open shortcut editor lists it.
    void setOnEntryAdded(std::function<void(BoundAction*)> callback) { _onEntryAdded = std::move(callback); }
    /// Called with an entry about to be removed and destroyed, so that the editor lets it go.
    void setOnEntryRemoved(std::function<void(BoundAction*)> callback) { _onEntryRemoved = std::move(callback); }

private:
    void insert(BoundAction* entry);
    bool contains(const QString& group, const QString& actionId) const;

    ShortcutGroupsMap _groups;
    std::vector<std::unique_ptr<KeyBoundAction>> _windowKeys;
    std::function<void(BoundAction*)> _onEntryAdded;
    std::function<void(BoundAction*)> _onEntryRemoved;
};

/// The one-key sequence of a binding: Shift, Control, Alt, Meta and Keypad of the modifiers with the key.
QKeySequence makeKeySequence(Qt::KeyboardModifiers modifiers, int key);

/// Whether one key press would match both bindings, each with the ignore mask of its entry, as matchesKeybind()
/// compares presses with bindings.
bool bindingsShareAPress(Qt::KeyboardModifiers a, int keyA, Qt::KeyboardModifiers ignoredByA,
                         Qt::KeyboardModifiers b, int keyB, Qt::KeyboardModifiers ignoredByB);

/// Splits a sequence into its modifiers, ORed into `modifiers`, and its first key (0 when there is none).
void splitKeySequence(const QKeySequence& sequence, Qt::KeyboardModifiers& modifiers, int& key);

/// Sets the has-shortcut flag of the highest version of the plug-in with that ID, when it is registered.
void setPluginHasShortcut(const QString& pluginId, bool hasShortcut);

}  // namespace Ombrix
