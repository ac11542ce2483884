/*
 * Names the separator type and turns persistence off after the base class has populated the knob.
 */
#include "engine/knobs/types/KnobSeparator.h"

namespace Ombrix {

const std::string& KnobSeparator::typeNameStatic() {
    static const std::string name = "Separator";
    return name;
}

void KnobSeparator::populate() {
    KnobBoolBase::populate();
    setIsPersistent(false);
}

}  // namespace Ombrix
