#include "engine/python/bindings/Module.h"

#include <basewrapper.h>
#include <sbkconverter.h>

#include <QString>

#include <initializer_list>
#include <map>
#include <set>
#include <string>

namespace Ombrix::Bindings {

namespace {

/// The types that scripts may call to make an object. Instances of the others come only from the engine.
const std::set<std::string> kConstructibleTypes = {"BoolNodeCreationProperty",
                                                   "ColorTuple",
                                                   "Double2DTuple",
                                                   "Double3DTuple",
                                                   "ExprUtils",
                                                   "FloatNodeCreationProperty",
                                                   "Group",
                                                   "ImageLayer",
                                                   "Int2DTuple",
                                                   "Int3DTuple",
                                                   "IntNodeCreationProperty",
                                                   "NodeCreationProperty",
                                                   "PyCoreApplication",
                                                   "RectD",
                                                   "RectI",
                                                   "StringNodeCreationProperty",
                                                   "UserParamHolder"};

PyObject* refuseConstruction(PyTypeObject* type, PyObject*, PyObject*) {
    PyErr_Format(PyExc_TypeError, "cannot create '%s' instances: they come from the engine", type->tp_name);
    return nullptr;
}

/// Types made without arguments, which take any and ignore them.
const std::set<std::string> kArgumentlessTypes = {
    "ColorTuple", "Double2DTuple", "Double3DTuple",        "ExprUtils",         "Group",
    "Int2DTuple", "Int3DTuple",    "NodeCreationProperty", "PyCoreApplication", "UserParamHolder"};

/// The initialisers that the generator gave those types, by type.
std::map<PyTypeObject*, initproc>& argumentlessInitialisers() {
    static std::map<PyTypeObject*, initproc> initialisers;
    return initialisers;
}

int initialiseWithoutArguments(PyObject* self, PyObject*, PyObject*) {
    for (PyTypeObject* type = Py_TYPE(self); type; type = type->tp_base) {
        const auto found = argumentlessInitialisers().find(type);
        if (found == argumentlessInitialisers().end()) continue;
        PyObject* noArguments = PyTuple_New(0);
        const int result = found->second(self, noArguments, nullptr);
        Py_DECREF(noArguments);
        return result;
    }
    PyErr_SetString(PyExc_TypeError, "no initialiser for this type");
    return -1;
}

/// Which types scripts may call, and with what. A type whose own class has no constructor would otherwise inherit
/// one from a base that has, and build the base's object under the derived type.
void settleConstruction(PyObject* module) {
    PyObject* names = PyModule_GetDict(module);
    PyObject *name, *value;
    Py_ssize_t position = 0;
    while (PyDict_Next(names, &position, &name, &value)) {
        if (!PyType_Check(value) || !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(value),
                                                      reinterpret_cast<PyTypeObject*>(SbkObject_TypeF()))) {
            continue;
        }
        auto* type = reinterpret_cast<PyTypeObject*>(value);
        const char* text = PyUnicode_AsUTF8(name);
        if (!text) continue;
        if (!kConstructibleTypes.count(text)) type->tp_new = refuseConstruction;
        if (kArgumentlessTypes.count(text) && type->tp_init) {
            argumentlessInitialisers().emplace(type, type->tp_init);
            type->tp_init = initialiseWithoutArguments;
        }
    }
}

/// Every wrong call raises TypeError: the runtime's own report raises ValueError when the argument types look right at
/// first sight (a dict of properties holding None). The runtime keeps the reporting function, so its code is replaced
/// in place.
constexpr char kArgumentErrors[] = R"py(
def _argumentError(args, func_name, info):
    try:
        func = eval(func_name, namespace)
    except Exception as error:
        return type(error), "Error evaluating `{}`: {}".format(func_name, error)
    # A constructor is named by its type.
    if func_name.endswith(".__init__"):
        func_name = func_name[:-len(".__init__")]
    if info and type(info) is str:
        if info == "<":
            return TypeError, func_name + "(): not enough arguments"
        if info == ">":
            return TypeError, func_name + "(): too many arguments"
        if info.isalnum():
            return TypeError, "{}(): got multiple values for keyword argument '{}'.".format(func_name, info)
        return TypeError, "{}(): {}".format(func_name, info)
    # A method that the module wraps in Python names its own signatures.
    own = getattr(func, "signatures", None)
    signatures = ["({})".format(s) for s in own] if own else get_signature(func, "typeerror")
    if not signatures:
        return TypeError, "{}({}) is wrong (missing signature)".format(func_name, args)
    if type(signatures) != list:
        signatures = [signatures]
    if type(args) != tuple:
        args = (args,)
    lines = ["'{}' called with wrong argument types:".format(func_name),
             "  {}({})".format(func_name, ", ".join(type(arg).__name__ for arg in args)), "Supported signatures:"]
    def plain(text):
        # A container argument is named as the list or dict that scripts pass, whatever it holds.
        for container, word in (("typing.Dict", "dict"), ("typing.List", "list"), ("typing.Sequence", "list"),
                                ("typing.Iterable", "list")):
            start = text.find(container)
            while start >= 0:
                end, depth = start + len(container), 0
                while end < len(text) and (depth or text[end] == "["):
                    depth += {"[": 1, "]": -1}.get(text[end], 0)
                    end += 1
                text = text[:start] + word + text[end:]
                start = text.find(container)
        return text
    lines += ["  {}{}".format(func_name, plain(str(signature))) for signature in signatures]
    return TypeError, "\n".join(lines)
seterror_argument.__code__ = _argumentError.__code__
del _argumentError
)py";

