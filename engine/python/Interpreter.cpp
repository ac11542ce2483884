#include "engine/python/Interpreter.h"

#include <unistd.h>

#include <QScopeGuard>

#include <atomic>
#include <csignal>
#include <iostream>
#include <stdexcept>

#include "engine/python/EngineModule.h"
#include "engine/python/PythonApi.h"

namespace Ombrix::Python {

namespace {

constexpr char kPrelude[] = R"(
import sys
from math import *

class StreamCatcher:
    def __init__(self):
        self.value = ''
        self.notify = None
    def write(self, txt):
        self.value += txt
        if self.notify is not None:
            self.notify()
        return len(txt)
    def flush(self):
        pass
    def clear(self):
        self.value = ''

catchOut = StreamCatcher()
catchErr = StreamCatcher()
if sys.stdout:
    sys.stdout.reconfigure(line_buffering=True)
)";

PyThreadState* mainThreadState = nullptr;
std::atomic<bool> streamsCaptured{false};
std::atomic<bool> interrupted{false};
/// Guarded by the interpreter lock.
std::function<void(const std::string&)> strayTextHandler;
std::function<void()> strayTextNotifier;
/// Runs under way, nested ones included: text written meanwhile belongs to them.
std::atomic<int> runDepth{0};
/// Whether the notifier was told of text that no flush has taken since.
std::atomic<bool> strayTextPending{false};

/// What the stream catchers call as they take text. The interpreter lock is held.
PyObject* noteWrittenText(PyObject*, PyObject*) {
    if (runDepth.load() == 0 && strayTextNotifier && !strayTextPending.exchange(true)) strayTextNotifier();
    Py_RETURN_NONE;
}

PyMethodDef noteWrittenTextDef = {"notify", noteWrittenText, METH_NOARGS, nullptr};

void check(const PyStatus& status) {
    if (PyStatus_Exception(status)) {
        throw std::runtime_error(std::string("Cannot start Python: ") + (status.err_msg ? status.err_msg : ""));
    }
}

void initialize() {
    PyPreConfig preConfig;
    PyPreConfig_InitPythonConfig(&preConfig);
    preConfig.parse_argv = 0;
    preConfig.configure_locale = 0;
    preConfig.utf8_mode = 1;
    check(Py_PreInitialize(&preConfig));

    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    config.parse_argv = 0;
    config.install_signal_handlers = 0;
    config.configure_c_stdio = 0;
    // A SystemExit that reaches the interpreter's own error printing (an override or a slot that the toolkit called)
    // is printed as any other error: Python would end the whole program there and then, with the work not saved.
    // The runs of scripts take their SystemExit themselves, for the exit status.
    config.inspect = 1;
    // Python finds its library from this name, and would otherwise take that of the first "python3" on PATH.
    PyStatus status = PyConfig_SetBytesString(&config, &config.program_name, OMBRIX_PYTHON_EXECUTABLE);
    if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    check(status);
}

/// Empties one of the stream catchers.
std::string takeCaught(const char* catcherName) {
    const PyObjectRef catcher = getAttribute(getMainModule(), catcherName);
    const PyObjectRef value = getAttribute(catcher.get(), "value");
    if (value) callMethod(catcher.get(), "clear");
    PyErr_Clear();
    return PyStringToStdString(value.get());
}

/// Puts `text` back into a stream catcher, ahead of what it holds.
void putBackCaught(const char* catcherName, const std::string& text) {
    if (text.empty()) return;
    const std::string held = takeCaught(catcherName);
    const std::string all = text + held;
    const PyObjectRef catcher = getAttribute(getMainModule(), catcherName);
    const PyObjectRef value = PyObjectRef::steal(PyUnicode_FromStringAndSize(all.data(), Py_ssize_t(all.size())));
    if (!catcher || !value || PyObject_SetAttrString(catcher.get(), "value", value.get()) != 0) PyErr_Clear();
}

/// Lines flush themselves; this is for the last, unfinished one, so that it precedes what the engine prints next.
void flushStandardOutput() {
    if (!callMethod(PySys_GetObject("stdout"), "flush")) PyErr_Clear();
}

/// The status for the pending SystemExit, by the rule of `sys.exit`. The exception stays pending.
int requestedExitStatus() {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    const PyObjectRef code = getAttribute(value, "code");
    int status = 1;
    if (code.get() == Py_None) {
        status = 0;
    } else if (code && PyLong_Check(code.get())) {
        status = static_cast<int>(PyLong_AsLong(code.get()));
    } else if (code) {
        std::cerr << PyStringToStdString(PyObjectRef::steal(PyObject_Str(code.get())).get()) << std::endl;
    }
    PyErr_Restore(type, value, traceback);
    return status;
}

PyObjectRef runConsole() {
    const PyObjectRef names = PyObjectRef::borrow(PyModule_GetDict(getMainModule()));
    const PyObjectRef console = callMethod(importModule("code").get(), "InteractiveConsole", {names});
    PyObjectRef needsMore = PyObjectRef::borrow(Py_False);
    while (console && needsMore && !interrupted) {
        const char* prompt = needsMore.get() == Py_True ? "... " : ">>> ";
        const PyObjectRef line = callMethod(console.get(), "raw_input", {toPyString(prompt)});
        if (!line && PyErr_ExceptionMatches(PyExc_EOFError)) {
            PyErr_Clear();
            std::cout << std::endl;
            break;
        }
        needsMore = callMethod(console.get(), "push", {line});
    }
    return console ? needsMore : console;
}

PyObjectRef runPipedInput() {
    const PyObjectRef script = callMethod(PySys_GetObject("stdin"), "read");
    return script ? evaluate(PyStringToStdString(script.get()), "<stdin>", Py_file_input, getMainModule()) : script;
}

}  // namespace

