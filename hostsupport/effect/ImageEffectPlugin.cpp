/*
 * Loads, describes and unloads one image-effect plug-in by sending it actions, and keeps what it
 * answers. The scan goes through describeOnce, whose handle lasts for that call; real use goes
 * through getPluginHandle, whose handle stays in the object and marks the plug-in as loaded and
 * described. A context is described only after its name is found among the known ones, and its
 * descriptor is then kept for later calls. createInstance runs through both steps before it asks
 * the host for an instance.
 */
#include "hostsupport/effect/ImageEffectPlugin.h"

#include <iostream>

#include "hostsupport/effect/Instance.h"
#include "hostsupport/effect/PluginCache.h"
#include "hostsupport/loading/CacheXml.h"

namespace OFX::Host::ImageEffect {
namespace {

// Without a descriptor the action gets a null handle, as load and unload do here.
bool sendAction(const PluginHandle& plugin, const char* action, const Descriptor* descriptor = nullptr,
                const Property::Set* inArgs = nullptr) {
    const void* handle = descriptor ? descriptor->getHandle() : nullptr;
    return succeeded(EntryPoint::of(*plugin.getOfxPlugin()).call(action, handle, handleOf(inArgs)));
}

}  // namespace

ImageEffectPlugin::ImageEffectPlugin(PluginCache& cache, PluginBinary* binary, int index, const PluginDesc& identity)
    : Plugin(binary, index, identity), _cache(cache) {
    _descriptor = cache.getHost().makeDescriptor(this);
}

ImageEffectPlugin::~ImageEffectPlugin() {
    // The context descriptors go while the plug-in is still loaded. Left to member destruction,
    // they would outlive the unload action sent below.
    _contextDescriptors.clear();
    unload();
}

APICache::PluginAPICacheI& ImageEffectPlugin::getApiHandler() {
    return _cache;
}

void ImageEffectPlugin::saveXML(std::ostream& os) {
    APICache::propertySetXMLWrite(os, _descriptor->getProps(), 6);
}

const std::set<std::string>& ImageEffectPlugin::getContexts() const {
    // Names already added through addContext win, and the property is then not read. An empty set
    // is filled again on the next call, so contexts listed by a later describe action are still
    // picked up.
    if (_knownContexts.empty()) {
        const auto& listed = _descriptor->getProps().getStringValues(kOfxImageEffectPropSupportedContexts);
        _knownContexts.insert(listed.begin(), listed.end());
    }
    return _knownContexts;
}

Descriptor* ImageEffectPlugin::addContext(const std::string& context, std::unique_ptr<Descriptor> descriptor) {
    addContext(context);
    // A descriptor already stored for this context is destroyed here, so pointers handed out for
    // it become invalid.
    return (_contextDescriptors[context] = std::move(descriptor)).get();
}

void ImageEffectPlugin::forgetContexts() {
    _knownContexts.clear();
    // The property must be reset along with the set, or getContexts would refill the set from it.
    _descriptor->getProps().fetchProperty(kOfxImageEffectPropSupportedContexts)->reset();
}

void ImageEffectPlugin::describeOnce() {
    const PluginHandle handle(*this, _cache.getHost());
    if (!handle.getOfxPlugin()) return;

    const auto step = [&](const char* name, const char* action, const Descriptor* descriptor) {
        const bool done = sendAction(handle, action, descriptor);
        if (!done) std::cerr << name << " failed on plugin " << getIdentifier() << std::endl;
        return done;
    };
    // Describe is not sent when load fails. A failed unload is reported but keeps the description,
    // since that is complete by then.
    if (step("load", kOfxActionLoad, nullptr) && step("describe", kOfxActionDescribe, _descriptor.get())) {
        step("unload", kOfxActionUnload, nullptr);
    } else {
        forgetContexts();
    }
}

PluginHandle* ImageEffectPlugin::getPluginHandle() {
    if (!_handle) {
        auto handle = std::make_unique<PluginHandle>(*this, _cache.getHost());
        if (handle->getOfxPlugin() && sendAction(*handle, kOfxActionLoad) &&
            sendAction(*handle, kOfxActionDescribe, _descriptor.get())) {
            // Stored only after both actions succeed, so a non-null _handle means loaded and
            // described; unload and getContext rely on this.
            _handle = std::move(handle);
        }
    }
    return _handle.get();
}

Descriptor* ImageEffectPlugin::getContext(const std::string& context) {
    // Descriptors read from the cache file are found here too, without loading the plug-in, so a
    // result does not prove that it is loaded.
    if (const auto found = _contextDescriptors.find(context); found != _contextDescriptors.end())
        return found->second.get();
    // The name is checked first, so an unsupported context does not cause a load.
    if (getContexts().count(context) == 0 || !getPluginHandle()) return nullptr;

    const Property::Set inArgs = {{kOfxImageEffectPropContext, Property::eString, 1, context.c_str()}};
    auto descriptor = _cache.getHost().makeDescriptor(*_descriptor, this);
    if (!sendAction(*_handle, kOfxImageEffectActionDescribeInContext, descriptor.get(), &inArgs)) return nullptr;
    return addContext(context, std::move(descriptor));
}

std::unique_ptr<Instance> ImageEffectPlugin::createInstance(const std::string& context, void* clientData) {
    // The handle is asked for first because getContext may answer from a stored descriptor while
    // the plug-in is not loaded.
    Descriptor* descriptor = getPluginHandle() ? getContext(context) : nullptr;
    if (!descriptor) return nullptr;
    auto instance = _cache.getHost().newInstance(clientData, this, *descriptor, context);
    // An instance whose clips or parameters could not be made is destroyed here, before any create
    // action.
    return instance && instance->populate() == kOfxStatOK ? std::move(instance) : nullptr;
}

void ImageEffectPlugin::unload() {
    if (_handle) sendAction(*_handle, kOfxActionUnload);
}

}  // namespace OFX::Host::ImageEffect
