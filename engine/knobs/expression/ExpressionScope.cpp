/*
 * Keeps each thread's running expressions as a stack linked through the scope objects themselves,
 * so scopes must end on their own thread, in the reverse order of their creation.
 */
#include "engine/knobs/expression/ExpressionScope.h"

namespace Ombrix {
namespace {

thread_local ExpressionScope* innermost = nullptr;

}  // namespace

ExpressionScope::ExpressionScope(const KnobI& knob, double time, std::uint32_t initialRandomState)
    : randomState(initialRandomState), _knob(knob), _time(time), _outer(innermost) {
    innermost = this;
}

ExpressionScope::~ExpressionScope() {
    innermost = _outer;
}

ExpressionScope* ExpressionScope::find(const KnobI& knob) {
    ExpressionScope* scope = innermost;
    while (scope && &scope->_knob != &knob) scope = scope->_outer;
    return scope;
}

int ExpressionScope::count(const KnobI& knob) {
    int count = 0;
    // Parameters are compared by address: with scopes for a, b and again a on the stack, a counts
    // 2.
    for (const ExpressionScope* scope = innermost; scope; scope = scope->_outer) count += &scope->_knob == &knob;
    return count;
}

std::optional<double> ExpressionScope::time() {
    return innermost ? std::optional<double>(innermost->_time) : std::nullopt;
}

}  // namespace Ombrix
