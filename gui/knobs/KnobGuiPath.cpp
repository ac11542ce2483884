#include "gui/knobs/KnobGuiPath.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>

#include "engine/app/AppInstance.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Settings.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobPath.h"
#include "engine/project/Project.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "gui/knobs/FilePathRewrites.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/knobs/PathFieldMenu.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/LineEdit.h"
#include "gui/widgets/WidgetPreferences.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

KnobGuiPath::DirectoryDialog& directoryDialog() {
    static KnobGuiPath::DirectoryDialog dialog;
    return dialog;
}

std::string withoutFinalSlash(std::string path) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();  // a lone "/" is the root and stays
    return path;
}

Project* projectOf(const KnobI& knob) {
    return dynamic_cast<Project*>(knob.getHolder());
}

/// Why a variable was refused, in an error dialog titled "Path", in the user's language.
void showPathError(const char* message) {
    Dialogs::errorDialog(QCoreApplication::translate("KnobGuiPath", "Path").toStdString(),
                         QCoreApplication::translate("KnobGuiPath", message).toStdString());
}

/// Why an entry of a list of names (the project's views) was refused, in an error dialog titled with the list's label.
void showListError(const KnobI& list, const char* message) {
    Dialogs::errorDialog(list.getLabel(), QCoreApplication::translate("KnobGuiPath", message).toStdString());
}

}  // namespace

KnobGuiPath::KnobGuiPath(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGuiTable(knob, container), _knob(std::dynamic_pointer_cast<KnobPath>(knob)) {}

KnobGui* KnobGuiPath::BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
    return new KnobGuiPath(knob, container);
}

KnobIPtr KnobGuiPath::getKnob() const {
    return _knob.lock();
}

void KnobGuiPath::setDirectoryDialogForTests(DirectoryDialog dialog) {
    directoryDialog() = std::move(dialog);
}

bool KnobGuiPath::isSinglePath() const {
    const auto knob = _knob.lock();
    return knob && !knob->isMultiPath();
}

bool KnobGuiPath::chooseDirectory(const QString& start, QString* chosen) {
    // While the dialog waits, a script or a quit may rebuild the panel or take it away: the caller keeps this widget
    // until the dialog has returned, and a widget that left its row then takes nothing from it.
    QString directory;
    if (directoryDialog()) {
        if (!directoryDialog()(start, &directory)) return false;
    } else {
        const QPointer<SequenceFileDialog> dialog = new SequenceFileDialog(
            getGui(), {}, false, SequenceFileDialog::eFileDialogModeDir, start.toStdString(), getGui(), true);
        const bool accepted = dialog->exec() == QDialog::Accepted;
        if (!dialog) return false;  // it went with the window
        directory = QString::fromStdString(dialog->selectedDirectory());
        delete dialog.data();
        if (!accepted) return false;
    }
    if (directory.isEmpty() || isGuiRemoved()) return false;
    *chosen = directory;
    return true;
}

bool KnobGuiPath::autoFixes() const {
    const auto knob = _knob.lock();
    const Settings* settings = currentSettings();
    // Only the project's path variables name folders that file paths use; a list of names (the views) names none.
    return knob && knob->isMultiPath() && !knob->getIsStringList() && projectOf(*knob) && settings &&
           settings->isAutoFixRelativeFilePathEnabled();
}

