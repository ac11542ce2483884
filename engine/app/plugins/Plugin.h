#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "engine/EngineFwd.h"
#include "engine/app/plugins/LibraryBinary.h"
#include "engine/node/NodeEnums.h"

namespace OFX::Host::ImageEffect {
class Descriptor;
class ImageEffectPlugin;
}  // namespace OFX::Host::ImageEffect

namespace Ombrix {

/// The OpenFX context in which a plug-in is described.
enum ContextEnum {
    eContextNone,
    eContextGenerator,
    eContextFilter,
    eContextTransition,
    eContextPaint,
    eContextGeneral,
    eContextRetimer,
    eContextReader,
    eContextWriter,
    eContextTracker,
};

/// The default keyboard shortcut of one of a plug-in's viewer actions.
struct PluginActionShortcut {
    std::string actionID;
    std::string actionLabel;
    /// A key symbol; 0 is no key.
    int key = 0;
    int modifiers = 0;
};

/// The factory of a built-in effect: a static `BuildEffect`. The registry calls it once with a null node.
using EffectBuilder = EffectInstancePtr (*)(const NodePtr& node);

/// What a plug-in says of itself when it is registered.
struct PluginDescription {
    QString id;
    QString label;
    /// The menu path, top level first.
    QStringList grouping;
    int majorVersion = 1;
    int minorVersion = 0;
    QString resourcesPath;
    QString iconFilePath;
    /// One icon for each level of the grouping.
    QStringList groupIconFilePaths;
    bool isReader = false;
    bool isWriter = false;
    bool isDeprecated = false;
    /// Its instances cannot render at the same time.
    bool needsRenderLock = false;
    /// Null for OpenFX and Python plug-ins.
    EffectBuilder buildEffect = nullptr;
};

/// One version of one node type: built-in, OpenFX or Python. The registry owns it for the life of the process.
/// Written on the main thread, read from any.
class Plugin {
public:
    explicit Plugin(PluginDescription description);

    const QString& getPluginID() const { return _description.id; }
    const QString& getPluginLabel() const { return _description.label; }
    const QStringList& getGrouping() const { return _description.grouping; }
    int getMajorVersion() const { return _description.majorVersion; }
    int getMinorVersion() const { return _description.minorVersion; }
    const QString& getResourcesPath() const { return _description.resourcesPath; }
    const QString& getIconFilePath() const { return _description.iconFilePath; }
    const QStringList& getGroupIconFilePath() const { return _description.groupIconFilePaths; }
    bool isReader() const { return _description.isReader; }
    bool isWriter() const { return _description.isWriter; }
    bool getIsDeprecated() const { return _description.isDeprecated; }
    void setPluginID(const QString& id) { _description.id = id; }
    void setPluginLabel(const QString& label) { _description.label = label; }
    void setIconFilePath(const QString& path) { _description.iconFilePath = path; }

    /// Holds "BuildEffect" for a built-in plug-in, and nothing otherwise.
    const LibraryBinary* getLibraryBinary() const { return &_binary; }
    /// A new effect for `node`; null unless the plug-in is built in.
    EffectInstancePtr buildEffect(const NodePtr& node) const;
    /// The lock that every render of its instances holds; null when they may render at the same time.
    std::recursive_mutex* getPluginLock() const { return _renderLock.get(); }

    /// Drops a trailing "OFX", "CImg" or "OIIO", except from the labels of readers and writers.
    static QString makeLabelWithoutSuffix(const QString& label);
    /// Empty until all plug-ins are loaded.
    const QString& getLabelWithoutSuffix() const { return _labelWithoutSuffix; }
    void setLabelWithoutSuffix(const QString& label) { _labelWithoutSuffix = label; }
    /// "Blur 2.1"
    QString getLabelVersionMajorMinorEncoded() const;
    /// "Blur 2"
    QString getLabelVersionMajorEncoded() const;
    /// "Blur  [Filter]"
    QString generateUserFriendlyPluginID() const;
    /// "Blur 2  [Filter]"
    QString generateUserFriendlyPluginIDMajorEncoded() const;
    /// `label` followed by "  [Filter]".
    QString withTopGroup(const QString& label) const;

    bool getIsUserCreatable() const { return !_internalOnly && _activated && !getIsDeprecated(); }
    bool getIsForInternalUseOnly() const { return _internalOnly; }
    void setForInternalUseOnly(bool internalOnly) { _internalOnly = internalOnly; }

