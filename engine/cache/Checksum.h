#pragma once

#include <cstddef>
#include <cstdint>

namespace Ombrix {

/// Tells whether the bytes of a cache file have changed. Unlike Hash64, it runs at the speed of memory.
std::uint64_t checksumOf(const void* data, std::size_t size);

}  // namespace Ombrix
