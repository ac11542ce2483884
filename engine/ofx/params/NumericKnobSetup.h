#pragma once

#include <string>
#include <vector>

#include "engine/ofx/params/ParamAdapter.h"

namespace Ombrix {

/// The knob that holds a parameter's numbers, and where in it they lie.
struct KnobPlacement {
    std::string name;
    int dimension;
    KnobSlice slice;
};

/// The position and the size of a rectangle share a knob of four dimensions, and the rows of a matrix one of nine. It
/// is named like the parts, less "_position", "_size" or "_row1" to "_row3".
KnobPlacement placeNumericParam(const OFX::Host::Param::Descriptor& descriptor, int components);

/// The other parts whose knob this parameter shares, by name; none for a parameter with a knob of its own.
std::vector<std::string> partnersOf(const OFX::Host::Param::Descriptor& descriptor);

/// Steps, digits and what follows from the parameter's double type. Call it before applying the defaults.
void setUpNumericKnob(KnobInt& knob, KnobSlice slice, const ParamSite& site);
void setUpNumericKnob(KnobDouble& knob, KnobSlice slice, const ParamSite& site);

}  // namespace Ombrix
