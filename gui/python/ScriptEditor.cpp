/*
 * Shows a Python script editor with an input area, an output area and a row of buttons, and runs
 * the input in the interpreter. A run sends the selection, or else the whole text, to Python,
 * prints the outcome and, on success, pushes the script on an undo stack that serves as the
 * history. Edits to the input start a timer that refreshes a copy guarded by a mutex, which
 * project saving can read from another thread. Loading, history steps and project restores all
 * replace the input through replaceInput, so the input's own Undo can take them back. Button
 * clicks and key bindings end in the same slots.
 */
#include "gui/python/ScriptEditor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QPixmap>
#include <QSaveFile>
#include <QScrollBar>
#include <QSplitter>
#include <QTextCodec>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <optional>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Settings.h"
#include "engine/base/text/PlainText.h"
#include "engine/node/Node.h"
#include "engine/python/Interpreter.h"
#include "gui/panes/ProjectGui.h"
#include "gui/python/ScriptEditorTextEdits.h"
#include "gui/resources/Icons.h"
#include "gui/shortcuts/ActionWithShortcut.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/WidgetPreferences.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

// The timer is not restarted by further typing, so this is also about how far the copy can lag
// behind the input.
constexpr int kAutoSaveDelayMs = 5000;
constexpr char kShortcutGroup[] = "ScriptEditor";

// The order matters: these values index the button array and the table of rows in the constructor,
// and the button groups there are ranges of them. A new role needs a row at the same position,
// before eButtonCount.
enum ButtonRole {
    ePrevious,
    eNext,
    eClearHistory,
    eSource,
    eLoad,
    eSave,
    eExec,
    eShowHideOutput,
    eClearOutput,
    eAutoDeclared,
    eButtonCount
};

// Null while there is no application manager; callers test the result before they use it.
SettingsPtr settings() {
    return appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
}

bool matches(const char* action, QKeyEvent* e) {
    const ShortcutRegistry* registry = ShortcutRegistry::current();
    return registry && registry->matchesKeybind(kShortcutGroup, action, e->modifiers(), e->key());
}

// These are the actions that keyPressEvent handles. The event filter uses this test to decide
// whether a key is taken from the input, so an action handled there but left out here would not
// work while the user types.
bool matchesAnyBinding(QKeyEvent* e) {
    for (const char* action : {"prevScript", "nextScript", "execScript", "clearOutput", "clearHistory", "showHideOutput"}) {
        if (matches(action, e)) return true;
    }
    return false;
}

/// The project file's hooks reach the script editor of the window being saved or opened.
void installProjectHooks() {
    ProjectGuiItems& items = ProjectGui::items();
    // The hooks are shared by all windows and set once, by the first editor made. They capture
    // nothing and find the editor through the Gui they are given, so later editors need no hooks
    // of their own.
    if (items.scriptEditorInput) return;
    items.scriptEditorInput = [](Gui* gui) -> std::string {
        ScriptEditor* editor = gui ? gui->getScriptEditor() : nullptr;
        if (!editor) return {};
        // A save started on the main thread keeps what was typed up to now; a worker reads the last copy.
        if (QThread::currentThread() == editor->thread()) editor->refreshAutoSavedScript();
        return editor->getAutoSavedScript().toStdString();
    };
    items.setScriptEditorInput = [](Gui* gui, const std::string& text) {
        if (ScriptEditor* editor = gui ? gui->getScriptEditor() : nullptr) {
            editor->setInputScript(QString::fromStdString(text));
        }
    };
}

/// Puts `text` in place of everything in `input` as one edit, which the input's Undo takes back: what the user had
/// typed there is not lost to a file, a script of the history or a project's. The caret goes to the start, with no
/// selection.
void replaceInput(QPlainTextEdit* input, const QString& text) {
    // The text is replaced through a cursor because QPlainTextEdit::setPlainText would reset the
    // document's undo history. The edit block joins the removal and the insertion into a single
    // undo step.
    QTextCursor cursor(input->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
    cursor.movePosition(QTextCursor::Start);
    // `cursor` is separate from the widget's own caret, which moves only when it is set here.
    input->setTextCursor(cursor);
}

}  // namespace

