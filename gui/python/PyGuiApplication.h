#pragma once

#include <QString>
#include <Qt>

#include "engine/scripting/PyCoreApplication.h"

namespace Scripting {

class GuiApp;

/// The scripts' entry point to the windowed program: the engine's and the windows' application objects, user menu
/// commands and message boxes. Holds nothing.
class PyGuiApplication : public PyCoreApplication {
public:
    PyGuiApplication() = default;
    ~PyGuiApplication() override = default;

    /// A new handle on the window of that application ID, owned by the caller; null when it has no window.
    GuiApp* getGuiInstance(int idx) const;
    /// Puts a command that calls the Python function into the windows' menus, under the grouping's path, with its
    /// key.
    void addMenuCommand(const QString& grouping, const QString& pythonFunctionName);
    void addMenuCommand(const QString& grouping, const QString& pythonFunctionName, Qt::Key key,
                        const Qt::KeyboardModifiers& modifiers);
    /// The interpreter lock is given up while the box is shown.
    void errorDialog(const QString& title, const QString& message);
    void warningDialog(const QString& title, const QString& message);
    void informationDialog(const QString& title, const QString& message);
};

}  // namespace Scripting
