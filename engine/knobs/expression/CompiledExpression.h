#pragma once

#include <string>
#include <vector>

#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobScriptOwner.h"
#include "engine/python/PyObjectRef.h"

namespace Ombrix {

/// An expression as a Python function. It sees `frame`, `view`, `dimension`, `app`, `thisGroup`, `thisNode`,
/// `thisParam`, `random`, `randomInt`, `curve` and the nodes of its group as local names, and `__main__` beyond them.
///
/// The caller holds the interpreter lock. Python errors are thrown as std::runtime_error, with their traceback.
class CompiledExpression {
public:
    /// Where and when to run. Objects are looked up on every run, so renamed and recreated nodes are found.
    struct Context {
        ScriptLocation location;
        std::string knobName;
        int dimension;
        double time;
        int view;
        /// Empty for a parameter that is an attribute of the node's object. Else the calls from the node's object
        /// to the object whose getParam gives the parameter.
        std::vector<ScriptCall> route;
    };

    /// With `hasRetVariable` the text is a script that assigns `ret`; without, a single line.
    CompiledExpression(std::string text, bool hasRetVariable, const std::vector<std::string>& nodeNames);

    PyObjectRef run(const Context& context) const;

    /// Tells each parameter that the text reads that `thisParam` depends on it. What does not turn out to be a
    /// parameter is skipped, and errors of the text itself are ignored.
    void registerDependencies(const Context& context) const;

private:
    /// The variables as a run leaves them, over those of `__main__`. Without `runScript`, only the names that
    /// every expression has.
    PyObjectRef variablesAfterRun(const Context& context, bool runScript) const;

    std::string _text;
    bool _hasRetVariable;
    std::string _preamble;
    /// The line of the function's source that holds the text's first line.
    long _firstTextLine;
    PyObjectRef _function;
};

/// Takes over the result of a Python call; throws the pending error when it is null.
PyObjectRef checkedResult(PyObject* newReference);

}  // namespace Ombrix
