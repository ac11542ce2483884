#pragma once

#include <memory>

#include "engine/base/geometry/RectD.h"
#include "engine/cache/NonKeyParams.h"
#include "engine/image/ImagePlaneDesc.h"

namespace Ombrix {

/// All that is needed to allocate an image and to interpret its pixels.
class ImageParams final : public NonKeyParams {
public:
    ImageParams() = default;

    /// `rod` is canonical; `bounds` are pixels at `mipMapLevel`.
    ImageParams(const RectD& rod, const RectI& bounds, double par, unsigned mipMapLevel, bool isRoDProjectFormat,
                ImagePlaneDesc components, ImageBitDepthEnum bitdepth, ImagePremultiplicationEnum premult,
                ImageFieldingOrderEnum fielding, StorageModeEnum storage = eStorageModeMemory,
                unsigned textureTarget = kDefaultTextureTarget);

    const RectD& getRoD() const { return _rod; }
    void setRoD(const RectD& rod) { _rod = rod; }
    const RectI& getBounds() const { return getStorageInfo().bounds; }
    void setBounds(const RectI& bounds) { getStorageInfo().bounds = bounds; }
    unsigned getMipMapLevel() const { return _mipMapLevel; }
    void setMipMapLevel(unsigned level) { _mipMapLevel = level; }

    double getPixelAspectRatio() const { return _par; }
    const ImagePlaneDesc& getComponents() const { return _components; }
    ImageBitDepthEnum getBitDepth() const { return _bitdepth; }
    ImageFieldingOrderEnum getFieldingOrder() const { return _fielding; }
    ImagePremultiplicationEnum getPremultiplication() const { return _premult; }
    bool isRodProjectFormat() const { return _isRoDProjectFormat; }

    /// Whether one image can serve both. Bounds, pixel aspect ratio and the project-format flag do not count.
    bool operator==(const ImageParams& other) const;
    bool operator!=(const ImageParams& other) const { return !(*this == other); }

private:
    RectD _rod;
    double _par = 1.;
    ImagePlaneDesc _components;
    ImageBitDepthEnum _bitdepth = eImageBitDepthNone;
    ImageFieldingOrderEnum _fielding = eImageFieldingOrderNone;
    ImagePremultiplicationEnum _premult = eImagePremultiplicationPremultiplied;
    unsigned _mipMapLevel = 0;
    bool _isRoDProjectFormat = false;
};

using ImageParamsPtr = std::shared_ptr<ImageParams>;

}  // namespace Ombrix
