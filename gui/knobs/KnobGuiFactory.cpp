#include "gui/knobs/KnobGuiFactory.h"

#include "engine/knobs/types/KnobGroup.h"
#include "gui/knobs/KnobGuiGroup.h"

namespace Ombrix {

KnobGuiPtr KnobGuiFactory::createGuiForKnob(const KnobIPtr& knob, KnobGuiContainerI* container) {
    if (!knob) return nullptr;
    if (std::dynamic_pointer_cast<KnobGroup>(knob)) return std::make_shared<KnobGuiGroup>(knob, container);
    return std::make_shared<KnobGui>(knob, container);
}

}  // namespace Ombrix
