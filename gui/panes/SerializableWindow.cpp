#include "gui/panes/SerializableWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <limits>

namespace Ombrix {

void SerializableWindow::setMtSafePosition(int x, int y) {
    std::lock_guard<std::mutex> guard(_lock);
    _x = x;
    _y = y;
}

void SerializableWindow::setMtSafeWindowSize(int w, int h) {
    std::lock_guard<std::mutex> guard(_lock);
    _w = w;
    _h = h;
}

void SerializableWindow::getMtSafePosition(int& x, int& y) const {
    std::lock_guard<std::mutex> guard(_lock);
    x = _x;
    y = _y;
}

void SerializableWindow::getMtSafeWindowSize(int& w, int& h) const {
    std::lock_guard<std::mutex> guard(_lock);
    w = _w;
    h = _h;
}

QRect bringOntoScreen(const QRect& stored, const QList<QRect>& areas) {
    const QRect* best = nullptr;
    long long bestOverlap = 0;
    long long bestDistance = std::numeric_limits<long long>::max();
    for (const QRect& area : areas) {
        if (area.isEmpty()) continue;
        const QRect shared = area.intersected(stored);
        const long long overlap = shared.isEmpty() ? 0 : static_cast<long long>(shared.width()) * shared.height();
        // The gap between the two rectangles along each axis, 0 where they overlap on it.
        const long long dx = std::max({0, area.left() - stored.right(), stored.left() - area.right()});
        const long long dy = std::max({0, area.top() - stored.bottom(), stored.top() - area.bottom()});
        const long long distance = dx * dx + dy * dy;
        if (overlap > bestOverlap || (bestOverlap == 0 && overlap == 0 && distance < bestDistance)) {
            best = &area;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    if (!best) return stored;
    const QRect& area = *best;
    const int w = std::clamp(stored.width(), 1, area.width());
    const int h = std::clamp(stored.height(), 1, area.height());
    const int x = std::clamp(stored.x(), area.left(), area.left() + area.width() - w);
    const int y = std::clamp(stored.y(), area.top(), area.top() + area.height() - h);
    return QRect(x, y, w, h);
}

QRect bringOntoAvailableScreen(const QRect& stored) {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
    return bringOntoScreen(stored, areas);
}

}  // namespace Ombrix
