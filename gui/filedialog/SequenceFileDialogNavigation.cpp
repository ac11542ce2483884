// What the user does inside the file dialog: directories, selection, typed names, filters, accepting.

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/base/browser/FileSystemItem.h"
#include "engine/base/sequences/FileNameContent.h"
#include "engine/base/sequences/FilePattern.h"
#include "engine/base/sequences/SequenceFromFiles.h"
#include "engine/base/system/QtCompat.h"
#include "engine/base/text/StrUtils.h"
#include "engine/project/Project.h"
#include "engine/scripting/params/StringParams.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/filedialog/FileDialogRules.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "gui/filedialog/UrlModel.h"
#include "gui/python/PyModalDialog.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/Menu.h"
#include "gui/window/Gui.h"

namespace Ombrix {

QString SequenceFileDialog::expanded(const QString& text) const {
    if (!text.contains('[')) return text;
    // The project's variables now, as the caller will expand what is returned: a script may have given one another
    // folder since the dialog opened, and the file asked about must be the one that will be written.
    Project::PathVariableMap current;
    if (const ProjectPtr p = project()) p->getEnvironmentVariables(current);
    if (current.empty()) return text;
    std::string path = text.toStdString();
    Project::expandVariable(current, path);
    return QString::fromStdString(path);
}

namespace {

/// A path that is still relative once taken in the folder shown names no folder: above every folder none is shown,
/// and the program's working folder is not one the user chose.
bool namesNoFolder(const QString& path) { return !path.isEmpty() && QDir::isRelativePath(path); }

/// An existing folder that the path names. An empty path names none, although QDir takes it for the program's
/// working folder.
bool namesFolder(const QString& path) { return !path.isEmpty() && !namesNoFolder(path) && QDir(path).exists(); }

}  // namespace

QString SequenceFileDialog::inFolderShown(const QString& text) const {
    const QString path = AppManager::qt_tildeExpansion(expanded(text));
    if (path.isEmpty() || !QDir::isRelativePath(path) || _requestedDir.isEmpty()) return path;
    // "../x" is the x beside the folder shown: what is returned names it without going down and up again.
    return QDir::cleanPath(QDir(_requestedDir).absoluteFilePath(path));
}

// Directories

bool SequenceFileDialog::setDirectory(const QString& currentDirectory) {
    QString path = currentDirectory;
    if (!path.isEmpty() && !QDir(path).exists()) return false;
    if (!path.isEmpty() && !canList(path)) return false;
    // A save dialog keeps the name typed for the file across folders; a folder's own name (a folder row clicked, or
    // typed, and then entered) is no name to save under in the next one.
    const QString typed = _selectionLineEdit->text();
    const QString typedOnDisk = _dialogMode == eFileDialogModeSave ? inFolderShown(typed) : QString();
    const bool typedFolder = !typedOnDisk.isEmpty() && !namesNoFolder(typedOnDisk) && isDirectory(typedOnDisk);
    _view->selectionModel()->clear();
    _view->verticalScrollBar()->setValue(0);
    if (!path.isEmpty()) {
        path = QDir::cleanPath(path);
        if (!FileSystemModel::startsWithDriveName(path)) return false;
    }
    // The requested directory follows only a path that the model takes.
    {
        const bool wasEntering = _enteringFolder;
        _enteringFolder = true;
        const bool taken = _model->setRootPath(path);
        _enteringFolder = wasEntering;
        if (!taken) return false;
    }
    _requestedDir = path;
    // Above every folder (the list of the computer's roots) there is no folder to make a new one in.
    _createDirButton->setEnabled(_dialogMode != eFileDialogModeOpen && !path.isEmpty());
    if (!path.isEmpty() && !path.endsWith('/')) path += '/';
    {
        const QSignalBlocker blocker(_selectionLineEdit);
        if (_dialogMode == eFileDialogModeSave) {
            std::string name = typedFolder ? std::string() : typed.toStdString();
            FileSequences::removePath(name);
            proxyAndSetLineEditText(path + QString::fromStdString(name));
        } else {
            proxyAndSetLineEditText(path);
        }
    }
    updateView(path);
    return true;
}

bool SequenceFileDialog::canList(const QString& folder) {
    const QFileInfo info(folder);
    if (info.isReadable() && info.isExecutable()) return true;
    // While the dialog is being built it goes to the nearest folder it can show instead, without a word.
    if (isVisible()) {
        QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("SequenceFileDialog", "Unreadable folder"),
                        QCoreApplication::translate("SequenceFileDialog",
                                                    "The folder %1 cannot be read: its contents cannot be listed.")
                            .arg(QDir::toNativeSeparators(QDir::cleanPath(folder))),
                        QMessageBox::Ok, this);
        Gui::setQMessageBoxAppropriateFont(&box);
        box.exec();
    }
    return false;
}

