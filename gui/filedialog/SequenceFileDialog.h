#pragma once

#include <QDialog>
#include <QDir>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/browser/FileSystemModel.h"
#include "gui/GuiFwd.h"
#include "gui/widgets/LineEdit.h"

class QAction;
class QFileSystemModel;
class QHBoxLayout;
class QSplitter;

namespace Ombrix {

namespace FileSequences {
class SequenceFromFiles;
}
class FavoriteView;
class FileSystemItem;
class FileDialogComboBox;
class SequenceFileDialog;
struct FileDialogPreviewProvider;

/// The dialog's file list: whole rows, no tree, drag out only.
class SequenceDialogView : public QTreeView {
    Q_OBJECT

public:
    explicit SequenceDialogView(SequenceFileDialog* dialog);
    /// Name 65%, size and type 10% each, date 15% of `width`, the last three no narrower than their texts.
    void expandColumnsToFullWidth(int width);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SequenceFileDialog* _dialog;
};

/// Paints a row from its file-system item: bold directories with '/', sizes in binary units, "--" for nothing.
class SequenceItemDelegate : public QStyledItemDelegate {
public:
    explicit SequenceItemDelegate(SequenceFileDialog* dialog) : QStyledItemDelegate(nullptr), _dialog(dialog) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    /// The item of the cell's row, or null.
    FileSystemItem* itemOf(const QModelIndex& index) const;

