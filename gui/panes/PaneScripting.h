#pragma once

// The Python attributes of the workspace: each pane is an attribute of its application's object (app1.pane1), and
// each viewer and script panel an attribute of its pane (app1.pane1.Viewer1). Names reach Python as data, never as
// source; a name that is not a plain identifier is refused and reported. Main thread.

#include <QString>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// What a pane's tab is to Python.
enum class PaneTabKind { none, viewer, userPanel };

/// The kind of a panel: only viewers and script panels are declared.
PaneTabKind paneTabKind(const PanelWidget* panel);

/// `app.pane.name = app.getViewer(node)` for a viewer `panel`, `node` being its node's fully qualified name, or
/// `app.getUserPanel(name)`. False, reported in the script editor, when it fails.
bool declarePaneTab(Gui* gui, const QString& pane, const QString& name, const PanelWidget* panel);
/// Deletes `app.pane.name` when it exists.
bool removePaneTab(Gui* gui, const QString& pane, const QString& name, PaneTabKind kind);
/// Deletes `app.oldName` when it exists and defines `app.newName = app.getTabWidget(newName)`.
bool renamePane(Gui* gui, const QString& oldName, const QString& newName);
/// Whether a pane may take `name`: a plain identifier, no keyword, that the application's object does not already
/// have, so that the pane's attribute takes the place of none of its functions and of no node.
bool isFreePaneName(const Gui* gui, const QString& name);
/// Deletes `app.pane` when it exists.
bool removePane(Gui* gui, const QString& pane);
/// Follows a viewer's new script name.
bool renamePaneTab(Gui* gui, const QString& pane, const QString& oldName, const QString& newName,
                   const PanelWidget* viewer);

}  // namespace Ombrix
