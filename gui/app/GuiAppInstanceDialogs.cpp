// The dialogs that a GUI application instance shows for the engine, from any thread: messages and questions through
// its window, file dialogs asked on the main thread, and the count of dialogs shown.

#include "gui/app/GuiAppInstance.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <functional>
#include <mutex>
#include <string>

#include "engine/app/AppManager.h"
#include "engine/base/threading/HandOver.h"
#include "gui/app/GuiAppInstancePrivate.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

/// Counts a dialog as shown while it lives. Any thread.
class ShowingDialog {
public:
    ShowingDialog(std::mutex& mutex, int& count) : _mutex(mutex), _count(count) {
        const std::lock_guard<std::mutex> lock(_mutex);
        ++_count;
    }
    ~ShowingDialog() {
        const std::lock_guard<std::mutex> lock(_mutex);
        --_count;
    }
    ShowingDialog(const ShowingDialog&) = delete;
    ShowingDialog& operator=(const ShowingDialog&) = delete;

private:
    std::mutex& _mutex;
    int& _count;
};

/// Has the window show a message dialog, which the window counts as shown while it is up; nothing without a window.
template <typename Show>
void showMessage(GuiAppInstancePrivate& imp, Show&& show) {
    if (!imp.gui) return;
    if (appPTR) appPTR->hideSplashScreen();
    show(*imp.gui);
}

}  // namespace


void GuiAppInstance::errorDialog(const std::string& title, const std::string& message, bool useHtml) const {
    showMessage(*_imp, [&](Gui& gui) { gui.errorDialog(title, message, useHtml); });
}

void GuiAppInstance::errorDialog(const std::string& title, const std::string& message, bool* stopAsking,
                                 bool useHtml) const {
    showMessage(*_imp, [&](Gui& gui) { gui.errorDialog(title, message, stopAsking, useHtml); });
}

void GuiAppInstance::warningDialog(const std::string& title, const std::string& message, bool useHtml) const {
    showMessage(*_imp, [&](Gui& gui) { gui.warningDialog(title, message, useHtml); });
}

void GuiAppInstance::warningDialog(const std::string& title, const std::string& message, bool* stopAsking,
                                   bool useHtml) const {
    showMessage(*_imp, [&](Gui& gui) { gui.warningDialog(title, message, stopAsking, useHtml); });
}

void GuiAppInstance::informationDialog(const std::string& title, const std::string& message, bool useHtml) const {
    showMessage(*_imp, [&](Gui& gui) { gui.informationDialog(title, message, useHtml); });
}

void GuiAppInstance::informationDialog(const std::string& title, const std::string& message, bool* stopAsking,
                                       bool useHtml) const {
    showMessage(*_imp, [&](Gui& gui) { gui.informationDialog(title, message, stopAsking, useHtml); });
}

StandardButtonEnum GuiAppInstance::questionDialog(const std::string& title, const std::string& message, bool useHtml,
                                                  StandardButtons buttons, StandardButtonEnum defaultButton) const {
    StandardButtonEnum answer = eStandardButtonIgnore;
    showMessage(*_imp, [&](Gui& gui) { answer = gui.questionDialog(title, message, useHtml, buttons, defaultButton); });
    return answer;
}

StandardButtonEnum GuiAppInstance::questionDialog(const std::string& title, const std::string& message, bool useHtml,
                                                  StandardButtons buttons, StandardButtonEnum defaultButton,
                                                  bool* stopAsking) const {
    StandardButtonEnum answer = eStandardButtonIgnore;
    showMessage(*_imp, [&](Gui& gui) {
        answer = gui.questionDialog(title, message, useHtml, buttons, defaultButton, stopAsking);
    });
    return answer;
}

namespace {

/// Runs `ask` on the main thread, waiting for it from any other.
std::string onMainThread(Gui* gui, const std::function<std::string()>& ask) {
    if (QThread::currentThread() == gui->thread()) return ask();
    std::string answer;
    // The answer comes back through Qt's wait, which the thread sanitizer cannot see either.
    QMetaObject::invokeMethod(gui, handOver([&] {
        answer = ask();
        sendHandOver(&answer);
    }), Qt::BlockingQueuedConnection);
    receiveHandOver(&answer);
    return answer;
}

/// The file that the window's dialog `ask` returns, asked on the main thread and counted as shown meanwhile; empty
/// without a window or while it closes. Unlike a message, a file dialog leaves the splash screen as it is.
template <typename Ask>
std::string askForFile(GuiAppInstancePrivate& imp, Ask&& ask) {
    Gui* gui = imp.gui;
    if (!gui || gui->isAboutToClose()) return {};
    const ShowingDialog showing(imp.dialogMutex, imp.showingDialogs);
    return onMainThread(gui, [gui, &ask] { return ask(*gui); });
}

}  // namespace

std::string GuiAppInstance::openImageFileDialog() {
    return askForFile(*_imp, [](Gui& gui) { return gui.openImageSequenceDialog(); });
}

std::string GuiAppInstance::saveImageFileDialog() {
    return askForFile(*_imp, [](Gui& gui) { return gui.saveImageSequenceDialog(); });
}

bool GuiAppInstance::isShowingDialog() const {
    const std::lock_guard<std::mutex> lock(_imp->dialogMutex);
    return _imp->showingDialogs > 0;
}

void GuiAppInstance::dialogOpened() const {
    const std::lock_guard<std::mutex> lock(_imp->dialogMutex);
    ++_imp->showingDialogs;
}

void GuiAppInstance::dialogClosed() const {
    bool last = false;
    {
        const std::lock_guard<std::mutex> lock(_imp->dialogMutex);
        last = --_imp->showingDialogs == 0;
    }
    // The viewers left their overlays out while the box was up: they draw them again now, not only at their next
    // render or at a change that the box happened to bring.
    const QPointer<Gui> gui = _imp->gui;
    if (last && gui) {
        QMetaObject::invokeMethod(gui.data(), [gui] {
            if (gui && !gui->isAboutToClose()) gui->redrawAllViewers();
        }, Qt::QueuedConnection);
    }
}

}  // namespace Ombrix
