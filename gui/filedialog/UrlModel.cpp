/*
 * Keeps flat lists of folder URLs in an item model and shows them in two widgets: a list of
 * favourites, and a combo box with the current folder, its parents and recent places. URLs enter
 * through addUrls, which filters out duplicates and non-folders, then setUrl gives each row its
 * name and icon. Each added URL also leaves a pair in _watching, a file system index and a path,
 * through which signals of the file system model find the rows to refresh. The file system model
 * has to be set before the URLs, because setting it empties the list and creates its one column.
 */
#include "gui/filedialog/UrlModel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileIconProvider>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStylePainter>
#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/base/system/QtCompat.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/filedialog/FileDialogRules.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

// Rows are matched by this path. It is empty for "Computer", and also for a row that carries no
// URL, such as the "Recent Places" header.
QString localPath(const QUrl& url) { return url.toLocalFile(); }

/// The "Computer" entry: a local-file URL with an empty path (QUrl::fromLocalFile gives an invalid URL for it).
QUrl computerUrl() {
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    return url;
}

// Takes font and size from the GUI manager, or from Qt's application font when the running manager
// is not a GUI one. Icons become squares with the font size as their side: size 12 gives 12 by 12.
void applyAppFont(QWidget* widget) {
    auto* manager = dynamic_cast<GuiApplicationManager*>(appPTR);
    const int size = manager ? manager->getAppFontSize() : QApplication::font().pointSize();
    const QString family = manager ? manager->getAppFont() : QApplication::font().family();
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) view->setIconSize(QSize(size, size));
    if (auto* combo = qobject_cast<QComboBox*>(widget)) combo->setIconSize(QSize(size, size));
    widget->setFont(QFont(family, size));
}

}  // namespace

// Model

UrlModel::UrlModel(const std::map<std::string, std::string>& variables, QObject* parent)
    : QStandardItemModel(parent), _variables(variables) {}

void UrlModel::setFileSystemModel(QFileSystemModel* model) {
    if (model == _fileSystemModel) return;
    _fileSystemModel = model;
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) { dataChanged(topLeft, bottomRight); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { layoutChanged(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { layoutChanged(); });
    // clear() drops the columns along with the rows, and index(r, 0) is valid only with a column,
    // so one is put back before any URL is added.
    clear();
    insertColumns(0, 1);
}

void UrlModel::setUrls(const std::vector<QUrl>& urls) {
    removeRows(0, rowCount());
    _watching.clear();
    addUrls(urls, 0, false);
}

// Inserts the URLs as one block before `row`; -1 or a row past the end appends. Only file URLs are
// taken, and with a file system model only folders or "Computer". For a URL already listed, `move`
// decides: false leaves the old row and skips the URL, true takes the old row out so that the URL
// reappears in the block.
void UrlModel::addUrls(const std::vector<QUrl>& urls, int row, bool move) {
    if (row == -1 || row > rowCount()) row = rowCount();
    std::vector<std::pair<QUrl, QString>> pending;
    for (const QUrl& url : urls) {
        if (!url.isValid() || url.scheme() != QLatin1String("file")) continue;
        const QString clean = QDir::cleanPath(url.toLocalFile());
        // "Computer" has an empty path, which is no folder to look up, so it passes without the
        // isDir test.
        if (!clean.isEmpty() && _fileSystemModel) {
            const QModelIndex index = _fileSystemModel->index(clean);
            if (!_fileSystemModel->isDir(index)) continue;
        }
        bool skip = false;
        for (int r = 0; r < rowCount(); ++r) {
            if (localPath(index(r, 0).data(kUrlRole).toUrl()) != clean) continue;
            if (!move) {
                skip = true;
                break;
            }
            removeRows(r, 1);
            // Taking out a row above the target shifts the target up. With A, B, C and A dropped
            // at row 2, A leaves row 0, the target becomes 1, and the result is B, A, C.
            if (r < row) --row;
            const auto watched = std::find_if(_watching.begin(), _watching.end(),
                                              [&](const auto& pair) { return pair.second == clean; });
            if (watched != _watching.end()) _watching.erase(watched);
            break;
        }
        if (skip) continue;
        // The rows are not inserted yet, so a URL given twice in the same call is caught here and
        // not by the scan above.
        if (std::any_of(pending.begin(), pending.end(), [&](const auto& p) { return p.second == clean; })) continue;
        pending.emplace_back(clean.isEmpty() ? computerUrl() : QUrl::fromLocalFile(clean), clean);
    }
    if (pending.empty()) return;
    insertRows(row, static_cast<int>(pending.size()));
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const QModelIndex dirIndex = _fileSystemModel ? _fileSystemModel->index(pending[i].second) : QModelIndex();
        setUrl(index(row + static_cast<int>(i), 0), pending[i].first, dirIndex);
        // Pairs go to the end wherever the row was inserted, so the order of _watching is not the
        // row order; look pairs up by path, never by row number.
        _watching.emplace_back(dirIndex, pending[i].second);
    }
}

