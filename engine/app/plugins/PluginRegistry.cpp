/*
 * Keeps plug-ins grouped by identifier, each group an ordered set of versions, and finds them by
 * identifier, old label or major version. add() puts a record into its group and hands ownership
 * to _records, while the lookups find a group first and then choose a version from it. A short
 * label depends on the labels of the other groups, so assignShortLabels() belongs after the last
 * add().
 */
#include "engine/app/plugins/PluginRegistry.h"

#include <algorithm>
#include <stdexcept>

#include "engine/app/PluginIds.h"

namespace Ombrix {

namespace {

// The set must not be empty, since rbegin() is dereferenced unchecked. add() creates a group only
// to insert a record into it.
Plugin* highest(const PluginVersionsOrdered& versions) {
    return *versions.rbegin();
}

// Walks down from the newest version to the lowest major that is not below the requested one, and
// keeps the newest entry of that major. With 1.0, 2.0, 2.1 and 3.0, a request for 2 gives 2.1,
// because 2.0 has no lower major. A request for 4 ends the loop at once and gives 3.0.
Plugin* chooseVersion(const PluginVersionsOrdered& versions, int majorVersion) {
    Plugin* chosen = highest(versions);
    if (majorVersion == -1) return chosen;
    for (auto it = versions.rbegin(); it != versions.rend() && (*it)->getMajorVersion() >= majorVersion; ++it) {
        if ((*it)->getMajorVersion() < chosen->getMajorVersion()) chosen = *it;
    }
    return chosen;
}

const Plugin* highestUserCreatable(const PluginVersionsOrdered& versions) {
    const auto found =
        std::find_if(versions.rbegin(), versions.rend(), [](const Plugin* p) { return p->getIsUserCreatable(); });
    return found == versions.rend() ? nullptr : *found;
}

}  // namespace

Plugin* PluginRegistry::add(PluginDescription description) {
    // The identifier is copied first because the next line moves the description away.
    const std::string id = description.id.toStdString();
    auto record = std::make_unique<Plugin>(std::move(description));
    record->setForInternalUseOnly(isBundledReader(id, false) || isBundledWriter(id, false));
    // A refused insert leaves the set without this pointer, so the record can die with the local
    // unique_ptr.
    if (!_plugins[id].insert(record.get()).second) return nullptr;
    return _records.emplace_back(std::move(record)).get();
}

const PluginVersionsOrdered* PluginRegistry::findVersions(const QString& pluginID, bool matchLowerCase) const {
    auto found = _plugins.find(pluginID.toStdString());
    if (found == _plugins.end() && matchLowerCase && !pluginID.startsWith(kPluginIdBuiltinPrefix)) {
        // Only the registered identifier is lowered, so the caller must pass pluginID in lower
        // case already.
        found = std::find_if(_plugins.begin(), _plugins.end(), [&](const auto& entry) {
            return QString::fromStdString(entry.first).toLower() == pluginID;
        });
    }
    return found == _plugins.end() ? nullptr : &found->second;
}

Plugin* PluginRegistry::find(const QString& pluginID, int majorVersion, bool matchLowerCase) const {
    if (const auto* versions = findVersions(pluginID, matchLowerCase)) return chooseVersion(*versions, majorVersion);
    throw std::invalid_argument(tr("Couldn't find a plugin attached to the ID %1, with a major version of %2")
                                    .arg(pluginID, QString::number(majorVersion))
                                    .toStdString());
}

Plugin* PluginRegistry::findByOldID(const QString& oldID, int majorVersion) const {
    static const std::map<QString, const char*> renamed = {{"Viewer", kPluginIdViewer},
                                                           {"Dot", kPluginIdDot},
                                                           {"DiskCache", kPluginIdDiskCache},
                                                           {"Backdrop", kPluginIdBackdrop},
                                                           {"RotoOFX  [Draw]", kPluginIdRoto}};
    if (const auto found = renamed.find(oldID); found != renamed.end()) return find(found->second, majorVersion, false);
    for (const auto& [id, versions] : _plugins) {
        // Only the newest version's label is compared, yet the requested major decides which
        // version is returned.
        const Plugin* latest = highest(versions);
        if (latest->withTopGroup(latest->getPluginLabel()) == oldID) return chooseVersion(versions, majorVersion);
    }
    return nullptr;
}

QString PluginRegistry::shortLabelOf(const PluginVersionsOrdered& versions) const {
    const Plugin* latest = highest(versions);
    const QString label = Plugin::makeLabelWithoutSuffix(latest->getPluginLabel());
    for (const auto& [id, others] : _plugins) {
        // Comparing addresses keeps a group from being its own rival. A group without a
        // user-creatable version is no rival either.
        const Plugin* rival = &others == &versions ? nullptr : highestUserCreatable(others);
        if (rival && Plugin::makeLabelWithoutSuffix(rival->getPluginLabel()) == label) {
            return highest(others)->getGrouping() == latest->getGrouping() ? latest->getPluginLabel() : label;
        }
    }
    return label;
}

void PluginRegistry::assignShortLabels() {
    for (const auto& [id, versions] : _plugins) {
        const QString label = shortLabelOf(versions);
        for (Plugin* plugin : versions) {
            plugin->setLabelWithoutSuffix(plugin->getIsUserCreatable() ? label : plugin->getPluginLabel());
        }
    }
}

}  // namespace Ombrix
