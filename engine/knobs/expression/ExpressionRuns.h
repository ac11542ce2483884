#pragma once

// Running expressions on behalf of a parameter. These take the interpreter lock.

#include <memory>
#include <string>

namespace Ombrix {

class CompiledExpression;
class KnobI;

/// Compiles the text and runs it at the current time. Throws with the reason when it does not give a value of the
/// parameter's type. `resultAsString` may be null.
std::shared_ptr<const CompiledExpression> compileAndTry(const KnobI& knob, const std::string& text, int dimension,
                                                        bool hasRetVariable, std::string* resultAsString);

/// Runs a one-line text as compileAndTry does and gives its value in full: a real keeps every digit, where the
/// text of compileAndTry keeps six, and a number for an integer parameter is neither truncated nor held to an int.
/// Throws as compileAndTry does, and for a parameter that holds no numbers. For a parameter that no script reaches (no
/// node holds it), the text is plain arithmetic over the names of `__main__`.
double tryAsNumber(const KnobI& knob, const std::string& text, int dimension);

/// Makes the parameter a listener of those that its expression reads.
void registerDependencies(const KnobI& knob, const CompiledExpression& expression, int dimension);

}  // namespace Ombrix