std::vector<QUrl> UrlModel::urls() const {
    std::vector<QUrl> list;
    for (int r = 0; r < rowCount(); ++r) list.push_back(data(index(r, 0), kUrlRole).toUrl());
    return list;
}

// Fills one row. The first setData stores the URL with a tooltip and the file system's icon; the
// rest then sets the display name and may replace the icon. "Computer" returns early with its own
// label and icon.
void UrlModel::setUrl(const QModelIndex& index, const QUrl& url, const QModelIndex& dirIndex) {
    setData(index, url, kUrlRole);
    if (url.path().isEmpty()) {
        QStandardItemModel::setData(index, QCoreApplication::translate("UrlModel", "Computer"), Qt::EditRole);
        if (_fileSystemModel) {
            QStandardItemModel::setData(index, _fileSystemModel->myComputer(Qt::DecorationRole), Qt::DecorationRole);
        }
        return;
    }
    QString name = QDir::toNativeSeparators(dirIndex.data(QFileSystemModel::FilePathRole).toString());
    QIcon icon;
    // A folder the file system model does not find stays listed: it gets the generic folder icon,
    // its last path component as the name to map, and false in kEnabledRole.
    if (!dirIndex.isValid()) {
        if (_fileSystemModel && _fileSystemModel->iconProvider()) {
            icon = _fileSystemModel->iconProvider()->icon(QFileIconProvider::Folder);
        }
        name = QFileInfo(url.toLocalFile()).fileName();
        QStandardItemModel::setData(index, false, kEnabledRole);
    } else {
        icon = dirIndex.data(Qt::DecorationRole).value<QIcon>();
        QStandardItemModel::setData(index, true, kEnabledRole);
    }
    // An icon that cannot give a pixmap exactly 18 wide gets a scaled one added: a 16 pixel icon
    // is smoothed up to 18.
    if (!icon.isNull() && icon.actualSize(QSize(18, 18)).width() != 18) {
        const QPixmap pixmap = icon.pixmap(QSize(18, 18)).scaledToWidth(18, Qt::SmoothTransformation);
        icon.addPixmap(pixmap);
    }
    name = mapUrlToDisplayName(name);
    // Name and icon are written only when they differ, which spares the views needless change
    // signals.
    if (index.data().toString() != name) QStandardItemModel::setData(index, name, Qt::EditRole);
    if (icon.cacheKey() != index.data(Qt::DecorationRole).value<QIcon>().cacheKey()) {
        QStandardItemModel::setData(index, icon, Qt::DecorationRole);
    }
}

// Gives "[NAME]" when the whole path equals a variable's value, otherwise the file system model's
// name for it, otherwise the path as passed. With A set to /proj, /proj becomes "[A]", while
// /proj/shots matches no variable through A. If several variables fit, the first in the map's key
// order wins.
QString UrlModel::mapUrlToDisplayName(const QString& path) const {
    const QString trimmed = FileDialogRules::withoutTrailingSeparator(path);
    for (const auto& variable : _variables) {
        // A copy, since expandVariable rewrites its argument and the stored values must keep their
        // references to other variables.
        std::string value = variable.second;
        Project::expandVariable(_variables, value);
        if (FileDialogRules::withoutTrailingSeparator(QString::fromStdString(value)) == trimmed) {
            return "[" + QString::fromStdString(variable.first) + "]";
        }
    }
    if (_fileSystemModel) {
        const QModelIndex index = _fileSystemModel->index(trimmed);
        if (index.isValid()) return index.data().toString();
    }
    return path;
}

