/*
 * Builds the small images and viewer tiles that the cache tests store, and looks them up again. An
 * entry's bytes are filled with its time, so a lookup can tell from the content alone whether the
 * right data came back. The add functions create or find the entry, allocate its memory, fill it
 * and then mark it finished, in that order. Times must therefore fit in one byte.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/cache/Cache.h"
#include "engine/image/Image.h"
#include "engine/image/caches/FrameEntry.h"

namespace Ombrix::Test {

// Gives entries an owner with a chosen ID, so that tests can remove them by owner.
struct Holder : CacheEntryHolder {
    explicit Holder(std::string id) : id(std::move(id)) {}
    std::string getCacheID() const override { return id; }
    std::string id;
};

constexpr RectI kImageBounds(0, 0, 10, 5);
/// One byte of alpha and one of bitmap for each pixel.
constexpr std::size_t kImageSize = 100;
// 16 by 16 pixels of four bytes each, the size of the tiles made by addFrame.
constexpr std::size_t kTileSize = 1024;

// The fixed true after the node hash marks the image as varying by frame, without which different
// times would give equal keys.
inline ImageKey imageKey(double time, const Holder* holder = nullptr, std::uint64_t nodeHash = 1) {
    return Image::makeKey(holder, nodeHash, true, time, ViewIdx(0), false, true);
}

// The level is part of these parameters but not of the key, so images of one time and two levels
// share a hash and yet are separate entries.
inline ImageParamsPtr imageParams(StorageModeEnum storage, unsigned level = 0, const RectI& bounds = kImageBounds) {
    return Image::makeParams({0, 0, 20, 5}, bounds, 2., level, false, ImagePlaneDesc::getAlphaComponents(),
                             eImageBitDepthByte, eImagePremultiplicationOpaque, eImageFieldingOrderNone, storage);
}

/// A fully rendered image whose bytes all equal its time.
inline ImagePtr addImage(Cache<Image>& cache, const ImageKey& key, StorageModeEnum storage = eStorageModeMemory,
                         unsigned level = 0) {
    ImagePtr image;
    cache.getOrCreate(key, imageParams(storage, level), nullptr, &image);
    image->allocateMemory();
    // Held until the function returns, so that readers taking a ReadAccess see neither
    // half-written pixels nor a bitmap that is ahead of them. The fill covers the 50 alpha bytes;
    // markForRendered takes care of the bitmap.
    const Image::WriteAccess access(image.get());
    std::memset(image->data(), static_cast<int>(key.getTime()), kImageBounds.area());
    image->markForRendered(kImageBounds);
    return image;
}

inline FrameKey frameKey(int time) {
    FrameKey::Fields fields;
    fields.time = time;
    fields.gain = 2.;
    fields.textureRect = {0, 0, 16, 16, 2, 1.5};
    fields.inputName = "Blur1";
    fields.layer = ImagePlaneDesc::getRGBComponents();
    return {nullptr, fields};
}

/// A tile whose bytes all equal its time.
/// Unless `converted` is false, its producer has finished it.
inline FrameEntryPtr addFrame(Cache<FrameEntry>& cache, int time, bool converted = true) {
    FrameEntryPtr frame;
    const RectI tile(0, 0, 16, 16);
    cache.getOrCreate(frameKey(time), std::make_shared<FrameParams>(tile, eImageBitDepthByte, tile), nullptr, &frame);
    frame->allocateMemory();
    std::memset(frame->data(), time, kTileSize);
    if (converted) frame->markConverted();
    return frame;
}

using Times = std::vector<int>;

/// The times from 1 to `last` that a lookup finds, in that order; negated when the bytes are wrong.
template <typename Entry>
Times cachedTimes(Cache<Entry>& cache, int last) {
    // A lookup counts as a use, so calling this also changes which entry is evicted next; some
    // tests call it just for that. Two entries under one key would list their time twice.
    Times times;
    for (int time = 1; time <= last; ++time) {
        std::list<std::shared_ptr<Entry>> found;
        if constexpr (std::is_same_v<Entry, Image>) {
            cache.get(imageKey(time), &found);
        } else {
            cache.get(frameKey(time), &found);
        }
        for (const auto& entry : found) {
            const unsigned char* bytes = entry->data();
            const std::ptrdiff_t size = entry->getSizeInBytesFromParams();
            times.push_back(std::count(bytes, bytes + size, time) == size ? time : -time);
        }
    }
    return times;
}

// Directories are not counted, so empty ones left behind do not fail a test. The folder itself
// must exist, or the iterator throws.
inline int countFilesBelow(const std::string& folder) {
    const std::filesystem::recursive_directory_iterator items(folder);
    return std::count_if(begin(items), end(items), [](const auto& item) { return item.is_regular_file(); });
}

}  // namespace Ombrix::Test