// The part to run: the selection when it holds text, else everything. Offsets are brought into the
// text first: for "abc" with a selection from 1 to 10, start is 1, end becomes 3 and "bc" runs.
QString scriptToRun(const QString& plainText, bool hasSelection, int selectionStart, int selectionEnd) {
    if (hasSelection) {
        const int start = std::clamp(selectionStart, 0, int(plainText.size()));
        // The lower bound is the clamped start, so the length passed to mid() cannot be negative;
        // a reversed pair gives an empty selection and the whole text runs.
        const int end = std::clamp(selectionEnd, start, int(plainText.size()));
        const QString selected = plainText.mid(start, end - start);
        if (!selected.isEmpty()) return selected;
    }
    return plainText;
}

// The widget's state. The raw pointers are widgets and layouts that Qt deletes with their parents;
// the history and the timer have no parent and are owned here.
struct ScriptEditorPrivate {
    QVBoxLayout* mainLayout = nullptr;
    QWidget* buttonsContainer = nullptr;
    QHBoxLayout* buttonsLayout = nullptr;
    std::array<Button*, eButtonCount> buttons{};
    QSplitter* splitter = nullptr;
    OutputScriptTextEdit* outputEdit = nullptr;
    InputScriptTextEdit* inputEdit = nullptr;
    std::unique_ptr<QUndoStack> history = std::make_unique<QUndoStack>();
    std::unique_ptr<QTimer> autoSaveTimer = std::make_unique<QTimer>();
    // Read and written under autoSaveMutex, since a project save may ask for it from a worker
    // thread.
    QString autoSavedScript;
    mutable QMutex autoSaveMutex;
    // Whether new output should pull the view along. It starts true and then follows the user's
    // scrolling.
    bool outputAtBottom = true;
    /// The line end of the script last loaded or sourced from a file.
    QString lineEnd = QStringLiteral("\n");
};

// The history.

InputScriptCommand::InputScriptCommand(ScriptEditor* editor, const QString& script)
    : QUndoCommand(), _editor(editor), _script(script) {}

InputScriptCommand::~InputScriptCommand() = default;

// Shows the script of this command. After running "a" and then "b", the first step back shows "b"
// and the second "a"; a step forward then shows "a" again, and one more shows "b".
void InputScriptCommand::undo() {
    replaceInput(_editor->getInputEditor(), _script);
    setText(QCoreApplication::translate("InputScriptCommand", "Exec script"));
}

void InputScriptCommand::redo() {
    // QUndoStack::push calls redo() at once. That first call must leave the input alone, or
    // running a selection would replace the whole text with the selected part.
    if (_firstRedoCalled) replaceInput(_editor->getInputEditor(), _script);
    _firstRedoCalled = true;
    setText(QCoreApplication::translate("InputScriptCommand", "Exec script"));
}

// Construction.