void SequenceFileDialog::updateView(const QString& path) {
    const FileSystemItemPtr item = _model->getFileSystemItem(path.isEmpty() ? QString() : QDir::cleanPath(path));
    setRootIndex(item ? _model->index(item.get(), 0) : QModelIndex());
    _view->selectionModel()->clear();
    // The listed texts decide how wide the size, type and date columns must be.
    _view->expandColumnsToFullWidth(_view->viewport()->width());
}

void SequenceFileDialog::enterDirectory(const QModelIndex& index) {
    const QString path = index.data(FileSystemModel::eRoleFilePath).toString();
    if (path.isEmpty() || _model->isDir(index)) setDirectory(path);
}

void SequenceFileDialog::seekUrl(const QUrl& url) {
    if (!setDirectory(url.toLocalFile())) _favoriteView->selectUrl(QUrl::fromLocalFile(_requestedDir));
}

void SequenceFileDialog::onLookingComboboxChanged(const QString&) {
    UrlModel* model = _lookInCombo->urlModel();
    const QModelIndex index = model->index(_lookInCombo->currentIndex(), _lookInCombo->modelColumn(),
                                           _lookInCombo->rootModelIndex());
    if (!index.isValid()) return;
    const QUrl url = QtCompat::toLocalFileUrlFixed(index.data(UrlModel::kUrlRole).toUrl());
    // A place that cannot be entered leaves the box naming the folder still shown, not the one picked.
    if (!setDirectory(url.path())) _lookInCombo->setHistory(_lookInCombo->history());
}

void SequenceDialogView::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) return;
    // Only a place on this computer: the path of a web address may name a folder here by chance.
    const QUrl url = QtCompat::toLocalFileUrlFixed(urls.front());
    if (!url.isLocalFile()) return;
    const QString path = url.toLocalFile();
    if (!path.isEmpty()) _dialog->setDirectory(path);
}

void SequenceFileDialog::pathChanged(const QString& newPath) {
    if (_relisting) return;
    // The model moves on by itself only when the folder shown has been taken away: it then lists the file-system
    // root, while the dialog would still return the folder gone. The dialog goes to the nearest folder left instead.
    if (!_enteringFolder && newPath != _requestedDir) {
        leaveRemovedFolder();
        return;
    }
    _upButton->setEnabled(!newPath.isEmpty());
    _favoriteView->selectUrl(QUrl::fromLocalFile(newPath));
    _lookInCombo->setHistory(_lookInCombo->history());
    const QString native = QDir::toNativeSeparators(newPath);
    const int p = _currentHistoryLocation;
    if (p >= 0 && (p < _history.size() ? _history[p] : QString()) == native) {
        updateHistoryButtons();
        return;
    }
    if (p >= 0) {
        while (_history.size() > p + 1) _history.removeLast();
    }
    _history << native;
    ++_currentHistoryLocation;
    updateHistoryButtons();
}

