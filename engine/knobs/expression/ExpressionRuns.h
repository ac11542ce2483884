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

/// Makes the parameter a listener of those that its expression reads.
void registerDependencies(const KnobI& knob, const CompiledExpression& expression, int dimension);

}  // namespace Ombrix