void bytesToText(PyObject* bytes, void* text) {
    *static_cast<QString*>(text) = QString::fromUtf8(PyBytes_AS_STRING(bytes), PyBytes_GET_SIZE(bytes));
}

PythonToCppFunc bytesAsText(PyObject* object) {
    return PyBytes_Check(object) ? bytesToText : nullptr;
}

/// Texts may also come as bytes of UTF-8, as older scripts give them.
void acceptBytesAsText() {
    if (SbkConverter* const converter = Shiboken::Conversions::getConverter("QString")) {
        Shiboken::Conversions::addPythonToCppValueConversion(converter, bytesToText, bytesAsText);
    }
}

/// The signatures in error texts name standard strings as Python does.
constexpr char kTypeNames[] = "type_map.update({'std.string': str})\n";

/// A parameter of more dimensions sets all of them at once. C++ hides the setters of its bases, but the generator
/// offers them too, so that `Int3DParam.set(1, 2)` would set two dimensions of three; these counts refuse them.
constexpr char kWholeValueSetters[] = R"py(
def _settingEveryDimension(cls, signatures):
    inherited = cls.set
    counts = {len(signature.split(', ')) for signature in signatures}
    fullName = 'OmbrixEngine.' + cls.__name__ + '.set'
    def set(self, *args):
        if len(args) not in counts:
            raise TypeError("'{}' called with wrong argument types:\n  {}({})\nSupported signatures:\n{}".format(
                fullName, fullName, ', '.join(type(arg).__name__ for arg in args),
                '\n'.join('  {}({})'.format(fullName, signature) for signature in signatures)))
        return inherited(self, *args)
    set.__doc__ = inherited.__doc__
    set.signatures = signatures
    cls.set = set

_settingEveryDimension(Int2DParam, ['int, int', 'int, int, float'])
_settingEveryDimension(Int3DParam, ['int, int, int', 'int, int, int, float'])
_settingEveryDimension(Double2DParam, ['float, float', 'float, float, float'])
_settingEveryDimension(Double3DParam, ['float, float, float', 'float, float, float, float'])
del _settingEveryDimension
)py";

/// Runs `code` in the namespace of the runtime's module `moduleName`. False with the Python error pending.
bool runInModule(const char* moduleName, const char* code) {
    PyObject* module = PyImport_ImportModule(moduleName);
    if (!module) return false;
    PyObject* names = PyModule_GetDict(module);
    PyObject* result = PyRun_String(code, Py_file_input, names, names);
    Py_DECREF(module);
    Py_XDECREF(result);
    return result != nullptr;
}

}  // namespace

void finishModule(PyObject* module) {
    PyObject* scope = PyObject_GetAttrString(module, "Ombrix");
    if (!scope) return;
    for (const char* name : {"RectD", "RectI"}) {
        PyObject* type = PyObject_GetAttrString(scope, name);
        if (!type || PyModule_AddObject(module, name, type) != 0) {
            Py_XDECREF(type);
            Py_DECREF(scope);
            return;
        }
    }
    Py_DECREF(scope);
    settleConstruction(module);
    acceptBytesAsText();
    PyObject* names = PyModule_GetDict(module);
    PyObject* limited = PyRun_String(kWholeValueSetters, Py_file_input, names, names);
    if (!limited) return;
    Py_DECREF(limited);
    if (runInModule("shibokensupport.signature.errorhandler", kArgumentErrors)) {
        runInModule("shibokensupport.signature.mapping", kTypeNames);
    }
}

}  // namespace Ombrix::Bindings
