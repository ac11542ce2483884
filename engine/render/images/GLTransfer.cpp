/*
 * Moves images between memory and OpenGL textures, using the context that the frame's arguments
 * refer to. Each function locks that context first and throws when there is none, whereas a failed
 * allocation is reported as null. The context is bound around the creation, copying and deletion
 * of textures.
 */
#include "engine/render/images/GLTransfer.h"

#include <stdexcept>

#include "engine/base/gl/OSGLContext.h"
#include "engine/image/Image.h"
#include "engine/render/ParallelRenderArgs.h"
#include "engine/render/images/ImageAllocation.h"

namespace Ombrix {

namespace {

OSGLContextPtr contextOf(const ParallelRenderArgs& frame) {
    // The frame holds the context weakly; the returned pointer keeps it alive while the caller
    // works.
    OSGLContextPtr context = frame.openGLContext.lock();
    if (!context) throw std::runtime_error("No OpenGL context attached");
    return context;
}

}  // namespace

ImagePtr allocateTextureImage(const ImageKey& key, const ImageParamsPtr& params, const ParallelRenderArgs& frame) {
    const OSGLContextPtr context = contextOf(frame);
    const ScopedGLContext binding(*context, frame.abortInfo.lock());
    // This changes the caller's `params`, and must precede the construction of the image that
    // reads them.
    params->getStorageInfo().mode = eStorageModeTexture;
    // The last reference may go when another context or none is current, so the deleter binds this
    // one again. Its captured pointer keeps the context alive as long as the image.
    const auto deleteInContext = [context](const Image* image) {
        const ScopedGLContext lastBinding(*context);
        delete image;
    };
    try {
        return ImagePtr(new Image(key, params), deleteInContext);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ImagePtr convertRAMImageToOpenGLTexture(const ImagePtr& image, const RectI& roi, const ParallelRenderArgs& frame,
                                        const ImageKey& key) {
    const OSGLContextPtr context = contextOf(frame);
    const ScopedGLContext binding(*context, frame.abortInfo.lock());

    // Parts of `roi` outside the image are dropped, so the texture can be smaller than asked.
    const RectI bounds = roi.intersected(image->getBounds());
    const ImageParamsPtr params =
        paramsLike(*image, bounds, image->getMipMapLevel(), ImagePlaneDesc::getRGBAComponents(), eImageBitDepthFloat);
    const ImagePtr texture = allocateTextureImage(key, params, frame);
    if (texture) texture->pasteFrom(*image, bounds, /*copyBitmap*/ false, context);
    return texture;
}

ImagePtr convertOpenGLTextureToCachedRAMImage(const Image& texture, const ParallelRenderArgs& frame) {
    const OSGLContextPtr context = contextOf(frame);
    const RectI bounds = texture.getBounds();
    const ImagePtr image = allocateImageForKey(
        texture.getKey(),
        paramsLike(texture, bounds, texture.getMipMapLevel(), texture.getComponents(), texture.getBitDepth()), true);
    if (!image) return nullptr;

    const ScopedGLContext binding(*context, frame.abortInfo.lock());
    image->pasteFrom(texture, bounds, /*copyBitmap*/ false, context);
    // The paste leaves the bitmap out, so the pixels must be marked here, once they are in place,
    // or the image would still count as unrendered.
    image->markForRendered(bounds);
    return image;
}

}  // namespace Ombrix
