/*
 * Presents pixels or an OpenGL texture to a plug-in as a set of properties. A chain of
 * constructors fills it in stages: a shared template, then values taken from a clip, then scale
 * and geometry, and last the pixel pointer or texture numbers, which the derived class adds. The
 * object counts its references and deletes itself on the last release.
 */
#include "hostsupport/effect/Image.h"

#include "hostsupport/effect/Clip.h"

namespace OFX::Host::ImageEffect {
namespace {

using Property::eDouble, Property::eInt, Property::ePointer, Property::eString;

// Built once and copied into each image. It holds only what images and textures share; the data
// pointer and the texture properties are left out so that neither kind shows those of the other.
const Property::Set& imageProperties() {
    static const Property::Set properties = {
        {kOfxPropType, eString, 1, kOfxTypeImage},
        {kOfxImageEffectPropPixelDepth, eString, 1, kOfxBitDepthNone},
        {kOfxImageEffectPropComponents, eString, 1, kOfxImageComponentNone},
        {kOfxImageEffectPropPreMultiplication, eString, 1, kOfxImageOpaque},
        {kOfxImageEffectPropRenderScale, eDouble, 2, "1"},
        {kOfxImagePropPixelAspectRatio, eDouble, 1, "1"},
        {kOfxImagePropBounds, eInt, 4},
        {kOfxImagePropRegionOfDefinition, eInt, 4},
        {kOfxImagePropRowBytes, eInt, 1},
        {kOfxImagePropField, eString, 1},
        {kOfxImagePropUniqueIdentifier, eString, 1},
    };
    return properties;
}

}  // namespace

ImageBase::ImageBase() : Set(imageProperties()) {}

ImageBase::ImageBase(ClipInstance& clip) : ImageBase() {
    getClipBits(clip);
}

// Delegating first puts the clip's values in place; the rest comes from the arguments, since the
// clip is not asked for them.
ImageBase::ImageBase(ClipInstance& clip, double renderScaleX, double renderScaleY, const OfxRectI& bounds,
                     const OfxRectI& rod, int rowBytes, const std::string& field, const std::string& uniqueIdentifier)
    : ImageBase(clip) {
    setDoubles(kOfxImageEffectPropRenderScale, {renderScaleX, renderScaleY});
    setRect(kOfxImagePropBounds, bounds);
    setRect(kOfxImagePropRegionOfDefinition, rod);
    setIntProperty(kOfxImagePropRowBytes, rowBytes);
    setStringProperty(kOfxImagePropField, field);
    setStringProperty(kOfxImagePropUniqueIdentifier, uniqueIdentifier);
}

// Takes a snapshot: preferences set on the clip later do not reach an image that already exists,
// unless this is called again.
void ImageBase::getClipBits(ClipInstance& clip) {
    const Set& source = clip.getProps();
    for (const char* name :
         {kOfxImageEffectPropPixelDepth, kOfxImageEffectPropComponents, kOfxImageEffectPropPreMultiplication}) {
        setStringProperty(name, source.getStringProperty(name));
    }
    setDoubleProperty(kOfxImagePropPixelAspectRatio, source.getDoubleProperty(kOfxImagePropPixelAspectRatio));
}

void ImageBase::releaseReference() {
    // The test uses the result of the atomic decrement, so when two threads release the last two
    // references, one gets 1 and the other 0, and just one deletes. The caller must not touch the
    // object after giving up its reference.
    if (--_referenceCount == 0) delete this;
}

Image::Image() {
    addData(nullptr);
}

Image::Image(ClipInstance& clip) : ImageBase(clip) {
    addData(nullptr);
}

Image::Image(ClipInstance& clip, double renderScaleX, double renderScaleY, void* data, const OfxRectI& bounds,
             const OfxRectI& rod, int rowBytes, const std::string& field, const std::string& uniqueIdentifier)
    : ImageBase(clip, renderScaleX, renderScaleY, bounds, rod, rowBytes, field, uniqueIdentifier) {
    addData(data);
}

// Stores the pointer alone. Image has no code that frees the pixels, so they must outlive its use
// and be released by whoever supplied them.
void Image::addData(void* data) {
    createProperty({kOfxImagePropData, ePointer, 1});
    setPointerProperty(kOfxImagePropData, data);
}

Texture::Texture() {
    addTexture();
}

Texture::Texture(ClipInstance& clip) : ImageBase(clip) {
    addTexture();
}

Texture::Texture(ClipInstance& clip, double renderScaleX, double renderScaleY, int index, int target,
                 const OfxRectI& bounds, const OfxRectI& rod, int rowBytes, const std::string& field,
                 const std::string& uniqueIdentifier)
    : ImageBase(clip, renderScaleX, renderScaleY, bounds, rod, rowBytes, field, uniqueIdentifier) {
    addTexture(index, target);
}

// Without arguments both numbers are -1, which marks a texture that has not been assigned yet.
void Texture::addTexture(int index, int target) {
    addProperties({{kOfxImageEffectPropOpenGLTextureIndex, eInt, 1, "-1"},
                   {kOfxImageEffectPropOpenGLTextureTarget, eInt, 1, "-1"}});
    setIntProperty(kOfxImageEffectPropOpenGLTextureIndex, index);
    setIntProperty(kOfxImageEffectPropOpenGLTextureTarget, target);
}

}  // namespace OFX::Host::ImageEffect
