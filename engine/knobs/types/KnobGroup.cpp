/*
 * Supplies the type name and the noun "group" for error messages; the handling of children is
 * inherited from KnobContainer.
 */
#include "engine/knobs/types/KnobGroup.h"

namespace Ombrix {

KnobGroup::KnobGroup(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin)
    : KnobContainer(holder, label, dimension, declaredByPlugin, "group") {}

const std::string& KnobGroup::typeNameStatic() {
    static const std::string name = "Group";
    return name;
}

}  // namespace Ombrix
