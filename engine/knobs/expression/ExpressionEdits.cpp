// Setting and clearing a parameter's expressions, and keeping track of their validity.

#include <optional>
#include <stdexcept>
#include <string_view>

#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/core/KnobLinks.h"
#include "engine/knobs/core/KnobScriptOwner.h"
#include "engine/knobs/expression/ExpressionRuns.h"
#include "engine/knobs/expression/ExpressionScope.h"
#include "engine/knobs/expression/ExpressionText.h"
#include "engine/knobs/expression/KnobExpressions.h"

namespace Ombrix {
namespace {

void reportChange(KnobI& knob, int dimension) {
    knob.evaluateValueChange(dimension, knob.getCurrentTime(), ViewSpec(0), eValueChangedReasonOmbrixInternalEdited);
}

void updateInvalidList(const KnobI& knob, const KnobExpressions& expressions) {
    if (KnobHolder* holder = knob.getHolder()) {
        holder->setKnobHasInvalidExpression(std::const_pointer_cast<KnobI>(knob.shared_from_this()),
                                            expressions.anyInvalid());
    }
}

/// Whether `object`, read by an expression of the node at `reader`, is the group `groupPath` (empty for the top
/// level); "" stands for a name read alone, which is looked up in the reader's own group.
bool names(const ScriptLocation& reader, const std::string& groupPath, std::string_view object) {
    // Gives the rest of a path below a base: "A.B.C" under "A.B" is "C". "AB" is not under "A",
    // since a dot must follow the base, and a path is not under itself unless both are empty.
    const auto under = [](const std::string& path, const std::string& base) -> std::optional<std::string> {
        if (base.empty()) return path;
        if (path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '.') {
            return path.substr(base.size() + 1);
        }
        return std::nullopt;
    };
    const auto join = [](const std::string& a, const std::string& b) { return b.empty() ? a : a + '.' + b; };
    if (reader.groupPath == groupPath && (object.empty() || object == "thisGroup")) return true;
    for (const std::string& app : {std::string("app"), reader.appName}) {
        if (object == join(app, groupPath)) return true;
    }
    // For a reader in "G" and the group "G.H", the spellings "H" and "thisGroup.H" match. The rest
    // is empty only when both are the top level, which has no such spelling.
    if (const std::optional<std::string> inner = under(groupPath, reader.groupPath); inner && !inner->empty()) {
        if (object == *inner || object == join("thisGroup", *inner)) return true;
    }
    // under() does not match equal paths, so the reader's own node is compared first and gives an
    // empty rest, spelled just "thisNode".
    const std::optional<std::string> inNode = groupPath == reader.nodePath() ? std::string()
                                                                               : under(groupPath, reader.nodePath());
    return inNode && object == join("thisNode", *inNode);
}

}  // namespace

void KnobI::setExpression(int dimension, const std::string& expression, bool hasRetVariable, bool failIfInvalid) {
    // Must be read before the edit, which may remove the expression.
    const bool hadExpression = hasExpression(dimension);
    try {
        setExpressionInternal(dimension, expression, hasRetVariable, true, failIfInvalid);
    } catch (const std::exception&) {
        // A failed edit may already have cleared the old expression, so the dimension can have a
        // new value even though the call throws.
        if (hadExpression) reportChange(*this, dimension);
        throw;
    }
    // Clearing a dimension that had no expression changes no value and is not reported.
    if (hadExpression || hasExpression(dimension)) reportChange(*this, dimension);
}

void KnobI::setExpressionInternal(int dimension, const std::string& expression, bool hasRetVariable, bool clearResults,
                                  bool failIfInvalid) {
    if (!isValidDimension(dimension)) {
        if (failIfInvalid) throw std::runtime_error("KnobHelper::setExpression(): Dimension out of range");
        return;
    }
    if (expression.empty()) {
        clearExpression(dimension, clearResults);
        return;
    }

    // The new text is compiled while the old expression still answers, and then takes its place in one step, so
    // that a render never sees the dimension without an expression in between.
    ExpressionRecord record{expression, hasRetVariable, nullptr, {}, {}};
    try {
        record.script = compileAndTry(*this, expression, dimension, hasRetVariable, nullptr);
    } catch (const std::exception& error) {
        // The caller gets the exception, but the previous expression is gone as well: the
        // dimension is left with none. Otherwise the text is stored without a script, together
        // with the reason.
        if (failIfInvalid) {
            clearExpression(dimension, clearResults);
            throw std::runtime_error(error.what());
        }
        record.invalidReason = error.what();
    }
    // The old inputs are let go before the new ones are registered. In the other order, an input
    // that both texts read would lose the registration just made for the new one.
    retireExpression(dimension, _expressions->exchange(dimension, record), clearResults);
    if (record.script) {
        try {
            registerDependencies(*this, *record.script, dimension);
        } catch (const std::runtime_error& error) {
            // Not even the names that every expression has could be found: it would not follow its inputs. It is
            // kept as a text that failed, which no read runs, so that a later success cannot pass it for valid.
            if (failIfInvalid) {
                clearExpression(dimension, clearResults);
                throw;
            }
            record.script = nullptr;
            record.invalidReason = error.what();
            // The record taken out here is the one stored a moment ago. Retiring it withdraws the
            // dependencies it had gathered before the failure, while the local record that
            // replaces it has none.
            retireExpression(dimension, _expressions->exchange(dimension, record), clearResults);
        }
    }
    updateInvalidList(*this, *_expressions);
    expressionChanged(dimension);
}

void KnobI::clearExpression(int dimension, bool clearResults) {
    retireExpression(dimension, _expressions->exchange(dimension, {}), clearResults);
}

// Works from the record handed in, because the stored one has already been replaced when this
// runs. Callers must therefore exchange first and pass on what the exchange returned.
void KnobI::retireExpression(int dimension, const ExpressionRecord& old, bool clearResults) {
    for (const auto& dependency : old.dependencies) {
        const KnobIPtr read = dependency.first.lock();
        // Dependencies are held weakly, and a parameter that no longer exists has no listener
        // entry to remove.
        if (!read) continue;
        read->_links->removeListener(*this, dimension, true);
        if (KnobHolder* holder = getHolder()) holder->onKnobSlaved(shared_from_this(), read, dimension, false);
    }
    if (clearResults && isValidDimension(dimension)) clearExpressionsResults(dimension);
    // There was no expression before, so neither slaves nor observers have anything to learn from
    // its removal.
    if (old.originalExpression.empty()) return;

    // Linked dimensions were given a copy of the expression, which would go on hiding their master.
    for (const KnobLinks::Listener& listener : _links->listeners()) {
        for (int i = 0; i < listener.knob->getDimension(); ++i) {
            // Only a slave dimension with exactly the same text is taken for a copy; one with a
            // different text keeps it. Clearing a copy comes back through retireExpression() for
            // the slave, so a chain of links is followed to its end.
            if (listener.dimensions[i].byLink == dimension &&
                listener.knob->getExpression(i) == old.originalExpression) {
                listener.knob->clearExpression(i, true);
            }
        }
    }
    if (!old.invalidReason.empty()) updateInvalidList(*this, *_expressions);
    expressionChanged(dimension);
}

void KnobI::expressionChanged(int dimension) {
    if (KnobHolder* holder = getHolder()) {
        holder->updateHasAnimation();
        if (getIsPersistent()) holder->onSavedStateEdited(this);
    } else if (_scriptOwner && hasExpression(dimension)) {
        if (const std::shared_ptr<const KnobHolder> seen = _scriptOwner->getScriptHolder()) seen->noteOwnedExpression();
    }
    notify(&KnobSignalSlotHandler::expressionChanged, dimension);
    computeHasModifications();
}

void KnobI::validateExpression(const std::string& expression, int dimension, bool hasRetVariable,
                               std::string* resultAsString) {
    // The compiled script is dropped and no record is touched, so the current expression stays in
    // force whether the trial succeeds or throws.
    compileAndTry(*this, expression, dimension, hasRetVariable, resultAsString);
}

bool KnobI::hasExpression(int dimension) const {
    // While stored values are read this is false even if a record exists; getExpression() still
    // returns the text then.
    return !readsStoredValues() && _expressions->has(dimension);
}

std::string KnobI::getExpression(int dimension) const {
    // Here -1 means the first dimension, not all of them.
    return _expressions->get(dimension == -1 ? 0 : dimension).originalExpression;
}

bool KnobI::isExpressionUsingRetVariable(int dimension) const {
    return _expressions->get(dimension).usesRetVariable;
}

bool KnobI::getExpressionDependencies(int dimension, ExpressionDependencies& dependencies) const {
    // On false the caller's container is left as it was.
    if (!hasExpression(dimension)) return false;
    dependencies = _expressions->get(dimension).dependencies;
    return true;
}

bool KnobI::isExpressionValid(int dimension, std::string* error) const {
    // An out-of-range dimension is not valid, but `error` is not written for it, so a caller
    // cannot rely on a message.
    if (!isValidDimension(dimension)) return false;
    const std::string reason = _expressions->invalidReason(dimension);
    if (error) *error = reason;
    return reason.empty();
}

void KnobI::setExpressionInvalid(int dimension, bool valid, const std::string& error) const {
    // An empty reason is what marks an expression as valid, so a failure reported without a
    // message needs some text.
    const std::string reason = valid ? std::string() : error.empty() ? "Invalid expression" : error;
    // The list and the observers are updated only if the record reports a change.
    if (!_expressions->setInvalidReason(dimension, reason)) return;
    updateInvalidList(*this, *_expressions);
    notify(&KnobSignalSlotHandler::expressionChanged, dimension);
}

bool KnobI::checkInvalidExpressions() {
    for (int i = 0; i < getDimension(); ++i) {
        if (isExpressionValid(i)) continue;
        const ExpressionRecord record = _expressions->get(i);
        // Goes through the whole setting again, compilation and dependencies included. A text that
        // fails once more is kept with its new reason, and can be tried again later.
        setExpressionInternal(i, record.originalExpression, record.usesRetVariable, true, false);
        // Until now the dimension gave its curve or its static value.
        if (isExpressionValid(i)) reportChange(*this, i);
    }
    return !_expressions->anyInvalid();
}

void KnobI::replaceNodeNameInExpression(int dimension, const std::string& groupPath, const std::string& oldName,
                                        const std::string& newName) {
    // A roto item's parameter has no holder: its expressions are read as the roto node's.
    std::shared_ptr<const KnobHolder> owner = _scriptOwner && !getHolder() ? _scriptOwner->getScriptHolder() : nullptr;
    // `owner` keeps the script holder alive for as long as this plain pointer is used.
    const KnobHolder* holder = owner ? owner.get() : getHolder();
    const std::optional<ScriptLocation> location = holder ? holder->getScriptLocation() : std::nullopt;
    // Without a location the names in the text cannot be resolved to a group, so the text stays as
    // it is.
    if (!hasExpression(dimension) || !location) return;
    const ExpressionRecord record = _expressions->get(dimension);
    const std::string text = replaceNodeName(record.originalExpression, oldName, newName,
                                             [&](std::string_view object) { return names(*location, groupPath, object); });
    // An expression that does not mention the renamed node is neither compiled again nor reported
    // as changed.
    if (text == record.originalExpression) return;
    const ScopedChanges changes(getHolder(), true);
    // Nothing is thrown if the new text fails: it is kept as invalid, with the new name in it, and
    // checkInvalidExpressions() can retry it.
    setExpressionInternal(dimension, text, record.usesRetVariable, true, false);
}

int KnobI::getExpressionRecursionLevel() const {
    return ExpressionScope::count(*this);
}

}  // namespace Ombrix
