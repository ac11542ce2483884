#include "gui/viewer/ViewerTab.h"

namespace Ombrix {

ViewerTab::ViewerTab(Gui* gui, ViewerInstance* node, QWidget* parent)
    : QWidget(parent), PanelWidget(this, gui), _node(node) {}

ViewerTab::~ViewerTab() = default;

}  // namespace Ombrix
