/*
 * Holds one record for each dimension behind a mutex, and beside it an atomic flag that tells
 * without the lock whether the dimension has an expression. exchange() swaps a whole record and
 * its flag together, while setInvalidReason() and addDependency() amend the record in place. The
 * getters answer copies, so callers work on them without the lock.
 */
#include "engine/knobs/expression/KnobExpressions.h"

#include <algorithm>
#include <utility>

#include "engine/animation/Curve.h"

namespace Ombrix {

KnobExpressions::KnobExpressions(int dimension) : _records(dimension), _hasExpression(dimension) {}

bool KnobExpressions::exists(int dimension) const {
    // The vectors keep the size they were constructed with, so this needs no lock.
    return dimension >= 0 && static_cast<std::size_t>(dimension) < _records.size();
}

bool KnobExpressions::has(int dimension) const {
    return exists(dimension) && _hasExpression[dimension];
}

ExpressionRecord KnobExpressions::get(int dimension) const {
    const std::lock_guard lock(_mutex);
    return exists(dimension) ? _records[dimension] : ExpressionRecord();
}

std::shared_ptr<const CompiledExpression> KnobExpressions::script(int dimension) const {
    const std::lock_guard lock(_mutex);
    return exists(dimension) ? _records[dimension].script : nullptr;
}

std::string KnobExpressions::invalidReason(int dimension) const {
    const std::lock_guard lock(_mutex);
    return exists(dimension) ? _records[dimension].invalidReason : std::string();
}

bool KnobExpressions::anyInvalid() const {
    const std::lock_guard lock(_mutex);
    return std::any_of(_records.begin(), _records.end(),
                       [](const ExpressionRecord& record) { return !record.invalidReason.empty(); });
}

ExpressionRecord KnobExpressions::exchange(int dimension, ExpressionRecord record) {
    if (!exists(dimension)) return {};
    const bool has = !record.originalExpression.empty();
    std::unique_lock lock(_mutex);
    const bool hadExpression = _hasExpression[dimension].exchange(has);
    // The old record is moved out whole, so its script outlives the lock and is dropped by the
    // caller.
    ExpressionRecord old = std::exchange(_records[dimension], std::move(record));
    lock.unlock();
    // The dimension's reads leave or take its stored value and curve.
    if (hadExpression != has) Curve::onKeyedChanged();
    return old;
}

bool KnobExpressions::setInvalidReason(int dimension, const std::string& reason) {
    const std::lock_guard lock(_mutex);
    // has() comes first, so no reason is stored without an expression. The new reason is stored
    // even when the answer is false: going from one error to another changes the text but not the
    // validity.
    return has(dimension) && std::exchange(_records[dimension].invalidReason, reason).empty() != reason.empty();
}

bool KnobExpressions::addDependency(int dimension, const KnobIPtr& knob, int knobDimension) {
    if (!exists(dimension)) return false;
    const std::lock_guard lock(_mutex);
    KnobI::ExpressionDependencies& dependencies = _records[dimension].dependencies;
    const bool known = std::any_of(dependencies.begin(), dependencies.end(), [&](const auto& dependency) {
        const KnobIWPtr& read = dependency.first;
        // Compares ownership rather than addresses, which also works once the recorded parameter
        // is gone: a new one at the same address does not match.
        return dependency.second == knobDimension && !read.owner_before(knob) && !knob.owner_before(read);
    });
    if (!known) dependencies.emplace_back(knob, knobDimension);
    return !known;
}

}  // namespace Ombrix
