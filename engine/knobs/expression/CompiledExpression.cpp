#include <Python.h>

#include "engine/knobs/expression/CompiledExpression.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string_view>

#include "engine/knobs/expression/ExpressionText.h"
#include "engine/python/Interpreter.h"

namespace Ombrix {
namespace {

using Context = CompiledExpression::Context;

constexpr std::string_view kIndent = "    ";
constexpr std::string_view kRetAssignment = "ret = ";
constexpr char kArguments[] = "frame, view, app, thisGroup, thisNode, thisParam, dimension, ret";
constexpr const char* kParameterMethods[] = {"random", "randomInt", "curve"};
/// With these a text can reach names that it does not spell.
constexpr const char* kReflectiveFunctions[] = {"eval", "exec", "locals", "vars"};

std::string indented(const std::string& text) {
    std::string result(kIndent);
    for (const char c : text) {
        result += c;
        if (c == '\n') result += kIndent;
    }
    return result;
}

/// Binds only the names that the text may use, so that a run costs nothing for the other nodes of a large group.
std::string makePreamble(const std::string& text, const std::vector<std::string>& nodeNames) {
    const std::set<std::string> used = identifiersOf(text);
    const bool mayUseAny = std::any_of(std::begin(kReflectiveFunctions), std::end(kReflectiveFunctions),
                                       [&](const char* name) { return used.count(name) > 0; });
    const std::set<std::string> arguments = identifiersOf(kArguments);
    std::string preamble;
    for (const std::string& name : nodeNames) {
        if ((mayUseAny || used.count(name)) && isUsableIdentifier(name) && !arguments.count(name)) {
            preamble += "try: " + name + " = thisGroup." + name + "\nexcept AttributeError: pass\n";
        }
    }
    for (const std::string name : kParameterMethods) {
        if (mayUseAny || used.count(name)) preamble += name + " = thisParam." + name + '\n';
    }
    return preamble;
}

PyObject* mainVariables() {
    return PyModule_GetDict(Python::getMainModule());
}

/// Where the user's text sits in a function's source: the line of its first line, and how far its first line and
/// the others are pushed right.
struct TextPlace {
    const std::string* text = nullptr;
    long firstLine = 0;
    long firstLineShift = 0;
    long shift = 0;
};

void setLongAttribute(PyObject* object, const char* name, long value) {
    if (const PyObjectRef number = PyObjectRef::steal(PyLong_FromLong(value))) {
        PyObject_SetAttrString(object, name, number.get());
    }
    PyErr_Clear();
}

long longAttribute(PyObject* object, const char* name) {
    const PyObjectRef attribute = PyObjectRef::steal(PyObject_GetAttrString(object, name));
    const long value = attribute && PyLong_Check(attribute.get()) ? PyLong_AsLong(attribute.get()) : -1;
    PyErr_Clear();
    return value;
}

/// Tells the pending syntax error by the line and column of the user's text rather than of the generated source,
/// so that an error in a single line is on line 1.
void placeSyntaxErrorInText(const TextPlace& place) {
    if (!place.text || !PyErr_ExceptionMatches(PyExc_SyntaxError)) return;
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    const long line = value ? longAttribute(value, "lineno") - place.firstLine + 1 : 0;
    std::vector<std::string> lines(1);
    for (const char c : *place.text) {
        if (c == '\n') lines.emplace_back();
        else lines.back() += c;
    }
    if (line >= 1) {
        // Past the text is the code that returns `ret`: an error found there belongs to the text's end.
        const long shown = std::min<long>(line, long(lines.size()));
        const long shift = shown == 1 ? place.firstLineShift : place.shift;
        const long endLine = longAttribute(value, "end_lineno") - place.firstLine + 1;
        setLongAttribute(value, "lineno", shown);
        if (endLine >= 1) setLongAttribute(value, "end_lineno", std::min<long>(endLine, long(lines.size())));
        for (const char* name : {"offset", "end_offset"}) {
            const long offset = longAttribute(value, name);
            if (offset > 0) setLongAttribute(value, name, shown == line ? std::max(1L, offset - shift) : 1L);
        }
        // Some messages name a second line, the one that opened what the error line fails to continue.
        const PyObjectRef message = PyObjectRef::steal(PyObject_GetAttrString(value, "msg"));
        if (message && PyUnicode_Check(message.get())) {
            std::string text = PyUnicode_AsUTF8(message.get());
            const std::string mark = " on line ";
            const std::size_t at = text.rfind(mark);
            const std::size_t digits = at == std::string::npos ? at : at + mark.size();
            std::size_t end = digits;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
            const long named = end > digits ? std::stol(text.substr(digits, end - digits)) - place.firstLine + 1 : 0;
            if (named >= 1) {
                text.replace(digits, end - digits, std::to_string(named));
                if (const PyObjectRef replaced =
                        PyObjectRef::steal(PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "replace"))) {
                    PyObject_SetAttrString(value, "msg", replaced.get());
                }
            }
        }
        const std::string& text = lines[std::size_t(shown - 1)];
        if (const PyObjectRef lineText =
                PyObjectRef::steal(PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "replace"))) {
            PyObject_SetAttrString(value, "text", lineText.get());
        }
        PyErr_Clear();
    }
    PyErr_Restore(type, value, traceback);
}

