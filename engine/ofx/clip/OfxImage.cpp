/*
 * Wraps an engine image as the property set a plug-in reads: pixel pointer, row stride, bounds and
 * format strings. The constructor locks the image, fills the properties and, if the preferences
 * ask for it, swaps the locked pixels for a private copy. The destructor takes the wrapper off its
 * action's list before it frees the copy and drops the lock. That list is shared between threads
 * and guarded by its own mutex, while covers() tells whether an earlier request can serve a new
 * one.
 */
#include "engine/ofx/clip/OfxImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/app/AppManager.h"
#include "engine/image/Image.h"
#include "engine/image/PixelDepth.h"

namespace Ombrix {

bool OfxImageRequest::covers(const OfxImageRequest& other) const {
    if (time != other.time || view != other.view || mipMapLevel != other.mipMapLevel || plane != other.plane ||
        textureDepth != other.textureDepth) {
        return false;
    }
    // A request without bounds stands for a region not known here, so it only matches another one
    // without bounds. With bounds, 0 to 100 covers 10 to 50, but not the reverse.
    if (!bounds) return !other.bounds;
    return other.bounds && bounds->contains(*other.bounds);
}

// At most one of the two is set: read for a source image, write for an output.
struct OfxImageCommon::Access {
    std::unique_ptr<Image::ReadAccess> read;
    std::unique_ptr<Image::WriteAccess> write;
};

// `props` is the wrapper's own host base class, already constructed because OfxImage and
// OfxTexture list it before OfxImageCommon. The source's image must not be null.
OfxImageCommon::OfxImageCommon(OFX::Host::ImageEffect::ImageBase& props, Source source)
    : _source(std::move(source)), _access(std::make_unique<Access>()) {
    Image& image = *_source.image;
    const double scale = Image::getScaleFromMipMapLevel(image.getMipMapLevel());
    props.setDoubles(kOfxImageEffectPropRenderScale, {scale, scale});
    const bool isTexture = image.getStorageMode() == eStorageModeTexture;
    if (isTexture) {
        props.setIntProperty(kOfxImageEffectPropOpenGLTextureTarget, static_cast<int>(image.getGLTextureTarget()));
        props.setIntProperty(kOfxImageEffectPropOpenGLTextureIndex, static_cast<int>(image.getGLTextureID()));
    }
    const int pixelBytes = int(getSizeOfForBitDepth(image.getBitDepth())) * _source.nComps;

    // The lock comes first: the image may grow in place until it is held.
    const bool copy = _source.isSrcImage && !isTexture && appPTR && appPTR->isCopyInputImageForPluginRenderEnabled();
    if (_source.isSrcImage) {
        _access->read = std::make_unique<Image::ReadAccess>(&image);
    } else {
        _access->write = std::make_unique<Image::WriteAccess>(&image);
    }
    const RectI imageBounds = image.getBounds();
    const RectI shown = _source.renderWindow.intersected(imageBounds);
    // Without a copy, the data pointer lies inside the full image, so the stride spans the image's
    // whole width, even when fewer columns are shown. At 16 bytes a pixel, an image 100 wide has a
    // stride of 1600; a copy of 20 columns has 320.
    int rowBytes = imageBounds.width() * pixelBytes;
    void* data = nullptr;
    if (copy) {
        const size_t copyRowBytes = static_cast<size_t>(shown.width()) * pixelBytes;
        const size_t size = copyRowBytes * shown.height();
        if (size > 0) {
            _copy = std::malloc(size);
            // The destructor does not run when a constructor throws, but the _access member still
            // releases the lock.
            if (!_copy) throw std::bad_alloc();
            auto* out = static_cast<unsigned char*>(_copy);
            for (int y = shown.y1; y < shown.y2; ++y, out += copyRowBytes) {
                std::memcpy(out, image.pixelAt(shown.x1, y), copyRowBytes);
            }
        }
        data = _copy;
        rowBytes = static_cast<int>(copyRowBytes);
        // The plug-in now reads its own pixels, so the image need not stay locked.
        _access->read.reset();
    } else if (!isTexture && !shown.isNull()) {
        // Textures and empty intersections keep a null data pointer.
        data = image.pixelAt(shown.x1, shown.y1);
    }
    props.setIntProperty(kOfxImagePropRowBytes, rowBytes);
    props.setPointerProperty(kOfxImagePropData, data);
    props.setRect(kOfxImagePropBounds, OfxRectI{shown.x1, shown.y1, shown.x2, shown.y2});

    RectI rod;
    image.getRoD().toPixelEnclosing(image.getMipMapLevel(), image.getPixelAspectRatio(), &rod);
    props.setRect(kOfxImagePropRegionOfDefinition, OfxRectI{rod.x1, rod.y1, rod.x2, rod.y2});
    props.setStringProperty(kOfxImageEffectPropComponents, _source.components);
    props.setStringProperty(kOfxImageEffectPropPixelDepth,
                            OfxClipInstance::ombrixsDepthToOfxDepth(image.getBitDepth()));
    props.setStringProperty(kOfxImageEffectPropPreMultiplication,
                            OfxClipInstance::ombrixsPremultToOfxPremult(image.getPremultiplication()));
    props.setStringProperty(kOfxImagePropField,
                            OfxClipInstance::ombrixsFieldingToOfxFielding(image.getFieldingOrder()));
    // A 64-bit hash takes at most 16 hex digits, plus the terminating zero.
    char identifier[17];
    std::snprintf(identifier, sizeof identifier, "%llx", static_cast<unsigned long long>(image.getHashKey()));
    props.setStringProperty(kOfxImagePropUniqueIdentifier, identifier);
    props.setDoubleProperty(kOfxImagePropPixelAspectRatio, _source.pixelAspectRatio);
    if (_source.transform) {
        // The matrix property exists only on images that carry a transform.
        props.createProperty({kFnOfxPropMatrix2D, OFX::Host::Property::eDouble, 9, "0"});
        props.setDoublePropertyN(kFnOfxPropMatrix2D, _source.transform->m.data(), 9);
    }
}

OfxImageCommon::~OfxImageCommon() {
    if (const auto& data = _source.renderData) {
        // Workers may be searching the same list, so the entry goes under the lock and before
        // anything is freed; otherwise a dangling pointer would stay in it. The constructor does
        // not add the wrapper, hence the check that it was found.
        const std::lock_guard guard(data->lock);
        const auto found = std::find(data->images.begin(), data->images.end(), this);
        if (found != data->images.end()) data->images.erase(found);
    }
    std::free(_copy);
    _access.reset();
}

}  // namespace Ombrix
