#pragma once

#include "engine/base/geometry/ViewIdx.h"
#include "engine/cache/KeyHelper.h"

namespace Ombrix {

/// What an image shows. All planes, depths and mipmap levels of one node state share a key.
class ImageKey final : public KeyHelper {
public:
    ImageKey();

    /// `holder` may be null. The time counts only when `frameVarying` is set.
    ImageKey(const CacheEntryHolder* holder, std::uint64_t nodeHash, bool frameVarying, double time, ViewIdx view,
             double pixelAspectRatio, bool draft, bool fullScaleWithDownscaleInputs);

    std::uint64_t getTreeVersion() const override { return _nodeHash; }
    double getTime() const { return _time; }
    double getPixelAspectRatio() const { return _pixelAspectRatio; }
    ViewIdx getView() const { return _view; }
    bool isDraft() const { return _draft; }
    bool isFrameVarying() const { return _frameVarying; }
    bool isFullScaleWithDownscaleInputs() const { return _fullScaleWithDownscaleInputs; }

    void fillHash(Hash64* hash) const override;

    /// The left-hand key decides whether the time counts.
    bool operator==(const ImageKey& other) const;
    bool operator!=(const ImageKey& other) const { return !(*this == other); }

private:
    std::uint64_t _nodeHash;
    double _time;
    double _pixelAspectRatio;
    ViewIdx _view;
    bool _draft;
    bool _frameVarying;
    bool _fullScaleWithDownscaleInputs;
};

}  // namespace Ombrix
