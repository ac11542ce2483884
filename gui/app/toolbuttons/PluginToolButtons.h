#pragma once

#include <QString>
#include <QStringList>
#include <list>

#include "engine/app/plugins/PluginGroupNode.h"

namespace Ombrix {

class Plugin;
class ShortcutRegistry;

/// The tree from which the main windows build their node menus and tool bar: one node a grouping level, shared by
/// every plug-in below it, and one leaf a major version of a plug-in. Nodes keep the order of creation. Main thread.
class PluginToolButtons {
public:
    /// The node of the last element of `grouping`, made with the path that leads to it when missing. A leaf of the
    /// same major version is reused; one of another major version marks the first that it needs its version shown.
    /// Group nodes take their label and icon from the first plug-in that passes through them.
    PluginGroupNodePtr findOrCreate(const QStringList& grouping, const QString& name, const QStringList& groupIconPath,
                                    const QString& iconPath, int major, int minor, bool isUserCreatable);
    const std::list<PluginGroupNodePtr>& topLevel() const { return _topLevel; }

    /// Takes out the leaf of that major version at the end of `path` (the grouping followed by the plug-in's ID),
    /// and every group that it leaves empty. True when a leaf went.
    bool removeLeaf(const QStringList& path, int major);
    /// Whether a leaf at the end of `path` remains, of any version.
    bool hasLeaf(const QStringList& path) const;

private:
    std::list<PluginGroupNodePtr> _topLevel;
};

/// "Nodes", then "/" and each grouping element: the shortcut group of the plug-in's node-creation key.
QString nodeCreationShortcutGroup(const QStringList& grouping);

/// The default node-creation key of a plug-in (T for Transform, R for Read...); Qt::Key(0) when it has none.
Qt::Key defaultNodeCreationKey(const QString& pluginId);

/// Gives a user-creatable plug-in version its entry in the tree and registers its node-creation key (Shift
/// ignored) and the keys of its viewer actions. A (group, ID) already registered by a higher version stays.
void addPluginToToolButtons(const Plugin& plugin, PluginToolButtons& tree, ShortcutRegistry& registry);

/// Takes the plug-in version's entry out of the tree, and its node-creation key when no other version has an entry.
void removePluginFromToolButtons(const Plugin& plugin, PluginToolButtons& tree, ShortcutRegistry& registry);

}  // namespace Ombrix
