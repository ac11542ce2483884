#pragma once

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/RectI.h"

namespace Ombrix {

class ImageKey;

/// An image that covers the bounds of `params`. With `useCache` it belongs to the cache of its storage, has a bitmap
/// and may be partly rendered already. When memory is short, tells the user and returns null.
ImagePtr allocateImageForKey(const ImageKey& key, const ImageParamsPtr& params, bool useCache);

/// `image` when it covers `bounds`, else a larger copy that takes its place in the cache: other threads may be reading
/// the original. With `clearNewArea` the new pixels are black and count as rendered. Null when memory is short.
ImagePtr growCachedImage(const ImagePtr& image, const RectI& bounds, bool clearNewArea = false);

/// The parameters of an image in memory that differs from `model` in these four.
ImageParamsPtr paramsLike(const Image& model, const RectI& bounds, unsigned mipMapLevel, const ImagePlaneDesc& plane,
                          ImageBitDepthEnum depth);

/// An uncleared image in memory, in no cache and with a key that no lookup asks for. Throws std::bad_alloc.
ImagePtr makeScratchImage(const Image& model, const RectI& bounds, const ImagePlaneDesc& plane,
                          ImageBitDepthEnum depth);

}  // namespace Ombrix
