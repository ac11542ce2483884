#pragma once

#include <string>

namespace Ombrix {

class ShortcutRegistry;

/// The version of the default table; stored beside the user's bindings so that a newer table can offer a reset.
constexpr int kShortcutsDefaultVersion = 8;

/// Registers the 173 built-in shortcuts of the seven groups "Global", "Viewer", "Player", "NodeGraph",
/// "CurveEditor", "DopeSheetEditor" and "ScriptEditor". Once, before any plug-in registers its own.
void populateDefaultShortcuts(ShortcutRegistry& registry);
/// Whether the built-in table has an entry of that group and ID.
bool isDefaultShortcut(const std::string& group, const std::string& actionId);

}  // namespace Ombrix
