/*
 * Pixels are moved between formats and mipmap levels, with half-float images in memory taking a
 * detour through float. copyPixels() pastes when the formats agree; otherwise it widens a half
 * source or narrows into a half destination around a call to itself, and runs the conversion
 * kernel once both sides can be computed with. rescaleImage() wraps the mipmap functions in the
 * same detour. convertPlanesFormatsIfNeeded() makes the result image and leaves its pixels to
 * copyPixels().
 */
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

namespace {

/// The pixels of a half-float image under `area`, in float.
ImagePtr widenedCopy(const Image& half, const RectI& area) {
    // `area` becomes the whole extent of the copy, so it must lie inside the bounds of `half`, as
    // it does for both callers.
    const ImagePtr widened = makeScratchImage(half, area, half.getComponents(), eImageBitDepthFloat);
    const Image::ReadAccess read(&half);
    widenHalfToFloat(half.pixels(), widened->pixels(), area);
    return widened;
}

/// Rounds `area` of a float image into a half-float image of the same layout.
void narrowInto(const Image& floats, const RectI& area, Image& half) {
    const Image::ReadAccess read(&floats);
    const Image::WriteAccess write(&half);
    narrowFloatToHalf(floats.pixels(), half.pixels(), area);
}

}  // namespace

bool hasFormat(const Image& image, const ImagePlaneDesc& plane, ImageBitDepthEnum depth) {
    // Channels are counted, planes are not compared: two different planes of four channels at the
    // same depth have the same format.
    return image.getComponentsCount() == plane.getNumComponents() && image.getBitDepth() == depth;
}

void copyPixels(const AppInstance& app, const Image& source, const RectI& area, const PlaneConversion& conversion,
                Image& destination) {
    // Half to half with equal channels ends here too, as a paste needs no arithmetic.
    if (hasFormat(source, destination.getComponents(), destination.getBitDepth())) {
        destination.pasteFrom(source, area, /*copyBitmap*/ false);
        return;
    }
    // The kernels compute in float: a half-float side goes through float, and a half result is rounded at the end.
    const RectI halfArea = area.intersected(source.getBounds()).intersected(destination.getBounds());
    if (source.getBitDepth() == eImageBitDepthHalf && source.getStorageMode() != eStorageModeTexture) {
        if (halfArea.isNull()) return;
        // The nested call sees a float source, so this branch is taken once at most. Half RGBA to
        // half RGB makes three calls: this one widens, the second enters the branch below, and the
        // third converts float RGBA to float RGB before the rounding.
        copyPixels(app, *widenedCopy(source, halfArea), halfArea, conversion, destination);
        return;
    }
    if (destination.getBitDepth() == eImageBitDepthHalf && destination.getStorageMode() != eStorageModeTexture) {
        if (halfArea.isNull()) return;
        ImagePtr converted;
        const Image* floats = &source;
        // A float source that already has the destination's channel count skips the scratch image
        // and is only rounded.
        if (!hasFormat(source, destination.getComponents(), eImageBitDepthFloat)) {
            converted = makeScratchImage(destination, halfArea, destination.getComponents(), eImageBitDepthFloat);
            copyPixels(app, source, halfArea, conversion, *converted);
            floats = converted.get();
        }
        narrowInto(*floats, halfArea, destination);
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
    const bool isHalf = image->getBitDepth() == eImageBitDepthHalf && image->getStorageMode() != eStorageModeTexture;
    if (!isHalf) requireComputableDepth(*image);

    // The result is limited by what the image can supply and by its region of definition at the
    // new level. Going from level 0 to level 2, bounds of 0 to 10 allow 0 to 3, as the last coarse
    // pixel is only partly covered.
    const RectI bounds = area.intersected(enclosingAtLevel(image->getBounds(), level, mipMapLevel))
                             .intersected(enclosingPixels(image->getRoD(), mipMapLevel, image->getPixelAspectRatio()));
    // Mapping back rounds outwards: 0 to 3 at level 2 becomes 0 to 12 at level 0, so it is cut to
    // the 0 to 10 that exist.
    const RectI sourceArea = enclosingAtLevel(bounds, mipMapLevel, level).intersected(image->getBounds());
    const bool reduces = mipMapLevel > level;
    auto result =
        std::make_shared<Image>(reduces ? image->getKey() : ImageKey(),
                                paramsLike(*image, bounds, mipMapLevel, image->getComponents(), image->getBitDepth()));
    // Half floats are scaled in float, then rounded back.
    ImagePtr source = image;
    // Unless the image is half float, `scaled` is the result itself and the pixels are written
    // straight into it.
    ImagePtr scaled = result;
    if (isHalf) {
        source = widenedCopy(*image, image->getBounds());
        scaled = makeScratchImage(*result, bounds, result->getComponents(), eImageBitDepthFloat);
    }
    if (reduces) {
        source->downscaleMipMap(image->getRoD(), sourceArea, level, mipMapLevel, /*copyBitmap*/ false, scaled.get());
    } else {
        source->upscaleMipMap(sourceArea, level, mipMapLevel, scaled.get());
    }
    if (isHalf) narrowInto(*scaled, bounds, *result);
    return result;
}

ImagePtr EffectInstance::convertPlanesFormatsIfNeeded(const AppInstancePtr& app, const ImagePtr& image,
                                                      const RectI& roi, const ImagePlaneDesc& targetPlane,
                                                      ImageBitDepthEnum targetDepth, bool useAlpha0,
                                                      ImagePremultiplicationEnum outputPremult, int alphaChannel) {
    // Textures are returned as they are, whatever plane or depth was asked for.
    if (image->getStorageMode() == eStorageModeTexture || hasFormat(*image, targetPlane, targetDepth)) return image;

    // The key lets later requests reuse the result, which is wrong once it shows another plane or a chosen channel.
    const bool showsSameThing = targetPlane.getPlaneID() == image->getComponents().getPlaneID() && alphaChannel == -1;
    // The level does not change here, so `roi` must already be at the level of `image`.
    const RectI area = roi.intersected(image->getBounds());
    auto result = std::make_shared<Image>(showsSameThing ? image->getKey() : ImageKey(),
                                          paramsLike(*image, area, image->getMipMapLevel(), targetPlane, targetDepth));
    copyPixels(*app, *image, area, {outputPremult, alphaChannel, useAlpha0}, *result);
    return result;
}

}  // namespace Ombrix
