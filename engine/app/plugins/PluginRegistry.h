#pragma once

#include <QCoreApplication>
#include <memory>
#include <vector>

#include "engine/app/plugins/Plugin.h"

namespace Ombrix {

/// Owns the plug-in records and finds them. Filled on the main thread at start-up, then read from any.
class PluginRegistry {
    Q_DECLARE_TR_FUNCTIONS(AppManager)

public:
    /// Null when that version is registered already.
    Plugin* add(PluginDescription description);

    /// See AppManager::getPluginBinary().
    Plugin* find(const QString& pluginID, int majorVersion, bool matchLowerCase) const;
    /// Early releases named plug-ins by label and menu. Null when none matches.
    Plugin* findByOldID(const QString& oldID, int majorVersion) const;
    const PluginsMap& plugins() const { return _plugins; }

    /// Gives every record its label without suffix. Two plug-ins of one menu that would share it keep their suffixes.
    void assignShortLabels();

    IOPluginsMap readers;
    IOPluginsMap writers;

private:
    const PluginVersionsOrdered* findVersions(const QString& pluginID, bool matchLowerCase) const;
    QString shortLabelOf(const PluginVersionsOrdered& versions) const;

    std::vector<std::unique_ptr<Plugin>> _records;
    PluginsMap _plugins;
};

}  // namespace Ombrix
