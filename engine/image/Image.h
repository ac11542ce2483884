#pragma once

#include <bitset>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/cache/CacheEntry.h"
#include "engine/image/Bitmap.h"
#include "engine/image/BufferableObject.h"
#include "engine/image/ImageKey.h"
#include "engine/image/ImageParams.h"
#include "engine/image/ops/PixelView.h"

namespace Ombrix {

struct ConversionOptions;
struct ImageSource;

/// A rectangle of pixels of one plane, depth and mipmap level, in memory, in a cache file or in a texture.
///
/// Any thread may call any operation. Each takes the destination's write lock, then the sources' read locks; a
/// thread that holds a WriteAccess may call everything, one that holds a ReadAccess only what does not write.
/// Rectangles are in pixels at the image's level, and are clipped to every image involved. Half-float images can
/// only be cleared and pasted, into any depth or storage. An operation on a texture needs `glContext` to be current, and throws
/// std::runtime_error when it is null.
class Image final : public CacheEntryHelper<ImageKey, ImageParams>, public BufferableObject {
public:
    /// A cache's image, with a bitmap. It has no pixels until allocateMemory().
    Image(const ImageKey& key, const ImageParamsPtr& params, CacheAPIPtr cache);

    /// Standalone images, allocated at once with unspecified contents. They throw std::bad_alloc.
    Image(const ImageKey& key, const ImageParamsPtr& params);
    Image(const ImagePlaneDesc& components, const RectD& rod, const RectI& bounds, unsigned mipMapLevel, double par,
          ImageBitDepthEnum bitdepth, ImagePremultiplicationEnum premult, ImageFieldingOrderEnum fielding,
          bool useBitmap = false, StorageModeEnum storage = eStorageModeMemory,
          unsigned textureTarget = kDefaultTextureTarget);

    static ImageKey makeKey(const CacheEntryHolder* holder, std::uint64_t nodeHash, bool frameVarying, double time,
                            ViewIdx view, bool draft, bool fullScaleWithDownscaleInputs);

    /// With bounds that enclose `rod`.
    static ImageParamsPtr makeParams(const RectD& rod, double par, unsigned mipMapLevel, bool isRoDProjectFormat,
                                     const ImagePlaneDesc& components, ImageBitDepthEnum bitdepth,
                                     ImagePremultiplicationEnum premult, ImageFieldingOrderEnum fielding,
                                     StorageModeEnum storage = eStorageModeMemory,
                                     unsigned textureTarget = kDefaultTextureTarget);
    static ImageParamsPtr makeParams(const RectD& rod, const RectI& bounds, double par, unsigned mipMapLevel,
                                     bool isRoDProjectFormat, const ImagePlaneDesc& components,
                                     ImageBitDepthEnum bitdepth, ImagePremultiplicationEnum premult,
                                     ImageFieldingOrderEnum fielding, StorageModeEnum storage = eStorageModeMemory,
                                     unsigned textureTarget = kDefaultTextureTarget);

    // Description. None of these waits for the image's lock; the bounds stay put only while it is held.

    RectI getBounds() const;
    RectD getRoD() const;
    /// Samples per row.
    int getRowElements() const { return getBounds().width() * getComponentsCount(); }
    const ImagePlaneDesc& getComponents() const { return _params.getComponents(); }
    int getComponentsCount() const { return getComponents().getNumComponents(); }
    ImageBitDepthEnum getBitDepth() const { return _params.getBitDepth(); }
    unsigned getMipMapLevel() const { return _params.getMipMapLevel(); }
    double getScale() const { return getScaleFromMipMapLevel(getMipMapLevel()); }
    double getPixelAspectRatio() const { return _params.getPixelAspectRatio(); }
    ImagePremultiplicationEnum getPremultiplication() const { return _params.getPremultiplication(); }
    ImageFieldingOrderEnum getFieldingOrder() const { return _params.getFieldingOrder(); }
    /// The storage that was asked for; getResidence() tells what is held.
    StorageModeEnum getStorageMode() const { return _params.getStorageInfo().mode; }
    /// 0 unless the image is a texture.
    unsigned getGLTextureID() const;
    unsigned getGLTextureTarget() const;
    bool usesBitMap() const { return _useBitmap; }
    /// The storage plus one byte per bitmap cell.
    std::size_t getSizeWithBitmap() const { return getSize(); }
    std::size_t getSizeInBytes() const override { return getSize(); }