ScriptEditor::ScriptEditor(Gui* gui)
    : QWidget(gui), PanelWidget(this, gui), _imp(std::make_unique<ScriptEditorPrivate>()) {
    installProjectHooks();
    // One timeout for each start; the next edit after it starts the timer again.
    _imp->autoSaveTimer->setSingleShot(true);
    _imp->autoSaveTimer->setInterval(kAutoSaveDelayMs);
    connect(_imp->autoSaveTimer.get(), &QTimer::timeout, this, &ScriptEditor::onAutoSaveTimerTimedOut);
    // The signal carries text from other threads to this one: Qt queues the call when the emitting
    // thread is not the editor's own.
    connect(this, &ScriptEditor::appendToScriptEditorOnMainThread, this,
            &ScriptEditor::doAppendToScriptEditorOnMainThread);

    _imp->mainLayout = new QVBoxLayout(this);
    _imp->buttonsContainer = new QWidget(this);
    _imp->buttonsLayout = new QHBoxLayout(_imp->buttonsContainer);
    _imp->buttonsLayout->setContentsMargins(0, 0, 0, 0);
    _imp->buttonsLayout->setSpacing(2);

    // One row for each button, in the order of ButtonRole. A null slot marks the two toggles,
    // whose slots take the checked state and are connected after the loop.
    struct ButtonRow {
        PixmapEnum icon;
        const char* label;
        const char* action;  // Its key shows in the tool tip; null for none.
        void (ScriptEditor::*slot)();
    };
    // The labels are only marked for translation here, as the table is static; the loop translates
    // them when it builds each button.
    static const ButtonRow rows[eButtonCount] = {
        {OMBRIX_PIXMAP_SCRIPT_PREVIOUS_SCRIPT, QT_TRANSLATE_NOOP("ScriptEditor", "Previous Script"), "prevScript",
         &ScriptEditor::onUndoClicked},
        {OMBRIX_PIXMAP_SCRIPT_NEXT_SCRIPT, QT_TRANSLATE_NOOP("ScriptEditor", "Next Script"), "nextScript",
         &ScriptEditor::onRedoClicked},
        {OMBRIX_PIXMAP_CLEAR_ALL_ANIMATION, QT_TRANSLATE_NOOP("ScriptEditor", "Clear History"), "clearHistory",
         &ScriptEditor::onClearHistoryClicked},
        {OMBRIX_PIXMAP_SCRIPT_LOAD_EXEC_SCRIPT, QT_TRANSLATE_NOOP("ScriptEditor", "Open and execute a script."),
         nullptr, &ScriptEditor::onSourceScriptClicked},
        {OMBRIX_PIXMAP_SCRIPT_LOAD_SCRIPT, QT_TRANSLATE_NOOP("ScriptEditor", "Open a script without executing it."),
         nullptr, &ScriptEditor::onLoadScriptClicked},
        {OMBRIX_PIXMAP_SCRIPT_SAVE_SCRIPT, QT_TRANSLATE_NOOP("ScriptEditor", "Save the current script."), nullptr,
         &ScriptEditor::onSaveScriptClicked},
        {OMBRIX_PIXMAP_SCRIPT_EXEC_SCRIPT, QT_TRANSLATE_NOOP("ScriptEditor", "Execute the current script"),
         "execScript", &ScriptEditor::onExecScriptClicked},
        {OMBRIX_PIXMAP_SCRIPT_OUTPUT_PANE_ACTIVATED, QT_TRANSLATE_NOOP("ScriptEditor", "Show/Hide the output area"),
         "showHideOutput", nullptr},
        {OMBRIX_PIXMAP_SCRIPT_CLEAR_OUTPUT, QT_TRANSLATE_NOOP("ScriptEditor", "Clear the output area"), "clearOutput",
         &ScriptEditor::onClearOutputClicked},
        {OMBRIX_PIXMAP_SCRIPT_CLEAR_OUTPUT,
         QT_TRANSLATE_NOOP("ScriptEditor",
                           "When checked, auto-declared Python variable will be printed in gray in the output window."),
         nullptr, nullptr},
    };
    for (int i = 0; i < eButtonCount; ++i) {
        const ButtonRow& row = rows[i];
        QIcon icon;
        // The toggle for auto-declared variables gets no icon and shows "..." instead, so the
        // pixmap in its row is not drawn.
        if (i != eAutoDeclared) {
            QPixmap pixmap;
            getPixmapForEnum(row.icon, 18, &pixmap);
            icon.addPixmap(pixmap, QIcon::Normal, QIcon::On);
            // The only button whose picture depends on its checked state; the others use the same
            // pixmap for On and Off.
            if (i == eShowHideOutput) {
                QPixmap off;
                getPixmapForEnum(OMBRIX_PIXMAP_SCRIPT_OUTPUT_PANE_DEACTIVATED, 18, &off);
                icon.addPixmap(off, QIcon::Normal, QIcon::Off);
            } else {
                icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
            }
        }
        auto* button = new Button(icon, i == eAutoDeclared ? QStringLiteral("...") : QString(), _imp->buttonsContainer);
        button->setFixedSize(22, 22);
        button->setIconSize(QSize(18, 18));
        // A click must not take the keyboard focus from the input, where the user goes on typing.
        button->setFocusPolicy(Qt::NoFocus);
        const QString label = QCoreApplication::translate("ScriptEditor", row.label);
        if (row.action) {
            const QString tip = QStringLiteral("<p>") + label + QStringLiteral("</p><p><b>") +
                                QCoreApplication::translate("ScriptEditor", "Keyboard shortcut: %1") +
                                QStringLiteral("</b></p>");
            button->addAction(new ToolTipActionShortcut(kShortcutGroup, row.action, tip.toStdString(), button));
        } else {
            button->setToolTip(convertFromPlainText(label, eWhiteSpaceNormal));
        }
        if (row.slot) connect(button, &QAbstractButton::clicked, this, row.slot);
        _imp->buttons[i] = button;
    }
    // The history starts empty, and its signals report changes only, so the first state is set by
    // hand.
    _imp->buttons[ePrevious]->setEnabled(false);
    _imp->buttons[eNext]->setEnabled(false);
    Button* showHide = _imp->buttons[eShowHideOutput];
    showHide->setCheckable(true);
    showHide->setChecked(true);
    // The down state is set beside the checked state, here and in the toggles' slots, so that the
    // button looks pressed while it is on.
    showHide->setDown(true);
    connect(showHide, &QAbstractButton::clicked, this, &ScriptEditor::onShowHideOutputClicked);
    Button* autoDeclared = _imp->buttons[eAutoDeclared];
    autoDeclared->setCheckable(true);
    const SettingsPtr prefs = settings();
    // Without settings the toggle starts off, in line with printAutoDeclaredVariable, which then
    // prints nothing.
    const bool printVariables = prefs && prefs->isAutoDeclaredVariablePrintActivated();
    autoDeclared->setChecked(printVariables);
    autoDeclared->setDown(printVariables);
    connect(autoDeclared, &QAbstractButton::clicked, this, &ScriptEditor::onShowAutoDeclVarsClicked);

    // Each pair is a first and a last role, both included: {eSource, eExec} adds the buttons 3 to
    // 6. A gap goes before each group but the first.
    const int groups[][2] = {{ePrevious, eClearHistory}, {eSource, eExec}, {eShowHideOutput, eClearOutput},
                             {eAutoDeclared, eAutoDeclared}};
    for (const auto& group : groups) {
        if (group[0] != ePrevious) _imp->buttonsLayout->addSpacing(10);
        for (int i = group[0]; i <= group[1]; ++i) _imp->buttonsLayout->addWidget(_imp->buttons[i]);
    }
    _imp->buttonsLayout->addStretch();

    _imp->splitter = new QSplitter(Qt::Vertical, this);
    _imp->outputEdit = new OutputScriptTextEdit(this);
    connect(_imp->outputEdit, &OutputScriptTextEdit::userScrollChanged, this, &ScriptEditor::onUserScrollChanged);
    _imp->outputEdit->setFocusPolicy(Qt::NoFocus);
    _imp->outputEdit->setReadOnly(true);
    _imp->inputEdit = new InputScriptTextEdit(gui, this);
    // What runs here runs in the interpreter's main namespace, where nodes are reached through the application.
    _imp->inputEdit->setDroppedNodeNamer([](const Node& node) {
        // Gives a dropped node as the application's identifier, a dot and the node's full name. A
        // node without an application falls back to its name alone.
        const AppInstancePtr app = node.getApp();
        return app ? app->getAppIDString() + '.' + node.getFullyQualifiedName() : node.getFullyQualifiedName();
    });
    _imp->inputEdit->setDimensionVariableDefined(false);
    connect(_imp->inputEdit, &QPlainTextEdit::textChanged, this, &ScriptEditor::onInputScriptTextChanged);
    // The input has the focus while the user types and would handle the keys itself; the filter
    // lets the editor see its bindings first.
    _imp->inputEdit->installEventFilter(this);

    const qreal tabStop = 4 * QFontMetricsF(_imp->inputEdit->font()).horizontalAdvance(QLatin1Char(' '));
    _imp->inputEdit->setTabStopDistance(tabStop);
    _imp->outputEdit->setTabStopDistance(tabStop);

    _imp->mainLayout->addWidget(_imp->buttonsContainer);
    _imp->mainLayout->addWidget(_imp->splitter);
    _imp->splitter->addWidget(_imp->outputEdit);
    _imp->splitter->addWidget(_imp->inputEdit);

    // The two arrow buttons follow the stack through these signals, so code that pushes, steps or
    // clears does not have to update them.
    connect(_imp->history.get(), &QUndoStack::canUndoChanged, this, &ScriptEditor::onHistoryCanUndoChanged);
    connect(_imp->history.get(), &QUndoStack::canRedoChanged, this, &ScriptEditor::onHistoryCanRedoChanged);

    // Comes after both text areas exist, because it sets the font on each of them.
    reloadFont();
}

