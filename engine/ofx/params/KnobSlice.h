#pragma once

#include <optional>
#include <vector>

#include "engine/EngineFwd.h"

struct OfxRangeD;

namespace Ombrix {

/// The dimensions of a knob that one parameter stands for. The parts of a rectangle or a matrix share a knob; any
/// other parameter has all of its own.
struct KnobSlice {
    int first = 0;
    int count = 1;

    int end() const { return first + count; }
    bool contains(int dimension) const { return dimension >= first && dimension < end(); }
};

/// The times at which some dimension of the slice has a key, ascending, and counting times closer than 1e-6 once.
/// An expression stands for keys at 0 and 1, which tells a plug-in that the value changes over time.
std::vector<double> collectKeyFrameTimes(const KnobI& knob, KnobSlice slice);

/// Among ascending times, the one at `time` (direction 0), the last before it (negative) or the first after it.
std::optional<int> keyIndexForTime(const std::vector<double>& times, double time, int direction);

/// Copies values and animation as a plug-in's edit, with the keys inside `range` (all when null) moved by `offset`.
/// Knobs of different types copy nothing.
void copySlice(KnobI& source, KnobSlice from, KnobI& destination, KnobSlice to, double offset, const OfxRangeD* range);

}  // namespace Ombrix
