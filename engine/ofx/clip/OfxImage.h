#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/RectI.h"
#include "engine/base/geometry/Transform.h"
#include "engine/ofx/clip/OfxClipInstance.h"
#include "hostsupport/effect/Image.h"

namespace Ombrix {

/// What a plug-in asked for when it got an image, so that the same request in the same action gets it again.
struct OfxImageRequest {
    double time = 0.;
    int view = 0;
    unsigned mipMapLevel = 0;
    std::string plane;
    ImageBitDepthEnum textureDepth = eImageBitDepthNone;
    /// Canonical; none for the whole region of interest.
    std::optional<RectD> bounds;

    /// Whether an image got for this request answers `other` too.
    bool covers(const OfxImageRequest& other) const;
};

/// An engine image lent to a plug-in: no pixel is copied unless the preferences ask for it. The image stays locked,
/// for reading or, for the output, for writing, for as long as the plug-in holds the wrapper.
class OfxImageCommon {
public:
    struct Source {
        OfxClipInstance::RenderActionDataPtr renderData;
        ImagePtr image;
        bool isSrcImage = true;
        /// Pixels at the image's level.
        RectI renderWindow;
        std::shared_ptr<Transform::Matrix3x3> transform;
        std::string components;
        int nComps = 0;
        double pixelAspectRatio = 1.;
        OfxImageRequest request;
    };

    OfxImageCommon(OFX::Host::ImageEffect::ImageBase& ofxImage, Source source);
    virtual ~OfxImageCommon();
    OfxImageCommon(const OfxImageCommon&) = delete;
    OfxImageCommon& operator=(const OfxImageCommon&) = delete;

    const ImagePtr& getInternalImage() const { return _source.image; }
    const std::string& getComponentsString() const { return _source.components; }
    const OfxImageRequest& request() const { return _source.request; }
    virtual OFX::Host::ImageEffect::ImageBase& ofxImage() = 0;

private:
    struct Access;

    Source _source;
    std::unique_ptr<Access> _access;
    void* _copy = nullptr;
};

class OfxImage final : public OFX::Host::ImageEffect::Image, public OfxImageCommon {
public:
    explicit OfxImage(Source source) : Image(), OfxImageCommon(*this, std::move(source)) {}
    OFX::Host::ImageEffect::ImageBase& ofxImage() override { return *this; }
};

class OfxTexture final : public OFX::Host::ImageEffect::Texture, public OfxImageCommon {
public:
    explicit OfxTexture(Source source) : Texture(), OfxImageCommon(*this, std::move(source)) {}
    OFX::Host::ImageEffect::ImageBase& ofxImage() override { return *this; }
};

}  // namespace Ombrix
