/*
 * Ties an image's pixel storage to its parameters and to an optional bitmap of what is rendered.
 * Once memory exists the bitmap is set up; renders then ask it what is left and mark what they do.
 * Growing prepares a larger buffer and bitmap aside, copies the old content in, and either
 * replaces this image's content or yields a new image. Access objects guard pixels and bitmap,
 * while a separate mutex lets the bounds and the region of definition be read without them.
 */
#include "engine/image/Image.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/image/Bands.h"
#include "engine/image/ops/Convert.h"
#include "engine/image/ops/Fill.h"
#include "engine/image/ops/MipMap.h"

namespace Ombrix {
namespace {

RectI grownToCover(RectI bounds, const RectI& wanted) {
    if (!wanted.isNull()) bounds.merge(wanted);
    return bounds;
}

}  // namespace

Image::Image(const ImageKey& key, ImageParams params, CacheAPIPtr cache, bool useBitmap)
    : CacheEntryHelper(key, std::move(params), std::move(cache)), _useBitmap(useBitmap) {}

// Allocates nothing, unlike the two constructors below; allocateMemory has to be called before
// pixels are used.
Image::Image(const ImageKey& key, const ImageParamsPtr& params, CacheAPIPtr cache)
    : Image(key, *params, std::move(cache), true) {}

Image::Image(const ImageKey& key, const ImageParamsPtr& params) : Image(key, *params, nullptr, false) {
    allocateMemory();
}

Image::Image(const ImagePlaneDesc& components, const RectD& rod, const RectI& bounds, unsigned mipMapLevel, double par,
             ImageBitDepthEnum bitdepth, ImagePremultiplicationEnum premult, ImageFieldingOrderEnum fielding,
             bool useBitmap, StorageModeEnum storage, unsigned textureTarget)
    : Image(ImageKey(),
            ImageParams(rod, bounds, par, mipMapLevel, false, components, bitdepth, premult, fielding, storage,
                        textureTarget),
            nullptr, useBitmap) {
    allocateMemory();
}

ImageKey Image::makeKey(const CacheEntryHolder* holder, std::uint64_t nodeHash, bool frameVarying, double time,
                        ViewIdx view, bool draft, bool fullScaleWithDownscaleInputs) {
    // The key takes no bounds, mipmap level or bit depth. Those belong to the parameters, so
    // images that differ only there get equal keys.
    return {holder, nodeHash, frameVarying, time, view, 1., draft, fullScaleWithDownscaleInputs};
}

ImageParamsPtr Image::makeParams(const RectD& rod, double par, unsigned mipMapLevel, bool isRoDProjectFormat,
                                 const ImagePlaneDesc& components, ImageBitDepthEnum bitdepth,
                                 ImagePremultiplicationEnum premult, ImageFieldingOrderEnum fielding,
                                 StorageModeEnum storage, unsigned textureTarget) {
    RectI bounds;
    rod.toPixelEnclosing(mipMapLevel, par, &bounds);
    return makeParams(rod, bounds, par, mipMapLevel, isRoDProjectFormat, components, bitdepth, premult, fielding,
                      storage, textureTarget);
}

ImageParamsPtr Image::makeParams(const RectD& rod, const RectI& bounds, double par, unsigned mipMapLevel,
                                 bool isRoDProjectFormat, const ImagePlaneDesc& components, ImageBitDepthEnum bitdepth,
                                 ImagePremultiplicationEnum premult, ImageFieldingOrderEnum fielding,
                                 StorageModeEnum storage, unsigned textureTarget) {
    return std::make_shared<ImageParams>(rod, bounds, par, mipMapLevel, isRoDProjectFormat, components, bitdepth,
                                         premult, fielding, storage, textureTarget);
}

void Image::onMemoryAllocated(bool restoredFromDisk) {
    // Pixels restored from disk count as rendered in full, new memory as not rendered at all.
    if (_useBitmap) _bitmap = Bitmap(_params.getBounds(), restoredFromDisk ? Bitmap::kRendered : Bitmap::kNotRendered);
}

std::size_t Image::bytesBesideStorage() const {
    // Counts one byte per pixel even while the bitmap stores a single shared row. A 1920x1080
    // image counts 2,073,600 bytes, and the figure does not move when the rows are separated.
    return _bitmap.getBounds().isNull() ? 0 : _bitmap.getBounds().area();
}

RectI Image::getBounds() const {
    // This mutex alone suffices for reading, so the call does not wait for a thread that has write
    // access to the pixels. The methods here that change _params take both locks, access first.
    const std::lock_guard lock(_paramsMutex);
    return _params.getBounds();
}

RectD Image::getRoD() const {
    const std::lock_guard lock(_paramsMutex);
    return _params.getRoD();
}

void Image::setRoD(const RectD& rod) {
    const WriteAccess access(this);
    const std::lock_guard lock(_paramsMutex);
    _params.setRoD(rod);
}

PixelView Image::pixels() {
    // Takes no lock: the caller needs an access object for as long as it uses the view. Without
    // memory the bounds are empty, so there is nothing to iterate over.
    return {data(), data() ? _params.getBounds() : RectI(), getComponentsCount(), getBitDepth()};
}

ConstPixelView Image::pixels() const {
    return const_cast<Image*>(this)->pixels();
}

unsigned char* Image::pixelAt(int x, int y) {
    return pixelAtStatic(x, y, _params.getBounds(), getComponentsCount(),
                         static_cast<int>(getSizeOfForBitDepth(getBitDepth())), data());
}

const unsigned char* Image::pixelAt(int x, int y) const {
    return const_cast<Image*>(this)->pixelAt(x, y);
}

unsigned char* Image::pixelAtStatic(int x, int y, const RectI& bounds, int nComps, int dataSizeOf, unsigned char* buf) {
    if (!buf || !bounds.contains(x, y)) return nullptr;
    // The 64-bit factor comes first so that the whole product is computed in 64 bits. With bounds
    // starting at (10, 20), a width of 100 and four components of 4 bytes, pixel (12, 23) lies at
    // (100 * 3 + 2) * 16 = 4832.
    return buf + (std::int64_t{bounds.width()} * (y - bounds.y1) + (x - bounds.x1)) * nComps * dataSizeOf;
}

void Image::copyIntoLarger(const PixelView& larger, Bitmap& marks, bool clearNewArea, bool markNewArea) const {
    if (getStorageMode() == eStorageModeTexture) throw std::logic_error("A texture image cannot grow.");
    const RectI kept = convertPixels(pixels(), larger, larger.bounds);
    if (clearNewArea) {
        forEachBandAround(larger.bounds, kept, [&](const RectI& band) { clearPixels(larger, band); });
        // The whole area is marked rendered first, and the old marks are copied over the kept part
        // last; in the other order they would be lost. Without clearing, `markNewArea` has no
        // effect and the new area keeps the marks it came with.
        if (markNewArea) marks.markFor(larger.bounds, Bitmap::kRendered);
    }
    marks.copyBitmapPortion(kept, _bitmap);
}

bool Image::ensureBounds(const RectI& newBounds, bool fillWithBlackAndTransparent, bool setBitmapTo1) {
    if (getBounds().contains(newBounds)) return false;

    const WriteAccess access(this);
    // Checked again under write access, because another thread may have grown the image since the
    // first test.
    if (_params.getBounds().contains(newBounds)) return false;
    allocateMemory();
    const RectI merged = grownToCover(_params.getBounds(), newBounds);
    PixelBuffer larger(merged, getComponentsCount(), getBitDepth());
    Bitmap marks(_useBitmap ? merged : RectI());
    // Buffer and marks are completed before anything is replaced, so an exception while copying
    // leaves the old pixels and bounds in place.
    copyIntoLarger(larger.view(), marks, fillWithBlackAndTransparent, setBitmapTo1);

    replaceContents(std::move(larger).takeBlock());
    _bitmap.swap(marks);
    {
        const std::lock_guard lock(_paramsMutex);
        _params.setBounds(merged);
    }
    updateCharge();
    return true;
}

bool Image::copyAndResizeIfNeeded(const RectI& newBounds, bool fillWithBlackAndTransparent, bool setBitmapTo1,
                                  ImagePtr* output) const {
    if (getBounds().contains(newBounds)) return false;

    ImagePtr copy;
    {
        const ReadAccess access(this);
        const auto params = std::make_shared<ImageParams>(_params);
        params->setBounds(grownToCover(_params.getBounds(), newBounds));
        // Without a cache the copy lives in plain memory, whatever storage mode this image has.
        if (!getCacheAPI()) params->getStorageInfo().mode = eStorageModeMemory;
        copy = _useBitmap ? std::make_shared<Image>(getKey(), params, getCacheAPI())
                          : std::make_shared<Image>(getKey(), params);
        copy->allocateMemory();
        copyIntoLarger(copy->pixels(), copy->_bitmap, fillWithBlackAndTransparent, setBitmapTo1);
    }
    *output = std::move(copy);  // May release this image, so its lock goes first.
    return true;
}

void Image::markFor(const RectI& roi, char value) {
    if (!_useBitmap) return;
    const WriteAccess access(this);
    _bitmap.markFor(roi, value);
}

void Image::setBitmapDirtyZone(const RectI& zone) {
    const WriteAccess access(this);
    _bitmap.setDirtyZone(zone);
}

void Image::getRestToRender(const RectI& roi, std::list<RectI>& ret) const {
    getRestToRender_trimap(roi, ret, nullptr);
}

void Image::getRestToRender_trimap(const RectI& roi, std::list<RectI>& ret, bool* isBeingRenderedElsewhere) const {
    // Without a bitmap nothing is reported as left to render, whereas getUnrenderedRuns returns
    // all of `roi`.
    if (!_useBitmap) return;
    const ReadAccess access(this);
    _bitmap.minimalNonMarkedRects_trimap(roi, ret, isBeingRenderedElsewhere);
}

std::vector<RectI> Image::getUnrenderedRuns(const RectI& roi) const {
    if (!_useBitmap) return {roi};
    std::vector<RectI> runs;
    const ReadAccess access(this);
    _bitmap.nonMarkedRuns(roi, runs);
    return runs;
}

std::string Image::getDepthString(ImageBitDepthEnum depth) {
    // Indexed by the distance from eImageBitDepthByte, so the names must follow the order of the
    // enumerators. A depth outside the range gives an empty string.
    constexpr const char* kNames[] = {"8u", "16u", "16f", "32f"};
    return depth >= eImageBitDepthByte && depth <= eImageBitDepthFloat ? kNames[depth - eImageBitDepthByte] : "";
}

std::string Image::getFormatString(const ImagePlaneDesc& components, ImageBitDepthEnum depth) {
    return components.getPlaneLabel() + '.' + components.getChannelsLabel() + getDepthString(depth);
}

bool Image::isBitDepthConversionLossy(ImageBitDepthEnum from, ImageBitDepthEnum to) {
    // Goes by bytes per component alone: 32f to 8u, 4 bytes to 1, counts as lossy, and a change
    // between depths of equal size does not.
    return getSizeOfForBitDepth(to) < getSizeOfForBitDepth(from);
}

double Image::getScaleFromMipMapLevel(unsigned level) {
    return std::exp2(-static_cast<double>(level));
}

unsigned Image::getLevelFromScale(double scale) {
    // Rounds to the nearest level: 0.3 has a log2 of about -1.74, which plus 0.5 floors to -2,
    // hence level 2. Scales above 1 give level 0. A scale of 0 gives an infinite level, capped at
    // kMaxMipMapLevel; a negative one gives NaN, which fails the test and ends at 0.
    const double level = -std::floor(std::log2(scale) + 0.5);
    return level > 0. ? static_cast<unsigned>(std::min<double>(level, kMaxMipMapLevel)) : 0;
}

}  // namespace Ombrix
