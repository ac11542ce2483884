/*
 * Allocates raw memory sized for a rectangle of pixels and lends it out as a view, until the block
 * itself is moved out to a new owner.
 */
#pragma once

#include "engine/cache/NonKeyParams.h"
#include "engine/cache/RamBlock.h"
#include "engine/image/ops/PixelView.h"

namespace Ombrix {

/// The scratch pixels of one operation, with unspecified contents.
class PixelBuffer {
public:
    PixelBuffer() = default;
    PixelBuffer(const RectI& bounds, int channels, ImageBitDepthEnum depth)
        : _block(CacheEntryStorageInfo{bounds, getSizeOfForBitDepth(depth), static_cast<std::size_t>(channels)}
                     .sizeInBytes()),
          _view{_block.data(), _block.data() ? bounds : RectI(), channels, depth} {}

    const PixelView& view() const { return _view; }
    RamBlock takeBlock() && { return std::move(_block); }

private:
    // Must stay above `_view`, whose initializer reads this block's pointer.
    RamBlock _block;
    PixelView _view;
};

}  // namespace Ombrix
