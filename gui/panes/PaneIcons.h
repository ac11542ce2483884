#pragma once

// What panes take from the application: icons, screen ratios and the shortcut table.

#include <QIcon>
#include <Qt>

namespace Ombrix {

/// The application's image of that file name.
QIcon paneIcon(const char* image);
/// The logical screen DPI over 72.
double logicalDpiRatioX();
double logicalDpiRatioY();
/// Whether a key press is one of the shortcuts of a "Global" action that panes handle.
bool matchesPaneShortcut(const char* actionId, Qt::KeyboardModifiers modifiers, int key);

}  // namespace Ombrix