/// A traceback whose lines of the expression are told as lines of the text as written.
std::string tracebackInText(std::string traceback, long firstTextLine) {
    const std::string mark = "File \"<expression>\", line ";
    for (std::size_t at = traceback.find(mark); at != std::string::npos; at = traceback.find(mark, at + 1)) {
        const std::size_t digits = at + mark.size();
        std::size_t end = digits;
        while (end < traceback.size() && std::isdigit(static_cast<unsigned char>(traceback[end]))) ++end;
        if (end == digits) continue;
        const long line = std::stol(traceback.substr(digits, end - digits)) - firstTextLine + 1;
        if (line >= 1) traceback.replace(digits, end - digits, std::to_string(line));
    }
    return traceback;
}

/// The function's globals are those of `__main__`, but its name is not one of them.
PyObjectRef defineFunction(const std::string& body, const TextPlace& place = {}) {
    const std::string source = std::string("def expression(") + kArguments + "):\n" + indented(body) + '\n';
    PyObject* compiled = Py_CompileString(source.c_str(), "<expression>", Py_file_input);
    if (!compiled) placeSyntaxErrorInText(place);
    const PyObjectRef code = checkedResult(compiled);
    const PyObjectRef definitions = checkedResult(PyDict_New());
    checkedResult(PyEval_EvalCode(code.get(), mainVariables(), definitions.get()));
    return checkedResult(PyMapping_GetItemString(definitions.get(), "expression"));
}

PyObjectRef attributeAt(PyObjectRef object, const std::string& path) {
    for (std::size_t start = 0; start < path.size();) {
        const std::size_t end = std::min(path.find('.', start), path.size());
        object = checkedResult(PyObject_GetAttrString(object.get(), path.substr(start, end - start).c_str()));
        start = end + 1;
    }
    return object;
}

PyObjectRef callMethod(const PyObjectRef& object, const ScriptCall& call) {
    const PyObjectRef method = checkedResult(PyObject_GetAttrString(object.get(), call.method.c_str()));
    const PyObjectRef arguments = checkedResult(PyTuple_New(Py_ssize_t(call.arguments.size())));
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
        const std::string& text = call.arguments[i];
        PyTuple_SET_ITEM(arguments.get(), Py_ssize_t(i),
                         checkedResult(PyUnicode_FromStringAndSize(text.data(), Py_ssize_t(text.size()))).release());
    }
    return checkedResult(PyObject_CallObject(method.get(), arguments.get()));
}

PyObjectRef parameterOf(const PyObjectRef& node, const Context& context) {
    if (context.route.empty()) return attributeAt(node, context.knobName);
    PyObjectRef object = node;
    for (const ScriptCall& step : context.route) object = callMethod(object, step);
    PyObjectRef parameter = callMethod(object, {"getParam", {context.knobName}});
    if (parameter.get() == Py_None) throw std::runtime_error("Scripts cannot find the parameter " + context.knobName);
    return parameter;
}

/// `ret` starts out as `unassigned`.
PyObjectRef call(const PyObjectRef& function, const Context& context, PyObject* unassigned) {
    const PyObjectRef app = attributeAt(PyObjectRef::borrow(Python::getMainModule()), context.location.appName);
    const PyObjectRef group = attributeAt(app, context.location.groupPath);
    const PyObjectRef node = attributeAt(group, context.location.nodeName);
    const PyObjectRef parameter = parameterOf(node, context);
    const bool isWholeFrame = std::isfinite(context.time) && std::floor(context.time) == context.time;
    const PyObjectRef frame = checkedResult((isWholeFrame ? PyLong_FromDouble : PyFloat_FromDouble)(context.time));
    return checkedResult(PyObject_CallFunction(function.get(), "OiOOOOiO", frame.get(), context.view, app.get(),
                                               group.get(), node.get(), parameter.get(), context.dimension,
                                               unassigned));
}

