/*
 * Runs the Python functions that the project's settings name for load, close and save. Load and
 * close go through runWithApp, which passes the application as the only argument; save also passes
 * the path and the auto-save flag, and hands its caller the path to write to. With no application
 * instance, no callback runs.
 */
#include "engine/project/ProjectCallbacks.h"

#include "engine/app/AppInstance.h"
#include "engine/project/Project.h"
#include "engine/python/Callback.h"

namespace Ombrix {

namespace {

Python::CallbackArgument appArgument(const AppInstance& app) { return {"app", Python::Variable{app.getAppIDString()}}; }

void runWithApp(const Project& project, const std::string& callback, const Python::CallbackMessages& messages) {
    if (const AppInstancePtr app = project.getApp()) Python::runCallback(*app, callback, {appArgument(*app)}, messages);
}

}  // namespace

void runOnProjectLoadCallback(const Project& project) {
    runWithApp(project, project.getOnProjectLoadCB(),
               {"Failed to run onProjectLoaded callback: ",
                "The on  project loaded callback supports the following signature(s):\n- callback(app)"});
}

void runOnProjectCloseCallback(const Project& project) {
    runWithApp(project, project.getOnProjectCloseCB(),
               {"Failed to run onProjectClose callback: ",
                "The on project close callback supports the following signature(s):\n- callback(app)"});
}

std::string runOnProjectSaveCallback(const Project& project, const std::string& filePath, bool autoSave) {
    const AppInstancePtr app = project.getApp();
    // Without an instance the save still needs a path, so the given one goes back as it came.
    if (!app) return filePath;
    const Python::CallbackResult result = Python::runCallback(
        *app, project.getOnProjectSaveCB(), {{"filename", filePath}, appArgument(*app), {"autoSave", autoSave}},
        {"Failed to run onProjectSave callback: ",
         "The on project save callback supports the following signature(s):\n- callback(filename,app,autoSave)"});
    // The returned text replaces the whole path: for "/a/x.oxp", a function returning "/b/x.oxp"
    // moves the write to /b, while one returning nothing keeps /a.
    return result.returnedText.empty() ? filePath : result.returnedText;
}

}  // namespace Ombrix
