/*
 * Holds the built-in shortcuts as one constant table and feeds them to a ShortcutRegistry.
 * populateDefaultShortcuts() walks the table from top to bottom; the form of each row picks the
 * registry call and decides how the row's integers are cast. isDefaultShortcut() searches the same
 * table, so adding or removing a row changes what is registered and what counts as a default
 * together. An entry is identified by its group and action ID as a pair, since an ID such as
 * "remove" and a key such as L occur in more than one group.
 */
#include "gui/shortcuts/DefaultShortcuts.h"

#include "gui/shortcuts/ShortcutRegistry.h"

namespace Ombrix {

namespace {

// Says how the last three integers of a row are to be read, and so which registry call it leads
// to. The compiler can't check that a row's integers suit its form: a key code in an eMouse row
// would compile and be cast to a mouse button. A new form also needs its own case in
// populateDefaultShortcuts(), whose switch has no default and would pass over such rows silently.
enum Form {
    // The three integers of such a row are written as 0 and are not read. The row still matters:
    // it puts the action's group, ID and label in the registry, and it makes isDefaultShortcut()
    // true for the action.
    eNone,         // an action without a binding, which the user may bind later
    eKey,          // one binding
    // Suits characters that need a modifier on some keyboard layouts. "+" is typed with Shift on a
    // US keyboard, so "zoomIn" asks for Qt::Key_Plus without modifiers and ignores Shift; with
    // plain eKey, the Shift held to type the character would count against the match.
    eKeyIgnoring,  // one binding; the modifiers of `extra` are ignored when a key press is matched
    // The modifiers and key of the row are only the fallback. "preferences", for example, names
    // QKeySequence::Preferences and falls back to Shift+S where the platform has no binding for
    // it.
    eStandard,     // the platform's binding of the standard key `extra`, else the binding of the row
    // The one form whose `keyOrButton` is a Qt::MouseButton: "pick" is Ctrl with the left button,
    // "rectanglePick" is Ctrl+Shift with the same button, so the modifiers alone tell the two
    // apart.
    eMouse,        // the modifiers with the button of the row
};

// Plain ints rather than Qt flags, so that `Ctrl | Shift` in a row is ordinary integer arithmetic
// and fits the int fields of Row. Each is a separate bit, so they combine in any order without
// loss, and 0 stands for no modifier. They are turned back into Qt::KeyboardModifiers only when a
// row is registered.
constexpr int Shift = Qt::ShiftModifier;
// On macOS, Qt by default reports the Command key as ControlModifier, so a row with Ctrl means
// Command there.
constexpr int Ctrl = Qt::ControlModifier;
constexpr int Alt = Qt::AltModifier;

// One shortcut in a form that can be a compile-time constant: the strings are pointers to
// literals, which live as long as the program, and the enums of Qt are held as ints because their
// type depends on the form. The rows are initialised by position, so changing the order of the
// fields means changing each row of the table.
struct Row {
    // With `actionId` this is the key of the entry, and the pair should stay unique:
    // isDefaultShortcut() can't tell two rows with the same pair apart, while
    // populateDefaultShortcuts() would register both.
    const char* group;
    // Compared by exact spelling and case. The spelling differs between groups: select all is
    // "selectAll" in "CurveEditor" but "selectall" in "DopeSheetEditor".
    const char* actionId;
    // Text handed to the registry with the entry; it plays no part in finding a row, so changing
    // it leaves the identity of the entry alone.
    const char* label;
    Form form;
    // Any combination of Shift, Ctrl and Alt that has to be held, or 0. For eStandard it belongs
    // to the fallback key.
    int modifiers;
    // A Qt::Key, or a Qt::MouseButton for eMouse. Letters are given as the key without regard to
    // case, so a capital is written as Shift in `modifiers` with the same key: R shows the red
    // channel, Shift and R shows it on input A only.
    int keyOrButton;
    // Two unrelated meanings: modifiers to ignore for eKeyIgnoring, a QKeySequence::StandardKey
    // for eStandard. The other forms don't read it and their rows hold 0. For "prevScript" it is
    // `Shift | Alt`, so Ctrl+[ is asked for and either or both of those may be held as well.
    int extra;
};

// In the order of registration.
constexpr Row kRows[] = {
    {"Global", "newProject", "New Project", eStandard, Ctrl, Qt::Key_N, QKeySequence::New},
    {"Global", "openProject", "Open Project...", eStandard, Ctrl, Qt::Key_O, QKeySequence::Open},
    {"Global", "saveProject", "Save Project", eStandard, Ctrl, Qt::Key_S, QKeySequence::Save},
    {"Global", "saveAsProject", "Save Project As..", eStandard, Ctrl | Shift, Qt::Key_S, QKeySequence::SaveAs},
    {"Global", "closeProject", "Close Project", eStandard, Ctrl, Qt::Key_W, QKeySequence::Close},
    {"Global", "preferences", "Preferences...", eStandard, Shift, Qt::Key_S, QKeySequence::Preferences},
    {"Global", "quit", "Quit", eStandard, Ctrl, Qt::Key_Q, QKeySequence::Quit},
    {"Global", "saveAndIncr", "New Project Version", eKey, Ctrl | Shift | Alt, Qt::Key_S, 0},
    {"Global", "reloadProject", "Reload Project", eKey, Ctrl | Shift, Qt::Key_R, 0},
    {"Global", "exportAsGroup", "Export Project As Group", eNone, 0, 0, 0},
    {"Global", "showAbout", "About Ombrix", eNone, 0, 0, 0},
    {"Global", "importLayout", "Import Layout...", eNone, 0, 0, 0},
    {"Global", "exportLayout", "Export Layout...", eNone, 0, 0, 0},
    {"Global", "restoreDefaultLayout", "Restore Default Layout", eNone, 0, 0, 0},
    {"Global", "projectSettings", "Show Project Settings...", eKey, 0, Qt::Key_S, 0},
    {"Global", "showErrorLog", "Show Project Errors Log...", eNone, 0, 0, 0},
    {"Global", "newViewer", "New Viewer", eKey, Ctrl, Qt::Key_I, 0},
    {"Global", "fullScreen", "Enter Full Screen", eKey, Alt, Qt::Key_S, 0},
    {"Global", "clearDiskCache", "Clear Disk Cache", eNone, 0, 0, 0},
    {"Global", "clearPlaybackCache", "Clear Playback Cache", eNone, 0, 0, 0},
    {"Global", "clearNodeCache", "Clear Per-Node Cache", eNone, 0, 0, 0},
    {"Global", "clearPluginsCache", "Clear Plug-ins Load Cache", eNone, 0, 0, 0},
    {"Global", "clearAllCaches", "Clear All Caches", eKey, Ctrl | Shift, Qt::Key_K, 0},
    {"Global", "renderSelect", "Render Selected Writers", eKey, 0, Qt::Key_F7, 0},
    {"Global", "renderAll", "Render All Writers", eKey, 0, Qt::Key_F5, 0},
    {"Global", "enableRenderStats", "Enable Render Statistics", eKey, 0, Qt::Key_F2, 0},
    {"Global", "connectViewerInput1", "Connect Viewer to Input 1", eKey, 0, Qt::Key_1, 0},
    {"Global", "connectViewerInput2", "Connect Viewer to Input 2", eKey, 0, Qt::Key_2, 0},
    {"Global", "connectViewerInput3", "Connect Viewer to Input 3", eKey, 0, Qt::Key_3, 0},
    {"Global", "connectViewerInput4", "Connect Viewer to Input 4", eKey, 0, Qt::Key_4, 0},
    {"Global", "connectViewerInput5", "Connect Viewer to Input 5", eKey, 0, Qt::Key_5, 0},
    {"Global", "connectViewerInput6", "Connect Viewer to Input 6", eKey, 0, Qt::Key_6, 0},
    {"Global", "connectViewerInput7", "Connect Viewer to Input 7", eKey, 0, Qt::Key_7, 0},
    {"Global", "connectViewerInput8", "Connect Viewer to Input 8", eKey, 0, Qt::Key_8, 0},
    {"Global", "connectViewerInput9", "Connect Viewer to Input 9", eKey, 0, Qt::Key_9, 0},
    {"Global", "connectViewerInput10", "Connect Viewer to Input 10", eKey, 0, Qt::Key_0, 0},
    {"Global", "connectViewerBInput1", "Connect Viewer B Side to Input 1", eKey, Shift, Qt::Key_1, 0},
    {"Global", "connectViewerBInput2", "Connect Viewer B Side to Input 2", eKey, Shift, Qt::Key_2, 0},
    {"Global", "connectViewerBInput3", "Connect Viewer B Side to Input 3", eKey, Shift, Qt::Key_3, 0},
    {"Global", "connectViewerBInput4", "Connect Viewer B Side to Input 4", eKey, Shift, Qt::Key_4, 0},
    {"Global", "connectViewerBInput5", "Connect Viewer B Side to Input 5", eKey, Shift, Qt::Key_5, 0},
    {"Global", "connectViewerBInput6", "Connect Viewer B Side to Input 6", eKey, Shift, Qt::Key_6, 0},
    {"Global", "connectViewerBInput7", "Connect Viewer B Side to Input 7", eKey, Shift, Qt::Key_7, 0},
    {"Global", "connectViewerBInput8", "Connect Viewer B Side to Input 8", eKey, Shift, Qt::Key_8, 0},
    {"Global", "connectViewerBInput9", "Connect Viewer B Side to Input 9", eKey, Shift, Qt::Key_9, 0},
    {"Global", "connectViewerBInput10", "Connect Viewer B Side to Input 10", eKey, Shift, Qt::Key_0, 0},
    {"Global", "showPaneFullScreen", "Show Pane Full Screen", eKey, 0, Qt::Key_Space, 0},
    {"Global", "nextTab", "Next Tab", eKey, Ctrl, Qt::Key_T, 0},
    {"Global", "prevTab", "Previous Tab", eKey, Ctrl | Shift, Qt::Key_T, 0},
    {"Global", "closeTab", "Close Tab", eKey, Shift, Qt::Key_Escape, 0},
    {"Viewer", "zoomIn", "Zoom In", eKeyIgnoring, 0, Qt::Key_Plus, Shift},
    {"Viewer", "zoomOut", "Zoom Out", eKeyIgnoring, 0, Qt::Key_Minus, Shift},
    {"Viewer", "fitViewer", "Fit Image to Viewer", eKey, 0, Qt::Key_F, 0},
    {"Viewer", "luminance", "Display Luminance", eKey, 0, Qt::Key_Y, 0},
    {"Viewer", "channelR", "Display Red Channel", eKey, 0, Qt::Key_R, 0},
    {"Viewer", "channelG", "Display Green Channel", eKey, 0, Qt::Key_G, 0},
    {"Viewer", "channelB", "Display Blue Channel", eKey, 0, Qt::Key_B, 0},
    {"Viewer", "channelA", "Display Alpha Channel", eKey, 0, Qt::Key_A, 0},
    {"Viewer", "matteOverlay", "Overlay Alpha Channel", eKey, 0, Qt::Key_M, 0},
    {"Viewer", "luminanceA", "Display Luminance on Input A Only", eKey, Shift, Qt::Key_Y, 0},
    {"Viewer", "channelRA", "Display Red Channel on input A only", eKey, Shift, Qt::Key_R, 0},
    {"Viewer", "channelGA", "Display Green Channel on Input A Only", eKey, Shift, Qt::Key_G, 0},
    {"Viewer", "channelBA", "Display Blue Channel on Input A Only", eKey, Shift, Qt::Key_B, 0},
    {"Viewer", "channelAA", "Display Alpha Channel on Input A Only", eKey, Shift, Qt::Key_A, 0},
    {"Viewer", "clipEnabled", "Enable Clipping to Project Window", eKey, Shift, Qt::Key_C, 0},
    {"Viewer", "fullFrameProc", "Full Frame Processing", eNone, 0, 0, 0},
    {"Viewer", "refresh", "Refresh Image", eKey, 0, Qt::Key_U, 0},
    {"Viewer", "refreshWithStats", "Refresh Image and Show Render Statistics", eKey, Ctrl | Shift, Qt::Key_U, 0},
    {"Viewer", "userRoiEnabled", "Enable User RoI", eKey, Shift, Qt::Key_W, 0},
    {"Viewer", "newRoi", "New User RoI", eKey, Alt, Qt::Key_W, 0},
    {"Viewer", "pauseUpdates", "Pause Updates", eKey, Shift, Qt::Key_P, 0},
    {"Viewer", "pauseUpdatesA", "Pause Updates on Input A Only", eKey, 0, Qt::Key_P, 0},
    {"Viewer", "proxyEnabled", "Enable Proxy Rendering", eKey, Ctrl, Qt::Key_P, 0},
    {"Viewer", "proxy2", "Proxy Level 2", eKeyIgnoring, Alt, Qt::Key_1, Shift},
    {"Viewer", "proxy4", "Proxy Level 4", eKeyIgnoring, Alt, Qt::Key_2, Shift},
    {"Viewer", "proxy8", "Proxy Level 8", eKeyIgnoring, Alt, Qt::Key_3, Shift},
    {"Viewer", "proxy16", "Proxy Level 16", eKeyIgnoring, Alt, Qt::Key_4, Shift},
    {"Viewer", "proxy32", "Proxy Level 32", eKeyIgnoring, Alt, Qt::Key_5, Shift},
    {"Viewer", "hideOverlays", "Show/Hide Overlays", eKey, 0, Qt::Key_O, 0},
    {"Viewer", "hidePlayer", "Show/Hide Player", eNone, 0, 0, 0},
    {"Viewer", "hideTimeline", "Show/Hide Timeline", eNone, 0, 0, 0},
    {"Viewer", "hideLeft", "Show/Hide Left Toolbar", eNone, 0, 0, 0},
    {"Viewer", "hideRight", "Show/Hide Right Toolbar", eNone, 0, 0, 0},
    {"Viewer", "hideTop", "Show/Hide Top Toolbar", eNone, 0, 0, 0},
    {"Viewer", "hideInfo", "Show/Hide Info Bar", eNone, 0, 0, 0},
    {"Viewer", "hideAll", "Hide All", eNone, 0, 0, 0},
    {"Viewer", "showAll", "Show All", eNone, 0, 0, 0},
    {"Viewer", "zoom100", "Set Zoom to 100%", eKeyIgnoring, Ctrl, Qt::Key_1, Shift},
    {"Viewer", "toggleWipe", "Toggle Wipe", eKey, 0, Qt::Key_W, 0},
    {"Viewer", "centerWipe", "Center Wipe on Mouse", eKey, Shift, Qt::Key_F, 0},
    {"Viewer", "nextLayer", "Next Layer", eKey, 0, Qt::Key_PageDown, 0},
    {"Viewer", "prevLayer", "Previous Layer", eKey, 0, Qt::Key_PageUp, 0},
    {"Viewer", "switchAB", "Switch Input A and B", eKey, 0, Qt::Key_Return, 0},
    {"Viewer", "prevView", "Previous View", eKey, 0, Qt::Key_Semicolon, 0},
    {"Viewer", "nextView", "Next View", eKey, 0, Qt::Key_Apostrophe, 0},
    {"Viewer", "pick", "Pick a Color", eMouse, Ctrl, Qt::LeftButton, 0},
    {"Viewer", "rectanglePick", "Rectangle Color Picker", eMouse, Ctrl | Shift, Qt::LeftButton, 0},
    {"Player", "prev", "Previous Frame", eKey, 0, Qt::Key_Left, 0},
    {"Player", "next", "Next Frame", eKey, 0, Qt::Key_Right, 0},
    {"Player", "backward", "Play Backward", eKey, 0, Qt::Key_J, 0},
    {"Player", "forward", "Play Forward", eKey, 0, Qt::Key_L, 0},
    {"Player", "stop", "Stop", eKey, 0, Qt::Key_K, 0},
    {"Player", "prevIncr", "Go to Current Frame Minus Increment", eKey, Shift, Qt::Key_Left, 0},
    {"Player", "nextIncr", "Go to Current Frame Plus Increment", eKey, Shift, Qt::Key_Right, 0},
    {"Player", "prevKF", "Go to Previous Keyframe", eKey, Ctrl | Shift, Qt::Key_Left, 0},
    {"Player", "nextKF", "Go to Next Keyframe", eKey, Ctrl | Shift, Qt::Key_Right, 0},
    {"Player", "first", "Go to First Frame", eKey, Ctrl, Qt::Key_Left, 0},
    {"Player", "last", "Go to Last Frame", eKey, Ctrl, Qt::Key_Right, 0},
    {"Player", "pbIn", "Set Playback \"In\" Point", eKey, Alt, Qt::Key_I, 0},
    {"Player", "pbOut", "Set Playback \"Out\" Point", eKey, Alt, Qt::Key_O, 0},
    {"NodeGraph", "rearrange", "Rearrange Nodes", eKey, 0, Qt::Key_L, 0},
    {"NodeGraph", "disable", "Disable Nodes", eKey, 0, Qt::Key_D, 0},
    {"NodeGraph", "remove", "Remove Nodes", eKey, 0, Qt::Key_Backspace, 0},
    {"NodeGraph", "displayExp", "Show Expressions Links", eKey, Shift, Qt::Key_E, 0},
    {"NodeGraph", "navigateDown", "Navigate Tree Downward", eKey, 0, Qt::Key_Down, 0},
    {"NodeGraph", "navigateUp", "Navigate Tree Upward", eKey, 0, Qt::Key_Up, 0},
    {"NodeGraph", "selUp", "Select Tree Upward", eKey, Shift, Qt::Key_Up, 0},
    {"NodeGraph", "selDown", "Select Tree Downward", eKey, Shift, Qt::Key_Down, 0},
    {"NodeGraph", "selectAll", "Select All Nodes", eKey, Ctrl, Qt::Key_A, 0},
    {"NodeGraph", "selectAllVisible", "Select All Visible Nodes", eKey, Ctrl | Shift, Qt::Key_A, 0},
    {"NodeGraph", "autoHideInputs", "Auto-Hide Optional Inputs", eNone, 0, 0, 0},
    {"NodeGraph", "hideInputs", "Hide inputs", eNone, 0, 0, 0},
    {"NodeGraph", "switchInputs", "Switch Inputs 1 and 2", eKey, Shift, Qt::Key_X, 0},
    {"NodeGraph", "copy", "Copy Nodes", eKey, Ctrl, Qt::Key_C, 0},
    {"NodeGraph", "paste", "Paste Nodes", eKey, Ctrl, Qt::Key_V, 0},
    {"NodeGraph", "cut", "Cut Nodes", eKey, Ctrl, Qt::Key_X, 0},
    {"NodeGraph", "clone", "Clone Nodes", eKey, Alt, Qt::Key_K, 0},
    {"NodeGraph", "declone", "De-clone Nodes", eKey, Shift | Alt, Qt::Key_K, 0},
    {"NodeGraph", "duplicate", "Duplicate Nodes", eKey, Alt, Qt::Key_C, 0},
    {"NodeGraph", "preview", "Refresh Preview Images", eKey, Shift, Qt::Key_P, 0},
    {"NodeGraph", "togglePreview", "Toggle Auto Previews", eKey, Alt, Qt::Key_P, 0},
    {"NodeGraph", "toggleAutoPreview", "Toggle Auto Previews", eNone, 0, 0, 0},
    {"NodeGraph", "toggleAutoTurbo", "Toggle Auto Turbo", eNone, 0, 0, 0},
    {"NodeGraph", "frameNodes", "Center on All Nodes", eKey, 0, Qt::Key_F, 0},
    {"NodeGraph", "cacheSize", "Diplay Cache Memory Consumption", eNone, 0, 0, 0},
    {"NodeGraph", "findNode", "Find", eKey, Ctrl, Qt::Key_F, 0},
    {"NodeGraph", "renameNode", "Rename Node", eKey, 0, Qt::Key_N, 0},
    {"NodeGraph", "extractNode", "Extract Node", eKey, Ctrl | Shift, Qt::Key_X, 0},
    {"NodeGraph", "makeGroup", "Group from Selection", eKey, Ctrl, Qt::Key_G, 0},
    {"NodeGraph", "expandGroup", "Expand Group", eKey, Ctrl | Alt, Qt::Key_G, 0},
    {"NodeGraph", "openSettingsPanel", "Open Node Settings Panel", eKey, 0, Qt::Key_Return, 0},
    {"CurveEditor", "remove", "Delete Keyframes", eKey, 0, Qt::Key_Backspace, 0},
    {"CurveEditor", "constant", "Constant Interpolation", eKey, 0, Qt::Key_K, 0},
    {"CurveEditor", "smooth", "Smooth Interpolation", eKey, 0, Qt::Key_Z, 0},
    {"CurveEditor", "linear", "Linear Interpolation", eKey, 0, Qt::Key_L, 0},
    {"CurveEditor", "catmullrom", "Catmull-Rom Interpolation", eKey, 0, Qt::Key_R, 0},
    {"CurveEditor", "cubic", "Cubic Interpolation", eKey, 0, Qt::Key_C, 0},
    {"CurveEditor", "horiz", "Horizontal Interpolation", eKey, 0, Qt::Key_H, 0},
    {"CurveEditor", "break", "Break", eKey, 0, Qt::Key_X, 0},
    {"CurveEditor", "selectAll", "Select All Keyframes", eKey, Ctrl, Qt::Key_A, 0},
    {"CurveEditor", "frameAll", "Frame All Curves", eKey, 0, Qt::Key_A, 0},
    {"CurveEditor", "center", "Center on Curve", eKey, 0, Qt::Key_F, 0},
    {"CurveEditor", "copy", "Copy Keyframes", eKey, Ctrl, Qt::Key_C, 0},
    {"CurveEditor", "paste", "Paste Keyframes", eKey, Ctrl, Qt::Key_V, 0},
    {"DopeSheetEditor", "deleteKeys", "Delete Selected Keyframes", eKey, 0, Qt::Key_Backspace, 0},
    {"DopeSheetEditor", "frameonselection", "Frame on Selection", eKey, 0, Qt::Key_F, 0},
    {"DopeSheetEditor", "selectall", "Select All", eKey, Ctrl, Qt::Key_A, 0},
    {"DopeSheetEditor", "constant", "Constant Interpolation", eKey, 0, Qt::Key_K, 0},
    {"DopeSheetEditor", "smooth", "Smooth Interpolation", eKey, 0, Qt::Key_Z, 0},
    {"DopeSheetEditor", "linear", "Linear Interpolation", eKey, 0, Qt::Key_L, 0},
    {"DopeSheetEditor", "catmullrom", "Catmull-Rom Interpolation", eKey, 0, Qt::Key_R, 0},
    {"DopeSheetEditor", "cubic", "Cubic Interpolation", eKey, 0, Qt::Key_C, 0},
    {"DopeSheetEditor", "horiz", "Horizontal Interpolation", eKey, 0, Qt::Key_H, 0},
    {"DopeSheetEditor", "break", "Break", eKey, 0, Qt::Key_X, 0},
    {"DopeSheetEditor", "copyselectedkeyframes", "Copy Selected Keyframes", eKey, Ctrl, Qt::Key_C, 0},
    {"DopeSheetEditor", "pastekeyframes", "Paste Keyframes", eKey, Ctrl, Qt::Key_V, 0},
    {"DopeSheetEditor", "pastekeyframesAbs", "Paste Keyframes Absolute", eKey, Ctrl | Shift, Qt::Key_V, 0},
    {"ScriptEditor", "prevScript", "Previous Script", eKeyIgnoring, Ctrl, Qt::Key_BracketLeft, Shift | Alt},
    {"ScriptEditor", "nextScript", "Next Script", eKeyIgnoring, Ctrl, Qt::Key_BracketRight, Shift | Alt},
    {"ScriptEditor", "clearHistory", "Clear History", eNone, 0, 0, 0},
    {"ScriptEditor", "execScript", "Execute Script", eKey, Ctrl, Qt::Key_Return, 0},
    {"ScriptEditor", "clearOutput", "Clear Output Window", eKey, Ctrl, Qt::Key_Backspace, 0},
    {"ScriptEditor", "showHideOutput", "Show/Hide Output Window", eNone, 0, 0, 0},
};

}  // namespace

// Tells whether the pair is in the table, whatever its form, so an action that has no key by
// default counts too: "NodeGraph" with "hideInputs" gives true. The answer comes from the table
// and not from a registry, so it doesn't depend on populateDefaultShortcuts() having run or on
// what the user has bound since. An empty or unknown name gives false.
bool isDefaultShortcut(const std::string& group, const std::string& actionId) {
    for (const Row& row : kRows) {
        // std::string compared with a char pointer compares the characters, not the addresses.
        // Both parts must match the same row: "CurveEditor" with "remove" is found, but
        // "DopeSheetEditor" with "remove" is not, as its row is called "deleteKeys".
        if (group == row.group && actionId == row.actionId) return true;
    }
    return false;
}

// Makes exactly one registry call per row, in table order. It neither clears the registry nor
// checks what it already holds, so what a second call on the same registry leads to is up to the
// registry.
void populateDefaultShortcuts(ShortcutRegistry& registry) {
    for (const Row& row : kRows) {
        // Converted once for all forms; eNone passes Qt::NoModifier explicitly instead of using
        // it.
        const Qt::KeyboardModifiers modifiers(row.modifiers);
        switch (row.form) {
            case eNone:
                // Key 0 is no key of Qt::Key, and here it marks an entry without a binding.
                registry.addKeybind(row.group, row.actionId, row.label, Qt::NoModifier, Qt::Key(0));
                break;
            case eKey:
                registry.addKeybind(row.group, row.actionId, row.label, modifiers, Qt::Key(row.keyOrButton));
                break;
            case eKeyIgnoring:
                // Same call as for eKey with one more argument, the modifiers to ignore. For
                // "proxy2" that makes Alt with Qt::Key_1, ignoring Shift, which some layouts need
                // to type a digit.
                registry.addKeybind(row.group, row.actionId, row.label, modifiers, Qt::Key(row.keyOrButton),
                                    Qt::KeyboardModifiers(row.extra));
                break;
            case eStandard:
                // Both bindings are handed over and the choice between them is left to the
                // registry. For "saveAsProject" these are QKeySequence::SaveAs and the fallback
                // Ctrl+Shift+S.
                registry.addStandardKeybind(row.group, row.actionId, row.label, QKeySequence::StandardKey(row.extra),
                                            modifiers, Qt::Key(row.keyOrButton));
                break;
            case eMouse:
                // Mouse bindings go through a call of their own, because a button is not a Qt::Key
                // and its number would mean something else as one.
                registry.addMouseShortcut(row.group, row.actionId, row.label, modifiers,
                                          Qt::MouseButton(row.keyOrButton));
                break;
        }
    }
}

}  // namespace Ombrix
