#include "gui/panes/PaneScripting.h"

#include <QWidget>

#include "engine/node/Node.h"
#include "engine/python/Interpreter.h"
#include "engine/python/ScriptNames.h"
#include "engine/python/Variables.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/panes/PaneGeometry.h"
#include "gui/panes/PanelWidget.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

AppInstancePtr appOf(const Gui* gui) {
    return gui ? std::static_pointer_cast<AppInstance>(gui->getApp()) : AppInstancePtr();
}

void report(const AppInstancePtr& app, const QString& message) {
    if (app) app->appendToScriptEditor(message.toStdString() + "\n");
}

/// True when every name is a plain identifier; otherwise says which is not.
bool checkNames(const AppInstancePtr& app, const QString& what, std::initializer_list<QString> names) {
    for (const QString& name : names) {
        if (!isPlainIdentifier(name)) {
            report(app, QObject::tr("%1: \"%2\" is not a valid Python name").arg(what, name));
            return false;
        }
    }
    return true;
}

/// Whether `name` is one of the pane handle's own methods or attributes, such as `count`: a tab of that name is not
/// made an attribute of the pane, which would hide it. The tab is still reached through the window's lookup.
bool isPaneHandleAttribute(const QString& appName, const QString& pane, const QString& name) {
    return Python::isVariableDefined((appName + "." + pane + ".__class__." + name).toStdString());
}

QString factoryFor(PaneTabKind kind) {
    return kind == PaneTabKind::viewer ? QStringLiteral("getViewer") : QStringLiteral("getUserPanel");
}

/// What the factory is given: a viewer is looked up by its node's fully qualified name, which its tab's name is not
/// inside a group, nor where another tab held the node's name first; a script panel by its tab's name.
QString factoryArgument(const PanelWidget* panel, const QString& name) {
    const auto* viewer = dynamic_cast<const ViewerTab*>(panel);
    ViewerInstance* instance = viewer ? viewer->getInternalNode() : nullptr;
    const NodePtr node = instance ? instance->getNode() : NodePtr();
    return node ? QString::fromStdString(node->getFullyQualifiedName()) : name;
}

}  // namespace

PaneTabKind paneTabKind(const PanelWidget* panel) {
    if (!panel) return PaneTabKind::none;
    if (dynamic_cast<const ViewerTab*>(panel)) return PaneTabKind::viewer;
    // Script panels say so through their widget's class, which the scripting room defines.
    if (panel->getWidget() && panel->getWidget()->inherits("Scripting::PyPanel")) return PaneTabKind::userPanel;
    return PaneTabKind::none;
}

bool declarePaneTab(Gui* gui, const QString& pane, const QString& name, const PanelWidget* panel) {
    const PaneTabKind kind = paneTabKind(panel);
    const AppInstancePtr app = appOf(gui);
    if (!app || kind == PaneTabKind::none || !Python::isInterpreterRunning()) return true;
    const QString appName = QString::fromStdString(app->getAppIDString());
    if (!checkNames(app, QObject::tr("Declaring a tab to Python"), {pane, name})) return false;
    const QString path = appName + "." + pane + "." + name;
    const QString function = appName + "." + factoryFor(kind);
    // An instance that the GUI's scripting module does not serve has no tabs to hand out: nothing to declare.
    if (!Python::isVariableDefined(function.toStdString())) return true;
    if (isPaneHandleAttribute(appName, pane, name)) {
        report(app, QObject::tr("%1: \"%2\" is the name of an operation of %3.%4; use %5('%2')")
                        .arg(QObject::tr("Declaring a tab to Python"), name, appName, pane, function));
        return false;
    }
    const QString argument = factoryArgument(panel, name);
    app->printAutoDeclaredVariable(QString("%1 = %2('%3')").arg(path, function, argument).toStdString());
    if (Python::declareVariable(path.toStdString(), function.toStdString(), {argument.toStdString()})) return true;
    report(app, QObject::tr("Could not declare %1 to Python").arg(path));
    return false;
}

bool removePaneTab(Gui* gui, const QString& pane, const QString& name, PaneTabKind kind) {
    const AppInstancePtr app = appOf(gui);
    if (!app || kind == PaneTabKind::none || !Python::isInterpreterRunning()) return true;
    if (!isPlainIdentifier(pane) || !isPlainIdentifier(name)) return true;
    // Such a tab was never declared: what the path names is the handle's own.
    if (isPaneHandleAttribute(QString::fromStdString(app->getAppIDString()), pane, name)) return true;
    const std::string path = app->getAppIDString() + "." + pane.toStdString() + "." + name.toStdString();
    if (!Python::isVariableDefined(path)) return true;
    app->printAutoDeclaredVariable("del " + path);
    if (Python::deleteVariable(path)) return true;
    report(app, QObject::tr("Could not delete %1 in Python").arg(QString::fromStdString(path)));
    return false;
}

bool renamePane(Gui* gui, const QString& oldName, const QString& newName) {
    const AppInstancePtr app = appOf(gui);
    if (!app || !Python::isInterpreterRunning()) return true;
    if (!checkNames(app, QObject::tr("Naming a pane in Python"), {newName})) return false;
    removePane(gui, oldName);
    const std::string appName = app->getAppIDString();
    if (!Python::isVariableDefined(appName + ".getTabWidget")) return true;
    if (Python::declareVariable(appName + "." + newName.toStdString(), appName + ".getTabWidget",
                                {newName.toStdString()})) {
        return true;
    }
    report(app, QObject::tr("Could not declare %1.%2 to Python").arg(QString::fromStdString(appName), newName));
    return false;
}

bool isFreePaneName(const Gui* gui, const QString& name) {
    if (!isPlainIdentifier(name) || Python::isPythonKeyword(name.toStdString())) return false;
    const AppInstancePtr app = appOf(gui);
    if (!app || !Python::isInterpreterRunning()) return true;
    return !Python::isVariableDefined(app->getAppIDString() + "." + name.toStdString());
}

bool removePane(Gui* gui, const QString& pane) {
    const AppInstancePtr app = appOf(gui);
    if (!app || pane.isEmpty() || !isPlainIdentifier(pane) || !Python::isInterpreterRunning()) return true;
    const std::string path = app->getAppIDString() + "." + pane.toStdString();
    return !Python::isVariableDefined(path) || Python::deleteVariable(path);
}

bool renamePaneTab(Gui* gui, const QString& pane, const QString& oldName, const QString& newName,
                   const PanelWidget* viewer) {
    removePaneTab(gui, pane, oldName, PaneTabKind::viewer);
    return declarePaneTab(gui, pane, newName, viewer);
}

}  // namespace Ombrix
