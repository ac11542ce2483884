#pragma once

// The steps of the plug-in scan at start-up, apart so that each can be tried on its own.

#include <list>
#include <string>

#include "engine/app/plugins/Plugin.h"

namespace OFX::Host {
class PluginCache;
namespace ImageEffect {
class Descriptor;
class ImageEffectPlugin;
}  // namespace ImageEffect
}  // namespace OFX::Host

namespace Ombrix {

/// Where the scan looks besides OFX_PLUGIN_PATH and the standard folder.
struct OfxSearchPathSettings {
    std::list<std::string> extraDirectories;
    /// The plug-ins delivered with the application.
    std::string bundledDirectory;
    bool useBundled = true;
    bool preferBundled = true;
};

/// Appends the host folders and the user's folders, and puts the bundled folder first or last, or leaves it out.
void completeOfxSearchPath(OFX::Host::PluginCache& cache, const OfxSearchPathSettings& settings);

/// The start-up status line while the plug-in of that identifier and version loads.
QString ofxLoadingStatusText(const std::string& pluginId, int versionMajor, int versionMinor);

/// What the registry files for a plug-in, from its description. The grouping is never empty.
PluginDescription describeOfxPlugin(OFX::Host::ImageEffect::ImageEffectPlugin& plugin);

/// The plug-in's default viewer shortcuts. A malformed declaration gives none, and a line on standard error.
std::list<PluginActionShortcut> ofxViewerShortcuts(const OFX::Host::ImageEffect::Descriptor& descriptor,
                                                   const std::string& pluginID);

/// "false" and unknown values give none; only "needed" means needed.
PluginOpenGLRenderSupport ofxOpenGLRenderSupport(const OFX::Host::ImageEffect::Descriptor& descriptor);

/// Files a reader, or else a writer, under each extension that it declares, in lower case. Either table may be null.
void addToIOTables(const PluginDescription& plugin, const OFX::Host::ImageEffect::Descriptor& descriptor,
                   IOPluginsMap* readers, IOPluginsMap* writers);

}  // namespace Ombrix