ScriptEditor::~ScriptEditor() {
    // The commands of the history reach the input editor when they go.
    _imp->history->clear();
}

// Accessors.

InputScriptTextEdit* ScriptEditor::getInputEditor() const {
    return _imp->inputEdit;
}

OutputScriptTextEdit* ScriptEditor::getOutputEditor() const {
    return _imp->outputEdit;
}

QString ScriptEditor::getOutput() const {
    return _imp->outputEdit->toPlainText();
}

QUndoStack* ScriptEditor::getHistory() const {
    return _imp->history.get();
}

Button* ScriptEditor::getButton(int index) const {
    // An index outside the roles answers null.
    return index >= 0 && index < eButtonCount ? _imp->buttons[index] : nullptr;
}

// The input and its copy for the project.

void ScriptEditor::setInputScript(const QString& text) {
    replaceInput(_imp->inputEdit, text);
    // The copy is brought up to date at once, so a project saved right after this does not store
    // the previous text. The timer that the change started merely copies again later.
    refreshAutoSavedScript();
}

QString ScriptEditor::getInputScript() const {
    return _imp->inputEdit->toPlainText();
}

QString ScriptEditor::getAutoSavedScript() const {
    // Held until the returned string has been copied, so a refresh on the main thread cannot
    // change it halfway.
    const QMutexLocker lock(&_imp->autoSaveMutex);
    return _imp->autoSavedScript;
}

