#pragma once

// Notifications name one dimension, or all of them with -1. These convert between that and a set.

#include <set>

namespace Ombrix {

/// Empty for a dimension out of range.
inline std::set<int> expandDimension(int dimension, int dimensionCount) {
    std::set<int> dimensions;
    for (int i = 0; i < dimensionCount; ++i) {
        if (dimension == -1 || dimension == i) dimensions.insert(i);
    }
    return dimensions;
}

inline int collapseDimensions(const std::set<int>& dimensions) {
    return dimensions.size() == 1 ? *dimensions.begin() : -1;
}

}  // namespace Ombrix