void KnobGuiPath::createWidget(QHBoxLayout* layout) {
    if (!isSinglePath()) {
        KnobGuiTable::createWidget(layout);
        return;
    }
    _pathContainer = new QWidget(layout->parentWidget());
    auto* box = new QHBoxLayout(_pathContainer);
    box->setContentsMargins(0, 0, 0, 0);
    _lineEdit = new LineEdit(_pathContainer);
    _lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_lineEdit, &QLineEdit::editingFinished, this, &KnobGuiPath::onTextEdited);
    // A dropped folder's path is an edit of the field, as typing it and leaving would be.
    connect(_lineEdit, &LineEdit::textDropped, this, [this] {
        if (!_lineEdit) return;
        if (!isPathFieldEditable(_lineEdit)) {
            updateGUI(0);  // the field shows the value that it cannot change
            return;
        }
        _lineEdit->setModified(true);
        onTextEdited();
    });
    enableRightClickMenu(_lineEdit, 0);
    _openFileButton = new Button(_pathContainer);
    _openFileButton->setFixedSize(scaledX(22), scaledY(22));
    _openFileButton->setToolTip(
        QCoreApplication::translate("KnobGuiPath", "Click to select a path to append to/replace this variable."));
    const QPixmap icon(QStringLiteral(":/Resources/Images/open_file.png"));
    if (icon.isNull()) {
        _openFileButton->setText(QStringLiteral("..."));
    } else {
        _openFileButton->setIcon(QIcon(icon));
    }
    _openFileButton->setIconSize(QSize(scaledX(18), scaledY(18)));
    connect(_openFileButton, &QAbstractButton::clicked, this, &KnobGuiPath::onOpenFileButtonClicked);
    box->addWidget(_lineEdit);
    box->addWidget(_openFileButton);
    layout->addWidget(_pathContainer);
}

void KnobGuiPath::updateGUI(int dimension) {
    if (!isSinglePath()) {
        KnobGuiTable::updateGUI(dimension);
        return;
    }
    const auto knob = _knob.lock();
    // What the user is typing stays when the value changes from outside, as in a file field.
    if (knob && _lineEdit && !isPathFieldBeingEdited(_lineEdit)) {
        _lineEdit->setText(QString::fromStdString(knob->getValue(0, ViewSpec::current())));
    }
}

void KnobGuiPath::onOpenFileButtonClicked() {
    const auto knob = _knob.lock();
    if (!knob) return;
    const KnobGuiPtr alive = shared_from_this();
    QString chosen;
    if (!chooseDirectory(_lastOpened, &chosen)) return;
    const int slash = chosen.lastIndexOf('/');
    _lastOpened = slash >= 0 ? chosen.left(slash + 1) : QString();
    if (_lineEdit) _lineEdit->setModified(false);  // the chosen folder replaces what was typed
    pushEdit(knob->getValue(0, ViewSpec::current()), chosen.toStdString());
}

void KnobGuiPath::onTextEdited() {
    const auto knob = _knob.lock();
    // Only what the user typed: a click in the field and out of it sets nothing (its final "/" stays).
    if (!knob || !isPathFieldEditable(_lineEdit) || !_lineEdit->isModified()) return;
    _lineEdit->setModified(false);
    const std::string path = withoutFinalSlash(_lineEdit->text().toStdString());
    const std::size_t slash = path.rfind('/');
    _lastOpened = slash == std::string::npos ? QString() : QString::fromStdString(path.substr(0, slash + 1));
    pushEdit(knob->getValue(0, ViewSpec::current()), path);
}

void KnobGuiPath::changePath(PathChange change) {
    const auto knob = _knob.lock();
    if (!knob) return;
    const std::string oldValue = knob->getValue(0, ViewSpec::current());
    std::string newValue;
    if (!changedPath(*knob, change, oldValue, &newValue)) return;
    if (_lineEdit) _lineEdit->setModified(false);  // the rewritten path replaces what was typed
    pushEdit(oldValue, newValue);
}

void KnobGuiPath::onMakeAbsoluteTriggered() {
    changePath(PathChange::Absolute);
}
void KnobGuiPath::onMakeRelativeTriggered() {
    changePath(PathChange::RelativeToProject);
}
void KnobGuiPath::onSimplifyTriggered() {
    changePath(PathChange::Simplified);
}

void KnobGuiPath::addRightClickMenuEntries(QMenu* menu) {
    if (isSinglePath() && _lineEdit) addPathChangeEntries(this, menu, _lineEdit);
}

