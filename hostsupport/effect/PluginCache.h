#pragma once

#include "hostsupport/effect/Host.h"
#include "hostsupport/effect/ImageEffectPlugin.h"
#include "hostsupport/loading/PluginAPICache.h"

namespace OFX::Host::ImageEffect {

/// The handler of the image-effect API, and the index of the plug-ins that the scan confirmed. The registry
/// (OFX::Host::PluginCache) owns the plug-ins.
class PluginCache : public APICache::PluginAPICacheI {
public:
    /// An identifier and a major version.
    using MajorPlugin = std::pair<std::string, int>;

    /// Makes `host` the process's gImageEffectHost.
    explicit PluginCache(Host* host);
    ~PluginCache() override;

    Host& getHost() const { return *_host; }

    /// In the order of confirmation.
    const std::vector<ImageEffectPlugin*>& getPlugins() const { return _plugins; }

    /// The newest version of each identifier.
    const std::map<std::string, ImageEffectPlugin*>& getPluginsByID() const { return _pluginsByID; }

    /// The newest minor version of each major one; of equal versions, the one earlier on the search path.
    const std::map<MajorPlugin, ImageEffectPlugin*>& getPluginsByIDMajor() const { return _pluginsByIDMajor; }

    /// The newest match, or null. -1 matches any version number.
    ImageEffectPlugin* getPluginById(const std::string& id, int versionMajor = -1, int versionMinor = -1) const;
    ImageEffectPlugin* getPluginByLabel(const std::string& label, int versionMajor = -1, int versionMinor = -1) const;

    void dumpToStdOut() const;

    std::unique_ptr<Plugin> newPlugin(PluginBinary* binary, int index, const PluginDesc& identity) override;
    void loadFromPlugin(Plugin* plugin) const override;
    void unloadPlugin(Plugin* plugin) const override;
    bool pluginSupported(Plugin* plugin, std::string& reason) const override;
    void confirmPlugin(Plugin* plugin, const std::list<std::string>& searchPath) override;

    void beginXmlParsing(Plugin* plugin) override;
    void xmlElementBegin(const std::string& name, const APICache::XmlAttributes& attributes) override;
    void xmlCharacterHandler(const std::string&) override {}
    void xmlElementEnd(const std::string& name) override;
    void endXmlParsing() override { _reading = {}; }
    void saveXML(Plugin* plugin, std::ostream& os) const override;

private:
    /// The open elements of the cache file.
    struct Reading {
        ImageEffectPlugin* plugin = nullptr;
        Descriptor* context = nullptr;
        Param::Descriptor* param = nullptr;
        ClipDescriptor* clip = nullptr;
        Property::Property* property = nullptr;

        /// Where property elements apply; null directly inside a context.
        Property::Set* target() const;
    };

    Host* _host;
    std::vector<ImageEffectPlugin*> _plugins;
    std::map<std::string, ImageEffectPlugin*> _pluginsByID;
    std::map<MajorPlugin, ImageEffectPlugin*> _pluginsByIDMajor;
    Reading _reading;
};

}  // namespace OFX::Host::ImageEffect