void UrlModel::changed(const QString& path) {
    for (int r = 0; r < rowCount(); ++r) {
        const QModelIndex idx = index(r, 0);
        // Storing the same URL again makes setData fetch tooltip and icon afresh; the display name
        // stays as it is.
        if (localPath(idx.data(kUrlRole).toUrl()) == path) setData(idx, idx.data(kUrlRole).toUrl(), Qt::EditRole);
    }
}

void UrlModel::removeRowIndex(const QModelIndex& index) {
    // The path is read before the row goes, because the index no longer refers to this entry
    // afterwards. "Computer" has an empty path, so it cannot be removed this way.
    const QString path = localPath(data(index, kUrlRole).toUrl());
    if (path.isEmpty()) return;
    removeRow(index.row());
    const auto watched =
        std::find_if(_watching.begin(), _watching.end(), [&](const auto& pair) { return pair.second == path; });
    if (watched != _watching.end()) _watching.erase(watched);
}

// One URL that is not a folder refuses the whole drag; without a file system model, any URL does.
bool UrlModel::canDrop(QDragEnterEvent* event) const {
    if (!event->mimeData()->formats().contains(QStringLiteral("text/uri-list"))) return false;
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString path = QtCompat::toLocalFileUrlFixed(url).toLocalFile();
        if (!_fileSystemModel || !_fileSystemModel->isDir(_fileSystemModel->index(path))) return false;
    }
    return true;
}

bool UrlModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // A URL is recognised by the type of the value, whatever the role, and lands in kUrlRole with
    // tooltip and icon derived from it. Other values go to the base class unchanged.
    if (value.type() == QVariant::Url) {
        const QUrl url = value.toUrl();
        const QModelIndex dirIndex = _fileSystemModel ? _fileSystemModel->index(url.toLocalFile()) : QModelIndex();
        QStandardItemModel::setData(index,
                                    QDir::toNativeSeparators(dirIndex.data(QFileSystemModel::FilePathRole).toString()),
                                    Qt::ToolTipRole);
        QStandardItemModel::setData(index, dirIndex.data(Qt::DecorationRole), Qt::DecorationRole);
        QStandardItemModel::setData(index, url, kUrlRole);
        return true;
    }
    return QStandardItemModel::setData(index, value, role);
}

QStringList UrlModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* UrlModel::mimeData(const QModelIndexList& indexes) const {
    QList<QUrl> list;
    for (const QModelIndex& index : indexes) {
        if (index.column() == 0) list << index.data(kUrlRole).toUrl();
    }
    auto* data = new QMimeData;
    data->setUrls(list);
    return data;
}

bool UrlModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex&) {
    if (!data->formats().contains(QStringLiteral("text/uri-list"))) return false;
    std::vector<QUrl> list;
    for (const QUrl& url : data->urls()) list.push_back(url);
    // Passing true makes a drop of a folder already listed move its entry to the drop position
    // instead of being ignored.
    addUrls(list, row, true);
    return true;
}

Qt::ItemFlags UrlModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QStandardItemModel::flags(index);
    if (index.isValid()) {
        result &= ~Qt::ItemIsEditable;
        // Entries refuse drops but the root keeps its flag, so a drop lands between entries and
        // never on one.
        result &= ~Qt::ItemIsDropEnabled;
    }
    // A row without an icon is shown disabled.
    if (index.data(Qt::DecorationRole).isNull()) result &= ~Qt::ItemIsEnabled;
    return result;
}

