#include <stdexcept>

#include "engine/ofx/host/OfxHost.h"
#include "hostsupport/effect/ImageEffectPlugin.h"
#include "hostsupport/effect/Instance.h"

namespace Ombrix {

EffectInstancePtr OfxHost::createOfxEffect(const NodePtr& /*node*/, const CreateNodeArgs& /*args*/) {
    throw std::runtime_error("OpenFX effects are not available in this build yet.");
}

OfxStatus OfxHost::requestDialog(OfxImageEffectHandle /*effect*/, OfxPropertySetHandle /*inArgs*/, void* /*userData*/) {
    return kOfxStatFailed;
}

std::unique_ptr<OFX::Host::ImageEffect::Instance> OfxHost::newInstance(void* /*clientData*/, ImageEffectPlugin* /*plugin*/,
                                                                       Descriptor& /*descriptor*/,
                                                                       const std::string& /*context*/) {
    return nullptr;
}

std::unique_ptr<OfxHost::Descriptor> OfxHost::makeDescriptor(ImageEffectPlugin* plugin) {
    return std::make_unique<Descriptor>(plugin);
}

std::unique_ptr<OfxHost::Descriptor> OfxHost::makeDescriptor(const Descriptor& rootContext, ImageEffectPlugin* plugin) {
    return std::make_unique<Descriptor>(rootContext, plugin);
}

std::unique_ptr<OfxHost::Descriptor> OfxHost::makeDescriptor(const std::string& bundlePath, ImageEffectPlugin* plugin) {
    return std::make_unique<Descriptor>(bundlePath, plugin);
}

}  // namespace Ombrix
