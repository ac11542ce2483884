#pragma once

#include <vector>

#include "engine/base/gl/GLRenderer.h"

namespace Ombrix {

/// The closest of the first `count` alternatives: the one that lacks the fewest buffers, then has the nearest colour
/// depths, then the nearest other sizes. Throws `std::logic_error` when none will do.
const FramebufferConfig* chooseFBConfig(const FramebufferConfig& desired,
                                        const std::vector<FramebufferConfig>& alternatives, int count);

/// Whether `name` is a whole word of the blank-separated `extensions`, which may be null.
bool stringInExtensionString(const char* name, const char* extensions);

}  // namespace Ombrix
