#pragma once

#include "gui/GuiFwd.h"

namespace Ombrix {

class KnobGuiContainerI;

/// Makes the widget of a parameter for its type. Main thread.
class KnobGuiFactory {
public:
    /// Null for a parameter without widget.
    static KnobGuiPtr createGuiForKnob(const KnobIPtr& knob, KnobGuiContainerI* container);
};

}  // namespace Ombrix
