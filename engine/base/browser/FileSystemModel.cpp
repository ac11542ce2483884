/*
 * Serves a directory tree to Qt views and fills it piece by piece. setRootPath creates the items
 * along a path and asks the gatherer for the contents of the last one; the listing comes back
 * later through onDirectoryLoadedByGatherer, which swaps that directory's rows. makeItem enters
 * what it creates in the registry, and the registry decides whether an index still stands for an
 * item. Changed listing options reach the rows only through a new fetch, so the setters end in a
 * refresh or a reset.
 */
#include "engine/base/browser/FileSystemModel.h"

#include <QLocale>
#include <QMimeData>
#include <QUrl>

namespace Ombrix {
namespace {

/// An absolute path's first component is the drive, "/".
QStringList componentsOf(QString path) {
    // The leading slash is taken off before the split, which would otherwise yield an empty first
    // name, and returns as a component of its own: "/a/b/" becomes "/", "a" and "b".
    const bool isAbsolute = path.startsWith('/');
    if (isAbsolute) path.remove(0, 1);
    if (path.endsWith('/')) path.chop(1);
    QStringList components = path.split('/');
    if (isAbsolute) components.prepend("/");
    return components;
}

DirectoryEntry directoryEntry(const QString& name, const QString& path) {
    return {true, name, name, nullptr, QFileInfo(path).lastModified(), 0};
}

QVariant cellOf(const FileSystemItem& item, int column) {
    switch (column) {
        case eFileColumnName:
            return item.fileName();
        case eFileColumnSize:
            return item.getSize();
        case eFileColumnType:
            return item.fileExtension();
        case eFileColumnDateModified:
            return QLocale::system().toString(item.getLastModified(), QLocale::ShortFormat);
        default:
            return {};
    }
}

}  // namespace

FileSystemModel::FileSystemModel() {
    connect(&_gatherer, &FileGathererThread::directoryLoaded, this, &FileSystemModel::onDirectoryLoadedByGatherer);
    // Queued, because the handler leads to watchOnly, which changes the watcher's paths. That way
    // it runs after the watcher has finished emitting.
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, this, &FileSystemModel::onWatchedDirectoryChanged,
            Qt::QueuedConnection);
}

void FileSystemModel::initialize(const SortableViewI* view) {
    _options.sortOrder = view->sortIndicatorOrder();
    _options.sortSection = view->sortIndicatorSection();
    resetCompletly(true);
}

void FileSystemModel::resetCompletly(bool rebuild) {
    _gatherer.abortGathering();
    beginResetModel();
    _registry.clear();
    // The top item has an empty entry and stands for the invalid index in getItem. Without
    // `rebuild` it is null, and lookups by path then yield null too.
    _root = rebuild ? makeItem({}, nullptr) : nullptr;
    if (_root) _root->addChild(makeItem(directoryEntry(QDir::rootPath(), QDir::rootPath()), _root));
    endResetModel();
}

bool FileSystemModel::setRootPath(const QString& path) {
    // An empty path skips the check on disk, since it denotes the top item.
    if (!path.isEmpty() && !QDir(path).exists()) return false;
    _rootPath = path;
    const FileSystemItemPtr item = mkPath(path);
    if (!item) return false;

    if (item == _root) {
        // The gatherer does not list the top item, so the signal that otherwise follows a listing
        // is sent at once.
        Q_EMIT directoryLoaded(path);
    } else {
        watchOnly(item->absoluteFilePath());
        // No item changes here; the reset makes the views ask for everything again. Rows already
        // in place stay until the listing arrives and replaces them.
        beginResetModel();
        endResetModel();
        _gatherer.fetchDirectory(item->absoluteFilePath(), _options);
    }
    Q_EMIT rootPathChanged(path);
    return true;
}

void FileSystemModel::watchOnly(const QString& directory) {
    // directories() returns its list by value, so removing paths does not disturb the loop.
    for (const QString& watched : _watcher.directories()) _watcher.removePath(watched);
    _watcher.addPath(directory);
}

void FileSystemModel::onWatchedDirectoryChanged() {
    // setRootPath takes a reference and assigns to `_rootPath`, so it gets a copy instead of the
    // member itself. It returns false when the directory has vanished from disk, and the
    // filesystem's root is then tried.
    if (!setRootPath(QString(_rootPath))) setRootPath(QDir::rootPath());
}

