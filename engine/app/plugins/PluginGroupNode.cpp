/*
 * Links the nodes of the menu tree: a parent owns its children, and a child refers back weakly, so
 * no cycle keeps them alive. Adding or removing a child leaves its parent link alone; callers set
 * that with `setParent`.
 */
#include "engine/app/plugins/PluginGroupNode.h"

#include <algorithm>

namespace Ombrix {

PluginGroupNode::PluginGroupNode(QString id, QString label, QString iconFilePath, int majorVersion, int minorVersion,
                                 bool isUserCreatable)
    : _id(std::move(id)),
      _label(std::move(label)),
      _iconFilePath(std::move(iconFilePath)),
      _majorVersion(majorVersion),
      _minorVersion(minorVersion),
      _isUserCreatable(isUserCreatable) {}

void PluginGroupNode::tryAddChild(const PluginGroupNodePtr& child) {
    // Compares pointers, so two nodes with the same identifier can both be children.
    if (std::find(_children.begin(), _children.end(), child) == _children.end()) _children.push_back(child);
}

void PluginGroupNode::tryRemoveChild(const PluginGroupNode* child) {
    _children.remove_if([child](const PluginGroupNodePtr& candidate) { return candidate.get() == child; });
}

}  // namespace Ombrix
