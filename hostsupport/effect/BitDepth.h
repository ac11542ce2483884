#pragma once

#include <string>

namespace OFX {

/// One of the two arguments. Half neither wins nor loses against byte or short: the first of the two stays.
const std::string& FindDeepestBitDepth(const std::string& first, const std::string& second);

}  // namespace OFX
