#pragma once

#include <cstddef>

namespace Ombrix::Test {

/// Watches operator new in the whole test program. A single request above kAllocationLimit is refused with
/// std::bad_alloc and remembered: a loader that believes a length in a damaged file would otherwise take the memory
/// that the length asks for.
constexpr std::size_t kAllocationLimit = std::size_t{256} << 20;

/// Forgets the requests made so far.
void resetAllocationWatch();
/// The largest request since the last reset.
std::size_t largestAllocationRequest();

}  // namespace Ombrix::Test
