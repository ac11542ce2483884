/*
 * Builds the tree behind the file view. Parents own their children through shared pointers and
 * children point back weakly, so no cycle keeps a tree alive. An item's path is fixed at
 * construction from its parent's.
 */
#include "engine/base/browser/FileSystemItem.h"

#include <algorithm>

namespace Ombrix {

FileSystemItem::FileSystemItem(DirectoryEntry entry, const FileSystemItemPtr& parent)
    : _entry(std::move(entry)), _parent(parent) {
    if (!parent) return;
    // Items right below the root are drives, whose name is already a full path: under "/", "home"
    // becomes "/home". The root's own path stays empty.
    const bool isDrive = !parent->getParentItem();
    _absoluteFilePath = isDrive ? fileName() : childPath(parent->absoluteFilePath(), fileName());
}

QString FileSystemItem::fileExtension() const {
    const int dot = fileName().lastIndexOf('.');
    // Only the last dot counts: "a.tar.gz" gives "gz".
    return isDir() || dot < 0 ? QString() : fileName().mid(dot + 1);
}

FileSystemItemPtr FileSystemItem::childAt(int row) const {
    return row >= 0 && row < childCount() ? _children[row] : nullptr;
}

FileSystemItemPtr FileSystemItem::childNamed(const QString& name) const {
    const auto found = std::find_if(_children.begin(), _children.end(),
                                    [&](const FileSystemItemPtr& child) { return child->fileName() == name; });
    return found == _children.end() ? nullptr : *found;
}

// Follows one name per level; ["/", "home"] finds "/" here, then "home" within it. A missing name
// or a start past the end gives null.
FileSystemItemPtr FileSystemItem::matchPath(const QStringList& components, int start) const {
    const FileSystemItemPtr child = start < components.size() ? childNamed(components[start]) : nullptr;
    return child && start + 1 < components.size() ? child->matchPath(components, start + 1) : child;
}

void FileSystemItem::addChild(const FileSystemItemPtr& child) {
    child->_row = childCount();
    _children.push_back(child);
}

void FileSystemItem::clearChildren() {
    // A child may outlive this call in someone else's pointer, so its row is withdrawn.
    for (const FileSystemItemPtr& child : _children) child->_row = -1;
    _children.clear();
}

}  // namespace Ombrix
