// An application instance and Python: its variable, its command-line scripts and its callback.

#include <QFile>
#include <QFileInfo>
#include <iostream>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Settings.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/app/cli/PythonCommands.h"
#include "engine/app/instance/NodeFactory.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/project/Project.h"
#include "engine/python/Callback.h"
#include "engine/python/EngineModule.h"
#include "engine/python/ScriptModules.h"

namespace Ombrix {

namespace {

/// The interpreter's error without the copy of the script that it begins with.
std::string withoutScript(const std::string& error, const std::string& script) {
    // The error counts as prefixed only when it begins with this very script, so any other error,
    // such as one from another script, comes back unchanged.
    const std::string heading = "While executing script:\n" + script;
    if (error.compare(0, heading.size(), heading) != 0) return error;
    const std::string pythonError = "Python error:\n";
    // The search starts behind the copied script. A script that itself holds the line "Python
    // error:" would otherwise cut the text in the wrong place. Without that line after the script,
    // the whole error is kept.
    const std::string::size_type start = error.find(pythonError, heading.size());
    return start == std::string::npos ? error : error.substr(start + pythonError.size());
}

/// `shown` is what a dialog tells of `error`.
void reportScriptFailure(AppInstance& app, const QFileInfo& file, const std::string& error,
                         const std::string& shown) {
    const std::string what = "Failed to load " + file.absoluteFilePath().toStdString() + ": ";
    app.appendToScriptEditor(what + error);
    // In a window the script editor may well be out of sight: the user is told as a failed createInstance tells.
    // A dialog holding the whole script could run far off the screen.
    if (!appPTR->isBackground()) Dialogs::errorDialog(AppInstance::tr("Python").toStdString(), what + shown);
    // This is reached with and without a window, so a run in the background, which shows no
    // dialog, still ends up marked as failed.
    appPTR->markRunFailed();
}

}  // namespace

// Declares the instance first and its project parameters second, because each parameter is
// declared as an attribute of that variable and fetched through its getProjectParam. For a
// variable `app1` and a parameter `views`, the second step declares `app1.views` from
// `app1.getProjectParam` called with `views`.
void AppInstance::declareCurrentAppVariable_Python() {
    const std::string app = getNumberedVariableName();
    bool declared =
        Python::declareVariable(app, std::string(Python::kEngineModuleName) + ".ombrix.getInstance", {_appID});
    for (const KnobIPtr& knob : _project->getKnobs()) {
        // `&=` does not short-circuit: after one failure the remaining parameters are still
        // declared, and the exception comes only after the loop.
        declared &= Python::declareVariable(app + '.' + knob->getName(), app + ".getProjectParam", {knob->getName()});
    }
    if (!declared) throw std::runtime_error("AppInstance::declareCurrentAppVariable_Python() failed!");
    if (appPTR->isBackground()) bindAppVariable_Python();
}

// `app` is a single name that follows the instance about to run Python, so it is bound again
// before a script or callback runs. In the background it stands for `app1`, whichever instance
// asks.
void AppInstance::bindAppVariable_Python() {
    Python::aliasVariable("app", appPTR->isBackground() ? "app1" : getNumberedVariableName());
}

void AppInstance::appendToScriptEditor(const std::string& text) {
    // The line break is joined to the text first, so both go out in one insertion, and the flush
    // shows them before the next step runs.
    std::cout << text + '\n' << std::flush;
}

void AppInstance::executeCommandLinePythonCommands(const CLArgs& args) {
    runCommandLineStatements(args.getPythonCommands());
}

// Throws when the script's folder cannot be added to the module path, and answers false when the
// file cannot be opened or its createInstance fails. For a plain script, true says that it was
// run; its own errors are told by reportScriptFailure().
bool AppInstance::loadPythonScript(const QFileInfo& file) {
    // Done before any of the script runs, so that it can import modules lying beside it.
    const Python::ScriptResult pathAdded = Python::appendToSysPath(file.absolutePath().toStdString());
    if (!pathAdded.succeeded()) {
        throw std::runtime_error("AppInstance::loadPythonScript(" + file.path().toStdString() +
                                 "): " + pathAdded.error);
    }
    bindAppVariable_Python();

    QFile source(file.absoluteFilePath());
    if (!source.open(QIODevice::ReadOnly)) {
        const std::string error = source.errorString().toStdString();
        reportScriptFailure(*this, file, error, error);
        return false;
    }
    const QByteArray text = source.readAll();
    // A plain text search picks the route: a file holding `def createInstance(app, group):` has
    // that function called, while one without it is run from top to bottom.
    if (text.contains("def createInstance")) return runScriptModule(file);
    runScriptText(file, text.toStdString());
    return true;
}

void AppInstance::runScriptText(const QFileInfo& file, const std::string& text) {
    const Python::ScriptResult result = Python::runScript(text, file.absoluteFilePath().toStdString());
    honourExitRequest(result);
    // Whatever the script printed before it failed is shown too, ahead of the error.
    if (!result.output.empty()) appendToScriptEditor(result.output);
    if (!result.succeeded()) reportScriptFailure(*this, file, result.error, withoutScript(result.error, text));
}

bool AppInstance::runScriptModule(const QFileInfo& file) {
    // While this lives, isCreatingPythonGroup() holds, so a group made by the script does not get
    // default ends from NodeFactory. With false, an outermost scope leaves the nodes their graph
    // items.
    const NodeFactory::PythonGroupScope scope(*_nodeFactory, false);
    const Python::Variable app{getNumberedVariableName()};
    const Python::ScriptResult result =
        Python::callModuleFunction(file.absoluteFilePath().toStdString(), "createInstance", {app, app});
    honourExitRequest(result);
    if (!result.succeeded()) {
        Dialogs::errorDialog(tr("Python").toStdString(), result.error);
        appPTR->markRunFailed();
        return false;
    }
    if (!result.output.empty()) appendToScriptEditor(result.output);
    // The script may have added and linked nodes, so what depends on their inputs is computed anew
    // once it has finished, and only if it succeeded.
    _project->forceComputeInputDependentDataOnAllTrees();
    return true;
}

void AppInstance::execOnProjectCreatedCallback() {
    const std::string callback = appPTR->getCurrentSettings()->getOnProjectCreatedCB();
    // No callback is set: `app` keeps its present binding and the project's set-up step is not
    // entered.
    if (callback.empty()) return;
    bindAppVariable_Python();
    _project->runSetUp([&] {
        Python::runCallback(
            *this, callback, {{"app", Python::Variable{getAppIDString()}}},
            {"Failed to run onProjectCreated callback: ",
             "The on project created callback supports the following signature(s):\n- callback(app)"});
    });
}

}  // namespace Ombrix
