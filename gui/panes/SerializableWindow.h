#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <mutex>

class QWidget;

namespace Ombrix {

/// A window whose place and size the workspace layout saves: a copy kept under a lock, so that any thread may read it.
class SerializableWindow {
public:
    virtual ~SerializableWindow() = default;

    void setMtSafePosition(int x, int y);
    void setMtSafeWindowSize(int w, int h);
    void getMtSafePosition(int& x, int& y) const;
    void getMtSafeWindowSize(int& w, int& h) const;

private:
    mutable std::mutex _lock;
    int _x = 0;
    int _y = 0;
    int _w = 0;
    int _h = 0;
};

/// Where a window stored at `stored` comes back so that the user can reach it: on the area of `areas` that holds the
/// largest part of it, or the nearest one when none holds any; no larger than that area, and moved into it no further
/// than needed. Without any area the stored geometry stands.
QRect bringOntoScreen(const QRect& stored, const QList<QRect>& areas);
/// A window's place and size as a file or the settings store gives them, held to a range far beyond any screen, so
/// that the edges of the rectangle can be computed whatever the numbers were.
QRect storedWindowGeometry(const QPoint& place, const QSize& size);
/// The same for a window stored as widgets give it, its frame's corner with its inner size, in a frame with these
/// margins: the whole frame, title bar included, is brought onto the area. The answer is the frame's corner with the
/// inner size.
QRect bringFrameOntoScreen(const QRect& stored, const QMargins& frame, const QList<QRect>& areas);
/// Places a top-level window stored with its frame's corner at `framePos` and its inner size `size` (as a widget's
/// pos() and size() give them) as bringFrameOntoScreen does over the available geometries of the screens (without
/// panels and docks); `resize` false keeps the window's own size. A window manager tells the size of its frame only
/// once the window is shown: the window is fitted again then, once. A window whose layout asks for more than that
/// place is held to it.
void placeOnScreen(QWidget* window, const QPoint& framePos, const QSize& size, bool resize = true);
/// Holds a top-level window to the screen whenever its layout comes to ask for more than the screen has, as
/// placeOnScreen does for the layout that the window has then.
void keepLeastSizeOnScreen(QWidget* window);

}  // namespace Ombrix
