/*
 * Builds and runs the parts of the file chooser that set it up, draw its list and carry its state
 * from one use to the next. The constructor copies the project's path variables, creates all
 * widgets, applies the state saved last time and then opens a folder; these steps depend on each
 * other in that order. The list view and its delegate share one text function, so that column
 * widths are measured from the very text that is painted. The destructor writes the state back
 * while the widgets and the model still exist, then takes them down, views before models.
 */
#include "gui/filedialog/SequenceFileDialog.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>
#include <array>

#include "engine/app/AppInstance.h"
#include "engine/base/system/MemoryInfo.h"
#include "engine/base/text/PlainText.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/filedialog/FileDialogRules.h"
#include "gui/filedialog/UrlModel.h"
#include "gui/resources/Icons.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/Label.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

QString tip(const QString& text) { return convertFromPlainText(text, eWhiteSpaceNormal); }

// One value under this key holds the whole saved state as a byte array: the constructor reads it
// and the destructor replaces it.
constexpr char kSettingsKey[] = "FileDialog";

// QSettings can be neither copied nor moved, so the object has to be built directly in the return
// statement. Each call opens the same store anew.
QSettings settingsStore() { return QSettings(QStringLiteral("Velka"), QStringLiteral("Ombrix")); }

/// A list as the stream writes it (a count, then the elements), read one element at a time: a count that the data
/// cannot hold, from a damaged settings file, ends the list at the data's end instead of reserving room for it.
template <typename List>
QDataStream& readList(QDataStream& stream, List& list) {
    list.clear();
    quint32 count = 0;
    stream >> count;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        typename List::value_type element;
        stream >> element;
        // The status is looked at again after the read, so that an element cut off by the end of
        // the data is not appended. With a count of 1000 and data for three elements, the list
        // ends with three.
        if (stream.status() != QDataStream::Ok) break;
        list.append(element);
    }
    return stream;
}

// The parent owns the button, but placing it in a layout is left to the caller. Sizes go through
// the interface scale, with the icon smaller than the button on both sides.
Button* makeToolButton(QWidget* parent, QStyle::StandardPixmap pixmap, const QString& toolTip) {
    auto* button = new Button(parent->style()->standardIcon(pixmap), QString(), parent);
    button->setFixedSize(scaledX(22), scaledY(22));
    button->setIconSize(QSize(scaledX(18), scaledY(18)));
    button->setToolTip(tip(toolTip));
    return button;
}

}  // namespace

// The file list

SequenceDialogView::SequenceDialogView(SequenceFileDialog* dialog) : QTreeView(dialog), _dialog(dialog) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setSortingEnabled(true);
    header()->setSortIndicator(0, Qt::AscendingOrder);
    // The widths come from expandColumnsToFullWidth; a last section that stretches by itself would
    // override the one set for column 3.
    header()->setStretchLastSection(false);
    setTextElideMode(Qt::ElideMiddle);
    // Only the edit key starts editing in place, which leaves the double click free for
    // doubleClickOpen.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    // Without this policy the view does not emit customContextMenuRequested, the signal that
    // buildWindow connects to showContextMenu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // This has to follow setDragDropMode: DragOnly switches the acceptance of drops off, and the
    // drag handlers below need it on.
    setAcceptDrops(true);
}

// Measures columns 1 to 3 and lets FileDialogRules share out the width. Entry 0 of `needed` stays
// 0, so the name column asks for no minimum and is the one that can give way. The size hints come
// from SequenceItemDelegate::sizeHint, hence from the text as it is painted.
void SequenceDialogView::expandColumnsToFullWidth(int width) {
    std::array<int, 4> needed = {0, 0, 0, 0};
    for (int column = 1; column < 4; ++column) {
        needed[column] = std::max(sizeHintForColumn(column), header()->sectionSizeHint(column));
    }
    const std::array<int, 4> widths = FileDialogRules::fileColumnWidths(width, needed);
    for (int column = 0; column < 4; ++column) setColumnWidth(column, widths[column]);
}

// For a scroll area the event carries the viewport's size, so a vertical scroll bar is already
// taken off the width. The columns are set first, so that the base class lays out with the new
// widths.
void SequenceDialogView::resizeEvent(QResizeEvent* event) {
    expandColumnsToFullWidth(event->size().width());
    QTreeView::resizeEvent(event);
}

// The three drag handlers accept whatever is dragged, in place of the base class's checks against
// the drag mode and the model's data types. What becomes of the data is left to dropEvent.
void SequenceDialogView::dragEnterEvent(QDragEnterEvent* event) { event->accept(); }
void SequenceDialogView::dragMoveEvent(QDragMoveEvent* event) { event->accept(); }
void SequenceDialogView::dragLeaveEvent(QDragLeaveEvent* event) { event->accept(); }

// Painting