void UrlModel::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    // Works on a copy, so the loop does not depend on _watching staying unchanged while rows are
    // refreshed.
    const auto watching = _watching;
    for (const auto& pair : watching) {
        const QModelIndex& index = pair.first;
        if (index.row() >= topLeft.row() && index.row() <= bottomRight.row() && index.column() >= topLeft.column() &&
            index.column() <= bottomRight.column() && index.parent() == topLeft.parent()) {
            changed(pair.second);
        }
    }
}

// Runs after a layout change or a row removal in the file system model, when the stored indexes
// may be stale. The paths are kept and each index is looked up anew; a path that no longer
// resolves stays watched with an invalid index.
void UrlModel::layoutChanged() {
    QStringList paths;
    for (const auto& pair : _watching) paths << pair.second;
    _watching.clear();
    for (const QString& path : paths) {
        const QModelIndex index = _fileSystemModel ? _fileSystemModel->index(path) : QModelIndex();
        _watching.emplace_back(index, path);
        if (index.isValid()) changed(path);
    }
}

// Favourites

FavoriteView::FavoriteView(Gui* gui, QWidget* parent) : QListView(parent), _gui(gui) {}

FavoriteView::~FavoriteView() {
    delete _model;
    // The delegate is created without a parent and a view does not own its delegate, so it has to
    // be deleted here.
    delete _delegate;
}

void FavoriteView::setModelAndUrls(QFileSystemModel* model, const std::vector<QUrl>& urls) {
    applyAppFont(this);
    setUniformItemSizes(true);
    std::map<std::string, std::string> variables;
    if (_gui && _gui->getApp()) _gui->getApp()->getProject()->getEnvironmentVariables(variables);
    _model = new UrlModel(variables, this);
    _model->setFileSystemModel(model);
    _delegate = new FavoriteItemDelegate;
    setItemDelegate(_delegate);
    setModel(_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::DragDrop);
    _model->setUrls(urls);
    // Made current before the connection below, so that filling the list does not request a
    // folder. The connection in turn has to follow setModel, which gives the view a new selection
    // model.
    setCurrentIndex(_model->index(0, 0));
    _clickConnection = connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
                               &FavoriteView::onCurrentChanged);
}

void FavoriteView::onCurrentChanged(const QModelIndex& current, const QModelIndex&) { clicked(current); }

void FavoriteView::selectUrl(const QUrl& url) {
    // clear() also resets the current index and would signal that as a change, leading back
    // through clicked() into this method. With no current index left, choosing the same entry
    // again counts as a change once more. A URL not in the list leaves nothing selected.
    disconnect(_clickConnection);
    selectionModel()->clear();
    for (int r = 0; r < _model->rowCount(); ++r) {
        const QModelIndex index = _model->index(r, 0);
        if (index.data(UrlModel::kUrlRole).toUrl().toLocalFile() == url.toLocalFile()) {
            selectionModel()->select(index, QItemSelectionModel::Select);
            break;
        }
    }
    _clickConnection = connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
                               &FavoriteView::onCurrentChanged);
}

void FavoriteView::clicked(const QModelIndex& index) {
    const QUrl url = _model->index(index.row(), 0).data(UrlModel::kUrlRole).toUrl();
    // Selected before it is asked for: a folder that cannot be entered then gives the selection back to the folder
    // still shown.
    selectUrl(url);
    Q_EMIT urlRequested(url);
}

void FavoriteView::removeEntry() {
    // Persistent indexes follow their rows: with rows 1 and 3 selected, removing 1 moves the other
    // to row 2, and its index moves along.
    QList<QPersistentModelIndex> indexes;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) indexes << index;
    for (const QPersistentModelIndex& index : indexes) _model->removeRowIndex(index);
}

QSize FavoriteView::sizeHint() const { return QSize(150, QAbstractScrollArea::sizeHint().height()); }

void FavoriteView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace) removeEntry();
    QListView::keyPressEvent(event);
}

void FavoriteView::focusInEvent(QFocusEvent* event) {
    // Bypasses the item view's own handler, which can make an entry current when none is; here a
    // change of the current entry requests its folder.
    QWidget::focusInEvent(event);
    viewport()->update();
}