bool startInterpreter(const std::function<void()>& registerModules) {
    if (isInterpreterRunning()) return false;
    registerModules();
    initialize();
    mainThreadState = PyEval_SaveThread();
    const ScriptResult prelude = runScript(kPrelude);
    if (!prelude.succeeded()) throw std::runtime_error("Error while loading StreamCatcher: " + prelude.error);
    {
        const PythonGILLocker lock;
        const PyObjectRef notify = PyObjectRef::steal(PyCFunction_New(&noteWrittenTextDef, nullptr));
        for (const char* catcher : {"catchOut", "catchErr"}) {
            const PyObjectRef object = getAttribute(getMainModule(), catcher);
            if (!notify || !object || PyObject_SetAttrString(object.get(), "notify", notify.get()) != 0) {
                throw std::runtime_error("Error while loading StreamCatcher: " + takePendingError());
            }
        }
    }
    importEngineModule();
    return true;
}

void stopInterpreter() {
    if (!mainThreadState) return;
    PyEval_RestoreThread(std::exchange(mainThreadState, nullptr));
    Py_FinalizeEx();
}

bool isInterpreterRunning() {
    return Py_IsInitialized();
}

void setStreamsCaptured(bool captured) {
    const PythonGILLocker lock;
    const auto redirect = [captured](const char* stream, const char* catcher, const char* original) {
        const PyObjectRef target =
            captured ? getAttribute(getMainModule(), catcher) : PyObjectRef::borrow(PySys_GetObject(original));
        if (!target || PySys_SetObject(stream, target.get()) != 0) throw std::runtime_error(takePendingError());
    };
    redirect("stdout", "catchOut", "__stdout__");
    redirect("stderr", "catchErr", "__stderr__");
    // Captured, a script reads an empty standard input: input() and help() end at once. The program's own input, a
    // terminal where it was started from, would hold the whole window until a line came there, unseen by the user.
    PyObject* const original = PySys_GetObject("__stdin__");
    const PyObjectRef input = captured ? callMethod(importModule("io").get(), "StringIO")
                                       : PyObjectRef::borrow(original ? original : Py_None);
    if (!input || PySys_SetObject("stdin", input.get()) != 0) throw std::runtime_error(takePendingError());
    streamsCaptured = captured;
}

void setStrayTextHandler(std::function<void(const std::string& text)> handler) {
    const PythonGILLocker lock;
    strayTextHandler = std::move(handler);
}

