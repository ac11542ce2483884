#include "gui/viewer/OnScreenUpdates.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace Ombrix {

void passUpdateRequestToWindow(QWidget* onScreen, const QEvent* event) {
    if (!onScreen || !event || event->type() != QEvent::UpdateRequest) return;
    QWidget* window = onScreen->window();
    if (!window || window == onScreen || !window->isVisible()) return;
    // Posted as the window's own requests are: requests posted twice are delivered once, and a window with nothing
    // left to draw finds nothing to do.
    QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

}  // namespace Ombrix
