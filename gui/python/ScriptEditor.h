#pragma once

#include <QString>
#include <QUndoCommand>
#include <QWidget>
#include <memory>

#include "gui/GuiFwd.h"
#include "gui/panes/PanelWidget.h"

class QUndoStack;

namespace Ombrix {

class InputScriptTextEdit;
class OutputScriptTextEdit;
class ScriptEditor;
struct ScriptEditorPrivate;

/// The text of a script to run from the input: the selected characters [selectionStart, selectionEnd), or the whole
/// text when nothing is selected or the selection gives an empty text.
QString scriptToRun(const QString& plainText, bool hasSelection, int selectionStart, int selectionEnd);

/// One script that ran without error, an entry of the script editor's history. Undo and redo show its text in the
/// input; the redo of the push itself changes nothing.
class InputScriptCommand : public QUndoCommand {
public:
    InputScriptCommand(ScriptEditor* editor, const QString& script);
    ~InputScriptCommand() override;

    void undo() override;
    void redo() override;

private:
    ScriptEditor* _editor;
    QString _script;
    bool _firstRedoCalled = false;
};

/// The Python console of the main window: tool buttons over an output view and an input editor. Scripts run from the
/// input (all of it, or the selection), echo into the output with what they printed, or show their error, and
/// each one that ran without error becomes an entry of a history that the previous and next buttons walk. Scripts
/// load from and save to ".py" files. The input is copied for the project file a few seconds after a change, at
/// once when it is replaced, and whenever the project is saved from the main thread.
///
/// Main thread, except appendToScriptEditor() and getAutoSavedScript(), which any thread may call.
class ScriptEditor : public QWidget, public PanelWidget {
    Q_OBJECT

public:
    explicit ScriptEditor(Gui* gui);
    ~ScriptEditor() override;

    /// Reads the file into the input and runs it; an unreadable file shows an error and runs nothing.
    void sourceScript(const QString& filename);
    /// Reads the file into the input; false (after an error dialog) when it cannot be read.
    bool loadScript(const QString& filename);
    /// Writes the input into the file, replacing it whole, in UTF-8, with the line ends that the file had ("\r\n" or
    /// "\n"), or for a new file those of the script last loaded or sourced; false (after an error dialog) on failure,
    /// which leaves a former file as it was.
    bool saveScript(const QString& filename);

    /// Replaces the input, and the copy that the project keeps.
    void setInputScript(const QString& text);
    QString getInputScript() const;
    /// The copy of the input that the project file keeps. Any thread.
    QString getAutoSavedScript() const;
    /// Copies the input for the project now. Main thread.
    void refreshAutoSavedScript();

    /// Appends a message line to the output. Any thread; from another one it arrives in order through the event loop.
    void appendToScriptEditor(const QString& text);
    /// Appends a grey notice of a variable that the program declared, when the preference asks for them.
    void printAutoDeclaredVariable(const QString& text);

    /// Applies the preferences' font to both editors, or a fixed-pitch one of that size when it is not installed.
    void reloadFont();
    /// Colours the input with the preferences' colours again.
    void reloadHighlighter();

    InputScriptTextEdit* getInputEditor() const;
    OutputScriptTextEdit* getOutputEditor() const;
    /// The output as plain text.
    QString getOutput() const;
    QUndoStack* getHistory() const;
    /// The ten buttons, in the order of the row: previous, next, clear history, source, load, save, execute,
    /// show/hide output, clear output, auto-declared variables.
    Button* getButton(int index) const;

Q_SIGNALS:
    void appendToScriptEditorOnMainThread(QString str);

public Q_SLOTS:
    void doAppendToScriptEditorOnMainThread(QString str);
    void onUserScrollChanged(bool atBottom);
    void onShowHideOutputClicked(bool clicked);
    void onClearOutputClicked();
    void onClearHistoryClicked();
    void onUndoClicked();
    void onRedoClicked();
    void onSourceScriptClicked();
    void onLoadScriptClicked();
    void onSaveScriptClicked();
    void onExecScriptClicked();
    void onHistoryCanUndoChanged(bool canUndo);
    void onHistoryCanRedoChanged(bool canRedo);
    void onInputScriptTextChanged();
    void onAutoSaveTimerTimedOut();
    void onShowAutoDeclVarsClicked(bool clicked);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    /// The panel's keys typed in the input are the panel's: the input would take some of them as its own edits
    /// (Ctrl+Backspace deletes a word there).
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    /// A file name from the file dialog, empty when it was cancelled.
    QString askScriptFile(bool save);
    void scrollOutputToEndIfAtBottom();

    std::unique_ptr<ScriptEditorPrivate> _imp;
};

}  // namespace Ombrix
