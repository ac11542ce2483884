/*
 * Names the button type and reports a press as a user edit, without setting a value.
 */
#include "engine/knobs/types/KnobButton.h"

namespace Ombrix {

const std::string& KnobButton::typeNameStatic() {
    static const std::string name = "Button";
    return name;
}

bool KnobButton::trigger() {
    return evaluateValueChange(0, getCurrentTime(), ViewIdx(0), eValueChangedReasonUserEdited);
}

}  // namespace Ombrix