namespace {

/// The text a cell of the file list shows: sizes in binary units, "--" for a directory's size or an empty cell, a
/// directory's name with '/'.
QString cellText(const QModelIndex& index, const FileSystemItem& item) {
    // Both paint and sizeHint take their text from here. A format changed in only one of them
    // would make columns too narrow or too wide for what they show.
    switch (index.column()) {
        case 1:
            return item.isDir() ? QStringLiteral("--") : printAsRAM(index.data().toULongLong());
        case 2:
        case 3: {
            const QString text = index.data().toString();
            return text.isEmpty() ? QStringLiteral("--") : text;
        }
        default: {
            QString text = item.getUserFriendlyFilename();
            // The test for an existing slash keeps a root's name whole: "shots" becomes "shots/",
            // while "/" stays "/".
            if (item.isDir() && !text.endsWith('/')) text += '/';
            return text;
        }
    }
}

/// The space a cell's text is drawn in leaves 5 pixels on the left, beyond the style's text margins.
constexpr int kTextIndent = 5;

}  // namespace

// The model is asked with the index of column 0, whichever cell is being drawn, so all cells of a
// row share one item. Null comes back for an invalid index or when the dialog has no model;
// callers must check for it and fall back to the standard delegate.
FileSystemItem* SequenceItemDelegate::itemOf(const QModelIndex& index) const {
    const QModelIndex first = index.column() == 0 ? index : index.sibling(index.row(), 0);
    FileSystemModel* model = _dialog->getModel();
    return first.isValid() && first.model() && model ? model->getFileSystemItem(first) : nullptr;
}

void SequenceItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    FileSystemItem* item = itemOf(index);
    if (!item) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QRect r = QApplication::style()->subElementRect(QStyle::SE_ItemViewItemText, &option);
    if (option.state & QStyle::State_Selected) painter->fillRect(r, option.palette.highlight());
    QRect t = r;
    t.setLeft(t.left() + kTextIndent);
    const QString text = cellText(index, *item);
    // A directory's bold name must not carry over into the cells painted after it.
    painter->save();
    switch (index.column()) {
        case 1:
            // Sizes are aligned to the right edge, so they use the full rectangle `r`; the indent
            // in `t` matters only for text that starts at the left.
            painter->drawText(r, Qt::TextSingleLine | Qt::AlignRight | Qt::AlignVCenter,
                              painter->fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
            break;
        case 2:
        case 3:
            painter->drawText(t, Qt::TextSingleLine | Qt::AlignVCenter,
                              painter->fontMetrics().elidedText(text, Qt::ElideRight, t.width()));
            break;
        default: {
            QFont font = painter->font();
            // On Qt 5's weight scale, 75 is QFont::Bold and 50 is QFont::Normal.
            font.setWeight(item->isDir() ? 75 : 50);
            // The font is set before the text is elided, because painter->fontMetrics() follows
            // the current font. Measured in the normal weight, a bold directory name could run
            // past its cell.
            painter->setFont(font);
            // Names lose their middle rather than their end, so that the extension and any frame
            // number before it stay readable.
            painter->drawText(t, Qt::TextSingleLine | Qt::AlignVCenter,
                              painter->fontMetrics().elidedText(text, Qt::ElideMiddle, t.width()));
            break;
        }
    }
    painter->restore();
}

QSize SequenceItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Column 0 reports the width of the whole path, not of the name shown.
    // expandColumnsToFullWidth starts at column 1, so this width has no part in its sharing out.
    if (index.column() == 0) {
        const QString path = index.data(FileSystemModel::eRoleFilePath).toString();
        return QSize(option.fontMetrics.horizontalAdvance(path), option.fontMetrics.height());
    }
    QSize hint = QStyledItemDelegate::sizeHint(option, index);
    // The other columns are as wide as the text they show, so that the list can keep sizes and dates whole.
    if (FileSystemItem* item = itemOf(index)) {
        // The style leaves its focus margin plus one pixel on either side of an item's text. With
        // a margin of 2 that makes 2 * (2 + 1) = 6; with the indent of 5 and 2 spare pixels the
        // cell is 13 pixels wider than its text.
        const int margins = 2 * (QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        hint.setWidth(option.fontMetrics.horizontalAdvance(cellText(index, *item)) + kTextIndent + margins + 2);
    }
    return hint;
}

// Construction