    // Pixel access. Addresses are valid while the image's lock is held.

    /// Null outside the bounds, before allocation and for a texture. Takes no lock.
    unsigned char* pixelAt(int x, int y);
    const unsigned char* pixelAt(int x, int y) const;
    static unsigned char* pixelAtStatic(int x, int y, const RectI& bounds, int nComps, int dataSizeOf,
                                        unsigned char* buf);

    /// All the pixels, for the kernels of engine/image/ops; empty where pixelAt() gives null. Takes no lock.
    PixelView pixels();
    ConstPixelView pixels() const;

    /// Holds the read lock of an image, which may be null and must outlive the access.
    class ReadAccess {
    public:
        explicit ReadAccess(const Image* image) : _image(image) {
            if (image) _lock = std::shared_lock(image->entryLock());
        }
        const unsigned char* pixelAt(int x, int y) const { return _image ? _image->pixelAt(x, y) : nullptr; }

    private:
        const Image* _image;
        std::shared_lock<EntryLock> _lock;
    };

    /// Holds the write lock of an image, which may be null and must outlive the access.
    class WriteAccess {
    public:
        explicit WriteAccess(Image* image) : _image(image) {
            if (image) _lock = std::unique_lock(image->entryLock());
        }
        unsigned char* pixelAt(int x, int y) const { return _image ? _image->pixelAt(x, y) : nullptr; }

    private:
        Image* _image;
        std::unique_lock<EntryLock> _lock;
    };

    // Geometry.

    void setRoD(const RectD& rod);

    /// Grows the image in place so that it covers `newBounds`, keeping pixels and marks; false when it already
    /// does. The new area is cleared on request, and then marked rendered on request. Not for textures.
    bool ensureBounds(const RectI& newBounds, bool fillWithBlackAndTransparent = false, bool setBitmapTo1 = false);

    /// The same, into a new image. The copy of a cache's image is counted by that cache, but is found there only
    /// after Cache::replaceEntry().
    bool copyAndResizeIfNeeded(const RectI& newBounds, bool fillWithBlackAndTransparent, bool setBitmapTo1,
                               ImagePtr* output) const;

    // Render marks (see Bitmap). Without a bitmap, marking does nothing and the queries leave their results alone.

    void markForRendered(const RectI& roi) { markFor(roi, Bitmap::kRendered); }
    void markForRendering(const RectI& roi) { markFor(roi, Bitmap::kBeingRendered); }
    void clearBitmap(const RectI& roi) { markFor(roi, Bitmap::kNotRendered); }
    void setBitmapDirtyZone(const RectI& zone);

    /// Appends rectangles that cover what is not rendered in `roi`, including what is being rendered.
    void getRestToRender(const RectI& roi, std::list<RectI>& ret) const;
    /// The same without what is being rendered, which sets the flag.
    void getRestToRender_trimap(const RectI& roi, std::list<RectI>& ret, bool* isBeingRenderedElsewhere) const;

    /// Exactly what is not rendered in `roi` (see Bitmap::nonMarkedRuns); `roi` itself without a bitmap.
    std::vector<RectI> getUnrenderedRuns(const RectI& roi) const;

    /// Hold the image's lock.
    const Bitmap& getBitmap() const { return _bitmap; }

    // Pixel operations. `copyBitmap` carries the marks along when both images have a bitmap.

    /// A one-channel image takes `a`. Integer samples are clamped and truncated.
    void fill(const RectI& roi, float r, float g, float b, float a, const OSGLContextPtr& glContext = {});
    void fillZero(const RectI& roi, const OSGLContextPtr& glContext = {});
    void fillBoundsZero(const OSGLContextPtr& glContext = {});

    /// Copies pixels at the same coordinates, between any storages; another depth or layout is converted.
    /// Marks do not travel to or from a texture.
    void pasteFrom(const Image& src, const RectI& srcRoi, bool copyBitmap = true, const OSGLContextPtr& glContext = {});

    /// Only four-channel images in memory change.
    void premultImage(const RectI& roi);
    void unpremultImage(const RectI& roi);

