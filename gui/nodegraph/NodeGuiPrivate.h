#pragma once

// What the sources of a node's item share, and no other file needs.

#include <cmath>

namespace Ombrix {

/// The size of the preview drawn in a node's box, in unscaled pixels.
inline constexpr int kPreviewWidth = 64;
inline constexpr int kPreviewHeight = 38;

/// Whether a coordinate, a size or a colour from a script or a project file can be used: a number, and one that the
/// graph's whole coordinates hold. Anything else leaves the node as it was.
inline bool isUsable(double value) {
    return std::isfinite(value) && std::abs(value) < 1e9;
}

}  // namespace Ombrix
