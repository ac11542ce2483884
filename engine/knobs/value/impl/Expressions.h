#pragma once

// Knob: the cache of expression results. A hit never takes the interpreter lock.

#include <cmath>

#include "engine/base/threading/MainThread.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/value/impl/KnobValueState.h"
#include "engine/node/graph/RenderingFlags.h"

namespace Ombrix {

template <typename T>
std::optional<T> Knob<T>::valueFromExpression(double time, int dimension, bool clamp) const {
    if (getExpressionRecursionLevel() > 0 || std::isnan(time)) return std::nullopt;

    // A result worked out with the values shown is none of those that the render reads with its own: it is neither
    // taken from the cache nor kept there. The main thread reads those while a render holds sets back, the
    // parameter's or those of another node that the expression reads.
    const bool shown = ShownValuesScope::active() ||
                       (isMainThread() && (!holderTakesValues() ||
                                           (RenderingFlags::isAnyRendering() && readsParametersHeldBack())));
    std::uint64_t generation = 0;
    std::optional<T> value = shown ? std::nullopt : _state->expressionResults.with(dimension, [&](const auto& results) {
        generation = results.generation;
        const auto cached = results.byTime.find(time);
        return cached == results.byTime.end() ? std::nullopt : std::optional<T>(cached->second);
    });
    if (!value) {
        // What the expression reads is read as shown too, at a time as well as at the current one.
        std::optional<ShownValuesScope> readShown;
        if (shown) readShown.emplace();
        value = runExpression<T>(time, ViewIdx(0), dimension);
        if (!value) return std::nullopt;
        if (!shown) {
            _state->expressionResults.with(dimension, [&](auto& results) {
                if (results.generation == generation) results.byTime.emplace(time, *value);
            });
        }
    }
    return clamp ? clampToMinMax(*value, dimension) : *value;
}

template <typename T>
double Knob<T>::getValueAtWithExpression(double time, ViewSpec view, int dimension) const {
    std::optional<double> value;
    if (hasExpression(dimension) && isExpressionValid(dimension)) {
        if constexpr (ValueRules::isText<T>) {
            value = runExpressionAsNumber(time, ViewIdx(0), dimension);
        } else {
            value = valueFromExpression(time, dimension, /*clamp=*/false);
        }
    }
    return value ? *value : getRawCurveValueAt(time, view, dimension);
}

template <typename T>
bool Knob<T>::evaluateExpression(const std::string& script, T* ret, std::string* error) {
    return evaluateScript(script, ret, error);
}

template <typename T>
std::map<double, T> Knob<T>::getExpressionResults(int dimension) const {
    return _state->expressionResults.with(dimension, [](const auto& results) { return results.byTime; });
}

template <typename T>
void Knob<T>::clearExpressionsResults(int dimension) {
    _state->expressionResults.with(dimension, [](auto& results) { results.replace({}); });
}

template <typename T>
void Knob<T>::cloneExpressionsResults(KnobI* other, int dimension, int otherDimension) {
    const auto* source = dynamic_cast<const Knob*>(other);
    for (const auto& [to, from] : pairDimensions(source, dimension, otherDimension)) {
        std::map<double, T> copy = source->getExpressionResults(from);
        _state->expressionResults.with(to, [&](auto& results) { results.replace(std::move(copy)); });
    }
}

}  // namespace Ombrix
