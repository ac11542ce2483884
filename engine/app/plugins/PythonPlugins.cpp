/*
 * Loads Python plug-ins in two passes over the manager's search folders. The first pass runs the
 * start-up scripts; the second asks each remaining module for its description and registers it
 * with the manager. The folder list is computed afresh for the second pass, and errors from either
 * pass end up in logFailure().
 */
#include "engine/app/plugins/PythonPlugins.h"

#include <QDir>
#include <QFile>
#include <iostream>

#include "engine/app/AppManager.h"
#include "engine/python/ScriptModules.h"

namespace Ombrix {

namespace {

constexpr char kStartupScript[] = "init.py";
constexpr char kGuiStartupScript[] = "initGui.py";

// Callers may hand over a result's error unchecked, since an empty one means success and ends the
// call.
void logFailure(AppManager& manager, const QString& source, const std::string& error) {
    if (error.empty()) return;
    const QString message = AppManager::tr("Failed to load %1: %2").arg(source, QString::fromStdString(error));
    manager.writeToErrorLog_mt_safe(source, QDateTime::currentDateTime(), message);
    if (manager.isBackground()) std::cerr << message.toStdString() << std::endl;
}

/// The search folders that exist, each once, after making sure that they are on `sys.path`.
QStringList importableFolders(AppManager& manager) {
    QStringList folders;
    for (const QString& path : manager.getAllNonOFXPluginsPaths()) {
        // canonicalPath() resolves symbolic links and is empty for a missing folder, so two routes
        // to one folder count once.
        const QString folder = QDir(path).canonicalPath();
        if (folder.isEmpty() || folders.contains(folder)) continue;
        folders << folder;
        logFailure(manager, folder, Python::appendToSysPath(folder.toStdString()).error);
    }
    return folders;
}

void runStartupScript(AppManager& manager, const QString& path) {
    QFile file(path);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) return logFailure(manager, path, file.errorString().toStdString());
    const Python::ScriptResult result = Python::runScript(file.readAll().toStdString(), path.toStdString());
    // The output is printed whether or not the script failed.
    std::cout << result.output << std::flush;
    logFailure(manager, path, result.error);
}

void registerPyPlug(AppManager& manager, const QFileInfo& file) {
    std::string error;
    // completeBaseName() drops only the last suffix, so blur.v2.py is looked up as blur.v2.
    const auto info = Python::getGroupInfos(file.path().toStdString(), file.completeBaseName().toStdString(), &error);
    // A module that yields neither a description nor an error text is skipped without a log entry.
    if (!info) return logFailure(manager, file.filePath(), error);

    PluginDescription description;
    description.id = QString::fromStdString(info->pluginID);
    description.label = QString::fromStdString(info->label);
    // "Filter/Blur" becomes the two levels Filter and Blur. Empty parts are dropped, so a leading
    // slash adds no level.
    description.grouping = QString::fromStdString(info->grouping).split('/', Qt::SkipEmptyParts);
    description.majorVersion = static_cast<int>(info->version);
    description.resourcesPath = file.path() + '/';
    description.iconFilePath = QString::fromStdString(info->iconFilePath);
    // A null result means that the description was not registered, so there is no record to
    // complete.
    if (Plugin* plugin = manager.registerPlugin(std::move(description))) {
        plugin->setPythonModule(file.path() + '/' + file.completeBaseName());
        plugin->setToolsetScript(info->isToolset);
    }
}

}  // namespace

void loadPythonPlugins(AppManager& manager) {
    // A failed import is logged, and loading goes on without it.
    logFailure(manager, "PySide2", Python::runScript("import PySide2\nfrom PySide2 import QtCore\n").error);
    for (const QString& folder : importableFolders(manager)) {
        runStartupScript(manager, folder + '/' + kStartupScript);
        if (!manager.isBackground()) runStartupScript(manager, folder + '/' + kGuiStartupScript);
    }
    // The start-up scripts may have added folders.
    for (const QString& folder : importableFolders(manager)) {
        // Sorting by name fixes which of two modules in one folder registers first when both claim
        // the same identifier and version.
        for (const QFileInfo& file :
             QDir(folder).entryInfoList({"*.py"}, QDir::Files | QDir::CaseSensitive, QDir::Name)) {
            // initGui.py is left out in background mode too, although it was not run there.
            const bool isStartupScript = file.fileName() == kStartupScript || file.fileName() == kGuiStartupScript;
            if (!isStartupScript) registerPyPlug(manager, file);
        }
    }
}

}  // namespace Ombrix