SequenceFileDialog::SequenceFileDialog(QWidget* parent, const std::vector<std::string>& filters,
                                       bool isSequenceDialog, FileDialogModeEnum mode,
                                       const std::string& currentDirectory, Gui* gui, bool allowRelativePaths)
    : QDialog(parent),
      _itemDelegate(std::make_unique<SequenceItemDelegate>(this)),
      _favoriteModel(new QFileSystemModel),
      _lookingModel(new QFileSystemModel),
      _dialogMode(mode),
      _gui(gui),
      _allowRelativePaths(allowRelativePaths) {
    for (const std::string& filter : filters) _filters << QString::fromUtf8(filter.c_str());
    // The variables are copied before buildWindow, which lists them as relative choices, and
    // before restoreState, which turns them into favourites. Without a project the list stays
    // empty and "Absolute" is the only choice.
    if (const ProjectPtr p = project()) {
        Project::PathVariableMap variables;
        p->getEnvironmentVariables(variables);
        _variables.assign(variables.begin(), variables.end());
    }
    // canonicalizePath rewrites this copy. The text as given is still needed by buildWindow, which
    // recognises a leading "[Name]" in it to preselect the relative choice.
    std::string start = currentDirectory;
    if (!start.empty()) {
        if (const ProjectPtr p = project()) p->canonicalizePath(start);
    }
    setWindowFlags(Qt::Window);
    buildWindow(isSequenceDialog, allowRelativePaths, currentDirectory);

    const QString startingDirectory = QString::fromUtf8(start.c_str());
    bool restored = false;
    // The saved folder is asked for only when the caller gave none. `restored` then tells
    // openStartingDirectory whether a folder is already shown.
    restoreState(settingsStore().value(kSettingsKey).toByteArray(), startingDirectory.isEmpty(), &restored);
    openStartingDirectory(startingDirectory, restored);
    // This comes after restoreState, which may just have set the hidden choice to a saved
    // "Sequence:". A dialog for single files must end up ungrouped whatever was saved.
    if (!isSequenceDialog) setGrouping(false);
    _selectionLineEdit->setFocus(Qt::OtherFocusReason);
}

