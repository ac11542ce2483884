#pragma once

#include <cstddef>

namespace Ombrix {

/// An owned block of memory with unspecified contents.
///
/// Large blocks sit on huge pages, and a few are kept for reuse when they are freed: faulting in a fresh frame
/// costs more than most operations on it. A kept block stands in for a request a little smaller than itself, since
/// the images of a moving shot rarely come back at the very same size.
class RamBlock {
public:
    RamBlock() = default;
    /// Throws std::bad_alloc.
    explicit RamBlock(std::size_t bytes);
    RamBlock(RamBlock&& other) noexcept;
    RamBlock& operator=(RamBlock&& other) noexcept;
    ~RamBlock();

    unsigned char* data() const { return _data; }
    std::size_t size() const { return _size; }

    /// Gives the blocks kept for reuse back to the system.
    static void releaseSpareBlocks();
    /// Of the blocks kept for reuse.
    static std::size_t getSpareBytes();

private:
    unsigned char* _data = nullptr;
    std::size_t _size = 0;
    /// Of the mapping, for a large block.
    std::size_t _capacity = 0;
};

}  // namespace Ombrix