bool KnobGuiPath::addNewUserEntry(QStringList& row) {
    _pendingFixes.clear();
    QString chosen;
    if (!chooseDirectory(_lastOpened, &chosen)) return false;
    const std::string path = withoutFinalSlash(chosen.toStdString());
    const std::size_t slash = path.rfind('/');
    _lastOpened = slash == std::string::npos ? QString() : QString::fromStdString(path.substr(0, slash + 1));
    // A new variable is numbered by the rows shown before it ("Path3" below three rows). A number that a variable
    // has already is passed over: file paths name a variable by its name, and could not tell two of one name apart.
    QStringList taken;
    for (const QStringList& shown : shownRows()) taken << shown.value(0);
    const QString base = QCoreApplication::translate("KnobGuiPath", "Path");
    int number = rowCount();
    while (taken.contains(base + QString::number(number))) ++number;
    row << base + QString::number(number) << QString::fromStdString(path);
    return true;
}

bool KnobGuiPath::editUserEntry(QStringList& row) {
    _pendingFixes.clear();  // an edit that changed nothing left none behind
    QString chosen;
    if (!chooseDirectory(row.value(1), &chosen)) return false;
    const std::string path = withoutFinalSlash(chosen.toStdString());
    const std::size_t slash = path.rfind('/');
    _lastOpened = slash == std::string::npos ? QString() : QString::fromStdString(path.substr(0, slash + 1));
    if (row.size() < 2) row << QString();
    const bool changed = row[1].toStdString() != path;
    row[1] = QString::fromStdString(path);
    // The same directory again rewrites no file path.
    if (changed && autoFixes()) _pendingFixes.push_back({row.value(0).toStdString(), path, false});
    return true;
}

void KnobGuiPath::entryRemoved(const QStringList& row) {
    if (autoFixes()) _pendingFixes.push_back({row.value(0).toStdString(), std::string(), false});
}

bool KnobGuiPath::tableChanged(int row, int column, std::string* newValue) {
    _pendingFixes.clear();
    const auto knob = _knob.lock();
    if (!knob || row < 0) return true;
    KnobTable::Table before, after;
    try {
        knob->getTable(&before);
        knob->decodeFromKnobTableFormat(*newValue, &after);
    } catch (const std::exception&) {
        return true;
    }
    if (before.size() != after.size() || row >= int(after.size())) return true;
    const KnobTable::Row& oldRow = *std::next(before.begin(), row);
    const KnobTable::Row& newRow = *std::next(after.begin(), row);
    if (column == 0 && !oldRow.empty() && !newRow.empty() && oldRow[0] != newRow[0]) {
        // A list's entries are its names (the project's views, which the viewers offer and file names spell out):
        // each has one, its own.
        const bool list = knob->getIsStringList();
        if (newRow[0].empty()) {
            // File paths name a variable as "[name]": a nameless one could be named by none, and renaming to it
            // would leave them all naming "[]".
            if (list) {
                showListError(*knob, QT_TRANSLATE_NOOP("KnobGuiPath", "An entry of the list must have a name"));
            } else {
                showPathError(QT_TRANSLATE_NOOP("KnobGuiPath", "A path variable must have a name"));
            }
            return false;
        }
        // The program keeps rows of its own ("Project", "OCIO"), which no one edits or removes: a row renamed to
        // one of their names could be neither changed nor taken away again, and the program would set its value.
        QStringList renamed;
        for (const std::string& cell : newRow) renamed << QString::fromStdString(cell);
        if (!knob->isCellEnabled(row, 0, renamed)) {
            const char* reserved = QT_TRANSLATE_NOOP("KnobGuiPath", "This name is kept for the program's own entry");
            if (list) {
                showListError(*knob, reserved);
            } else {
                showPathError(reserved);
            }
            return false;
        }
        int index = 0;
        for (const KnobTable::Row& other : after) {
            if (index++ != row && !other.empty() && other[0] == newRow[0]) {
                if (list) {
                    showListError(*knob,
                                  QT_TRANSLATE_NOOP("KnobGuiPath", "An entry with the same name is already in the list"));
                } else {
                    showPathError(
                        QT_TRANSLATE_NOOP("KnobGuiPath", "A path variable with the same name already exists"));
                }
                return false;
            }
        }
        if (autoFixes()) _pendingFixes.push_back({oldRow[0], newRow[0], true});
    } else if (oldRow.size() > 1 && newRow.size() > 1 && oldRow[1] != newRow[1] && autoFixes()) {
        _pendingFixes.push_back({newRow[0], newRow[1], false});
    }
    return true;
}