// Creates the widgets row by row and leaves the connections that need several of them to the end.
// restoreState and openStartingDirectory use these widgets without checking most of them for null,
// so they may run only after this.
void SequenceFileDialog::buildWindow(bool isSequenceDialog, bool allowRelativePaths,
                                     const std::string& currentDirectory) {
    auto* mainLayout = new QVBoxLayout(this);
    setLayout(mainLayout);

    // Buttons row
    _buttonsWidget = new QWidget(this);
    auto* buttonsLayout = new QHBoxLayout(_buttonsWidget);
    _lookInLabel =
        new Label(_dialogMode == eFileDialogModeOpen ? QCoreApplication::translate("SequenceFileDialog", "Look in:")
                                                     : QCoreApplication::translate("SequenceFileDialog", "Save in:"),
                  _buttonsWidget);
    buttonsLayout->addWidget(_lookInLabel);
    _lookInCombo = new FileDialogComboBox(this, _buttonsWidget);
    _lookInCombo->setMinimumWidth(200);
    _lookInCombo->setInsertPolicy(QComboBox::NoInsert);
    _lookInCombo->setDuplicatesEnabled(false);
    // textActivated reports only choices made by the user, so filling or updating the box from
    // code does not navigate.
    connect(_lookInCombo, &QComboBox::textActivated, this,
            &SequenceFileDialog::onLookingComboboxChanged);
    buttonsLayout->addWidget(_lookInCombo);
    buttonsLayout->addStretch();
    _previousButton =
        makeToolButton(_buttonsWidget, QStyle::SP_ArrowBack,
                       QCoreApplication::translate("SequenceFileDialog", "Go back in the directory history."));
    connect(_previousButton, &QAbstractButton::clicked, this, &SequenceFileDialog::previousFolder);
    _nextButton =
        makeToolButton(_buttonsWidget, QStyle::SP_ArrowForward,
                       QCoreApplication::translate("SequenceFileDialog", "Go forward in the directory history."));
    connect(_nextButton, &QAbstractButton::clicked, this, &SequenceFileDialog::nextFolder);
    _upButton = makeToolButton(_buttonsWidget, QStyle::SP_ArrowUp,
                               QCoreApplication::translate("SequenceFileDialog", "Go to the parent directory."));
    connect(_upButton, &QAbstractButton::clicked, this, &SequenceFileDialog::parentFolder);
    _createDirButton =
        makeToolButton(_buttonsWidget, QStyle::SP_FileDialogNewFolder,
                       QCoreApplication::translate("SequenceFileDialog", "Create a new directory here."));
    connect(_createDirButton, &QAbstractButton::clicked, this, [this] { createDir(); });
    for (Button* button : {_previousButton, _nextButton, _upButton, _createDirButton}) buttonsLayout->addWidget(button);
    _previousButton->setEnabled(false);
    _nextButton->setEnabled(false);
    mainLayout->addWidget(_buttonsWidget);

    // Centre row
    _centerArea = new QWidget(this);
    _centerAreaLayout = new QHBoxLayout(_centerArea);
    _centerAreaLayout->setContentsMargins(0, 0, 0, 0);
    _centerSplitter = new QSplitter(_centerArea);
    _centerSplitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* favoritesColumn = new QWidget(_centerSplitter);
    auto* favoritesLayout = new QVBoxLayout(favoritesColumn);
    favoritesLayout->setSpacing(0);
    favoritesLayout->setContentsMargins(0, 0, 0, 0);
    _favoriteView = new FavoriteView(_gui, favoritesColumn);
    _favoriteView->setFocusPolicy(Qt::NoFocus);
    connect(_favoriteView, &FavoriteView::urlRequested, this, &SequenceFileDialog::seekUrl);
    favoritesLayout->addWidget(_favoriteView);
    auto* favoriteButtons = new QHBoxLayout;
    favoriteButtons->setContentsMargins(0, 0, 0, 0);
    _addFavoriteButton = new Button(QStringLiteral(" + "), favoritesColumn);
    _addFavoriteButton->setMaximumSize(20, 20);
    _addFavoriteButton->setToolTip(
        tip(QCoreApplication::translate("SequenceFileDialog", "Add the current directory to the favorites list.")));
    // addFavorite is overloaded; the lambda picks the form without arguments and drops the
    // signal's `checked` flag.
    connect(_addFavoriteButton, &QAbstractButton::clicked, this, [this] { addFavorite(); });
    _removeFavoriteButton = new Button(QStringLiteral(" - "), favoritesColumn);
    _removeFavoriteButton->setMaximumSize(20, 20);
    _removeFavoriteButton->setToolTip(tip(
        QCoreApplication::translate("SequenceFileDialog", "Remove the selected directory from the favorites list.")));
    connect(_removeFavoriteButton, &QAbstractButton::clicked, _favoriteView, &FavoriteView::removeEntry);
    favoriteButtons->addWidget(_addFavoriteButton);
    favoriteButtons->addWidget(_removeFavoriteButton);
    favoriteButtons->addStretch();
    favoritesLayout->addLayout(favoriteButtons);
    _centerSplitter->addWidget(favoritesColumn);

    // Selection row
    _selectionWidget = new QWidget(this);
    auto* selectionLayout = new QHBoxLayout(_selectionWidget);
    selectionLayout->setContentsMargins(0, 0, 0, 0);
    _relativeLabel = new Label(QCoreApplication::translate("SequenceFileDialog", "Relative to:"), _selectionWidget);
    selectionLayout->addWidget(_relativeLabel);
    _relativeChoice = new ComboBox(_selectionWidget);
    _relativeChoice->setToolTip(tip(QCoreApplication::translate(
        "SequenceFileDialog",
        "This controls how the selected file path is referred to. It can be either Absolute, or relative to one "
        "of the project paths. Note that the [Project] path exists only once the project is saved, so it is best "
        "to save an empty project before opening any external file.")));
    _relativeChoice->addItem(QCoreApplication::translate("SequenceFileDialog", "Absolute"));
    const QString given = QString::fromUtf8(currentDirectory.c_str());
    for (std::size_t i = 0; i < _variables.size(); ++i) {
        const QString text = "[" + QString::fromUtf8(_variables[i].first.c_str()) + "]";
        _relativeChoice->addItem(text);
        // Item 0 is "Absolute", so variable i sits at i + 1: if "Project" is entry 1 of
        // `_variables`, a path starting with "[Project]" selects item 2. Because the brackets are
        // part of the comparison, "[Proj]" does not match "[Project]". The handler is connected
        // only after the loop, so preselecting does not run it.
        if (allowRelativePaths && given.startsWith(text)) _relativeChoice->setCurrentIndex_no_emit(int(i) + 1);
    }
    connect(_relativeChoice, QOverload<int>::of(&ComboBox::currentIndexChanged), this, &SequenceFileDialog::onRelativeChoiceChanged);
    selectionLayout->addWidget(_relativeChoice);
    // The widgets are hidden rather than left out, since saveState and restoreState use the choice
    // in every dialog.
    if (!allowRelativePaths) {
        _relativeLabel->hide();
        _relativeChoice->hide();
    }
    _sequenceButton = new ComboBox(_selectionWidget);
    _sequenceButton->addItem(QCoreApplication::translate("SequenceFileDialog", "Sequence:"));
    _sequenceButton->addItem(QCoreApplication::translate("SequenceFileDialog", "File:"));
    _sequenceButton->setToolTip(tip(QCoreApplication::translate(
        "SequenceFileDialog", "Control whether to select a file sequence or a single file.")));
    // Index 0 means sequences and 1 single files. The same number goes into the saved state, so
    // the order of the two items must not change.
    _sequenceButton->setCurrentIndex_no_emit(isSequenceDialog ? 0 : 1);
    connect(_sequenceButton, QOverload<int>::of(&ComboBox::currentIndexChanged), this, &SequenceFileDialog::sequenceComboBoxSlot);
    selectionLayout->addWidget(_sequenceButton);
    // saveState looks at this hidden flag: where the choice is not offered, it writes back the
    // saved value instead of the one set here.
    if (!isSequenceDialog || _dialogMode == eFileDialogModeDir) _sequenceButton->hide();

    // The file view and the model
    _view = new SequenceDialogView(this);
    _model = std::make_shared<FileSystemModel>();
    _model->initialize(this);
    _view->setSortingEnabled(true);
    _model->setSequenceModeEnabled(isSequenceDialog);
    _view->setModel(_model.get());
    // The view does not own its delegate. `_itemDelegate` keeps it alive, and the destructor
    // deletes the view before that member goes.
    _view->setItemDelegate(_itemDelegate.get());
    connect(_model.get(), &FileSystemModel::directoryLoaded, this, &SequenceFileDialog::updateView);
    // The model starts over whenever the folder shown changes on disk (a render writing into it, say) and the view
    // then falls back to the computer's root: it goes back to the folder at once, not when the new listing is in.
    connect(_model.get(), &QAbstractItemModel::modelReset, this, [this] { updateView(_requestedDir); });
    connect(_view, &QAbstractItemView::doubleClicked, this, &SequenceFileDialog::doubleClickOpen);
    _centerSplitter->addWidget(_view);
    // The preview that may join this row keeps the width it asks for, and the file list takes the rest of the window:
    // were the two to share it, the list's names would be squeezed out of sight.
    _centerAreaLayout->addWidget(_centerSplitter, 1);

    if (_dialogMode == eFileDialogModeOpen && isSequenceDialog) {
        QIcon icon;
        QPixmap on, off;
        const int size = std::max(scaledX(18), scaledY(18));
        getPixmapForEnum(OMBRIX_PIXMAP_PLAYER_PLAY_ENABLED, size, &on);
        getPixmapForEnum(OMBRIX_PIXMAP_PLAYER_PLAY_DISABLED, size, &off);
        // The On and Off pixmaps follow the button's checked state, so the icon changes without
        // further code.
        icon.addPixmap(on, QIcon::Normal, QIcon::On);
        icon.addPixmap(off, QIcon::Normal, QIcon::Off);
        _togglePreviewButton = new Button(icon, QString(), _centerArea);
        _togglePreviewButton->setIconSize(QSize(scaledX(18), scaledY(18)));
        _togglePreviewButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        _togglePreviewButton->setCheckable(true);
        _togglePreviewButton->setChecked(false);
        _togglePreviewButton->setToolTip(tip(
            QCoreApplication::translate("SequenceFileDialog", "Show a preview of the selected image or sequence.")));
        connect(_togglePreviewButton, &QAbstractButton::clicked, this, &SequenceFileDialog::onTogglePreviewButtonClicked);
        _centerAreaLayout->addWidget(_togglePreviewButton);
        // Without a Gui or an application the button is still created, but `_preview` stays null;
        // code that uses the provider has to allow for that.
        if (_gui && _gui->getApp()) {
            _preview = _gui->getApp()->getPreviewProvider();
            _wasAutosetProjectFormatEnabled = _gui->getApp()->getProject()->isAutoSetProjectFormatEnabled();
        }
    }
    mainLayout->addWidget(_centerArea);

    _selectionLineEdit = new FileDialogLineEdit(_selectionWidget);
    selectionLayout->addWidget(_selectionLineEdit);
    _openButton =
        new Button(_dialogMode == eFileDialogModeSave ? QCoreApplication::translate("SequenceFileDialog", "Save")
                                                      : QCoreApplication::translate("SequenceFileDialog", "Open"),
                   _selectionWidget);
    // With focus by Tab only, a click on the button leaves the keyboard focus in the name line.
    _openButton->setFocusPolicy(Qt::TabFocus);
    if (_dialogMode == eFileDialogModeDir) {
        connect(_openButton, &QAbstractButton::clicked, this, &SequenceFileDialog::selectDirectory);
    } else {
        connect(_openButton, &QAbstractButton::clicked, this, &SequenceFileDialog::openSelectedFiles);
    }
    selectionLayout->addWidget(_openButton);
    mainLayout->addWidget(_selectionWidget);

    // Filter row
    auto* filterRow = new QWidget(this);
    auto* filterLayout = new QHBoxLayout(filterRow);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    // Directory mode has no filter: the label, the filter line, its drop-down button and the file
    // type box all stay null. The accessors filterLineEdit() and fileTypeComboBox() then return
    // null, and the latter does so in open mode too.
    if (_dialogMode != eFileDialogModeDir) {
        _filterLabel = new Label(_dialogMode == eFileDialogModeSave
                                     ? QCoreApplication::translate("SequenceFileDialog", "File type:")
                                     : QCoreApplication::translate("SequenceFileDialog", "Filter:"),
                                 filterRow);
        filterLayout->addWidget(_filterLabel);
    } else {
        filterLayout->addStretch();
    }
    _filterLineWidget = new QWidget(filterRow);
    auto* filterWidgetLayout = new QHBoxLayout(_filterLineWidget);
    filterWidgetLayout->setContentsMargins(0, 0, 0, 0);
    filterWidgetLayout->setSpacing(0);
    if (_dialogMode == eFileDialogModeSave) {
        _fileExtensionCombo = new ComboBox(_filterLineWidget);
        for (const QString& filter : _filters) _fileExtensionCombo->addItem(filter);
        connect(_fileExtensionCombo, QOverload<int>::of(&ComboBox::currentIndexChanged), this,
                &SequenceFileDialog::onFileExtensionComboChanged);
        filterWidgetLayout->addWidget(_fileExtensionCombo);
        if (isSequenceDialog) {
            const int jpg = _fileExtensionCombo->itemIndex(QStringLiteral("jpg"));
            // The box is already connected, so this change can reach onFileExtensionComboChanged
            // at once. `_selectionLineEdit` exists by then, but `_filterLineEdit` is created only
            // below and is still null. A list without "jpg" keeps the box as it was filled.
            if (jpg >= 0) _fileExtensionCombo->setCurrentIndex(jpg);
        }
    }
    if (_dialogMode != eFileDialogModeDir) {
        _filterLineEdit = new FileDialogLineEdit(_filterLineWidget);
        filterWidgetLayout->addWidget(_filterLineEdit);
        // textEdited is emitted for typing only. Text put into the line by code does not apply the
        // filter by itself.
        connect(_filterLineEdit, &QLineEdit::textEdited, this, &SequenceFileDialog::applyFilter);
        QPixmap pixmap;
        getPixmapForEnum(OMBRIX_PIXMAP_COMBOBOX, &pixmap);
        _filterDropDown = new Button(QIcon(pixmap), QString(), _filterLineWidget);
        _filterDropDown->setFixedSize(15, _filterLineEdit->sizeHint().height());
        connect(_filterDropDown, &QAbstractButton::clicked, this, &SequenceFileDialog::showFilterMenu);
        filterWidgetLayout->addWidget(_filterDropDown);
    }
    filterLayout->addWidget(_filterLineWidget);
    _cancelButton = new Button(QCoreApplication::translate("SequenceFileDialog", "Cancel"), filterRow);
    connect(_cancelButton, &QAbstractButton::clicked, this, &SequenceFileDialog::cancelSlot);
    filterLayout->addWidget(_cancelButton);
    mainLayout->addWidget(filterRow);

    resize(scaledX(900), scaledY(400));

    // Home and the root are set before restoreState, which appends the project's folders and the
    // saved favourites after them.
    _favoriteView->setModelAndUrls(_favoriteModel, {QUrl::fromLocalFile(QDir::homePath()), QUrl::fromLocalFile("/")});

    // The selection model is the one created by setModel above. Setting another model later would
    // replace it and leave this connection on the old one.
    connect(_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SequenceFileDialog::onSelectionChanged);
    // textChanged also fires when the dialog itself fills in the name, whereas the textEdited
    // connection of save mode below reacts to the user's typing alone.
    connect(_selectionLineEdit, &QLineEdit::textChanged, this, &SequenceFileDialog::autoCompleteFileName);
    if (_dialogMode == eFileDialogModeSave) {
        connect(_selectionLineEdit, &QLineEdit::textEdited, this, &SequenceFileDialog::onSelectionLineEditing);
    }
    connect(_view, &QWidget::customContextMenuRequested, this, &SequenceFileDialog::showContextMenu);
    connect(_model.get(), &FileSystemModel::rootPathChanged, this, &SequenceFileDialog::pathChanged);
    // Connected before restoreState runs, because restoring the header emits this signal, and that
    // is how the saved sort column and order reach the model.
    connect(_view->header(), &QHeaderView::sortIndicatorChanged, this,
            &SequenceFileDialog::onHeaderViewSortIndicatorChanged);
    createMenuActions();

    if (_dialogMode == eFileDialogModeSave) {
        setWindowTitle(isSequenceDialog ? QCoreApplication::translate("SequenceFileDialog", "Save Sequence")
                                        : QCoreApplication::translate("SequenceFileDialog", "Save File"));
    } else if (_dialogMode == eFileDialogModeDir) {
        setWindowTitle(QCoreApplication::translate("SequenceFileDialog", "Select Directory"));
    } else {
        setWindowTitle(isSequenceDialog ? QCoreApplication::translate("SequenceFileDialog", "Open Sequence")
                                        : QCoreApplication::translate("SequenceFileDialog", "Open File"));
    }
}

