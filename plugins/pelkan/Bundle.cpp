/*
 * Holds what the file plugins have in common: the extensions of images and movies, and a shared
 * description that sets an effect's contexts, float pixels and threading and passes its extensions
 * and evaluation to the host. makePluginFactories hands out the image factories, then the movie
 * ones, each time the reader before the writer.
 */
#include "plugins/pelkan/Plugins.h"

#include "ofx/Ofx.h"

namespace pelkan {

const std::vector<std::string>& imageExtensions() {
    // Entries are lower case without a dot, the form that extensionOf returns. The list outlives
    // the call, so callers may hold on to the reference.
    static const std::vector<std::string> list = {"exr", "png", "jpg", "jpeg", "tif", "tiff", "dpx", "pfm"};
    return list;
}

const std::vector<std::string>& movieExtensions() {
    static const std::vector<std::string> list = {"mov", "mp4"};
    return list;
}

void describeFilePlugin(fx::EffectDescriptor& desc, const std::string& label, const char* grouping,
                        const char* context, const std::vector<std::string>& extensions, double evaluation,
                        bool supportsTiles) {
    desc.setLabels(label);
    desc.setGrouping(grouping);
    // The host takes the file context; the general one is there for hosts that want every effect to have it.
    desc.setSupportedContexts({context, kOfxImageEffectContextGeneral});
    desc.setSupportedPixelDepths({kOfxBitDepthFloat});
    desc.setRenderThreadSafety(kOfxImageEffectRenderFullySafe);
    desc.setHostFrameThreading(false);
    desc.setSupportsTiles(supportsTiles);
    desc.setSupportsMultiResolution(false);
    desc.setTemporalClipAccess(false);
    desc.properties().setStrings(kTuttleOfxImageEffectPropSupportedExtensions, extensions);
    desc.properties().setDouble(kTuttleOfxImageEffectPropEvaluation, evaluation);
}

}  // namespace pelkan

std::vector<std::unique_ptr<fx::PluginFactory>> fx::makePluginFactories() {
    std::vector<std::unique_ptr<PluginFactory>> list;
    list.push_back(pelkan::makeImageReaderFactory());
    list.push_back(pelkan::makeImageWriterFactory());
    list.push_back(pelkan::makeMovieReaderFactory());
    list.push_back(pelkan::makeMovieWriterFactory());
    return list;
}
