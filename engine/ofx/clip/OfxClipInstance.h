#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/image/ImagePlaneDesc.h"
#include "hostsupport/effect/Clip.h"

namespace Ombrix {

class OfxEffectInstance;
class OfxImageCommon;
class OfxImageEffectInstance;

/// A clip of a plug-in's instance: it answers the plug-in's questions about the stream from the node graph, and
/// lends it engine images. Answers that depend on the action in progress are kept for each thread.
class OfxClipInstance : public OFX::Host::ImageEffect::ClipInstance {
public:
    /// The images handed out during one action of one thread, and the plane that the action asks of the clip.
    /// Workers of the multi-thread suite share it with the action's thread, hence the lock.
    struct RenderActionData {
        std::mutex lock;
        std::vector<OfxImageCommon*> images;
        ImagePlaneDesc plane;
    };
    using RenderActionDataPtr = std::shared_ptr<RenderActionData>;

    /// What each thread is doing with the clip: one entry for each action in progress, innermost last.
    struct ClipTLSData {
        std::vector<ViewIdx> views;
        std::vector<unsigned> mipMapLevels;
        std::vector<RenderActionDataPtr> renderData;
        std::vector<std::string> planesPresent;
        std::string unmappedComponents;

        /// The workers of the multi-thread suite see their spawner's action.
        static constexpr bool kInheritedByWorkers = true;
        /// No action in progress; the strings are only buffers for the answer of one call.
        bool idle() const { return views.empty() && mipMapLevels.empty() && renderData.empty(); }
    };

    OfxClipInstance(const std::shared_ptr<OfxEffectInstance>& effect, OfxImageEffectInstance* instance,
                    OFX::Host::ImageEffect::ClipDescriptor* descriptor);
    ~OfxClipInstance() override;

    /// -1 for the output.
    int getInputNb() const;
    bool getIsOptional() const { return _optional; }
    bool getIsMask() const { return _mask; }

    void setSecret() override;
    void setLabel() override;
    void setHint() override;

    // The stream, as the plug-in reads it. Any thread.

    const std::string& getUnmappedBitDepth() const override;
    const std::string& getUnmappedComponents() const override;
    const std::string& getPremult() const override;
    OfxRectI getFormat() const override;
    double getAspectRatio() const override { return _aspectRatio; }
    void setAspectRatio(double par) { _aspectRatio = par; }
    double getFrameRate() const override;
    void getFrameRange(double& first, double& last) const override;
    const std::string& getFieldOrder() const override;
    bool getConnected() const override;
    double getUnmappedFrameRate() const override;
    void getUnmappedFrameRange(double& first, double& last) const override;
    bool getContinuousSamples() const override;
    int getDimension(const std::string& name) const override;
    const std::vector<std::string>& getComponentsPresent() const override;
    OfxRectD getRegionOfDefinition(OfxTime time) const override;
    OfxRectD getRegionOfDefinition(OfxTime time, int view) const override;
    const std::string& findSupportedComp(const std::string& components) const override;
    /// The view comes from the thread's action.
    void setActionView(int /*view*/) override {}

    // Images. They hold one reference for the caller; null when there is none to give.

    OFX::Host::ImageEffect::Image* getImage(OfxTime time, const OfxRectD* bounds) override;
    OFX::Host::ImageEffect::Image* getImagePlane(OfxTime time, int view, const std::string& plane,
                                                 const OfxRectD* bounds) override;
    OFX::Host::ImageEffect::Image* getStereoscopicImage(OfxTime time, int view, const OfxRectD* bounds) override;
    /// Throws std::runtime_error for a format that is not a bit depth.
    OFX::Host::ImageEffect::Texture* loadTexture(OfxTime time, const char* format, const OfxRectD* bounds) override;

    // The graph around the clip.

    /// The effect of the node that runs the plug-in, or the Read or Write node that embeds it. Null once it is gone.
    EffectInstancePtr getEffectHolder() const;
    /// The effect whose output the clip shows; null for an unconnected input.
    EffectInstancePtr getAssociatedNode() const;

    // What the calling thread is doing. The effect brackets each action with these.

    void setClipTLS(ViewIdx view, unsigned mipMapLevel, const ImagePlaneDesc& plane);
    void invalidateClipTLS();
    /// Null when no action is in progress on this thread.
    RenderActionDataPtr getRenderActionData() const;

    // The engine's values as OpenFX strings, and back.

    static const std::string& ombrixsDepthToOfxDepth(ImageBitDepthEnum depth);
    /// Unknown strings give eImageBitDepthNone, or throw std::runtime_error when asked to.
    static ImageBitDepthEnum ofxDepthToOmbrixDepth(const std::string& depth, bool throwOnFailure = false);
    static const std::string& ombrixsPremultToOfxPremult(ImagePremultiplicationEnum premult);
    /// Unknown strings give premultiplied.
    static ImagePremultiplicationEnum ofxPremultToOmbrixPremult(const std::string& premult);
    static const std::string& ombrixsFieldingToOfxFielding(ImageFieldingOrderEnum fielding);
    /// Throws std::invalid_argument for an unknown string.
    static ImageFieldingOrderEnum ofxFieldingToOmbrixFielding(const std::string& fielding);

private:
    struct Private;

    OfxRectD regionOfDefinition(OfxTime time, ViewIdx view, unsigned mipMapLevel,
                                const EffectInstancePtr& associated) const;
    /// Fills exactly one of `image` and `texture`.
    bool getImagePlaneInternal(OfxTime time, ViewSpec view, const OfxRectD* bounds, const std::string* plane,
                               const ImageBitDepthEnum* textureDepth, OFX::Host::ImageEffect::Image** image,
                               OFX::Host::ImageEffect::Texture** texture);
    bool getInputImageInternal(OfxTime time, ViewSpec view, const OfxRectD* bounds, const std::string* plane,
                               const ImageBitDepthEnum* textureDepth, OFX::Host::ImageEffect::Image** image,
                               OFX::Host::ImageEffect::Texture** texture);
    bool getOutputImageInternal(const std::string* plane, OFX::Host::ImageEffect::Image** image,
                                OFX::Host::ImageEffect::Texture** texture);
    ClipTLSData& threadData() const;
    std::shared_ptr<ClipTLSData> existingThreadData() const;

    const std::unique_ptr<Private> _imp;
    double _aspectRatio = 1.;
    const bool _optional;
    const bool _mask;
};

}  // namespace Ombrix