void FileSystemModel::onDirectoryLoadedByGatherer(const QString& directory,
                                                  const std::vector<DirectoryEntry>& entries) {
    // The listing is matched by path, as the tree may have been reset since the request. Without
    // an item for the path it is ignored.
    const FileSystemItemPtr item = getFileSystemItem(directory);
    if (!item) return;
    // The old rows go first, or a second listing of the same directory would double them. Whatever
    // was below them goes too.
    removeAllRows(item);
    appendRows(item, entries);
    // A late listing of a directory that is no longer current fills its rows without the signal.
    // The copy keeps the argument unchanged if a slot sets another root path.
    if (item == getFileSystemItem(_rootPath)) Q_EMIT directoryLoaded(QString(_rootPath));
}

void FileSystemModel::refreshCurrentDirectory() {
    const FileSystemItemPtr item = getFileSystemItem(_rootPath);
    // Past this check the directory is emptied, and it stays empty until the new listing comes in.
    if (!item || item == _root) return;
    removeAllRows(item);
    _gatherer.fetchDirectory(item->absoluteFilePath(), _options);
}

void FileSystemModel::setFilter(QDir::Filters filters) {
    _options.filters = filters;
    refreshCurrentDirectory();
}

void FileSystemModel::setRegexpFilters(const QString& wildcards) {
    _options.nameFilter = NameFilter(wildcards);
    resetCompletly(true);
}

QString FileSystemModel::generateRegexpFilterFromFileExtensions(const QStringList& extensions) {
    QStringList wildcards;
    // "png" and "*" give "*.png *".
    for (const QString& extension : extensions) wildcards << (extension == "*" ? extension : "*." + extension);
    return wildcards.join(' ');
}

void FileSystemModel::setSequenceModeEnabled(bool enabled) {
    _options.groupsSequences = enabled;
    resetCompletly(true);
    // The reset left only the top item and the drive, so the path's items are built anew and
    // listed with the changed option.
    setRootPath(QString(_rootPath));
}

void FileSystemModel::onSortIndicatorChanged(int section, Qt::SortOrder order) {
    _options.sortSection = section;
    _options.sortOrder = order;
    refreshCurrentDirectory();
}

QModelIndex FileSystemModel::mkdir(const QModelIndex& parent, const QString& name) {
    const FileSystemItem* item = getFileSystemItem(parent);
    // QDir::mkpath also succeeds for a directory that already exists; the result is then the index
    // of that directory's item.
    if (!item || !QDir(item->absoluteFilePath()).mkpath(name)) return {};
    return index(mkPath(childPath(item->absoluteFilePath(), name)).get());
}

FileSystemItemPtr FileSystemModel::mkPath(const QString& path) {
    if (path.isEmpty() || !_root) return _root;
    FileSystemItemPtr item = _root;
    // Fills gaps on the way down: with only "/" present, "/a/b" adds "a" below "/" and then "b"
    // below "a", each announced to the views as its own insertion.
    for (const QString& name : componentsOf(path)) {
        if (!item->childNamed(name))
            appendRows(item, {directoryEntry(name, childPath(item->absoluteFilePath(), name))});
        item = item->childNamed(name);
    }
    return item;
}

FileSystemItemPtr FileSystemModel::makeItem(const DirectoryEntry& entry, const FileSystemItemPtr& parent) {
    const auto item = std::make_shared<FileSystemItem>(entry, parent);
    // The registry shares ownership with the tree, so an item must be erased here as well before
    // it can be freed.
    return _registry[item.get()] = item;
}

void FileSystemModel::appendRows(const FileSystemItemPtr& parent, const std::vector<DirectoryEntry>& entries) {
    if (entries.empty()) return;
    const int first = parent->childCount();
    // Qt wants the inclusive range before the rows exist: three children and two new entries give
    // rows 3 to 4. With no entries the last row would precede the first, hence the early return.
    beginInsertRows(index(parent.get()), first, first + static_cast<int>(entries.size()) - 1);
    for (const DirectoryEntry& entry : entries) parent->addChild(makeItem(entry, parent));
    endInsertRows();
}

void FileSystemModel::removeAllRows(const FileSystemItemPtr& parent) {
    if (parent->childCount() == 0) return;
    beginRemoveRows(index(parent.get()), 0, parent->childCount() - 1);
    // Must come before clearChildren, since the walk finds the descendants through the children.
    forgetDescendants(*parent);
    parent->clearChildren();
    endRemoveRows();
}

