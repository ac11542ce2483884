#include "gui/panes/SerializableWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMargins>
#include <QScreen>
#include <QVariant>
#include <QWidget>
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

QRect storedWindowGeometry(const QPoint& place, const QSize& size) {
    constexpr int kFar = 1 << 24;
    return QRect(std::clamp(place.x(), -kFar, kFar), std::clamp(place.y(), -kFar, kFar),
                 std::clamp(size.width(), 0, kFar), std::clamp(size.height(), 0, kFar));
}

QRect bringFrameOntoScreen(const QRect& stored, const QMargins& frame, const QList<QRect>& areas) {
    const QRect placed = bringOntoScreen(QRect(stored.topLeft(), stored.size().grownBy(frame)), areas);
    return QRect(placed.topLeft(), placed.size().shrunkBy(frame).expandedTo(QSize(1, 1)));
}

namespace {

/// What the window manager's frame adds around the window: none before the window is shown, or without a manager.
QMargins frameMarginsOf(const QWidget& window) {
    const QRect inner = window.geometry();
    const QRect frame = window.frameGeometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

QList<QRect> availableAreas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
    return areas;
}

constexpr const char* kHeldLeastSize = "ombrixHeldLeastSize";

/// Lets the window's layout give its least size again, where it was held to the window's place.
void releaseHeldLeastSize(QWidget* window) {
    if (!window->property(kHeldLeastSize).toBool()) return;
    window->setProperty(kHeldLeastSize, QVariant());
    window->setMinimumSize(0, 0);
}

/// The least size that the window's layout asks for, as far as the screen at `framePos` holds it.
QSize leastSizeOnScreen(const QWidget& window, const QPoint& framePos) {
    const QSize wanted = window.minimumSizeHint().expandedTo(QSize(1, 1));
    return bringFrameOntoScreen(QRect(framePos, wanted), frameMarginsOf(window), availableAreas()).size();
}

/// Follows the least size that the window's layout asks for as its panes change: where it outgrows the screen (a
/// settings panel wider than the room beside the viewer, more panes side by side), the window is held to the screen
/// rather than pushed past its edge; a held size shrinks with the panes, and goes once the layout fits the screen, so
/// that closing the panes that made a layout too wide lets the window be narrowed again.
class FollowHeldLeastSize : public QObject {
public:
    static constexpr const char* kName = "followHeldLeastSize";

    explicit FollowHeldLeastSize(QWidget* window) : QObject(window), _window(window) {
        setObjectName(QLatin1String(kName));
        window->installEventFilter(this);
    }

    /// Seen before the window's layout handles the request, which would otherwise widen the window to the layout's
    /// least size; the layout knows its new least size by then.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _window || event->type() != QEvent::LayoutRequest) return false;
        const QSize wanted = _window->minimumSizeHint();
        const QSize least = leastSizeOnScreen(*_window, _window->pos());
        const bool fits = wanted.width() <= least.width() && wanted.height() <= least.height();
        const bool held = _window->property(kHeldLeastSize).toBool();
        if (held && fits) {
            releaseHeldLeastSize(_window);
            // The layout gives the window its own least size once more.
            if (QLayout* layout = _window->layout()) layout->invalidate();
        } else if (!fits) {
            if (_window->minimumSize() != wanted.boundedTo(least)) _window->setMinimumSize(wanted.boundedTo(least));
            _window->setProperty(kHeldLeastSize, true);
            bringBack();
        }
        return false;
    }

private:
    /// A window that its layout widened before the hold, past the screen's edge, comes back whole onto the screen.
    void bringBack() {
        const QRect now(_window->pos(), _window->size());
        const QRect placed = bringFrameOntoScreen(now, frameMarginsOf(*_window), availableAreas());
        if (placed.size() != now.size()) _window->resize(placed.size());
        if (placed.topLeft() != now.topLeft()) _window->move(placed.topLeft());
    }

    QWidget* _window;
};

void followLeastSize(QWidget* window) {
    if (!window->findChild<QObject*>(QLatin1String(FollowHeldLeastSize::kName), Qt::FindDirectChildrenOnly)) {
        new FollowHeldLeastSize(window);
    }
}

/// A window may ask for no more than the place it is given: the least size of a layout made on a larger screen, many
/// panes side by side, would widen it beyond this one. The panes then give up the room that is not there.
void holdLeastSizeTo(QWidget* window, const QSize& room) {
    releaseHeldLeastSize(window);
    followLeastSize(window);
    const QSize least = window->minimumSizeHint();
    if (least.width() <= room.width() && least.height() <= room.height()) return;
    window->setMinimumSize(least.boundedTo(room));
    window->setProperty(kHeldLeastSize, true);
}

void fitFrame(QWidget* window, const QPoint& framePos, const QSize& size, bool resize) {
    const QMargins frame = frameMarginsOf(*window);
    const QList<QRect> areas = availableAreas();
    QRect placed = bringFrameOntoScreen(storedWindowGeometry(framePos, size), frame, areas);
    // The least size that the window's layout asks for, as far as the screen holds it; a window stored smaller grows
    // to it, and is placed with that size.
    const QSize least = leastSizeOnScreen(*window, placed.topLeft());
    holdLeastSizeTo(window, least);
    if (resize) {
        placed = bringFrameOntoScreen(QRect(placed.topLeft(), placed.size().expandedTo(least)), frame, areas);
        window->resize(placed.size());
    }
    window->move(placed.topLeft());
}

/// Fits a window once more when its frame is first known, then goes.
class FitWhenFramed : public QObject {
public:
    static constexpr const char* kName = "fitWhenFramed";

    explicit FitWhenFramed(QWidget* window) : QObject(window), _window(window) {
        setObjectName(QLatin1String(kName));
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == _window && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) &&
            _window->isVisible() && !frameMarginsOf(*_window).isNull()) {
            _window->removeEventFilter(this);
            deleteLater();
            fitFrame(_window, _window->pos(), _window->size(), true);
        }
        return false;
    }

private:
    QWidget* _window;
};

}  // namespace

void keepLeastSizeOnScreen(QWidget* window) {
    if (window) followLeastSize(window);
}

void placeOnScreen(QWidget* window, const QPoint& framePos, const QSize& size, bool resize) {
    if (!window) return;
    fitFrame(window, framePos, size, resize);
    const QString name = QLatin1String(FitWhenFramed::kName);
    if (frameMarginsOf(*window).isNull() && !window->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) {
        new FitWhenFramed(window);
    }
}

}  // namespace Ombrix
