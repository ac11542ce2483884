#include "gui/knobs/KnobGuiFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPointer>

#include "engine/app/AppInstance.h"
#include "engine/app/Settings.h"
#include "engine/base/text/PlainText.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobFile.h"
#include "engine/knobs/types/KnobOutputFile.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/app/AppManager.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "gui/knobs/KnobGuiString.h"
#include "gui/knobs/PathFieldMenu.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/WidgetPreferences.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

KnobGuiFileField::FileDialog& fileDialog() {
    static KnobGuiFileField::FileDialog dialog;
    return dialog;
}

/// The directory part of a path, up to and including its last separator; empty without one.
QString directoryOf(const QString& path) {
    int at = path.lastIndexOf('/');
    if (at < 0) at = path.lastIndexOf('\\');
    return at < 0 ? QString() : path.left(at + 1);
}

Button* makeSmallButton(QWidget* parent, const QString& image, const QString& fallback, const QString& tip) {
    auto* button = new Button(parent);
    button->setFixedSize(scaledX(22), scaledY(22));
    const QPixmap icon(image);
    if (icon.isNull()) {
        button->setText(fallback);
    } else {
        button->setIcon(QIcon(icon));
    }
    button->setIconSize(QSize(scaledX(18), scaledY(18)));
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tip);
    return button;
}

}  // namespace

// What both widgets share

KnobGuiFileField::KnobGuiFileField(const KnobIPtr& knob, KnobGuiContainerI* container,
                                   std::weak_ptr<Knob<std::string>> text)
    : KnobGui(knob, container), _text(std::move(text)) {}

KnobGuiFileField::~KnobGuiFileField() = default;

KnobIPtr KnobGuiFileField::getKnob() const {
    return _text.lock();
}

void KnobGuiFileField::setFileDialogForTests(FileDialog dialog) {
    fileDialog() = std::move(dialog);
}

std::string KnobGuiFileField::currentPath() const {
    const auto knob = _text.lock();
    return knob ? knob->getValue(0, ViewSpec::current()) : std::string();
}

Button* KnobGuiFileField::buildRow(QHBoxLayout* layout, const QString& fileButtonTip) {
    const auto knob = _text.lock();
    if (!knob) return nullptr;
    QWidget* parent = layout->parentWidget();
    _lineEdit = new KnobLineEdit(shared_from_this(), 0, parent);
    _lineEdit->setPlaceholderText(QCoreApplication::translate("KnobGuiFileField", "File path..."));
    _lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    enableRightClickMenu(_lineEdit, 0);
    connect(_lineEdit, &QLineEdit::editingFinished, this, &KnobGuiFileField::onTextEdited);
    // A dropped file's path is an edit of the field, as typing it and leaving would be.
    connect(_lineEdit, &LineEdit::textDropped, this, [this] { takeDroppedPath(); });
    _openFileButton = makeSmallButton(parent, ":/Resources/Images/open_file.png", "...", toolTip());
    connect(_openFileButton, &QAbstractButton::clicked, this, &KnobGuiFileField::onButtonClicked);
    layout->addWidget(_lineEdit);
    layout->addWidget(_openFileButton);
    if (!knob->getHolder()) return nullptr;
    _fileButton = makeSmallButton(parent, ":/Resources/Images/refresh.png", "R", fileButtonTip);
    layout->addWidget(_fileButton);
    return _fileButton;
}

bool KnobGuiFileField::chooseFile(const QString& start, bool save, bool imageFilters, bool sequences, QString* chosen) {
    // While the dialog waits, a script or a quit may rebuild the panel or take it away: the caller keeps this widget
    // until the dialog has returned, and a widget that left its row then takes nothing from it.
    QString file;
    if (fileDialog()) {
        if (!fileDialog()(start, save, sequences, &file) || isGuiRemoved()) return false;
        _lastOpened = directoryOf(file);
        *chosen = file;
        return true;
    }
    std::vector<std::string> filters;
    if (imageFilters && appPTR) {
        if (save) {
            appPTR->getSupportedWriterFileFormats(&filters);
        } else {
            appPTR->getSupportedReaderFileFormats(&filters);
        }
    }
    Gui* gui = getGui();
    const QPointer<SequenceFileDialog> dialog = new SequenceFileDialog(
        gui, filters, sequences,
        save ? SequenceFileDialog::eFileDialogModeSave : SequenceFileDialog::eFileDialogModeOpen,
        start.toStdString(), gui, true);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog) return false;  // it went with the window
    file = QString::fromStdString(save ? dialog->filesToSave() : dialog->selectedFiles());
    const QString directory = dialog->currentDirectory().absolutePath();
    delete dialog.data();
    if (!accepted || file.isEmpty() || isGuiRemoved()) return false;
    _lastOpened = directoryOf(file);
    if (gui) {
        if (save) {
            gui->updateLastSequenceSavedPath(directory);
        } else {
            gui->updateLastSequenceOpenedPath(directory);
        }
    }
    *chosen = file;
    return true;
}

