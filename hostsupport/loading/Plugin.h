#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "hostsupport/loading/Binary.h"
#include "ofx/Core.h"

namespace OFX::Host {

class Host;
class PluginBinary;
class PluginCache;
namespace APICache {
class PluginAPICacheI;
}

/// The identity of a plug-in.
class PluginDesc {
public:
    explicit PluginDesc(const OfxPlugin& plugin);
    PluginDesc(std::string api, int apiVersion, std::string identifier, int versionMajor, int versionMinor);
    PluginDesc(const PluginDesc&) = default;
    virtual ~PluginDesc() = default;

    const std::string& getPluginApi() const { return _api; }
    int getApiVersion() const { return _apiVersion; }

    /// Both are the identifier exactly as the plug-in gives it.
    const std::string& getIdentifier() const { return _identifier; }
    const std::string& getRawIdentifier() const { return _identifier; }

    int getVersionMajor() const { return _versionMajor; }
    int getVersionMinor() const { return _versionMinor; }
    bool isNewerThan(const PluginDesc& other) const;

private:
    std::string _api;
    int _apiVersion;
    std::string _identifier;
    int _versionMajor;
    int _versionMinor;
};

/// One plug-in of a binary, which owns it.
class Plugin : public PluginDesc {
public:
    Plugin(PluginBinary* binary, int index, const PluginDesc& identity)
        : PluginDesc(identity), _binary(binary), _index(index) {}

    PluginBinary* getBinary() const { return _binary; }

    /// The argument of the binary's OfxGetPlugin.
    int getIndex() const { return _index; }

    virtual APICache::PluginAPICacheI& getApiHandler() = 0;

    /// Writes the description that the cache file keeps.
    virtual void saveXML(std::ostream& os) = 0;

private:
    PluginBinary* _binary;
    int _index;
};

/// The binary of a bundle, with the plug-ins that it exports.
class PluginBinary {
public:
    /// A binary found on disk: opens it and lists the plug-ins that `cache` has a handler for.
    PluginBinary(const std::string& file, std::string bundlePath, const PluginCache& cache);

    /// A binary that the cache file recorded with this time and size: opens nothing.
    PluginBinary(const std::string& file, std::string bundlePath, int64_t time, int64_t size);
    ~PluginBinary();

    /// Opens the library, for the life of this record, and lists its plug-ins.
    void loadPluginInfo(const PluginCache& cache);

    const std::string& getFilePath() const { return _binary.getPath(); }
    const std::string& getBundlePath() const { return _bundlePath; }
    Binary& getBinary() { return _binary; }
    const Binary& getBinary() const { return _binary; }

    /// Whether the file differs from what the cache file recorded.
    bool hasBinaryChanged() const { return _changed; }
    bool isInvalid() const { return _binary.isInvalid(); }

    const std::vector<std::unique_ptr<Plugin>>& getPlugins() const { return _plugins; }
    Plugin& addPlugin(std::unique_ptr<Plugin> plugin);

private:
    Binary _binary;
    std::string _bundlePath;
    bool _changed = false;
    std::vector<std::unique_ptr<Plugin>> _plugins;
};

/// Keeps a plug-in's binary open, and introduces the host to the plug-in.
class PluginHandle {
public:
    PluginHandle(const Plugin& plugin, Host& host);
    ~PluginHandle() { _binary.unref(); }
    PluginHandle(const PluginHandle&) = delete;
    PluginHandle& operator=(const PluginHandle&) = delete;

    /// Null when the binary could not give the plug-in.
    OfxPlugin* getOfxPlugin() const { return _plugin; }

private:
    Binary& _binary;
    OfxPlugin* _plugin = nullptr;
};

}  // namespace OFX::Host
