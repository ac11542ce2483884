#pragma once

#include <QWidget>

#include "gui/GuiFwd.h"
#include "gui/panes/PanelWidget.h"

namespace Ombrix {

/// The pane of one viewer node: its tool bars, its OpenGL image area, its player bar and its time line. Main thread.
class ViewerTab : public QWidget, public PanelWidget {
    Q_OBJECT

public:
    ViewerTab(Gui* gui, ViewerInstance* node, QWidget* parent = nullptr);
    ~ViewerTab() override;

    ViewerInstance* getInternalNode() const { return _node; }
    /// Null until the image area exists.
    ViewerGL* getViewer() const { return nullptr; }

private:
    ViewerInstance* _node;
};

}  // namespace Ombrix
