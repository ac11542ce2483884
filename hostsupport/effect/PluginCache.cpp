/*
 * Collects the image-effect plug-ins that a scan confirms and finds them again by identifier,
 * label or version. A plug-in's description comes either from loading it, through loadFromPlugin,
 * or from the cache file, through beginXmlParsing and the element calls, which share their
 * position in _reading. confirmPlugin then enters it in a list and two maps, and the lookups see
 * only what was entered there. Those hold plain pointers: newPlugin gives ownership to its caller,
 * who must keep the plug-ins alive while the cache is used.
 */
#include "hostsupport/effect/PluginCache.h"

#include <iostream>

#include "hostsupport/loading/BundleSearch.h"
#include "hostsupport/loading/CacheXml.h"

namespace OFX::Host::ImageEffect {
namespace {

// A version part of -1 matches any. Among versions 1.0, 1.4 and 2.1, a request for major 1 and
// minor -1 gives 1.4. Null when nothing matches.
template <class Matches>
ImageEffectPlugin* newestMatch(const std::vector<ImageEffectPlugin*>& plugins, int versionMajor, int versionMinor,
                               Matches matches) {
    ImageEffectPlugin* newest = nullptr;
    for (ImageEffectPlugin* plugin : plugins) {
        if (versionMajor != -1 && plugin->getVersionMajor() != versionMajor) continue;
        if (versionMinor != -1 && plugin->getVersionMinor() != versionMinor) continue;
        if (matches(*plugin) && (!newest || plugin->isNewerThan(*newest))) newest = plugin;
    }
    return newest;
}

// Expects two plug-ins with the same major version, which the key of _pluginsByIDMajor ensures.
// The minor version decides first: 2.3 from the last directory beats 2.1 from the first. Between
// two copies of 2.3, the one whose bundle comes earlier in the search path wins, and equal
// positions keep the present holder.
bool outranks(const Plugin& plugin, const Plugin& other, const std::list<std::string>& searchPath) {
    if (plugin.getVersionMinor() != other.getVersionMinor()) return plugin.isNewerThan(other);
    return searchPathPosition(plugin.getBinary()->getBundlePath(), searchPath) <
           searchPathPosition(other.getBinary()->getBundlePath(), searchPath);
}

}  // namespace

PluginCache::PluginCache(Host* host)
    : PluginAPICacheI(kOfxImageEffectPluginApi, kOfxImageEffectPluginApiVersion, kOfxImageEffectPluginApiVersion),
      _host(host) {
    gImageEffectHost = host;
}

PluginCache::~PluginCache() {
    // Another cache may have put its own host here since, and that one must stay.
    if (gImageEffectHost == _host) gImageEffectHost = nullptr;
}

ImageEffectPlugin* PluginCache::getPluginById(const std::string& id, int versionMajor, int versionMinor) const {
    return newestMatch(_plugins, versionMajor, versionMinor,
                       [&](const Plugin& plugin) { return plugin.getIdentifier() == id; });
}

ImageEffectPlugin* PluginCache::getPluginByLabel(const std::string& label, int versionMajor, int versionMinor) const {
    return newestMatch(_plugins, versionMajor, versionMinor, [&](const ImageEffectPlugin& plugin) {
        // Compares the whole label as stored in the description, so the plug-in need not be
        // loaded.
        return plugin.getDescriptor().getProps().getStringProperty(kOfxPropLabel) == label;
    });
}

void PluginCache::dumpToStdOut() const {
    if (_pluginsByID.empty()) std::cout << "No Plug-ins Found.\n";
    // Goes through the map by identifier, so of several versions of a plug-in only the newest is
    // printed.
    for (const auto& [id, plugin] : _pluginsByID) {
        std::cout << "Plug-in:" << id << "\n\tFilepath: " << plugin->getBinary()->getFilePath() << "("
                  << plugin->getIndex() << ")\nContexts:\n";
        for (const std::string& context : plugin->getContexts()) std::cout << "\t* " << context << '\n';
        std::cout << "Inputs:\n";
        for (const auto& clip : plugin->getDescriptor().getClips()) std::cout << "\t\t* " << clip.first << '\n';
    }
    std::cout.flush();
}

std::unique_ptr<Plugin> PluginCache::newPlugin(PluginBinary* binary, int index, const PluginDesc& identity) {
    return std::make_unique<ImageEffectPlugin>(*this, binary, index, identity);
}

void PluginCache::loadFromPlugin(Plugin* plugin) const {
    _host->loadingStatus(true, plugin->getRawIdentifier(), plugin->getVersionMajor(), plugin->getVersionMinor());
    if (auto* effect = dynamic_cast<ImageEffectPlugin*>(plugin)) {
        // Loads and unloads the plug-in within this call, which is why unloadPlugin has only the
        // host's status left to report.
        effect->describeOnce();
    } else {
        std::cerr << "bad handle for plugin " << plugin->getIdentifier() << std::endl;
    }
}

void PluginCache::unloadPlugin(Plugin* plugin) const {
    _host->loadingStatus(false, plugin->getRawIdentifier(), plugin->getVersionMajor(), plugin->getVersionMinor());
}

bool PluginCache::pluginSupported(Plugin* plugin, std::string& reason) const {
    return _host->pluginSupported(dynamic_cast<ImageEffectPlugin*>(plugin), reason);
}

void PluginCache::confirmPlugin(Plugin* plugin, const std::list<std::string>& searchPath) {
    auto* effect = dynamic_cast<ImageEffectPlugin*>(plugin);
    if (!effect) return;
    _plugins.push_back(effect);

    // A new map entry starts as null, so the first plug-in with this identifier takes it. The
    // reference lets the line below replace the entry in place.
    ImageEffectPlugin*& newest = _pluginsByID[effect->getIdentifier()];
    if (!newest || effect->isNewerThan(*newest)) newest = effect;

    ImageEffectPlugin*& best = _pluginsByIDMajor[{effect->getIdentifier(), effect->getVersionMajor()}];
    if (!best || outranks(*effect, *best, searchPath)) best = effect;
}

// Chooses where a property element is stored: in the plug-in's own set outside a context,
// otherwise in the open parameter or clip. Directly inside a context there is no target and the
// result is null. The caller must have checked that plugin is not null.
Property::Set* PluginCache::Reading::target() const {
    if (!context) return &plugin->getDescriptor().getProps();
    if (param) return &param->getProperties();
    return clip ? &clip->getProps() : nullptr;
}

void PluginCache::beginXmlParsing(Plugin* plugin) {
    // The assignment also clears the context, parameter, clip and property left from the previous
    // plug-in. For a plug-in of another kind the pointer is null, and its elements are ignored.
    _reading = {dynamic_cast<ImageEffectPlugin*>(plugin)};
}

void PluginCache::xmlElementBegin(const std::string& name, const APICache::XmlAttributes& attributes) {
    ImageEffectPlugin* plugin = _reading.plugin;
    if (!plugin || name == "apiproperties") return;

    if (name == "context") {
        const std::string& context = attributes.at("name");
        // Storing the descriptor under its name lets getContexts and getContext answer without
        // loading the plug-in. The new state has no open parameter, clip or property.
        _reading = {plugin,
                    plugin->addContext(context, _host->makeDescriptor(plugin->getBinary()->getBundlePath(), plugin))};
    } else if (name == "param" && _reading.context) {
        _reading.param = _reading.context->paramDefine(attributes.at("type").c_str(), attributes.at("name").c_str());
    } else if (name == "clip" && _reading.context) {
        const std::string& clip = attributes.at("name");
        _reading.clip = _reading.context->addClip(clip, std::make_unique<ClipDescriptor>(clip));
    } else if (Property::Set* target = _reading.target()) {
        // The current property is kept in _reading, so that it carries over from one element to
        // the next.
        APICache::propertySetXMLRead(name, attributes, *target, _reading.property);
    } else {
        std::cout << "element " << name << '\n';
    }
}

void PluginCache::xmlElementEnd(const std::string& name) {
    // Closing a parameter or clip ends its role as target, and closing the context sends later
    // properties to the plug-in's own set again. Other names change nothing.
    if (name == "param") _reading.param = nullptr;
    if (name == "clip") _reading.clip = nullptr;
    if (name == "context") _reading.context = nullptr;
}

void PluginCache::saveXML(Plugin* plugin, std::ostream& os) const {
    if (auto* effect = dynamic_cast<ImageEffectPlugin*>(plugin)) effect->saveXML(os);
}

}  // namespace OFX::Host::ImageEffect