void KnobGuiFileField::takeDroppedPath() {
    if (!_lineEdit) return;
    if (!isPathFieldEditable(_lineEdit)) {
        updateGUI(0);  // the field shows the value that it cannot change
        return;
    }
    _lineEdit->setModified(true);
    onTextEdited();
}

void KnobGuiFileField::pushPath(const std::string& oldValue, const std::string& newValue) {
    // Whatever the user had typed gives way to the path set here, which the field then shows.
    if (_lineEdit) _lineEdit->setModified(false);
    pushUndoCommand(new KnobUndoCommand<std::string>(shared_from_this(), oldValue, newValue, 0, true));
}

void KnobGuiFileField::changePath(PathChange change) {
    const auto knob = _text.lock();
    if (!knob) return;
    const std::string oldValue = knob->getValue(0, ViewSpec::current());
    std::string newValue;
    if (changedPath(*knob, change, oldValue, &newValue)) pushPath(oldValue, newValue);
}

void KnobGuiFileField::onMakeAbsoluteTriggered() {
    changePath(PathChange::Absolute);
}
void KnobGuiFileField::onMakeRelativeTriggered() {
    changePath(PathChange::RelativeToProject);
}
void KnobGuiFileField::onSimplifyTriggered() {
    changePath(PathChange::Simplified);
}

void KnobGuiFileField::addRightClickMenuEntries(QMenu* menu) {
    addPathChangeEntries(this, menu, _lineEdit);
}

// The button that acts on the file belongs to the field as the browse button does: on a row shared with other
// parameters, it hides and goes with it.
void KnobGuiFileField::removeSpecificGui() {
    if (_lineEdit) _lineEdit->deleteLater();
    if (_openFileButton) _openFileButton->deleteLater();
    if (_fileButton) _fileButton->deleteLater();
    _lineEdit = nullptr;
    _openFileButton = nullptr;
    _fileButton = nullptr;
}

void KnobGuiFileField::_hide() {
    if (_openFileButton) _openFileButton->hide();
    if (_fileButton) _fileButton->hide();
    if (_lineEdit) _lineEdit->hide();
}

void KnobGuiFileField::_show() {
    if (_openFileButton) _openFileButton->show();
    if (_fileButton) _fileButton->show();
    if (_lineEdit) _lineEdit->show();
}

void KnobGuiFileField::setEnabled() {
    const auto knob = _text.lock();
    // An expression gives the value: enabling the parameter again leaves the field read-only while it has one.
    if (knob) setPathFieldEditable(_lineEdit, _openFileButton, knob->isEnabled(0) && knob->getExpression(0).empty());
}

void KnobGuiFileField::setReadOnly(bool readOnly, int) {
    setPathFieldEditable(_lineEdit, _openFileButton, !readOnly);
}

void KnobGuiFileField::setDirty(bool dirty) {
    if (_lineEdit) _lineEdit->setDirty(dirty);
}

void KnobGuiFileField::reflectAnimationLevel(int, AnimationLevelEnum) {
    // File paths do not animate.
    if (_lineEdit) _lineEdit->setAnimation(0);
}

void KnobGuiFileField::reflectExpressionState(int, bool hasExpression) {
    const auto knob = _text.lock();
    if (!knob || !_lineEdit) return;
    _lineEdit->setAnimation(3);
    // A disabled parameter's browse button stays off, as does that of an expression-driven one.
    setPathFieldEditable(_lineEdit, _openFileButton, knob->isEnabled(0) && !hasExpression);
}

void KnobGuiFileField::updateToolTip() {
    if (_lineEdit && hasToolTip()) _lineEdit->setToolTip(toolTip());
}

// Input files

KnobGuiFile::KnobGuiFile(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGuiFileField(knob, container, std::dynamic_pointer_cast<KnobFile>(knob)),
      _knob(std::dynamic_pointer_cast<KnobFile>(knob)) {
    if (const auto file = _knob.lock()) connect(file.get(), &KnobFile::openFile, this, &KnobGuiFile::open_file);
}

KnobGuiFile::~KnobGuiFile() = default;

KnobGui* KnobGuiFile::BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
    return new KnobGuiFile(knob, container);
}

