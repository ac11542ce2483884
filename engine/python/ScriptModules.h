#pragma once

// Script files as modules: Python plug-ins, and command-line scripts that define `createInstance`. A file is imported
// once, from its own path, whatever its name. It is also known by its base name, in `sys.modules` and in `__main__`,
// when nothing else has that name. Any thread.

#include <optional>
#include <string>
#include <vector>

#include "engine/python/Interpreter.h"
#include "engine/python/Variables.h"

namespace Ombrix::Python {

/// What a Python plug-in says of itself.
struct PyPlugInfo {
    std::string pluginID;
    std::string label;
    /// Absolute; empty without an icon.
    std::string iconFilePath;
    /// Menu levels joined by "/".
    std::string grouping;
    std::string description;
    bool isToolset = false;
    unsigned version = 1;
};

/// Appends a folder to `sys.path` unless it is there.
ScriptResult appendToSysPath(const std::string& directory);

/// Imports the file and calls one of its functions.
ScriptResult callModuleFunction(const std::string& filePath, const std::string& function,
                                const std::vector<Value>& arguments);

/// Describes the Python plug-in `directory` + `moduleName` + ".py". Nothing when the file cannot be read or lacks
/// `createInstance` or `getLabel`, in which case it is not even imported; nothing, with `error` set, when it raises.
std::optional<PyPlugInfo> getGroupInfos(const std::string& directory, const std::string& moduleName,
                                        std::string* error = nullptr);

}  // namespace Ombrix::Python
