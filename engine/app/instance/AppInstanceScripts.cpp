// An application instance and Python: its variable, its command-line scripts and its callback.

#include <QFile>
#include <QFileInfo>
#include <iostream>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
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

void reportScriptFailure(AppInstance& app, const QFileInfo& file, const std::string& error) {
    app.appendToScriptEditor("Failed to load " + file.absoluteFilePath().toStdString() + ": " + error);
    appPTR->markRunFailed();
}

}  // namespace

void AppInstance::declareCurrentAppVariable_Python() {
    const std::string app = getNumberedVariableName();
    bool declared =
        Python::declareVariable(app, std::string(Python::kEngineModuleName) + ".ombrix.getInstance", {_appID});
    for (const KnobIPtr& knob : _project->getKnobs()) {
        declared &= Python::declareVariable(app + '.' + knob->getName(), app + ".getProjectParam", {knob->getName()});
    }
    if (!declared) throw std::runtime_error("AppInstance::declareCurrentAppVariable_Python() failed!");
    if (appPTR->isBackground()) bindAppVariable_Python();
}

void AppInstance::bindAppVariable_Python() {
    Python::aliasVariable("app", appPTR->isBackground() ? "app1" : getNumberedVariableName());
}

void AppInstance::appendToScriptEditor(const std::string& text) {
    std::cout << text + '\n' << std::flush;
}

void AppInstance::executeCommandLinePythonCommands(const CLArgs& args) {
    runCommandLineStatements(args.getPythonCommands());
}

bool AppInstance::loadPythonScript(const QFileInfo& file) {
    const Python::ScriptResult pathAdded = Python::appendToSysPath(file.absolutePath().toStdString());
    if (!pathAdded.succeeded()) {
        throw std::runtime_error("AppInstance::loadPythonScript(" + file.path().toStdString() +
                                 "): " + pathAdded.error);
    }
    bindAppVariable_Python();

    QFile source(file.absoluteFilePath());
    if (!source.open(QIODevice::ReadOnly)) {
        reportScriptFailure(*this, file, source.errorString().toStdString());
        return false;
    }
    const QByteArray text = source.readAll();
    if (text.contains("def createInstance")) return runScriptModule(file);
    runScriptText(file, text.toStdString());
    return true;
}

void AppInstance::runScriptText(const QFileInfo& file, const std::string& text) {
    const Python::ScriptResult result = Python::runScript(text, file.absoluteFilePath().toStdString());
    honourExitRequest(result);
    if (!result.output.empty()) appendToScriptEditor(result.output);
    if (!result.succeeded()) reportScriptFailure(*this, file, result.error);
}

bool AppInstance::runScriptModule(const QFileInfo& file) {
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
    _project->forceComputeInputDependentDataOnAllTrees();
    return true;
}

void AppInstance::execOnProjectCreatedCallback() {
    const std::string callback = appPTR->getCurrentSettings()->getOnProjectCreatedCB();
    if (callback.empty()) return;
    bindAppVariable_Python();
    Python::runCallback(*this, callback, {{"app", Python::Variable{getAppIDString()}}},
                        {"Failed to run onProjectCreated callback: ",
                         "The on project created callback supports the following signature(s):\n- callback(app)"});
}

}  // namespace Ombrix
