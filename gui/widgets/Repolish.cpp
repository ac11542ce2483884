/*
 * Makes the style drop what it set up for a widget, set it up anew, and repaint.
 */
#include "gui/widgets/Repolish.h"

#include <QStyle>
#include <QWidget>

#include "gui/window/StyleSheet.h"

namespace Ombrix {

void repolish(QWidget* widget) {
    const StyleSheetInPlace inPlace;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

}  // namespace Ombrix