void SequenceFileDialog::leaveRemovedFolder() {
    QString path = _requestedDir;
    while (!path.isEmpty() && !FileSystemModel::isDriveName(path)) {
        path = QDir::cleanPath(path + "/..");
        // A parent that cannot be read is passed over without a word: the user asked for none of them.
        const QFileInfo info(path);
        if (info.isDir() && info.isReadable() && info.isExecutable() && setDirectory(path)) return;
    }
    setDirectory(QDir::rootPath());
}

void SequenceFileDialog::updateHistoryButtons() {
    _nextButton->setEnabled(_history.size() - _currentHistoryLocation > 1);
    _previousButton->setEnabled(_currentHistoryLocation > 0);
}

void SequenceFileDialog::previousFolder() {
    if (_history.isEmpty() || _currentHistoryLocation <= 0) return;
    --_currentHistoryLocation;
    // A folder that has gone, or can no longer be read, leaves the dialog where it was, at its place in the history.
    if (!setDirectory(_history[_currentHistoryLocation])) ++_currentHistoryLocation;
}

void SequenceFileDialog::nextFolder() {
    if (_history.isEmpty() || _currentHistoryLocation >= _history.size() - 1) return;
    ++_currentHistoryLocation;
    if (!setDirectory(_history[_currentHistoryLocation])) --_currentHistoryLocation;
}

void SequenceFileDialog::parentFolder() {
    const QString root = _model->rootPath();
    QString target;
    // Above the computer's roots there is nothing: an empty path would name the program's working folder, whose
    // parent is no place the user went up to.
    if (!root.isEmpty() && !FileSystemModel::isDriveName(root)) {
        QDir dir(root);
        dir.cdUp();
        target = dir.absolutePath();
    }
    if (target.isEmpty() || FileSystemModel::isDriveName(target)) {
        _upButton->setEnabled(false);
        return;
    }
    _upButton->setEnabled(true);
    setDirectory(target);
}

void SequenceFileDialog::goHome() { setDirectory(QDir::homePath()); }

void SequenceFileDialog::showHidden() {
    QDir::Filters filters = _model->filter();
    if (_showHiddenAction->isChecked()) {
        filters |= QDir::Hidden;
    } else {
        filters &= ~QDir::Filters(QDir::Hidden);
    }
    _model->setFilter(filters);
    _showHiddenAction->setChecked(_model->filter().testFlag(QDir::Hidden));
}

void SequenceFileDialog::showContextMenu(const QPoint& position) {
    Menu menu(_view);
    menu.addAction(_showHiddenAction);
    if (_createDirButton->isVisible()) {
        _newFolderAction->setEnabled(_createDirButton->isEnabled());
        menu.addAction(_newFolderAction);
    }
    menu.exec(_view->viewport()->mapToGlobal(position));
}

void SequenceFileDialog::createDir() {
    _favoriteView->selectionModel()->clear();
    QString name;
    {
        Scripting::PyModalDialog dialog(_gui, eStandardButtonOk | eStandardButtonCancel);
        dialog.setWindowTitle(QCoreApplication::translate("SequenceFileDialog", "New Folder"));
        const std::unique_ptr<Scripting::StringParam> folder(dialog.createStringParam(
            QStringLiteral("folderName"), QCoreApplication::translate("SequenceFileDialog", "Folder Name")));
        dialog.refreshUserParamsGUI();
        // The name is typed at once: its field has the keyboard focus, not the OK button, which would take an empty
        // name and make nothing.
        if (auto* field = dialog.findChild<QLineEdit*>()) field->setFocus(Qt::OtherFocusReason);
        if (dialog.exec() != QDialog::Accepted || !folder) return;
        name = folder->getValue();
    }
    // A name with a separator, or "..", would make a folder outside the one shown, or several.
    if (!FileDialogRules::isFolderName(name)) return;
    QString prefix = QDir(_requestedDir).absolutePath();
    StrUtils::ensureLastPathSeparator(prefix);
    const QString folder =
        FileDialogRules::freeFolderName(prefix, name, [](const QString& path) { return QFile::exists(path); });
    const QModelIndex created = _model->mkdir(_view->rootIndex(), folder);
    if (created.isValid()) {
        enterDirectory(created);
        return;
    }
    // The user asked for a folder and typed its name: one that could not be made (no right to write here, a full
    // disk) is said so, rather than taken for made and not listed yet.
    QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("SequenceFileDialog", "New Folder"),
                    QCoreApplication::translate("SequenceFileDialog", "The folder %1 could not be created.")
                        .arg(QDir::toNativeSeparators(prefix + folder)),
                    QMessageBox::Ok, this);
    Gui::setQMessageBoxAppropriateFont(&box);
    box.exec();
}

