/*
 * Wraps calls of Python's C API so that new references land in PyObjectRef at once and a failure
 * travels as a null result with the exception pending. The calls can therefore be nested:
 * callMethod and getAttribute pass a null object on without touching the exception, and the first
 * failure is the one that takePendingError finally reports. Text crosses in both directions as
 * UTF-8.
 */
#include "engine/python/PythonApi.h"

namespace Ombrix::Python {

namespace {

// Decoding turns a byte that is not UTF-8 into a lone surrogate, and encoding turns that surrogate
// back into the same byte, so such text survives the round trip.
constexpr char kKeepInvalidBytes[] = "surrogateescape";

/// The pending exception, taken out of the interpreter.
struct Exception {
    PyObjectRef type, value, traceback;

    static Exception take() {
        PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        // takePendingError hands only the value to `format_exception`, so the traceback has to
        // hang on it.
        if (value && traceback) PyException_SetTraceback(value, traceback);
        return {PyObjectRef::steal(type), PyObjectRef::steal(value), PyObjectRef::steal(traceback)};
    }
};

std::string textOrNothing(const PyObjectRef& text) {
    // The text is null when making it raised, and that second exception must not stay pending.
    PyErr_Clear();
    return PyStringToStdString(text.get());
}

}  // namespace

std::string PyStringToStdString(PyObject* object) {
    if (!object) return {};
    if (PyBytes_Check(object)) return {PyBytes_AS_STRING(object), static_cast<size_t>(PyBytes_GET_SIZE(object))};
    if (!PyUnicode_Check(object)) return {};
    auto bytes = PyObjectRef::steal(PyUnicode_AsEncodedString(object, "utf-8", kKeepInvalidBytes));
    // A lone surrogate that stands for no byte cannot be encoded this way; the second attempt puts
    // a question mark in its place.
    if (!bytes) {
        PyErr_Clear();
        bytes = PyObjectRef::steal(PyUnicode_AsEncodedString(object, "utf-8", "replace"));
    }
    return PyStringToStdString(bytes.get());
}

PyObjectRef toPyString(const std::string& text) {
    return PyObjectRef::steal(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), kKeepInvalidBytes));
}

std::string takePendingError() {
    if (!PyErr_Occurred()) return {};
    const Exception exception = Exception::take();
    const std::string message = textOrNothing(PyObjectRef::steal(PyObject_Str(exception.value.get())));
    const PyObjectRef lines = callMethod(importModule("traceback").get(), "format_exception", {exception.value});
    const std::string traceback = textOrNothing(lines ? callMethod(toPyString("").get(), "join", {lines}) : lines);
    return "Python exception: " + message + '\n' + traceback;
}

PyObjectRef evaluate(const std::string& source, const std::string& filePath, int start, PyObject* module) {
    // Py_CompileString reads up to the first null byte and would silently run only the part before
    // it.
    if (source.find('\0') != std::string::npos) {
        PyErr_SetString(PyExc_SyntaxError, "source code cannot contain null bytes");
        return {};
    }
    const auto code = PyObjectRef::steal(Py_CompileString(source.c_str(), filePath.c_str(), start));
    if (!code) return {};
    PyObject* names = PyModule_GetDict(module);
    // One dictionary serves as globals and locals, so what the source defines becomes attributes
    // of the module.
    return PyObjectRef::steal(PyEval_EvalCode(code.get(), names, names));
}

PyObjectRef getAttribute(PyObject* object, const std::string& name) {
    if (!object) return {};
    return PyObjectRef::steal(PyObject_GetAttr(object, toPyString(name).get()));
}

PyObjectRef makeTuple(const std::vector<PyObjectRef>& items) {
    auto tuple = PyObjectRef::steal(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
    for (size_t i = 0; tuple && i < items.size(); ++i) {
        if (!items[i]) return {};
        // PyTuple_SET_ITEM takes over the reference it is given, while `items` keeps its own,
        // hence the extra one.
        PyTuple_SET_ITEM(tuple.get(), i, Py_NewRef(items[i].get()));
    }
    return tuple;
}

PyObjectRef callMethod(PyObject* object, const std::string& name, const std::vector<PyObjectRef>& arguments) {
    const PyObjectRef tuple = makeTuple(arguments);
    const PyObjectRef method = tuple ? getAttribute(object, name) : PyObjectRef();
    return method ? PyObjectRef::steal(PyObject_CallObject(method.get(), tuple.get())) : PyObjectRef();
}

PyObjectRef importModule(const char* name) {
    return PyObjectRef::steal(PyImport_ImportModule(name));
}

}  // namespace Ombrix::Python
