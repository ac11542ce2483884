#pragma once

#include <optional>
#include <string>

#include "engine/base/geometry/Format.h"

namespace Ombrix {

/// "Wide 1920x1080", or "720x576 1.09": the name when there is one, the size, and the pixel aspect ratio unless it is 1.
std::string makeFormatLabel(const Format& format);

/// Reads such a text. The name is the one word before the size, and a size that is no number counts as 0.
/// Nothing when the text holds no "x".
std::optional<Format> parseFormatLabel(const std::string& label);

}  // namespace Ombrix
