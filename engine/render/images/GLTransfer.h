#pragma once

// Images between memory and OpenGL textures. These functions bind the context of `frame` for the call, and throw
// std::runtime_error when it has none.

#include "engine/EngineFwd.h"
#include "engine/image/ImageKey.h"

namespace Ombrix {

/// An uncleared texture image, which any thread may release. Null when the GPU's memory is short.
ImagePtr allocateTextureImage(const ImageKey& key, const ImageParamsPtr& params, const ParallelRenderArgs& frame);

/// A float RGBA texture of the part of `image` inside `roi`. Null when the GPU's memory is short.
ImagePtr convertRAMImageToOpenGLTexture(const ImagePtr& image, const RectI& roi, const ParallelRenderArgs& frame,
                                        const ImageKey& key = {});

/// The texture's pixels, in an image of the node cache. Null when memory is short.
ImagePtr convertOpenGLTextureToCachedRAMImage(const Image& texture, const ParallelRenderArgs& frame);

}  // namespace Ombrix
