#include <Python.h>

#include "engine/knobs/expression/ExpressionRuns.h"

#include <stdexcept>

#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/expression/CompiledExpression.h"
#include "engine/knobs/expression/ExpressionResult.h"
#include "engine/knobs/expression/ExpressionScope.h"
#include "engine/knobs/expression/KnobExpressions.h"
#include "engine/knobs/expression/KnobRandom.h"
#include "engine/knobs/value/Knob.h"
#include "engine/python/Interpreter.h"

namespace Ombrix {
namespace {

/// The holder whose node the parameter's expressions see: its own, or, for a parameter that no holder owns (a roto
/// item's), its owner's, with the calls that find the parameter from the node.
struct ScriptSite {
    std::shared_ptr<const KnobHolder> kept;
    const KnobHolder* holder = nullptr;
    std::vector<ScriptCall> route;
};

ScriptSite siteOf(const KnobI& knob) {
    if (const KnobHolder* holder = knob.getHolder()) return {nullptr, holder, {}};
    const std::shared_ptr<const KnobScriptOwnerI>& owner = knob.getScriptOwner();
    std::shared_ptr<const KnobHolder> holder = owner ? owner->getScriptHolder() : nullptr;
    if (!holder) return {};
    const KnobHolder* raw = holder.get();
    return {std::move(holder), raw, owner->getScriptRoute()};
}

CompiledExpression::Context contextOf(const KnobI& knob, const ScriptSite& site, int dimension, double time,
                                      ViewIdx view) {
    std::optional<ScriptLocation> location = site.holder ? site.holder->getScriptLocation() : std::nullopt;
    if (!location || !Python::isInterpreterRunning()) {
        throw std::runtime_error("This parameter cannot have an expression");
    }
    return {std::move(*location), knob.getName(), dimension, time, view, site.route};
}

/// The frame and view at which a text is tried: those of the node that its runs see.
double currentTime(const KnobI& knob, const ScriptSite& site) {
    if (knob.getHolder() || !site.holder || !site.holder->hasApplication()) return knob.getCurrentTime();
    return site.holder->getCurrentTime();
}

ViewIdx currentView(const KnobI& knob, const ScriptSite& site) {
    if (knob.getHolder() || !site.holder || !site.holder->hasApplication()) return knob.getCurrentView();
    return site.holder->getCurrentView();
}

/// All that a run needs. The holder is asked before the interpreter lock is taken, since it has locks of its own.
struct Run {
    Run(const KnobI& knob, const ScriptSite& site, int dimension, double time, ViewIdx view)
        : context(contextOf(knob, site, dimension, time, view)),
          scope(knob, time, initialRandomState(knob, time, dimension)) {}
    Run(const KnobI& knob, int dimension, double time, ViewIdx view) : Run(knob, siteOf(knob), dimension, time, view) {}
    Run(const KnobI& knob, const ScriptSite& site, int dimension)
        : Run(knob, site, dimension, currentTime(knob, site), currentView(knob, site)) {}
    Run(const KnobI& knob, int dimension) : Run(knob, siteOf(knob), dimension) {}

