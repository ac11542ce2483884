/*
 * Reads and changes Python variables by dotted path, one attribute at a time starting from the
 * main module. The public functions that answer a bool wrap their work in `attempt`, which takes
 * the lock and makes sure that no exception stays pending afterwards. Inside it, `resolve` finds
 * an object and `store` sets or deletes one, both leaving an exception on failure. callObject does
 * not clear its exception, because its callers report it.
 */
#include "engine/python/Variables.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/python/EngineModule.h"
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

// Makes the Python object for each kind of Value. A Variable is looked up when the call is made,
// so the function receives the object itself and not its path.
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
    // The part before the last dot must already exist: for "app1.Blur1.size" the owner is
    // "app1.Blur1" and the attribute is "size". A path without a dot is set on the main module.
    const PyObjectRef owner = isGlobal ? PyObjectRef::borrow(getMainModule()) : resolve(path.substr(0, dot));
    return owner && PyObject_SetAttr(owner.get(), toPyString(isGlobal ? path : path.substr(dot + 1)).get(), value) == 0;
}

/// The text of a Python string; empty for anything else.
std::string textOf(PyObject* object) {
    const char* text = object && PyUnicode_Check(object) ? PyUnicode_AsUTF8(object) : nullptr;
    // Encoding fails for a string with lone surrogates; the exception is dropped and the text
    // counts as empty.
    if (!text) PyErr_Clear();
    return text ? text : std::string();
}

bool isWithinFolder(const std::string& file, std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The slash after the prefix is required, so that "/lib/python3" does not claim
    // "/lib/python3.11/os.py". An empty folder, which textOf may have produced, contains nothing.
    return !folder.empty() && file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 &&
           file[folder.size()] == '/';
}

/// The folders of the interpreter's own library and of the packages installed for it: those that `sysconfig` names,
/// and the package folders and archives on the module search path.
std::vector<std::string> libraryFolders() {
    std::vector<std::string> folders;
    const PyObjectRef sysconfig = importModule("sysconfig");
    const PyObjectRef paths = sysconfig ? callMethod(sysconfig.get(), "get_paths") : sysconfig;
    if (paths && PyDict_Check(paths.get())) {
        for (const char* key : {"stdlib", "platstdlib", "purelib", "platlib"}) {
            folders.push_back(textOf(PyDict_GetItemString(paths.get(), key)));
        }
    }
    // A failure in `sysconfig` only shortens the list; the search path is still examined.
    PyErr_Clear();
    PyObject* searchPath = PySys_GetObject("path");
    const Py_ssize_t count = searchPath && PyList_Check(searchPath) ? PyList_Size(searchPath) : 0;
    for (Py_ssize_t i = 0; i < count; ++i) {
        const std::string entry = textOf(PyList_GetItem(searchPath, i));
        // Without a slash find_last_of() gives npos, and adding 1 wraps it to 0, so the whole
        // entry is taken.
        const std::string last = entry.substr(entry.find_last_of('/') + 1);
        const bool archive = last.size() > 4 && last.compare(last.size() - 4, 4, ".zip") == 0;
        if (last == "site-packages" || last == "dist-packages" || archive) folders.push_back(entry);
    }
    return folders;
}

/// Runs `action` under the interpreter lock. Its result stands for the exception that it may leave, which goes to
/// `error` when that is given.
template <typename Action>
bool attempt(const Action& action, std::string* error = nullptr) {
    // With no interpreter the answer is false and `error` stays as it was.
    if (!isInterpreterRunning()) return false;
    const PythonGILLocker lock;
    const bool succeeded = action();
    if (error && !succeeded) *error = takePendingError();
    // Clears on success too, since an action may answer true or false with an exception left
    // behind.
    PyErr_Clear();
    return succeeded;
}

}  // namespace

PyObjectRef getAttrRecursive(const std::string& path, PyObject* object, bool* isDefined) {
    const PythonGILLocker lock;
    PyObjectRef reached = PyObjectRef::borrow(object);
    *isDefined = false;
    // For "app1.Blur1.size", `start` takes the values 0, 5 and 11, and the loop ends at 16, one
    // past the length of 15. An empty path still makes one lookup, of an empty name, and so is not
    // defined.
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('.', start), path.size());
        PyObjectRef next = getAttribute(reached.get(), path.substr(start, end - start));
        if (!next) {
            PyErr_Clear();
            // The caller gets the last object that was reached, with `isDefined` false. Only
            // `isDefined` tells a partial result from a complete one.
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
        // Stops at the first argument that cannot be made, before another call can disturb the
        // pending exception.
        if (!objects.back()) return {};
    }
    const PyObjectRef tuple = makeTuple(objects);
    return tuple ? PyObjectRef::steal(PyObject_CallObject(function, tuple.get())) : tuple;
}

bool isVariableDefined(const std::string& path) {
    return attempt([&] { return static_cast<bool>(resolve(path)); });
}

bool isUserScriptFunction(const std::string& path) {
    return attempt([&] {
        const PyObjectRef object = resolve(path);
        // PyFunction_Check accepts only functions made from Python code, and these have the
        // `__code__` that is read next.
        if (!object || !PyFunction_Check(object.get())) return false;
        const PyObjectRef code = getAttribute(object.get(), "__code__");
        const PyObjectRef file = code ? getAttribute(code.get(), "co_filename") : code;
        const std::string name = textOf(file.get());
        // The modules frozen into the interpreter are its own.
        if (name.rfind("<frozen", 0) == 0) return false;
        const std::vector<std::string> folders = libraryFolders();
        return std::none_of(folders.begin(), folders.end(),
                            [&](const std::string& folder) { return isWithinFolder(name, folder); });
    });
}

bool isParamVariable(const std::string& path) {
    return attempt([&] {
        const PyObjectRef object = resolve(path);
        const PyObjectRef module = object ? importModule(kEngineModuleName) : object;
        const PyObjectRef type = module ? getAttribute(module.get(), "Param") : module;
        // PyObject_IsInstance gives -1 when the check itself raises, so the result is compared
        // with 1 and not just tested.
        return type && PyObject_IsInstance(object.get(), type.get()) == 1;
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
    // Aliasing a path to itself changes nothing, and deleting the old path would then remove the
    // variable; equal paths therefore stop after the first step, which still checks that the
    // variable exists.
    return aliasVariable(newPath, oldPath) && (oldPath == newPath || deleteVariable(oldPath));
}

bool deleteVariable(const std::string& path) {
    return attempt([&] { return store(path, nullptr); });
}

}  // namespace Ombrix::Python
