#pragma once

#include "gui/GuiFwd.h"
#include "gui/panes/ScriptObject.h"

class QWidget;

namespace Ombrix {

/// The part that every tab of a pane shares: the widget it is built around and the window it belongs to.
class PanelWidget : public ScriptObject {
public:
    PanelWidget(QWidget* thisWidget, Gui* gui);
    ~PanelWidget() override;

    QWidget* getWidget() const { return _thisWidget; }
    Gui* getGui() const { return _gui; }
    /// The pane that holds the panel, or null.
    TabWidget* getParentPane() const;

private:
    QWidget* _thisWidget;
    Gui* _gui;
};

}  // namespace Ombrix
