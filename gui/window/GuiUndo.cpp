#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QUndoGroup>
#include <QUndoStack>

#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/panes/TabWidget.h"
#include "gui/window/AboutWindow.h"
#include "gui/dialogs/PreferencesPanel.h"
#include "gui/window/GuiPrivate.h"

namespace Ombrix {

void Gui::registerNewUndoStack(QUndoStack* stack) {
    if (!stack || _imp->undoStackActions.count(stack)) return;
    _imp->undoGroup->addStack(stack);
    QAction* undo = stack->createUndoAction(stack, QString());
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = stack->createRedoAction(stack, QString());
    redo->setShortcut(QKeySequence::Redo);
    _imp->undoStackActions.emplace(stack, std::make_pair(undo, redo));
    // A stack that goes away takes its actions out of the Edit menu first.
    connect(stack, &QObject::destroyed, this, [this, stack] { removeUndoStack(stack); });
}

void Gui::removeUndoStack(QUndoStack* stack) {
    const auto found = _imp->undoStackActions.find(stack);
    if (found == _imp->undoStackActions.end()) return;
    if (_imp->editMenu && found->second.first == _imp->currentUndoAction) {
        _imp->editMenu->removeAction(_imp->currentUndoAction);
        _imp->currentUndoAction = nullptr;
    }
    if (_imp->editMenu && found->second.second == _imp->currentRedoAction) {
        _imp->editMenu->removeAction(_imp->currentRedoAction);
        _imp->currentRedoAction = nullptr;
    }
    _imp->undoStackActions.erase(found);
}

void Gui::onCurrentUndoStackChanged(QUndoStack* stack) {
    if (!_imp->editMenu) return;
    const auto found = _imp->undoStackActions.find(stack);
    if (found == _imp->undoStackActions.end()) return;
    _imp->setUndoRedoActions(found->second.first, found->second.second);
}

QUndoGroup* Gui::getUndoGroup() const {
    return _imp->undoGroup;
}

QAction* Gui::getCurrentUndoAction() const {
    return _imp->currentUndoAction;
}

QAction* Gui::getCurrentRedoAction() const {
    return _imp->currentRedoAction;
}

void Gui::connectInput(int inputNb, bool isASide) {
    if (NodeGraph* graph = _imp->targetGraph()) graph->connectCurrentViewerToSelection(inputNb, isASide);
}

void Gui::connectAInput(int inputNb) {
    connectInput(inputNb, true);
}

void Gui::connectBInput(int inputNb) {
    connectInput(inputNb, false);
}

void Gui::connectAInput() {
    if (auto* action = qobject_cast<QAction*>(sender())) connectInput(action->data().toInt(), true);
}

void Gui::connectBInput() {
    if (auto* action = qobject_cast<QAction*>(sender())) connectInput(action->data().toInt(), false);
}

void Gui::showSettings() {
    if (!_imp->preferences) {
        _imp->preferences = new PreferencesPanel(this);
        _imp->preferences->createGui();
    }
    _imp->preferences->show();
    _imp->preferences->raise();
    _imp->preferences->activateWindow();
}

PreferencesPanel* Gui::getPreferencesPanel() const {
    return _imp->preferences;
}

AboutWindow* Gui::getAboutWindow() {
    // Made on first use: reading the OpenGL renderers takes a while that start-up need not wait for.
    if (!_imp->aboutWindow) _imp->aboutWindow = new AboutWindow(this);
    return _imp->aboutWindow;
}

void Gui::showAbout() {
    const QPointer<AboutWindow> about = getAboutWindow();
    const auto bringUp = [&about] {
        about->show();
        about->raise();
        about->activateWindow();
    };
    // Asked again while its loop still runs, as when its key comes straight after the Escape that closed it and
    // before that loop has returned: the window comes back up and the running loop goes on with it, rather than
    // a second loop that the toolkit refuses, which left the window up with no loop at all.
    if (_imp->aboutLoopRunning) {
        bringUp();
        return;
    }
    const QPointer<Gui> self(this);
    _imp->aboutLoopRunning = true;
    // Modal before it shows: exec() on a window already shown leaves it modeless, and the window behind it could
    // then open it again from inside its own loop.
    about->setWindowModality(Qt::ApplicationModal);
    do {
        bringUp();
        about->exec();
    } while (about && about->isVisible());
    if (self) _imp->aboutLoopRunning = false;
}

}  // namespace Ombrix
