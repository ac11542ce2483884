#pragma once

#include <QWidget>

#include "gui/GuiFwd.h"

class QUndoCommand;

namespace Ombrix {

/// What a parameter widget needs of the container that shows it: a node's panel, the preferences, a viewer's tool
/// bar. Main thread.
class KnobGuiContainerI {
public:
    virtual ~KnobGuiContainerI() = default;

    /// The main window; null when there is none.
    virtual Gui* getGui() const = 0;
    virtual const QUndoCommand* getLastUndoCommand() const = 0;
    /// Runs the command and keeps it on the container's undo stack. Takes ownership.
    virtual void pushUndoCommand(QUndoCommand* command) = 0;
    /// The widget of a parameter of the container, or null.
    virtual KnobGuiPtr getKnobGui(const KnobIPtr& knob) const = 0;
    /// The spacing between parameters on one row, in pixels.
    virtual int getItemsSpacingOnSameLine() const = 0;
    virtual void refreshTabWidgetMaxHeight() {}
    virtual bool isViewerUIContainer() const { return false; }

    /// The container's own widget, parent of the parameters' right-click menus. Set by the concrete container.
    QWidget* containerWidget = nullptr;
};

}  // namespace Ombrix