void FileSystemModel::forgetDescendants(const FileSystemItem& item) {
    for (int row = 0; row < item.childCount(); ++row) {
        const FileSystemItemPtr child = item.childAt(row);
        forgetDescendants(*child);
        _registry.erase(child.get());
    }
}

FileSystemItemPtr FileSystemModel::getSharedItemPtr(const FileSystemItem* item) const {
    const auto found = _registry.find(item);
    return found == _registry.end() ? nullptr : found->second;
}

FileSystemItemPtr FileSystemModel::getFileSystemItem(const QString& path) const {
    return path.isEmpty() || !_root ? _root : _root->matchPath(componentsOf(path));
}

FileSystemItem* FileSystemModel::getFileSystemItem(const QModelIndex& index) const {
    return index.isValid() ? getItem(index).get() : nullptr;
}

FileSystemItemPtr FileSystemModel::getItem(const QModelIndex& index) const {
    // The address in an index serves only as a key and is not followed, because its item may have
    // been destroyed.
    return index.isValid() ? getSharedItemPtr(static_cast<const FileSystemItem*>(index.internalPointer())) : _root;
}

bool FileSystemModel::isDir(const QModelIndex& index) const {
    const FileSystemItem* item = getFileSystemItem(index);
    return item && item->isDir();
}

QString FileSystemModel::absolutePath(const QModelIndex& index) const {
    const FileSystemItem* item = getFileSystemItem(index);
    return item ? item->absoluteFilePath() : QString();
}

QVariant FileSystemModel::myComputer(int /*role*/) const {
    return tr("Computer");
}

QModelIndex FileSystemModel::index(const QString& path, int column) const {
    return index(getFileSystemItem(path).get(), column);
}

QModelIndex FileSystemModel::index(FileSystemItem* item, int column) const {
    // A null item is not in the registry either, so a failed path lookup ends as an invalid index.
    const int row = getSharedItemPtr(item) ? item->indexInParent() : -1;
    return row < 0 ? QModelIndex() : createIndex(row, column, item);
}

QModelIndex FileSystemModel::index(int row, int column, const QModelIndex& parent) const {
    // hasIndex checks the range with rowCount, which is 0 for a parent whose item is gone, so
    // getItem's result is not null when childAt is reached.
    return hasIndex(row, column, parent) ? index(getItem(parent)->childAt(row).get(), column) : QModelIndex();
}

QModelIndex FileSystemModel::parent(const QModelIndex& child) const {
    const FileSystemItem* item = getFileSystemItem(child);
    return item ? index(item->getParentItem().get()) : QModelIndex();
}

int FileSystemModel::rowCount(const QModelIndex& parent) const {
    const FileSystemItemPtr item = getItem(parent);
    // Only column 0 carries children. An invalid parent has column -1 and means the top item.
    return item && parent.column() <= 0 ? item->childCount() : 0;
}

int FileSystemModel::columnCount(const QModelIndex& /*parent*/) const {
    return eFileColumnCount;
}

QVariant FileSystemModel::data(const QModelIndex& index, int role) const {
    const FileSystemItem* item = getFileSystemItem(index);
    if (!item) return {};
    switch (role) {
        case Qt::TextAlignmentRole:
            return index.column() == eFileColumnSize ? QVariant(int{Qt::AlignRight}) : QVariant();
        case eRoleFilePath:
            return index.column() == eFileColumnName ? item->absoluteFilePath() : cellOf(*item, index.column());
        default:
            return cellOf(*item, index.column());
    }
}

QVariant FileSystemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) return int{section == eFileColumnSize ? Qt::AlignRight : Qt::AlignLeft};
    const QVariantList labels = {tr("Name"), tr("Size"), tr("Type"), tr("Date Modified")};
    return role == Qt::DisplayRole ? labels.value(section) : QVariant();
}

Qt::ItemFlags FileSystemModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
}

QStringList FileSystemModel::mimeTypes() const {
    return {"text/uri-list"};
}

QMimeData* FileSystemModel::mimeData(const QModelIndexList& indexes) const {
    QList<QUrl> urls;
    for (const QModelIndex& index : indexes) {
        // A selected row can bring one index per column; taking the name column alone gives one
        // URL per row.
        if (index.column() == eFileColumnName) urls << QUrl::fromLocalFile(absolutePath(index));
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

}  // namespace Ombrix
