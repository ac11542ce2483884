// The closing of a GUI application instance: its window goes, at once or, when a dialog, a menu or a command still
// runs an event loop over it, once that loop has returned; and the resetting and closing of its project.

#include "gui/app/GuiAppInstance.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>

#include "gui/app/GuiAppInstancePrivate.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

/// How many letEventsThroughFromCommand() calls are under way, one inside the other. Main thread.
int commandEventsDepth = 0;

/// True while a loop other than the main one runs, or a command handles events from inside its own frame.
bool insideNestedEvents() {
    return QThread::currentThread()->loopLevel() > 1 || commandEventsDepth > 0;
}

/// Runs `finish` once no event loop runs inside the application's own: the dialogs and menus that ran one over it
/// have then returned, and so have the commands that opened them. Work done from inside such a loop would pull the
/// window or the project from under the command, which still holds them, often on its stack. It runs from a turn of
/// the main loop of its own, never from the dispatcher's wake-up; when the application's loop ends first, it runs
/// then.
void onceNestedLoopsReturn(std::function<void()> finish) {
    enum class State { Waiting, Posted, Done };
    const auto state = std::make_shared<State>(State::Waiting);
    // Holds the connections until `finish` has run, whatever becomes of the objects that `finish` works on.
    auto* waiting = new QObject(qApp);
    const auto run = [state, waiting, finish = std::move(finish)] {
        if (*state == State::Done) return;
        *state = State::Done;
        waiting->deleteLater();
        finish();
    };
    // Every turn of any loop, also of processEvents(), wakes the dispatcher.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, waiting,
                     [state, waiting, run] {
                         if (*state != State::Waiting || insideNestedEvents()) return;
                         *state = State::Posted;
                         QMetaObject::invokeMethod(
                             waiting,
                             [state, run] {
                                 if (*state != State::Posted) return;
                                 if (insideNestedEvents()) {
                                     *state = State::Waiting;
                                     return;
                                 }
                                 run();
                             },
                             Qt::QueuedConnection);
                     });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, waiting, run);
}

}  // namespace


void GuiAppInstance::aboutToQuit() {
    deletePreviewProvider();
    // Events processed below may ask this instance to quit again.
    if (!_imp->gui || _imp->closing) return;
    _imp->closing = true;
    Gui* gui = _imp->gui.data();
    gui->setGuiAboutToClose(true);
    gui->notifyGuiClosing();
    // A modal dialog of the window that waits for the user (a question, a file dialog, the about window, the group
    // export) or one of its menus runs an event loop of its own, from which this call may come, as on a termination
    // signal; so may a question of another window, over them. A dialog or menu that has just closed may still be
    // inside its loop, so the loop itself is what tells.
    // A command that handles events from inside its frame, as the progress of a long operation or a project load
    // does, is the same.
    const bool nested = isShowingDialog() || insideNestedEvents();
    if (!nested) AppInstance::aboutToQuit();
    _imp->gui.clear();
    // The window goes after the project, whose nodes' items it holds: not as soon as it is closed.
    if (nested) gui->setAttribute(Qt::WA_DeleteOnClose, false);
    gui->close();
    if (nested) {
        // Each is dismissed, and the window goes once every such loop has returned: deleting it before would delete
        // the dialog or menu under the feet of the command that runs it, which may hold it on its stack.
        for (QMenu* menu : gui->findChildren<QMenu*>()) {
            if (menu->isVisible()) menu->close();
        }
        for (QDialog* dialog : gui->findChildren<QDialog*>()) {
            if (dialog->isVisible()) dialog->reject();
        }
        gui->hide();
        // The project stays too, and so does this instance, which the manager forgets meanwhile.
        const AppInstancePtr self = shared_from_this();
        onceNestedLoopsReturn([self, window = QPointer<Gui>(gui)] {
            self->AppInstance::aboutToQuit();
            if (window) window->deleteLater();
        });
        return;
    }
    gui->deleteLater();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void GuiAppInstance::letEventsThroughFromCommand() {
    ++commandEventsDepth;
    QCoreApplication::processEvents();
    --commandEventsDepth;
}

bool GuiAppInstance::resetProject() {
    return _imp->gui ? _imp->gui->abortProject(false, true, true) : AppInstance::resetProject();
}

bool GuiAppInstance::closeProject() {
    return _imp->gui ? _imp->gui->abortProject(true, true, true) : AppInstance::closeProject();
}

}  // namespace Ombrix
