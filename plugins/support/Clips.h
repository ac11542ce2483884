// Clips and the images fetched from them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ofx/Core.h"
#include "plugins/support/Properties.h"

namespace fx {

/// A clip being described.
class ClipDescriptor {
public:
    explicit ClipDescriptor(const PropertySet& properties) : props_(properties) {}
    const PropertySet& properties() const { return props_; }

    ClipDescriptor& label(const std::string& text);
    /// kOfxImageComponentRGBA and the like.
    ClipDescriptor& components(const std::vector<std::string>& components);
    ClipDescriptor& optional(bool on);
    ClipDescriptor& isMask(bool on);
    ClipDescriptor& supportsTiles(bool on);
    ClipDescriptor& temporalAccess(bool on);
    /// "FnOfxImageEffectCanTransform": the host may hand over a transform instead of applying it.
    ClipDescriptor& canTransform(bool on);

private:
    PropertySet props_;
};

/// Pixels of one image, in rows from bottom to top. `bounds` are in pixels at the image's render scale.
class Image {
public:
    explicit Image(OfxPropertySetHandle handle);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    const PropertySet& properties() const { return props_; }
    const OfxRectI& bounds() const { return bounds_; }
    const OfxRectI& regionOfDefinition() const { return rod_; }
    /// May be negative: rows then go down in memory.
    long rowBytes() const { return rowBytes_; }
    int componentCount() const { return componentCount_; }
    /// 1, 2 (short or half) or 4.
    int bytesPerComponent() const { return bytesPerComponent_; }
    const std::string& pixelDepth() const { return depth_; }
    const std::string& components() const { return components_; }
    const std::string& premultiplication() const { return premult_; }
    OfxPointD renderScale() const { return scale_; }
    double pixelAspectRatio() const { return par_; }
    void* data() const { return data_; }

    /// The first component of pixel (x, y), or null outside the bounds.
    void* pixelAddress(int x, int y) const {
        if (x < bounds_.x1 || x >= bounds_.x2 || y < bounds_.y1 || y >= bounds_.y2) return nullptr;
        return static_cast<char*>(data_) + (y - bounds_.y1) * rowBytes_ +
               long(x - bounds_.x1) * componentCount_ * bytesPerComponent_;
    }
    /// The first pixel of row y, at x = bounds().x1; the caller checks y.
    template <class T>
    T* row(int y) const {
        return reinterpret_cast<T*>(static_cast<char*>(data_) + (y - bounds_.y1) * rowBytes_);
    }
    /// The 2D transform (nine doubles by rows) the host attached, if any: it maps this image's pixel coordinates
    /// to those of the clip at the same render scale.
    bool transform(double matrix[9]) const;

private:
    PropertySet props_;
    OfxRectI bounds_{0, 0, 0, 0};
    OfxRectI rod_{0, 0, 0, 0};
    long rowBytes_ = 0;
    int componentCount_ = 0;
    int bytesPerComponent_ = 0;
    std::string depth_, components_, premult_;
    OfxPointD scale_{1, 1};
    double par_ = 1;
    void* data_ = nullptr;
};

/// A clip of an instance. The accessors read the host's properties each time; any thread.
class Clip {
public:
    Clip() = default;
    Clip(const std::string& name, OfxImageClipHandle handle, const PropertySet& properties)
        : name_(name), handle_(handle), props_(properties) {}
    explicit operator bool() const { return handle_ != nullptr; }
    const std::string& name() const { return name_; }
    OfxImageClipHandle handle() const { return handle_; }
    const PropertySet& properties() const { return props_; }

    bool connected() const;
    std::string pixelDepth() const;
    std::string components() const;
    std::string premultiplication() const;
    double pixelAspectRatio() const;
    double frameRate() const;
    OfxRangeD frameRange() const;
    /// The format rectangle in pixels at scale 1, or an empty one when the host gives none.
    OfxRectI format() const;
    /// In canonical coordinates.
    OfxRectD regionOfDefinition(double time) const;
    /// Null when the host has no image there (an unconnected clip, a failed render upstream).
    std::unique_ptr<Image> fetchImage(double time, const OfxRectD* region = nullptr) const;
    /// The image of one plane (kFnOfxImagePlaneColour, or a plane the effect listed in its clip components).
    /// Null when the host has none, or serves no plane suite.
    std::unique_ptr<Image> fetchImagePlane(double time, int view, const std::string& plane,
                                           const OfxRectD* region = nullptr) const;

private:
    std::string name_;
    OfxImageClipHandle handle_ = nullptr;
    PropertySet props_;
};

}  // namespace fx
