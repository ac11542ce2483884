#pragma once

#include <string>
#include <string_view>

namespace Ombrix {

/// Replaces < > & ' " by their entities, and the bytes 1-31 and 127-159 by hexadecimal references. It goes byte by
/// byte, so the result of escaping UTF-8 is not always UTF-8.
std::string escapeXML(std::string_view text);

/// The reverse. Unknown entities are kept; from a numeric reference that is not one byte on, the text is kept as it is.
std::string unescapeXML(std::string_view text);

}  // namespace Ombrix