QUndoCommand* KnobGuiPath::makeEditCommand(const std::string& oldValue, const std::string& newValue) {
    const auto knob = _knob.lock();
    Project* project = knob ? projectOf(*knob) : nullptr;
    std::vector<PendingFix> fixes;
    fixes.swap(_pendingFixes);
    if (fixes.empty() || !project) return KnobGuiTable::makeEditCommand(oldValue, newValue);
    // The rewrites of the file paths and the table's new value are one undo step. The rewrites run first: they
    // read the variable as it was.
    auto* step = new QUndoCommand(
        QCoreApplication::translate("KnobGuiPath", "Set value of %1").arg(QString::fromStdString(knob->getLabel())));
    for (const PendingFix& fix : fixes) {
        new RewriteFilePathsCommand(
            RewriteFilePathsCommand::textKnobsOf(project),
            [project, fix] {
                if (fix.rename) {
                    project->fixPathName(fix.name, fix.replacement);
                } else {
                    project->fixRelativeFilePaths(fix.name, fix.replacement, false);
                }
            },
            step);
    }
    const KnobGuiPtr self = std::static_pointer_cast<KnobGui>(shared_from_this());
    new KnobUndoCommand<std::string>(self, oldValue, newValue, 0, true, step);
    return step;
}

void KnobGuiPath::removeSpecificGui() {
    if (_pathContainer) _pathContainer->deleteLater();
    _pathContainer = nullptr;
    _lineEdit = nullptr;
    KnobGuiTable::removeSpecificGui();
}

void KnobGuiPath::_hide() {
    if (_pathContainer) _pathContainer->hide();
    KnobGuiTable::_hide();
}

void KnobGuiPath::_show() {
    if (_pathContainer) _pathContainer->show();
    KnobGuiTable::_show();
}

void KnobGuiPath::setEnabled() {
    const auto knob = _knob.lock();
    if (!isSinglePath()) {
        KnobGuiTable::setEnabled();
        return;
    }
    if (knob && _lineEdit) {
        setPathFieldEditable(_lineEdit, _openFileButton, knob->isEnabled(0) && knob->getExpression(0).empty());
    }
}

void KnobGuiPath::setReadOnly(bool readOnly, int dimension) {
    if (!isSinglePath()) {
        KnobGuiTable::setReadOnly(readOnly, dimension);
        return;
    }
    setPathFieldEditable(_lineEdit, _openFileButton, !readOnly);
}

void KnobGuiPath::reflectAnimationLevel(int, AnimationLevelEnum) {
    if (_lineEdit) _lineEdit->setAnimation(0);
}

void KnobGuiPath::reflectExpressionState(int, bool hasExpression) {
    const auto knob = _knob.lock();
    if (!_lineEdit || !knob) return;
    _lineEdit->setAnimation(3);
    // A disabled parameter's browse button stays off.
    setPathFieldEditable(_lineEdit, _openFileButton, knob->isEnabled(0) && !hasExpression);
}

void KnobGuiPath::updateToolTip() {
    if (_lineEdit) {
        if (hasToolTip()) _lineEdit->setToolTip(toolTip());
        return;
    }
    KnobGuiTable::updateToolTip();
}

}  // namespace Ombrix
