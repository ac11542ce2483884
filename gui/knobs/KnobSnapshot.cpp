#include "gui/knobs/KnobSnapshot.h"

#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobTypes.h"

namespace Ombrix {

KnobIPtr createDetachedCopyOfKnob(const KnobIPtr& knob) {
    if (!knob) return KnobIPtr();
    const std::string& type = knob->typeName();
    if (type == KnobButton::typeNameStatic() || type == KnobSeparator::typeNameStatic() ||
        type == KnobPage::typeNameStatic()) {
        return KnobIPtr();
    }
    KnobIPtr copy = KnobFactory::createKnob(type, nullptr, std::string(), knob->getDimension(), false);
    if (!copy) return KnobIPtr();
    copy->clone(knob.get(), -1, -1);
    return copy;
}

}  // namespace Ombrix
