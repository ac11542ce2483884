#include "gui/panes/PanelWidget.h"

#include <QWidget>

#include "gui/panes/TabWidget.h"

namespace Ombrix {

PanelWidget::PanelWidget(QWidget* thisWidget, Gui* gui) : _thisWidget(thisWidget), _gui(gui) {}

PanelWidget::~PanelWidget() = default;

TabWidget* PanelWidget::getParentPane() const {
    for (QWidget* parent = _thisWidget ? _thisWidget->parentWidget() : nullptr; parent;
         parent = parent->parentWidget()) {
        if (auto* pane = qobject_cast<TabWidget*>(parent)) return pane;
    }
    return nullptr;
}

}  // namespace Ombrix
