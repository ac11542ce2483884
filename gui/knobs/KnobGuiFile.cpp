#include "gui/knobs/KnobGuiFile.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>

#include "engine/app/AppInstance.h"
#include "engine/app/Settings.h"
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
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/WidgetPreferences.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

KnobGuiFile::FileDialog& fileDialog() {
    static KnobGuiFile::FileDialog dialog;
    return dialog;
}

/// The directory part of a path, up to and including its last separator; empty without one.
QString directoryOf(const QString& path) {
    int at = path.lastIndexOf('/');
    if (at < 0) at = path.lastIndexOf('\\');
    return at < 0 ? QString() : path.left(at + 1);
}

/// The file dialog of the program: a sequence dialog for image sequences, paths relative to project variables
/// allowed. Remembers the directory in the main window for the next sequence dialog.
bool chooseFile(Gui* gui, const QString& start, bool save, bool sequences, QString* chosen) {
    if (fileDialog()) return fileDialog()(start, save, chosen);
    std::vector<std::string> filters;
    if (sequences && appPTR) {
        if (save) {
            appPTR->getSupportedWriterFileFormats(&filters);
        } else {
            appPTR->getSupportedReaderFileFormats(&filters);
        }
    }
    SequenceFileDialog dialog(gui, filters, sequences,
                              save ? SequenceFileDialog::eFileDialogModeSave : SequenceFileDialog::eFileDialogModeOpen,
                              start.toStdString(), gui, true);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QString file = QString::fromStdString(save ? dialog.filesToSave() : dialog.selectedFiles());
    if (file.isEmpty()) return false;
    if (gui) {
        const QString directory = dialog.currentDirectory().absolutePath();
        if (save) {
            gui->updateLastSequenceSavedPath(directory);
        } else {
            gui->updateLastSequenceOpenedPath(directory);
        }
    }
    *chosen = file;
    return true;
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

/// The path transformations of the right-click menu: 0 absolute, 1 relative to the project, 2 simplified.
bool transform(const KnobI& knob, int which, const std::string& path, std::string* result) {
    KnobHolder* holder = knob.getHolder();
    const AppInstancePtr app = holder ? holder->getApp() : AppInstancePtr();
    if (!app) return false;
    *result = path;
    const ProjectPtr project = app->getProject();
    if (which == 0) project->canonicalizePath(*result);
    if (which == 1) project->makeRelativeToProject(*result);
    if (which == 2) project->simplifyPath(*result);
    return true;
}

template <typename Widget>
void addPathEntries(Widget* widget, QMenu* menu, QLineEdit* lineEdit) {
    QAction* absolute = menu->addAction(Widget::tr("Make absolute"));
    absolute->setToolTip(Widget::tr("Make the file-path absolute if it was previously relative to any project path"));
    QObject::connect(absolute, &QAction::triggered, widget, &Widget::onMakeAbsoluteTriggered);
    QAction* relative = menu->addAction(Widget::tr("Make relative to project"));
    relative->setToolTip(Widget::tr("Make the file-path relative to the [Project] path"));
    QObject::connect(relative, &QAction::triggered, widget, &Widget::onMakeRelativeTriggered);
    QAction* simplify = menu->addAction(Widget::tr("Simplify"));
    simplify->setToolTip(Widget::tr("Same as make relative but will pick the longest project variable to simplify"));
    QObject::connect(simplify, &QAction::triggered, widget, &Widget::onSimplifyTriggered);
    menu->addSeparator();
    if (lineEdit) {
        QMenu* edit = lineEdit->createStandardContextMenu();
        edit->setTitle(Widget::tr("Edit"));
        edit->setParent(menu, edit->windowFlags());
        menu->addMenu(edit);
    }
}

}  // namespace

// Input files

KnobGuiFile::KnobGuiFile(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGui(knob, container), _knob(std::dynamic_pointer_cast<KnobFile>(knob)) {
    if (const auto file = _knob.lock()) connect(file.get(), &KnobFile::openFile, this, &KnobGuiFile::open_file);
}

KnobGuiFile::~KnobGuiFile() = default;

KnobGui* KnobGuiFile::BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
    return new KnobGuiFile(knob, container);
}

KnobIPtr KnobGuiFile::getKnob() const { return _knob.lock(); }

void KnobGuiFile::setFileDialogForTests(FileDialog dialog) { fileDialog() = std::move(dialog); }

