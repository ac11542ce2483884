#pragma once

#include <QIcon>

namespace Ombrix {

/// The icons of a parameter panel's header.
enum class PanelIcon {
    Center, EnterGroup, Help, HideUnmodified, Minimize, Float, Close, Overlay, Undo, Redo, RestoreDefaults
};

/// The icon from the program's images, or a drawn one when the images are not part of the program.
QIcon panelIcon(PanelIcon which);

}  // namespace Ombrix
