/*
 * Arithmetic for dropping, splitting, dragging and floating panes, plus the check on pane names.
 * Each function works from its arguments alone and keeps no state. Rectangles follow QRect's
 * convention of inclusive corners, which is why many of the expressions below subtract one.
 */
#include "gui/panes/PaneGeometry.h"

#include <algorithm>

namespace Ombrix {

TabWidget::DropRectType dropZoneAt(double x, double y, double w, double h) {
    // The far edges lie outside. A zero width or height also returns here, before it could become
    // a divisor.
    if (x < 0 || y < 0 || x >= w || y >= h) return TabWidget::eDropRectNone;
    // The order decides the corners: in a 200 by 100 pane the point (20, 5) lies at 0.10 across
    // and 0.05 down, in both the left and the top band, and gives left.
    if (x / w < 0.13) return TabWidget::eDropRectLeftHalf;
    if (x / w > 0.87) return TabWidget::eDropRectRightHalf;
    if (y / h < 0.13) return TabWidget::eDropRectTopHalf;
    if (y / h > 0.87) return TabWidget::eDropRectBottomHalf;
    return TabWidget::eDropRectAll;
}

QRect dropRectOutline(TabWidget::DropRectType type, int w, int h) {
    // Halves round down, so at an odd width of 101 the left half covers columns 0 to 49 and the
    // right half 50 to 99, leaving out the last column.
    const int halfW = static_cast<int>(w * 0.5);
    const int halfH = static_cast<int>(h * 0.5);
    QRect outline;
    switch (type) {
        case TabWidget::eDropRectNone:
            return {};
        case TabWidget::eDropRectAll:
            outline = QRect(QPoint(0, 0), QPoint(w - 1, h - 1));
            break;
        case TabWidget::eDropRectLeftHalf:
            outline = QRect(QPoint(0, 0), QPoint(halfW - 1, h - 1));
            break;
        case TabWidget::eDropRectRightHalf:
            outline = QRect(QPoint(halfW, 0), QPoint(2 * halfW - 1, h - 1));
            break;
        case TabWidget::eDropRectTopHalf:
            outline = QRect(QPoint(0, 0), QPoint(w - 1, halfH - 1));
            break;
        case TabWidget::eDropRectBottomHalf:
            outline = QRect(QPoint(0, halfH), QPoint(w - 1, 2 * halfH - 1));
            break;
    }
    // Pulls the outline inside the zone: for a 100 by 80 window, corners (0, 0) and (99, 79)
    // become (1, 1) and (97, 77).
    return outline.adjusted(1, 1, -2, -2);
}

QList<int> splitSizes(const QSize& reference, Qt::Orientation orientation) {
    const int half = (orientation == Qt::Horizontal ? reference.width() : reference.height()) / 2;
    return {half, half};
}

QImage composeDragImage(const QImage& tab, const QImage& panel, bool halve) {
    QImage tabImage = tab.convertToFormat(QImage::Format_ARGB32);
    QImage panelImage = panel.convertToFormat(QImage::Format_ARGB32);
    if (halve) {
        tabImage = tabImage.scaled(static_cast<int>(tabImage.width() * 0.5), static_cast<int>(tabImage.height() * 0.5),
                                   Qt::IgnoreAspectRatio, Qt::FastTransformation);
        panelImage = panelImage.scaled(static_cast<int>(panelImage.width() * 0.5),
                                       static_cast<int>(panelImage.height() * 0.5), Qt::IgnoreAspectRatio,
                                       Qt::FastTransformation);
    }
    // The result is as wide as the panel, so a wider tab header is cut off at the right.
    QImage result(panelImage.width(), tabImage.height() + panelImage.height(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < tabImage.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        const auto* source = reinterpret_cast<const QRgb*>(tabImage.constScanLine(y));
        // Raw pixels may be copied into the premultiplied format because a fully opaque pixel
        // reads the same in both, and so does black at any alpha.
        for (int x = 0; x < result.width(); ++x) row[x] = x < tabImage.width() ? (source[x] | 0xFF000000) : 0x80000000;
    }
    for (int y = 0; y < panelImage.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(tabImage.height() + y));
        const auto* source = reinterpret_cast<const QRgb*>(panelImage.constScanLine(y));
        for (int x = 0; x < result.width(); ++x) row[x] = source[x] | 0xFF000000;
    }
    return result;
}

QPoint floatingWindowPlace(const QRect& from, const QSize& size, const QRect& screen) {
    // The max is outermost so that the screen's left edge wins for an oversized window. On a
    // screen from 0 to 1920, a window 400 wide from 1800 opens at 1520.
    const int x = std::max(screen.left(), std::min(from.left(), screen.left() + screen.width() - size.width()));
    const int y = std::max(screen.top(), std::min(from.top(), screen.top() + screen.height() - size.height()));
    return {x, y};
}

bool isPlainIdentifier(const QString& name) {
    if (name.isEmpty()) return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // ASCII letters only: "pane1" and "_a" pass, "1pane" does not. Python keywords pass too,
        // so a caller that must exclude them tests for them separately.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

}  // namespace Ombrix
