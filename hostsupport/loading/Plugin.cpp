/*
 * Finds out which plug-ins a binary exports and later obtains a live one to run. PluginBinary
 * opens its library, asks the exported functions for each plug-in and keeps a record of those that
 * a handler in the cache accepts; one built from a recorded time and size opens nothing at first.
 * PluginHandle goes the other way, from a record back to the plug-in's own structure, and checks
 * its identity before it passes the host on. Both reach the library through Exports, which must be
 * built after the library is opened.
 */
#include "hostsupport/loading/Plugin.h"

#include <iostream>
#include <tuple>

#include "hostsupport/host/Host.h"
#include "hostsupport/loading/PluginAPICache.h"
#include "hostsupport/loading/PluginCache.h"

namespace OFX::Host {
namespace {

/// The two exports of an open binary. What they throw is reported, and counts as no plug-in.
class Exports {
public:
    explicit Exports(const Binary& binary)
        : _binary(binary),
          _count(reinterpret_cast<decltype(_count)>(binary.findSymbol("OfxGetNumberOfPlugins"))),
          _plugin(reinterpret_cast<decltype(_plugin)>(binary.findSymbol("OfxGetPlugin"))) {}

    bool found() const { return _count && _plugin; }

    int count() const { return found() ? call(_count) : 0; }

    /// Null also for a structure that lacks a name or an entry point. With a host, introduces it to the plug-in.
    OfxPlugin* plugin(int index, Host* host = nullptr) const {
        // The lookup, the checks and setHost all run inside call, so an exception from any of them
        // gives null.
        return call([&]() -> OfxPlugin* {
            OfxPlugin* plugin = _plugin(index);
            if (!plugin || !plugin->pluginApi || !plugin->pluginIdentifier || !plugin->mainEntry) return nullptr;
            if (host && plugin->setHost) plugin->setHost(host->getHandle());
            return plugin;
        });
    }

private:
    template <class Function>
    auto call(Function function) const -> decltype(function()) {
        try {
            return function();
        } catch (...) {
            std::cerr << "exception while reading the plugins of " << _binary.getPath() << std::endl;
            // The empty value is 0 for a count and null for a plug-in.
            return {};
        }
    }

    const Binary& _binary;
    decltype(&OfxGetNumberOfPlugins) _count;
    decltype(&OfxGetPlugin) _plugin;
};

bool isSamePlugin(const PluginDesc& a, const PluginDesc& b) {
    const auto identity = [](const PluginDesc& plugin) {
        return std::make_tuple(plugin.getIdentifier(), plugin.getPluginApi(), plugin.getApiVersion(),
                               plugin.getVersionMajor(), plugin.getVersionMinor());
    };
    return identity(a) == identity(b);
}

}  // namespace

// Copies the texts, so the description can outlive the library. The API name and identifier must
// not be null, which Exports::plugin ensures.
PluginDesc::PluginDesc(const OfxPlugin& plugin)
    : PluginDesc(plugin.pluginApi, plugin.apiVersion, plugin.pluginIdentifier,
                 static_cast<int>(plugin.pluginVersionMajor), static_cast<int>(plugin.pluginVersionMinor)) {}

PluginDesc::PluginDesc(std::string api, int apiVersion, std::string identifier, int versionMajor, int versionMinor)
    : _api(std::move(api)),
      _apiVersion(apiVersion),
      _identifier(std::move(identifier)),
      _versionMajor(versionMajor),
      _versionMinor(versionMinor) {}

bool PluginDesc::isNewerThan(const PluginDesc& other) const {
    // The major version decides first: 2.0 is newer than 1.9, and equal versions are not newer.
    return std::tie(_versionMajor, _versionMinor) > std::tie(other._versionMajor, other._versionMinor);
}

PluginBinary::PluginBinary(const std::string& file, std::string bundlePath, const PluginCache& cache)
    : _binary(file), _bundlePath(std::move(bundlePath)) {
    loadPluginInfo(cache);
}

// _binary is declared before _changed, so it is already constructed when its time and size are
// compared.
PluginBinary::PluginBinary(const std::string& file, std::string bundlePath, int64_t time, int64_t size)
    : _binary(file),
      _bundlePath(std::move(bundlePath)),
      _changed(time != _binary.getTime() || size != _binary.getSize()) {}

PluginBinary::~PluginBinary() {
    for (auto& plugin : _plugins) {
        // The handler gets to see the record before it is deleted, while _binary still exists.
        plugin->getApiHandler().unloadPlugin(plugin.get());
        plugin.reset();
    }
}

void PluginBinary::loadPluginInfo(const PluginCache& cache) {
    if (isInvalid()) return;
    _changed = false;
    _binary.ref();
    const Exports exports(_binary);
    if (!exports.found()) _binary.setInvalid();

    _plugins.clear();
    for (int index = 0, count = exports.count(); index < count; ++index) {
        // The record keeps this index, not its place in _plugins: if plug-in 0 has no handler,
        // plug-in 1 becomes the first record, with index 1. No host is passed, so setHost is not
        // called while listing.
        const OfxPlugin* plugin = exports.plugin(index);
        if (!plugin) continue;
        if (auto* handler = cache.findApiHandler(plugin->pluginApi, plugin->apiVersion)) {
            addPlugin(handler->newPlugin(this, index, PluginDesc(*plugin)));
        }
    }
}

Plugin& PluginBinary::addPlugin(std::unique_ptr<Plugin> plugin) {
    return *_plugins.emplace_back(std::move(plugin));
}

PluginHandle::PluginHandle(const Plugin& plugin, Host& host) : _binary(plugin.getBinary()->getBinary()) {
    _binary.ref();
    // Many binaries build their list when it is counted. An index from a damaged cache file may lead to another plug-in
    // of the binary, which would then run under this one's description: the plug-in is looked for among the others.
    const Exports exports(_binary);
    const int count = exports.count();
    const auto isThePlugin = [&](int index) {
        const OfxPlugin* found = exports.plugin(index);
        return found && isSamePlugin(PluginDesc(*found), plugin);
    };
    int index = plugin.getIndex();
    if (index < 0 || index >= count || !isThePlugin(index)) {
        // Stops at count when nothing matches: with three plug-ins and a recorded index of 5, it
        // tries 0, 1 and 2 and ends at 3, which leaves _plugin null.
        for (index = 0; index < count && !isThePlugin(index);) ++index;
    }
    // The host is passed only now, so the plug-ins that were merely compared are not introduced to
    // it.
    if (index < count) _plugin = exports.plugin(index, &host);
}

}  // namespace OFX::Host
