#include "engine/render/images/ImageConversion.h"

#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/image/Image.h"
#include "engine/image/ops/Convert.h"
#include "engine/render/PixelRegions.h"
#include "engine/render/images/ImageAllocation.h"

namespace Ombrix {

void requireComputableDepth(const Image& image) {
    if (image.getBitDepth() == eImageBitDepthHalf) throw std::runtime_error("Half-float images can only be copied");
}

bool hasFormat(const Image& image, const ImagePlaneDesc& plane, ImageBitDepthEnum depth) {
    return image.getComponentsCount() == plane.getNumComponents() && image.getBitDepth() == depth;
}

void copyPixels(const AppInstance& app, const Image& source, const RectI& area, const PlaneConversion& conversion,
                Image& destination) {
    if (hasFormat(source, destination.getComponents(), destination.getBitDepth())) {
        destination.pasteFrom(source, area, /*copyBitmap*/ false);
        return;
    }
    if (source.getBitDepth() == eImageBitDepthHalf && destination.getBitDepth() != eImageBitDepthHalf &&
        source.getStorageMode() != eStorageModeTexture) {
        // The kernels compute in float: an effect that renders half floats only is widened first.
        const RectI widenedArea = area.intersected(source.getBounds());
        if (widenedArea.isNull()) return;
        const ImagePtr widened = makeScratchImage(source, widenedArea, source.getComponents(), eImageBitDepthFloat);
        {
            const Image::ReadAccess read(&source);
            widenHalfToFloat(source.pixels(), widened->pixels(), widenedArea);
        }
        copyPixels(app, *widened, widenedArea, conversion, destination);
        return;
    }
    requireComputableDepth(source);
    requireComputableDepth(destination);
    const bool unpremultiply = conversion.premult == eImagePremultiplicationPremultiplied &&
                               source.getComponentsCount() == 4 && destination.getComponentsCount() == 3;
    const auto convert = conversion.useAlpha0 ? &Image::convertToFormatAlpha0 : &Image::convertToFormat;
    (source.*convert)(area, app.getDefaultColorSpaceForBitDepth(source.getBitDepth()),
                      app.getDefaultColorSpaceForBitDepth(destination.getBitDepth()), conversion.alphaChannel,
                      /*copyBitmap*/ false, unpremultiply, &destination);
}

ImagePtr rescaleImage(const ImagePtr& image, const RectI& area, unsigned mipMapLevel) {
    const unsigned level = image->getMipMapLevel();
    if (level == mipMapLevel) return image;
    requireComputableDepth(*image);

    const RectI bounds = area.intersected(enclosingAtLevel(image->getBounds(), level, mipMapLevel))
                             .intersected(enclosingPixels(image->getRoD(), mipMapLevel, image->getPixelAspectRatio()));
    const RectI sourceArea = enclosingAtLevel(bounds, mipMapLevel, level).intersected(image->getBounds());
    const bool reduces = mipMapLevel > level;
    auto result =
        std::make_shared<Image>(reduces ? image->getKey() : ImageKey(),
                                paramsLike(*image, bounds, mipMapLevel, image->getComponents(), image->getBitDepth()));
    if (reduces) {
        image->downscaleMipMap(image->getRoD(), sourceArea, level, mipMapLevel, /*copyBitmap*/ false, result.get());
    } else {
        image->upscaleMipMap(sourceArea, level, mipMapLevel, result.get());
    }
    return result;
}

ImagePtr EffectInstance::convertPlanesFormatsIfNeeded(const AppInstancePtr& app, const ImagePtr& image,
                                                      const RectI& roi, const ImagePlaneDesc& targetPlane,
                                                      ImageBitDepthEnum targetDepth, bool useAlpha0,
                                                      ImagePremultiplicationEnum outputPremult, int alphaChannel) {
    if (image->getStorageMode() == eStorageModeTexture || hasFormat(*image, targetPlane, targetDepth)) return image;

    // The key lets later requests reuse the result, which is wrong once it shows another plane or a chosen channel.
    const bool showsSameThing = targetPlane.getPlaneID() == image->getComponents().getPlaneID() && alphaChannel == -1;
    const RectI area = roi.intersected(image->getBounds());
    auto result = std::make_shared<Image>(showsSameThing ? image->getKey() : ImageKey(),
                                          paramsLike(*image, area, image->getMipMapLevel(), targetPlane, targetDepth));
    copyPixels(*app, *image, area, {outputPremult, alphaChannel, useAlpha0}, *result);
    return result;
}

}  // namespace Ombrix
