#include "gui/widgets/Repolish.h"

#include <QStyle>
#include <QWidget>

namespace Ombrix {

void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

}  // namespace Ombrix
