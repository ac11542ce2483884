#pragma once

#include <cstdint>

namespace Ombrix {

class KnobI;

/// The random state with which each run of the dimension's expression at that time starts.
std::uint32_t initialRandomState(const KnobI& knob, double time, int dimension);

}  // namespace Ombrix
