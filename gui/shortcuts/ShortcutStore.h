#pragma once

class QSettings;

namespace Ombrix {

class ShortcutRegistry;

/// The user's bindings in the settings store, beside the preferences. Per group of the registry a settings group of
/// the same name ("Nodes/Color" nests); per entry "<id>_nbShortcuts" with "<id>_Modifiers<i>" and "<id>_Symbol<i>"
/// (keyboard) or "<id>_Button" (mouse). A count of 0 means that the user removed every binding. The top-level key
/// "OMBRIX_SHORTCUTS_DEFAULT_VERSION" holds the version of the default table that the bindings were made with.

/// Puts the stored bindings in place of the registered ones and marks plug-ins whose node-creation binding was
/// loaded; a default binding that one press would fire together with a stored binding of another entry of the same
/// group (all of "Nodes" counting as one) gives way to it. When the preferences existed before this start and the
/// stored version is older than the table (or absent while bindings are stored), sets `shortcutsOutdated` and leaves
/// the version key alone, so that the question is asked until it is answered (`writeShortcutsVersion`); otherwise
/// writes the table's version.
void loadShortcuts(ShortcutRegistry& registry, QSettings& store, bool preferencesExisted);

/// Writes every entry's current bindings, and the store out; a keyboard entry without binding and without default
/// leaves no count, so that its default of the next start applies. Keys of bindings beyond the count are left alone.
/// False when the store could not be written.
bool saveShortcuts(const ShortcutRegistry& registry, QSettings& store);

/// Records that the stored bindings belong to the current default table.
void writeShortcutsVersion(QSettings& store);

}  // namespace Ombrix
