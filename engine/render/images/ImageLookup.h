#pragma once

#include "engine/effect/EffectTypes.h"
#include "engine/image/ImageKey.h"

namespace Ombrix {

class RenderClaims;

struct ImageQuery {
    ImageKey key;
    unsigned mipMapLevel = 0;
    /// The pixels wanted, at that level; may be empty.
    RectI roi;
    ImagePlaneDesc plane;
    /// The least precision that will do.
    ImageBitDepthEnum bitDepth = eImageBitDepthNone;
    /// Mapped files are looked up in the disk cache, the other storages in the node cache.
    StorageModeEnum storage = eStorageModeMemory;
    /// Tried before the cache; may be null. They count only when rendered over `roi`.
    const InputImagesMap* heldImages = nullptr;
    /// Another layout of the same plane that a held image may have been converted to.
    ImagePlaneDesc heldPlane;
    /// The claims of the renders of the image's effect. An image made at the level from a finer one is found by
    /// other renders as soon as it is in the cache: only the pixels that none of them claims are written.
    RenderClaims* claims = nullptr;
};

struct FoundImage {
    /// Null for a miss. An image of the cache may be rendered in part only.
    ImagePtr image;
    bool wasDownscaled = false;
};

/// An image at the level asked for, if need be made from the nearest finer one. Any thread.
FoundImage getImageFromCacheAndConvertIfNeeded(const AppInstance& app, const ImageQuery& query);

/// Removes every plane and level of `key` from the cache of that storage.
void dropCachedImages(const ImageKey& key, StorageModeEnum storage);

}  // namespace Ombrix
