// The effects, descriptors and instances that the host makes for plug-ins.

#include <stdexcept>

#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/node/Node.h"
#include "engine/ofx/effect/OfxEffectInstance.h"
#include "engine/ofx/effect/OfxImageEffectInstance.h"
#include "engine/ofx/host/OfxHost.h"
#include "engine/serialization/NodeSerialization.h"
#include "hostsupport/effect/ImageEffectPlugin.h"

namespace Ombrix {

// All checks come before the effect is made, so a node that fails them is left unchanged. The
// descriptor lookup also fills in the context, which the instance is later created with.
EffectInstancePtr OfxHost::createOfxEffect(const NodePtr& node, const CreateNodeArgs& args) {
    const Plugin* record = node ? node->getPlugin() : nullptr;
    if (!record) throw std::invalid_argument("The node has no plug-in.");
    ContextEnum context = eContextNone;
    Descriptor* descriptor = record->getOfxDesc(&context);
    ImageEffectPlugin* plugin = record->getOfxPlugin();
    if (!plugin) throw std::runtime_error("The node's plug-in is not an OpenFX plug-in.");
    if (!descriptor) throw std::runtime_error("The node's plug-in has not been described.");

    const auto effect = std::make_shared<OfxEffectInstance>(node);
    const auto serialization = args.getProperty<NodeSerializationPtr>(kCreateNodeArgsPropNodeSerialization);
    const std::string initialName = args.getProperty<std::string>(kCreateNodeArgsPropNodeInitialName);
    // A node without an effect gets this one, and then its script name, before the plug-in's
    // instance is created, so both are in place during creation. If the node has an effect
    // already, that one stays and the new effect is just returned.
    if (!node->getEffectInstance()) {
        node->setEffect(effect);
        node->initNodeScriptName(serialization.get(), QString::fromStdString(initialName));
    }
    effect->createOfxImageEffectInstance(plugin, descriptor, context, serialization.get(), args);
    return effect;
}

OfxStatus OfxHost::requestDialog(OfxImageEffectHandle effect, OfxPropertySetHandle /*inArgs*/, void* userData) {
    auto* base = reinterpret_cast<OFX::Host::ImageEffect::Base*>(effect);
    // A null handle stands for the instance whose action is running. A handle that is not one of
    // this host's instances, such as a descriptor's, makes the cast null and the request fail; it
    // does not fall back to the caller.
    OfxImageEffectInstance* instance = base ? dynamic_cast<OfxImageEffectInstance*>(base) : getActionCaller();
    if (!instance) return kOfxStatFailed;
    // Without an application object the request is dropped, and the answer is still kOfxStatOK.
    if (appPTR) appPTR->requestOFXDIalogOnMainThread(instance, userData);
    return kOfxStatOK;
}

std::unique_ptr<OFX::Host::ImageEffect::Instance> OfxHost::newInstance(void* /*clientData*/, ImageEffectPlugin* plugin,
                                                                       Descriptor& descriptor,
                                                                       const std::string& context) {
    // Created as not interactive and without an effect; setOfxEffectInstance() has to follow
    // before the instance is populated.
    return std::make_unique<OfxImageEffectInstance>(plugin, descriptor, context, false);
}

// All three overloads make the engine's own descriptor class, whose paramDefine() adds the handle
// properties. A plain host descriptor from one of them would leave its parameters without these.
std::unique_ptr<OfxHost::Descriptor> OfxHost::makeDescriptor(ImageEffectPlugin* plugin) {
    return std::make_unique<OfxImageEffectDescriptor>(plugin);
}

std::unique_ptr<OfxHost::Descriptor> OfxHost::makeDescriptor(const Descriptor& rootContext, ImageEffectPlugin* plugin) {
    return std::make_unique<OfxImageEffectDescriptor>(rootContext, plugin);
}

std::unique_ptr<OfxHost::Descriptor> OfxHost::makeDescriptor(const std::string& bundlePath, ImageEffectPlugin* plugin) {
    return std::make_unique<OfxImageEffectDescriptor>(bundlePath, plugin);
}

}  // namespace Ombrix
