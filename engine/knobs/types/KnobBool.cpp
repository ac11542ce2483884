/*
 * Gives the check box type its name, held in one static string.
 */
#include "engine/knobs/types/KnobBool.h"

namespace Ombrix {

const std::string& KnobBool::typeNameStatic() {
    static const std::string name = "Bool";
    return name;
}

}  // namespace Ombrix
