#pragma once

#include <QAbstractItemModel>
#include <QFileSystemWatcher>
#include <unordered_map>

#include "engine/base/browser/FileGathererThread.h"
#include "engine/base/browser/FileSystemItem.h"
#include "engine/base/sequences/FilePattern.h"

namespace Ombrix {

/// What the model needs of the view that shows it.
class SortableViewI {
public:
    virtual ~SortableViewI() = default;

    virtual Qt::SortOrder sortIndicatorOrder() const = 0;
    virtual int sortIndicatorSection() const = 0;
    virtual void onSortIndicatorChanged(int section, Qt::SortOrder order) = 0;
};

/// The file dialog's tree, with the columns of `FileColumnEnum`. It holds the directories on the way to the current
/// one, whose contents are listed in the background and follow changes on disk. An index that has outlived its item
/// yields nothing. Main thread.
class FileSystemModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum RoleEnum {
        eRoleFilePath = Qt::UserRole + 1,
        eRoleFileName,
    };

    FileSystemModel();

    /// Takes the view's sort order and builds the root and the drives. The view is not kept.
    void initialize(const SortableViewI* view);

    /// Drops every item; with `rebuild`, makes the root and the drives again.
    void resetCompletly(bool rebuild);

    /// Makes a directory the current one; `directoryLoaded` follows. False when it does not exist.
    bool setRootPath(const QString& path);
    const QString& rootPath() const { return _rootPath; }

    void setFilter(QDir::Filters filters);
    QDir::Filters filter() const { return _options.filters; }

    /// Takes a `NameFilter`'s text and resets the tree: set the root path again afterwards.
    void setRegexpFilters(const QString& wildcards);
    bool isAcceptedByRegexps(const QString& name) const { return _options.nameFilter.accepts(name); }
    static QString generateRegexpFilterFromFileExtensions(const QStringList& extensions);
    /// The files on disk that match a sequence pattern, as FileSequences::filesListFromPattern finds them.
    static bool filesListFromPattern(const std::string& pattern, FileSequences::FrameViewFileMap* sequence) {
        return FileSequences::filesListFromPattern(pattern, sequence);
    }

    void setSequenceModeEnabled(bool enabled);
    bool isSequenceModeEnabled() const { return _options.groupsSequences; }

    void onSortIndicatorChanged(int section, Qt::SortOrder order);
    Qt::SortOrder sortIndicatorOrder() const { return _options.sortOrder; }
    int sortIndicatorSection() const { return _options.sortSection; }

    /// Creates a directory on disk, and its item. Invalid when that fails.
    QModelIndex mkdir(const QModelIndex& parent, const QString& name);
    /// Creates the missing items of a path, whether or not it exists on disk.
    FileSystemItemPtr mkPath(const QString& path);

    QModelIndex index(const QString& path, int column = 0) const;
    QModelIndex index(FileSystemItem* item, int column = 0) const;

    /// The root for an empty path; null for a path that the model does not hold.
    FileSystemItemPtr getFileSystemItem(const QString& path) const;
    /// Null for an invalid index.
    FileSystemItem* getFileSystemItem(const QModelIndex& index) const;
    /// The root for an invalid index.
    FileSystemItemPtr getItem(const QModelIndex& index) const;
    /// Null when the item has left the model.
    FileSystemItemPtr getSharedItemPtr(const FileSystemItem* item) const;

    bool isDir(const QModelIndex& index) const;
    QString absolutePath(const QModelIndex& index) const;
    QVariant myComputer(int role = Qt::DisplayRole) const;
    static bool isDriveName(const QString& name) { return name == QDir::rootPath(); }
    static bool startsWithDriveName(const QString& name) { return name.startsWith(QDir::rootPath()); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

Q_SIGNALS:
    void rootPathChanged(const QString& path);
    /// The current directory's rows are in place.
    void directoryLoaded(const QString& path);

private:
    FileSystemItemPtr makeItem(const DirectoryEntry& entry, const FileSystemItemPtr& parent);
    void appendRows(const FileSystemItemPtr& parent, const std::vector<DirectoryEntry>& entries);
    void removeAllRows(const FileSystemItemPtr& parent);
    void forgetDescendants(const FileSystemItem& item);
    void refreshCurrentDirectory();
    void watchOnly(const QString& directory);
    void onDirectoryLoadedByGatherer(const QString& directory, const std::vector<DirectoryEntry>& entries);
    void onWatchedDirectoryChanged();

    ListingOptions _options;
    QString _rootPath;
    FileSystemItemPtr _root;
    /// The items in the tree. Indexes carry addresses, which are only trusted when found here.
    std::unordered_map<const FileSystemItem*, FileSystemItemPtr> _registry;
    QFileSystemWatcher _watcher;
    FileGathererThread _gatherer;
};

}  // namespace Ombrix
