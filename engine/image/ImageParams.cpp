/*
 * Describes an image's storage and pixel format, and decides by operator== whether an existing
 * image can serve a request.
 */
#include "engine/image/ImageParams.h"

#include "engine/image/PixelDepth.h"

namespace Ombrix {

ImageParams::ImageParams(const RectD& rod, const RectI& bounds, double par, unsigned mipMapLevel,
                         bool isRoDProjectFormat, ImagePlaneDesc components, ImageBitDepthEnum bitdepth,
                         ImagePremultiplicationEnum premult, ImageFieldingOrderEnum fielding, StorageModeEnum storage,
                         unsigned textureTarget)
    : NonKeyParams({bounds, getSizeOfForBitDepth(bitdepth), components.getChannels().size(), storage, textureTarget}),
      _rod(rod),
      _par(par),
      _components(std::move(components)),
      _bitdepth(bitdepth),
      _fielding(fielding),
      _premult(premult),
      _mipMapLevel(mipMapLevel),
      _isRoDProjectFormat(isRoDProjectFormat) {}

// Bounds are left out because an image can grow: one that matches but is too small can still be
// extended.
bool ImageParams::operator==(const ImageParams& other) const {
    return hasSameKindOfStorage(other) && _rod == other._rod && _components == other._components &&
           _bitdepth == other._bitdepth && _fielding == other._fielding && _premult == other._premult &&
           _mipMapLevel == other._mipMapLevel;
}

}  // namespace Ombrix
