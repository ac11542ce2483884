// A holder's change brackets, and what it does to all of its parameters at once.

#include <QScopeGuard>
#include <QtGlobal>
#include <algorithm>
#include <exception>

#include "engine/knobs/core/ChangeBatch.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobSeparator.h"

namespace Ombrix {
namespace {

// The guard lowers the level again when the handler returns and also when it throws. While the
// handler runs the level is above 0, so a call to checkIfRenderNeeded from inside it does not end
// a bracket.
template <typename Handler>
auto oneLevelDeeper(KnobHolder& holder, Handler handler) {
    holder.incrementRecursionLevel();
    const auto leave = qScopeGuard([&holder] { holder.decrementRecursionLevel(); });
    return handler();
}

// Separators and buttons that cannot be checked are left out, and so is the parameter whose script
// name is "userTextArea". A checkable button is reset like the rest.
bool isResetWithTheOthers(const KnobI& knob) {
    const auto* button = dynamic_cast<const KnobButton*>(&knob);
    return !dynamic_cast<const KnobSeparator*>(&knob) && (!button || button->getIsCheckable()) &&
           knob.getName() != "userTextArea";
}

}  // namespace

// Remembers how many exceptions are in flight now, because this object may itself be made in a
// destructor that runs during unwinding. If the count is 1 here and still 1 at the end, this scope
// ended normally; 2 means that a new exception is ending it. A null holder makes the object do
// nothing.
ScopedChanges::ScopedChanges(KnobHolder* holder, bool discardEvaluation)
    : _holder(holder), _discardEvaluation(discardEvaluation), _exceptionsAtStart(std::uncaught_exceptions()) {
    if (_holder) _holder->beginChanges();
}

// Destructors are noexcept unless declared otherwise, so without noexcept(false) the rethrow below
// would end the program. In a normal exit the handler's exception reaches the caller; during
// unwinding it is only logged, and the first exception carries on.
ScopedChanges::~ScopedChanges() noexcept(false) {
    const bool unwinding = std::uncaught_exceptions() > _exceptionsAtStart;
    try {
        if (_holder) _holder->endChanges(_discardEvaluation);
    } catch (const std::exception& error) {
        if (!unwinding) throw;
        qWarning("A parameter's change handler failed: %s", error.what());
    } catch (...) {
        // A second exception leaving a destructor during unwinding would end the program.
        if (!unwinding) throw;
        qWarning("A parameter's change handler failed");
    }
}

// Each call needs a matching endChanges. ScopedChanges makes the pair and keeps it matched when
// the code between them throws.
void KnobHolder::beginChanges() {
    _changes->open();
}

bool KnobHolder::endChanges(bool discardEvaluation) {
    return _changes->close(discardEvaluation);
}

// Changes reported while the holder is still initializing its parameters are dropped, not queued
// for later.
void KnobHolder::appendValueChange(const KnobIPtr& knob, int dimension, bool /*refreshGui*/, double time, ViewSpec view,
                                   ValueChangedReasonEnum originalReason, ValueChangedReasonEnum reason) {
    if (!isInitializingKnobs()) _changes->append(knob, dimension, time, view, originalReason, reason);
}

bool KnobHolder::isEvaluationBlocked() const {
    return _changes->isOpen();
}

bool KnobHolder::keepAliveUntilChangesEnd(std::shared_ptr<void> owner) {
    return _changes->keepUntilDelivered(std::move(owner));
}

bool KnobHolder::isSetValueCurrentlyPossible() const {
    return _changes->canSetValue();
}

KnobHolder::MultipleParamsEditEnum KnobHolder::getMultipleParamsEditLevel() const {
    return _changes->editLevel();
}

// Ignored when the application runs in the background, so the level then stays as it was.
void KnobHolder::setMultipleParamsEditLevel(MultipleParamsEditEnum level) {
    if (!isApplicationInBackground()) _changes->setEditLevel(level);
}

void KnobHolder::checkIfRenderNeeded() {
    if (getRecursionLevel() == 0) endChanges();
}

// Evaluates at once, without a change bracket, and passes null because no particular parameter is
// behind the call.
void KnobHolder::incrHashAndEvaluate(bool isSignificant, bool refreshMetadata) {
    onSignificantEvaluateAboutToBeCalled(nullptr);
    evaluate(isSignificant, refreshMetadata);
}

void KnobHolder::onDoEndChangesOnMainThreadTriggered() {
    endChanges();
}

void KnobHolder::onDoEvaluateOnMainThread(bool significant, bool refreshMetadata) {
    evaluate(significant, refreshMetadata);
}

// Until the holder is initialized the change counts as unhandled: the handler is not called and
// the result is false.
bool KnobHolder::onKnobValueChanged_public(KnobI* knob, ValueChangedReasonEnum reason, double time, ViewSpec view,
                                           bool originatedFromMainThread) {
    if (!_initialized) return false;
    return oneLevelDeeper(*this,
                          [&] { return onKnobValueChanged(knob, reason, time, view, originatedFromMainThread); });
}

void KnobHolder::beginKnobsValuesChanged_public(ValueChangedReasonEnum reason) {
    oneLevelDeeper(*this, [&] { beginKnobsValuesChanged(reason); });
}

void KnobHolder::endKnobsValuesChanged_public(ValueChangedReasonEnum reason) {
    oneLevelDeeper(*this, [&] { endKnobsValuesChanged(reason); });
}

// All parameters are emptied inside one bracket, so their changes are gathered rather than ended
// one by one.
bool KnobHolder::dequeueValuesSet() {
    const ScopedChanges changes(this);
    _dequeueingValuesSet = true;
    // Declared after the bracket and therefore destroyed before it: the flag is already false when
    // endChanges runs.
    const auto done = qScopeGuard([this] { _dequeueingValuesSet = false; });
    bool changed = false;
    // The |= has no short circuit, so the remaining parameters are still dequeued after one has
    // reported a change.
    for (const KnobIPtr& knob : getKnobs_mt_safe()) changed |= knob->dequeueValuesSet(false);
    return changed;
}

void KnobHolder::setKnobsFrozen(bool frozen) {
    // The exchange tells whether this call flips the flag. Freezing a frozen holder again stops
    // here and does not touch the parameters.
    if (_frozen.exchange(frozen) == frozen) return;
    for (const KnobIPtr& knob : getKnobs_mt_safe()) knob->setIsFrozen(frozen);
}

void KnobHolder::refreshAfterTimeChange(bool isPlayback, double time) {
    if (!hasApplication() || isApplicationGuiFrozen()) return;
    for (const KnobIPtr& knob : getKnobs_mt_safe()) knob->onTimeChanged(isPlayback, time);
    refreshExtraStateAfterTimeChanged(isPlayback, time);
}

// Unlike refreshAfterTimeChange, this neither checks the application nor a frozen interface,
// always reports that it is not playback, and leaves the extra state alone.
void KnobHolder::refreshAfterTimeChangeOnlyKnobsWithTimeEvaluation(double time) {
    for (const KnobIPtr& knob : getKnobs_mt_safe()) {
        if (knob->evaluatesOnTimeChange()) knob->onTimeChanged(false, time);
    }
}

void KnobHolder::refreshInstanceSpecificKnobsOnly(bool isPlayback, double time) {
    if (!hasApplication() || isApplicationGuiFrozen()) return;
    for (const KnobIPtr& knob : getKnobs_mt_safe()) {
        if (knob->isInstanceSpecific()) knob->onTimeChanged(isPlayback, time);
    }
}

// With restore set, no links are made here: the hook runs and the holder is marked as slaved.
// Otherwise parameters are paired by script name and linked dimension by dimension. A second call
// does nothing until unslaveAllKnobs has run.
void KnobHolder::slaveAllKnobs(KnobHolder* other, bool restore) {
    if (_allKnobsSlaved) return;
    onAllKnobsSlaved(true, other);
    if (!restore) {
        const ScopedChanges changes(this);
        for (const KnobIPtr& master : other->getKnobs_mt_safe()) {
            // Only parameters declared by the plug-in or added by a user are linked; the others
            // stay independent.
            if (!master->isDeclaredByPlugin() && !master->isUserKnob()) continue;
            const KnobIPtr knob = getKnobByName(master->getName());
            // A master without a namesake here gives a null knob, which ends the loop before its
            // first step.
            for (int i = 0; knob && i < knob->getDimension(); ++i) knob->slaveTo(i, master, i);
        }
    }
    _allKnobsSlaved = true;
}

void KnobHolder::unslaveAllKnobs() {
    if (!_allKnobsSlaved) return;
    {
        // The inner block ends this bracket while _allKnobsSlaved is still true. The flag is
        // cleared next, and only then is onAllKnobsSlaved told, so the hook sees the holder as
        // free.
        const ScopedChanges changes(this);
        for (const KnobIPtr& knob : getKnobs_mt_safe()) {
            for (int i = 0; i < knob->getDimension(); ++i) knob->unSlave(i, true);
        }
    }
    _allKnobsSlaved = false;
    onAllKnobsSlaved(false, nullptr);
}

// The hook runs before the bracket opens; the resets of all dimensions then share that single
// bracket.
void KnobHolder::restoreDefaultValues() {
    aboutToRestoreDefaultValues();
    const ScopedChanges changes(this);
    for (const KnobIPtr& knob : getKnobs_mt_safe()) {
        if (!isResetWithTheOthers(*knob)) continue;
        for (int i = 0; i < knob->getDimension(); ++i) knob->resetToDefaultValue(i);
    }
}

void KnobHolder::updateHasAnimation() {
    const KnobsVec knobs = getKnobs_mt_safe();
    setHasAnimation(std::any_of(knobs.begin(), knobs.end(), [](const KnobIPtr& knob) { return knob->hasAnimation(); }));
}

namespace {

std::atomic<std::uint64_t> readsChanges{1};

}  // namespace

// Raising the counter makes every holder's remembered "no reader" answer out of date at once. It
// has to be called whenever a parameter starts to read another, or the search below would go on
// skipping that holder.
void KnobHolder::onParameterReadsChanged() {
    readsChanges.fetch_add(1);
}

void KnobHolder::getAllExpressionDependenciesRecursive(std::set<NodePtr>& nodes) const {
    // Every connection asks this of each node upstream, and most nodes have no parameter that reads another.
    const std::uint64_t asOf = readsChanges.load();
    if (_noReaderAsOf.load(std::memory_order_relaxed) == asOf) return;
    bool anyReader = false;
    for (const KnobIPtr& knob : getKnobs_mt_safe()) {
        if (!knob->readsOtherParameters()) continue;
        anyReader = true;
        knob->getAllExpressionDependenciesRecursive(nodes);
    }
    // Only the negative answer is remembered. A holder with at least one reader is scanned on each
    // call, since its nodes must be added to the caller's set each time.
    if (!anyReader) _noReaderAsOf.store(asOf, std::memory_order_relaxed);
}

}  // namespace Ombrix
