#include "gui/knobs/KnobSnapshot.h"

#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/knobs/value/Knob.h"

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

namespace {

template <typename T>
bool putBackStoredValueOf(const KnobIPtr& knob, const KnobIPtr& copy, int dimension) {
    const auto typed = std::dynamic_pointer_cast<Knob<T>>(knob);
    if (!typed || !std::dynamic_pointer_cast<Knob<T>>(copy)) return false;
    typed->cloneValues(copy.get(), dimension, dimension);
    return true;
}

}  // namespace

void putBackStoredValue(const KnobIPtr& knob, const KnobIPtr& copy, int dimension) {
    if (!knob || !copy) return;
    putBackStoredValueOf<double>(knob, copy, dimension) || putBackStoredValueOf<int>(knob, copy, dimension) ||
        putBackStoredValueOf<bool>(knob, copy, dimension) || putBackStoredValueOf<std::string>(knob, copy, dimension);
}

}  // namespace Ombrix