void SequenceFileDialog::addFavorite() {
    // Above every folder (the list of the computer's roots) nothing is shown to add; the working folder of the
    // program, which an empty path would name, is not it.
    if (_requestedDir.isEmpty()) return;
    const QString path = QDir(_requestedDir).absolutePath();
    addFavorite(path, path);
}

void SequenceFileDialog::addFavorite(const QString& name, const QString& path) {
    if (!QDir(path).exists() || name.isEmpty() || path.isEmpty()) return;
    _favoriteView->urlModel()->addUrls({QUrl::fromLocalFile(path)}, -1, false);
}

// Selection

void SequenceFileDialog::onSelectionChanged() {
    const QModelIndexList rows = _view->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    const FileSystemItemPtr item = _model->getSharedItemPtr(_model->getFileSystemItem(rows.front()));
    if (item) {
        proxyAndSetLineEditText(item->absoluteFilePath());
        if (_dialogMode == eFileDialogModeSave && !item->isDir() && _fileExtensionCombo) {
            const int type = _fileExtensionCombo->itemIndex(item->fileExtension());
            if (type >= 0) _fileExtensionCombo->setCurrentIndex_no_emit(type);
        }
    }
    if (_preview && _preview->viewerUI && _preview->viewerUI->isVisible()) refreshPreviewAfterSelectionChange();
}

void SequenceFileDialog::proxyAndSetLineEditText(const QString& text) {
    std::string name, value;
    QString shown = text;
    // Nothing (the line above every folder) stays nothing: relative to a variable it would name the variable's folder.
    if (!text.isEmpty() && _allowRelativePaths && getRelativeChoiceProjectPath(name, value)) {
        std::string path = text.toStdString();
        Project::makeRelativeToVariable(name, value, path);
        shown = QString::fromStdString(path);
    }
    _selectionLineEdit->setText(shown);
}

bool SequenceFileDialog::getRelativeChoiceProjectPath(std::string& name, std::string& path) const {
    const int index = _relativeChoice->activeIndex();
    if (index <= 0) return false;
    // The project's variables now: a variable that has gone since the dialog opened counts as absolute.
    Project::PathVariableMap current;
    if (const ProjectPtr p = project()) p->getEnvironmentVariables(current);
    if (index - 1 >= static_cast<int>(_variables.size())) return false;
    const auto found = current.find(_variables[static_cast<std::size_t>(index - 1)].first);
    if (found == current.end()) return false;
    // A value may name its folder through other variables ("[Project]/plates"): paths are made relative to that
    // folder. A variable without a folder yet (empty), or whose value names none even once expanded (it names
    // itself, or is no absolute path), has nothing to be relative to, and counts as absolute.
    std::string folder = found->second;
    Project::expandVariable(current, folder);
    if (Project::isRelative(folder)) return false;
    name = found->first;
    path = folder;
    return true;
}

void SequenceFileDialog::onRelativeChoiceChanged(int) {
    // The text with the project's variables expanded; a name typed without its folder is one of the folder shown,
    // and made relative to a variable it must still name that file, not one in the variable's folder.
    proxyAndSetLineEditText(inFolderShown(_selectionLineEdit->text()));
}

