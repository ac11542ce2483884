#pragma once

#include <string>

#include "engine/base/geometry/ViewIdx.h"
#include "engine/base/gl/TextureRect.h"
#include "engine/base/time/SequenceTime.h"
#include "engine/cache/KeyHelper.h"
#include "engine/image/ImagePlaneDesc.h"

namespace Ombrix {

/// Everything that decides the pixels of one display-ready tile of a viewer.
class FrameKey final : public KeyHelper {
public:
    struct Fields {
        SequenceTime time = 0;
        std::uint64_t treeHash = 0;
        double gain = 1.;
        double gamma = 1.;
        int lut = 0;       ///< A ViewerColorSpaceEnum.
        int bitDepth = 0;  ///< The ImageBitDepthEnum of the texture.
        int channels = 0;  ///< A DisplayChannelsEnum.
        ViewIdx view;
        TextureRect textureRect;
        unsigned mipMapLevel = 0;
        std::string inputName;
        ImagePlaneDesc layer;
        std::string alphaChannelName;
        /// Gain, gamma and colour space are applied when such a texture is drawn, so they do not count.
        bool floatTexture = false;
        bool draftMode = false;
    };

    /// `holder` may be null.
    FrameKey(const CacheEntryHolder* holder, Fields fields);

    const Fields& fields() const { return _fields; }
    SequenceTime getTime() const { return _fields.time; }
    const TextureRect& getTexRect() const { return _fields.textureRect; }
    std::uint64_t getTreeVersion() const override { return _fields.treeHash; }

    void fillHash(Hash64* hash) const override;

    bool operator==(const FrameKey& other) const;
    bool operator!=(const FrameKey& other) const { return !(*this == other); }

private:
    Fields _fields;
};

}  // namespace Ombrix
