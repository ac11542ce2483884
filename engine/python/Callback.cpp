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
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(cause))), cause, PyException_GetTraceback(cause));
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

    const PythonGILLocker lock;
    Function function;
    function.callable = evaluate('(' + expression + "\n)", "<string>", Py_eval_input, getMainModule());
    if (!function.callable) throw fail(takePendingError());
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
    return std::equal(function.argumentNames.begin(), function.argumentNames.end(), arguments.begin(), arguments.end(),
                      [](const std::string& name, const CallbackArgument& argument) { return name == argument.name; });
}

}  // namespace

void getFunctionArguments(const std::string& function, std::string* error, std::vector<std::string>* arguments) {
    const Function inspected = inspectFunction(function);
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
    if (function.isVariadic || !namesItsArgumentsAs(function, arguments)) {
        report(messages.failurePrefix, function.isVariadic ? kVariadicError : messages.signature);
        return {};
    }

    std::vector<Value> values;
    for (const CallbackArgument& argument : arguments) values.push_back(argument.value);
    std::string returnedText;
    const ScriptResult run = runGuarded(callback + '\n', [&] {
        PyObjectRef returned = callObject(function.callable.get(), values);
        returnedText = PyStringToStdString(returned.get());
        return returned;
    });
    if (!run.succeeded()) {
        // What it printed before it raised tells how far it went.
        if (!run.output.empty()) app.appendToScriptEditor(run.output);
        report(messages.raisedPrefix, run.error);
        return {eCallbackStatusRaised, run.error, {}};
    }
    if (!run.output.empty()) app.appendToScriptEditor(run.output);
    return {eCallbackStatusSucceeded, {}, returnedText};
}

}  // namespace Ombrix::Python
