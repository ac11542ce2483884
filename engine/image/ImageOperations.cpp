// The members of Image that write pixels: each takes the locks and picks the kernel for the storage.

#include <stdexcept>

#include "engine/base/gl/Texture.h"
#include "engine/image/Image.h"
#include "engine/image/gl/TextureOps.h"
#include "engine/image/ops/ChannelCopy.h"
#include "engine/image/ops/Convert.h"
#include "engine/image/ops/Fill.h"
#include "engine/image/ops/MaskMix.h"
#include "engine/image/ops/Premultiply.h"

namespace Ombrix {
namespace {

// Called with the locks held but before the first pixel is written: when it throws, the image is
// unchanged and the access objects release their locks.
void requireContextFor(std::initializer_list<ImageSource> images, const OSGLContextPtr& context) {
    for (const ImageSource& image : images) {
        if (image.texture && !context) throw std::runtime_error("No OpenGL context attached");
    }
}

}  // namespace

// The caller holds the image's lock, since the result carries pixel addresses and bounds. A null
// image gives an empty source, which lets the operations below pass on an absent mask or original
// without a special case.
ImageSource Image::sourceOf(const Image* image) {
    if (!image) return {};
    ImageSource source{image->pixels(), {}};
    if (const Texture* texture = image->texture()) {
        source.texture = TextureView{texture->getTexID(), texture->getTexTarget(), image->_params.getBounds(),
                                     image->getComponentsCount()};
    }
    return source;
}

unsigned Image::getGLTextureID() const {
    return texture() ? texture()->getTexID() : 0;
}

// 0 for an image in memory, although its parameters still carry a texture target.
unsigned Image::getGLTextureTarget() const {
    return texture() ? texture()->getTexTarget() : 0;
}

void Image::applyTextureMapping(const RectI& srcBounds, const RectI& roi) {
    // The same rectangle serves as origin for the framebuffer and for the texture, so a pixel 10
    // columns into `srcBounds` is read and drawn at column 10.
    drawQuad(roi, srcBounds, srcBounds);
}

void Image::fill(const RectI& roi, float r, float g, float b, float a, const OSGLContextPtr& glContext) {
    const WriteAccess access(this);
    const ImageSource self = sourceOf(this);
    requireContextFor({self}, glContext);
    if (self.texture) {
        fillTexture(*glContext, *self.texture, roi, {r, g, b, a});
    } else {
        fillPixels(pixels(), roi, {r, g, b, a});
    }
}

void Image::fillZero(const RectI& roi, const OSGLContextPtr& glContext) {
    const WriteAccess access(this);
    // Calls fill() with the write lock already held, which the lock allows to the same thread.
    // Memory has its own kernel because fill() does not handle half-float images, while clearing
    // must.
    if (texture()) {
        fill(roi, 0.f, 0.f, 0.f, 0.f, glContext);
    } else {
        clearPixels(pixels(), roi);
    }
}

void Image::fillBoundsZero(const OSGLContextPtr& glContext) {
    // Taken before the bounds are read, so that no other thread can resize the image between the
    // reading and the clearing.
    const WriteAccess access(this);
    fillZero(_params.getBounds(), glContext);
}

void Image::pasteFrom(const Image& src, const RectI& srcRoi, bool copyBitmap, const OSGLContextPtr& glContext) {
    // Pasting at the same coordinates would change nothing here.
    if (&src == this) return;
    const WriteAccess write(this);
    const ReadAccess read(&src);
    const ImageSource self = sourceOf(this), source = sourceOf(&src);
    requireContextFor({self, source}, glContext);
    // A texture destination ends here: marks are not copied to it.
    if (self.texture) {
        pasteIntoTexture(source, *self.texture, srcRoi);
        return;
    }
    // The source is asked for no more than this image can hold: with columns 0 to 100 requested
    // and bounds from 50 to 200, columns 50 to 100. The object is named because its view is used
    // in the next statement.
    const SourcePixels from(source, srcRoi.intersected(_params.getBounds()));
    const RectI written = convertPixelsThroughFloat(from.view(), pixels(), srcRoi);
    // Marks follow the rectangle that the conversion reports as written, not the requested one, so
    // pixels that were not copied do not become marked.
    if (copyBitmap && !source.texture) _bitmap.copyBitmapPortion(written, src._bitmap);
}

void Image::premultImage(const RectI& roi) {
    const WriteAccess access(this);
    premultiply(pixels(), roi);
}

void Image::unpremultImage(const RectI& roi) {
    const WriteAccess access(this);
    unpremultiply(pixels(), roi);
}

bool Image::checkForNaNs(const RectI& roi) {
    // Integer samples cannot hold a NaN, so those images return without waiting for the lock.
    if (getBitDepth() != eImageBitDepthFloat && getBitDepth() != eImageBitDepthHalf) return false;
    const WriteAccess access(this);
    return replaceNaNs(pixels(), roi);
}

void Image::convertToFormat(const RectI& roi, ViewerColorSpaceEnum srcColorSpace, ViewerColorSpaceEnum dstColorSpace,
                            int channelForAlpha, bool copyBitmap, bool requiresUnpremult, Image* dstImg) const {
    // The fourth option is the sole difference from convertToFormatAlpha0(): false makes a missing
    // alpha 1, true makes it 0.
    convertToFormatCommon(roi, {srcColorSpace, dstColorSpace, channelForAlpha, false, requiresUnpremult}, copyBitmap,
                          dstImg);
}

void Image::convertToFormatAlpha0(const RectI& roi, ViewerColorSpaceEnum srcColorSpace,
                                  ViewerColorSpaceEnum dstColorSpace, int channelForAlpha, bool copyBitmap,
                                  bool requiresUnpremult, Image* dstImg) const {
    convertToFormatCommon(roi, {srcColorSpace, dstColorSpace, channelForAlpha, true, requiresUnpremult}, copyBitmap,
                          dstImg);
}

// `dstImg` must not be null. There is no texture branch: pixels() is empty for a texture.
void Image::convertToFormatCommon(const RectI& roi, const ConversionOptions& options, bool copyBitmap,
                                  Image* dstImg) const {
    if (dstImg == this) return;
    const WriteAccess write(dstImg);
    const ReadAccess read(this);
    const RectI written = convertPixels(pixels(), dstImg->pixels(), roi, options);
    if (copyBitmap) dstImg->_bitmap.copyBitmapPortion(written, _bitmap);
}

void Image::applyMaskMix(const RectI& roi, const Image* maskImg, const Image* originalImg, bool masked, bool maskInvert,
                         float mix, const OSGLContextPtr& glContext) {
    // A mix of 1 without a mask keeps this image whole, so there is nothing to blend and no lock
    // to take.
    if ((mix == 1.f && !masked) || !originalImg || originalImg == this) return;
    // An unused mask is dropped before the locks, so it is neither waited for nor able to demand a
    // context.
    if (!masked) maskImg = nullptr;
    const WriteAccess write(this);
    const ReadAccess readOriginal(originalImg);
    const ReadAccess readMask(maskImg);
    const ImageSource self = sourceOf(this), original = sourceOf(originalImg), mask = sourceOf(maskImg);
    requireContextFor({self, original, mask}, glContext);

    const RectI area = roi.intersected(_params.getBounds());
    // With a mix of 0.5 and a mask value of 0.5, a quarter of this image is kept: 0.8 over an
    // original of 0.4 becomes 0.5.
    const MixWeight weight{mix, masked, maskInvert};
    if (self.texture) {
        maskMixTexture(*glContext, original, mask, *self.texture, area, weight);
    } else {
        // The SourcePixels temporaries live until the kernel has returned, so their views stay
        // usable throughout the call.
        maskMixPixels(SourcePixels(original, area).view(), SourcePixels(mask, area).view(), pixels(), area, weight);
    }
}

bool Image::canCallCopyUnProcessedChannels(std::bitset<4> processChannels) const {
    // A three-channel image with the R and G bits set gives true, because B is left over.
    return hasUnprocessedChannels(getComponentsCount(), processChannels);
}

void Image::copyUnProcessedChannels(const RectI& roi, ImagePremultiplicationEnum /*outputPremult*/,
                                    ImagePremultiplicationEnum /*originalPremult*/, std::bitset<4> processChannels,
                                    const ImagePtr& originalImage, bool /*ignorePremult*/,
                                    const OSGLContextPtr& glContext) {
    if (!canCallCopyUnProcessedChannels(processChannels) || originalImage.get() == this) return;
    // A null original passes this test on purpose: its empty source makes the kernel write 0 into
    // the leftover channels.
    if (originalImage && originalImage->getMipMapLevel() != getMipMapLevel()) return;
    const WriteAccess write(this);
    const ReadAccess read(originalImage.get());
    const ImageSource self = sourceOf(this), original = sourceOf(originalImage.get());
    requireContextFor({self, original}, glContext);

    const RectI area = roi.intersected(_params.getBounds());
    if (self.texture) {
        copyUnprocessedChannelsToTexture(*glContext, original, *self.texture, area, processChannels);
    } else {
        copyUnprocessedChannels(SourcePixels(original, area).view(), pixels(), area, processChannels);
    }
}

}  // namespace Ombrix
