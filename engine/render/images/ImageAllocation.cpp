/*
 * Images are created here, either through the application's caches or on their own.
 * allocateImageForKey() passes what a cache gives it on to growCachedImage(), because an image
 * found under the key may cover less than the bounds asked for. Both turn std::bad_alloc into a
 * dialog and a null result, while the scratch images let it through to the caller.
 */
#include "engine/render/images/ImageAllocation.h"

#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/base/system/MemoryInfo.h"
#include "engine/effect/EffectInstance.h"
#include "engine/image/Image.h"

namespace Ombrix {

namespace {

ImagePtr reportOutOfMemory(const ImageParams& params) {
    Dialogs::errorDialog(
        EffectInstance::tr("Out of memory").toStdString(),
        "Failed to allocate an image of " + printAsRAM(params.getStorageInfo().sizeInBytes()).toStdString());
    return nullptr;
}

}  // namespace

ImagePtr allocateImageForKey(const ImageKey& key, const ImageParamsPtr& params, bool useCache) {
    ImagePtr image;
    try {
        if (!useCache) return std::make_shared<Image>(key, params);
        if (params->getStorageInfo().mode == eStorageModeMappedFile) {
            appPTR->getImageOrCreate_diskCache(key, params, &image);
        } else {
            appPTR->getImageOrCreate(key, params, &image);
        }
        // Memory is allocated inside the try block, so that a shortage drops this reference and
        // ends in the report below.
        if (image) image->allocateMemory();
    } catch (const std::bad_alloc&) {
        image.reset();
    }
    return image ? growCachedImage(image, params->getBounds()) : reportOutOfMemory(*params);
}

// The cache entry is replaced only after the copy is complete, so a failed copy leaves the old
// image in place. Callers must go on with the returned pointer: after growth, `image` is no longer
// the one in the cache.
ImagePtr growCachedImage(const ImagePtr& image, const RectI& bounds, bool clearNewArea) {
    ImagePtr grown;
    try {
        if (!image->copyAndResizeIfNeeded(bounds, clearNewArea, clearNewArea, &grown)) return image;
    } catch (const std::bad_alloc&) {
        RectI wanted = image->getBounds();
        wanted.merge(bounds);
        const ImageParamsPtr params = image->getParams();
        params->setBounds(wanted);
        return reportOutOfMemory(*params);
    }
    appPTR->replaceImage(image, grown);
    return grown;
}

ImageParamsPtr paramsLike(const Image& model, const RectI& bounds, unsigned mipMapLevel, const ImagePlaneDesc& plane,
                          ImageBitDepthEnum depth) {
    return Image::makeParams(model.getRoD(), bounds, model.getPixelAspectRatio(), mipMapLevel,
                             model.getParams()->isRodProjectFormat(), plane, depth, model.getPremultiplication(),
                             model.getFieldingOrder());
}

ImagePtr makeScratchImage(const Image& model, const RectI& bounds, const ImagePlaneDesc& plane,
                          ImageBitDepthEnum depth) {
    return std::make_shared<Image>(ImageKey(), paramsLike(model, bounds, model.getMipMapLevel(), plane, depth));
}

}  // namespace Ombrix
