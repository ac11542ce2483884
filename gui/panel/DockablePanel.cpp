#include "gui/panel/DockablePanel.h"

namespace Ombrix {

DockablePanel::DockablePanel(Gui* gui, KnobHolder* holder, QWidget* parent)
    : QFrame(parent), _gui(gui), _holder(holder) {}

DockablePanel::~DockablePanel() = default;

}  // namespace Ombrix