void ScriptEditor::refreshAutoSavedScript() {
    // Reads a widget, so this must run on the main thread. The text is taken before the lock,
    // which keeps a waiting worker held up for the assignment alone.
    const QString text = _imp->inputEdit->toPlainText();
    const QMutexLocker lock(&_imp->autoSaveMutex);
    _imp->autoSavedScript = text;
}

void ScriptEditor::onInputScriptTextChanged() {
    // A running timer is left to finish. With steady typing from 0 s the copy is made at 5 s, and
    // the next change starts another round; restarting at each key would put the copy off until
    // the typing stops.
    if (!_imp->autoSaveTimer->isActive()) _imp->autoSaveTimer->start();
}

void ScriptEditor::onAutoSaveTimerTimedOut() {
    refreshAutoSavedScript();
}

// Running.

void ScriptEditor::onExecScriptClicked() {
    // Reads the input as it is now, not the delayed copy.
    const QString text = _imp->inputEdit->toPlainText();
    const QTextCursor cursor = _imp->inputEdit->textCursor();
    const QString script = scriptToRun(text, cursor.hasSelection(), cursor.selectionStart(), cursor.selectionEnd());
    std::string error, output;
    if (!Python::interpretPythonScript(script.toStdString(), &error, &output)) {
        // What the script printed before it failed (or beside what it wrote to standard error) tells how far it
        // went: it shows above the error, as it came.
        if (!output.empty()) _imp->outputEdit->appendPlainText(QString::fromStdString(output));
        // append() takes markup, so the error is converted first; otherwise a message that
        // contains "<module>" could lose that part.
        _imp->outputEdit->append(convertFromPlainText(QString::fromStdString(error), eWhiteSpaceNormal));
        // The view follows its end as it does for an error alone: that printed text went first must not push the
        // error out of sight.
        scrollOutputToEndIfAtBottom();
        // A failed script stays out of the history, and the input keeps its text for the user to
        // correct.
        return;
    }
    QString echo = script;
    // Running print(1) shows the script, then "#Result:" on its own line, then 1. A script that
    // prints nothing is echoed alone.
    if (!output.empty()) echo += QStringLiteral("\n#Result:\n") + QString::fromStdString(output);
    // Plain text: a script that holds a tag shows as it was typed.
    _imp->outputEdit->appendPlainText(echo);
    scrollOutputToEndIfAtBottom();
    // The stack takes ownership of the command. It stores what ran, which may be just a selection.
    // Pushing also drops the commands ahead of the current position: after two steps back, a new
    // run replaces those two.
    _imp->history->push(new InputScriptCommand(this, script));
}

