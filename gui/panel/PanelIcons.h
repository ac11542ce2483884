#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

namespace Ombrix {

/// The icons of a parameter panel's header.
enum class PanelIcon {
    Center, EnterGroup, Help, HideUnmodified, Minimize, Float, Close, Overlay, Undo, Redo, RestoreDefaults
};

/// The icon from the program's images, or a drawn one when the images are not part of the program.
QIcon panelIcon(PanelIcon which);

/// `image` in `color`: every pixel keeps its alpha a and takes each 8-bit component c of the colour as
/// trunc(c × a / 255), so the shape stays and the opaque pixels take the colour.
QImage tintedByAlpha(const QImage& image, const QColor& color);

}  // namespace Ombrix
