#include "gui/knobs/KnobGui.h"

namespace Ombrix {

KnobGui::KnobGui(const KnobIPtr& knob, KnobGuiContainerHelper* container) : _knob(knob), _container(container) {}

KnobGui::~KnobGui() = default;

}  // namespace Ombrix
