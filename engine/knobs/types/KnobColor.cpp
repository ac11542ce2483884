/*
 * Sets up a floating-point parameter whose dimensions are named after colour channels.
 */
#include "engine/knobs/types/KnobColor.h"

namespace Ombrix {

KnobColor::KnobColor(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin)
    : KnobDoubleBase(holder, label, dimension, declaredByPlugin) {}

const std::string& KnobColor::typeNameStatic() {
    static const std::string name = "Color";
    return name;
}

void KnobColor::populate() {
    // The base class populates first; the names then go to dimensions 0 to 3.
    KnobDoubleBase::populate();
    int dimension = 0;
    for (const char* name : {"r", "g", "b", "a"}) setDimensionName(dimension++, name);
}

}  // namespace Ombrix