void SequenceFileDialog::sequenceComboBoxSlot(int index) { setGrouping(index != 1); }

void SequenceFileDialog::enableSequenceMode(bool enabled) { setGrouping(enabled); }

void SequenceFileDialog::setGrouping(bool enabled) {
    // The model reports the folder it lists again as a change of folder. Before the dialog has gone anywhere (the
    // saved choice is restored first) that folder is the level above every folder, which the user never visited:
    // the back button would lead there.
    const bool wasRelisting = _relisting;
    _relisting = true;
    _model->setSequenceModeEnabled(enabled);
    _relisting = wasRelisting;
}

bool SequenceFileDialog::sequenceModeEnabled() const { return _model && _model->isSequenceModeEnabled(); }

QString SequenceFileDialog::getEnvironmentVariable(const QString& text) {
    if (text.size() < 2 || !text.startsWith('$')) return text;
    return QString::fromLocal8Bit(qgetenv(text.mid(1).toLocal8Bit().constData()));
}

void SequenceFileDialog::doubleClickOpen(const QModelIndex&) {
    for (const QModelIndex& row : _view->selectionModel()->selectedRows()) {
        if (!_model->isDir(row)) continue;
        _selectionLineEdit->setText(row.data(FileSystemModel::eRoleFilePath).toString() + '/');
        break;
    }
    openSelectedFiles();
}

QStringList SequenceFileDialog::typedFiles() const {
    const QString prefix = QDir(_requestedDir).absolutePath() + QDir::separator();
    QStringList result;
    for (const QString& name : FileDialogRules::typedNames(_selectionLineEdit->text())) {
        result << (QFile::exists(prefix + name) ? name : AppManager::qt_tildeExpansion(name));
    }
    return result;
}

