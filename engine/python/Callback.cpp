/*
 * Turns the dotted name of a user's function into a checked call. inspectFunction() resolves the
 * name in `__main__` and reads its signature under the interpreter lock. getFunctionArguments()
 * hands those names out, while runCallback() compares them with the expected ones and calls the
 * function through runGuarded(). Failures before the call arrive as std::runtime_error, and those
 * of the call itself in the ScriptResult.
 */
#include "engine/python/Callback.h"

#include <algorithm>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/python/PythonApi.h"

namespace Ombrix::Python {

namespace {

constexpr char kVariadicError[] = "Function contains variadic arguments which is unsupported.";

struct Function {
    PyObjectRef callable;
    std::vector<std::string> argumentNames;
    bool isVariadic = false;
};

/// inspect.getfullargspec() answers "unsupported callable" for whatever went wrong while it read the signature, a
/// RecursionError included. Puts the error it hides back in its place, so that the report tells what really failed.
void restoreHiddenCause() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // Fetching clears the pending error and passes its three references to this function, so both
    // ways out must hand them back or release them. Normalizing makes `value` a real exception
    // object, which reading its cause needs.
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyObject* cause =
        value && PyErr_GivenExceptionMatches(type, PyExc_TypeError) ? PyException_GetCause(value) : nullptr;
    if (!cause) {
        PyErr_Restore(type, value, traceback);
        return;
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    // PyErr_Restore() takes over the references it is given. The type is only borrowed from
    // `cause` and so needs one of its own; the cause and its traceback are already owned.
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(cause))), cause, PyException_GetTraceback(cause));
}

/// Whether each part between the dots is a Python identifier. The caller holds the interpreter lock.
bool isDottedName(const std::string& text) {
    // The bound includes text.size(), so that an empty last part is tested too: "a." gives "a",
    // then "" at start 2, and is refused. "a.b" ends with start at 4, past its size of 3.
    for (size_t start = 0; start <= text.size();) {
        const size_t dot = std::min(text.find('.', start), text.size());
        const PyObjectRef part = toPyString(text.substr(start, dot - start));
        if (!part || PyUnicode_IsIdentifier(part.get()) != 1) {
            PyErr_Clear();
            return false;
        }
        start = dot + 1;
    }
    return true;
}

/// Throws std::runtime_error when the expression gives no function.
Function inspectFunction(const std::string& expression) {
    const auto fail = [&](const std::string& reason) {
        return std::runtime_error(
            "OMBRIX_PYTHON_NAMESPACE::getFunctionArguments(): interpretPythonScript(import inspect\n"
            "args_spec = inspect.getfullargspec(" +
            expression + ")\n failed!\n" + reason);
    };
    if (!isInterpreterRunning()) throw fail({});

    // A callback comes from a project file as often as from the user: it names a function and is never run as
    // source, so that opening a project cannot run whatever text it holds.
    constexpr char kSpace[] = " \t\r\n";
    const size_t first = expression.find_first_not_of(kSpace);
    // For "  foo " the first index is 2 and the last is 4, which gives a length of 3. Text of
    // nothing but spaces becomes an empty path, which isDottedName() refuses.
    const std::string path = first == std::string::npos
                                 ? std::string()
                                 : expression.substr(first, expression.find_last_not_of(kSpace) + 1 - first);
    const PythonGILLocker lock;
    if (!isDottedName(path)) throw fail("\"" + expression + "\" is not a function name");
    Function function;
    bool isDefined = false;
    function.callable = getAttrRecursive(path, getMainModule(), &isDefined);
    if (!isDefined) throw fail("NameError: name '" + path + "' is not defined");
    const PyObjectRef spec = callMethod(importModule("inspect").get(), "getfullargspec", {function.callable});
    if (!spec) {
        restoreHiddenCause();
        throw fail(takePendingError());
    }

    const PyObjectRef names = getAttribute(spec.get(), "args");
    for (Py_ssize_t i = 0; i < PyList_Size(names.get()); ++i) {
        function.argumentNames.push_back(PyStringToStdString(PyList_GetItem(names.get(), i)));
    }
    function.isVariadic =
        getAttribute(spec.get(), "varargs").get() != Py_None || getAttribute(spec.get(), "varkw").get() != Py_None;
    return function;
}

bool namesItsArgumentsAs(const Function& function, const std::vector<CallbackArgument>& arguments) {
    // The four-iterator form also compares lengths, so a missing, extra or reordered name makes
    // this false.
    return std::equal(function.argumentNames.begin(), function.argumentNames.end(), arguments.begin(), arguments.end(),
                      [](const std::string& name, const CallbackArgument& argument) { return name == argument.name; });
}

}  // namespace

void getFunctionArguments(const std::string& function, std::string* error, std::vector<std::string>* arguments) {
    const Function inspected = inspectFunction(function);
    // Names are added behind what the caller already has, and also for a variadic function: `def
    // f(a, *rest)` adds "a" and sets the error.
    arguments->insert(arguments->end(), inspected.argumentNames.begin(), inspected.argumentNames.end());
    if (inspected.isVariadic) *error += kVariadicError;
}

CallbackResult runCallback(AppInstance& app, const std::string& callback,
                           const std::vector<CallbackArgument>& arguments, const CallbackMessages& messages) {
    if (callback.empty()) return {};
    const auto report = [&](const std::string& prefix, const std::string& text) {
        app.appendToScriptEditor((prefix.empty() ? messages.failurePrefix : prefix) + text);
    };

    Function function;
    try {
        function = inspectFunction(callback);
    } catch (const std::runtime_error& error) {
        report(messages.notFoundPrefix, error.what());
        return {};
    }
    // The variadic test stands apart because `args` leaves out starred parameters: `def f(a,
    // *rest)` would pass the name check for a single argument "a".
    if (function.isVariadic || !namesItsArgumentsAs(function, arguments)) {
        report(messages.failurePrefix, function.isVariadic ? kVariadicError : messages.signature);
        return {};
    }

    std::vector<Value> values;
    for (const CallbackArgument& argument : arguments) values.push_back(argument.value);
    std::string returnedText;
    const ScriptResult run = runGuarded(callback + '\n', [&] {
        // This is the object whose signature was checked, held since then, so rebinding the name
        // in between does not change what is called. A null result tells runGuarded() that the
        // call raised.
        PyObjectRef returned = callObject(function.callable.get(), values);
        returnedText = PyStringToStdString(returned.get());
        return returned;
    });
    if (!run.succeeded()) {
        // What it printed before it raised tells how far it went.
        if (!run.output.empty()) app.appendToScriptEditor(run.output);
        report(messages.raisedPrefix, run.error);
        // While the streams are captured, text on the error stream also leads here, even if the
        // function returned; its returned text is then left out.
        return {eCallbackStatusRaised, run.error, {}};
    }
    if (!run.output.empty()) app.appendToScriptEditor(run.output);
    return {eCallbackStatusSucceeded, {}, returnedText};
}

}  // namespace Ombrix::Python
