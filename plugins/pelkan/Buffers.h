// Frame-sized sample buffers kept for the next frame.
#pragma once

#include <cstddef>
#include <vector>

namespace pelkan {

/// A buffer of `count` floats, taken from those given back when one is there. Its samples are left as they were:
/// the caller writes every one.
std::vector<float> takeBuffer(size_t count);

/// Keeps `buffer` for a later takeBuffer, up to a bound on their bytes; a fresh frame-sized allocation costs a page fault per
/// page it touches.
void giveBack(std::vector<float>&& buffer);

}  // namespace pelkan
