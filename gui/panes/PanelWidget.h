#pragma once

#include "gui/GuiFwd.h"
#include "gui/panes/ScriptObject.h"

class QKeyEvent;
class QUndoCommand;
class QUndoStack;
class QWidget;

namespace Ombrix {

/// The part that every tab of a pane shares: the widget it is built around, the window it belongs to, the click
/// focus and mouse-over focus it shares with its pane and window, the routing of keys that nothing handled, and an
/// optional undo stack. A concrete panel derives from a widget class first and from this second. Main thread.
class PanelWidget : public ScriptObject {
public:
    PanelWidget(QWidget* thisWidget, Gui* gui);
    ~PanelWidget() override;

    QWidget* getWidget() const { return _thisWidget; }
    /// The main window; null once it is closing.
    Gui* getGui() const { return _gui; }
    /// The pane that holds the panel, or null.
    TabWidget* getParentPane() const;

    /// Forgets the window, then calls `notifyGuiClosing()`.
    void notifyGuiClosingPublic();

    bool isClickFocusPanel() const;
    /// Makes this the window's only click-focus panel.
    void takeClickFocus();
    /// Leaves the window with no click-focus panel, whichever held it.
    void removeClickFocus();

    /// For the panel's enter event: marks the pane and, unless the user is typing in a text field, takes the
    /// keyboard focus and activates the panel's undo stack. True when it did.
    bool enterEventBase();
    void leaveEventBase();

    /// For key events that no child handled: records whether this is the click-focus panel and, from a floating
    /// window, hands the event to the main window so that its shortcuts work there.
    void handleUnCaughtKeyPressEvent(QKeyEvent* e);
    void handleUnCaughtKeyUpEvent(QKeyEvent* e);

    /// Runs the command through the panel's undo stack, made the active one, which takes it. A panel without a
    /// stack deletes the command unrun.
    virtual void pushUndoCommand(QUndoCommand* command);
    /// The pane made this panel its current tab.
    virtual void onPanelMadeCurrent() {}
    virtual QUndoStack* getUndoStack() const { return nullptr; }
    /// The user closed the panel's tab; the panel may be kept for a tab later on.
    virtual void onTabClosed() {}

protected:
    virtual void notifyGuiClosing() {}

private:
    QWidget* _thisWidget;
    Gui* _gui;
};

}  // namespace Ombrix