void KnobGuiFile::createWidget(QHBoxLayout* layout) {
    const auto knob = _knob.lock();
    if (!knob) return;
    _reloadButton = buildRow(
        layout,
        convertFromPlainText(QCoreApplication::translate("KnobGuiFile", "Reload the file."), eWhiteSpaceNormal));
    if (_reloadButton) connect(_reloadButton, &QAbstractButton::clicked, this, &KnobGuiFile::onReloadClicked);
    const auto* effect = dynamic_cast<EffectInstance*>(knob->getHolder());
    if (effect && effect->isReader() && knob->getName() == "filename") {
        if (const AppInstancePtr app = effect->getApp()) {
            connect(app->getTimeLine().get(), &TimeLine::frameChanged, this, &KnobGuiFile::onTimelineFrameChanged);
        }
    }
}

void KnobGuiFile::onButtonClicked() { open_file(); }

void KnobGuiFile::open_file() {
    const auto knob = _knob.lock();
    if (!knob) return;
    const KnobGuiPtr alive = shared_from_this();
    // A path that begins with a project path variable ("[Project]/plates/a.exr") opens where that variable points.
    std::string where = currentPath();
    if (const KnobHolder* holder = knob->getHolder()) {
        if (const AppInstancePtr app = holder->getApp(); app && !where.empty()) app->getProject()->canonicalizePath(where);
    }
    QString start = directoryOf(QString::fromStdString(where));
    if (start.isEmpty()) start = _lastOpened;
    const bool images = knob->isSequenceInput();
    QString chosen;
    // The chosen file replaces what the parameter holds once the dialog is done, set meanwhile by a script perhaps.
    if (chooseFile(start, false, images, images, &chosen)) pushPath(currentPath(), chosen.toStdString());
}

void KnobGuiFile::onTextEdited() {
    // Only what the user typed: a visit to the field sets nothing, not even a path that it shows otherwise than it is
    // stored (a file named in bytes that are no UTF-8 text).
    if (!_knob.lock() || !isPathFieldEditable(_lineEdit) || !_lineEdit->isModified()) return;
    const std::string newValue = _lineEdit->text().toStdString();
    const std::string oldValue = currentPath();
    if (newValue != oldValue) {
        pushPath(oldValue, newValue);
    } else {
        // Typed back to the value it holds: the typing is over, and the field shows the values set from elsewhere
        // again (a later visit would otherwise set this text over them).
        _lineEdit->setModified(false);
    }
}

void KnobGuiFile::onTimelineFrameChanged(SequenceTime time, int) {
    // The date of each frame's file is noted the first time the time line shows it.
    checkInternal(false, time, false);
}

void KnobGuiFile::onReloadClicked() {
    if (const auto knob = _knob.lock(); knob && _reloadButton) knob->reloadFile();
}

void KnobGuiFile::updateGUI(int) {
    const auto knob = _knob.lock();
    if (!knob || !_lineEdit) return;
    // A value set from outside while the user types leaves the text alone: committing it sets it over that value.
    if (!isPathFieldBeingEdited(_lineEdit)) {
        _lineEdit->setText(QString::fromStdString(knob->getValue(0, ViewSpec::current())));
    }
    // Without a date to tell, the one of a file named before, or noted before the preference went off, goes.
    const QString plainTip = hasToolTip() ? toolTip() : QString();
    const Settings* settings = currentSettings();
    if (!settings || !settings->notifyOnFileChange() || !knob->getHolder() || !knob->getEvaluateOnChange()) {
        _lineEdit->setToolTip(plainTip);
        return;
    }
    std::string file = knob->getFileName(static_cast<int>(knob->getCurrentTime()), ViewSpec(0));
    if (const AppInstancePtr app = knob->getHolder()->getApp()) app->getProject()->canonicalizePath(file);
    _lastModificationDates.clear();
    // A name that comes to a folder, as "[Project]/" does, names no file whose date could tell anything.
    const QFileInfo info(QString::fromStdString(file));
    if (!info.isFile()) {
        _lineEdit->setToolTip(plainTip);
        return;
    }
    _lastModificationDates[file] = info.lastModified();
    // The tool tip is rich text: the date goes in a paragraph of its own, below the help.
    _lineEdit->setToolTip(toolTip() + convertFromPlainText(QStringLiteral("Last modified: ") +
                                                               QLocale::system().toString(info.lastModified(),
                                                                                          QLocale::ShortFormat),
                                                           eWhiteSpaceNormal));
}