void KnobGuiFile::createWidget(QHBoxLayout* layout) {
    const auto knob = _knob.lock();
    if (!knob) return;
    QWidget* parent = layout->parentWidget();
    const KnobGuiPtr self = shared_from_this();
    _lineEdit = new KnobLineEdit(self, 0, parent);
    _lineEdit->setPlaceholderText(tr("File path..."));
    _lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    enableRightClickMenu(_lineEdit, 0);
    connect(_lineEdit, &QLineEdit::editingFinished, this, &KnobGuiFile::onTextEdited);
    _openFileButton = makeSmallButton(parent, ":/Resources/Images/open-file.png", "...", toolTip());
    connect(_openFileButton, &QAbstractButton::clicked, this, &KnobGuiFile::onButtonClicked);
    layout->addWidget(_lineEdit);
    layout->addWidget(_openFileButton);
    if (knob->getHolder()) {
        _reloadButton = makeSmallButton(parent, ":/Resources/Images/refresh.png", "R", tr("Reload the file."));
        connect(_reloadButton, &QAbstractButton::clicked, this, &KnobGuiFile::onReloadClicked);
        layout->addWidget(_reloadButton);
    }
    const auto* effect = dynamic_cast<EffectInstance*>(knob->getHolder());
    if (effect && effect->isReader() && knob->getName() == "filename") {
        if (const AppInstancePtr app = effect->getApp()) {
            connect(app->getTimeLine().get(), &TimeLine::frameChanged, this,
                    [this](SequenceTime time, int) { checkInternal(false, time, false); });
        }
    }
}

void KnobGuiFile::pushPath(const std::string& oldValue, const std::string& newValue) {
    pushUndoCommand(new KnobUndoCommand<std::string>(shared_from_this(), oldValue, newValue, 0, true));
}

void KnobGuiFile::onButtonClicked() { open_file(); }

void KnobGuiFile::open_file() {
    const auto knob = _knob.lock();
    if (!knob) return;
    const std::string oldValue = knob->getValue(0, ViewSpec::current());
    QString start = directoryOf(QString::fromStdString(oldValue));
    if (start.isEmpty()) start = _lastOpened;
    QString chosen;
    if (!chooseFile(getGui(), start, false, knob->isSequenceInput(), &chosen)) return;
    _lastOpened = directoryOf(chosen);
    pushPath(oldValue, chosen.toStdString());
}

void KnobGuiFile::onTextEdited() {
    const auto knob = _knob.lock();
    if (!knob || !_lineEdit) return;
    const std::string newValue = _lineEdit->text().toStdString();
    const std::string oldValue = knob->getValue(0, ViewSpec::current());
    if (newValue != oldValue) pushPath(oldValue, newValue);
}

void KnobGuiFile::onReloadClicked() {
    if (const auto knob = _knob.lock(); knob && _reloadButton) knob->reloadFile();
}

void KnobGuiFile::transformPath(int which) {
    const auto knob = _knob.lock();
    if (!knob) return;
    const std::string oldValue = knob->getValue(0, ViewSpec::current());
    std::string newValue;
    if (transform(*knob, which, oldValue, &newValue)) pushPath(oldValue, newValue);
}

void KnobGuiFile::onMakeAbsoluteTriggered() { transformPath(0); }
void KnobGuiFile::onMakeRelativeTriggered() { transformPath(1); }
void KnobGuiFile::onSimplifyTriggered() { transformPath(2); }

void KnobGuiFile::addRightClickMenuEntries(QMenu* menu) { addPathEntries(this, menu, _lineEdit); }

void KnobGuiFile::updateGUI(int) {
    const auto knob = _knob.lock();
    if (!knob || !_lineEdit) return;
    _lineEdit->setText(QString::fromStdString(knob->getValue(0, ViewSpec::current())));
    const Settings* settings = currentSettings();
    if (!settings || !settings->notifyOnFileChange() || !knob->getHolder() || !knob->getEvaluateOnChange()) return;
    std::string file = knob->getFileName(static_cast<int>(knob->getCurrentTime()), ViewSpec(0));
    if (const AppInstancePtr app = knob->getHolder()->getApp()) app->getProject()->canonicalizePath(file);
    _lastModificationDates.clear();
    const QFileInfo info(QString::fromStdString(file));
    if (!info.exists()) return;
    _lastModificationDates[file] = info.lastModified();
    _lineEdit->setToolTip(toolTip() + "\n\nLast modified: " +
                          QLocale::system().toString(info.lastModified(), QLocale::ShortFormat));
}

bool KnobGuiFile::checkFileModificationAndWarn(double time, bool errorAndAbortRender) {
    return checkInternal(true, time, errorAndAbortRender);
}

