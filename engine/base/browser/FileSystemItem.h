#pragma once

#include <QStringList>
#include <memory>
#include <vector>

#include "engine/base/browser/DirectoryListing.h"

namespace Ombrix {

class FileSystemItem;
using FileSystemItemPtr = std::shared_ptr<FileSystemItem>;

/// One row of a `FileSystemModel`, or its invisible root. It owns its children. Main thread.
class FileSystemItem {
public:
    /// `parent` is null for the root. The item is not added to it.
    FileSystemItem(DirectoryEntry entry, const FileSystemItemPtr& parent);

    bool isDir() const { return _entry.isDir; }
    const QString& fileName() const { return _entry.fileName; }
    const QString& getUserFriendlyFilename() const { return _entry.userFriendlyFileName; }
    const std::shared_ptr<FileSequences::SequenceFromFiles>& getSequence() const { return _entry.sequence; }
    const QDateTime& getLastModified() const { return _entry.lastModified; }
    quint64 getSize() const { return _entry.size; }
    const QString& absoluteFilePath() const { return _absoluteFilePath; }
    /// Empty for directories.
    QString fileExtension() const;

    FileSystemItemPtr getParentItem() const { return _parent.lock(); }
    /// -1 when it is nobody's child.
    int indexInParent() const { return _parent.expired() ? -1 : _row; }

    int childCount() const { return static_cast<int>(_children.size()); }
    /// Null when out of range.
    FileSystemItemPtr childAt(int row) const;
    FileSystemItemPtr childNamed(const QString& name) const;
    /// The descendant that the names from `components[start]` on lead to, or null.
    FileSystemItemPtr matchPath(const QStringList& components, int start = 0) const;

    void addChild(const FileSystemItemPtr& child);
    void clearChildren();

private:
    const DirectoryEntry _entry;
    const std::weak_ptr<FileSystemItem> _parent;
    QString _absoluteFilePath;
    int _row = -1;
    std::vector<FileSystemItemPtr> _children;
};

}  // namespace Ombrix
