// The members of Image that move pixels between mipmap levels.

#include "engine/image/Image.h"
#include "engine/image/ops/Convert.h"
#include "engine/image/ops/Dispatch.h"
#include "engine/image/ops/MipMap.h"

namespace Ombrix {
namespace {

/// Lets `write` produce `area` in the format of `src`, whatever the format of `dst`.
template <typename Write>
void writeInFormatOf(const ConstPixelView& src, const PixelView& dst, const RectI& area, Write write) {
    if (src.hasFormatOf(dst)) {
        write(dst);
        return;
    }
    // Only the part of `area` that lies inside `dst` gets a buffer. The scaling finishes in the
    // source format before the conversion starts, so `write` never has to deal with two formats at
    // once.
    const PixelBuffer scaled(area.intersected(dst.bounds), src.channels, src.depth);
    write(scaled.view());
    convertPixels(scaled.view(), dst, area);
}

bool isScalable(const ConstPixelView& pixels) {
    return pixels.data && hasSampleType(pixels.depth) && pixels.channels <= kMaxChannels;
}

}  // namespace

void Image::downscaleMipMap(const RectD& /*rod*/, const RectI& roi, unsigned fromLevel, unsigned toLevel,
                            bool copyBitmap, Image* output) const {
    // A request for a finer level is ignored. The test also keeps the unsigned subtraction from
    // wrapping around.
    if (toLevel >= fromLevel) buildMipMapLevel(roi, toLevel - fromLevel, copyBitmap, output);
}

// Halves once per level: the loop makes the levels in between in temporary buffers, and the last
// halving writes towards `output`. With `levels` 3 the loop runs twice; with 1 it does not run and
// this image is halved directly.
void Image::buildMipMapLevel(const RectI& roi, unsigned levels, bool copyBitmap, Image* output) const {
    if (levels == 0) {
        output->pasteFrom(*this, roi, copyBitmap);
        return;
    }
    if (output == this || levels > kMaxMipMapLevel) return;
    const WriteAccess write(output);
    const ReadAccess read(this);
    if (!isScalable(pixels()) || !isScalable(output->pixels())) return;
    const bool carriesMarks = copyBitmap && _useBitmap && output->_useBitmap;

    ConstPixelView finer = pixels();
    const Bitmap* finerMarks = &_bitmap;
    PixelBuffer intermediate;
    Bitmap intermediateMarks;
    // `area` is on the grid of the level being written, so it is halved once before the first pass
    // and once more after each pass.
    RectI area = enclosingHalf(roi);
    for (unsigned level = 1; level < levels; ++level, area = enclosingHalf(area)) {
        const RectI bounds = area.intersected(enclosingHalf(finer.bounds));
        PixelBuffer half(bounds, finer.channels, finer.depth);
        Bitmap halfMarks(carriesMarks ? bounds : RectI());
        halvePixels(finer, half.view(), bounds);
        halfMarks.halveFrom(bounds, *finerMarks);
        // `finer` and `finerMarks` still refer to the previous intermediates while the new ones
        // are filled, so the old ones may be replaced only after both halvings, and the pointers
        // must then be set again.
        intermediate = std::move(half);
        intermediateMarks = std::move(halfMarks);
        finer = intermediate.view();
        finerMarks = &intermediateMarks;
    }

    writeInFormatOf(finer, output->pixels(), area, [&](const PixelView& dst) { halvePixels(finer, dst, area); });
    if (carriesMarks) output->_bitmap.halveFrom(area, *finerMarks);
}

// `roi` counts pixels of `fromLevel`, so it goes through canonical coordinates to become an
// enclosing area in pixels of `toLevel`. From level 3 to level 1, upscalePixels() gets a
// difference of 2.
void Image::upscaleMipMap(const RectI& roi, unsigned fromLevel, unsigned toLevel, Image* output) const {
    if (output == this || toLevel > fromLevel || fromLevel > kMaxMipMapLevel) return;
    const WriteAccess write(output);
    const ReadAccess read(this);
    if (!isScalable(pixels())) return;

    RectD canonical;
    roi.toCanonical(fromLevel, getPixelAspectRatio(), _params.getRoD(), &canonical);
    RectI area;
    canonical.toPixelEnclosing(toLevel, getPixelAspectRatio(), &area);
    writeInFormatOf(pixels(), output->pixels(), area,
                    [&](const PixelView& dst) { upscalePixels(pixels(), dst, area, fromLevel - toLevel); });
}

}  // namespace Ombrix
