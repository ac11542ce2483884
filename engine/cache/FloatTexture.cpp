/*
 * Creates a float texture in the recommended RGBA format, after checking its size against the
 * context's limit.
 */
#include "engine/cache/FloatTexture.h"

#include <algorithm>
#include <new>

#include "engine/base/gl/OSGLContext.h"

namespace Ombrix {

std::unique_ptr<Texture> makeFloatTexture(const RectI& bounds, unsigned target) {
    // The longer side decides, as the limit applies to each dimension and not to the area.
    if (std::max(bounds.width(), bounds.height()) > OSGLContext::getMaxTextureSize()) throw std::bad_alloc();
    int format, internalFormat, type;
    Texture::getRecommendedTexParametersForRGBAFloatTexture(&format, &internalFormat, &type);
    auto texture = std::make_unique<Texture>(target, 0, 0, 0, Texture::eDataTypeFloat, format, internalFormat, type);
    // Null bounds yield a texture object that was given no size.
    if (!bounds.isNull()) texture->ensureTextureHasSize({bounds.x1, bounds.y1, bounds.x2, bounds.y2, 1, 1.}, nullptr);
    return texture;
}

}  // namespace Ombrix
