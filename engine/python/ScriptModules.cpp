/*
 * Loads script files through a small importer written in Python, which lives in a module of its
 * own and is compiled on first use. The public functions run under runGuarded and reach the
 * importer through callImporter, which passes a path to one of its functions. Loaded modules stay
 * in the importer's `modules` dictionary under their real path, so describing a plug-in and later
 * calling its functions work on the same module object.
 */
#include "engine/python/ScriptModules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "engine/python/PythonApi.h"

namespace Ombrix::Python {

namespace {

constexpr char kImporterName[] = "_ombrix_importer";
// `execute` registers a module before running it, so that code which looks itself up by name finds
// it, and takes it out again if it raises, so that the next `load` starts afresh. A name with a
// dot is not registered: `blur.v2.py` has the base name `blur.v2`, which an import would read as a
// package and its submodule. `load` first looks for a module that an ordinary import has already
// made from the same file, and does not run that file twice.
constexpr char kImporterSource[] = R"(
import importlib.util, os, sys, types

modules = {}

def append_path(folder):
    if folder not in sys.path:
        sys.path.append(folder)

def is_file(origin, path):
    return bool(origin) and os.path.realpath(origin) == os.path.realpath(path)

def is_name_free(name, path):
    if name in sys.modules or '.' in name:
        return False
    spec = importlib.util.find_spec(name)
    return spec is None or is_file(spec.origin, path)

def execute(name, path):
    module = types.ModuleType(name)
    module.__file__ = path
    with open(path, 'rb') as file:
        code = compile(file.read(), path, 'exec')
    named = is_name_free(name, path)
    if named:
        sys.modules[name] = module
    try:
        exec(code, vars(module))
    except BaseException:
        if named:
            sys.modules.pop(name, None)
        raise
    return module

def load(path):
    key = os.path.realpath(path)
    name = os.path.splitext(os.path.basename(path))[0]
    if key not in modules:
        imported = sys.modules.get(name)
        modules[key] = imported if is_file(getattr(imported, '__file__', None), path) else execute(name, path)
    if sys.modules.get(name) is modules[key]:
        vars(sys.modules['__main__']).setdefault(name, modules[key])
    return modules[key]

def describe(path):
    module = load(path)
    def ask(function, default):
        return getattr(module, function)() if callable(getattr(module, function, None)) else default
    if not all(callable(getattr(module, function, None)) for function in ('createInstance', 'getLabel')):
        return None
    label = module.getLabel()
    return (ask('getPluginID', label), label, ask('getIconPath', ''), ask('getGrouping', '') or 'Other',
            ask('getPluginDescription', None) or ask('getDescription', ''), ask('getIsToolset', False),
            int(ask('getVersion', 1)))
)";

PyObjectRef callImporter(const char* function, const std::string& path) {
    PyObject* importer = PyImport_AddModule(kImporterName);
    if (!importer) return {};
    // `describe` is the last function in the source, so its presence shows that the source ran to
    // its end. PyImport_AddModule returns a borrowed reference, which `sys.modules` keeps alive.
    if (!PyObject_HasAttrString(importer, "describe") &&
        !evaluate(kImporterSource, "<importer>", Py_file_input, importer)) {
        return {};
    }
    return callMethod(importer, function, {toPyString(path)});
}

// Searches the raw bytes for the two names, so an ordinary script in a plug-in folder is not
// executed just to learn that it is no plug-in. A match in a comment also passes; `describe` then
// decides on the real functions.
bool mayBePyPlug(const QString& filePath) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray source = file.readAll();
    return source.contains("createInstance") && source.contains("getLabel");
}

/// Nothing, with the exception pending, when the description is malformed.
std::optional<PyPlugInfo> readDescription(PyObject* description, const QDir& directory) {
    PyObject *id, *label, *icon, *grouping, *text;
    int isToolset = 0;
    unsigned version = 0;
    // The objects are borrowed from the tuple and must be read while it lives. `U` insists on a
    // string, while `O` takes any object, so an icon or text that is not a string ends up empty.
    if (!PyArg_ParseTuple(description, "UUOUOpI:describe", &id, &label, &icon, &grouping, &text, &isToolset,
                          &version)) {
        return {};
    }
    const QString iconPath = QString::fromStdString(PyStringToStdString(icon));
    // A relative icon path is taken from the plug-in's folder. canonicalFilePath() gives an empty
    // string for a file that does not exist, so a missing icon counts as none.
    const QString iconFile = iconPath.isEmpty() ? iconPath : QFileInfo(directory, iconPath).canonicalFilePath();
    return PyPlugInfo{PyStringToStdString(id),
                      PyStringToStdString(label),
                      iconFile.toStdString(),
                      PyStringToStdString(grouping),
                      PyStringToStdString(text),
                      isToolset != 0,
                      version};
}

}  // namespace

ScriptResult appendToSysPath(const std::string& directory) {
    return runGuarded(directory + '\n', [&] { return callImporter("append_path", directory); });
}

ScriptResult callModuleFunction(const std::string& filePath, const std::string& function,
                                const std::vector<Value>& arguments) {
    return runGuarded(filePath + '\n', [&] {
        const PyObjectRef callable = getAttribute(callImporter("load", filePath).get(), function);
        return callable ? callObject(callable.get(), arguments) : callable;
    });
}

std::optional<PyPlugInfo> getGroupInfos(const std::string& directory, const std::string& moduleName,
                                        std::string* error) {
    const QDir folder(QString::fromStdString(directory));
    const QString filePath = folder.absoluteFilePath(QString::fromStdString(moduleName + ".py"));
    if (!mayBePyPlug(filePath)) return {};

    std::optional<PyPlugInfo> info;
    const ScriptResult result = runGuarded(filePath.toStdString() + '\n', [&] {
        PyObjectRef description = callImporter("describe", filePath.toStdString());
        // None means that the module lacks one of the two functions, which is not an error; null
        // means that an exception is pending.
        if (!description || description.get() == Py_None) return description;
        info = readDescription(description.get(), folder);
        return info ? description : PyObjectRef();
    });
    if (error) *error = result.error;
    return info;
}

}  // namespace Ombrix::Python
