// Finding, describing and registering the plug-ins at start-up, and the file that spares the next start the work.

#include "engine/ofx/host/PluginLoading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fstream>
#include <iostream>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/system/AtomicFile.h"
#include "engine/ofx/effect/AbstractOfxEffectInstance.h"
#include "engine/ofx/host/OfxHost.h"
#include "hostsupport/effect/ImageEffectPlugin.h"
#include "hostsupport/effect/PluginCache.h"
#include "hostsupport/loading/PluginCache.h"

namespace Ombrix {
namespace {

constexpr char kCacheVersion[] = "OmbrixOFXCachev1";
// loadOFXPlugins compares identifiers with this one and marks the match as for internal use only.
constexpr char kInternalRotoPlugin[] = "kelvo.openfx.RotoPlugin";

QString resourcesPathOf(const OFX::Host::ImageEffect::ImageEffectPlugin& plugin) {
    // The plug-in must have a binary, which loadOFXPlugins checks before it describes one. The
    // closing slash lets callers append a file name directly.
    return QString::fromStdString(plugin.getBinary()->getBundlePath()) + "/Contents/Resources/";
}

}  // namespace

// The order of the calls sets the order of the search path. With extra directories A and B and the
// bundled directory C, the path gains A, B, C at its end, or C at its front and A, B at its end
// when the bundled plug-ins are preferred.
void completeOfxSearchPath(OFX::Host::PluginCache& cache, const OfxSearchPathSettings& settings) {
    cache.setPluginHostPath("Ombrix");
    cache.setPluginHostPath("Nuke");
    for (const std::string& directory : settings.extraDirectories) {
        if (!directory.empty()) cache.addFileToPath(directory);
    }
    // The bundled directory is empty when loadOFXPlugins runs without a manager to tell where the
    // application lies.
    if (!settings.useBundled || settings.bundledDirectory.empty()) return;
    if (settings.preferBundled) {
        cache.prependFileToPath(settings.bundledDirectory);
    } else {
        cache.addFileToPath(settings.bundledDirectory);
    }
}

PluginDescription describeOfxPlugin(OFX::Host::ImageEffect::ImageEffectPlugin& plugin) {
    const OFX::Host::ImageEffect::Descriptor& descriptor = plugin.getDescriptor();
    PluginDescription description;
    description.id = QString::fromStdString(plugin.getIdentifier());
    description.label = QString::fromStdString(AbstractOfxEffectInstance::makePluginLabel(
        descriptor.getShortLabel(), descriptor.getLabel(), descriptor.getLongLabel()));
    for (const QString& level :
         AbstractOfxEffectInstance::makePluginGrouping(plugin.getIdentifier(), descriptor.getPluginGrouping())) {
        // Spaces around a level would otherwise end up in the menu entry and in the icon path
        // built from it below.
        description.grouping << level.trimmed();
    }
    // A grouping of one empty level means no grouping; cleared, it falls under "Misc" below.
    if (description.grouping == QStringList{QString()}) description.grouping.clear();
    description.majorVersion = plugin.getVersionMajor();
    description.minorVersion = plugin.getVersionMinor();
    description.resourcesPath = resourcesPathOf(plugin);

    // In the OpenFX standard, index 0 of this property names an SVG icon and index 1 a PNG one.
    QString icon = QString::fromStdString(descriptor.getProps().getStringProperty(kOfxPropIcon, 1));
    // Without a named icon, the path is built from the identifier. Whether the file exists is not
    // checked here.
    if (icon.isEmpty()) icon = description.id + ".png";
    description.iconFilePath = description.resourcesPath + icon;

    // Both branches keep one icon path for each level of the grouping, so the two lists can be
    // read by the same index; "Misc" gets an empty path.
    if (description.grouping.isEmpty()) {
        description.grouping << "Misc";
        description.groupIconFilePaths << QString();
    } else {
        for (int level = 0; level < description.grouping.size(); ++level) {
            // The path of a level contains the levels above it: {"Filter", "Blur"} gives
            // Filter.png for level 0 and Filter/Blur.png for level 1, both under the resources
            // folder.
            description.groupIconFilePaths
                << description.resourcesPath + QStringList(description.grouping.mid(0, level + 1)).join('/') + ".png";
        }
    }
    const std::set<std::string>& contexts = plugin.getContexts();
    description.isReader = contexts.count(kOfxImageEffectContextReader) > 0;
    description.isWriter = contexts.count(kOfxImageEffectContextWriter) > 0;
    description.isDeprecated = descriptor.isDeprecated();
    // Only a plug-in that declares itself unsafe needs the lock; the other declared levels of
    // thread safety do not set it.
    description.needsRenderLock = descriptor.getRenderThreadSafety() == kOfxImageEffectRenderUnsafe;
    return description;
}

// The descriptor holds the shortcuts as parallel lists: entry i of the names belongs with entry i
// of the key symbols and of each modifier list. No names means no shortcuts, without a message.
std::list<PluginActionShortcut> ofxViewerShortcuts(const OFX::Host::ImageEffect::Descriptor& descriptor,
                                                   const std::string& pluginID) {
    const OFX::Host::Property::Set& props = descriptor.getProps();
    const int count = props.getDimension(kOmbrixOfxImageEffectPropInViewerContextDefaultShortcuts);
    if (count <= 0) return {};
    constexpr const char* lists[] = {
        kOmbrixOfxImageEffectPropInViewerContextShortcutSymbol,
        kOmbrixOfxImageEffectPropInViewerContextShortcutHasControlModifier,
        kOmbrixOfxImageEffectPropInViewerContextShortcutHasShiftModifier,
        kOmbrixOfxImageEffectPropInViewerContextShortcutHasAltModifier,
        kOmbrixOfxImageEffectPropInViewerContextShortcutHasMetaModifier,
        kOmbrixOfxImageEffectPropInViewerContextShortcutHasKeypadModifier,
    };
    for (const char* list : lists) {
        // The loop below reads all lists at the same index, so a single list of another length
        // discards every shortcut of the plug-in.
        if (props.getDimension(list) != count) {
            std::cerr << pluginID
                      << ": Invalid dimension setup of the OmbrixOfxImageEffectPropInViewerContextDefaultShortcuts "
                         "property."
                      << std::endl;
            return {};
        }
    }
    // The order must match the modifier lists above: modifiers[m] belongs to lists[m + 1], because
    // lists[0] holds the key symbols.
    constexpr int modifiers[] = {Qt::ControlModifier, Qt::ShiftModifier, Qt::AltModifier, Qt::MetaModifier,
                                 Qt::KeypadModifier};
    std::list<PluginActionShortcut> shortcuts;
    for (int i = 0; i < count; ++i) {
        PluginActionShortcut shortcut;
        // Parameters are described per context, after the scan: the name stands for the label until then.
        shortcut.actionID = props.getStringProperty(kOmbrixOfxImageEffectPropInViewerContextDefaultShortcuts, i);
        shortcut.actionLabel = shortcut.actionID;
        shortcut.key = props.getIntProperty(lists[0], i);
        for (int m = 0; m < 5; ++m) {
            // Flags add up: a nonzero control entry and a nonzero shift entry give Ctrl+Shift.
            if (props.getIntProperty(lists[m + 1], i) != 0) shortcut.modifiers |= modifiers[m];
        }
        shortcuts.push_back(std::move(shortcut));
    }
    return shortcuts;
}

// The property is a string, and any value other than "needed" and "true", the empty one included,
// counts as no support.
PluginOpenGLRenderSupport ofxOpenGLRenderSupport(const OFX::Host::ImageEffect::Descriptor& descriptor) {
    const std::string& value = descriptor.getProps().getStringProperty(kOfxImageEffectPropOpenGLRenderSupported);
    if (value == "needed") return ePluginOpenGLRenderSupportNeeded;
    if (value == "true") return ePluginOpenGLRenderSupportYes;
    return ePluginOpenGLRenderSupportNone;
}

// Files the plug-in under each extension it supports, with its evaluation as the rank. Deprecated
// plug-ins and those without extensions are left out.
void addToIOTables(const PluginDescription& plugin, const OFX::Host::ImageEffect::Descriptor& descriptor,
                   IOPluginsMap* readers, IOPluginsMap* writers) {
    if (plugin.isDeprecated) return;
    const OFX::Host::Property::Set& props = descriptor.getProps();
    const std::vector<std::string>& extensions = props.getStringValues(kTuttleOfxImageEffectPropSupportedExtensions);
    if (extensions.empty()) return;
    IOPluginsMap* table = nullptr;
    // A plug-in goes into one table at most. One that is both reader and writer goes to the
    // readers, unless that table is null and the writers' table is not.
    if (readers && plugin.isReader) {
        table = readers;
    } else if (writers && plugin.isWriter) {
        table = writers;
    }
    if (!table) return;
    const IOPluginEvaluation evaluation{plugin.id.toStdString(),
                                        props.getDoubleProperty(kTuttleOfxImageEffectPropEvaluation)};
    // Taken by value, because it is put into lower case in place and the descriptor's own list
    // must keep its spelling.
    for (std::string extension : extensions) {
        // tolower is undefined for negative values, which a plain char can hold, hence the cast.
        // "EXR" and "exr" end up under the same key.
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        (*table)[extension].insert(evaluation);
    }
}

// The order matters: the handler and the search path come before the scan, and the cache file is
// read before it too, so that the scan can use what the file describes. Registration comes last,
// from what the scan left in _imageEffectPlugins.
void OfxHost::loadOFXPlugins(IOPluginsMap* readers, IOPluginsMap* writers) {
    const Settings* settings = appPTR ? appPTR->getCurrentSettings().get() : nullptr;
    // The flag is static and is set before the cache is fetched, so it already holds if the next
    // call creates the cache.
    if (settings && !settings->getUseStdOFXPluginsLocation()) {
        OFX::Host::PluginCache::_useStdOFXPluginsLocation = false;
    }
    OFX::Host::PluginCache& cache = *OFX::Host::PluginCache::getPluginCache();
    cache.setCacheVersion(kCacheVersion);
    // A second loading sequence scans the same folders again, with the same handler.
    const bool firstLoading = cache.findApiHandler(kOfxImageEffectPluginApi, 1) != _imageEffectPlugins.get();
    if (firstLoading) cache.registerApiHandler(*_imageEffectPlugins);

    OfxSearchPathSettings search;
    if (settings) {
        settings->getOpenFXPluginsSearchPaths(&search.extraDirectories);
        search.useBundled = settings->loadBundledPlugins();
        search.preferBundled = settings->preferBundledPlugins();
    }
    if (appPTR) {
        QDir up(appPTR->getApplicationBinaryPath());
        // One level up from the binaries: /opt/app/bin leads to /opt/app/Plugins/OFX/Ombrix.
        up.cdUp();
        search.bundledDirectory = (up.absolutePath() + "/Plugins/OFX/Ombrix").toStdString();
    }
    // The cache keeps its path between loadings, and completing it again would add the same
    // directories twice. Changed directory settings therefore do not reach a later loading of the
    // same cache.
    if (firstLoading) completeOfxSearchPath(cache, search);

    {
        // A missing file is no error: the scan then has to describe the plug-ins itself. The
        // enclosing scope closes the file before writeOFXCache may replace it.
        std::ifstream file(getOFXCacheFilePath().toStdString(), std::ios::binary);
        if (file) {
            try {
                cache.readCache(file);
            } catch (const std::exception& e) {
                // A damaged file costs time, not plug-ins: the loading goes on with the scan.
                std::cerr << "The plug-in cache file is damaged: " << e.what() << std::endl;
            }
        }
    }
    cache.scanPluginFiles();
    if (cache.isModified()) writeOFXCache();

    for (const auto& [key, plugin] : _imageEffectPlugins->getPluginsByIDMajor()) {
        // describeOfxPlugin needs the binary for the resources path, and without a context the
        // plug-in could not run at all.
        if (plugin->getContexts().empty() || !plugin->getBinary()) continue;
        PluginDescription description = describeOfxPlugin(*plugin);
        const OFX::Host::ImageEffect::Descriptor& descriptor = plugin->getDescriptor();
        Plugin* record = appPTR ? appPTR->registerPlugin(description) : nullptr;
        // Without a record the plug-in does not enter the reader and writer tables either, so
        // these name only registered plug-ins.
        if (!record) continue;
        if (plugin->getIdentifier() == kInternalRotoPlugin) record->setForInternalUseOnly(true);
        record->setOpenGLRenderSupport(ofxOpenGLRenderSupport(descriptor));
        record->setOfxPlugin(plugin);
        record->setShortcuts(ofxViewerShortcuts(descriptor, plugin->getIdentifier()));
        addToIOTables(description, descriptor, readers, writers);
    }
}

QString ofxLoadingStatusText(const std::string& pluginId, int versionMajor, int versionMinor) {
    // Filled in one pass: a "%1" in the identifier is part of the name, not a place for the version.
    return QString("OpenFX: loading %1 v%2.%3")
        .arg(QString::fromStdString(pluginId), QString::number(versionMajor), QString::number(versionMinor));
}

void OfxHost::loadingStatus(bool loading, const std::string& pluginId, int versionMajor, int versionMinor) {
    // Only the start of a load changes the text; its end leaves the last one standing.
    if (!loading || !appPTR) return;
    appPTR->setLoadingStatus(ofxLoadingStatusText(pluginId, versionMajor, versionMinor));
}

QString OfxHost::getOFXCacheDirPath() {
    return (appPTR ? appPTR->getDiskCacheLocation() : QDir::tempPath()) + "/OFXLoadCache";
}

// The version is part of the name, so a host of another version does not pick up this file. The
// same version is announced in OfxHost::setProperties.
QString OfxHost::getOFXCacheFilePath() {
    return getOFXCacheDirPath() + "/OFXCache_2.3.14_Release_0.xml";
}

void OfxHost::writeOFXCache() {
    // Also succeeds when the folder exists already; it recreates the one that
    // clearPluginsLoadedCache removed.
    if (!QDir().mkpath(getOFXCacheDirPath())) {
        std::cerr << "Cannot create the folder of the plug-in cache file " << getOFXCacheDirPath().toStdString()
                  << std::endl;
        return;
    }
    try {
        replaceFileAtomically(getOFXCacheFilePath().toStdString(), [](std::ostream& os) {
            OFX::Host::PluginCache::getPluginCache()->writePluginCache(os);
            // Without the flush, a full disk might show only after the check below, once the
            // buffered bytes are written. The exception thrown there makes the replacement fail,
            // so the previous file stays.
            os.flush();
            if (!os) throw std::runtime_error("the write failed");
        });
    } catch (const std::exception& e) {
        std::cerr << "Cannot write the plug-in cache file " << getOFXCacheFilePath().toStdString() << ": " << e.what()
                  << std::endl;
    }
}

// Deletes files only: the cache in memory is untouched, so the plug-ins of the running session
// remain registered.
void OfxHost::clearPluginsLoadedCache() {
    const QString location = appPTR ? appPTR->getDiskCacheLocation() : QDir::tempPath();
    QFile::remove(location + "/OFXCache.xml");
    QDir(getOFXCacheDirPath()).removeRecursively();
}

}  // namespace Ombrix
