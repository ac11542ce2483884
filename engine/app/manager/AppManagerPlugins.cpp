// Loading and finding plug-ins, and the way to the OpenFX host and to Python.

#include <QRegularExpression>
#include <iostream>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/app/cli/PythonCommands.h"
#include "engine/app/plugins/BuiltinNodes.h"
#include "engine/app/plugins/PluginRegistry.h"
#include "engine/app/plugins/PythonPlugins.h"
#include "engine/base/threading/MainThread.h"
#include "engine/effect/EffectInstance.h"
#include "engine/ofx/host/OfxHost.h"
#include "engine/python/Interpreter.h"

namespace Ombrix {

namespace {

constexpr char kSystemPyPlugFolder[] = "/usr/share/Ombrix/Plugins";
// Appended to the folder of the executable, hence the leading slash: "/opt/app/bin" gives
// "/opt/app/bin/../Plugins/PyPlugs".
constexpr char kBundledPyPlugFolder[] = "/../Plugins/PyPlugs";

// Uses find() because operator[] would add an empty row for an unknown extension, and cannot be
// called on a const map.
IOPluginSetForFormat pluginsFor(const IOPluginsMap& table, const std::string& extension) {
    const auto found = table.find(extension);
    return found == table.end() ? IOPluginSetForFormat() : found->second;
}

// The last plug-in in the set's order is the preferred one; an extension without plug-ins gives an
// empty ID.
std::string preferredPlugin(const IOPluginsMap& table, const std::string& extension) {
    const IOPluginSetForFormat ranked = pluginsFor(table, extension);
    return ranked.empty() ? std::string() : ranked.rbegin()->pluginID;
}

// Adds to what the caller's vector already holds. Extensions whose set is empty are skipped.
void appendExtensions(const IOPluginsMap& table, std::vector<std::string>* extensions) {
    for (const auto& [extension, plugins] : table) {
        if (!plugins.empty()) extensions->push_back(extension);
    }
}

}  // namespace

// The order counts: built-in nodes, OpenFX and Python plug-ins are loaded first, then the saved
// plug-in settings are restored, and onAllPluginsLoaded() comes last, when the registry is filled.
// At startup restoreSwitches is false when the run uses default settings.
void AppManager::loadAllPlugins(bool restoreSwitches) {
    // Before any plug-in is described: the host announces itself to each.
    if (!_ofxHost) _ofxHost = std::make_shared<OfxHost>();
    _ofxHost->setProperties();
    loadBuiltinNodePlugins(&_plugins->readers, &_plugins->writers);
    _ofxHost->loadOFXPlugins(&_plugins->readers, &_plugins->writers);
    loadPythonPlugins(*this);
    if (restoreSwitches) _settings->restorePluginSettings();
    onAllPluginsLoaded();
}

void AppManager::loadBuiltinNodePlugins(IOPluginsMap* /*readers*/, IOPluginsMap* /*writers*/) {
    for (const BuiltinNode& row : builtinNodes()) {
        registerBuiltinPlugin(row.buildEffect, row.iconFilePath, row.internalUseOnly);
    }
}

// Short labels are assigned before the plug-ins are announced through onPluginLoaded(). For each
// ID the versions go from last to first, and those the user cannot create are passed over.
void AppManager::onAllPluginsLoaded() {
    _plugins->assignShortLabels();
    for (const auto& [id, versions] : getPluginsList()) {
        for (auto plugin = versions.rbegin(); plugin != versions.rend(); ++plugin) {
            if ((*plugin)->getIsUserCreatable()) onPluginLoaded(*plugin);
        }
    }
}

Plugin* AppManager::registerPlugin(PluginDescription description) {
    return _plugins->add(std::move(description));
}

Plugin* AppManager::registerBuiltinPlugin(EffectBuilder buildEffect, const QString& iconFilePath,
                                          bool internalUseOnly) {
    // An effect without a node is built just to be asked about itself: ID, label, versions and
    // abilities. It is not kept after the return, and buildEffect has to cope with a null node.
    const EffectInstancePtr effect = buildEffect(nullptr);
    std::list<std::string> grouping;
    effect->getPluginGrouping(&grouping);
    std::list<PluginActionShortcut> shortcuts;
    effect->getPluginShortcuts(&shortcuts);

    PluginDescription description;
    description.id = QString::fromStdString(effect->getPluginID());
    description.label = QString::fromStdString(effect->getPluginLabel());
    for (const std::string& level : grouping) description.grouping << QString::fromStdString(level);
    description.majorVersion = effect->getMajorVersion();
    description.minorVersion = effect->getMinorVersion();
    description.iconFilePath = iconFilePath;
    description.isReader = effect->isReader();
    description.isWriter = effect->isWriter();
    // Only the unsafe level asks for the render lock; the other levels are left without it.
    description.needsRenderLock = effect->renderThreadSafety() == eRenderSafetyUnsafe;
    description.buildEffect = buildEffect;

    Plugin* plugin = registerPlugin(std::move(description));
    // Without a registered plug-in there is nothing to set the remaining properties on. They are
    // set on the plug-in itself, since the description has been moved away by now.
    if (!plugin) return nullptr;
    plugin->setShortcuts(std::move(shortcuts));
    plugin->setOpenGLRenderSupport(effect->supportsOpenGLRender());
    if (internalUseOnly) plugin->setForInternalUseOnly(true);
    return plugin;
}

// The minor version is ignored: asking for 2.1 or for 2.7 gives the same result.
Plugin* AppManager::getPluginBinary(const QString& pluginID, int majorVersion, int /*minorVersion*/,
                                    bool convertToLowerCase) const {
    return _plugins->find(pluginID, majorVersion, convertToLowerCase);
}

Plugin* AppManager::getPluginBinaryFromOldID(const QString& pluginID, int majorVersion, int /*minorVersion*/) const {
    return _plugins->findByOldID(pluginID, majorVersion);
}

const PluginsMap& AppManager::getPluginsList() const {
    return _plugins->plugins();
}

// Matches the filter anywhere in the ID, whatever the case: "blur" finds "MyBlurNode". An empty
// filter matches every ID.
std::list<std::string> AppManager::getPluginIDs(const std::string& filter) const {
    std::list<std::string> ids;
    for (const auto& [id, versions] : getPluginsList()) {
        if (QString::fromStdString(id).contains(QString::fromStdString(filter), Qt::CaseInsensitive)) ids.push_back(id);
    }
    return ids;
}

std::string AppManager::getReaderPluginIDForFileType(const std::string& extension) const {
    return preferredPlugin(_plugins->readers, extension);
}

std::string AppManager::getWriterPluginIDForFileType(const std::string& extension) const {
    return preferredPlugin(_plugins->writers, extension);
}

// Replaces the caller's set, whereas getSupportedReaderFileFormats() appends. An unknown extension
// leaves the set empty.
void AppManager::getReadersForFormat(const std::string& extension, IOPluginSetForFormat* readers) const {
    *readers = pluginsFor(_plugins->readers, extension);
}

void AppManager::getWritersForFormat(const std::string& extension, IOPluginSetForFormat* writers) const {
    *writers = pluginsFor(_plugins->writers, extension);
}

void AppManager::getSupportedReaderFileFormats(std::vector<std::string>* extensions) const {
    appendExtensions(_plugins->readers, extensions);
}

void AppManager::getSupportedWriterFileFormats(std::vector<std::string>* extensions) const {
    appendExtensions(_plugins->writers, extensions);
}

EffectInstancePtr AppManager::createOFXEffect(const NodePtr& node, const CreateNodeArgs& args) const {
    // The host is created by loadAllPlugins(), so an OpenFX node cannot be made before that.
    if (!_ofxHost) throw std::runtime_error("There is no OpenFX host.");
    return _ofxHost->createOfxEffect(node, args);
}

OFX::Host::ImageEffect::Descriptor* AppManager::getPluginContextAndDescribe(
    OFX::Host::ImageEffect::ImageEffectPlugin* plugin, ContextEnum* context) {
    return _ofxHost->getPluginContextAndDescribe(plugin, context);
}

void AppManager::clearPluginsLoadedCache() {
    if (_ofxHost) _ofxHost->clearPluginsLoadedCache();
}

void AppManager::setOFXHostHandle(void* nativeWindow) {
    if (_ofxHost) _ofxHost->setOfxHostOSHandle(nativeWindow);
}

void AppManager::setThreadAsActionCaller(OfxImageEffectInstance* instance, bool actionCaller) {
    _ofxHost->setThreadAsActionCaller(instance, actionCaller);
}

void AppManager::requestOFXDIalogOnMainThread(OfxImageEffectInstance* instance, void* userData) {
    // The arguments are captured by reference, which holds good only as long as runOnMainThread()
    // returns after the action has run.
    runOnMainThread([&] { _ofxHost->runDialogAction(instance, userData); });
}

PyObject* AppManager::getMainModule() const {
    return Python::getMainModule();
}

// Gives the search folders in order: environment, system, bundled, then those of the settings.
// "a:b;c" in the variable gives a, b and c; an unset variable splits into one empty entry, which
// is removed at the end.
QStringList AppManager::getAllNonOFXPluginsPaths() const {
    QStringList paths = qEnvironmentVariable("OMBRIX_PLUGIN_PATH").split(QRegularExpression("[:;]"));
    paths << kSystemPyPlugFolder << _binaryPath + kBundledPyPlugFolder;
    std::list<std::string> preferred;
    _settings->getPythonGroupsSearchPaths(&preferred);
    for (const std::string& path : preferred) paths << QString::fromStdString(path);
    // An empty entry would mean the working folder.
    paths.removeAll({});
    return paths;
}

std::list<std::string> AppManager::getOmbrixPath() const {
    std::list<std::string> paths;
    for (const QString& path : getAllNonOFXPluginsPaths()) paths.push_back(path.toStdString());
    return paths;
}

void AppManager::appendToOmbrixPath(const std::string& directory) {
    _settings->appendPythonGroupsPath(directory);
}

void AppManager::setOnProjectCreatedCallback(const std::string& function) {
    _settings->setOnProjectCreatedCB(function);
}

void AppManager::setOnProjectLoadedCallback(const std::string& function) {
    _settings->setOnProjectLoadedCB(function);
}

void AppManager::launchPythonInterpreter() {
    // Without a top-level instance the interpreter still runs, only without this binding.
    if (const AppInstancePtr app = getTopLevelInstance()) app->bindAppVariable_Python();
    const Python::ScriptResult result = Python::runStandardInput();
    // An exit asked for by the input is dealt with before the result is judged a success or an
    // error.
    honourExitRequest(result);
    if (result.succeeded()) return;
    std::cerr << result.error << std::flush;
    markRunFailed();
}

}  // namespace Ombrix