    /// A Python plug-in's file without ".py"; empty for other plug-ins.
    const QString& getPythonModule() const { return _pythonModule; }
    void setPythonModule(const QString& module) { _pythonModule = module; }
    /// `directory` ends with "/", and is left alone when the module has none.
    void getPythonModuleNameAndPath(QString* name, QString* directory) const;
    /// A toolset creates its nodes in place, with no group around them.
    bool getToolsetScript() const { return _toolset; }
    void setToolsetScript(bool toolset) { _toolset = toolset; }

    OFX::Host::ImageEffect::ImageEffectPlugin* getOfxPlugin() const { return _ofxPlugin; }
    void setOfxPlugin(OFX::Host::ImageEffect::ImageEffectPlugin* plugin) { _ofxPlugin = plugin; }
    /// Null until the first node of the plug-in is created.
    OFX::Host::ImageEffect::Descriptor* getOfxDesc(ContextEnum* context) const;
    void setOfxDesc(OFX::Host::ImageEffect::Descriptor* descriptor, ContextEnum context);

    QString getPluginShortcutGroup() const;
    const std::list<PluginActionShortcut>& getShortcuts() const { return _shortcuts; }
    void setShortcuts(std::list<PluginActionShortcut> shortcuts) { _shortcuts = std::move(shortcuts); }
    bool getHasShortcut() const { return _hasShortcut; }
    void setHasShortcut(bool hasShortcut) const { _hasShortcut = hasShortcut; }

    PluginOpenGLRenderSupport getPluginOpenGLRenderSupport() const { return _openGLRenderSupport; }
    void setOpenGLRenderSupport(PluginOpenGLRenderSupport support) { _openGLRenderSupport = support; }

    // The user's preferences for this plug-in.
    bool isActivated() const { return _activated; }
    void setActivated(bool activated) { _activated = activated; }
    bool isRenderScaleEnabled() const { return _renderScaleEnabled; }
    void setRenderScaleEnabled(bool enabled) { _renderScaleEnabled = enabled; }
    bool isMultiThreadingEnabled() const { return _multiThreadingEnabled; }
    void setMultiThreadingEnabled(bool enabled) { _multiThreadingEnabled = enabled; }
    bool isOpenGLEnabled() const { return _openGLEnabled; }
    void setOpenGLEnabled(bool enabled) { _openGLEnabled = enabled; }

private:
    PluginDescription _description;
    LibraryBinary _binary;
    std::unique_ptr<std::recursive_mutex> _renderLock;
    QString _labelWithoutSuffix;
    QString _pythonModule;
    OFX::Host::ImageEffect::ImageEffectPlugin* _ofxPlugin = nullptr;
    OFX::Host::ImageEffect::Descriptor* _ofxDescriptor = nullptr;
    ContextEnum _ofxContext = eContextNone;
    std::list<PluginActionShortcut> _shortcuts;
    PluginOpenGLRenderSupport _openGLRenderSupport = ePluginOpenGLRenderSupportNone;
    bool _internalOnly = false;
    bool _toolset = false;
    mutable bool _hasShortcut = false;
    std::atomic<bool> _activated{true};
    std::atomic<bool> _renderScaleEnabled{true};
    std::atomic<bool> _multiThreadingEnabled{true};
    std::atomic<bool> _openGLEnabled{true};
};

struct PluginVersionLess {
    bool operator()(const Plugin* a, const Plugin* b) const;
};

/// The versions of one plug-in, the highest last.
using PluginVersionsOrdered = std::set<Plugin*, PluginVersionLess>;
using PluginsMap = std::map<std::string, PluginVersionsOrdered>;

/// How well a reader or writer handles a file type.
struct IOPluginEvaluation {
    std::string pluginID;
    double evaluation = 0;

    bool operator<(const IOPluginEvaluation& other) const { return evaluation < other.evaluation; }
};

struct FormatExtensionCompareCaseInsensitive {
    bool operator()(const std::string& a, const std::string& b) const;
};

/// The plug-ins for one file type, the preferred one last.
using IOPluginSetForFormat = std::set<IOPluginEvaluation>;
/// From file extension, without the dot.
using IOPluginsMap = std::map<std::string, IOPluginSetForFormat, FormatExtensionCompareCaseInsensitive>;

}  // namespace Ombrix
