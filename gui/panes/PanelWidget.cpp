/*
 * Keeps a panel, its pane and the main window agreed on which panel has the click focus and which
 * is under the mouse. The pane is looked up afresh through the widget's parents on each call, so
 * moving a panel to another pane needs no update here. The window pointer turns null at closing,
 * after which the focus and key methods skip the window's part.
 */
#include "gui/panes/PanelWidget.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QUndoStack>
#include <QWidget>

#include "gui/panes/TabWidget.h"
#include "gui/window/Gui.h"

namespace Ombrix {

PanelWidget::PanelWidget(QWidget* thisWidget, Gui* gui) : _thisWidget(thisWidget), _gui(gui) {}

PanelWidget::~PanelWidget() = default;

TabWidget* PanelWidget::getParentPane() const {
    // Starts at the widget itself and stops at the nearest pane, so with nested panes the
    // innermost one is returned.
    for (QObject* parent = _thisWidget; parent; parent = parent->parent()) {
        if (auto* pane = qobject_cast<TabWidget*>(parent)) return pane;
    }
    return nullptr;
}

void PanelWidget::notifyGuiClosingPublic() {
    // Cleared before the hook runs, so an override of notifyGuiClosing already gets null from
    // getGui().
    _gui = nullptr;
    notifyGuiClosing();
}

bool PanelWidget::isClickFocusPanel() const { return _gui && _gui->getCurrentPanelFocus() == this; }

void PanelWidget::takeClickFocus() {
    if (TabWidget* pane = getParentPane()) pane->setWidgetClickFocus(this, true);
    if (!_gui) return;
    // The Edit menu's Undo and Redo, and their keys, act on the panel last clicked.
    if (QUndoStack* stack = getUndoStack()) stack->setActive(true);
    for (const auto& entry : _gui->getRegisteredTabs()) {
        PanelWidget* other = entry.second.first;
        if (other == this || !other) continue;
        if (TabWidget* pane = other->getParentPane()) pane->setWidgetClickFocus(other, false);
        if (Gui* gui = other->getGui()) gui->setCurrentPanelFocus(nullptr);
    }
    // Has to follow the loop, which sets the window's focus panel to null for the other panels and
    // would wipe this one out.
    _gui->setCurrentPanelFocus(this);
}

void PanelWidget::removeClickFocus() {
    if (TabWidget* pane = getParentPane()) pane->setWidgetClickFocus(this, false);
    if (_gui) _gui->setCurrentPanelFocus(nullptr);
}

bool PanelWidget::enterEventBase() {
    // The mouse-over mark is set even when the keyboard focus may not be taken, in which case the
    // result is false.
    if (TabWidget* pane = getParentPane()) pane->setWidgetMouseOverFocus(this, true);
    if (!_gui || !_gui->isFocusStealingPossible()) return false;
    _thisWidget->setFocus(Qt::OtherFocusReason);
    if (QUndoStack* stack = getUndoStack()) stack->setActive(true);
    return true;
}

void PanelWidget::leaveEventBase() {
    if (TabWidget* pane = getParentPane()) pane->setWidgetMouseOverFocus(this, false);
}

void PanelWidget::handleUnCaughtKeyPressEvent(QKeyEvent* e) {
    if (!_gui) return;
    // Recorded before the event is passed on, because sendEvent runs the main window's handling
    // before it returns.
    _gui->setLastKeyPressVisitedClickFocus(_gui->getCurrentPanelFocus() == this);
    TabWidget* pane = getParentPane();
    if (pane && pane->isFloatingWindowChild()) QCoreApplication::sendEvent(_gui, e);
}

void PanelWidget::handleUnCaughtKeyUpEvent(QKeyEvent* e) {
    if (!_gui) return;
    _gui->setLastKeyUpVisitedClickFocus(_gui->getCurrentPanelFocus() == this);
    TabWidget* pane = getParentPane();
    if (pane && pane->isFloatingWindowChild()) QCoreApplication::sendEvent(_gui, e);
}

void PanelWidget::pushUndoCommand(QUndoCommand* command) {
    if (!command) return;
    if (QUndoStack* stack = getUndoStack()) {
        stack->setActive(true);
        // The push runs the command and takes ownership; the stack may merge and delete it, so it
        // must not be touched afterwards.
        stack->push(command);
        return;
    }
    // A panel without a stack has nothing to undo with: the edit is not made.
    delete command;
}

}  // namespace Ombrix
