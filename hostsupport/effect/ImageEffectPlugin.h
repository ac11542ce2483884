#pragma once

#include <set>

#include "hostsupport/effect/Descriptor.h"
#include "hostsupport/loading/Plugin.h"

namespace OFX::Host::ImageEffect {

class Instance;
class PluginCache;

/// An image-effect plug-in, with its descriptions. Loading and describing happen on the main thread.
class ImageEffectPlugin : public Plugin {
public:
    ImageEffectPlugin(PluginCache& cache, PluginBinary* binary, int index, const PluginDesc& identity);
    ~ImageEffectPlugin() override;

    APICache::PluginAPICacheI& getApiHandler() override;
    void saveXML(std::ostream& os) override;

    /// What the describe action, or the cache file, says of the plug-in as a whole.
    Descriptor& getDescriptor() { return *_descriptor; }
    const Descriptor& getDescriptor() const { return *_descriptor; }

    /// Empty for a plug-in that failed to load or to describe itself during the scan.
    const std::set<std::string>& getContexts() const;
    void addContext(const std::string& context) { _knownContexts.insert(context); }
    Descriptor* addContext(const std::string& context, std::unique_ptr<Descriptor> descriptor);

    /// For the scan: loads, describes and unloads the plug-in. Failures are written to standard error.
    void describeOnce();

    /// Loads and describes the plug-in for use, and keeps it loaded. Null on failure; the next call tries again.
    PluginHandle* getPluginHandle();

    /// Describes the context on first use. Null when it is not supported, or on failure.
    Descriptor* getContext(const std::string& context);

    /// A populated instance that has not had its create action, or null.
    std::unique_ptr<Instance> createInstance(const std::string& context, void* clientData);

    /// Sends the unload action, if the plug-in is loaded for use.
    void unload();

private:
    void forgetContexts();

    PluginCache& _cache;
    std::unique_ptr<PluginHandle> _handle;
    std::unique_ptr<Descriptor> _descriptor;
    std::map<std::string, std::unique_ptr<Descriptor>> _contextDescriptors;
    mutable std::set<std::string> _knownContexts;
};

}  // namespace OFX::Host::ImageEffect