void SequenceFileDialog::createMenuActions() {
    auto* goHomeAction = new QAction(this);
    goHomeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    connect(goHomeAction, &QAction::triggered, this, &SequenceFileDialog::goHome);
    // A shortcut works only once its action belongs to a widget. The two actions created last have
    // no shortcut and are not added to the dialog.
    addAction(goHomeAction);
    // The parent directory: Alt+Up, as file browsers have it.
    auto* goUpAction = new QAction(this);
    goUpAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    connect(goUpAction, &QAction::triggered, this, &SequenceFileDialog::parentFolder);
    addAction(goUpAction);
    _showHiddenAction = new QAction(this);
    _showHiddenAction->setCheckable(true);
    _showHiddenAction->setText(QCoreApplication::translate("SequenceFileDialog", "Show hidden files"));
    connect(_showHiddenAction, &QAction::triggered, this, &SequenceFileDialog::showHidden);
    _newFolderAction = new QAction(this);
    _newFolderAction->setText(QCoreApplication::translate("SequenceFileDialog", "New folder"));
    connect(_newFolderAction, &QAction::triggered, this, &SequenceFileDialog::createDir);
}

// Does nothing if the saved folder is already shown. Otherwise it tries the given folder, then its
// nearest ancestor that can be opened, and finally the root, so a deleted or unreachable folder
// does not leave the dialog without a place to show.
void SequenceFileDialog::openStartingDirectory(const QString& startingDirectory, bool restored) {
    if (restored) return;
    if (setDirectory(startingDirectory)) return;
    if (startingDirectory.isEmpty()) {
        setDirectory(QDir::rootPath());
        return;
    }
    QString path = startingDirectory;
    bool set = false;
    // Only an absolute path has ancestors that can be shown: going up from a relative one gives "..", "../.." and so
    // on, which all exist and never end.
    while (!set && !path.isEmpty() && !QDir::isRelativePath(path)) {
        // With "/a/b/c" given and only "/a" left on disk, the loop tries "/a/b", finds it missing,
        // and opens "/a".
        const QString up = QDir::cleanPath(path + "/..");
        // Where the parent comes out as the same path there is nothing higher to try; without this
        // test the loop would not end at a root that cannot be opened.
        if (up == path) break;
        path = up;
        // An existing folder can still be refused by setDirectory; `set` then stays false and the
        // climb goes on.
        if (QDir(path).exists()) set = setDirectory(path);
    }
    if (!set) setDirectory(QDir::rootPath());
}

