#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// The dialog in which the user types a Python script: what is already imported and declared, the input, a
/// "Multi-line" toggle, help, and the live result of the script, or its error. A text is compiled on every change,
/// and run only once the user has paused typing, under a time limit that interrupts it: no text, even one that
/// never ends, freezes the window. A text pasted from another program may be anything: it is not run here, until
/// the input has been emptied. A subclass tells what the script means. Main thread.
class EditScriptDialog : public QDialog {
    Q_OBJECT

public:
    /// How long the user pauses before a text runs; it may then run for kTypedScriptTimeLimit.
    static constexpr int kPauseMs = 300;

    EditScriptDialog(Gui* gui, QWidget* parent);
    ~EditScriptDialog() override;

    /// Builds the widgets; once, right after construction.
    void create(const QString& initialScript, bool makeUseRetButton);

    /// The text of the input; `hasRetVariable` receives whether Multi-line is there and checked.
    QString getExpression(bool* hasRetVariable) const;
    bool isUseRetButtonChecked() const;
    /// Runs the script at once, under the time limit, and shows the result.
    void compileAndSetResult(const QString& script);
    /// What the result area shows.
    QString getResultText() const;

protected:
    virtual void setTitle() = 0;
    virtual bool hasRetVariable() const { return false; }
    virtual void getImportedModules(QStringList& modules) const = 0;
    virtual void getDeclaredVariables(std::list<std::pair<QString, QString>>& variables) const = 0;
    /// The error that keeps the text from compiling; empty when it compiles. Runs nothing.
    virtual QString checkSyntax(const QString& script) = 0;
    /// Runs the text and gives what it evaluates to, or "ERROR: " and the error.
    virtual QString compileExpression(const QString& script) = 0;
    virtual QString getCustomHelp() = 0;
    /// The name by which the text reaches the node of a parameter dropped on the input; by default the node's path
    /// from the project's top level.
    virtual std::string droppedNodeName(const Node& node) const;

    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

    static QString getHelpPart1();
    static QString getHelpThisNodeVariable();
    static QString getHelpThisGroupVariable();
    static QString getHelpThisParamVariable();
    static QString getHelpDimensionVariable();
    static QString getHelpPart2();

private Q_SLOTS:
    void onUseRetButtonClicked(bool useRet);
    void onTextEditChanged();
    void onHelpRequested();
    void onPauseElapsed();

private:
    struct Private;
    std::unique_ptr<Private> _imp;
};

}  // namespace Ombrix
