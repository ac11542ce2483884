#pragma once

// Rebuilding a window's workspace from its layout record.

#include <cstddef>

#include "gui/GuiFwd.h"

namespace Ombrix {

class GuiLayoutSerialization;

/// The most panes that a restored layout may hold, floating ones included.
constexpr size_t kMaxLayoutPanes = 200;

/// Whether every window of the record can be rebuilt: a splitter has an orientation of 1 or 2 and two children,
/// each a splitter or a pane, and the record holds at least one pane and at most kMaxLayoutPanes. `why` says what is
/// wrong.
bool isRestorableLayout(const GuiLayoutSerialization& layout, const char** why = nullptr);
/// Takes every pane, splitter and floating window away. The panels stay registered, hidden in the main window.
void wipeWorkspace(Gui* gui);
/// Replaces the workspace with the record's, once it is known to be restorable: one window per record (the first
/// record marked as the main window fills it, any other floats), the panes
/// with their stored names (a name that is taken, is not a plain identifier or names something the application's
/// script object already has gets a fresh "paneN"), one anchor (the first stored, else the first docked pane),
/// registered tabs and current tab, the parameter panels that float on their own, the windows' places within the
/// screen and the splitters' sizes. A viewer that no stored name reaches (it shares its name with one in another
/// group) joins the anchor. False, with the workspace untouched, when the record cannot be rebuilt or holds no pane.
bool restoreWorkspaceLayout(Gui* gui, const GuiLayoutSerialization& layout);
/// One pane in the main window holding every registered panel that no pane holds, when the window has no pane.
void restoreDefaultWorkspace(Gui* gui);

}  // namespace Ombrix
