#pragma once

// The embedded interpreter. Every function here may be called from any thread and takes the interpreter lock itself,
// unless it says otherwise.

#include <optional>
#include <string>
#include <vector>

#include "engine/python/PyObjectRef.h"
#include "engine/python/PythonGILLocker.h"
#include "engine/python/ScriptNames.h"

namespace Ombrix::Python {

/// Starts the interpreter with the engine's module and returns with its lock released. `__main__` then holds `sys`,
/// the names of `math`, `catchOut` and `catchErr`. Needs no application manager. False when it was already running;
/// throws std::runtime_error when it cannot start.
bool startInterpreter();
/// Runs the exit handlers, flushes the streams and ends the interpreter for good. On the thread that started it.
void stopInterpreter();
bool isInterpreterRunning();

/// Makes `catchOut` and `catchErr` Python's standard streams, or puts the real ones back. A GUI turns this on.
void setStreamsCaptured(bool captured);

/// Borrowed.
PyObject* getMainModule();

/// Runs statements in `__main__`. On failure `error` gets the exception and its traceback. While the streams are
/// captured, `output` gets what was printed, and writing to the error stream counts as a failure. Both may be null.
bool interpretPythonScript(const std::string& script, std::string* error, std::string* output);
/// The same for the text of a file: tracebacks name `filePath`.
bool interpretPythonFile(const std::string& script, const std::string& filePath, std::string* error,
                         std::string* output);
/// Runs the statements of standard input in `__main__` until it ends or one of them asks to exit. On a terminal it
/// prompts and goes on after an error. False when input that is not a terminal raised an error, which is printed.
bool interpretStandardInput();

/// The status that a script asked for with `sys.exit`, if one did since the last call. Such a script counts as
/// failed unless the status is 0; the process is never ended from inside Python.
std::optional<int> takeExitRequest();

/// Follows a dotted path of attributes from `object` and returns the last object reached. `isDefined` tells whether
/// every component exists.
PyObjectRef getAttrRecursive(const std::string& path, PyObject* object, bool* isDefined);

/// Appends the names of the positional arguments of the function that the expression `function` gives in `__main__`.
/// Sets `error` when it is variadic, and throws std::runtime_error when it cannot be inspected.
void getFunctionArguments(const std::string& function, std::string* error, std::vector<std::string>* arguments);

/// `bytes` as they are, `str` in UTF-8, anything else as the empty text. The caller holds the lock.
std::string PyStringToStdString(PyObject* object);
/// A `str`. Bytes that are not UTF-8 survive the way back through PyStringToStdString. The caller holds the lock.
PyObjectRef toPyString(const std::string& text);

/// Clears the pending exception and returns "Python exception: ", its text, a line break and its traceback; empty
/// only when none is pending. The caller holds the lock.
std::string takePendingError();

/// Appends a folder to `sys.path` unless it is there.
void appendToSysPath(const std::string& directory);

}  // namespace Ombrix::Python
