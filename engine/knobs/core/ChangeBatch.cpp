/*
 * Gathers parameter changes between open() and close(), one entry for each parameter, and hands
 * them to the holder, the widgets and the listeners. A close delivers whatever is pending, even in
 * a nested bracket, but the evaluation waits for the outermost one, which acts on the flags
 * gathered since it opened. One mutex guards the depth, the pending list, the flags and the kept
 * objects. Owners given to keepUntilDelivered() stay alive until no delivery is running and are
 * then let go through the main thread.
 */
#include "engine/knobs/core/ChangeBatch.h"

#include <QScopeGuard>
#include <algorithm>
#include <exception>
#include <utility>

#include "engine/base/threading/MainThread.h"
#include "engine/knobs/core/DimensionSet.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/core/KnobLinks.h"
#include "engine/knobs/core/ListenerRefresh.h"

namespace Ombrix {
namespace {

/// Lets what a delivery kept alive go on the main thread, after its caller, which may still use it, is done.
class ReleasedLater {
public:
    explicit ReleasedLater(std::vector<std::shared_ptr<void>> objects) : _objects(std::move(objects)) {}
    ReleasedLater(const ReleasedLater&) = delete;
    ReleasedLater& operator=(const ReleasedLater&) = delete;
    ~ReleasedLater() {
        // The posted function does nothing; it only owns the objects, which go when it is
        // destroyed.
        if (!_objects.empty()) postToMainThread([objects = std::move(_objects)] {});
    }

private:
    std::vector<std::shared_ptr<void>> _objects;
};

}  // namespace

void ChangeBatch::open() {
    // Asked before locking, so that the holder is not called under the mutex. Only the outermost
    // bracket stores the answer; nested ones keep it.
    const bool allowed = _holder.canSetValue();
    const std::lock_guard lock(_mutex);
    if (_changeBlockDepth++ == 0) _setValueAllowedInBlock = allowed;
}

void ChangeBatch::append(const KnobIPtr& knob, int dimension, double time, ViewSpec view,
                         ValueChangedReasonEnum originalReason, ValueChangedReasonEnum reason) {
    const std::lock_guard lock(_mutex);
    const auto existing = std::find_if(_pendingChanges.begin(), _pendingChanges.end(),
                                       [&](const PendingKnobChange& change) { return change.knob == knob; });
    // Changes of one parameter merge: dimension 0 and then dimension 2 give one entry with {0, 2},
    // which is delivered as -1.
    PendingKnobChange& change = existing != _pendingChanges.end() ? *existing : _pendingChanges.emplace_back();
    change.knob = knob;
    change.dimensions.merge(expandDimension(dimension, knob->getDimension()));
    change.reason = reason;
    change.originalReason = originalReason;
    change.time = time;
    change.view = view;
    change.originatedFromMainThread = isMainThread();
    change.valueChangesBlocked = knob->isValueChangesBlocked();
    if (reason != eValueChangedReasonTimeChanged) {
        change.isEdit = true;
        // Accumulates, because `reason` is overwritten by each later change: one edit of the
        // parameter's own is enough.
        change.concernsListeners |= reason == originalReason;
        _evaluation.needed = true;
    }
    _evaluation.significant |= knob->getEvaluateOnChange();
    _evaluation.refreshMetadata |= !change.valueChangesBlocked && knob->getIsMetadataSlave();
}

bool ChangeBatch::close(bool discardEvaluation) {
    const bool onMainThread = isMainThread();
    if (!onMainThread && !_holder.canEndChangesOffMainThread()) {
        // On this path the depth and the pending changes stay as they are; the signal passes the
        // closing on.
        Q_EMIT _holder.doEndChangesOnMainThread();
        return true;
    }

    const bool loading = _holder.isApplicationLoadingProject();
    const bool mayEvaluate = !loading && !(onMainThread && _holder.isDuringInputChangedAction());
    {
        const std::lock_guard lock(_mutex);
        // Counted before the changes are taken, so that a handler that calls keepUntilDelivered()
        // finds a delivery under way.
        ++_deliveries;
    }
    // Last, after the evaluation, which still calls the holder.
    const auto delivered = qScopeGuard([this] { const ReleasedLater kept(endDelivery()); });
    bool handled = false;
    std::exception_ptr handlerFailure;
    try {
        // The bracket still counts as open here. If a handler opens and closes one of its own, the
        // depth goes 1, 2, 1: the inner close delivers its changes, and its evaluation flags wait
        // for the leave() below.
        handled = deliver(takePending(), loading, mayEvaluate, handlerFailure);
    } catch (...) {
        // Handlers' exceptions do not arrive here, only those of the other calls in the delivery.
        // The depth must drop for them too, or the bracket would never close.
        leave();
        throw;
    }

    // The values have changed even if a handler failed on them, so what shows them must still follow.
    const Evaluation evaluation = leave();
    // leave() has already reset the flags, so an evaluation skipped here is not carried over to
    // the next bracket.
    if (evaluation.needed && mayEvaluate && !discardEvaluation) {
        if (onMainThread) {
            _holder.evaluate(evaluation.significant, evaluation.refreshMetadata);
        } else {
            Q_EMIT _holder.doEvaluateOnMainThread(evaluation.significant, evaluation.refreshMetadata);
        }
    }
    if (handlerFailure) std::rethrow_exception(handlerFailure);
    return handled;
}

std::vector<ChangeBatch::PendingKnobChange> ChangeBatch::takePending() {
    const std::lock_guard lock(_mutex);
    // Emptied in one step, so that the delivery walks a list of its own while handlers append new
    // changes.
    return std::exchange(_pendingChanges, {});
}

bool ChangeBatch::deliver(const std::vector<PendingKnobChange>& changes, bool loading, bool mayEvaluate,
                          std::exception_ptr& handlerFailure) {
    if (changes.empty()) return false;

    // Only the first significant edit is announced, once for the whole batch and before any
    // handler runs.
    const auto significant = std::find_if(changes.begin(), changes.end(), [](const PendingKnobChange& change) {
        return change.isEdit && change.knob->getEvaluateOnChange();
    });
    if (mayEvaluate && significant != changes.end()) {
        _holder.onSignificantEvaluateAboutToBeCalled(significant->knob.get());
    }

    // The first parameter's widget decides for the whole batch whether the widgets are told.
    const KnobGuiIPtr leadingGui = changes.front().knob->getKnobGuiPointer();
    const bool guiFrozen = leadingGui && _holder.hasApplication() && leadingGui->isGuiFrozenForPlayback();
    bool handled = false;
    for (const PendingKnobChange& change : changes) {
        KnobI& knob = *change.knob;
        if (!change.valueChangesBlocked && !loading) {
            try {
                handled |= _holder.onKnobValueChanged_public(&knob, change.originalReason, change.time, change.view,
                                                             change.originatedFromMainThread);
            } catch (...) {
                // If the second of three changes throws, its widgets and listeners are still told,
                // and the third is still delivered. Later exceptions are dropped in favour of the
                // first.
                if (!handlerFailure) handlerFailure = std::current_exception();
            }
        }
        knob.computeHasModifications();
        const int dimension = collapseDimensions(change.dimensions);
        if (!guiFrozen) {
            knob.notify(&KnobSignalSlotHandler::valueChanged, change.view, dimension, change.reason);
            knob.checkAnimationLevel(change.view, dimension);
        }
        tellListeners(change);
    }
    return handled;
}

void ChangeBatch::tellListeners(const PendingKnobChange& change) {
    if (!change.concernsListeners || change.knob->isListenersNotificationBlocked()) return;
    if (change.valueChangesBlocked) {
        change.knob->_links->postpone(change.dimensions);
    } else {
        ListenerRefresh::run(*change.knob, change.dimensions, change.view, change.originalReason);
    }
}

ChangeBatch::Evaluation ChangeBatch::leave() {
    const std::lock_guard lock(_mutex);
    // Stops at 0, so a close without an open cannot make the depth negative and upset the next
    // bracket.
    _changeBlockDepth = std::max(_changeBlockDepth - 1, 0);
    return _changeBlockDepth == 0 ? std::exchange(_evaluation, {}) : Evaluation();
}

bool ChangeBatch::isOpen() const {
    const std::lock_guard lock(_mutex);
    return _changeBlockDepth > 0;
}

bool ChangeBatch::keepUntilDelivered(std::shared_ptr<void> owner) {
    const std::lock_guard lock(_mutex);
    // False means that nothing was stored: no delivery is there to release the owner later.
    if (_deliveries == 0) return false;
    _keptAlive.push_back(std::move(owner));
    return true;
}

std::vector<std::shared_ptr<void>> ChangeBatch::endDelivery() {
    const std::lock_guard lock(_mutex);
    // Deliveries can overlap. With two under way, the first to end gets nothing, and the second
    // gets all the objects.
    return --_deliveries == 0 ? std::exchange(_keptAlive, {}) : std::vector<std::shared_ptr<void>>();
}

bool ChangeBatch::canSetValue() const {
    {
        const std::lock_guard lock(_mutex);
        // Inside a bracket the answer from its opening holds, even if the holder would now say
        // otherwise.
        if (_changeBlockDepth > 0) return _setValueAllowedInBlock;
    }
    return _holder.canSetValue();
}

KnobHolder::MultipleParamsEditEnum ChangeBatch::editLevel() const {
    const std::lock_guard lock(_mutex);
    return _multipleParamsEditLevel;
}

void ChangeBatch::setEditLevel(KnobHolder::MultipleParamsEditEnum level) {
    // The bracket opens before the level changes and closes after it, so handlers run by the close
    // already see the updated level.
    if (level == KnobHolder::eMultipleParamsEditNewCommand) open();
    updateEditLevel(level);
    if (level == KnobHolder::eMultipleParamsEditNone) close(false);
}

void ChangeBatch::updateEditLevel(KnobHolder::MultipleParamsEditEnum level) {
    const std::lock_guard lock(_mutex);
    switch (level) {
        case KnobHolder::eMultipleParamsEditNewCommand:
            ++_multipleParamsEditDepth;
            // A nested command keeps the current level, so Append stays Append. After two new
            // commands, the first None only lowers the depth to 1; the second resets the level.
            if (_multipleParamsEditLevel == KnobHolder::eMultipleParamsEditNone) _multipleParamsEditLevel = level;
            break;
        case KnobHolder::eMultipleParamsEditAppend:
            _multipleParamsEditLevel = level;
            break;
        case KnobHolder::eMultipleParamsEditNone:
            _multipleParamsEditDepth = std::max(_multipleParamsEditDepth - 1, 0);
            if (_multipleParamsEditDepth == 0) _multipleParamsEditLevel = level;
            break;
    }
}

}  // namespace Ombrix
