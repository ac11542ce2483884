#include "gui/widgets/TextDrags.h"

#include <QDrag>
#include <QList>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QWidget>
#include <algorithm>

namespace Ombrix {

void moveWithoutNestedDrags(QWidget* editor, bool* inMove, QMouseEvent* e,
                            const std::function<void(QMouseEvent*)>& move,
                            const std::function<void(QMouseEvent*)>& release) {
    if (*inMove) return;
    // A drag that ended before this move may still wait to be deleted; a drag of this move is one that is new.
    const QList<QDrag*> before = editor->findChildren<QDrag*>();
    {
        const QScopedValueRollback<bool> moving(*inMove, true);
        move(e);
    }
    const QList<QDrag*> after = editor->findChildren<QDrag*>();
    if (std::all_of(after.begin(), after.end(), [&](QDrag* drag) { return before.contains(drag); })) return;
    QMouseEvent up(QEvent::MouseButtonRelease, e->localPos(), e->windowPos(), e->screenPos(), Qt::NoButton,
                   Qt::NoButton, e->modifiers());
    release(&up);
}

}  // namespace Ombrix
