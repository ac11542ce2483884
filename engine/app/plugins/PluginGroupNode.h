#pragma once

#include <QString>
#include <list>
#include <memory>

namespace Ombrix {

class PluginGroupNode;
using PluginGroupNodePtr = std::shared_ptr<PluginGroupNode>;

/// A node of the tree from which the GUI makes its plug-in menus: a group, or a plug-in as a leaf. Main thread.
class PluginGroupNode {
public:
    PluginGroupNode(QString id, QString label, QString iconFilePath, int majorVersion, int minorVersion,
                    bool isUserCreatable);

    /// The group's name, or the plug-in's identifier.
    const QString& getID() const { return _id; }
    const QString& getLabel() const { return _label; }
    const QString& getIconPath() const { return _iconFilePath; }
    int getMajorVersion() const { return _majorVersion; }
    int getMinorVersion() const { return _minorVersion; }
    bool getIsUserCreatable() const { return _isUserCreatable; }
    /// Whether the tree holds another major version of the plug-in, so that menus must show the version.
    bool hasOtherMajorVersions() const { return _hasOtherMajorVersions; }
    void setHasOtherMajorVersions(bool hasOthers) { _hasOtherMajorVersions = hasOthers; }

    PluginGroupNodePtr getParent() const { return _parent.lock(); }
    void setParent(const PluginGroupNodePtr& parent) { _parent = parent; }
    const std::list<PluginGroupNodePtr>& getChildren() const { return _children; }
    /// Appends it unless it is a child already.
    void tryAddChild(const PluginGroupNodePtr& child);
    void tryRemoveChild(const PluginGroupNode* child);

private:
    QString _id;
    QString _label;
    QString _iconFilePath;
    int _majorVersion;
    int _minorVersion;
    bool _isUserCreatable;
    bool _hasOtherMajorVersions = false;
    std::weak_ptr<PluginGroupNode> _parent;
    std::list<PluginGroupNodePtr> _children;
};

}  // namespace Ombrix