void SequenceFileDialog::autoCompleteFileName(const QString& text) {
    if (text.startsWith("//") || text.startsWith('\\')) {
        _view->selectionModel()->clearSelection();
        return;
    }
    const QStringList names = typedFiles();
    if (names.isEmpty()) return;
    QModelIndexList previous = _view->selectionModel()->selectedRows();
    QModelIndexList fresh;
    for (const QString& name : names) {
        // An empty name is no row: taken in the folder shown it would be that folder itself.
        if (name.isEmpty()) continue;
        // A name typed without its folder is one of the folder shown.
        QString path = expanded(name);
        if (QDir::isRelativePath(path) && !_requestedDir.isEmpty()) path = QDir(_requestedDir).absoluteFilePath(path);
        const QModelIndex index = _model->index(QDir::cleanPath(path), 0);
        if (previous.contains(index)) {
            previous.removeAll(index);
        } else {
            fresh << index;
        }
    }
    const QSignalBlocker blocker(_view->selectionModel());
    if (_selectionLineEdit->hasFocus()) {
        for (const QModelIndex& index : previous) {
            _view->selectionModel()->select(index, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        }
    }
    for (const QModelIndex& index : fresh) {
        if (index.isValid() && !_view->selectionModel()->isSelected(index)) {
            _view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    _view->viewport()->update();
}

QModelIndex SequenceFileDialog::select(const QModelIndex& index) {
    if (index.isValid() && !_view->selectionModel()->isSelected(index)) {
        _view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    return index;
}

// Filters

void SequenceFileDialog::applyFilter(const QString& filter) {
    _model->setRegexpFilters(filter);
    setDirectory(_requestedDir);
}

void SequenceFileDialog::showFilterMenu() {
    Menu menu(_filterLineEdit);
    QAction* starSlash = menu.addAction(QStringLiteral("*/"));
    connect(starSlash, &QAction::triggered, this, &SequenceFileDialog::starSlashFilterSlot);
    QAction* empty = menu.addAction(QStringLiteral("*"));
    connect(empty, &QAction::triggered, this, &SequenceFileDialog::emptyFilterSlot);
    QAction* dotStar = menu.addAction(QStringLiteral(".*"));
    connect(dotStar, &QAction::triggered, this, &SequenceFileDialog::dotStarFilterSlot);
    QPoint position = _filterLineEdit->mapToGlobal(QPoint(0, 0));
    position.ry() += _filterLineEdit->height();
    menu.exec(position);
}

void SequenceFileDialog::starSlashFilterSlot() {
    _filterLineEdit->setText(QStringLiteral("*/"));
    applyFilter(QStringLiteral("*/"));
}

void SequenceFileDialog::emptyFilterSlot() {
    _filterLineEdit->setText(QStringLiteral("*"));
    applyFilter(QStringLiteral("*"));
}

void SequenceFileDialog::dotStarFilterSlot() {
    _filterLineEdit->setText(QStringLiteral(".*"));
    applyFilter(QStringLiteral(".*"));
}

// File types

void SequenceFileDialog::onFileExtensionComboChanged(int index) {
    setFileExtensionOnLineEdit(_fileExtensionCombo->itemText(index));
}

void SequenceFileDialog::setFileExtensionOnLineEdit(const QString& extension) {
    const QString text = _selectionLineEdit->text();
    if (text.isEmpty()) return;
    _selectionLineEdit->setText(FileDialogRules::withFileExtension(text, extension, _model->isSequenceModeEnabled(),
                                                                   isDirectory(inFolderShown(text))));
}

void SequenceFileDialog::onSelectionLineEditing(const QString& text) {
    if (_dialogMode != eFileDialogModeSave || !_fileExtensionCombo) return;
    const QString extension = QFileInfo(text).suffix();
    for (int i = 0; i < _fileExtensionCombo->count(); ++i) {
        if (_fileExtensionCombo->itemText(i) == extension) {
            _fileExtensionCombo->setCurrentIndex_no_emit(i);
            break;
        }
    }
}

// Keys

void FileDialogLineEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        event->ignore();
        return;
    }
    LineEdit::keyPressEvent(event);
}

void SequenceDialogView::keyPressEvent(QKeyEvent* event) {
    QTreeView::keyPressEvent(event);
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) event->accept();
}

void SequenceFileDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QString directory = inFolderShown(_selectionLineEdit->text());
        if (namesFolder(directory)) {
            setDirectory(directory);
        } else if (_dialogMode == eFileDialogModeDir) {
            // Above every folder (the list of the computer's roots) there is no directory to choose.
            if (!_requestedDir.isEmpty()) accept();
        } else {
            openSelectedFiles();
        }
        return;
    }
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        QKeyEvent forwarded(QEvent::KeyPress, event->key(), event->modifiers(), QString(), false, 1);
        QApplication::sendEvent(_view, &forwarded);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Accepting

