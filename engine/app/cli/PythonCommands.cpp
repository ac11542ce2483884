/*
 * Runs Python statements from the command line and turns an exit request into an exception, which
 * callers of either function must be ready to catch.
 */
#include "engine/app/cli/PythonCommands.h"

#include <iostream>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"

namespace Ombrix {

void runCommandLineStatements(const std::list<std::string>& statements) {
    for (const std::string& statement : statements) {
        const Python::ScriptResult result = Python::runScript(statement);
        // Comes before the failure test, so that an exit in a background run keeps its status
        // instead of becoming an error message.
        honourExitRequest(result);
        if (!result.succeeded()) {
            throw std::runtime_error(AppInstance::tr("Failed to execute the following Python command:").toStdString() +
                                     ' ' + statement + ' ' + AppInstance::tr("Error:").toStdString() + ' ' +
                                     result.error);
        }
        if (!result.output.empty()) std::cout << result.output << std::endl;
    }
}

void honourExitRequest(const Python::ScriptResult& result) {
    if (result.exitStatus && appPTR->isBackground()) throw ExitRequest{*result.exitStatus};
}

}  // namespace Ombrix
