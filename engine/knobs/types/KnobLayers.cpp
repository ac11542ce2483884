/*
 * Supplies the type name and the headings of the two columns; any other column gets an empty
 * heading.
 */
#include "engine/knobs/types/KnobLayers.h"

namespace Ombrix {

const std::string& KnobLayers::typeNameStatic() {
    static const std::string name = "Layers";
    return name;
}

std::string KnobLayers::columnLabel(int column) const {
    return column == 0 ? "Name" : column == 1 ? "Channels" : "";
}

}  // namespace Ombrix