SequenceFileDialog::~SequenceFileDialog() {
    // The preview pane is shared with later dialogs: it must not go with this one.
    teardownPreview();
    // The state is taken while the model still shows the current directory, which joins the saved history.
    const QByteArray state = saveState();
    if (_model) _model->resetCompletly(false);
    settingsStore().setValue(kSettingsKey, state);
    _preview.reset();
    delete _favoriteView;  // its models refer to the file-system model below
    _favoriteView = nullptr;
    delete _lookInCombo;
    _lookInCombo = nullptr;
    // These two models were created without a parent, so nothing else deletes them. They go after
    // the favourites view and the look-in box.
    delete _favoriteModel;
    delete _lookingModel;
    // The view goes before the model it shows and the delegate it paints with. Deleting a child
    // widget by hand is fine in Qt: it leaves its parent's list, so QDialog does not delete it
    // again.
    delete _view;
    _view = nullptr;
    _model.reset();
}

// Null without a Gui or an application. Callers test the result and then treat paths without
// project variables.
ProjectPtr SequenceFileDialog::project() const {
    if (!_gui || !_gui->getApp()) return ProjectPtr();
    return _gui->getApp()->getProject();
}

// Saved state

QByteArray SequenceFileDialog::saveState() const {
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    // A fixed stream version keeps the byte layout the same whichever Qt the program runs with.
    // restoreState must set the same one.
    stream.setVersion(QDataStream::Qt_5_15);
    QList<QUrl> favorites;
    if (_favoriteView && _favoriteView->urlModel()) {
        for (const QUrl& url : _favoriteView->urlModel()->urls()) favorites << url;
    }
    // restoreState reads these fields in exactly this order, with no tags between them, so a
    // change here needs the same change there. The relative choice is stored as text because its
    // index depends on the variables of the project then open.
    stream << _centerSplitter->saveState() << favorites << history() << QDir(_requestedDir).path()
           << _view->header()->saveState() << _relativeChoice->getCurrentIndexText()
           << qint32(_sequenceButton->isHidden() ? _savedSequenceChoice : _sequenceButton->activeIndex());
    return data;
}