void FavoriteView::dragEnterEvent(QDragEnterEvent* event) {
    if (_model && _model->canDrop(event)) QListView::dragEnterEvent(event);
}

// Look-in box

FileDialogComboBox::FileDialogComboBox(SequenceFileDialog* dialog, QWidget* parent)
    : QComboBox(parent), _model(new UrlModel({}, this)), _dialog(dialog) {
    applyAppFont(this);
    _model->setFileSystemModel(dialog->getLookingFileSystemModel());
    setModel(_model);
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &FileDialogComboBox::onCurrentIndexChanged);
}

// Reduces the list to one entry, the folder being shown. That single row also tells showPopup to
// build the full list anew.
void FileDialogComboBox::setHistory(const QStringList& paths) {
    _history = paths;
    FileSystemModel* model = _dialog->getModel();
    const QString root = model ? model->index(model->rootPath()).data(FileSystemModel::eRoleFilePath).toString()
                               : QString();
    // At the top level the box reads "Computer", as the entry of that level in its list does.
    const QUrl url = root.isEmpty() ? computerUrl() : QUrl::fromLocalFile(QDir::toNativeSeparators(root));
    _model->setUrls(url.isValid() ? std::vector<QUrl>{url} : std::vector<QUrl>{});
}

void FileDialogComboBox::showPopup() {
    // More than one row means the list was already built since the last setHistory.
    if (_model->rowCount() > 1) {
        QComboBox::showPopup();
        return;
    }
    _model->setUrls({});
    std::vector<QUrl> list;
    FileSystemModel* model = _dialog->getModel();
    QModelIndex index = model ? model->index(model->rootPath()) : QModelIndex();
    // Climbs from the current folder, so for /a/b the list begins /a/b, /a and ends with
    // "Computer". The current folder is thus row 0, which setCurrentIndex(0) below relies on.
    while (index.isValid()) {
        const QUrl url = QUrl::fromLocalFile(index.data(FileSystemModel::eRoleFilePath).toString());
        if (url.isValid()) list.push_back(url);
        index = index.parent();
    }
    list.push_back(computerUrl());
    _model->addUrls(list, 0, false);
    std::vector<QUrl> recent;
    for (const QString& path : _history) {
        const QUrl url = QUrl::fromLocalFile(path);
        // Inserting at the front reverses the history, and a repeated path counts at its first
        // occurrence: x, y, x gives y, x.
        if (std::find(recent.begin(), recent.end(), url) == recent.end()) recent.insert(recent.begin(), url);
    }
    if (!recent.empty()) {
        auto* header = new QStandardItem(QCoreApplication::translate("FileDialogComboBox", "Recent Places"));
        header->setFlags(header->flags() & ~Qt::ItemIsEnabled);
        _model->appendRow(header);
        const int headerRow = _model->rowCount() - 1;
        _model->addUrls(recent, -1, false);
        // Places that are all listed above already leave the header with nothing under it.
        if (_model->rowCount() == headerRow + 1) _model->removeRow(headerRow);
    }
    setCurrentIndex(0);
    // Set after the index was reset, so that the next change, normally the choice from the popup,
    // uses it up and lets the layout ask for a new size.
    _updateGeometry = true;
    QComboBox::showPopup();
}

void FileDialogComboBox::onCurrentIndexChanged(int index) {
    if (!_updateGeometry || index < 0 || index >= _model->rowCount()) return;
    updateGeometry();
    _updateGeometry = false;
}

// Follows the current entry's text, not the widest entry: text width plus 10, and one and a half
// line heights, so 16 gives 24.
QSize FileDialogComboBox::sizeHint() const {
    if (currentIndex() < 0) return QComboBox::sizeHint();
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(currentText()) + 10, static_cast<int>(metrics.height() * 1.5));
}

void FileDialogComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(QColor(255, 255, 255, 255));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Room for the text beside the icon, with 4 pixels to spare: a field of 120 with a 16 pixel
    // icon leaves 100. Eliding in the middle keeps both ends of a long name readable.
    const int width = field.width() - option.iconSize.width() - 4;
    option.currentText = painter.fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, width);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace Ombrix
