#include "engine/python/EngineModule.h"

#include <stdexcept>

#include "engine/python/PythonApi.h"

extern "C" PyObject* PyInit_OmbrixEngine();

namespace Ombrix::Python {

namespace {

/// The module's initialisation function, in a build that has one.
PyObject* (*const kInitEngineModule)() = PyInit_OmbrixEngine;

}  // namespace

bool hasEngineModule() {
    return kInitEngineModule != nullptr;
}

void registerEngineModule() {
    if (hasEngineModule() && PyImport_AppendInittab(kEngineModuleName, kInitEngineModule) == -1) {
        throw std::runtime_error("Failed to initialize built-in Python module.");
    }
}

void importEngineModule() {
    if (!hasEngineModule()) return;
    const ScriptResult result =
        runScript("import OmbrixEngine\nOmbrixEngine.ombrix = OmbrixEngine.PyCoreApplication()\n");
    if (!result.succeeded()) {
        throw std::runtime_error(std::string("Error while loading python module ") + kEngineModuleName + ": " +
                                 result.error);
    }
}

}  // namespace Ombrix::Python
