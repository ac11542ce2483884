/*
 * Makes the engine's module known as a built-in one, then imports it by script once the
 * interpreter runs.
 */
#include "engine/python/EngineModule.h"

#include <stdexcept>

#include "engine/python/PythonApi.h"

extern "C" PyObject* PyInit_OmbrixEngine();

namespace Ombrix::Python {

void registerEngineModule() {
    // The table of built-in modules is read at interpreter start; -1 means that it could not be
    // extended.
    if (PyImport_AppendInittab(kEngineModuleName, PyInit_OmbrixEngine) == -1) {
        throw std::runtime_error("Failed to initialize built-in Python module.");
    }
}

void importEngineModule() {
    const ScriptResult result =
        runScript("import OmbrixEngine\nOmbrixEngine.ombrix = OmbrixEngine.PyCoreApplication()\n");
    if (!result.succeeded()) {
        throw std::runtime_error(std::string("Error while loading python module ") + kEngineModuleName + ": " +
                                 result.error);
    }
}

}  // namespace Ombrix::Python
