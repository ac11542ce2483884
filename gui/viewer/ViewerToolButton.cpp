/*
 * Turns mouse input into a selected role, a step to the next tool, or a menu. A press only takes
 * focus and starts a timer; the release decides, unless the timer ends first. The down state, not
 * _isSelected, tells selecting from stepping, so openMenu restores it.
 */
#include "gui/viewer/ViewerToolButton.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QTimer>

namespace Ombrix {

ViewerToolButton::ViewerToolButton(QWidget* parent) : QToolButton(parent) { setFocusPolicy(Qt::ClickFocus); }

ViewerToolButton::~ViewerToolButton() = default;

// The base handler is not called, as it would put the button down and handleSelection would then
// take every click for a step.
void ViewerToolButton::mousePressEvent(QMouseEvent* /*event*/) {
    setFocus(Qt::OtherFocusReason);
    _releasedSincePress = false;
    QTimer::singleShot(300, this, &ViewerToolButton::handleLongPress);
}

void ViewerToolButton::openMenu(const std::function<void()>& open) {
    const bool wasDown = isDown();
    // The menu runs its own event loop, in which the button may be destroyed.
    QPointer<ViewerToolButton> self(this);
    open();
    // The toolkit puts the button up as its menu hides, whatever was down before.
    if (self && wasDown && !isDown()) setDown(true);
}

void ViewerToolButton::handleLongPress() {
    if (!_releasedSincePress) openMenu([this] { showMenu(); });
}

void ViewerToolButton::mouseReleaseEvent(QMouseEvent* event) {
    _releasedSincePress = true;
    if (event->button() == Qt::RightButton) {
        openMenu([this] { showMenu(); });
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::AltModifier | Qt::MetaModifier);
        if (mods == Qt::NoModifier) {
            handleSelection();
        } else if (mods == Qt::MetaModifier) {
            openMenu([this] { showMenu(); });
        } else {
            openMenu([this, event] { QToolButton::mousePressEvent(event); });
        }
        return;
    }
    openMenu([this, event] { QToolButton::mousePressEvent(event); });
}

void ViewerToolButton::keyPressEvent(QKeyEvent* event) { event->ignore(); }

void ViewerToolButton::keyReleaseEvent(QKeyEvent* event) { event->ignore(); }

void ViewerToolButton::handleSelection() {
    QAction* current = defaultAction();
    if (!current) return;
    if (!isDown()) {
        setDown(true);
        Q_EMIT triggered(current);
        return;
    }
    const QList<QAction*> all = actions();
    const int index = all.indexOf(current);
    if (index < 0) return;
    // With three tools and the last one current, (2 + 1) % 3 gives 0, the first.
    QAction* next = all[(index + 1) % all.size()];
    setDefaultAction(next);
    Q_EMIT triggered(next);
}

void ViewerToolButton::setIsSelected(bool selected) {
    if (selected == _isSelected) return;
    _isSelected = selected;
    // Style sheet rules on a property are matched at polish, so the new value needs another.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

}  // namespace Ombrix
