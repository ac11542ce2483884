/*
 * Composes the colour-picker image first, then wraps it in a pixmap and a cursor whose hot spot is
 * the image's centre.
 */
#include "gui/app/SpecialCursors.h"

#include <QPixmap>

namespace Ombrix {

namespace {
constexpr int kCursorSize = 32;
constexpr int kPickerSize = 16;
}  // namespace

QImage colorPickerCursorImage(const QImage& picker) {
    QImage cursor(kCursorSize, kCursorSize, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so the fill must come before the return for a null
    // picker.
    cursor.fill(Qt::transparent);
    if (picker.isNull()) return cursor;
    const QImage small = picker.scaled(kPickerSize, kPickerSize, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < kPickerSize; ++y) {
        // The pixel (0, 15) of the scaled picker, its lower-left one, lands at (16, 15), right
        // above the hot spot (16, 16).
        for (int x = 0; x < kPickerSize; ++x) cursor.setPixel(kPickerSize + x, y, small.pixel(x, y));
    }
    return cursor;
}

QCursor makeColorPickerCursor(const QImage& picker) {
    return QCursor(QPixmap::fromImage(colorPickerCursorImage(picker)), kCursorSize / 2, kCursorSize / 2);
}

}  // namespace Ombrix