    const CompiledExpression::Context context;
    ExpressionScope scope;
    const PythonGILLocker lock;
};

std::string describeResult(const KnobI& knob, PyObject* result) {
    if (dynamic_cast<const KnobDoubleBase*>(&knob)) {
        return QString::number(pyObjectToType<double>(result, nullptr), 'g', 6).toStdString();
    }
    if (dynamic_cast<const KnobIntBase*>(&knob)) return std::to_string(pyObjectToType<int>(result, nullptr));
    if (dynamic_cast<const KnobBoolBase*>(&knob)) return pyObjectToType<bool>(result, nullptr) ? "True" : "False";
    return pyObjectToType<std::string>(result, knob.getStringAnimation());
}

/// Compiles the text, runs it at the current time and reads the result with `read`.
template <typename Read>
std::shared_ptr<const CompiledExpression> compileAndRun(const KnobI& knob, const std::string& text, int dimension,
                                                        bool hasRetVariable, Read read) {
    if (text.empty()) throw std::invalid_argument("empty expression");
    if (!hasRetVariable && text.find('\n') != std::string::npos) {
        throw std::invalid_argument("unexpected new line character '\\n'");
    }
    const ScriptSite site = siteOf(knob);
    const std::vector<std::string> nodeNames =
        site.holder ? site.holder->getSiblingScriptNames() : std::vector<std::string>();
    Run run(knob, site, dimension);
    auto expression = std::make_shared<const CompiledExpression>(text, hasRetVariable, nodeNames);
    const PyObjectRef result = expression->run(run.context);
    read(result.get());
    return expression;
}

}  // namespace

std::shared_ptr<const CompiledExpression> compileAndTry(const KnobI& knob, const std::string& text, int dimension,
                                                        bool hasRetVariable, std::string* resultAsString) {
    return compileAndRun(knob, text, dimension, hasRetVariable, [&knob, resultAsString](PyObject* result) {
        const std::string described = describeResult(knob, result);
        if (resultAsString) *resultAsString = described;
    });
}

namespace {

/// A one-line text read as plain arithmetic, for a parameter that no script reaches (the project's, the
/// preferences'): it sees the names of `__main__` and nothing of a node.
template <typename Read>
double runDetached(const std::string& text, Read read) {
    if (text.empty()) throw std::invalid_argument("empty expression");
    if (text.find('\n') != std::string::npos) throw std::invalid_argument("unexpected new line character '\\n'");
    if (!Python::isInterpreterRunning()) throw std::runtime_error("no Python interpreter");
    const PythonGILLocker lock;
    const PyObjectRef code = checkedResult(Py_CompileString(text.c_str(), "<expression>", Py_eval_input));
    const PyObjectRef variables = checkedResult(PyDict_Copy(PyModule_GetDict(Python::getMainModule())));
    const PyObjectRef result = checkedResult(PyEval_EvalCode(code.get(), variables.get(), variables.get()));
    return read(result.get());
}

}  // namespace

double tryAsNumber(const KnobI& knob, const std::string& text, int dimension) {
    if (!dynamic_cast<const KnobIntBase*>(&knob) && !dynamic_cast<const KnobDoubleBase*>(&knob)) {
        throw std::invalid_argument("the parameter holds no numbers");
    }
    // Whole also for an integer parameter: the caller decides what a number past an int's range means.
    const auto read = [](PyObject* result) { return pyObjectToType<double>(result, nullptr); };
    const ScriptSite site = siteOf(knob);
    if (!site.holder || !site.holder->getScriptLocation()) return runDetached(text, read);
    double number = 0.;
    compileAndRun(knob, text, dimension, false, [&](PyObject* result) { number = read(result); });
    return number;
}

void registerDependencies(const KnobI& knob, const CompiledExpression& expression, int dimension) {
    Run run(knob, dimension);
    expression.registerDependencies(run.context);
}

template <typename T, typename Convert>
std::optional<T> KnobHelper::runAndConvert(double time, ViewIdx view, int dimension, Convert convert) const {
    if (getExpressionRecursionLevel() > 0) return {};
    const std::shared_ptr<const CompiledExpression> expression = _expressions->script(dimension);
    if (!expression) {
        // An expression that failed when it was set is not run: the dimension gives its own value, and whoever
        // lists the parameter's failure hears that a read fell back on it. A linked dimension gives its master's,
        // whose own expression answers for it: a copy that cannot run here (on a node that scripts do not reach)
        // loses nothing.
        if (hasExpression(dimension) && !isExpressionValid(dimension) && !getMaster(dimension).second) {
            if (KnobHolder* holder = getHolder()) {
                holder->setKnobHasInvalidExpression(std::const_pointer_cast<KnobI>(shared_from_this()), true);
            }
        }
        return {};
    }

    std::optional<T> value;
    std::string error;
    try {
        Run run(*this, dimension, time, view);
        value = convert(expression->run(run.context).get());
    } catch (const std::runtime_error& failure) {
        error = failure.what();
    }
    // The verdict is void if the expression was replaced while it ran.
    if (_expressions->script(dimension) == expression) setExpressionInvalid(dimension, value.has_value(), error);
    return value;
}

template <typename T>
std::optional<T> KnobHelper::runExpression(double time, ViewIdx view, int dimension) const {
    return runAndConvert<T>(time, view, dimension,
                            [this](PyObject* result) { return pyObjectToType<T>(result, getStringAnimation()); });
}

std::optional<double> KnobHelper::runExpressionAsNumber(double time, ViewIdx view, int dimension) const {
    return runAndConvert<double>(time, view, dimension, pyObjectToNumber);
}

template <typename T>
bool KnobHelper::evaluateScript(const std::string& script, T* ret, std::string* error) {
    const PythonGILLocker lock;
    try {
        if (!Python::isInterpreterRunning()) throw std::runtime_error("Python is not running");
        // The script works on a copy of the main module's variables, so no earlier result can pass for its own.
        const PyObjectRef variables = checkedResult(PyDict_Copy(PyModule_GetDict(Python::getMainModule())));
        checkedResult(PyObject_CallMethod(variables.get(), "pop", "sO", "ret", Py_None));
        checkedResult(PyRun_String(script.c_str(), Py_file_input, variables.get(), variables.get()));
        PyObject* result = PyDict_GetItemString(variables.get(), "ret");
        if (!result) throw std::runtime_error("Missing 'ret' attribute");
        *ret = pyObjectToType<T>(result, nullptr);
        return true;
    } catch (const std::runtime_error& failure) {
        if (error) *error = failure.what();
        return false;
    }
}

template std::optional<int> KnobHelper::runExpression(double, ViewIdx, int) const;
template std::optional<double> KnobHelper::runExpression(double, ViewIdx, int) const;
template std::optional<bool> KnobHelper::runExpression(double, ViewIdx, int) const;
template std::optional<std::string> KnobHelper::runExpression(double, ViewIdx, int) const;
template bool KnobHelper::evaluateScript(const std::string&, int*, std::string*);
template bool KnobHelper::evaluateScript(const std::string&, double*, std::string*);
template bool KnobHelper::evaluateScript(const std::string&, bool*, std::string*);
template bool KnobHelper::evaluateScript(const std::string&, std::string*, std::string*);

}  // namespace Ombrix
