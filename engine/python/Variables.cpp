#include "engine/python/Variables.h"

#include <algorithm>

#include "engine/python/PythonApi.h"

namespace Ombrix::Python {

namespace {

/// Null, with a NameError pending, when the path is not defined.
PyObjectRef resolve(const std::string& path) {
    bool isDefined = false;
    PyObjectRef object = getAttrRecursive(path, getMainModule(), &isDefined);
    if (isDefined) return object;
    PyErr_Format(PyExc_NameError, "name '%s' is not defined", path.c_str());
    return {};
}

struct ToObject {
    PyObjectRef operator()(bool value) const { return PyObjectRef::steal(PyBool_FromLong(value)); }
    PyObjectRef operator()(int value) const { return PyObjectRef::steal(PyLong_FromLong(value)); }
    PyObjectRef operator()(double value) const { return PyObjectRef::steal(PyFloat_FromDouble(value)); }
    PyObjectRef operator()(const std::string& value) const { return toPyString(value); }
    PyObjectRef operator()(const Variable& variable) const { return resolve(variable.path); }
};

/// Sets the variable, or deletes it when `value` is null.
bool store(const std::string& path, PyObject* value) {
    const size_t dot = path.rfind('.');
    const bool isGlobal = dot == std::string::npos;
    const PyObjectRef owner = isGlobal ? PyObjectRef::borrow(getMainModule()) : resolve(path.substr(0, dot));
    return owner && PyObject_SetAttr(owner.get(), toPyString(isGlobal ? path : path.substr(dot + 1)).get(), value) == 0;
}

/// Runs `action` under the interpreter lock. Its result stands for the exception that it may leave, which goes to
/// `error` when that is given.
template <typename Action>
bool attempt(const Action& action, std::string* error = nullptr) {
    if (!isInterpreterRunning()) return false;
    const PythonGILLocker lock;
    const bool succeeded = action();
    if (error && !succeeded) *error = takePendingError();
    PyErr_Clear();
    return succeeded;
}

}  // namespace

PyObjectRef getAttrRecursive(const std::string& path, PyObject* object, bool* isDefined) {
    const PythonGILLocker lock;
    PyObjectRef reached = PyObjectRef::borrow(object);
    *isDefined = false;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('.', start), path.size());
        PyObjectRef next = getAttribute(reached.get(), path.substr(start, end - start));
        if (!next) {
            PyErr_Clear();
            return reached;
        }
        reached = std::move(next);
        start = end + 1;
    }
    *isDefined = true;
    return reached;
}

PyObjectRef callObject(PyObject* function, const std::vector<Value>& arguments) {
    std::vector<PyObjectRef> objects;
    for (const Value& argument : arguments) {
        objects.push_back(std::visit(ToObject(), argument));
        if (!objects.back()) return {};
    }
    const PyObjectRef tuple = makeTuple(objects);
    return tuple ? PyObjectRef::steal(PyObject_CallObject(function, tuple.get())) : tuple;
}

bool isVariableDefined(const std::string& path) {
    return attempt([&] { return static_cast<bool>(resolve(path)); });
}

bool isPythonFunction(const std::string& path) {
    return attempt([&] {
        const PyObjectRef object = resolve(path);
        return object && PyFunction_Check(object.get());
    });
}

bool declareVariable(const std::string& path, const std::string& function, const std::vector<Value>& arguments,
                     std::string* error) {
    return attempt(
        [&] {
            const PyObjectRef callable = resolve(function);
            const PyObjectRef value = callable ? callObject(callable.get(), arguments) : callable;
            return value && store(path, value.get());
        },
        error);
}

bool aliasVariable(const std::string& path, const std::string& existingPath) {
    return attempt([&] {
        const PyObjectRef value = resolve(existingPath);
        return value && store(path, value.get());
    });
}

bool renameVariable(const std::string& oldPath, const std::string& newPath) {
    return aliasVariable(newPath, oldPath) && (oldPath == newPath || deleteVariable(oldPath));
}

bool deleteVariable(const std::string& path) {
    return attempt([&] { return store(path, nullptr); });
}

}  // namespace Ombrix::Python