// Reads all fields first and then applies them one after another. Returning false does not undo
// what has been applied up to then. The constructor ignores the result and relies on
// `directoryRestored`, which is true only if the saved folder was really opened.
bool SequenceFileDialog::restoreState(const QByteArray& state, bool restoreDirectory, bool* directoryRestored) {
    *directoryRestored = false;
    QByteArray data = state;
    QDataStream stream(&data, QIODevice::ReadOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    // Nothing has been saved yet, so the window keeps what buildWindow gave it.
    if (stream.atEnd()) return false;
    QByteArray splitterState, headerState;
    QList<QUrl> favorites;
    QStringList savedHistory;
    QString directory, relativeChoice;
    qint32 sequenceChoice = 0;
    stream >> splitterState;
    readList(stream, favorites);
    readList(stream, savedHistory);
    stream >> directory >> headerState >> relativeChoice >> sequenceChoice;
    if (!_centerSplitter->restoreState(splitterState)) return false;
    // Restored, a zero size folds its column away, so that the sizes the splitter reports afterwards are no longer
    // those saved: the saved ones decide. A column never laid out is saved as -1 and restored as 0 all the same.
    const QList<int> sizes = FileDialogRules::savedSplitterSizes(splitterState);
    // Only when both columns were saved without a width, as with {0, 0} or {-1, -1}, are they
    // opened again at the widths their widgets ask for. With {0, 700} the first column stays
    // folded.
    if (sizes.size() >= 2 && sizes[0] <= 0 && sizes[1] <= 0) {
        QList<int> hinted;
        for (int i = 0; i < _centerSplitter->count(); ++i) hinted << _centerSplitter->widget(i)->sizeHint().width();
        _centerSplitter->setSizes(hinted);
    }
    const int relative = _relativeChoice->itemIndex(relativeChoice);
    // A saved variable that the current project lacks is not found, and the choice stays as
    // buildWindow left it.
    if (relative >= 0) _relativeChoice->setCurrentIndex(relative);
    _sequenceButton->setCurrentIndex(sequenceChoice);
    _savedSequenceChoice = sequenceChoice;

    QStringList variableFolders;
    for (const auto& variable : _variables) {
        // "OCIO" and variables without a value are not offered as favourite folders.
        if (variable.first == "OCIO" || variable.second.empty()) continue;
        // expandVariable rewrites its argument, so it works on a copy: a value may itself refer to
        // other variables, and `_variables` has to keep the original text for later lookups.
        std::string value = variable.second;
        Project::expandVariable(Project::PathVariableMap(_variables.begin(), _variables.end()), value);
        variableFolders << QString::fromUtf8(value.c_str());
    }
    const std::vector<QUrl> urls = FileDialogRules::mergeFavorites(
        variableFolders, favorites, [](const QString& path) { return QDir(path).exists(); });
    UrlModel* favoritesModel = _favoriteView->urlModel();
    // Inserting at rowCount() puts these entries after those already listed.
    if (!urls.empty() && favoritesModel) favoritesModel->addUrls(urls, favoritesModel->rowCount(), false);

    while (savedHistory.size() > 5) savedHistory.removeFirst();
    setHistory(savedHistory);

    // A header state that is empty or cut off stops here, before the folder is opened;
    // openStartingDirectory then chooses one.
    if (!_view->header()->restoreState(headerState)) return false;
    if (restoreDirectory) *directoryRestored = setDirectory(directory);
    return true;
}

// The current folder is read from the view's root index, so the view must still exist when
// saveState calls this. A folder already in the list keeps its position and is not moved to the
// end.
QStringList SequenceFileDialog::history() const {
    QStringList paths = _lookInCombo->history();
    const QString current =
        QDir::toNativeSeparators(_view->rootIndex().data(FileSystemModel::eRoleFilePath).toString());
    // Above every folder no folder is shown, and an empty place would only push a real one out of the five kept.
    if (!current.isEmpty() && !paths.contains(current)) paths << current;
    return paths;
}

void SequenceFileDialog::setHistory(const QStringList& paths) { _lookInCombo->setHistory(paths); }

void SequenceFileDialog::setRootIndex(const QModelIndex& index) {
    _view->setRootIndex(index);
    _view->viewport()->update();
}

Qt::SortOrder SequenceFileDialog::sortIndicatorOrder() const { return _view->header()->sortIndicatorOrder(); }
int SequenceFileDialog::sortIndicatorSection() const { return _view->header()->sortIndicatorSection(); }
// Passes the order on to the model and leaves the header's arrow alone. The two getters above
// answer from the header, not from the model.
void SequenceFileDialog::onSortIndicatorChanged(int section, Qt::SortOrder order) {
    _model->onSortIndicatorChanged(section, order);
}
// Receives the header's own signal, for a click as well as for a restored state, so the arrow is
// already right and only the model has to follow.
void SequenceFileDialog::onHeaderViewSortIndicatorChanged(int logicalIndex, Qt::SortOrder order) {
    _model->onSortIndicatorChanged(logicalIndex, order);
}

void SequenceFileDialog::resizeEvent(QResizeEvent* event) { QDialog::resizeEvent(event); }

}  // namespace Ombrix
