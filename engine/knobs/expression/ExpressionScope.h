#pragma once

#include <cstdint>
#include <optional>

namespace Ombrix {

class KnobI;

/// Marks the calling thread as running an expression of a parameter at a time, and holds that run's random state:
/// the interpreter switches threads in the middle of expressions, so it cannot be the parameter's.
class ExpressionScope {
public:
    ExpressionScope(const KnobI& knob, double time, std::uint32_t initialRandomState);
    ~ExpressionScope();
    ExpressionScope(const ExpressionScope&) = delete;
    ExpressionScope& operator=(const ExpressionScope&) = delete;

    /// The calling thread's innermost scope for the parameter, if any, and how many it has.
    static ExpressionScope* find(const KnobI& knob);
    static int count(const KnobI& knob);

    /// The time of the innermost expression that the calling thread runs, if it runs one: what every parameter that
    /// the expression reads without a time is read at.
    static std::optional<double> time();

    std::uint32_t randomState;

private:
    const KnobI& _knob;
    const double _time;
    ExpressionScope* const _outer;
};

}  // namespace Ombrix
