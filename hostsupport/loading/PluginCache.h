#pragma once

#include <list>

#include "hostsupport/loading/Plugin.h"

namespace OFX::Host {

struct Bundle;

/// The registry of the bundles on the search path. At start-up, on the main thread: register the API handlers, set
/// the version and the search path, `readCache`, `scanPluginFiles`, and `writePluginCache` if `isModified`.
class PluginCache {
public:
    /// Whether a registry, when it is made, puts the standard folder after the entries of OFX_PLUGIN_PATH.
    static inline bool _useStdOFXPluginsLocation = true;

    /// The process's registry, made on first use.
    static PluginCache* getPluginCache();

    /// Destroys the registry and its plug-ins. Call it while the host and the API handlers still exist.
    static void clearPluginCache();

    /// Earlier folders win when two bundles hold the same version of a plug-in.
    const std::list<std::string>& getPluginPath() const { return _searchPath; }
    void addFileToPath(const std::string& directory) { _searchPath.push_back(directory); }
    void prependFileToPath(const std::string& directory) { _searchPath.push_front(directory); }

    /// Appends the standard folder of the plug-ins made for that host.
    void setPluginHostPath(const std::string& hostId);

    /// A cache file of another version is ignored.
    void setCacheVersion(const std::string& version) { _cacheVersion = version; }

    /// Whether the registry differs from the cache file.
    bool isModified() const { return _modified; }

    void registerApiHandler(APICache::PluginAPICacheI& handler) { _apiHandlers.push_back(&handler); }
    APICache::PluginAPICacheI* findApiHandler(const std::string& api, int version) const;

    /// Throws a std::exception when the file is damaged. The binaries that were read in full stay, and the scan
    /// describes the others again.
    void readCache(std::istream& is);
    void writePluginCache(std::ostream& os) const;

    /// Describes the binaries that are new or changed, forgets those that are gone, and confirms each supported
    /// plug-in to its API handler. An unchanged binary is not opened.
    void scanPluginFiles();

    const std::vector<std::unique_ptr<PluginBinary>>& getBinaries() const { return _binaries; }

    /// The plug-ins that the scan confirmed.
    const std::vector<Plugin*>& getPlugins() const { return _plugins; }

    /// The path of a readable `file` in the first scanned folder that has it, or an empty text.
    std::string seekPluginFile(const std::string& file) const;

private:
    PluginCache();

    void dropMissingBinaries(const std::vector<Bundle>& bundles);
    void addNewBinaries(const std::vector<Bundle>& bundles);
    void confirmPlugins(const PluginBinary& binary);

    std::list<std::string> _searchPath;
    std::vector<std::string> _scannedDirectories;
    std::vector<APICache::PluginAPICacheI*> _apiHandlers;
    std::vector<std::unique_ptr<PluginBinary>> _binaries;
    std::vector<Plugin*> _plugins;
    std::string _cacheVersion;
    bool _modified = false;
};

}  // namespace OFX::Host