bool KnobGuiFile::checkInternal(bool doCheck, double time, bool errorAndAbortRender) {
    const Settings* settings = currentSettings();
    const auto knob = _knob.lock();
    if (!settings || !settings->notifyOnFileChange() || !knob) return false;
    auto* effect = dynamic_cast<EffectInstance*>(knob->getHolder());
    const NodePtr node = effect ? effect->getNode() : NodePtr();
    if (!node || !node->isActivated()) return false;
    std::string file = knob->getFileName(static_cast<int>(time), ViewSpec(knob->getCurrentView()));
    if (!file.empty()) {
        if (const AppInstancePtr app = effect->getApp()) app->getProject()->canonicalizePath(file);
    }
    const QFileInfo info(QString::fromStdString(file));
    if (!info.exists()) return false;
    const QDateTime date = info.lastModified();
    const auto known = _lastModificationDates.find(file);
    if (known == _lastModificationDates.end()) {
        _lastModificationDates[file] = date;
        return false;
    }
    if (!doCheck || known->second == date) return false;
    if (errorAndAbortRender) {
        effect->setPersistentMessage(eMessageTypeError,
                                     QString("The file \"%1\" has changed on disk.\nPress reload file to load the new "
                                             "version of the file")
                                         .arg(QString::fromStdString(file))
                                         .toStdString());
        effect->abortAnyEvaluation(true);
    }
    effect->purgeCaches();
    node->removeAllImagesFromCache(true);
    _lastModificationDates.clear();
    _lastModificationDates[file] = date;
    return true;
}

void KnobGuiFile::removeSpecificGui() {
    if (_lineEdit) _lineEdit->deleteLater();
    if (_openFileButton) _openFileButton->deleteLater();
    _lineEdit = nullptr;
    _openFileButton = nullptr;
}

void KnobGuiFile::_hide() {
    if (_openFileButton) _openFileButton->hide();
    if (_lineEdit) _lineEdit->hide();
}

void KnobGuiFile::_show() {
    if (_openFileButton) _openFileButton->show();
    if (_lineEdit) _lineEdit->show();
}

void KnobGuiFile::setEnabled() {
    const auto knob = _knob.lock();
    if (!knob || !_lineEdit) return;
    const bool enabled = knob->isEnabled(0);
    _openFileButton->setEnabled(enabled);
    _lineEdit->setReadOnly_NoFocusRect(!enabled);
}

void KnobGuiFile::setReadOnly(bool readOnly, int) {
    if (!_lineEdit) return;
    _openFileButton->setEnabled(!readOnly);
    _lineEdit->setReadOnly_NoFocusRect(readOnly);
}

void KnobGuiFile::setDirty(bool dirty) {
    if (_lineEdit) _lineEdit->setDirty(dirty);
}

void KnobGuiFile::reflectAnimationLevel(int, AnimationLevelEnum) {
    if (_lineEdit) _lineEdit->setAnimation(0);
}

void KnobGuiFile::reflectExpressionState(int, bool hasExpression) {
    const auto knob = _knob.lock();
    if (!knob || !_lineEdit) return;
    const bool enabled = knob->isEnabled(0);
    _lineEdit->setAnimation(3);
    _lineEdit->setReadOnly_NoFocusRect(hasExpression || !enabled);
    // A disabled parameter's browse button stays off, as does that of an expression-driven one.
    _openFileButton->setEnabled(enabled && !hasExpression);
}

void KnobGuiFile::updateToolTip() {
    if (_lineEdit && hasToolTip()) _lineEdit->setToolTip(toolTip());
}

// Output files

KnobGuiOutputFile::KnobGuiOutputFile(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGui(knob, container), _knob(std::dynamic_pointer_cast<KnobOutputFile>(knob)) {
    if (const auto file = _knob.lock()) {
        connect(file.get(), &KnobOutputFile::openFile, this, &KnobGuiOutputFile::open_file);
    }
}

KnobGuiOutputFile::~KnobGuiOutputFile() = default;

KnobGui* KnobGuiOutputFile::BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
    return new KnobGuiOutputFile(knob, container);
}

KnobIPtr KnobGuiOutputFile::getKnob() const { return _knob.lock(); }

void KnobGuiOutputFile::createWidget(QHBoxLayout* layout) {
    const auto knob = _knob.lock();
    if (!knob) return;
    QWidget* parent = layout->parentWidget();
    _lineEdit = new KnobLineEdit(shared_from_this(), 0, parent);
    _lineEdit->setPlaceholderText(tr("File path..."));
    _lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    enableRightClickMenu(_lineEdit, 0);
    connect(_lineEdit, &QLineEdit::editingFinished, this, &KnobGuiOutputFile::onTextEdited);
    _openFileButton = makeSmallButton(parent, ":/Resources/Images/open-file.png", "...", toolTip());
    connect(_openFileButton, &QAbstractButton::clicked, this, &KnobGuiOutputFile::onButtonClicked);
    layout->addWidget(_lineEdit);
    layout->addWidget(_openFileButton);
    if (knob->getHolder()) {
        _rewriteButton = makeSmallButton(parent, ":/Resources/Images/refresh.png", "R", tr("Rewrite the file."));
        connect(_rewriteButton, &QAbstractButton::clicked, this, &KnobGuiOutputFile::onRewriteClicked);
        layout->addWidget(_rewriteButton);
    }
}

