#pragma once

// The embedded interpreter. Every function here may be called from any thread and takes the interpreter lock itself,
// unless it says otherwise.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/python/EngineModule.h"
#include "engine/python/PyObjectRef.h"
#include "engine/python/PythonGILLocker.h"
#include "engine/python/ScriptNames.h"

namespace Ombrix::Python {

/// Starts the interpreter with the engine's module and returns with its lock released. `__main__` then holds `sys`,
/// the names of `math`, `catchOut` and `catchErr`. Needs no application manager. False when it was already running;
/// throws std::runtime_error when it cannot start. `registerModules` adds the built-in modules before the start;
/// it must register the engine's.
bool startInterpreter(const std::function<void()>& registerModules = registerEngineModule);
/// Runs the exit handlers, flushes the streams and ends the interpreter for good. On the thread that started it.
void stopInterpreter();
bool isInterpreterRunning();

/// Makes `catchOut` and `catchErr` Python's standard output and error, and an empty stream its standard input, or
/// puts the real ones back. A GUI turns this on.
void setStreamsCaptured(bool captured);

/// Receives, while the streams are captured, what Python wrote between two runs (a timer, a toolkit signal or an
/// override that the toolkit called), before the next run starts: it belongs to none of them. Called with the
/// interpreter lock held, on the thread of the next run. Without a handler the text goes to the standard error.
void setStrayTextHandler(std::function<void(const std::string& text)> handler);
/// Told, once until the next flushStrayText(), that Python wrote text while no run was under way, so that the text
/// can be shown then rather than when some Python runs next. Called with the interpreter lock held, on the thread
/// that wrote; it must only post work (a flush on the main thread, say).
void setStrayTextNotifier(std::function<void()> notifier);
/// Hands what Python wrote between runs to the stray-text handler now. Does nothing while a run is under way: what
/// is written then is that run's. Any thread; takes the interpreter lock.
void flushStrayText();

/// Borrowed.
PyObject* getMainModule();

/// What came of running some Python.
struct ScriptResult {
    /// Empty on success. While the streams are captured, writing to the error stream counts as a failure.
    std::string error;
    /// What was printed, while the streams are captured.
    std::string output;
    /// Set, along with `error`, when the code called `sys.exit`. Python itself never ends the process.
    std::optional<int> exitStatus;

    bool succeeded() const { return error.empty(); }
};

/// Runs statements in `__main__`. Tracebacks name `filePath`.
ScriptResult runScript(const std::string& script, const std::string& filePath = "<string>");
/// The same. `error` and `output` may be null.
bool interpretPythonScript(const std::string& script, std::string* error, std::string* output);
/// Runs the statements of standard input in `__main__` until it ends. On a terminal it prompts, and prints an error
/// and goes on.
ScriptResult runStandardInput();

/// Lets interruptMainThread() work. Replaces the handler of SIGINT, so call it before installing one. Main thread.
void enableInterrupts();
/// Raises KeyboardInterrupt in the Python code that the main thread runs now or next. Safe in a signal handler.
void interruptMainThread();
/// Withdraws an interrupt that no code has met yet. Main thread.
void cancelInterrupt();
/// Whether the main thread is inside Python code now, such as a script that waits for another thread: it serves no
/// events until that code returns. The caller holds the interpreter lock; false while no interpreter runs.
bool isMainThreadRunningPython();

/// Follows a dotted path of attributes from `object` and returns the last object reached. `isDefined` tells whether
/// every component exists.
PyObjectRef getAttrRecursive(const std::string& path, PyObject* object, bool* isDefined);

/// Appends the names of the positional arguments of the function that the dotted name `function` names in `__main__`.
/// Sets `error` when it is variadic, and throws std::runtime_error when it is no such name or cannot be inspected.
void getFunctionArguments(const std::string& function, std::string* error, std::vector<std::string>* arguments);

/// `bytes` as they are, `str` in UTF-8, anything else as the empty text. The caller holds the lock.
std::string PyStringToStdString(PyObject* object);
/// A `str`. Bytes that are not UTF-8 survive the way back through PyStringToStdString. The caller holds the lock.
PyObjectRef toPyString(const std::string& text);

/// Clears the pending exception and returns "Python exception: ", its text, a line break and its traceback; empty
/// only when none is pending. The caller holds the lock.
std::string takePendingError();

}  // namespace Ombrix::Python