bool KnobGuiFile::checkFileModificationAndWarn(double time, bool errorAndAbortRender) {
    return checkInternal(true, time, errorAndAbortRender);
}

bool KnobGuiFile::checkInternal(bool doCheck, double time, bool errorAndAbortRender) {
    return checkInputFileChange(_knob.lock(), time, doCheck, errorAndAbortRender, &_lastModificationDates);
}

bool checkInputFileChange(const KnobFilePtr& knob, double time, bool doCheck, bool errorAndAbortRender,
                          std::map<std::string, QDateTime>* dates) {
    const Settings* settings = currentSettings();
    if (!settings || !settings->notifyOnFileChange() || !knob) return false;
    auto* effect = dynamic_cast<EffectInstance*>(knob->getHolder());
    const NodePtr node = effect ? effect->getNode() : NodePtr();
    if (!node || !node->isActivated()) return false;
    std::string file = knob->getFileName(static_cast<int>(time), ViewSpec(knob->getCurrentView()));
    if (!file.empty()) {
        if (const AppInstancePtr app = effect->getApp()) app->getProject()->canonicalizePath(file);
    }
    // Noting, as each frame is shown, needs no look at a file whose date is known already.
    if (!doCheck && dates->count(file)) return false;
    const QFileInfo info(QString::fromStdString(file));
    if (!info.isFile()) return false;
    const QDateTime date = info.lastModified();
    const auto known = dates->find(file);
    if (known == dates->end()) {
        (*dates)[file] = date;
        return false;
    }
    if (!doCheck || known->second == date) return false;
    if (errorAndAbortRender) {
        effect->setPersistentMessage(eMessageTypeError,
                                     QString("The file \"%1\" has changed on disk.\nPress reload file to load the new "
                                             "version of the file")
                                         .arg(QString::fromStdString(file))
                                         .toStdString(),
                                     /*untilCleared=*/true);
        effect->abortAnyEvaluation(true);
    }
    effect->purgeCaches();
    node->removeAllImagesFromCache(true);
    dates->clear();
    (*dates)[file] = date;
    return true;
}

// Output files

KnobGuiOutputFile::KnobGuiOutputFile(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGuiFileField(knob, container, std::dynamic_pointer_cast<KnobOutputFile>(knob)),
      _knob(std::dynamic_pointer_cast<KnobOutputFile>(knob)) {
    if (const auto file = _knob.lock()) {
        connect(file.get(), &KnobOutputFile::openFile, this, &KnobGuiOutputFile::open_file);
    }
}

KnobGuiOutputFile::~KnobGuiOutputFile() = default;

KnobGui* KnobGuiOutputFile::BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
    return new KnobGuiOutputFile(knob, container);
}

void KnobGuiOutputFile::createWidget(QHBoxLayout* layout) {
    _rewriteButton = buildRow(
        layout,
        convertFromPlainText(QCoreApplication::translate("KnobGuiOutputFile", "Rewrite the file."), eWhiteSpaceNormal));
    if (_rewriteButton) connect(_rewriteButton, &QAbstractButton::clicked, this, &KnobGuiOutputFile::onRewriteClicked);
}

void KnobGuiOutputFile::onButtonClicked() {
    if (const auto knob = _knob.lock()) open_file(knob->isSequenceDialogEnabled());
}

void KnobGuiOutputFile::open_file(bool sequences) {
    const auto knob = _knob.lock();
    if (!knob || !_lineEdit) return;
    const KnobGuiPtr alive = shared_from_this();
    QString chosen;
    // The writer's formats filter the files of an image output; sequences are offered only when asked for.
    if (chooseFile(_lastOpened, true, knob->isSequenceOutput(), sequences, &chosen)) {
        pushPath(currentPath(), chosen.toStdString());
    }
}

void KnobGuiOutputFile::onTextEdited() {
    // Only what the user typed, the same text too: the field also finishes its editing when it merely loses the
    // focus that the pointer gave it on its way over.
    if (!_knob.lock() || !isPathFieldEditable(_lineEdit) || !_lineEdit->isModified()) return;
    _lineEdit->setModified(false);
    pushPath(currentPath(), _lineEdit->text().toStdString());
}

void KnobGuiOutputFile::onRewriteClicked() {
    if (const auto knob = _knob.lock(); knob && _rewriteButton) knob->rewriteFile();
}

void KnobGuiOutputFile::updateGUI(int) {
    // As for an input file, what the user is typing stays.
    if (_knob.lock() && _lineEdit && !isPathFieldBeingEdited(_lineEdit)) {
        _lineEdit->setText(QString::fromStdString(currentPath()));
    }
}

}  // namespace Ombrix
