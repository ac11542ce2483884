#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/knobs/core/KnobI.h"

namespace Ombrix {

class CompiledExpression;

struct ExpressionRecord {
    /// Empty when the dimension has no expression.
    std::string originalExpression;
    bool usesRetVariable = false;
    /// Null when the text failed validation.
    std::shared_ptr<const CompiledExpression> script;
    /// Empty while the expression is valid.
    std::string invalidReason;
    KnobI::ExpressionDependencies dependencies;
};

/// A parameter's expressions. Any thread; a dimension out of range has an empty record that cannot be changed.
class KnobExpressions {
public:
    explicit KnobExpressions(int dimension);

    /// Takes no lock.
    bool has(int dimension) const;
    ExpressionRecord get(int dimension) const;
    std::shared_ptr<const CompiledExpression> script(int dimension) const;
    std::string invalidReason(int dimension) const;
    bool anyInvalid() const;

    /// Answers the old record. Dropping a script takes the interpreter lock, which must not happen under this one.
    ExpressionRecord exchange(int dimension, ExpressionRecord record);
    /// True when this turned the expression valid or invalid. Ignored when there is no expression.
    bool setInvalidReason(int dimension, const std::string& reason);
    /// False when it is recorded already.
    bool addDependency(int dimension, const KnobIPtr& knob, int knobDimension);

    /// The state of the random numbers that are drawn outside expressions.
    std::atomic<std::uint32_t> lastRandomSeed{0};

private:
    bool exists(int dimension) const;

    mutable std::mutex _mutex;
    std::vector<ExpressionRecord> _records;
    std::vector<std::atomic<bool>> _hasExpression;
};

}  // namespace Ombrix
