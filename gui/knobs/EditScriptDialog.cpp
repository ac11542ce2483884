/*
 * Builds the script dialog's widgets and decides when the typed text is checked, run or held back.
 * Once create() has connected the input, a text change goes to onTextEditChanged(), which checks
 * the syntax and restarts a single-shot timer. The timer, the Multi-line button and the initial
 * script all end in compileAndSetResult(), which has the subclass run the text and fills the
 * result area. The pastedFromElsewhere flag, shared with the input widget, makes both methods show
 * a note instead of running the text. create() must come before compileAndSetResult(), which uses
 * the timer and the result area without testing them for null.
 */
#include "gui/knobs/EditScriptDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Settings.h"
#include "engine/base/text/PlainText.h"
#include "engine/node/Node.h"
#include "gui/knobs/PythonTimeLimit.h"
#include "gui/python/ScriptEditorTextEdits.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/widgets/WidgetPreferences.h"

namespace Ombrix {

namespace {

/// The script input, which notes a paste of text that another program put on the clipboard or selected.
class DialogScriptInput : public InputScriptTextEdit {
public:
    DialogScriptInput(Gui* gui, QWidget* parent, bool* pastedFromElsewhere)
        : InputScriptTextEdit(gui, parent), _pastedFromElsewhere(pastedFromElsewhere) {}

protected:
    // The source is recognised by address: it is a paste when it is the very object that the
    // clipboard or the mouse selection holds. The null test matters because mimeData() gives null
    // for a mode that the platform lacks, and a null source would then match it.
    void insertFromMimeData(const QMimeData* source) override {
        const QClipboard* clipboard = QApplication::clipboard();
        const bool fromClipboard = source && source == clipboard->mimeData(QClipboard::Clipboard);
        const bool fromSelection = source && source == clipboard->mimeData(QClipboard::Selection);
        // Text copied inside this application leaves it the owner, so the flag keeps its value;
        // text copied in a web browser does not, so the flag is set. It is never cleared here, so
        // a later paste of the application's own text does not lift an earlier mark.
        if ((fromClipboard && !clipboard->ownsClipboard()) || (fromSelection && !clipboard->ownsSelection())) {
            *_pastedFromElsewhere = true;  // before the text changes, which would run it
        }
        InputScriptTextEdit::insertFromMimeData(source);
    }

private:
    // Not owned: it points to the flag in the dialog's Private, which the dialog reads before
    // running anything.
    bool* _pastedFromElsewhere;
};

}  // namespace

// The widgets are null until create() makes them and belong to their Qt parents, so nothing here
// deletes them. useRetButton stays null for good when create() is told not to make it, hence the
// tests on it elsewhere.
struct EditScriptDialog::Private {
    Gui* gui = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    Label* expressionLabel = nullptr;
    InputScriptTextEdit* expressionEdit = nullptr;
    QWidget* buttonsContainer = nullptr;
    QHBoxLayout* buttonsLayout = nullptr;
    Button* useRetButton = nullptr;
    Button* helpButton = nullptr;
    Label* resultLabel = nullptr;
    OutputScriptTextEdit* resultEdit = nullptr;
    DialogButtonBox* buttonBox = nullptr;
    // Runs while a text that passed the syntax check waits to be run; whatever settles the result
    // area sooner must stop it.
    QTimer* pause = nullptr;
    /// The input holds text pasted from another program: it may be anything, and is not run to show a result.
    bool pastedFromElsewhere = false;

