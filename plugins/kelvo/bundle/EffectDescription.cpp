/*
 * Sets the properties that effects have in common on a descriptor and defines their clips in one
 * way. A factory calls describeEffect from describe, and the clip functions from
 * describeInContext, where it goes on to define its parameters.
 */
#include "plugins/kelvo/bundle/EffectDescription.h"

#include "ofx/Ofx.h"

namespace Kelvo {

void describeEffect(fx::EffectDescriptor& desc, const std::string& label, const std::string& grouping,
                    const std::string& description, const std::vector<std::string>& contexts) {
    desc.setLabels(label);
    desc.setGrouping(grouping);
    desc.setDescription(description);
    desc.setSupportedContexts(contexts);
    desc.setSupportedPixelDepths({kOfxBitDepthFloat});
    desc.setRenderThreadSafety(kOfxImageEffectRenderFullySafe);
    // The host is told not to split a frame itself, as effects such as Merge and Grade divide
    // their rows with forEachRowBand.
    desc.setHostFrameThreading(false);
    desc.setSupportsTiles(true);
    desc.setSupportsMultiResolution(true);
    desc.setSupportsMultipleClipPARs(false);
    desc.setSupportsMultipleClipDepths(false);
    // Declares that clips are read only at the frame being rendered. An effect that reads other
    // frames has to set this again after the call.
    desc.setTemporalClipAccess(false);
    desc.properties().setInt(kOmbrixOfxImageEffectPluginUsesMultipleThread, 1);
}

fx::ClipDescriptor defineInput(fx::EffectDescriptor& desc, const std::string& name, bool optional) {
    auto clip = desc.defineClip(name);
    clip.components({kOfxImageComponentRGBA, kOfxImageComponentRGB, kOfxImageComponentAlpha})
        .optional(optional)
        .supportsTiles(true);
    // Returned so that the caller can refine it, as Merge does for its mask.
    return clip;
}

fx::ClipDescriptor defineOutput(fx::EffectDescriptor& desc) {
    auto clip = desc.defineClip(kOfxImageEffectOutputClipName);
    clip.components({kOfxImageComponentRGBA, kOfxImageComponentRGB, kOfxImageComponentAlpha}).supportsTiles(true);
    return clip;
}

}  // namespace Kelvo
