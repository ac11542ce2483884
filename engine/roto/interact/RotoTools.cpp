// The roles, tools and default shortcuts of the roto viewers.
#include "engine/roto/interact/RotoTools.h"

#include <iterator>

#include "engine/app/plugins/Plugin.h"

namespace Ombrix {
namespace {

// One row for each role, in tool-bar order, which is the order rotoRoles hands out. Each default
// tool must belong to the role of its row, as a lookup in kTools shows: eRotoToolBlur has role
// eRotoRoleEffect there. The last column is what rotoNodeHasRole tests.
const RotoRoleInfo kRoles[] = {
    {eRotoRoleSelection, "SelectionToolButton", "Selection Tool", eRotoToolSelectAll, false},
    {eRotoRoleEditPoints, "EditPointsToolButton", "Points Edition Tool", eRotoToolAddPoints, false},
    {eRotoRoleEditBezier, "EditBezierToolButton", "Shapes Drawing Tool", eRotoToolDrawBezier, false},
    {eRotoRolePaintBrush, "PaintBrushToolButton", "Paint Brush Tool", eRotoToolPaintSolid, false},
    {eRotoRoleClone, "CloneToolButton", "Clone Tool", eRotoToolClone, true},
    {eRotoRoleEffect, "EffectToolButton", "Effect Tool", eRotoToolBlur, true},
    {eRotoRoleMerge, "MergeToolButton", "Merging Tool", eRotoToolDodge, true},
};

// Some labels and hints repeat the script name: that is how users know these buttons.
const RotoToolInfo kTools[] = {
    {eRotoToolSelectAll, eRotoRoleSelection, "SelectAllTool", "Select All Tool", "Everything can be selected and moved",
     "cursor.png"},
    {eRotoToolSelectPoints, eRotoRoleSelection, "SelectPointsTool", "Select Points Tool",
     "Works only for the points of the inner shape, feather points will not be taken into account.",
     "selectPoints.png"},
    {eRotoToolSelectShapes, eRotoRoleSelection, "SelectShapesTool", "Select Shapes Tool", "Only Shapes may be selected",
     "selectCurves.png"},
    {eRotoToolSelectFeather, eRotoRoleSelection, "SelectFeatherTool", "Select Feather Points Tool",
     "Only Feather points may be selected", "selectFeather.png"},

    {eRotoToolAddPoints, eRotoRoleEditPoints, "AddPointsTool", "Add Points Tool", "Add a control point to the shape",
     "addPoints.png"},
    {eRotoToolRemovePoints, eRotoRoleEditPoints, "RemovePointsTool", "Remove Points Tool", "RemovePointsTool",
     "removePoints.png"},
    {eRotoToolCuspPoints, eRotoRoleEditPoints, "CuspPointsTool", "Cusp Points Tool", "Cusp points on the shape",
     "cuspPoints.png"},
    {eRotoToolSmoothPoints, eRotoRoleEditPoints, "SmoothPointsTool", "Smooth Points Tool", "Smooth points on the shape",
     "smoothPoints.png"},
    {eRotoToolOpenCloseShape, eRotoRoleEditPoints, "OpenCloseShapeTool", "Open/Close Shape Tool",
     "Open or Close shapes", "openCloseCurve.png"},
    {eRotoToolRemoveFeatherPoint, eRotoRoleEditPoints, "RemoveFeatherPointTool", "RemoveFeatherPointTool",
     "Remove feather on points", "removeFeather.png"},

    {eRotoToolDrawBezier, eRotoRoleEditBezier, "DrawBezierTool", "Bezier Tool", "Draw Bezier", "bezier32.png"},
    {eRotoToolDrawEllipse, eRotoRoleEditBezier, "DrawEllipseTool", "Ellipse Tool", "Draw Ellipse", "ellipse.png"},
    {eRotoToolDrawRectangle, eRotoRoleEditBezier, "DrawRectangleTool", "Rectangle Tol", "Draw Rectangle",
     "rectangle.png"},

    {eRotoToolPaintSolid, eRotoRolePaintBrush, "PaintSolidTool", "Solid Paint Brush Tool", "Draw using the pen",
     "rotopaint_solid.png"},
    {eRotoToolPencil, eRotoRolePaintBrush, "PencilTool", "Pencil Tool", "PencilTool", "rotoToolPencil.png"},
    {eRotoToolEraser, eRotoRolePaintBrush, "EraserTool", "Eraser Tool", "Use the Eraser", "rotopaint_eraser.png"},

    {eRotoToolClone, eRotoRoleClone, "CloneTool", "Clone Tool",
     "Draw with the pen to clone areas of the image. Hold CTRL to move the clone offset.", "rotopaint_clone.png"},
    {eRotoToolReveal, eRotoRoleClone, "RevealTool", "RevealTool",
     "Draw with the pen to apply the effect from the selected source. Hold CTRL to move the offset",
     "rotopaint_reveal.png"},

    {eRotoToolBlur, eRotoRoleEffect, "BlurTool", "Blur Tool", "Draw with the pen to apply a blur",
     "rotopaint_blur.png"},
    {eRotoToolSmear, eRotoRoleEffect, "SmearTool", "Smear Tool",
     "Draw with the pen to blur and displace a portion of the source image along the direction of the pen",
     "rotopaint_smear.png"},

    {eRotoToolDodge, eRotoRoleMerge, "DodgeTool", "Dodge Tool", "Make the source image brighter",
     "rotopaint_dodge.png"},
    {eRotoToolBurn, eRotoRoleMerge, "BurnTool", "Burn Tool", "Make the source image darker", "rotopaint_burn.png"},
};

// One default binding. The strings are literals that appendRotoPaintShortcuts copies into the
// plugin's own shortcut type, so the table itself needs no set-up at run time.
struct ShortcutRow {
    const char* id;
    const char* label;
    int modifiers;
    int key;
};

// Short int names for the modifier flags, so that the rows below stay on one line.
constexpr int kNone = eKeyboardModifierNone;
constexpr int kShift = eKeyboardModifierShift;
constexpr int kControl = eKeyboardModifierControl;
constexpr int kKeypad = eKeyboardModifierKeypad;

// A row with eKeyNone declares an action that has no default key; it is listed all the same, but
// rotoShortcutActionForKey passes over it. Rows that share a key must differ in their modifiers,
// because the first match wins: E alone picks the merge role while Shift+E removes feather. The
// ids and labels of the role rows repeat those of kRoles, so a change there has to be made here
// too.
const ShortcutRow kShortcuts[] = {
    {"autoKeyingEnabledButton", "Enable Auto-Keying", kNone, eKeyNone},
    {"featherLinkEnabledButton", "Enable Feather-Link", kNone, eKeyNone},
    {"displayFeatherButton", "Display Feather", kNone, eKeyNone},
    {"stickySelectionEnabledButton", "Enable Sticky Selection", kNone, eKeyNone},
    {"stickyBboxButton", "Enable Sticky Bounding Box", kNone, eKeyNone},
    {"rippleEditButton", "Enable Ripple Edit", kNone, eKeyNone},
    {"addKeyframeButton", "Add Keyframe", kNone, eKeyNone},
    {"removeKeyframeButton", "Remove Keyframe", kNone, eKeyNone},
    {"showTransformButton", "Show Transform Handle", kNone, eKeyT},
    {"pressureOpacityButton", "Pressure Affects Opacity", kNone, eKeyNone},
    {"pressureSizeButton", "Pressure Affects Size", kNone, eKeyNone},
    {"pressureHardnessButton", "Pressure Affects Hardness", kNone, eKeyNone},
    {"buildUpButton", "Build-Up", kNone, eKeyNone},
    {"resetCloneOffsetButton", "Reset Transform", kNone, eKeyNone},

    {"SelectionToolButton", "Selection Tool", kNone, eKeyQ},
    {"EditPointsToolButton", "Points Edition Tool", kNone, eKeyD},
    {"EditBezierToolButton", "Shapes Drawing Tool", kNone, eKeyV},
    {"PaintBrushToolButton", "Paint Brush Tool", kNone, eKeyN},
    {"CloneToolButton", "Clone Tool", kNone, eKeyC},
    {"EffectToolButton", "Effect Tool", kNone, eKeyX},
    {"MergeToolButton", "Merging Tool", kNone, eKeyE},

    {"removeItemsAction", "Remove Selected Item(s)", kNone, eKeyBackSpace},
    {"cuspItemsAction", "Cusp Selected Item(s)", kShift, eKeyZ},
    {"SmoothItemsAction", "Smooth Selected Item(s)", kNone, eKeyZ},
    {"removeItemsFeatherAction", "Remove Selected item(s) Feather", kShift, eKeyE},
    {"nudgeLeftAction", "Nudge Left", kKeypad, eKey4},
    {"nudgeBottomAction", "Nudge Bottom", kKeypad, eKey2},
    {"nudgeTopAction", "Nudge Top", kKeypad, eKey8},
    {"nudgeRightAction", "Nudge Right", kKeypad, eKey6},
    {"selectAllAction", "Select All", kControl, eKeyA},
    {"openCloseAction", "Open/Close Shape", kNone, eKeyReturn},
    {"lockShapesAction", "Lock Shape(s)", kShift, eKeyL},
};

/// The keypad digit that a navigation key stands for when NumLock is off; eKeyNone for other keys.
Key keypadDigitOf(Key key) {
    // Follows the layout of a keypad, where the arrows lie on 2, 4, 6 and 8 and Clear is the
    // middle key, 5. The caller must check that the press came from the keypad, since the arrow
    // keys of the main keyboard have the same key values.
    switch (key) {
        case eKeyInsert:
            return eKey0;
        case eKeyEnd:
            return eKey1;
        case eKeyDown:
            return eKey2;
        case eKeyPageDown:
            return eKey3;
        case eKeyLeft:
            return eKey4;
        case eKeyClear:
            return eKey5;
        case eKeyRight:
            return eKey6;
        case eKeyHome:
            return eKey7;
        case eKeyUp:
            return eKey8;
        case eKeyPageUp:
            return eKey9;
        default:
            return eKeyNone;
    }
}

}  // namespace

// `count` must not be null. The result points at the static table: it stays valid for the whole
// run and is not to be freed.
const RotoRoleInfo* rotoRoles(std::size_t* count) {
    *count = std::size(kRoles);
    return kRoles;
}

// Same contract as rotoRoles. The count comes from the array itself, so a new row needs no other
// change here.
const RotoToolInfo* rotoTools(std::size_t* count) {
    *count = std::size(kTools);
    return kTools;
}

// A linear search, which is enough for so few rows. The result points into kRoles.
const RotoRoleInfo* findRotoRole(RotoRoleEnum role) {
    for (const RotoRoleInfo& row : kRoles)
        if (row.role == role) return &row;
    return nullptr;
}

// Compares the characters, exactly and with case. "CloneToolButton" finds the clone role, while
// "CloneTool" is the name of a tool and gives null here.
const RotoRoleInfo* findRotoRole(const std::string& scriptName) {
    for (const RotoRoleInfo& row : kRoles)
        if (scriptName == row.scriptName) return &row;
    return nullptr;
}

// Null is a normal answer for a tool that has no button, so callers must test the result before
// they read the row.
const RotoToolInfo* findRotoTool(RotoToolEnum tool) {
    for (const RotoToolInfo& row : kTools)
        if (row.tool == tool) return &row;
    return nullptr;
}

// Searches the tools' names only; the name of a role's group button gives null.
const RotoToolInfo* findRotoTool(const std::string& scriptName) {
    for (const RotoToolInfo& row : kTools)
        if (scriptName == row.scriptName) return &row;
    return nullptr;
}

// An unknown role gives false for both node variants. For eRotoRoleClone the row is paint-only, so
// the answer is `paintByDefault` itself; for eRotoRolePaintBrush it is true either way.
bool rotoNodeHasRole(RotoRoleEnum role, bool paintByDefault) {
    const RotoRoleInfo* row = findRotoRole(role);
    return row && (paintByDefault || !row->paintOnly);
}

// Not the same as the paintOnly column: the paint brush role counts here although the roto node
// has it as well.
bool isRotoPaintingRole(RotoRoleEnum role) {
    return role == eRotoRolePaintBrush || role == eRotoRoleClone || role == eRotoRoleEffect || role == eRotoRoleMerge;
}

// The range test rests on the order of RotoToolEnum. A tool inserted between the eraser and burn
// values becomes a stroke tool with no change here; the solid brush is tested by itself.
bool isRotoStrokeTool(RotoToolEnum tool) {
    return tool == eRotoToolPaintSolid || (tool >= eRotoToolEraser && tool <= eRotoToolBurn);
}

// Both answers are the default tool of their role in kRoles, so the tool that starts active agrees
// with the button that starts on.
RotoToolEnum rotoInitialTool(bool paintByDefault) {
    return paintByDefault ? eRotoToolPaintSolid : eRotoToolDrawBezier;
}

// The folder ends with a slash and `file` is added as it stands: "cursor.png" gives
// ":/Resources/Images/cursor.png". `file` must not be null.
std::string rotoIconPath(const char* file) {
    return std::string(kRotoIconFolder) + file;
}

// Table order is kept, and rotoShortcutActionForKey depends on it when two bindings match. Nothing
// looks for entries already present, so a second call on the same list would add every action
// twice.
void appendRotoPaintShortcuts(std::list<PluginActionShortcut>* shortcuts) {
    for (const ShortcutRow& row : kShortcuts) {
        PluginActionShortcut shortcut;
        shortcut.actionID = row.id;
        shortcut.actionLabel = row.label;
        shortcut.key = row.key;
        shortcut.modifiers = row.modifiers;
        shortcuts->push_back(std::move(shortcut));
    }
}

// The returned pointer belongs to the actionID string inside `bindings`; it is valid only while
// that entry lives unchanged.
const char* rotoShortcutActionForKey(const std::list<PluginActionShortcut>& bindings, Key key,
                                     KeyboardModifiers modifiers) {
    // Without this test a press with no known key would have to be told apart from the many
    // actions that hold eKeyNone.
    if (key == eKeyNone) return nullptr;
    // The digit is worked out only for keypad presses, so the Left key of the main keyboard does
    // not nudge. Keypad Left with NumLock off gives eKey4, which then meets the row of
    // nudgeLeftAction, bound to eKey4 with the keypad flag.
    const Key digit = (modifiers & eKeyboardModifierKeypad) ? keypadDigitOf(key) : eKeyNone;
    for (const PluginActionShortcut& binding : bindings) {
        // Modifiers must be equal as a whole, not merely included: Shift with keypad 4 does not
        // trigger a binding that has the keypad flag alone.
        if (binding.key == eKeyNone || binding.modifiers != modifiers) continue;
        // The key as it arrived is tried as well as its digit, so a user may also bind the
        // navigation key itself. The earlier binding wins, whichever of the two ways it matched.
        if (binding.key == key || (digit != eKeyNone && binding.key == digit)) return binding.actionID.c_str();
    }
    return nullptr;
}

}  // namespace Ombrix
