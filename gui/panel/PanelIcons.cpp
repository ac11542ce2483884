/*
 * Builds the header's icons in two steps: the program's own image is tried first, and a small line
 * drawing takes its place when that image comes back null. One table ties each icon to its images,
 * and the lookup walks it until the row matches. The colour given to the drawing carries the
 * state, light grey for normal, orange for checked and dark grey for disabled. The tinting
 * function stands apart and works on the image it is given.
 */
#include "gui/panel/PanelIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "engine/app/AppManager.h"
#include "gui/app/services/GuiManagerServices.h"
#include "gui/widgets/GuiScale.h"

namespace Ombrix {

namespace {

struct IconRow {
    PanelIcon which;
    PixmapEnum image;
    PixmapEnum grayImage;  ///< the disabled state, or the checked one of a toggle; the image itself for none
};

// Rows are found by their first field, so their order is free, but an icon without a row comes out
// as an empty QIcon. Repeating the same image in both columns means that no second state is added.
constexpr IconRow kIcons[] = {
    {PanelIcon::Center, OMBRIX_PIXMAP_VIEWER_CENTER, OMBRIX_PIXMAP_VIEWER_CENTER},
    {PanelIcon::EnterGroup, OMBRIX_PIXMAP_ENTER_GROUP, OMBRIX_PIXMAP_ENTER_GROUP},
    {PanelIcon::Help, OMBRIX_PIXMAP_HELP_WIDGET, OMBRIX_PIXMAP_HELP_WIDGET},
    {PanelIcon::HideUnmodified, OMBRIX_PIXMAP_HIDE_UNMODIFIED, OMBRIX_PIXMAP_UNHIDE_UNMODIFIED},
    {PanelIcon::Minimize, OMBRIX_PIXMAP_MINIMIZE_WIDGET, OMBRIX_PIXMAP_MINIMIZE_WIDGET},
    {PanelIcon::Float, OMBRIX_PIXMAP_MAXIMIZE_WIDGET, OMBRIX_PIXMAP_MAXIMIZE_WIDGET},
    {PanelIcon::Close, OMBRIX_PIXMAP_CLOSE_WIDGET, OMBRIX_PIXMAP_CLOSE_WIDGET},
    {PanelIcon::Overlay, OMBRIX_PIXMAP_OVERLAY, OMBRIX_PIXMAP_OVERLAY},
    {PanelIcon::Undo, OMBRIX_PIXMAP_UNDO, OMBRIX_PIXMAP_UNDO_GRAYSCALE},
    {PanelIcon::Redo, OMBRIX_PIXMAP_REDO, OMBRIX_PIXMAP_REDO_GRAYSCALE},
    {PanelIcon::RestoreDefaults, OMBRIX_PIXMAP_RESTORE_DEFAULTS_ENABLED, OMBRIX_PIXMAP_RESTORE_DEFAULTS_ENABLED},
};

/// The program's image, or null without the windowed program's manager.
QPixmap programImage(PixmapEnum value) {
    QPixmap pixmap;
    // On a failed cast the pixmap stays null, which is what makes the caller draw the icon
    // instead.
    if (auto* services = dynamic_cast<GuiManagerServices*>(appPTR)) services->getIcon(value, scaledX(18), &pixmap);
    return pixmap;
}

/// A plain drawing of the icon, white on transparent, for a program built without its images.
QPixmap drawn(PanelIcon which, const QColor& color) {
    // The coordinates below are fixed for this 32 by 32 canvas, so another size means changing
    // them all. No brush is set, so the shapes stay hollow.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (which) {
        case PanelIcon::Center:
            p.drawEllipse(QPointF(16, 16), 9, 9);
            p.drawPoint(QPointF(16, 16));
            break;
        case PanelIcon::EnterGroup:
            p.drawRect(6, 6, 20, 20);
            p.drawLine(11, 16, 21, 16);
            p.drawLine(17, 12, 21, 16);
            p.drawLine(17, 20, 21, 16);
            break;
        case PanelIcon::Help: {
            QFont f = p.font();
            f.setPixelSize(24);
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("?"));
            break;
        }
        case PanelIcon::HideUnmodified:
            p.drawEllipse(QPointF(16, 16), 11, 6);
            p.drawEllipse(QPointF(16, 16), 2, 2);
            break;
        case PanelIcon::Minimize: p.drawLine(8, 22, 24, 22); break;
        case PanelIcon::Float: p.drawRect(8, 8, 16, 16); break;
        case PanelIcon::Close:
            p.drawLine(9, 9, 23, 23);
            p.drawLine(9, 23, 23, 9);
            break;
        case PanelIcon::Overlay:
            p.drawEllipse(QPointF(16, 16), 10, 10);
            p.drawLine(16, 4, 16, 28);
            p.drawLine(4, 16, 28, 16);
            break;
        case PanelIcon::Undo:
        case PanelIcon::Redo: {
            QPainterPath path;
            // Redo is undo mirrored about x = 16: each x becomes 32 - x, so 24 pairs with 8 and
            // the arrow tip at 9 with 23. A change to one side needs the same change to the other.
            const bool undo = which == PanelIcon::Undo;
            path.moveTo(undo ? 24 : 8, 24);
            path.cubicTo(undo ? 24 : 8, 10, undo ? 14 : 18, 10, undo ? 9 : 23, 12);
            p.drawPath(path);
            p.drawLine(undo ? 9 : 23, 12, undo ? 13 : 19, 7);
            p.drawLine(undo ? 9 : 23, 12, undo ? 14 : 18, 16);
            break;
        }
        case PanelIcon::RestoreDefaults: {
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock. Starting at 60 and sweeping 300 leaves the upper right open for the arrow
            // head.
            p.drawArc(QRectF(7, 7, 18, 18), 60 * 16, 300 * 16);
            p.drawLine(21, 6, 22, 11);
            p.drawLine(22, 11, 17, 11);
            break;
        }
    }
    return pixmap;
}

}  // namespace

QIcon panelIcon(PanelIcon which) {
    for (const IconRow& row : kIcons) {
        if (row.which != which) continue;
        QIcon icon;
        const QPixmap image = programImage(row.image);
        icon.addPixmap(image.isNull() ? drawn(which, QColor(220, 220, 220)) : image, QIcon::Normal, QIcon::Off);
        // This test has to come before the general one: the row's two images differ as well, and
        // the second would otherwise be added as the disabled look instead of the checked one.
        if (which == PanelIcon::HideUnmodified) {
            const QPixmap on = programImage(row.grayImage);
            icon.addPixmap(on.isNull() ? drawn(which, QColor(243, 149, 0)) : on, QIcon::Normal, QIcon::On);
        } else if (row.grayImage != row.image) {
            const QPixmap gray = programImage(row.grayImage);
            icon.addPixmap(gray.isNull() ? drawn(which, QColor(90, 90, 90)) : gray, QIcon::Disabled);
        }
        return icon;
    }
    return QIcon();
}

QImage tintedByAlpha(const QImage& source, const QColor& color) {
    // After the conversion each pixel is one 32-bit QRgb, which the cast of the scan line relies
    // on. The result is a separate image, so the source keeps its pixels.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(line[x]);
            // The factor is 1/255 as a float, so alpha 255 gives exactly 1 and the full colour.
            // With alpha 128 a component of 243 gives 121.98, cut to 121.
            const float f = a * 0.003921569f;
            line[x] = qRgba(int(color.red() * f), int(color.green() * f), int(color.blue() * f), a);
        }
    }
    return image;
}

}  // namespace Ombrix
