#pragma once

#include <memory>

#include "engine/cache/CacheEntry.h"
#include "engine/image/PixelDepth.h"
#include "engine/image/caches/FrameKey.h"

namespace Ombrix {

/// The storage of a viewer tile: four channels, on disk.
class FrameParams final : public NonKeyParams {
public:
    /// `rod` is that of the displayed image.
    FrameParams(const RectI& rod, ImageBitDepthEnum bitDepth, const RectI& tileBounds)
        : NonKeyParams({tileBounds, getSizeOfForBitDepth(bitDepth), 4, eStorageModeMappedFile, kDefaultTextureTarget}),
          _rod(rod),
          _bitDepth(bitDepth) {}

    const RectI& getRoD() const { return _rod; }
    ImageBitDepthEnum getBitDepth() const { return _bitDepth; }

    /// Whether one entry can serve both.
    bool operator==(const FrameParams& other) const { return hasSameKindOfStorage(other) && _rod == other._rod; }

private:
    RectI _rod;
    ImageBitDepthEnum _bitDepth;
};

using FrameParamsPtr = std::shared_ptr<FrameParams>;

/// One display-ready tile in the viewer cache. Its bytes never move once allocated; the viewer's lock manager
/// decides who may write them.
class FrameEntry final : public CacheEntryHelper<FrameKey, FrameParams> {
public:
    FrameEntry(const FrameKey& key, const FrameParamsPtr& params, CacheAPIPtr cache)
        : CacheEntryHelper(key, *params, std::move(cache)) {}
};

using FrameEntryPtr = std::shared_ptr<FrameEntry>;

}  // namespace Ombrix
