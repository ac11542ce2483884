#pragma once

#include <atomic>
#include <memory>

#include "engine/cache/CacheEntry.h"
#include "engine/image/PixelDepth.h"
#include "engine/image/caches/FrameKey.h"

namespace Ombrix {

class Image;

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
/// decides who may write them. A new entry holds display pixels only once its producer has marked it converted;
/// one restored from disk holds them from the start.
class FrameEntry final : public CacheEntryHelper<FrameKey, FrameParams> {
public:
    FrameEntry(const FrameKey& key, const FrameParamsPtr& params, CacheAPIPtr cache)
        : CacheEntryHelper(key, *params, std::move(cache)) {}

    bool isConverted() const { return _converted; }
    void markConverted() { _converted = true; }

    /// The image that the tile was converted from, while it lives. Not saved with the cache.
    std::shared_ptr<const Image> getSourceImage() const {
        const std::lock_guard lock(_paramsMutex);
        return _sourceImage.lock();
    }
    void setSourceImage(const std::shared_ptr<const Image>& image) {
        const std::lock_guard lock(_paramsMutex);
        _sourceImage = image;
    }

private:
    void onMemoryAllocated(bool restoredFromDisk) override {
        if (restoredFromDisk) _converted = true;
    }
    /// Until then its tile holds whatever was there, which a table of contents must not offer to the next run.
    bool isComplete() const override { return _converted; }

    std::atomic<bool> _converted{false};
    std::weak_ptr<const Image> _sourceImage;
};

using FrameEntryPtr = std::shared_ptr<FrameEntry>;

}  // namespace Ombrix