void KnobGuiOutputFile::pushPath(const std::string& oldValue, const std::string& newValue) {
    pushUndoCommand(new KnobUndoCommand<std::string>(shared_from_this(), oldValue, newValue, 0, true));
}

void KnobGuiOutputFile::onButtonClicked() {
    const auto knob = _knob.lock();
    if (knob) open_file(knob->isSequenceDialogEnabled());
}

void KnobGuiOutputFile::open_file(bool) {
    const auto knob = _knob.lock();
    if (!knob || !_lineEdit) return;
    QString chosen;
    if (!chooseFile(getGui(), _lastOpened, true, knob->isSequenceOutput() && knob->isSequenceDialogEnabled(), &chosen)) {
        return;
    }
    _lastOpened = directoryOf(chosen);
    pushPath(_lineEdit->text().toStdString(), chosen.toStdString());
}

void KnobGuiOutputFile::onTextEdited() {
    const auto knob = _knob.lock();
    if (!knob || !_lineEdit) return;
    pushPath(knob->getValue(0, ViewSpec::current()), _lineEdit->text().toStdString());
}

void KnobGuiOutputFile::onRewriteClicked() {
    if (const auto knob = _knob.lock(); knob && _rewriteButton) knob->rewriteFile();
}

void KnobGuiOutputFile::transformPath(int which) {
    const auto knob = _knob.lock();
    if (!knob) return;
    const std::string oldValue = knob->getValue(0, ViewSpec::current());
    std::string newValue;
    if (transform(*knob, which, oldValue, &newValue)) pushPath(oldValue, newValue);
}

void KnobGuiOutputFile::onMakeAbsoluteTriggered() { transformPath(0); }
void KnobGuiOutputFile::onMakeRelativeTriggered() { transformPath(1); }
void KnobGuiOutputFile::onSimplifyTriggered() { transformPath(2); }

void KnobGuiOutputFile::addRightClickMenuEntries(QMenu* menu) { addPathEntries(this, menu, _lineEdit); }

void KnobGuiOutputFile::updateGUI(int) {
    const auto knob = _knob.lock();
    if (knob && _lineEdit) _lineEdit->setText(QString::fromStdString(knob->getValue(0, ViewSpec::current())));
}

void KnobGuiOutputFile::removeSpecificGui() {
    if (_lineEdit) _lineEdit->deleteLater();
    if (_openFileButton) _openFileButton->deleteLater();
    _lineEdit = nullptr;
    _openFileButton = nullptr;
}

void KnobGuiOutputFile::_hide() {
    if (_openFileButton) _openFileButton->hide();
    if (_lineEdit) _lineEdit->hide();
}

void KnobGuiOutputFile::_show() {
    if (_openFileButton) _openFileButton->show();
    if (_lineEdit) _lineEdit->show();
}

void KnobGuiOutputFile::setEnabled() {
    const auto knob = _knob.lock();
    if (!knob || !_lineEdit) return;
    const bool enabled = knob->isEnabled(0);
    _openFileButton->setEnabled(enabled);
    _lineEdit->setReadOnly_NoFocusRect(!enabled);
}

void KnobGuiOutputFile::setReadOnly(bool readOnly, int) {
    if (!_lineEdit) return;
    _openFileButton->setEnabled(!readOnly);
    _lineEdit->setReadOnly_NoFocusRect(readOnly);
}

void KnobGuiOutputFile::setDirty(bool dirty) {
    if (_lineEdit) _lineEdit->setDirty(dirty);
}

void KnobGuiOutputFile::reflectAnimationLevel(int, AnimationLevelEnum) {
    if (_lineEdit) _lineEdit->setAnimation(0);
}

void KnobGuiOutputFile::reflectExpressionState(int, bool hasExpression) {
    const auto knob = _knob.lock();
    if (!knob || !_lineEdit) return;
    const bool enabled = knob->isEnabled(0);
    _lineEdit->setAnimation(3);
    _lineEdit->setReadOnly_NoFocusRect(hasExpression || !enabled);
    _openFileButton->setEnabled(enabled && !hasExpression);
}

void KnobGuiOutputFile::updateToolTip() {
    if (_lineEdit && hasToolTip()) _lineEdit->setToolTip(toolTip());
}

}  // namespace Ombrix
