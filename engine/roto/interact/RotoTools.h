#pragma once

// The tool bar of the roto and roto-paint viewers as data: its roles (groups of tools, one tool button each in the
// viewer's vertical tool bar), their tools, and the default keyboard shortcuts of the viewer's actions. The node
// builds its tool-bar parameters from these tables and the viewer interaction maps buttons back to tools with them.
// Plain constant data: any thread.

#include <list>
#include <string>

#include "engine/effect/KeySymbols.h"
#include "engine/roto/undo/RotoUndoInteractI.h"

namespace Ombrix {

struct PluginActionShortcut;

/// The roles of the tool bar. The last four paint; the roto-paint node alone has the last three.
enum RotoRoleEnum {
    eRotoRoleSelection = 0,
    eRotoRoleEditPoints = 1,
    eRotoRoleEditBezier = 2,
    eRotoRolePaintBrush = 3,
    eRotoRoleClone = 4,
    eRotoRoleEffect = 5,
    eRotoRoleMerge = 6,
};

struct RotoRoleInfo {
    RotoRoleEnum role;
    /// The script name of the role's group parameter, also the id of its shortcut.
    const char* scriptName;
    /// Untranslated; the translation context is "RotoPaint".
    const char* label;
    /// The tool whose button is on when the node is made.
    RotoToolEnum defaultTool;
    /// Only the roto-paint node has it.
    bool paintOnly;
};

struct RotoToolInfo {
    RotoToolEnum tool;
    RotoRoleEnum role;
    /// The script name of the tool's button.
    const char* scriptName;
    /// Untranslated, like the hint; the translation context is "RotoPaint".
    const char* label;
    const char* hint;
    /// A file name under kRotoIconFolder, the icon of the unchecked button.
    const char* iconFile;
};

/// Where the tool-bar icons are found, among the GUI's resources.
constexpr char kRotoIconFolder[] = ":/Resources/Images/";

/// The seven roles in tool-bar order.
const RotoRoleInfo* rotoRoles(std::size_t* count);
/// The twenty-two tools with a button, role by role in tool-bar order. The sharpen brush has none.
const RotoToolInfo* rotoTools(std::size_t* count);

/// Null when nothing has that value or script name.
const RotoRoleInfo* findRotoRole(RotoRoleEnum role);
const RotoRoleInfo* findRotoRole(const std::string& scriptName);
const RotoToolInfo* findRotoTool(RotoToolEnum tool);
const RotoToolInfo* findRotoTool(const std::string& scriptName);

/// Whether the node variant creates the role: the roto node has only the first four.
bool rotoNodeHasRole(RotoRoleEnum role, bool paintByDefault);
/// The brush roles: paint brush, clone, effect and merge.
bool isRotoPaintingRole(RotoRoleEnum role);
/// The tools that paint a stroke: the solid brush, the eraser and the brushes after it.
bool isRotoStrokeTool(RotoToolEnum tool);
/// What a new node starts with: the solid brush in the roto-paint node, the Bezier tool in the roto node.
RotoToolEnum rotoInitialTool(bool paintByDefault);

/// kRotoIconFolder followed by `file`.
std::string rotoIconPath(const char* file);

/// Appends the 32 default viewer shortcuts of the roto and roto-paint nodes, after what `shortcuts` holds: the
/// tool-bar toggles and buttons, the roles, then the editing actions. Each id is the script name of a parameter of
/// the roto-paint node; the roto node declares the same list.
void appendRotoPaintShortcuts(std::list<PluginActionShortcut>* shortcuts);

/// The id of the first of `bindings` that a key press triggers, null when none does. With NumLock off the keypad's
/// digits arrive as the navigation keys (4 as Left, 8 as Up, ...) with the keypad flag; such a press also triggers
/// the binding of the digit, so the keypad nudges either way.
const char* rotoShortcutActionForKey(const std::list<PluginActionShortcut>& bindings, Key key,
                                     KeyboardModifiers modifiers);

}  // namespace Ombrix
