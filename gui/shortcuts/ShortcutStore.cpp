#include "gui/shortcuts/ShortcutStore.h"

#include <QSettings>
#include <set>

#include "gui/shortcuts/DefaultShortcuts.h"
#include "gui/shortcuts/ShortcutRegistry.h"

namespace Ombrix {

namespace {

constexpr char kVersionKey[] = "OMBRIX_SHORTCUTS_DEFAULT_VERSION";

QString key(const QString& actionId, const char* suffix, int index = -1) {
    QString name = actionId + QLatin1String(suffix);
    if (index >= 0) name += QString::number(index);
    return name;
}

int readInt(const QSettings& store, const QString& name) {
    return store.value(name).toInt();
}

/// A key code as a binding can hold it: a key of its own, without modifier bits. A damaged or hand-edited store may
/// hold anything else, which would make a binding that no press matches and whose sequence shows other keys.
bool isUsableKey(int symbol) {
    return symbol > 0 && (symbol & ~int(Qt::Key_unknown)) == 0;
}

/// The modifiers that a binding holds and shows: those of the keys Shift, Control, Alt and Meta, and for a key the
/// keypad, which no click holds.
constexpr int kClickModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
constexpr int kKeyModifiers = kClickModifiers | Qt::KeypadModifier;

/// The modifiers of a stored binding, when they are modifiers a binding of that kind holds. A damaged store may hold
/// text, which reads as none and would bind the bare key or button (a plain click picking colours), or other bits,
/// which no press matches although the menus show the binding without them.
bool readModifiers(const QSettings& store, const QString& name, int allowed, Qt::KeyboardModifiers* modifiers) {
    bool isNumber = false;
    const int value = store.value(name).toInt(&isNumber);
    if (!isNumber || (value & ~allowed) != 0) return false;
    *modifiers = Qt::KeyboardModifiers(value);
    return true;
}

/// Whether the entry took bindings from the store; `bound` tells whether it has any then.
bool loadEntry(BoundAction& entry, QSettings& store, bool* bound) {
    const QString& id = entry.actionId;
    auto* keyEntry = dynamic_cast<KeyBoundAction*>(&entry);
    auto* mouseEntry = dynamic_cast<MouseAction*>(&entry);
    bool loaded = false;
    const QString countKey = key(id, "_nbShortcuts");
    if (store.contains(countKey)) {
        bool isNumber = false;
        const int count = store.value(countKey).toInt(&isNumber);
        std::vector<Qt::KeyboardModifiers> modifiers;
        std::vector<Qt::Key> keys;
        for (int i = 0; i < count; ++i) {
            const QString modifiersKey = key(id, "_Modifiers", i);
            const QString symbolKey = key(id, "_Symbol", i);
            // A saved list has no gap: past its end, a count from a damaged store would only spin.
            if (!store.contains(modifiersKey) && !store.contains(symbolKey)) break;
            if (keyEntry) {
                const int symbol = store.contains(symbolKey) ? readInt(store, symbolKey) : 0;
                Qt::KeyboardModifiers held;
                if (store.contains(modifiersKey) && !readModifiers(store, modifiersKey, kKeyModifiers, &held)) continue;
                if (!isUsableKey(symbol)) continue;  // nothing usable at this index
                keys.push_back(Qt::Key(symbol));
                modifiers.push_back(held);
            } else if (Qt::KeyboardModifiers held; readModifiers(store, modifiersKey, kClickModifiers, &held)) {
                modifiers.push_back(held);
            }
        }
        if (keyEntry && isNumber && count == 0) {
            // Stored after the user removed every binding: none it stays. A count that is no number, or below 0,
            // comes from a damaged store and keeps the defaults, as a mouse entry, which cannot be edited, always does.
            entry.modifiers.clear();
            if (keyEntry) keyEntry->keys.clear();
            loaded = true;
        } else if (keyEntry && !keys.empty()) {
            keyEntry->keys = keys;
            keyEntry->modifiers = modifiers;
            loaded = true;
        } else if (mouseEntry && !modifiers.empty()) {
            mouseEntry->modifiers = modifiers;
        }
    } else if (keyEntry) {
        // The older form: one binding and no count.
        const QString symbolKey = key(id, "_Symbol");
        const int symbol = store.contains(symbolKey) ? readInt(store, symbolKey) : 0;
        if (isUsableKey(symbol)) {
            const QString modifiersKey = key(id, "_Modifiers");
            Qt::KeyboardModifiers modifiers =
                keyEntry->modifiers.empty() ? Qt::KeyboardModifiers() : keyEntry->modifiers.front();
            if (!store.contains(modifiersKey) || readModifiers(store, modifiersKey, kKeyModifiers, &modifiers)) {
                keyEntry->keys = {Qt::Key(symbol)};
                keyEntry->modifiers = {modifiers};
                loaded = true;
            }
        }
    }
    if (mouseEntry) {
        const QString buttonKey = key(id, "_Button");
        // One button, or the registered one stays: a mouse entry cannot be edited, and a reset keeps its button, so
        // a damaged value would leave it matching no press for good.
        const int button = store.contains(buttonKey) ? readInt(store, buttonKey) : 0;
        if (button > 0 && button <= int(Qt::MaxMouseButton) && (button & (button - 1)) == 0) {
            mouseEntry->button = Qt::MouseButton(button);
        }
    }
    *bound = keyEntry ? !keyEntry->keys.empty() : !entry.modifiers.empty();
    return loaded;
}

/// Whether the store holds bindings of any group of the registry, in either form.
bool holdsBindings(const ShortcutRegistry& registry, const QSettings& store) {
    const QStringList stored = store.childGroups();
    for (const auto& [name, group] : registry.getAllShortcuts()) {
        if (stored.contains(name.section(QLatin1Char('/'), 0, 0))) return true;
    }
    return false;
}

/// The group whose entries one press must not fire together, as the shortcut editor compares them: "Nodes/Color"
/// counts with every other group of "Nodes".
QString topLevelGroup(const QString& group) {
    return group.section(QLatin1Char('/'), 0, 0);
}

/// A default binding that one press would fire together with a stored binding of another entry gives way to it: the
/// user chose the stored one, with a table where the default was elsewhere (another version of the program, an
/// answer No to the question about an older table). Kept, the two would share the press, and two menu actions on one
/// key would neither of them fire. A plug-in's entry left without a binding no longer says it has one.
void giveWayToStoredBindings(const ShortcutRegistry& registry, const std::set<const BoundAction*>& stored) {
    for (const auto& [name, group] : registry.getAllShortcuts()) {
        const QString top = topLevelGroup(name);
        for (const auto& [id, entry] : group) {
            auto* keyEntry = dynamic_cast<KeyBoundAction*>(entry);
            if (!keyEntry || keyEntry->keys.empty() || stored.count(entry)) continue;
            const auto clashes = [&](Qt::KeyboardModifiers modifiers, Qt::Key key) {
                for (const BoundAction* other : stored) {
                    const auto* otherKeys = dynamic_cast<const KeyBoundAction*>(other);
                    if (!otherKeys || topLevelGroup(other->group) != top) continue;
                    for (std::size_t i = 0; i < otherKeys->keys.size() && i < otherKeys->modifiers.size(); ++i) {
                        if (bindingsShareAPress(modifiers, key, keyEntry->ignoreMask, otherKeys->modifiers[i],
                                                otherKeys->keys[i], otherKeys->ignoreMask))
                            return true;
                    }
                }
                return false;
            };
            std::vector<Qt::KeyboardModifiers> modifiers;
            std::vector<Qt::Key> keys;
            for (std::size_t i = 0; i < keyEntry->keys.size() && i < keyEntry->modifiers.size(); ++i) {
                if (clashes(keyEntry->modifiers[i], keyEntry->keys[i])) continue;
                modifiers.push_back(keyEntry->modifiers[i]);
                keys.push_back(keyEntry->keys[i]);
            }
            if (keys.size() == keyEntry->keys.size()) continue;
            keyEntry->modifiers = modifiers;
            keyEntry->keys = keys;
            if (keys.empty() && name.startsWith(QLatin1String("Nodes"))) setPluginHasShortcut(id, false);
        }
    }
}

/// Stored bindings that one press would fire together with a key of the window's own (undo's, a view's) go: saved
/// before the shortcut editor refused them, they left both actions dead.
void leaveTheWindowKeys(const ShortcutRegistry& registry, KeyBoundAction& entry) {
    std::vector<Qt::KeyboardModifiers> modifiers;
    std::vector<Qt::Key> keys;
    for (std::size_t i = 0; i < entry.keys.size() && i < entry.modifiers.size(); ++i) {
        if (registry.windowKeySharingAPress(entry.group, entry.modifiers[i], entry.keys[i], entry.ignoreMask)) continue;
        modifiers.push_back(entry.modifiers[i]);
        keys.push_back(entry.keys[i]);
    }
    entry.modifiers = modifiers;
    entry.keys = keys;
}

}  // namespace

void loadShortcuts(ShortcutRegistry& registry, QSettings& store, bool preferencesExisted) {
    const bool versioned = store.contains(QLatin1String(kVersionKey));
    const int storedVersion = versioned ? readInt(store, kVersionKey) : -1;
    // Preferences without a version and without any binding, such as those that a command-line render leaves on a
    // new machine, hold nothing that the defaults could replace: there is nothing to ask.
    if (storedVersion < kShortcutsDefaultVersion && preferencesExisted &&
        (versioned || holdsBindings(registry, store))) {
        registry.shortcutsOutdated = true;
    } else {
        writeShortcutsVersion(store);
    }
    std::set<const BoundAction*> stored;
    for (const auto& [name, group] : registry.getAllShortcuts()) {
        store.beginGroup(name);
        const bool pluginGroup = name.startsWith(QLatin1String("Nodes"));
        for (const auto& [id, entry] : group) {
            bool bound = false;
            if (!loadEntry(*entry, store, &bound)) continue;
            if (auto* keyEntry = dynamic_cast<KeyBoundAction*>(entry)) {
                leaveTheWindowKeys(registry, *keyEntry);
                bound = !keyEntry->keys.empty();
            }
            stored.insert(entry);
            if (pluginGroup) setPluginHasShortcut(id, bound);
        }
        store.endGroup();
    }
    giveWayToStoredBindings(registry, stored);
}

bool saveShortcuts(const ShortcutRegistry& registry, QSettings& store) {
    for (const auto& [name, group] : registry.getAllShortcuts()) {
        store.beginGroup(name);
        for (const auto& [id, entry] : group) {
            // Unbound as its defaults are, an entry holds no choice of the user's: a count of 0 would keep at the
            // next start the key that a script's command could not take this time, or that a later default gives.
            const auto* unbound = dynamic_cast<const KeyBoundAction*>(entry);
            if (unbound && unbound->keys.empty() && unbound->defaultKeys.empty()) {
                store.remove(key(id, "_nbShortcuts"));
                continue;
            }
            store.setValue(key(id, "_nbShortcuts"), int(entry->modifiers.size()));
            for (std::size_t i = 0; i < entry->modifiers.size(); ++i) {
                store.setValue(key(id, "_Modifiers", int(i)), int(entry->modifiers[i]));
            }
            if (const auto* mouseEntry = dynamic_cast<const MouseAction*>(entry)) {
                store.setValue(key(id, "_Button"), int(mouseEntry->button));
            } else if (const auto* keyEntry = dynamic_cast<const KeyBoundAction*>(entry)) {
                for (std::size_t i = 0; i < keyEntry->keys.size(); ++i) {
                    store.setValue(key(id, "_Symbol", int(i)), int(keyEntry->keys[i]));
                }
            }
        }
        store.endGroup();
    }
    store.sync();
    if (store.status() == QSettings::NoError) return true;
    // A store read from a damaged file says so for as long as it lives, also once its write went through: the file
    // is read again to tell. A write that failed left the damaged file, or none.
    if (store.status() != QSettings::FormatError) return false;
    const QSettings written(store.fileName(), store.format());
    return written.status() == QSettings::NoError;
}

void writeShortcutsVersion(QSettings& store) {
    store.setValue(QLatin1String(kVersionKey), kShortcutsDefaultVersion);
}

}  // namespace Ombrix
