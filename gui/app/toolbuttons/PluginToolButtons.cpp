/*
 * Keeps the plug-in tree and the matching node-creation keys in step. A path is the list of
 * non-blank grouping levels followed by the plug-in's ID, and adding, looking up and removing all
 * follow it from the top level down. Adding makes the missing nodes and then registers keys;
 * removing unhooks the leaf and the groups it empties, then drops the key if no version of the
 * plug-in is left. Both sides must build the path and the shortcut group in the same way, or a
 * removal would miss what was added.
 */
#include "gui/app/toolbuttons/PluginToolButtons.h"

#include "engine/app/plugins/Plugin.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/widgets/QtEnumConvert.h"

namespace Ombrix {

namespace {

// One row of the table of default keys. The ID is compared exactly, upper and lower case included.
struct DefaultKey {
    const char* pluginId;
    Qt::Key key;
};

constexpr DefaultKey kDefaultNodeKeys[] = {
    {"kelvo.openfx.TransformPlugin", Qt::Key_T}, {"velkafx.built-in.Roto", Qt::Key_O},
    {"velkafx.built-in.RotoPaint", Qt::Key_P},   {"kelvo.openfx.MergePlugin", Qt::Key_M},
    {"kelvo.openfx.GradePlugin", Qt::Key_G},     {"kelvo.openfx.ColorCorrectPlugin", Qt::Key_C},
    {"kelvo.cimg.CImgBlur", Qt::Key_B},          {"velkafx.built-in.Dot", Qt::Key_Period},
    {"velkafx.built-in.Read", Qt::Key_R},        {"velkafx.built-in.Write", Qt::Key_W},
};

// Handles one path element per call and recurses with the rest, so `grouping` must not be empty.
// For {"Filter", "kelvo.cimg.CImgBlur"} the first call finds or makes the group "Filter"; the
// second has one element left and finds or makes the leaf among the group's children.
PluginGroupNodePtr findInternal(std::list<PluginGroupNodePtr>* topLevel, const std::list<PluginGroupNodePtr>& children,
                                const PluginGroupNodePtr& parent, const QStringList& grouping, const QString& name,
                                const QStringList& groupIconPath, const QString& iconPath, int major, int minor,
                                bool isUserCreatable) {
    const QString& first = grouping.front();
    const bool last = grouping.size() == 1;
    for (const PluginGroupNodePtr& child : children) {
        if (child->getID() != first) continue;
        if (!last) {
            return findInternal(topLevel, child->getChildren(), child, grouping.mid(1), name, groupIconPath.mid(1),
                                iconPath, major, minor, isUserCreatable);
        }
        // Only the major version tells leaves apart: asking for 2.1 when 2.0 is there returns the
        // 2.0 node unchanged.
        if (child->getMajorVersion() == major) return child;
        // The search goes on after the mark, since a later sibling may be the version asked for.
        child->setHasOtherMajorVersions(true);
    }
    const QString label = last ? name : first;
    // The icon list may be shorter than the path: a group without an entry gets an empty icon, and
    // mid(1) of an empty list is again empty.
    const QString icon = last ? iconPath : (groupIconPath.isEmpty() ? QString() : groupIconPath.front());
    auto node = std::make_shared<PluginGroupNode>(first, label, icon, major, minor, isUserCreatable);
    // Parent and child are linked both ways; a top-level node has no parent and is held by the
    // list itself.
    if (parent) {
        parent->tryAddChild(node);
        node->setParent(parent);
    } else {
        topLevel->push_back(node);
    }
    if (last) return node;
    // The new node has no children yet, so the recursion makes the whole rest of the path.
    return findInternal(topLevel, node->getChildren(), node, grouping.mid(1), name, groupIconPath.mid(1), iconPath,
                        major, minor, isUserCreatable);
}

/// The nodes along `path`, top level first; shorter than the path when it is not all there. The leaf is the first
/// match of its ID, or of its ID and major version when `major` is not negative.
std::vector<PluginGroupNodePtr> walk(const std::list<PluginGroupNodePtr>& topLevel, const QStringList& path,
                                     int major) {
    std::vector<PluginGroupNodePtr> nodes;
    // A pointer, because it moves to the children of the matched node at each level.
    const std::list<PluginGroupNodePtr>* children = &topLevel;
    for (int i = 0; i < path.size(); ++i) {
        const bool leaf = i == path.size() - 1;
        PluginGroupNodePtr match;
        for (const PluginGroupNodePtr& child : *children) {
            // The version is compared at the leaf only: a group carries the major version of
            // whichever plug-in made it first, so comparing it there would lose the other plug-ins
            // below it.
            if (child->getID() == path[i] && (!leaf || major < 0 || child->getMajorVersion() == major)) {
                match = child;
                break;
            }
        }
        // Stopping early leaves the result shorter than the path, and callers compare the two
        // sizes to learn whether the path exists.
        if (!match) break;
        nodes.push_back(match);
        children = &match->getChildren();
    }
    return nodes;
}

/// The levels of a plug-in's grouping that name a group, with their icons: a blank level, as a doubled, leading or
/// trailing slash leaves ("Filter//Blur"), makes no untitled group.
struct GroupingLevels {
    // Both lists have the same length: the icon at an index belongs to the name at that index.
    QStringList names;
    QStringList icons;
};

GroupingLevels groupingLevels(const Plugin& plugin) {
    GroupingLevels levels;
    const QStringList& grouping = plugin.getGrouping();
    const QStringList& icons = plugin.getGroupIconFilePath();
    for (int i = 0; i < grouping.size(); ++i) {
        if (grouping[i].trimmed().isEmpty()) continue;
        levels.names << grouping[i];
        // value() gives an empty string past the end of the icons, which keeps the two lists
        // paired. Skipping a blank level skips its icon as well.
        levels.icons << icons.value(i);
    }
    return levels;
}

// The grouping "Filter//Blur" with the ID X gives {"Filter", "Blur", X}. Adding and removing both
// use this path.
QStringList leafPath(const Plugin& plugin) {
    QStringList path = groupingLevels(plugin).names;
    path << plugin.getPluginID();
    return path;
}

}  // namespace

PluginGroupNodePtr PluginToolButtons::findOrCreate(const QStringList& grouping, const QString& name,
                                                   const QStringList& groupIconPath, const QString& iconPath, int major,
                                                   int minor, bool isUserCreatable) {
    // findInternal reads the first element without a check, so an empty path must stop here.
    if (grouping.isEmpty()) return nullptr;
    return findInternal(&_topLevel, _topLevel, nullptr, grouping, name, groupIconPath, iconPath, major, minor,
                        isUserCreatable);
}

bool PluginToolButtons::removeLeaf(const QStringList& path, int major) {
    if (path.isEmpty()) return false;
    // These shared pointers keep the nodes alive while they are unhooked and for the look at the
    // siblings afterwards.
    const std::vector<PluginGroupNodePtr> nodes = walk(_topLevel, path, major);
    if (nodes.size() != std::size_t(path.size())) return false;
    // Unhook the leaf, then each parent that it left without children, bottom up.
    for (std::size_t i = nodes.size(); i-- > 0;) {
        const PluginGroupNodePtr& node = nodes[i];
        // The leaf itself is exempt from this test. The first group that still has a child stops
        // the climb, since the groups above it are then not empty either.
        if (i + 1 < nodes.size() && !node->getChildren().empty()) break;
        if (i == 0) {
            _topLevel.remove(node);
        } else {
            nodes[i - 1]->tryRemoveChild(node.get());
        }
    }
    // A version left alone no longer needs its version shown.
    const std::list<PluginGroupNodePtr>& siblings =
        nodes.size() > 1 ? nodes[nodes.size() - 2]->getChildren() : _topLevel;
    // If the parent was emptied and unhooked too, its list of children is empty and nothing is
    // unmarked.
    std::vector<PluginGroupNodePtr> sameId;
    for (const PluginGroupNodePtr& sibling : siblings) {
        if (sibling->getID() == path.back()) sameId.push_back(sibling);
    }
    // With versions 1 and 2, removing 2 leaves one leaf and clears its mark; with three versions
    // two remain and the marks stay.
    if (sameId.size() == 1) sameId.front()->setHasOtherMajorVersions(false);
    return true;
}

bool PluginToolButtons::hasLeaf(const QStringList& path) const {
    // The -1 accepts a leaf of any major version.
    return !path.isEmpty() && walk(_topLevel, path, -1).size() == std::size_t(path.size());
}

// {"Color", "Math"} gives "Nodes/Color/Math", and an empty grouping gives "Nodes".
QString nodeCreationShortcutGroup(const QStringList& grouping) {
    QString group = QStringLiteral("Nodes");
    for (const QString& element : grouping) group += QLatin1Char('/') + element;
    return group;
}

Qt::Key defaultNodeCreationKey(const QString& pluginId) {
    for (const DefaultKey& row : kDefaultNodeKeys) {
        if (pluginId == QLatin1String(row.pluginId)) return row.key;
    }
    return Qt::Key(0);
}

void addPluginToToolButtons(const Plugin& plugin, PluginToolButtons& tree, ShortcutRegistry& registry) {
    // The path has one element more than the group icons, because the leaf's icon is passed
    // separately. The entry is made whether or not users can create the plug-in; the node is given
    // that flag.
    tree.findOrCreate(leafPath(plugin), plugin.getLabelWithoutSuffix(), groupingLevels(plugin).icons,
                      plugin.getIconFilePath(), plugin.getMajorVersion(), plugin.getMinorVersion(),
                      plugin.getIsUserCreatable());
    const Qt::Key key = defaultNodeCreationKey(plugin.getPluginID());
    plugin.setHasShortcut(key != 0);
    if (key != 0 && plugin.getIsUserCreatable()) {
        // The shortcut group is built from the grouping as the plug-in gives it, blank levels
        // included, unlike the path in the tree. The removal builds the same text, so the two must
        // change together.
        registry.addKeybind(nodeCreationShortcutGroup(plugin.getGrouping()).toStdString(),
                            plugin.getPluginID().toStdString(), plugin.getLabelWithoutSuffix().toStdString(),
                            Qt::NoModifier, key, Qt::ShiftModifier);
    }
    // The keys of the viewer actions are registered even for a plug-in without a node-creation
    // key.
    const std::string viewerGroup = plugin.getPluginShortcutGroup().toStdString();
    for (const PluginActionShortcut& shortcut : plugin.getShortcuts()) {
        registry.addKeybind(viewerGroup, shortcut.actionID, shortcut.actionLabel,
                            QtEnumConvert::toQtModifiers(shortcut.modifiers), QtEnumConvert::toQtKey(shortcut.key));
    }
}

// Only the entry and the node-creation key are withdrawn; the keys of the viewer actions stay
// registered.
void removePluginFromToolButtons(const Plugin& plugin, PluginToolButtons& tree, ShortcutRegistry& registry) {
    const QStringList path = leafPath(plugin);
    tree.removeLeaf(path, plugin.getMajorVersion());
    // Asked after the removal, or the leaf being removed would count. With versions 1 and 2,
    // removing 1 still finds 2, and the key they share stays.
    if (!tree.hasLeaf(path)) {
        registry.removeKeybind(nodeCreationShortcutGroup(plugin.getGrouping()), plugin.getPluginID());
        plugin.setHasShortcut(false);
    }
}

}  // namespace Ombrix
