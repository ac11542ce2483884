// The clip-preferences action, proposed from the node's metadata and read back into it.

#include <QScopeGuard>
#include <cmath>
#include <memory>
#include <optional>

#include "engine/node/NodeMetadata.h"
#include "engine/ofx/clip/OfxClipInstance.h"
#include "engine/ofx/effect/OfxImageEffectInstance.h"

namespace Ombrix {
namespace {

constexpr char kMotionType[] = "Motion";
constexpr char kDisparityType[] = "Disparity";

// Motion and disparity go out under their own OFX types; everything else is described by its
// component count alone, as the colour plane of that many components.
std::string proposedComponents(const NodeMetadata& metadata, int inputNb) {
    const std::string type = metadata.getComponentsType(inputNb);
    if (type == kDisparityType) return kFnOfxImageComponentStereoDisparity;
    if (type == kMotionType) return kFnOfxImageComponentMotionVectors;
    return ImagePlaneDesc::mapPlaneToOFXComponentsTypeString(
        ImagePlaneDesc::mapNCompsToColorPlane(metadata.getNComps(inputNb)));
}

/// What the plug-in answered for one clip, checked.
struct ClipAnswer {
    // The number the clip was proposed under, which is also the metadata slot its answer goes to.
    int inputNb;
    ImageBitDepthEnum depth;
    int nComps;
    // The colour plane's name, "Motion", "Disparity", or the plug-in's own string for other
    // planes. For colour it doesn't tell the number of channels, so it has to be read together
    // with nComps.
    std::string componentsType;
    double par;
};

}  // namespace

// Fills the action's out arguments with the node's current metadata, so that what the plug-in
// leaves alone reads back as the engine proposed it. Per-clip properties are named by a prefix
// plus the clip's name, and getClipPreferences_safe builds the same names to read them.
void OfxImageEffectInstance::setupClipPreferencesArgsFromMetadata(const NodeMetadata& metadata,
                                                                  OFX::Host::Property::Set& outArgs,
                                                                  std::map<OfxClipInstance*, int>& clipInputs) const {
    addOutputPreferenceArgs(outArgs);
    outArgs.setDoubleProperty(kOfxImageEffectPropFrameRate, metadata.getOutputFrameRate());
    outArgs.setStringProperty(kOfxImageEffectPropPreMultiplication,
                              OfxClipInstance::ombrixsPremultToOfxPremult(metadata.getOutputPremult()));
    outArgs.setStringProperty(kOfxImageClipPropFieldOrder,
                              OfxClipInstance::ombrixsFieldingToOfxFielding(metadata.getOutputFielding()));
    outArgs.setIntProperty(kOfxImageClipPropContinuousSamples, metadata.getIsContinuous() ? 1 : 0);
    outArgs.setIntProperty(kOfxImageEffectFrameVarying, metadata.getIsFrameVarying() ? 1 : 0);
    const RectI& format = metadata.getOutputFormat();
    outArgs.setRect(kOfxImageClipPropFormat, OfxRectI{format.x1, format.y1, format.x2, format.y2});
    for (const auto& [name, clip] : getClips()) {
        auto* ours = dynamic_cast<OfxClipInstance*>(clip);
        if (!ours) continue;
        const int inputNb = ours->getInputNb();
        // Recorded for the read-back, which skips clips that have no entry here and so reads no
        // property that wasn't proposed.
        clipInputs[ours] = inputNb;
        const std::string depth = OfxClipInstance::ombrixsDepthToOfxDepth(metadata.getBitDepth(inputNb));
        addClipPreferenceArgs(outArgs, name, proposedComponents(metadata, inputNb), depth,
                              metadata.getPixelAspectRatio(inputNb));
        // A reset kept set holds the depth of an earlier proposal, as its default too: a plug-in that resets the
        // depth must find this proposal's, so the property is made again when they differ.
        const std::string depthName = kOfxImageClipPropDepthPrefix + name;
        if (outArgs.getStringProperty(depthName) != depth) {
            outArgs.addProperty(std::make_unique<OFX::Host::Property::String>(depthName, 1, depth));
        }
    }
}

// Runs in three stages: propose the metadata, let the plug-in edit the proposal, then read the
// answer into locals and store it. The metadata is written in the last stage alone, so a failed or
// reply-default action leaves it as the caller passed it.
OfxStatus OfxImageEffectInstance::getClipPreferences_safe(NodeMetadata& metadata) {
    std::optional<OFX::Host::Property::Set> ownArgs;
    // The exchange hands the kept set to one caller at a time. A call that arrives while the set
    // is taken, from another thread or from inside the action, finds true and works in its own
    // local set instead.
    const bool usesKept = !_clipPreferencesArgsInUse.exchange(true);
    // A guard, because the function has several returns and the action may throw. Only the call
    // that took the set gives it back; a call on its own set must not clear another's claim.
    const auto release = qScopeGuard([&] {
        if (usesKept) _clipPreferencesArgsInUse = false;
    });
    // Made on first use, after the claim, so two threads can't both create it.
    if (usesKept && !_clipPreferencesArgs) _clipPreferencesArgs = std::make_unique<OFX::Host::Property::Set>();
    OFX::Host::Property::Set& outArgs = usesKept ? *_clipPreferencesArgs : ownArgs.emplace();
    // Each call starts from the values a new set has: the plug-in's last answer, and any values it added to a
    // property of no fixed size, are gone.
    for (const auto& property : outArgs.getProperties()) property->reset();
    std::map<OfxClipInstance*, int> clipInputs;
    setupClipPreferencesArgsFromMetadata(metadata, outArgs, clipInputs);
    const OfxStatus status = mainEntry(kOfxImageEffectActionGetClipPreferences, getHandle(), nullptr, &outArgs);
    // Reply-default means that the plug-in has nothing to change, so the proposal isn't read back
    // and the caller gets the status as it is.
    if (status == kOfxStatReplyDefault) return status;
    if (status != kOfxStatOK) return kOfxStatFailed;

    // The whole answer is checked before any of it is kept.
    std::vector<ClipAnswer> clips;
    double frameRate = 0;
    ImageFieldingOrderEnum fielding = eImageFieldingOrderNone;
    ImagePremultiplicationEnum premult = eImagePremultiplicationPremultiplied;
    bool continuous = false;
    bool frameVarying = false;
    OfxRectI format{};
    // A missing property or a value that can't be converted may surface as an exception. It
    // becomes a failed status here, while the metadata is still untouched.
    try {
        for (const auto& [name, clip] : getClips()) {
            auto* ours = dynamic_cast<OfxClipInstance*>(clip);
            const auto found = ours ? clipInputs.find(ours) : clipInputs.end();
            if (found == clipInputs.end()) continue;
            ClipAnswer answer;
            answer.inputNb = found->second;
            answer.depth = OfxClipInstance::ofxDepthToOmbrixDepth(
                outArgs.getStringProperty(kOfxImageClipPropDepthPrefix + name), true);
            const std::string& components = outArgs.getStringProperty(kOfxImageClipPropComponentsPrefix + name);
            ImagePlaneDesc plane;
            ImagePlaneDesc paired;
            // A components string can describe a pair of planes. The first gives the component
            // count and the type; the paired one is not used.
            ImagePlaneDesc::mapOFXComponentsTypeStringToPlanes(components, &plane, &paired);
            answer.nComps = plane.getNumComponents();
            if (plane.isColorPlane()) {
                // Colour is stored under one name whatever its channels: three and four components
                // differ in nComps alone.
                answer.componentsType = kFnOfxImagePlaneColour;
            } else if (plane.getChannelsLabel() == kMotionType || plane.getChannelsLabel() == kDisparityType) {
                // The label is what proposedComponents compares against, so a clip answered as
                // motion vectors is proposed as motion vectors the next time.
                answer.componentsType = plane.getChannelsLabel();
            } else {
                answer.componentsType = components;
            }
            answer.par = outArgs.getDoubleProperty(kOfxImageClipPropPARPrefix + name);
            clips.push_back(std::move(answer));
        }
        frameRate = outArgs.getDoubleProperty(kOfxImageEffectPropFrameRate);
        fielding = OfxClipInstance::ofxFieldingToOmbrixFielding(outArgs.getStringProperty(kOfxImageClipPropFieldOrder));
        premult =
            OfxClipInstance::ofxPremultToOmbrixPremult(outArgs.getStringProperty(kOfxImageEffectPropPreMultiplication));
        continuous = outArgs.getIntProperty(kOfxImageClipPropContinuousSamples) != 0;
        frameVarying = outArgs.getIntProperty(kOfxImageEffectFrameVarying) != 0;
        format = outArgs.getRectI(kOfxImageClipPropFormat);
    } catch (const std::exception&) {
        return kOfxStatFailed;
    }

    // From here on the answer is complete, and storing it is plain assignment from the locals.
    for (const ClipAnswer& clip : clips) {
        metadata.setBitDepth(clip.inputNb, clip.depth);
        metadata.setNComps(clip.inputNb, clip.nComps);
        metadata.setComponentsType(clip.inputNb, clip.componentsType);
        metadata.setPixelAspectRatio(clip.inputNb, clip.par);
    }
    metadata.setOutputFrameRate(frameRate);
    metadata.setOutputFielding(fielding);
    metadata.setOutputPremult(premult);
    metadata.setIsContinuous(continuous);
    metadata.setIsFrameVarying(frameVarying);
    metadata.setOutputFormat(RectI(format.x1, format.y1, format.x2, format.y2));
    return kOfxStatOK;
}

// Stores the values that differ and tells whether there were any, so a repeated call with the same
// values returns false. The strings are compared as they stand, without conversion to the engine's
// enums.
bool OfxImageEffectInstance::updatePreferences_safe(double frameRate, const std::string& fielding,
                                                    const std::string& premult, bool continuous, bool frameVarying) {
    bool changed = false;
    // NaN compares unequal to every number, itself included: without the test, a NaN rate would
    // count as a change on each call.
    if (!std::isnan(frameRate) && !std::isnan(_outputFrameRate) && frameRate != _outputFrameRate) {
        _outputFrameRate = frameRate;
        changed = true;
    }
    if (fielding != _outputFielding) {
        _outputFielding = fielding;
        changed = true;
    }
    if (premult != _outputPreMultiplication) {
        _outputPreMultiplication = premult;
        changed = true;
    }
    if (continuous != _continuousSamples) {
        _continuousSamples = continuous;
        changed = true;
    }
    if (frameVarying != _frameVarying) {
        _frameVarying = frameVarying;
        changed = true;
    }
    return changed;
}

}  // namespace Ombrix