void ScriptEditor::onUndoClicked() {
    _imp->history->undo();
}

void ScriptEditor::onRedoClicked() {
    _imp->history->redo();
}

void ScriptEditor::onHistoryCanUndoChanged(bool canUndo) {
    _imp->buttons[ePrevious]->setEnabled(canUndo);
}

void ScriptEditor::onHistoryCanRedoChanged(bool canRedo) {
    _imp->buttons[eNext]->setEnabled(canRedo);
}

void ScriptEditor::onClearHistoryClicked() {
    // The emptied input is an ordinary edit that its own Undo can reverse; the cleared history
    // cannot be brought back.
    replaceInput(_imp->inputEdit, QString());
    refreshAutoSavedScript();
    _imp->history->clear();
}

// Files.

QString ScriptEditor::askScriptFile(bool save) {
    Gui* gui = getGui();
    const QString start = gui ? (save ? gui->getLastSaveProjectDirectory() : gui->getLastLoadProjectDirectory())
                              : QString();
    const std::string file = runSequenceFileDialog(this, gui, save, false, {"py"}, start.toStdString(), false);
    return QString::fromUtf8(file.c_str());
}

namespace {

/// The line end of the text's first line: "\r\n" or "\n"; none when the text has a single line.
std::optional<QString> lineEndOf(const QString& text) {
    const int end = text.indexOf(QLatin1Char('\n'));
    if (end < 0) return std::nullopt;
    // For "a\r\nb" the line feed is at 2 and the character before it is a carriage return. The
    // test for end > 0 comes first because a text that begins with a line feed has nothing before
    // it.
    return end > 0 && text[end - 1] == QLatin1Char('\r') ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

/// The line end of the file's first line, as above; none when the file cannot be read or has no line end.
std::optional<QString> lineEndOfFile(const QString& filename) {
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // One line is enough, and readLine keeps its line end. Latin-1 maps each byte to one
    // character, so the bytes of a UTF-8 file cannot fail to decode here.
    return lineEndOf(QString::fromLatin1(file.readLine()));
}

/// The file's text in UTF-8, or none.
std::optional<QString> readScriptFile(const QString& filename) {
    QFile file(filename);
    // Opened without the Text flag, which would turn "\r\n" into "\n" before lineEndOf could see
    // it.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    return stream.readAll();
}

}  // namespace

bool ScriptEditor::loadScript(const QString& filename) {
    // Read in full before anything changes: when the file cannot be opened, the input, its copy
    // and the remembered line end stay as they were.
    const std::optional<QString> text = readScriptFile(filename);
    if (!text) {
        Dialogs::errorDialog(QCoreApplication::translate("ScriptEditor", "Operation failed").toStdString(),
                             QCoreApplication::translate("ScriptEditor", "Failure to open the file").toStdString(),
                             false);
        return false;
    }
    // Taken from the raw text, because the document keeps the breaks between lines but not their
    // kind. A script of a single line counts as "\n".
    _imp->lineEnd = lineEndOf(*text).value_or(QStringLiteral("\n"));
    replaceInput(_imp->inputEdit, *text);
    refreshAutoSavedScript();
    return true;
}

void ScriptEditor::sourceScript(const QString& filename) {
    const std::optional<QString> text = readScriptFile(filename);
    if (!text) {
        Dialogs::errorDialog(QCoreApplication::translate("ScriptEditor", "Operation failed").toStdString(),
                             (QCoreApplication::translate("ScriptEditor", "Failed to open ") + filename).toStdString(),
                             false);
        return;
    }
    _imp->lineEnd = lineEndOf(*text).value_or(QStringLiteral("\n"));
    replaceInput(_imp->inputEdit, *text);
    refreshAutoSavedScript();
    // replaceInput has left the caret without a selection, so the whole file runs, not a part of
    // it.
    onExecScriptClicked();
}

bool ScriptEditor::saveScript(const QString& filename) {
    // The editor holds lines; the file keeps the line ends it had, or those of the script last opened.
    const QString lineEnd = lineEndOfFile(filename).value_or(_imp->lineEnd);
    QString text = _imp->inputEdit->toPlainText();
    // toPlainText separates lines with "\n" alone, so each one can be replaced: "a\nb" becomes
    // "a\r\nb". Text with a "\r\n" already in it would get a doubled carriage return.
    if (lineEnd != QLatin1String("\n")) text.replace(QLatin1Char('\n'), lineEnd);
    // QSaveFile writes to a temporary file and puts it in place of the target at commit(), so a
    // failed write leaves the earlier script on disk intact.
    QSaveFile file(filename);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (written) {
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        stream << text;
        // The stream has its own buffer, which must reach the file before commit(); the flush also
        // brings a late write error into the status tested next.
        stream.flush();
        // The commit happens only when the stream reports no error. Otherwise the temporary file
        // is dropped when `file` goes out of scope.
        written = stream.status() == QTextStream::Ok && file.commit();
    }
    if (!written) {
        Dialogs::errorDialog(QCoreApplication::translate("ScriptEditor", "Operation failed").toStdString(),
                             QCoreApplication::translate("ScriptEditor", "Failure to save the file").toStdString(),
                             false);
    }
    return written;
}

void ScriptEditor::onSourceScriptClicked() {
    const QString file = askScriptFile(false);
    // An empty name means that the dialog gave no file, and nothing is read or run.
    if (!file.isEmpty()) sourceScript(file);
}

void ScriptEditor::onLoadScriptClicked() {
    const QString file = askScriptFile(false);
    if (!file.isEmpty()) loadScript(file);
}

void ScriptEditor::onSaveScriptClicked() {
    const QString file = askScriptFile(true);
    if (!file.isEmpty()) saveScript(file);
}

// The output.

void ScriptEditor::scrollOutputToEndIfAtBottom() {
    // A user who has scrolled up to read earlier output is not pulled away by new text.
    if (!_imp->outputAtBottom) return;
    QScrollBar* bar = _imp->outputEdit->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ScriptEditor::appendToScriptEditor(const QString& text) {
    // Widgets may be used on the main thread only. From another thread the text goes out as a
    // signal, and the slot calls this method again on the main thread, where it passes this test.
    if (QThread::currentThread() != qApp->thread()) {
        Q_EMIT appendToScriptEditorOnMainThread(text);
        return;
    }
    // Plain text, whatever it looks like: messages carry names and text from projects and scripts, which must not
    // show as markup (an image read from a path, a link).
    _imp->outputEdit->appendPlainText(text + QLatin1Char('\n'));
    scrollOutputToEndIfAtBottom();
}

void ScriptEditor::doAppendToScriptEditorOnMainThread(QString str) {
    appendToScriptEditor(str);
}

void ScriptEditor::printAutoDeclaredVariable(const QString& text) {
    const SettingsPtr prefs = settings();
    // The setting is read at each call, so the toggle takes effect with the next statement.
    if (!prefs || !prefs->isAutoDeclaredVariablePrintActivated()) return;
    // The statement holds names from the project: escaped, they show as they are inside the notice's own markup.
    QString copy = text.toHtmlEscaped();
    // Done after the escaping; the other way round, the inserted breaks would be escaped too and
    // show as text.
    copy.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    _imp->outputEdit->append(QStringLiteral("<font color=grey><b>") + copy + QStringLiteral("</font></b>"));
    scrollOutputToEndIfAtBottom();
}

void ScriptEditor::onUserScrollChanged(bool atBottom) {
    _imp->outputAtBottom = atBottom;
}

// Serves both the click and the key binding. A click has already changed the checked state; the
// key handler changes it before it calls.
void ScriptEditor::onShowHideOutputClicked(bool clicked) {
    _imp->buttons[eShowHideOutput]->setDown(clicked);
    _imp->outputEdit->setVisible(clicked);
}

void ScriptEditor::onClearOutputClicked() {
    _imp->outputEdit->clear();
    // An empty view shows its end, which a view scrolled to its top does not report by scrolling: what comes next
    // follows the end again.
    _imp->outputAtBottom = true;
}

void ScriptEditor::onShowAutoDeclVarsClicked(bool clicked) {
    Button* button = _imp->buttons[eAutoDeclared];
    button->setDown(clicked);
    button->setChecked(clicked);
    // The choice is kept in the settings, which the constructor reads to set the toggle of a new
    // editor.
    if (const SettingsPtr prefs = settings()) prefs->setAutoDeclaredVariablePrintEnabled(clicked);
}

// Font and colours.

void ScriptEditor::reloadFont() {
    const SettingsPtr prefs = settings();
    // Without settings both areas keep the font they have.
    if (!prefs) return;
    const QFont font = codeFont(QString::fromUtf8(prefs->getSEFontFamily().c_str()), prefs->getSEFontSize());
    setCodeFont(_imp->inputEdit, font);
    setCodeFont(_imp->outputEdit, font);
}

void ScriptEditor::reloadHighlighter() {
    if (_imp->inputEdit) _imp->inputEdit->reloadHighlighter();
}

// Events.

void ScriptEditor::keyPressEvent(QKeyEvent* e) {
    // Stays null for the output toggle, whose slot takes an argument and is therefore called in
    // its own branch.
    void (ScriptEditor::*action)() = nullptr;
    if (matches("prevScript", e)) {
        action = &ScriptEditor::onUndoClicked;
    } else if (matches("nextScript", e)) {
        action = &ScriptEditor::onRedoClicked;
    } else if (matches("execScript", e)) {
        action = &ScriptEditor::onExecScriptClicked;
    } else if (matches("clearOutput", e)) {
        action = &ScriptEditor::onClearOutputClicked;
    } else if (matches("clearHistory", e)) {
        action = &ScriptEditor::onClearHistoryClicked;
    } else if (matches("showHideOutput", e)) {
        Button* button = _imp->buttons[eShowHideOutput];
        // setChecked does not emit clicked(), so the slot has to be called by hand on the next
        // line.
        button->setChecked(!button->isChecked());
        onShowHideOutputClicked(button->isChecked());
    } else {
        // A key with no binding here goes to the panel's handler and then to QWidget; the return
        // skips the focus change and the accept below.
        handleUnCaughtKeyPressEvent(e);
        QWidget::keyPressEvent(e);
        return;
    }
    if (action) (this->*action)();
    takeClickFocus();
    e->accept();
}

bool ScriptEditor::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _imp->inputEdit && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Taken before the input sees it: returning true ends the event there, so the key of a
        // binding does not also type a character. Other keys go on to the input as usual.
        if (matchesAnyBinding(key)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void ScriptEditor::keyReleaseEvent(QKeyEvent* e) {
    handleUnCaughtKeyUpEvent(e);
    QWidget::keyReleaseEvent(e);
}

void ScriptEditor::mousePressEvent(QMouseEvent* e) {
    takeClickFocus();
    QWidget::mousePressEvent(e);
}

void ScriptEditor::focusInEvent(QFocusEvent* e) {
    // The editor itself has nothing to type into, so a focus it receives is passed to the input.
    _imp->inputEdit->setFocus(Qt::OtherFocusReason);
    QWidget::focusInEvent(e);
}

void ScriptEditor::enterEvent(QEvent* e) {
    enterEventBase();
    QWidget::enterEvent(e);
}

void ScriptEditor::leaveEvent(QEvent* e) {
    leaveEventBase();
    QWidget::leaveEvent(e);
}

}  // namespace Ombrix
