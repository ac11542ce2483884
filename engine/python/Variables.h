#pragma once

// The variables through which scripts reach engine objects, such as `app1.Group1.Blur1.size`. Paths are dotted and
// start in `__main__`. No name is ever compiled as source, so keywords are fine. Any thread.

#include <string>
#include <variant>
#include <vector>

#include "engine/python/PyObjectRef.h"

namespace Ombrix::Python {

/// The object at a path.
struct Variable {
    std::string path;
};

/// An argument for a Python function.
using Value = std::variant<bool, int, double, std::string, Variable>;

bool isVariableDefined(const std::string& path);
/// Whether `path` names a function written in Python (made by `def` or `lambda`) by the user: one of the user's
/// scripts or of code run in the session. A built-in, a class, another callable object, and a function of the
/// interpreter's own library or of an installed package are not.
bool isUserScriptFunction(const std::string& path);
/// Whether `path` names a parameter of the scripting module (a `Param` or one of its kinds).
bool isParamVariable(const std::string& path);

/// `path = function(arguments...)`, where `function` is a path too. False when anything is missing or raises; then
/// `error`, when given, receives the exception as takePendingError() gives it.
bool declareVariable(const std::string& path, const std::string& function, const std::vector<Value>& arguments = {},
                     std::string* error = nullptr);
/// `path = existingPath`. False when anything is missing.
bool aliasVariable(const std::string& path, const std::string& existingPath);
/// `newPath = oldPath`, then `del oldPath`. False when anything is missing.
bool renameVariable(const std::string& oldPath, const std::string& newPath);
/// `del path`. False when it is not defined.
bool deleteVariable(const std::string& path);

/// `function(arguments...)`: null, with the exception pending, when a variable is missing or the call raises. The
/// caller holds the interpreter lock.
PyObjectRef callObject(PyObject* function, const std::vector<Value>& arguments);

}  // namespace Ombrix::Python
