#pragma once

#include <QCursor>
#include <QImage>

namespace Ombrix {

/// The 32 x 32 image of the colour-picker cursor: `picker` scaled to 16 x 16 in the top-right quarter, transparent
/// elsewhere, so that the hot spot at the centre is the picker's lower-left corner. Transparent for a null `picker`.
QImage colorPickerCursorImage(const QImage& picker);
QCursor makeColorPickerCursor(const QImage& picker);

}  // namespace Ombrix