    /// Replaces the NaNs of a float image in memory by 1, and tells whether there was one.
    bool checkForNaNs(const RectI& roi);

    /// Converts depth, layout and colour space into another image; both are in memory. `channelForAlpha` fills a
    /// one-channel destination (-1 for the source's alpha). `requiresUnpremult` acts from four channels to three,
    /// and only with a colour space that is not linear. An alpha that the source lacks becomes 1.
    void convertToFormat(const RectI& roi, ViewerColorSpaceEnum srcColorSpace, ViewerColorSpaceEnum dstColorSpace,
                         int channelForAlpha, bool copyBitmap, bool requiresUnpremult, Image* dstImg) const;
    /// The same, but an alpha that the source lacks becomes 0.
    void convertToFormatAlpha0(const RectI& roi, ViewerColorSpaceEnum srcColorSpace, ViewerColorSpaceEnum dstColorSpace,
                               int channelForAlpha, bool copyBitmap, bool requiresUnpremult, Image* dstImg) const;

    /// Writes the smallest rectangle at `toLevel` that encloses `roi`, by repeated halving. In memory only.
    void downscaleMipMap(const RectD& rod, const RectI& roi, unsigned fromLevel, unsigned toLevel, bool copyBitmap,
                         Image* output) const;
    /// The same by `levels` levels.
    void buildMipMapLevel(const RectI& roi, unsigned levels, bool copyBitmap, Image* output) const;
    /// Replicates each pixel of `roi`, inside the region of definition, over a block. In memory only.
    void upscaleMipMap(const RectI& roi, unsigned fromLevel, unsigned toLevel, Image* output) const;

    /// Blends this image back towards `originalImg`, keeping `mix` of it, times the first channel of `maskImg`
    /// when `masked`. Both images count as 0 outside their bounds; without an original nothing changes.
    void applyMaskMix(const RectI& roi, const Image* maskImg, const Image* originalImg, bool masked, bool maskInvert,
                      float mix, const OSGLContextPtr& glContext = {});

    /// Whether some channel of this image is not among `processChannels` (bit 0 R to bit 3 A).
    bool canCallCopyUnProcessedChannels(std::bitset<4> processChannels) const;

    /// Fills those channels from `originalImage`, or with 0 where there is none. Nothing happens for an original
    /// of another level. Values move unchanged, whatever the premultiplication arguments say.
    void copyUnProcessedChannels(const RectI& roi, ImagePremultiplicationEnum outputPremult,
                                 ImagePremultiplicationEnum originalPremult, std::bitset<4> processChannels,
                                 const ImagePtr& originalImage, bool ignorePremult,
                                 const OSGLContextPtr& glContext = {});

    /// Draws `roi` into the bound framebuffer; both it and the texture coordinates are relative to `srcBounds`.
    static void applyTextureMapping(const RectI& srcBounds, const RectI& roi);

    // Depths and levels.

    template <typename Src, typename Dst>
    static Dst convertPixelDepth(Src value) {
        return convertSample<Src, Dst>(value);
    }

    /// "8u", "16u", "16f", "32f" or nothing.
    static std::string getDepthString(ImageBitDepthEnum depth);
    /// Such as "Color.RGBA32f".
    static std::string getFormatString(const ImagePlaneDesc& components, ImageBitDepthEnum depth);
    static bool isBitDepthConversionLossy(ImageBitDepthEnum from, ImageBitDepthEnum to);

    static double getScaleFromMipMapLevel(unsigned level);
    /// The nearest level; 0 for a scale above 1.
    static unsigned getLevelFromScale(double scale);

private:
    Image(const ImageKey& key, ImageParams params, CacheAPIPtr cache, bool useBitmap);

    void onMemoryAllocated(bool restoredFromDisk) override;
    std::size_t bytesBesideStorage() const override;
    bool isComplete() const override { return _bitmap.isFullyRendered(); }

    void markFor(const RectI& roi, char value);
    void convertToFormatCommon(const RectI& roi, const ConversionOptions& options, bool copyBitmap,
                               Image* dstImg) const;
    void copyIntoLarger(const PixelView& larger, Bitmap& marks, bool clearNewArea, bool markNewArea) const;
    static ImageSource sourceOf(const Image* image);

    const bool _useBitmap;
    Bitmap _bitmap;
};

}  // namespace Ombrix