    SequenceFileDialog* _dialog;
};

/// The selection and filter lines: Up and Down go to the dialog, which moves through the file list.
class FileDialogLineEdit : public LineEdit {
public:
    explicit FileDialogLineEdit(QWidget* parent) : LineEdit(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

/// The one modal dialog through which a file, an image sequence, a name to write or a directory is chosen. Numbered
/// files show as one row per sequence; paths may be written relative to a project path variable; favourites,
/// history, the choices and the column sizes persist under "FileDialog" of the settings store; open dialogs for
/// sequences can preview the selection in a viewer. Construct, exec(), read one result, destroy. Main thread.
class SequenceFileDialog : public QDialog, public SortableViewI {
    Q_OBJECT

public:
    enum FileDialogModeEnum {
        eFileDialogModeOpen = 0,
        eFileDialogModeSave = 1,
        eFileDialogModeDir = 2,
    };

    /// `filters`: extensions without dot, offered as file types in save mode. `currentDirectory` may begin with a
    /// project path variable; empty means the directory of the previous dialog. `gui` may be null (no project).
    SequenceFileDialog(QWidget* parent, const std::vector<std::string>& filters, bool isSequenceDialog,
                       FileDialogModeEnum mode, const std::string& currentDirectory, Gui* gui,
                       bool allowRelativePaths);
    ~SequenceFileDialog() override;

    // Results, UTF-8.
    /// The one selected row (a sequence's pattern), made relative when chosen; empty for several rows; the typed
    /// text when none.
    std::string selectedFiles();
    /// The typed name without a frame range.
    std::string filesToSave();
    /// The directory, made relative when chosen.
    std::string selectedDirectory() const;
    /// The directory shown; above every folder, the file-system root that level lists (an empty QDir would name the
    /// program's working folder, which callers would then remember as the last one).
    QDir currentDirectory() const { return QDir(_requestedDir.isEmpty() ? QDir::rootPath() : _requestedDir); }

    QByteArray saveState() const;
    bool restoreState(const QByteArray& state, bool restoreDirectory, bool* directoryRestored);
    QStringList history() const;
    void setHistory(const QStringList& paths);

    bool isDirectory(const QString& path) const { return QDir(path).exists(); }
    /// "$NAME" gives the value of the environment variable NAME, empty when it is unset; any other text stands.
    static QString getEnvironmentVariable(const QString& text);
    /// Whether numbered files are listed as sequences.
    bool sequenceModeEnabled() const;
    QFileSystemModel* getFavoriteSystemModel() const { return _favoriteModel; }
    QFileSystemModel* getLookingFileSystemModel() const { return _lookingModel; }
    FileSystemModel* getModel() const { return _model.get(); }
    void setRootIndex(const QModelIndex& index);

    Qt::SortOrder sortIndicatorOrder() const override;
    int sortIndicatorSection() const override;
    void onSortIndicatorChanged(int section, Qt::SortOrder order) override;

    void addFavorite(const QString& name, const QString& path);
    void proxyAndSetLineEditText(const QString& text);
    bool getRelativeChoiceProjectPath(std::string& name, std::string& path) const;
    QStringList typedFiles() const;
    QModelIndex select(const QModelIndex& index);
    void teardownPreview();
    void refreshPreviewAfterSelectionChange();
    void createViewerPreviewNode();
    NodePtr findOrCreatePreviewReader(const std::string& filetype);

    /// Sequences of the supported types among `files`, in the order of their first files.
    static std::vector<std::shared_ptr<FileSequences::SequenceFromFiles>> fileSequencesFromFilesList(
        const QStringList& files, const QStringList& supportedFileTypes);
    /// Every file below the directory, depth first. A folder reached again through a link is not walked twice, and
    /// a link that leads out of the directory adds nothing.
    static void appendFilesFromDirRecursively(QDir* currentDir, QStringList* files);

    // For tests and the few callers that look inside.
    FavoriteView* favoriteView() const { return _favoriteView; }
    FileDialogComboBox* lookInComboBox() const { return _lookInCombo; }
    SequenceDialogView* fileView() const { return _view; }
    LineEdit* selectionLineEdit() const { return _selectionLineEdit; }
    LineEdit* filterLineEdit() const { return _filterLineEdit; }
    ComboBox* relativeComboBox() const { return _relativeChoice; }
    ComboBox* sequenceComboBox() const { return _sequenceButton; }
    ComboBox* fileTypeComboBox() const { return _fileExtensionCombo; }
    Button* backButton() const { return _previousButton; }
    Button* forwardButton() const { return _nextButton; }
    Button* upButton() const { return _upButton; }
    Button* newFolderButton() const { return _createDirButton; }
    Button* acceptButton() const { return _openButton; }
    Button* cancelButton() const { return _cancelButton; }
    Button* previewButton() const { return _togglePreviewButton; }
    FileDialogModeEnum mode() const { return _dialogMode; }

public Q_SLOTS:
    void enterDirectory(const QModelIndex& index);
    bool setDirectory(const QString& currentDirectory);
    void seekUrl(const QUrl& url);
    void onLookingComboboxChanged(const QString&);
    void updateView(const QString&);
    void previousFolder();
    void nextFolder();
    void parentFolder();
    void goHome();
    void createDir();
    void addFavorite();
    void openSelectedFiles();
    void selectDirectory();
    void cancelSlot();
    void doubleClickOpen(const QModelIndex& index);
    void onSelectionChanged();
    void sequenceComboBoxSlot(int index);
    void enableSequenceMode(bool enabled);
    void onRelativeChoiceChanged(int index);
    void showFilterMenu();
    void dotStarFilterSlot();
    void starSlashFilterSlot();
    void emptyFilterSlot();
    void applyFilter(const QString& filter);
    void showHidden();
    void showContextMenu(const QPoint& position);
    void pathChanged(const QString& newPath);
    void autoCompleteFileName(const QString&);
    void onSelectionLineEditing(const QString& text);
    void onFileExtensionComboChanged(int index);
    void setFileExtensionOnLineEdit(const QString& extension);
    void onTogglePreviewButtonClicked(bool toggled);
    void onHeaderViewSortIndicatorChanged(int logicalIndex, Qt::SortOrder order);
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow(bool isSequenceDialog, bool allowRelativePaths, const std::string& currentDirectory);
    void createMenuActions();
    void openStartingDirectory(const QString& startingDirectory, bool restored);
    void updateHistoryButtons();
    /// Goes to the nearest parent of the folder shown that can still be listed, finally the file-system root.
    void leaveRemovedFolder();
    /// Switches the model's sequence grouping, which lists the folder shown again.
    void setGrouping(bool enabled);
    ProjectPtr project() const;
    /// The text with project variables expanded: what a file-system check looks at.
    QString expanded(const QString& text) const;
    /// Where the text points: variables and a leading tilde expanded, a name without its folder taken in the folder
    /// shown. Still relative above every folder, where no folder is shown.
    QString inFolderShown(const QString& text) const;
    /// The existing-file question of save mode; true to go on.
    bool confirmOverwrite(const QString& pattern);
    /// Makes the window `extra` pixels wider, within the screen, for the preview that joins the file list.
    void widenForPreview(int extra);
    /// Whether the folder's contents can be listed; when not, and the dialog is on screen, the user is told, so that
    /// the folder is not taken for an empty one.
    bool canList(const QString& folder);

    QStringList _filters;
    SequenceDialogView* _view = nullptr;
    std::unique_ptr<SequenceItemDelegate> _itemDelegate;
    std::shared_ptr<FileSystemModel> _model;
    QFileSystemModel* _favoriteModel = nullptr;
    QFileSystemModel* _lookingModel = nullptr;
    QString _requestedDir;

    QWidget* _buttonsWidget = nullptr;
    Label* _lookInLabel = nullptr;
    FileDialogComboBox* _lookInCombo = nullptr;
    Button* _previousButton = nullptr;
    Button* _nextButton = nullptr;
    Button* _upButton = nullptr;
    Button* _createDirButton = nullptr;
    QWidget* _centerArea = nullptr;
    QHBoxLayout* _centerAreaLayout = nullptr;
    QSplitter* _centerSplitter = nullptr;
    FavoriteView* _favoriteView = nullptr;
    Button* _addFavoriteButton = nullptr;
    Button* _removeFavoriteButton = nullptr;
    QWidget* _selectionWidget = nullptr;
    Label* _relativeLabel = nullptr;
    ComboBox* _relativeChoice = nullptr;
    ComboBox* _sequenceButton = nullptr;
    FileDialogLineEdit* _selectionLineEdit = nullptr;
    Button* _openButton = nullptr;
    Button* _togglePreviewButton = nullptr;
    QWidget* _filterLineWidget = nullptr;
    Label* _filterLabel = nullptr;
    ComboBox* _fileExtensionCombo = nullptr;
    FileDialogLineEdit* _filterLineEdit = nullptr;
    Button* _filterDropDown = nullptr;
    Button* _cancelButton = nullptr;

    QStringList _history;
    int _currentHistoryLocation = -1;
    /// True while the model lists the folder shown again: its report of that folder is no visit.
    bool _relisting = false;
    /// True while the dialog itself gives the model a folder: any other change of the model's folder is the model's.
    bool _enteringFolder = false;
    QAction* _showHiddenAction = nullptr;
    QAction* _newFolderAction = nullptr;
    FileDialogModeEnum _dialogMode;
    std::shared_ptr<FileDialogPreviewProvider> _preview;
    bool _wasAutosetProjectFormatEnabled = false;
    Gui* _gui;
    bool _allowRelativePaths;
    /// The "Sequence:"/"File:" choice the saved state held. A dialog that does not offer the choice saves it again
    /// instead of its own fixed "File:", so that the next sequence dialog still groups sequences.
    int _savedSequenceChoice = 0;
    /// The project's variables when the dialog was built, in name order: the relative choices.
    std::vector<std::pair<std::string, std::string>> _variables;
};

}  // namespace Ombrix
