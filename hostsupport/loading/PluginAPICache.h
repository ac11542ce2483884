#pragma once

#include <list>
#include <map>

#include "hostsupport/loading/Plugin.h"

namespace OFX::Host::APICache {

using XmlAttributes = std::map<std::string, std::string>;

/// How one plug-in API takes part in loading and caching. It must outlive the PluginCache that it registers in.
class PluginAPICacheI {
public:
    PluginAPICacheI(std::string apiName, int lowestVersion, int highestVersion)
        : _apiName(std::move(apiName)), _lowestVersion(lowestVersion), _highestVersion(highestVersion) {}
    virtual ~PluginAPICacheI() = default;

    void registerInCache(PluginCache& cache);
    bool handles(const std::string& api, int version) const {
        return api == _apiName && _lowestVersion <= version && version <= _highestVersion;
    }

    /// Makes the record of a plug-in that was read from its binary or from the cache file.
    virtual std::unique_ptr<Plugin> newPlugin(PluginBinary* binary, int index, const PluginDesc& identity) = 0;

    /// Loads and describes a plug-in that is new or changed on disk.
    virtual void loadFromPlugin(Plugin* plugin) const = 0;

    /// The record is about to be deleted.
    virtual void unloadPlugin(Plugin* plugin) const = 0;

    virtual bool pluginSupported(Plugin* plugin, std::string& reason) const = 0;

    /// The plug-in is present and supported.
    virtual void confirmPlugin(Plugin* plugin, const std::list<std::string>& searchPath) = 0;

    /// The body of a plug-in's element in the cache file. `endXmlParsing` also follows a read that failed.
    virtual void beginXmlParsing(Plugin* plugin) = 0;
    virtual void xmlElementBegin(const std::string& name, const XmlAttributes& attributes) = 0;
    virtual void xmlCharacterHandler(const std::string& text) = 0;
    virtual void xmlElementEnd(const std::string& name) = 0;
    virtual void endXmlParsing() = 0;
    virtual void saveXML(Plugin* plugin, std::ostream& os) const = 0;

private:
    std::string _apiName;
    int _lowestVersion;
    int _highestVersion;
};

}  // namespace OFX::Host::APICache
