/*
 * Passes calls from scripts on to the running application: it looks up windows by application ID,
 * adds menu commands and shows message boxes. Menu commands are held to the main thread, and
 * message boxes run without the interpreter lock. No state is kept between calls.
 */
#include "gui/python/PyGuiApplication.h"

#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/python/PythonGILLocker.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/python/GuiApp.h"
#include "gui/python/MainThreadOnly.h"

using namespace Ombrix;

namespace Scripting {

GuiApp* PyGuiApplication::getGuiInstance(int idx) const {
    const AppInstancePtr instance = appPTR ? appPTR->getAppInstance(idx) : AppInstancePtr();
    // The cast gives null both for an unknown ID and for an instance without a window, so either
    // ends as a null handle.
    const auto guiInstance = std::dynamic_pointer_cast<GuiAppInstance>(instance);
    return guiInstance ? new GuiApp(guiInstance) : nullptr;
}

void PyGuiApplication::addMenuCommand(const QString& grouping, const QString& pythonFunctionName) {
    // Checked before appPTR, so a call from another thread raises even when there is no
    // application.
    requireMainThread("PyGuiApplication", "addMenuCommand");
    // Qt has no key of value 0: the command gets no shortcut.
    if (appPTR) appPTR->addCommand(grouping, pythonFunctionName.toStdString(), Qt::Key(0), Qt::NoModifier);
}

void PyGuiApplication::addMenuCommand(const QString& grouping, const QString& pythonFunctionName, Qt::Key key,
                                      const Qt::KeyboardModifiers& modifiers) {
    requireMainThread("PyGuiApplication", "addMenuCommand");
    if (appPTR) appPTR->addCommand(grouping, pythonFunctionName.toStdString(), key, modifiers);
}

void PyGuiApplication::errorDialog(const QString& title, const QString& message) {
    // Holds until the function returns; otherwise other Python threads would stall while the box
    // waits for the user.
    const PythonGILReleaser released;
    Dialogs::errorDialog(title.toStdString(), message.toStdString(), false);
}

void PyGuiApplication::warningDialog(const QString& title, const QString& message) {
    const PythonGILReleaser released;
    Dialogs::warningDialog(title.toStdString(), message.toStdString(), false);
}

void PyGuiApplication::informationDialog(const QString& title, const QString& message) {
    const PythonGILReleaser released;
    Dialogs::informationDialog(title.toStdString(), message.toStdString(), false);
}

}  // namespace Scripting
