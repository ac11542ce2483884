/*
 * Identifies an image by node state, time, view, pixel aspect ratio and two flags; fillHash() and
 * operator== read the same fields and have to change together.
 */
#include "engine/image/ImageKey.h"

namespace Ombrix {

ImageKey::ImageKey() : ImageKey(nullptr, 0, false, 0., ViewIdx(0), 1., false, false) {}

ImageKey::ImageKey(const CacheEntryHolder* holder, std::uint64_t nodeHash, bool frameVarying, double time, ViewIdx view,
                   double pixelAspectRatio, bool draft, bool fullScaleWithDownscaleInputs)
    : KeyHelper(holder),
      _nodeHash(nodeHash),
      _time(time),
      _pixelAspectRatio(pixelAspectRatio),
      _view(view),
      _draft(draft),
      _frameVarying(frameVarying),
      _fullScaleWithDownscaleInputs(fullScaleWithDownscaleInputs) {
    // Stays in the body, where the members are initialised and a virtual call reaches this class's
    // fillHash().
    storeHash();
}

void ImageKey::fillHash(Hash64* hash) const {
    hash->append(_nodeHash);
    // Without frame variation, times 1 and 2 feed the hash the same values, so both find one
    // image.
    if (_frameVarying) hash->append(_time);
    hash->append(_view.value());
    hash->append(_pixelAspectRatio);
    hash->append(_draft);
    hash->append(_fullScaleWithDownscaleInputs);
}

bool ImageKey::operator==(const ImageKey& other) const {
    return _nodeHash == other._nodeHash && (!_frameVarying || _time == other._time) && _view == other._view &&
           _pixelAspectRatio == other._pixelAspectRatio && _draft == other._draft &&
           _fullScaleWithDownscaleInputs == other._fullScaleWithDownscaleInputs;
}

}  // namespace Ombrix
