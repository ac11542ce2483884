#pragma once

// Python's C API, and what the interpreter services share. For source files only.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <functional>

#include "engine/python/Interpreter.h"

namespace Ombrix::Python {

/// Calls `body` under the interpreter lock. It answers null when it leaves an exception pending. `what` names the
/// code in the error text while the streams are captured.
ScriptResult runGuarded(const std::string& what, const std::function<PyObjectRef()>& body);

// The rest needs the interpreter lock, and answers null with the exception pending.

/// Compiles `source` for `start` (Py_file_input or Py_eval_input) and runs it in the namespace of `module`.
PyObjectRef evaluate(const std::string& source, const std::string& filePath, int start, PyObject* module);
PyObjectRef getAttribute(PyObject* object, const std::string& name);
/// `object.name(arguments...)`. A null `object` or argument stands for an exception that is already pending.
PyObjectRef callMethod(PyObject* object, const std::string& name, const std::vector<PyObjectRef>& arguments = {});
PyObjectRef importModule(const char* name);
/// A tuple. A null item stands for an exception that is already pending.
PyObjectRef makeTuple(const std::vector<PyObjectRef>& items);

}  // namespace Ombrix::Python
