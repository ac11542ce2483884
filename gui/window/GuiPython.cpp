#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QMenuBar>
#include <QTextBrowser>
#include <QThread>
#include <cmath>

#include "engine/app/AppManager.h"
#include "engine/base/color/Lut.h"
#include "engine/group/NodeCollection.h"
#include "engine/image/Image.h"
#include "engine/node/Node.h"
#include "engine/nodes/utility/GroupEnds.h"
#include "engine/project/Project.h"
#include "engine/python/Interpreter.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dialogs/LogWindow.h"
#include "gui/shortcuts/ActionWithShortcut.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/window/ExportGroupTemplateDialog.h"
#include "gui/window/GuiPrivate.h"
#include "gui/window/MenuActions.h"
#include "gui/window/StandardPanes.h"

namespace Ombrix {

namespace {

constexpr int kSequenceModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier;

/// The key that the menu entry of a script's command shows. The command declared `key` with `modifiers`, which the
/// shortcut registry took as the default of its entry ("Global", userCommandActionId() of the last element of the menu
/// path); once the user's stored bindings are loaded, or the shortcut editor changed them, the entry's current binding
/// is the one to show. A declaration of another key for the same menu entry is not the entry's: it keeps its own, as
/// does an entry that does not follow the registry's (another command's of the same last element).
QKeySequence userCommandShortcut(const QAction* action, const QString& actionId, Qt::Key key,
                                 Qt::KeyboardModifiers modifiers) {
    const int combined = static_cast<int>(key) | static_cast<int>(modifiers & kSequenceModifiers);
    const QKeySequence declared = key == 0 && combined == 0 ? QKeySequence() : QKeySequence(combined);
    const ShortcutRegistry* registry = ShortcutRegistry::current();
    const auto* entry =
        registry ? dynamic_cast<const KeyBoundAction*>(registry->find(QStringLiteral("Global"), actionId)) : nullptr;
    if (!entry || !dynamic_cast<const ActionWithShortcut*>(action)) return declared;
    // A key of 0 registers no binding, as the registry does.
    const std::vector<Qt::Key> declaredKeys = key == 0 ? std::vector<Qt::Key>() : std::vector<Qt::Key>{key};
    const std::vector<Qt::KeyboardModifiers> declaredModifiers =
        key == 0 ? std::vector<Qt::KeyboardModifiers>() : std::vector<Qt::KeyboardModifiers>{modifiers};
    if (entry->defaultKeys != declaredKeys || entry->defaultModifiers != declaredModifiers) return declared;
    if (entry->keys.empty() || entry->modifiers.empty()) return QKeySequence();
    return makeKeySequence(entry->modifiers.front(), entry->keys.front());
}

}  // namespace

void Gui::addMenuEntry(const QString& menuGrouping, const std::string& pythonFunction, Qt::Key key,
                       Qt::KeyboardModifiers modifiers) {
    const QStringList elements = menuGrouping.split(QLatin1Char('/'));
    const GuiAppInstancePtr app = getApp();
    const std::string script =
        "app = " + (app ? app->getAppIDString() : std::string("app1")) + "\n" + pythonFunction + "()\n";
    QAction* action = _imp->findActionRecursive(0, _imp->menuBar, elements);
    if (!action || !isUserCommand(action)) {
        // An entry that names a built-in action of the shortcut registry takes the key it declares and keeps the
        // action's own behaviour. A command that declares no key leaves the action's own shortcut alone: a script
        // adding "File/Save Project" without a key must not silently take Ctrl+S away from the user. Any other
        // action found by its text (a recent file, a help link, a view) is left alone.
        if (!dynamic_cast<ActionWithShortcut*>(action)) return;
        const int combined = static_cast<int>(key) | static_cast<int>(modifiers & kSequenceModifiers);
        if (combined != 0) action->setShortcut(QKeySequence(combined));
        _imp->pythonCommands[action] = script;
        return;
    }
    action->setShortcut(
        userCommandShortcut(action, QString::fromStdString(userCommandActionId(elements.back())), key, modifiers));
    _imp->pythonCommands[action] = script;
}

void Gui::onUserCommandTriggered() {
    auto* action = qobject_cast<QAction*>(sender());
    if (!action || !isUserCommand(action)) return;
    const auto found = _imp->pythonCommands.find(action);
    if (found == _imp->pythonCommands.end()) return;
    std::string error, output;
    if (Python::interpretPythonScript(found->second, &error, &output)) {
        appendToScriptEditor(output);
    } else {
        appendToScriptEditor(error);
    }
}

// The whole text, decoded as UTF-8: what a script prints after a NUL is still its output.
void Gui::appendToScriptEditor(const std::string& text) {
    if (_imp->scriptEditor) _imp->scriptEditor->appendToScriptEditor(QString::fromStdString(text));
}

void Gui::printAutoDeclaredVariable(const std::string& text) {
    if (_imp->scriptEditor) _imp->scriptEditor->printAutoDeclaredVariable(QString::fromStdString(text));
}

void Gui::reloadScriptEditorFonts() {
    if (_imp->scriptEditor) _imp->scriptEditor->reloadFont();
}

void Gui::exportGroupAsPythonScript(NodeCollection* collection) {
    if (!collection) return;
    for (const NodePtr& node : collection->getNodes()) {
        if (node->isActivated() && dynamic_cast<GroupOutput*>(node->getEffectInstance().get())) {
            ExportGroupTemplateDialog dialog(collection, this, this);
            dialog.exec();
            return;
        }
    }
    errorDialog(
        QCoreApplication::translate("Gui", "Export").toStdString(),
        QCoreApplication::translate("Gui", "To export as group, at least one Ouptut node must exist.").toStdString(),
        false);
}

void Gui::exportProjectAsGroup() {
    if (const GuiAppInstancePtr app = getApp()) exportGroupAsPythonScript(app->getProject().get());
}

void Gui::showErrorLog() {
    if (QThread::currentThread() != thread()) {
        Q_EMIT s_showLogOnMainThread();
        return;
    }
    onShowLogOnMainThreadReceived();
}

void Gui::onShowLogOnMainThreadReceived() {
    std::list<LogEntry> entries;
    if (appPTR) appPTR->getErrorLog_mt_safe(&entries);
    _imp->errorLogWindow->displayLog(entries);
    _imp->errorLogWindow->show();
    _imp->errorLogWindow->raise();
}

void Gui::onNodeNameChanged(const QString& /*name*/) {
    auto* node = qobject_cast<Node*>(sender());
    if (node && node->isEffectViewer()) Q_EMIT viewersChanged();
}

}  // namespace Ombrix