    void showPastedNote() {
        resultEdit->setPlainText(QCoreApplication::translate(
            "EditScriptDialog",
            "The text was pasted from another program: it does not run here to show its result. Ok takes it as it "
            "stands."));
    }
};

// Makes no widgets: the title, modules and variables come from pure virtual methods, which cannot
// reach the subclass while this base constructor runs. That is why create() is a separate call.
EditScriptDialog::EditScriptDialog(Gui* gui, QWidget* parent)
    : QDialog(parent), _imp(std::make_unique<Private>()) {
    _imp->gui = gui;
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
}

// Defined here because unique_ptr needs the complete Private to delete it, and the header only
// declares that type.
EditScriptDialog::~EditScriptDialog() = default;

// Widgets join the main layout in the order in which they appear from top to bottom. The initial
// script is compiled near the end, once the button, the result area and the timer that this relies
// on exist.
void EditScriptDialog::create(const QString& initialScript, bool makeUseRetButton) {
    setTitle();
    _imp->mainLayout = new QVBoxLayout(this);

    QStringList modules;
    getImportedModules(modules);
    std::list<std::pair<QString, QString>> variables;
    getDeclaredVariables(variables);
    QString labelText =
        QCoreApplication::translate("EditScriptDialog", "%1 script:").arg(QStringLiteral("<b>Python</b>")) +
        QStringLiteral("<br />");
    if (!modules.isEmpty()) {
        labelText += QCoreApplication::translate("EditScriptDialog",
                                                 "For convenience, the following module(s) have been imported:") +
                     QStringLiteral("<br />");
        for (const QString& module : modules) {
            labelText += QStringLiteral("<i><font color=orange>from %1 import *</font></i><br />").arg(module);
        }
        labelText += QStringLiteral("<br />");
    }
    if (!variables.empty()) {
        labelText +=
            QCoreApplication::translate("EditScriptDialog", "Also the following variables have been declared:") +
            QStringLiteral("<br />");
        for (const auto& [name, description] : variables) {
            // Giving both values to one arg() call fills them in a single pass, so a "%2" inside a
            // name is left as it is.
            labelText += QStringLiteral("<b>%1</b>: %2<br />").arg(name, description);
        }
        // The key alone: a modifier's text reads as the start of a combination ("Ctrl+") where the note names it.
        QString control = QKeySequence(Qt::CTRL).toString(QKeySequence::NativeText);
        // "Ctrl+" becomes "Ctrl", while a native symbol without a plus sign stays whole. The size
        // test keeps a lone "+" from being cut to nothing.
        if (control.size() > 1 && control.endsWith(QLatin1Char('+'))) control.chop(1);
        labelText += QStringLiteral("<p>") +
                     QCoreApplication::translate(
                         "EditScriptDialog",
                         "Note that parameters can be referenced by drag'n'dropping while holding %1 on their widget")
                         .arg(control) +
                     QStringLiteral("</p>");
    }
    _imp->expressionLabel = new Label(labelText, this);
    _imp->mainLayout->addWidget(_imp->expressionLabel);

    _imp->expressionEdit = new DialogScriptInput(_imp->gui, this, &_imp->pastedFromElsewhere);
    _imp->expressionEdit->setAcceptDrops(true);
    // The name is asked for at the time of the drop, through the virtual method, so a subclass's
    // own naming applies.
    _imp->expressionEdit->setDroppedNodeNamer([this](const Node& node) { return droppedNodeName(node); });
    _imp->expressionEdit->setMouseTracking(true);
    // textChanged is not connected yet, so filling the input starts neither a syntax check nor the
    // timer.
    _imp->expressionEdit->setPlainText(initialScript);
    _imp->mainLayout->addWidget(_imp->expressionEdit);

    _imp->buttonsContainer = new QWidget(this);
    _imp->buttonsLayout = new QHBoxLayout(_imp->buttonsContainer);
    _imp->buttonsLayout->setContentsMargins(0, 0, 0, 0);
    if (makeUseRetButton) {
        // An empty script starts in single-line mode, even if the subclass reports a ret variable.
        const bool retChecked = hasRetVariable() && !initialScript.isEmpty();
        _imp->useRetButton =
            new Button(QCoreApplication::translate("EditScriptDialog", "Multi-line"), _imp->buttonsContainer);
        _imp->useRetButton->setToolTip(convertFromPlainText(
            QCoreApplication::translate(
                "EditScriptDialog",
                "When checked the Python expression will be interpreted as series of statement. The return value "
                "should be then assigned to the \"ret\" variable. When unchecked the expression must not contain "
                "any new line character and the result will be interpreted from the interpretation of the single "
                "line."),
            eWhiteSpaceNormal));
        // Must precede setChecked(), which has no effect on a button that is not checkable.
        _imp->useRetButton->setCheckable(true);
        // Return and Enter are the dialog's own keys, also while one of its buttons has the focus.
        _imp->useRetButton->setAutoDefault(false);
        // Escape is the dialog's too: a button shown pressed would take it to let itself up, and stay open.
        _imp->useRetButton->installEventFilter(this);
        // setChecked() does not emit clicked, so setting the initial state does not run the
        // script.
        _imp->useRetButton->setChecked(retChecked);
        _imp->useRetButton->setDown(retChecked);
        connect(_imp->useRetButton, &QAbstractButton::clicked, this, &EditScriptDialog::onUseRetButtonClicked);
        _imp->buttonsLayout->addWidget(_imp->useRetButton);
    }
    _imp->helpButton = new Button(QCoreApplication::translate("EditScriptDialog", "Help"), _imp->buttonsContainer);
    _imp->helpButton->setAutoDefault(false);
    connect(_imp->helpButton, &QAbstractButton::clicked, this, &EditScriptDialog::onHelpRequested);
    _imp->buttonsLayout->addWidget(_imp->helpButton);
    _imp->buttonsLayout->addStretch();
    _imp->mainLayout->addWidget(_imp->buttonsContainer);

    _imp->resultLabel = new Label(QCoreApplication::translate("EditScriptDialog", "Result:"), this);
    _imp->mainLayout->addWidget(_imp->resultLabel);
    _imp->resultEdit = new OutputScriptTextEdit(this);
    // The height follows the screen's scale: 80 pixels at a ratio of 1, 120 at 1.5.
    _imp->resultEdit->setFixedHeight(int(80 * logicalDPIRatioY()));
    // Keeps the result area out of the Tab order and stops a click on it from taking the keyboard
    // from the input.
    _imp->resultEdit->setFocusPolicy(Qt::NoFocus);
    _imp->resultEdit->setReadOnly(true);
    _imp->mainLayout->addWidget(_imp->resultEdit);

    _imp->buttonBox = new DialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(_imp->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(_imp->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    _imp->mainLayout->addWidget(_imp->buttonBox);

    _imp->pause = new QTimer(this);
    _imp->pause->setSingleShot(true);
    _imp->pause->setInterval(kPauseMs);
    connect(_imp->pause, &QTimer::timeout, this, &EditScriptDialog::onPauseElapsed);

    // Runs without the pause, so the dialog opens with its result already filled in. The
    // Multi-line state is set by now and can be read by compileExpression().
    if (!initialScript.isEmpty()) compileAndSetResult(initialScript);
    connect(_imp->expressionEdit, &QPlainTextEdit::textChanged, this, &EditScriptDialog::onTextEditChanged);
    _imp->expressionEdit->setFocus(Qt::OtherFocusReason);

    // With no application manager or no settings, both editors keep their default font.
    if (const SettingsPtr& settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr()) {
        const QFont font = codeFont(QString::fromStdString(settings->getSEFontFamily()), settings->getSEFontSize());
        setCodeFont(_imp->expressionEdit, font);
        setCodeFont(_imp->resultEdit, font);
    }
    // Measured after the code font is set, since the width of a space depends on it; a tab spans
    // four spaces.
    _imp->expressionEdit->setTabStopDistance(4 * QFontMetrics(_imp->expressionEdit->font()).horizontalAdvance(' '));
}

QString EditScriptDialog::getExpression(bool* hasRetVariable) const {
    if (hasRetVariable) *hasRetVariable = isUseRetButtonChecked();
    return _imp->expressionEdit ? _imp->expressionEdit->toPlainText() : QString();
}

bool EditScriptDialog::isUseRetButtonChecked() const {
    return _imp->useRetButton && _imp->useRetButton->isChecked();
}

// The direct way to a result, with no syntax check first. Stopping the timer keeps a pending pause
// from running the same text a second time.
void EditScriptDialog::compileAndSetResult(const QString& script) {
    _imp->pause->stop();
    if (_imp->pastedFromElsewhere) return _imp->showPastedNote();
    QString result;
    {
        // The limit lasts only for this block, so it no longer exists when the result area is
        // updated. expired() has to be asked inside it.
        const PythonTimeLimit limit{kTypedScriptTimeLimit};
        result = compileExpression(script);
        if (limit.expired()) {
            // Replaces whatever compileExpression() returned for the interrupted run. The limit
            // counts milliseconds, so 2500 would read as 2.5 seconds.
            result = QCoreApplication::translate("EditScriptDialog", "ERROR") + QStringLiteral(": ") +
                     QCoreApplication::translate("EditScriptDialog",
                                                 "the script was still running after %1 second(s) and was stopped")
                         .arg(kTypedScriptTimeLimit.count() / 1000.);
        }
    }
    _imp->resultEdit->setPlainText(result);
}

QString EditScriptDialog::getResultText() const {
    return _imp->resultEdit ? _imp->resultEdit->toPlainText() : QString();
}

// Settles what the result area shows after an edit, in this order: a syntax error, then the note
// on pasted text, then a delayed run. Pasted text thus still gets its syntax errors shown, as
// checkSyntax() runs nothing.
void EditScriptDialog::onTextEditChanged() {
    const QString script = _imp->expressionEdit->toPlainText();
    // Once the pasted text is all gone, what is typed runs again.
    if (script.trimmed().isEmpty()) _imp->pastedFromElsewhere = false;
    const QString error = checkSyntax(script);
    if (!error.isEmpty()) {
        // A pause begun by an earlier valid text would otherwise end by running the current broken
        // one and overwriting this message.
        _imp->pause->stop();
        _imp->resultEdit->setPlainText(error);
        return;
    }
    if (_imp->pastedFromElsewhere) {
        _imp->pause->stop();
        _imp->showPastedNote();
        return;
    }
    // Starting a running timer begins its interval again: with valid edits at 0, 200 and 400 ms,
    // the text runs once, at about 700 ms. The previous result stays in view until then.
    _imp->pause->start();
}

void EditScriptDialog::onPauseElapsed() {
    // Takes the text as it stands now rather than a copy kept from when the timer started.
    compileAndSetResult(_imp->expressionEdit->toPlainText());
}

// The mode changes how the same text is read, so it is compiled again at once. Qt emits clicked
// after toggling the button, so isUseRetButtonChecked() already gives the new mode.
void EditScriptDialog::onUseRetButtonClicked(bool useRet) {
    compileAndSetResult(_imp->expressionEdit->toPlainText());
    // Qt lets the button up before it emits clicked; this keeps it looking pressed for as long as
    // it is checked.
    if (_imp->useRetButton) _imp->useRetButton->setDown(useRet);
}

void EditScriptDialog::onHelpRequested() {
    Dialogs::informationDialog(QCoreApplication::translate("EditScriptDialog", "Help").toStdString(),
                               getCustomHelp().toStdString(), true);
}

// Sees the key before the button does. Returning true ends its handling there, while other keys
// and events go on as usual.
bool EditScriptDialog::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _imp->useRetButton && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void EditScriptDialog::keyPressEvent(QKeyEvent* e) {
    if (!acceptOrRejectOnKey(this, e)) QDialog::keyPressEvent(e);
}

// The help parts are HTML made of whole paragraphs, so a subclass can join those that apply to it.
// Translations are looked up by the context and the exact source text, so changing either loses
// the existing ones.
QString EditScriptDialog::getHelpPart1() {
    return QCoreApplication::translate(
        "EditScriptDialog",
        "<p>Each node in the scope already has a variable declared with its name, e.g if you have a node "
        "named <b>Transform1</b> in your project, then you can type <i>Transform1</i> to reference that "
        "node.</p><p>Note that the scope includes all nodes within the same group as thisNode and the parent "
        "group node itself, if the node belongs to a group. If the node itself is a group, then it can also "
        "have expressions depending on parameters of its children.</p><p>Each node has all its parameters "
        "declared as fields and you can reference a specific parameter by typing its <b>script name</b>, "
        "e.g:</p><pre>Transform1.rotate</pre><p>The script name of a parameter is the name in bold that is "
        "shown in the tooltip when hovering a parameter with the mouse, this is what identifies a parameter "
        "internally.</p>");
}

QString EditScriptDialog::getHelpThisNodeVariable() {
    return QCoreApplication::translate(
        "EditScriptDialog",
        "<p>The current node which expression is being edited can be referenced by the variable "
        "<i>thisNode</i> for convenience.</p>");
}

QString EditScriptDialog::getHelpThisGroupVariable() {
    return QCoreApplication::translate(
        "EditScriptDialog",
        "<p>The parent group containing the thisNode can be referenced by the variable <i>thisGroup</i> for "
        "convenience, if and only if thisNode belongs to a group.</p>");
}

QString EditScriptDialog::getHelpThisParamVariable() {
    return QCoreApplication::translate(
        "EditScriptDialog",
        "<p>The <i>thisParam</i> variable has been defined for convenience when editing an expression. It "
        "refers to the current parameter.</p>");
}

QString EditScriptDialog::getHelpDimensionVariable() {
    return QCoreApplication::translate(
        "EditScriptDialog",
        "<p>In the same way the <i>dimension</i> variable has been defined and references the current "
        "dimension of the parameter which expression is being set.</p><p>The <i>dimension</i> is a 0-based "
        "index identifying a specific field of a parameter. For instance if we're editing the expression of "
        "the y field of the translate parameter of Transform1, the <i>dimension</i> would be 1. </p>");
}

QString EditScriptDialog::getHelpPart2() {
    return QCoreApplication::translate(
        "EditScriptDialog",
        "<p>To access values of a parameter several functions are made accessible: </p><p>The <b>get()</b> "
        "function will return a Tuple containing all the values for each dimension of the parameter. For "
        "instance let's say we have a node Transform1 in our comp, we could then reference the x value of "
        "the <i>center</i> parameter this way:</p><pre>Transform1.center.get().x</pre><p>The "
        "<b>get(</b><i>frame</i><b>)</b> works exactly like the <b>get()</b> function excepts that it takes "
        "an extra <i>frame</i> parameter corresponding to the time at which we want to fetch the value. For "
        "parameters with an animation it would then return their value at the corresponding timeline "
        "position. That value would then be either interpolated with the current interpolation filter, or "
        "the exact keyframe at that time if one exists.</p>");
}

// The default for the namer set in create(); EditExpressionDialog overrides it.
std::string EditScriptDialog::droppedNodeName(const Node& node) const {
    return node.getFullyQualifiedName();
}

}  // namespace Ombrix
