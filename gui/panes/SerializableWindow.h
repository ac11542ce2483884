#pragma once

#include <QList>
#include <QRect>
#include <mutex>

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
/// bringOntoScreen over the available geometries (without panels and docks) of the application's screens.
QRect bringOntoAvailableScreen(const QRect& stored);

}  // namespace Ombrix
