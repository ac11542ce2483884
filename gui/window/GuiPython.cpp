#include <QAction>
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
#include "gui/window/ExportGroupTemplateDialog.h"
#include "gui/dialogs/LogWindow.h"
#include "gui/window/GuiPrivate.h"
#include "gui/window/MenuActions.h"
#include "gui/window/StandardPanes.h"

namespace Ombrix {

void Gui::addMenuEntry(const QString& menuGrouping, const std::string& pythonFunction, Qt::Key key,
                       Qt::KeyboardModifiers modifiers) {
    const QStringList elements = menuGrouping.split(QLatin1Char('/'));
    const GuiAppInstancePtr app = getApp();
    const std::string script =
        "app = " + (app ? app->getAppIDString() : std::string("app1")) + "\n" + pythonFunction + "()\n";
    QAction* action = _imp->findActionRecursive(0, _imp->menuBar, elements);
    if (!action || !isUserCommand(action)) {
        // An entry that names a built-in action takes the key and keeps the action's own behaviour.
        if (action) action->setShortcut(QKeySequence(static_cast<int>(key) | static_cast<int>(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier))));
        if (action) _imp->pythonCommands[action] = script;
        return;
    }
    const int combined = static_cast<int>(key) |
                         static_cast<int>(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                                       Qt::MetaModifier | Qt::KeypadModifier));
    action->setShortcut(key == 0 && combined == 0 ? QKeySequence() : QKeySequence(combined));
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

void Gui::appendToScriptEditor(const std::string& text) {
    if (_imp->scriptEditor) _imp->scriptEditor->appendToScriptEditor(QString::fromUtf8(text.c_str()));
}

void Gui::printAutoDeclaredVariable(const std::string& text) {
    if (_imp->scriptEditor) _imp->scriptEditor->printAutoDeclaredVariable(QString::fromUtf8(text.c_str()));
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
    errorDialog(tr("Export").toStdString(),
                         tr("To export as group, at least one Ouptut node must exist.").toStdString(), false);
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
