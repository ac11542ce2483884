#pragma once

#include <atomic>

#include "hostsupport/property/Set.h"

namespace OFX::Host::ImageEffect {

class ClipInstance;

/// An image or a texture as a plug-in sees it. Made with `new`, holding one reference; its last release deletes it.
class ImageBase : public Property::Set {
public:
    ImageBase();
    explicit ImageBase(ClipInstance& clip);
    ImageBase(ClipInstance& clip, double renderScaleX, double renderScaleY, const OfxRectI& bounds, const OfxRectI& rod,
              int rowBytes, const std::string& field, const std::string& uniqueIdentifier);

    /// Copies the clip's depth, components, premultiplication and pixel aspect ratio.
    void getClipBits(ClipInstance& clip);

    /// In pixels.
    OfxRectI getBounds() const { return getRectI(kOfxImagePropBounds); }
    OfxRectI getROD() const { return getRectI(kOfxImagePropRegionOfDefinition); }

    void addReference() { ++_referenceCount; }
    void releaseReference();

private:
    std::atomic<int> _referenceCount{1};
};

class Image : public ImageBase {
public:
    Image();
    explicit Image(ClipInstance& clip);
    Image(ClipInstance& clip, double renderScaleX, double renderScaleY, void* data, const OfxRectI& bounds,
          const OfxRectI& rod, int rowBytes, const std::string& field, const std::string& uniqueIdentifier);

private:
    void addData(void* data);
};

class Texture : public ImageBase {
public:
    Texture();
    explicit Texture(ClipInstance& clip);
    Texture(ClipInstance& clip, double renderScaleX, double renderScaleY, int index, int target, const OfxRectI& bounds,
            const OfxRectI& rod, int rowBytes, const std::string& field, const std::string& uniqueIdentifier);

private:
    void addTexture(int index = -1, int target = -1);
};

}  // namespace OFX::Host::ImageEffect
