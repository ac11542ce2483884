/*
 * Keeps the list of plug-in binaries in step with the bundles on the search path. A scan drops
 * binaries that are gone, adds and describes new ones, reloads those whose file changed, and asks
 * each plug-in's handler whether it is supported. _binaries owns the records, while _plugins holds
 * bare pointers to the supported ones and is rebuilt by each scan. The handlers must be registered
 * before the scan, because a plug-in that is listed without one gets no record.
 */
#include "hostsupport/loading/PluginCache.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <unordered_set>

#include "hostsupport/loading/BundleSearch.h"
#include "hostsupport/loading/PluginAPICache.h"

namespace OFX::Host {
namespace {

constexpr char kStandardRoot[] = "/usr/OFX/";

// Not destroyed at exit, when the API handlers that it reports to may already be gone.
PluginCache* registry = nullptr;

void describePlugins(const PluginBinary& binary) {
    for (const auto& plugin : binary.getPlugins()) plugin->getApiHandler().loadFromPlugin(plugin.get());
}

}  // namespace

void APICache::PluginAPICacheI::registerInCache(PluginCache& cache) {
    cache.registerApiHandler(*this);
}

PluginCache::PluginCache() {
    // These entries go in before the standard folder and so take precedence over it.
    if (const char* text = std::getenv("OFX_PLUGIN_PATH")) _searchPath = splitSearchPath(text);
    if (_useStdOFXPluginsLocation) setPluginHostPath("Plugins");
}

PluginCache* PluginCache::getPluginCache() {
    if (!registry) registry = new PluginCache;
    return registry;
}

void PluginCache::clearPluginCache() {
    delete registry;
    // Lets the next getPluginCache make a new registry.
    registry = nullptr;
}

void PluginCache::setPluginHostPath(const std::string& hostId) {
    addFileToPath(kStandardRoot + hostId);
}

APICache::PluginAPICacheI* PluginCache::findApiHandler(const std::string& api, int version) const {
    for (auto* handler : _apiHandlers) {
        // Where version ranges overlap, the handler registered first wins.
        if (handler->handles(api, version)) return handler;
    }
    return nullptr;
}

void PluginCache::scanPluginFiles() {
    BundleSearch search = findBundles(_searchPath);
    _scannedDirectories = std::move(search.directories);
    dropMissingBinaries(search.bundles);
    addNewBinaries(search.bundles);

    _plugins.clear();
    for (const auto& binary : _binaries) {
        // Binaries that addNewBinaries has just made are already listed and described and are not
        // marked as changed, so they are not loaded twice.
        if (binary->hasBinaryChanged()) {
            _modified = true;
            binary->loadPluginInfo(*this);
            describePlugins(*binary);
        }
        confirmPlugins(*binary);
    }
}

void PluginCache::dropMissingBinaries(const std::vector<Bundle>& bundles) {
    std::unordered_set<std::string_view> found;
    for (const Bundle& bundle : bundles) found.insert(bundle.binaryPath);
    const auto missing = std::remove_if(_binaries.begin(), _binaries.end(),
                                        [&](const auto& binary) { return found.count(binary->getFilePath()) == 0; });
    // Taken before the erase, which invalidates the iterator; the |= keeps an earlier change on
    // record.
    _modified |= missing != _binaries.end();
    _binaries.erase(missing, _binaries.end());
}

void PluginCache::addNewBinaries(const std::vector<Bundle>& bundles) {
    std::unordered_set<std::string_view> known;
    // The views stay valid while _binaries grows below, since growth moves the pointers and not
    // the records that hold the paths.
    for (const auto& binary : _binaries) known.insert(binary->getFilePath());
    for (const Bundle& bundle : bundles) {
        if (known.count(bundle.binaryPath) > 0) continue;
        _modified = true;
        describePlugins(*_binaries.emplace_back(std::make_unique<PluginBinary>(bundle.binaryPath, bundle.path, *this)));
    }
}

void PluginCache::confirmPlugins(const PluginBinary& binary) {
    for (const auto& plugin : binary.getPlugins()) {
        APICache::PluginAPICacheI& handler = plugin->getApiHandler();
        std::string reason;
        if (handler.pluginSupported(plugin.get(), reason)) {
            // Listed before it is confirmed, so the handler can already find it in getPlugins. An
            // unsupported one stays with its binary.
            _plugins.push_back(plugin.get());
            handler.confirmPlugin(plugin.get(), _searchPath);
        } else {
            std::cerr << "ignoring plugin " << plugin->getIdentifier() << " as unsupported (" << reason << ")"
                      << std::endl;
        }
    }
}

std::string PluginCache::seekPluginFile(const std::string& file) const {
    for (const std::string& directory : _scannedDirectories) {
        const std::string path = directory + '/' + file;
        // Opening the file tests that it is readable. Before the first scan there are no folders
        // to try, and the result is empty.
        if (std::ifstream(path)) return path;
    }
    return {};
}

}  // namespace OFX::Host