void setStrayTextNotifier(std::function<void()> notifier) {
    const PythonGILLocker lock;
    strayTextNotifier = std::move(notifier);
}

namespace {

/// Hands what the catchers took since the last run to the handler. The interpreter lock is held.
void reportStrayText() {
    if (!streamsCaptured) return;
    const std::string stray = takeCaught("catchOut") + takeCaught("catchErr");
    if (stray.empty()) return;
    if (strayTextHandler) {
        strayTextHandler(stray);
    } else {
        std::cerr << stray << std::flush;
    }
}

}  // namespace

void flushStrayText() {
    if (!isInterpreterRunning()) return;
    const PythonGILLocker lock;
    strayTextPending = false;
    if (runDepth.load() == 0) reportStrayText();
}

PyObject* getMainModule() {
    const PythonGILLocker lock;
    return PyImport_AddModule("__main__");
}

ScriptResult runGuarded(const std::string& what, const std::function<PyObjectRef()>& body) {
    ScriptResult result;
    if (!isInterpreterRunning()) {
        result.error = "The Python interpreter is not running.";
        return result;
    }
    const PythonGILLocker lock;
    if (runDepth.load() == 0) reportStrayText();
    // A run inside another one (a callback that an edit made by a script calls) takes only what it writes itself:
    // what the outer script wrote so far stays the outer script's.
    std::string outerOutput, outerError;
    const bool nested = runDepth.load() > 0 && streamsCaptured;
    if (nested) {
        outerOutput = takeCaught("catchOut");
        outerError = takeCaught("catchErr");
    }
    const auto giveBackOuter = qScopeGuard([&] {
        if (!nested) return;
        putBackCaught("catchOut", outerOutput);
        putBackCaught("catchErr", outerError);
    });
    ++runDepth;
    {
        const auto ended = qScopeGuard([] { --runDepth; });
        if (!body()) {
            if (PyErr_ExceptionMatches(PyExc_SystemExit)) result.exitStatus = requestedExitStatus();
            result.error = takePendingError();
        }
    }
    if (!streamsCaptured) {
        flushStandardOutput();
        return result;
    }
    result.output = takeCaught("catchOut");
    result.error += takeCaught("catchErr");
    if (!result.succeeded()) {
        // A script without a final line end would run into the heading that follows it.
        const char* const end = !what.empty() && what.back() == '\n' ? "" : "\n";
        result.error = "While executing script:\n" + what + end + "Python error:\n" + result.error;
    }
    return result;
}

ScriptResult runScript(const std::string& script, const std::string& filePath) {
    return runGuarded(script, [&] { return evaluate(script, filePath, Py_file_input, getMainModule()); });
}

bool interpretPythonScript(const std::string& script, std::string* error, std::string* output) {
    const ScriptResult result = runScript(script);
    if (error) *error = result.error;
    if (output) *output = result.output;
    return result.succeeded();
}

ScriptResult runStandardInput() {
    return runGuarded("<stdin>\n", isatty(STDIN_FILENO) ? runConsole : runPipedInput);
}

void enableInterrupts() {
    const PythonGILLocker lock;
    const PyObjectRef signals = importModule("_signal");
    const PyObjectRef handler = getAttribute(signals.get(), "default_int_handler");
    if (!callMethod(signals.get(), "signal", {PyObjectRef::steal(PyLong_FromLong(SIGINT)), handler})) {
        throw std::runtime_error(takePendingError());
    }
}

void interruptMainThread() {
    interrupted = true;
    PyErr_SetInterruptEx(SIGINT);
}

bool isMainThreadRunningPython() {
    if (!mainThreadState || !Py_IsInitialized()) return false;
    // The lock keeps the main thread's frames as they are while they are read.
    PyFrameObject* frame = PyThreadState_GetFrame(mainThreadState);
    Py_XDECREF(frame);
    return frame != nullptr;
}

void cancelInterrupt() {
    if (!interrupted.exchange(false) || !isInterpreterRunning()) return;
    const PythonGILLocker lock;
    if (PyErr_CheckSignals() != 0) PyErr_Clear();
}

}  // namespace Ombrix::Python
