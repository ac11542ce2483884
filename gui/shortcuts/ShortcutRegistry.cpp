/*
 * Stores the shortcuts by group and action ID, compares key and mouse presses with them, and
 * passes changed keys on to the actions that show them. Registration fills a live and a default
 * copy of each entry's bindings; matching reads the live copy, and a restore copies the default
 * one back. Key matching and conflict detection both go through pressMatches(), so a change to the
 * comparison rules reaches both. Conflict detection tries candidate presses from
 * addPressedKeysFor(), which has to list each key that the comparison treats as equivalent. Code
 * that rewrites an entry's bindings calls notifyShortcutChanged() afterwards, or its actions keep
 * showing the old key.
 */
#include "gui/shortcuts/ShortcutRegistry.h"

#include "engine/app/AppManager.h"
#include "engine/app/plugins/Plugin.h"
#include "gui/shortcuts/ActionWithShortcut.h"

namespace Ombrix {

namespace {

// Meta is masked off a key press before the comparison, so holding it makes no difference to the
// press. The keypad bit is left out too, because bindingMatches() receives it as a separate flag.
constexpr int kMatchedKeyModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
constexpr int kMatchedMouseModifiers = kMatchedKeyModifiers | Qt::MetaModifier;
// The bits that makeKeySequence() writes and splitKeySequence() reads; sharing one mask lets a
// binding survive the trip through a QKeySequence and back.
constexpr int kSequenceModifiers = kMatchedMouseModifiers | Qt::KeypadModifier;

// Not owned: setCurrent() neither takes over the new registry nor destroys the previous one.
ShortcutRegistry* currentRegistry = nullptr;

bool keysMatch(int stored, int pressed) {
    if (stored == pressed) return true;
    const auto either = [&](int a, int b) { return (stored == a && pressed == b) || (stored == b && pressed == a); };
    // The lambda tests both directions, so it does not matter which key of the pair was bound and
    // which was pressed.
    return either(Qt::Key_Backspace, Qt::Key_Delete) || either(Qt::Key_Return, Qt::Key_Enter);
}

/// The key under a symbol that Shift types on a US keyboard, for which Qt reports the symbol ("{" for Shift+[);
/// 0 for any other key.
int usUnshiftedKey(int key) {
    struct Pair {
        int shifted, key;
    };
    // No key stands on both sides of the table, so one lookup is enough and a result never needs a
    // second one. addPressedKeysFor() searches it in reverse, and only over ASCII symbols, which a
    // new row must respect.
    static constexpr Pair kPairs[] = {
        {Qt::Key_Exclam, Qt::Key_1},
        {Qt::Key_At, Qt::Key_2},
        {Qt::Key_NumberSign, Qt::Key_3},
        {Qt::Key_Dollar, Qt::Key_4},
        {Qt::Key_Percent, Qt::Key_5},
        {Qt::Key_AsciiCircum, Qt::Key_6},
        {Qt::Key_Ampersand, Qt::Key_7},
        {Qt::Key_Asterisk, Qt::Key_8},
        {Qt::Key_ParenLeft, Qt::Key_9},
        {Qt::Key_ParenRight, Qt::Key_0},
        {Qt::Key_Underscore, Qt::Key_Minus},
        {Qt::Key_Plus, Qt::Key_Equal},
        {Qt::Key_BraceLeft, Qt::Key_BracketLeft},
        {Qt::Key_BraceRight, Qt::Key_BracketRight},
        {Qt::Key_Bar, Qt::Key_Backslash},
        {Qt::Key_Colon, Qt::Key_Semicolon},
        {Qt::Key_QuoteDbl, Qt::Key_Apostrophe},
        {Qt::Key_Less, Qt::Key_Comma},
        {Qt::Key_Greater, Qt::Key_Period},
        {Qt::Key_Question, Qt::Key_Slash},
        {Qt::Key_AsciiTilde, Qt::Key_QuoteLeft},
    };
    for (const Pair& pair : kPairs) {
        if (pair.shifted == key) return pair.key;
    }
    return 0;
}

/// The digit that a key of the keypad types with NumLock off, where it arrives as a navigation key (4 as Left, 8 as
/// Up...); 0 for any other key.
int keypadDigitOf(int key) {
    switch (key) {
        case Qt::Key_Insert: return Qt::Key_0;
        case Qt::Key_End: return Qt::Key_1;
        case Qt::Key_Down: return Qt::Key_2;
        case Qt::Key_PageDown: return Qt::Key_3;
        case Qt::Key_Left: return Qt::Key_4;
        // With NumLock off, the 5 in the middle of the keypad has no direction and arrives as
        // Clear.
        case Qt::Key_Clear: return Qt::Key_5;
        case Qt::Key_Right: return Qt::Key_6;
        case Qt::Key_Home: return Qt::Key_7;
        case Qt::Key_Up: return Qt::Key_8;
        case Qt::Key_PageUp: return Qt::Key_9;
        default: return 0;
    }
}

/// A binding of the keypad takes its key from the keypad alone, typed with NumLock on or off; any other binding takes
/// its key from wherever it is typed. The entry's ignore mask leaves out of the comparison only the modifiers that the
/// binding itself does not hold: a binding the user gave one of them, as Shift+Z for an entry that ignores Shift,
/// asks for it.
bool bindingMatches(int stored, int storedKey, int ignoreMask, int pressedModifiers, bool fromKeypad, int key) {
    // With Shift in the ignore mask, a binding of plain Z leaves Shift in `ignored` and takes both
    // Z and Shift+Z. A binding of Shift+Z leaves nothing in `ignored`, so plain Z does not match
    // it.
    const int ignored = ignoreMask & ~stored;
    // The keypad bit is taken off the stored side because pressMatches() has already masked it off
    // the pressed side; otherwise no keypad binding could be equal here.
    if ((stored & ~int(Qt::KeypadModifier)) != (pressedModifiers & ~ignored)) return false;
    if (!(stored & Qt::KeypadModifier)) return keysMatch(storedKey, key);
    // A keypad binding of 4 matches Key_4 with NumLock on and Key_Left with NumLock off, each only
    // if the press carries the keypad modifier.
    return fromKeypad && (keysMatch(storedKey, key) || storedKey == keypadDigitOf(key));
}

/// matchesKeybind() for one binding: `modifiers` as the press holds them.
bool pressMatches(int stored, int storedKey, int ignoreMask, int modifiers, int key) {
    const int pressed = modifiers & kMatchedKeyModifiers;
    const bool fromKeypad = modifiers & Qt::KeypadModifier;
    // The key is tried first as Qt reports it, which serves a binding stored with the symbol
    // itself.
    if (bindingMatches(stored, storedKey, ignoreMask, pressed, fromKeypad, key)) return true;
    // Second try, for a symbol typed with Shift: Shift+1 arrives as Key_Exclam and is compared
    // again as Key_1. Shift stays among the pressed modifiers, so a binding of plain 1 matches
    // only if its entry ignores Shift.
    const int unshifted = (modifiers & Qt::ShiftModifier) ? usUnshiftedKey(key) : 0;
    return unshifted != 0 && bindingMatches(stored, storedKey, ignoreMask, pressed, fromKeypad, unshifted);
}

bool anyBindingMatches(const KeyBoundAction& entry, int modifiers, int key) {
    // The vectors are public and may be rewritten from outside, so the loop stops at the shorter
    // one and reads complete bindings only.
    for (std::size_t i = 0; i < entry.keys.size() && i < entry.modifiers.size(); ++i) {
        if (pressMatches(int(entry.modifiers[i]), entry.keys[i], int(entry.ignoreMask), modifiers, key)) return true;
    }
    return false;
}

/// The keys of the presses that a binding of `key` may answer: itself, the key it stands for, the symbol that Shift
/// types on it, and the navigation key that the keypad sends for it without NumLock.
void addPressedKeysFor(int key, std::vector<int>& keys) {
    // For Key_4 the list becomes Key_4, Key_Dollar (Shift+4) and Key_Left (keypad without
    // NumLock). A key too many costs only time, since pressMatches() decides in the end; a key too
    // few would hide a conflict.
    keys.push_back(key);
    for (const auto& [a, b] : {std::pair(Qt::Key_Backspace, Qt::Key_Delete), std::pair(Qt::Key_Return, Qt::Key_Enter)}) {
        if (key == a) keys.push_back(b);
        if (key == b) keys.push_back(a);
    }
    // Reverse lookup in the US table; the shifted symbols there are all ASCII, so 0x7f is a
    // sufficient bound.
    for (int symbol = 0; symbol <= 0x7f; ++symbol) {
        if (usUnshiftedKey(symbol) == key) keys.push_back(symbol);
    }
    for (int navigation : {Qt::Key_Insert, Qt::Key_End, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Left, Qt::Key_Clear,
                           Qt::Key_Right, Qt::Key_Home, Qt::Key_Up, Qt::Key_PageUp}) {
        if (keypadDigitOf(navigation) == key) keys.push_back(navigation);
    }
}

}  // namespace

QKeySequence makeKeySequence(Qt::KeyboardModifiers modifiers, int key) {
    return QKeySequence((int(modifiers) & kSequenceModifiers) | key);
}

// Finds a common press by trial instead of comparing the bindings directly, so that ignore masks,
// symbols and keypad rules need no second implementation. Plain Z that ignores Shift and a binding
// of Shift+Z collide: with Shift held, the first drops Shift and the second requires it. Without
// the ignore mask no press fits both.
bool bindingsShareAPress(Qt::KeyboardModifiers a, int keyA, Qt::KeyboardModifiers ignoredByA,
                         Qt::KeyboardModifiers b, int keyB, Qt::KeyboardModifiers ignoredByB) {
    std::vector<int> keys;
    addPressedKeysFor(keyA, keys);
    addPressedKeysFor(keyB, keys);
    for (int key : keys) {
        // Shift, Control and Alt are three neighbouring bits with Shift the lowest, so adding
        // Shift counts through their eight combinations, from none to all three. The loop depends
        // on that layout.
        for (int held = 0; held <= kMatchedKeyModifiers; held += Qt::ShiftModifier) {  // each set of these adjacent bits
            // Each combination is tried from the main keys and from the keypad, since a keypad
            // binding answers only the latter.
            for (int modifiers : {held, held | int(Qt::KeypadModifier)}) {
                if (pressMatches(int(a), keyA, int(ignoredByA), modifiers, key) &&
                    pressMatches(int(b), keyB, int(ignoredByB), modifiers, key))
                    return true;
            }
        }
    }
    return false;
}

// Because the modifiers are ORed in, a caller that wants just those of the sequence must pass an
// empty set. An empty sequence leaves them untouched and is reported by key 0.
void splitKeySequence(const QKeySequence& sequence, Qt::KeyboardModifiers& modifiers, int& key) {
    if (sequence.isEmpty()) {
        key = 0;
        return;
    }
    // A sequence can hold several key strokes; the later ones are dropped.
    const int combined = sequence[0];
    modifiers |= Qt::KeyboardModifiers(combined & kSequenceModifiers);
    key = combined & ~int(Qt::KeyboardModifierMask);
}

void setPluginHasShortcut(const QString& pluginId, bool hasShortcut) {
    if (!appPTR) return;
    const PluginsMap& plugins = appPTR->getPluginsList();
    const auto found = plugins.find(pluginId.toStdString());
    // An ID that belongs to no registered plug-in is skipped, and the empty check protects the
    // rbegin() below.
    if (found == plugins.end() || found->second.empty()) return;
    (*found->second.rbegin())->setHasShortcut(hasShortcut);
}

ShortcutRegistry::ShortcutRegistry() = default;

ShortcutRegistry::~ShortcutRegistry() {
    // Keeps current() from returning a destroyed registry, but leaves the pointer alone if another
    // registry has been installed since.
    if (currentRegistry == this) currentRegistry = nullptr;
    for (auto& [name, group] : _groups) {
        // The maps hold raw owning pointers, so the entries are deleted by hand. The removal
        // callback is not called and the actions are not told.
        for (auto& [id, entry] : group) delete entry;
    }
}

ShortcutRegistry* ShortcutRegistry::current() {
    return currentRegistry;
}

void ShortcutRegistry::setCurrent(ShortcutRegistry* registry) {
    currentRegistry = registry;
}

bool ShortcutRegistry::contains(const QString& group, const QString& actionId) const {
    return find(group, actionId) != nullptr;
}

BoundAction* ShortcutRegistry::find(const QString& group, const QString& actionId) const {
    // Uses find() rather than operator[], which would create an empty group for each unknown name
    // and break the rule that a group holds at least one entry.
    const auto foundGroup = _groups.find(group);
    if (foundGroup == _groups.end()) return nullptr;
    const auto found = foundGroup->second.find(actionId);
    return found == foundGroup->second.end() ? nullptr : found->second;
}

namespace {

// The part before the first slash: "Nodes/Color" gives "Nodes", and a name without a slash such as
// "Viewer" is its own family.
QString familyOf(const QString& group) {
    return group.section(QLatin1Char('/'), 0, 0);
}

bool sharesAPress(const KeyBoundAction& entry, Qt::KeyboardModifiers modifiers, int key,
                  Qt::KeyboardModifiers ignoreMask) {
    for (std::size_t i = 0; i < entry.keys.size() && i < entry.modifiers.size(); ++i) {
        if (bindingsShareAPress(entry.modifiers[i], entry.keys[i], entry.ignoreMask, modifiers, key, ignoreMask))
            return true;
    }
    return false;
}

}  // namespace

const KeyBoundAction* ShortcutRegistry::entrySharingAPress(const QString& group, Qt::KeyboardModifiers modifiers,
                                                           int key, Qt::KeyboardModifiers ignoreMask,
                                                           const std::set<const BoundAction*>& except) const {
    // Key 0 means unbound, and an unbound action conflicts with nothing.
    if (key == 0) return nullptr;
    const QString family = familyOf(group);
    for (const auto& [name, entries] : _groups) {
        if (familyOf(name) != family) continue;
        for (const auto& [id, entry] : entries) {
            // Mouse entries give null here and are passed over: a key press cannot fire them.
            const auto* keyEntry = dynamic_cast<const KeyBoundAction*>(entry);
            if (keyEntry && !except.count(entry) && sharesAPress(*keyEntry, modifiers, key, ignoreMask))
                return keyEntry;
        }
    }
    // Reached only when no registered entry conflicts, so an entry takes precedence over a window
    // key in the result.
    return windowKeySharingAPress(group, modifiers, key, ignoreMask);
}

const KeyBoundAction* ShortcutRegistry::windowKeySharingAPress(const QString& group, Qt::KeyboardModifiers modifiers,
                                                               int key, Qt::KeyboardModifiers ignoreMask) const {
    if (key == 0) return nullptr;
    for (const std::unique_ptr<KeyBoundAction>& windowKey : _windowKeys) {
        if (familyOf(windowKey->group) == familyOf(group) && sharesAPress(*windowKey, modifiers, key, ignoreMask))
            return windowKey.get();
    }
    return nullptr;
}

void ShortcutRegistry::addWindowKey(const QString& group, const QString& description, const QKeySequence& sequence) {
    Qt::KeyboardModifiers modifiers;
    int key = 0;
    splitKeySequence(sequence, modifiers, key);
    // An empty sequence, for example a standard key that the platform does not bind, reserves
    // nothing.
    if (key == 0) return;
    // Kept apart from _groups, so find(), matchesKeybind() and restoreDefaultShortcuts() never
    // meet it. The unique_ptr keeps its address stable when the vector grows, which matters
    // because the conflict queries return that address.
    auto windowKey = std::make_unique<KeyBoundAction>();
    windowKey->editable = false;
    windowKey->group = group;
    windowKey->description = description;
    windowKey->defaultModifiers = windowKey->modifiers = {modifiers};
    windowKey->defaultKeys = windowKey->keys = {Qt::Key(key)};
    _windowKeys.push_back(std::move(windowKey));
}

void ShortcutRegistry::insert(BoundAction* entry) {
    // Replaces the stored pointer without deleting an earlier entry, so each caller checks
    // contains() first. From here on the registry owns the entry.
    _groups[entry->group][entry->actionId] = entry;
    // Called after the entry is stored, so the callback can already look it up.
    if (_onEntryAdded) _onEntryAdded(entry);
}

void ShortcutRegistry::addKeybind(const std::string& group, const std::string& actionId, const std::string& description,
                                  const Qt::KeyboardModifiers& modifiers, Qt::Key key) {
    addKeybindInternal(QString::fromUtf8(group.c_str()), QString::fromUtf8(actionId.c_str()),
                       QString::fromUtf8(description.c_str()), {modifiers}, {key}, Qt::NoModifier);
}

void ShortcutRegistry::addKeybind(const std::string& group, const std::string& actionId, const std::string& description,
                                  const Qt::KeyboardModifiers& modifiers, Qt::Key key,
                                  const Qt::KeyboardModifiers& ignoreMask) {
    addKeybindInternal(QString::fromUtf8(group.c_str()), QString::fromUtf8(actionId.c_str()),
                       QString::fromUtf8(description.c_str()), {modifiers}, {key}, ignoreMask);
}

void ShortcutRegistry::addKeybind(const std::string& group, const std::string& actionId, const std::string& description,
                                  const Qt::KeyboardModifiers& modifiers1, Qt::Key key1,
                                  const Qt::KeyboardModifiers& modifiers2, Qt::Key key2) {
    // The first pair becomes the primary shortcut, the one that actions show. If key1 is 0 that
    // pair is skipped and the second takes its place.
    addKeybindInternal(QString::fromUtf8(group.c_str()), QString::fromUtf8(actionId.c_str()),
                       QString::fromUtf8(description.c_str()), {modifiers1, modifiers2}, {key1, key2}, Qt::NoModifier);
}

void ShortcutRegistry::addKeybindInternal(const QString& group, const QString& actionId, const QString& description,
                                          const std::vector<Qt::KeyboardModifiers>& modifiers,
                                          const std::vector<Qt::Key>& keys, const Qt::KeyboardModifiers& ignoreMask) {
    // A repeated registration returns here, which also keeps any bindings the user has changed
    // since the first one.
    if (contains(group, actionId)) return;
    auto* entry = new KeyBoundAction;
    entry->editable = true;
    entry->group = group;
    entry->actionId = actionId;
    entry->description = description;
    entry->ignoreMask = ignoreMask;
    for (std::size_t i = 0; i < keys.size() && i < modifiers.size(); ++i) {
        // Skips the modifiers along with the key so that the vectors stay aligned: keys {0, F5}
        // with modifiers {Control, Shift} leave the single binding Shift+F5 at index 0.
        if (keys[i] == 0) continue;
        entry->defaultModifiers.push_back(modifiers[i]);
        entry->modifiers.push_back(modifiers[i]);
        entry->defaultKeys.push_back(keys[i]);
        entry->keys.push_back(keys[i]);
    }
    insert(entry);
}

void ShortcutRegistry::addStandardKeybind(const std::string& group, const std::string& actionId,
                                          const std::string& description, QKeySequence::StandardKey standardKey,
                                          const Qt::KeyboardModifiers& fallbackModifiers, Qt::Key fallbackKey) {
    const QString groupName = QString::fromUtf8(group.c_str());
    const QString id = QString::fromUtf8(actionId.c_str());
    if (contains(groupName, id)) return;
    Qt::KeyboardModifiers modifiers;
    int key = 0;
    // Only the first sequence that the platform lists for the standard key is used. Where it has
    // none, the sequence is empty, the key stays 0 and the fallback applies.
    splitKeySequence(QKeySequence(standardKey), modifiers, key);
    if (key == 0) {
        modifiers = fallbackModifiers;
        key = fallbackKey;
    }
    // The ignore mask stays empty and `editable` keeps its default of true, so the modifiers must
    // match exactly and the user may rebind the entry.
    auto* entry = new KeyBoundAction;
    entry->group = groupName;
    entry->actionId = id;
    entry->description = QString::fromUtf8(description.c_str());
    entry->defaultModifiers = entry->modifiers = {modifiers};
    entry->defaultKeys = entry->keys = {Qt::Key(key)};
    insert(entry);
}

void ShortcutRegistry::addMouseShortcut(const std::string& group, const std::string& actionId,
                                        const std::string& description, const Qt::KeyboardModifiers& modifiers,
                                        Qt::MouseButton button) {
    const QString groupName = QString::fromUtf8(group.c_str());
    const QString id = QString::fromUtf8(actionId.c_str());
    if (contains(groupName, id)) return;
    auto* entry = new MouseAction;
    entry->editable = false;
    entry->group = groupName;
    entry->actionId = id;
    entry->description = QString::fromUtf8(description.c_str());
    entry->defaultModifiers = entry->modifiers = {modifiers};
    entry->button = button;
    insert(entry);
}

void ShortcutRegistry::removeKeybind(const QString& group, const QString& actionId) {
    const auto foundGroup = _groups.find(group);
    if (foundGroup == _groups.end()) return;
    ShortcutGroupMap& entries = foundGroup->second;
    const auto found = entries.find(actionId);
    if (found != entries.end()) {
        BoundAction* entry = found->second;
        // The entry leaves the map before anyone is told, so a lookup made during the callback or
        // by an action no longer finds it. It is deleted last because the callback and the loop
        // below still use it.
        entries.erase(found);
        if (_onEntryRemoved) _onEntryRemoved(entry);
        if (auto* keyEntry = dynamic_cast<KeyBoundAction*>(entry)) {
            // Iterates over a copy, so a change to the entry's own list during the calls cannot
            // invalidate the loop.
            const std::list<ActionWithShortcut*> actions = keyEntry->actions;
            for (ActionWithShortcut* action : actions) action->setShortcutWrapper(actionId, QKeySequence());
        }
        delete entry;
    }
    if (entries.empty()) _groups.erase(foundGroup);
}

bool ShortcutRegistry::matchesKeybind(const std::string& group, const std::string& actionId,
                                      const Qt::KeyboardModifiers& modifiers, int key) const {
    // The cast gives null both for a missing entry and for a mouse entry, so either one answers
    // false.
    const auto* entry = dynamic_cast<const KeyBoundAction*>(
        find(QString::fromUtf8(group.c_str()), QString::fromUtf8(actionId.c_str())));
    if (!entry) return false;
    return anyBindingMatches(*entry, int(modifiers), key);
}

bool ShortcutRegistry::matchesMouseShortcut(const std::string& group, const std::string& actionId,
                                            const Qt::KeyboardModifiers& modifiers, int button) const {
    const auto* entry =
        dynamic_cast<const MouseAction*>(find(QString::fromUtf8(group.c_str()), QString::fromUtf8(actionId.c_str())));
    if (!entry) return false;
    int pressed = int(modifiers) & kMatchedMouseModifiers;
    // Applies only when Alt is the sole modifier: Alt+Shift with the left button remains a left
    // click. The modifier is used up by the translation, so the press is then compared as a plain
    // middle click.
    if (button == Qt::LeftButton && pressed == Qt::AltModifier) {
        button = Qt::MiddleButton;
        pressed = 0;
    } else if (button == Qt::LeftButton && pressed == Qt::MetaModifier) {
        button = Qt::RightButton;
        pressed = 0;
    }
    if (int(entry->button) != button) return false;
    for (const Qt::KeyboardModifiers stored : entry->modifiers) {
        // Mouse bindings compare exactly, with Meta included; the ignore mask plays no part.
        if (int(stored) == pressed) return true;
    }
    return false;
}

std::list<QKeySequence> ShortcutRegistry::getKeySequenceForAction(const QString& group, const QString& actionId) const {
    std::list<QKeySequence> sequences;
    const auto* entry = dynamic_cast<const KeyBoundAction*>(find(group, actionId));
    if (!entry) return sequences;
    for (std::size_t i = 0; i < entry->keys.size() && i < entry->modifiers.size(); ++i) {
        sequences.push_back(makeKeySequence(entry->modifiers[i], entry->keys[i]));
    }
    return sequences;
}

void ShortcutRegistry::notifyShortcutChanged(KeyBoundAction* entry) {
    // An entry left without a binding clears the key of its actions, so that the old key no longer fires.
    const QKeySequence sequence = entry->keys.empty() || entry->modifiers.empty()
                                      ? QKeySequence()
                                      : makeKeySequence(entry->modifiers.front(), entry->keys.front());
    // Copied for the same reason as in removeKeybind(): the list may change while the actions are
    // being told.
    const std::list<ActionWithShortcut*> actions = entry->actions;
    for (ActionWithShortcut* action : actions) action->setShortcutWrapper(entry->actionId, sequence);

    // In the groups whose name starts with "Nodes" the action ID is used as the plug-in ID. The
    // entry is searched by address, so an entry of another group leaves the plug-in flags alone.
    for (const auto& [name, group] : _groups) {
        if (!name.startsWith(QLatin1String("Nodes"))) continue;
        for (const auto& [id, candidate] : group) {
            if (candidate != entry) continue;
            setPluginHasShortcut(entry->actionId, !entry->keys.empty());
            break;
        }
    }
}

void ShortcutRegistry::restoreDefaultShortcuts() {
    for (auto& [name, group] : _groups) {
        for (auto& [id, entry] : group) {
            // Mouse entries need nothing more than this, as their button never changes.
            entry->modifiers = entry->defaultModifiers;
            if (auto* keyEntry = dynamic_cast<KeyBoundAction*>(entry)) {
                // Both vectors must be restored before the notification, which reads the first
                // modifiers and the first key to build the sequence shown.
                keyEntry->keys = keyEntry->defaultKeys;
                notifyShortcutChanged(keyEntry);
            }
        }
    }
}

void ShortcutRegistry::addShortcutAction(const QString& group, const QString& actionId, ActionWithShortcut* action) {
    // A missing or mouse entry is silently ignored. The action is only recorded; it is not given
    // the current key here.
    if (auto* entry = dynamic_cast<KeyBoundAction*>(find(group, actionId))) entry->actions.push_back(action);
}

void ShortcutRegistry::removeShortcutAction(const QString& group, const QString& actionId, ActionWithShortcut* action) {
    auto* entry = dynamic_cast<KeyBoundAction*>(find(group, actionId));
    if (!entry) return;
    // The list holds plain pointers that later notifications call through, so an action has to be
    // removed before it is destroyed, once for each time it was added.
    const auto found = std::find(entry->actions.begin(), entry->actions.end(), action);
    if (found != entry->actions.end()) entry->actions.erase(found);
}

}  // namespace Ombrix