bool SequenceFileDialog::confirmOverwrite(const QString& pattern) {
    FileSequences::FrameViewFileMap files;
    FileSystemModel::filesListFromPattern(expanded(pattern).toStdString(), &files);
    if (files.empty()) return true;
    QString text;
    if (files.size() == 1) {
        const std::string& first = files.begin()->second.begin()->second;
        text = QCoreApplication::translate("SequenceFileDialog",
                                           "The file %1 already exists.\nWould you like to replace it?")
                   .arg(QString::fromStdString(first));
    } else {
        text = QCoreApplication::translate("SequenceFileDialog",
                                           "The sequence %1 already exists.\nWould you like to replace it?")
                   .arg(pattern);
    }
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("SequenceFileDialog", "Existing file"), text,
                    QMessageBox::Yes | QMessageBox::No, this,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    Gui::setQMessageBoxAppropriateFont(&box);
    box.setDefaultButton(QMessageBox::Yes);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

void SequenceFileDialog::openSelectedFiles() {
    QString text = _selectionLineEdit->text();
    // One name in double quotes is that name, to open as to save: a file that no row shows (a frame of a sequence
    // listed as one row) is still the file of the folder shown, without the quotes.
    if (FileDialogRules::unquotedName(text) != text) {
        const QSignalBlocker blocker(_selectionLineEdit);
        _selectionLineEdit->setText(FileDialogRules::unquotedName(text));
        text = _selectionLineEdit->text();
    }
    // A name typed without its folder is a name in the folder shown, not wherever the program happens to run; above
    // every folder (the list of the computer's roots) it names no place, and the dialog stays open. Several names in
    // quotes, which open mode takes as a choice of rows, are left as they are.
    // A leading tilde is the home folder: what is returned is the folder's path, for no caller reads a tilde.
    const bool quotedNames = _dialogMode == eFileDialogModeOpen && text.contains('"');
    const QString onDisk = inFolderShown(text);
    const bool relative = QDir::isRelativePath(AppManager::qt_tildeExpansion(expanded(text)));
    if (!text.isEmpty() && !quotedNames && (relative || text.startsWith('~'))) {
        if (relative && _requestedDir.isEmpty()) return;
        const QSignalBlocker blocker(_selectionLineEdit);
        proxyAndSetLineEditText(onDisk);
        text = _selectionLineEdit->text();
    }
    if (_dialogMode == eFileDialogModeDir) {
        if (namesFolder(onDisk)) {
            _selectionLineEdit->setText(text);
            setDirectory(onDisk);
        }
        return;
    }
    if (namesFolder(onDisk)) {
        setDirectory(onDisk);
        return;
    }
    if (_dialogMode == eFileDialogModeSave) {
        // Nothing typed is no name to save under.
        if (text.isEmpty()) return;
        const QString extension = _fileExtensionCombo ? _fileExtensionCombo->getCurrentIndexText() : QString();
        const QString completed = FileDialogRules::withDefaultExtension(text, extension);
        if (completed != text) {
            const QSignalBlocker blocker(_selectionLineEdit);
            _selectionLineEdit->setText(completed);
            text = completed;
        }
        if (!confirmOverwrite(FileDialogRules::nameToSave(text))) return;
        accept();
        return;
    }
    if (!selectedFiles().empty()) {
        teardownPreview();
        accept();
    }
}

void SequenceFileDialog::selectDirectory() {
    const QString onDisk = inFolderShown(_selectionLineEdit->text());
    // An empty text names no folder (QDir would take it for the program's working folder).
    if (onDisk.isEmpty() || namesNoFolder(onDisk) || !isDirectory(onDisk)) return;
    // The directory chosen is the one entered: one that cannot be entered is not chosen.
    if (!setDirectory(onDisk) || _requestedDir.isEmpty()) return;
    accept();
}

void SequenceFileDialog::cancelSlot() {
    teardownPreview();
    reject();
}

// Results

std::string SequenceFileDialog::selectedFiles() {
    const QModelIndexList rows = _view->selectionModel()->selectedRows();
    if (rows.size() > 1) return std::string();
    if (rows.isEmpty()) return _selectionLineEdit->text().toStdString();
    const FileSystemItemPtr item = _model->getSharedItemPtr(_model->getFileSystemItem(rows.front()));
    if (!item) return std::string();
    std::string path = item->getSequence() ? item->getSequence()->generateValidSequencePattern()
                                           : item->absoluteFilePath().toStdString();
    std::string name, value;
    if (_allowRelativePaths && getRelativeChoiceProjectPath(name, value)) {
        Project::makeRelativeToVariable(name, value, path);
    }
    return path;
}

std::string SequenceFileDialog::filesToSave() {
    return FileDialogRules::nameToSave(_selectionLineEdit->text()).toStdString();
}

std::string SequenceFileDialog::selectedDirectory() const {
    std::string path = _requestedDir.toStdString();
    std::string name, value;
    if (!path.empty() && _allowRelativePaths && getRelativeChoiceProjectPath(name, value)) {
        Project::makeRelativeToVariable(name, value, path);
    }
    return path;
}

}  // namespace Ombrix