/// The dimension of `parameter` that a call reads. Anything but a plain number or `dimension` may differ from one
/// run to the next, and counts as all of them.
int dimensionRead(const AccessorCall& call, PyObject* parameter, PyObject* variables) {
    long dimension = -1;
    if (call.dimension == "dimension") {
        PyObject* variable = PyDict_GetItemString(variables, "dimension");
        if (variable) dimension = PyLong_AsLong(variable);
    } else {
        const char* end = call.dimension.data() + call.dimension.size();
        if (std::from_chars(call.dimension.data(), end, dimension).ptr != end) dimension = -1;
    }
    PyErr_Clear();
    // A subscript may also pick a character of a text.
    const PyObjectRef count = checkedResult(PyObject_CallMethod(parameter, "getNumDimensions", nullptr));
    return dimension >= 0 && dimension < PyLong_AsLong(count.get()) ? static_cast<int>(dimension) : -1;
}

void registerDependency(const AccessorCall& call, int readerDimension, PyObject* variables) {
    try {
        const PyObjectRef read = checkedResult(PyRun_String(call.object.c_str(), Py_eval_input, variables, variables));
        const PyObjectRef reader = checkedResult(PyMapping_GetItemString(variables, "thisParam"));
        const int dimension = dimensionRead(call, read.get(), variables);
        checkedResult(
            PyObject_CallMethod(read.get(), "_addAsDependencyOf", "iOi", readerDimension, reader.get(), dimension));
    } catch (const std::runtime_error&) {
        // The object is something else with such a method, a dictionary for one, or it only stands in a comment.
    }
}

}  // namespace

PyObjectRef checkedResult(PyObject* newReference) {
    if (!newReference) throw std::runtime_error(Python::takePendingError());
    return PyObjectRef::steal(newReference);
}

CompiledExpression::CompiledExpression(std::string text, bool hasRetVariable, const std::vector<std::string>& nodeNames)
    : _text(std::move(text)),
      _hasRetVariable(hasRetVariable),
      _preamble(makePreamble(_text, nodeNames)),
      _firstTextLine(2 + long(std::count(_preamble.begin(), _preamble.end(), '\n'))),
      _function(defineFunction(_preamble + std::string(hasRetVariable ? std::string_view() : kRetAssignment) + _text +
                                   "\nreturn ret",
                               {&_text, _firstTextLine,
                                long(kIndent.size() + (hasRetVariable ? 0 : kRetAssignment.size())),
                                long(kIndent.size())})) {}

PyObjectRef CompiledExpression::run(const Context& context) const {
    PyObjectRef result;
    try {
        result = call(_function, context, Py_NotImplemented);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(tracebackInText(error.what(), _firstTextLine));
    }
    if (result.get() == Py_NotImplemented) {
        throw std::runtime_error("return value must be assigned to the \"ret\" variable");
    }
    return result;
}

PyObjectRef CompiledExpression::variablesAfterRun(const Context& context, bool runScript) const {
    // Only a script can define names, so a single line need not run again.
    const std::string script = (runScript && _hasRetVariable ? _text : std::string()) + "\npass";
    const PyObjectRef probe = defineFunction(_preamble + "try:\n" + indented(script) + "\nfinally:\n" +
                                             indented("return __import__('builtins').locals()"));
    PyObjectRef variables = checkedResult(PyDict_Copy(mainVariables()));
    checkedResult(PyObject_CallMethod(variables.get(), "update", "O", call(probe, context, Py_None).get()));
    return variables;
}

void CompiledExpression::registerDependencies(const Context& context) const {
    const std::vector<AccessorCall> calls = findAccessorCalls(_text);
    if (calls.empty()) return;
    PyObjectRef variables;
    try {
        variables = variablesAfterRun(context, true);
    } catch (const std::runtime_error&) {
        // The script ran when it was tried but not now: the names it defines are lost, but the ones that every
        // expression has still show most of what it reads. An expression that passed its trial is never failed here.
        variables = variablesAfterRun(context, false);
    }
    for (const AccessorCall& call : calls) registerDependency(call, context.dimension, variables.get());
}

}  // namespace Ombrix
