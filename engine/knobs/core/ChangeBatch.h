#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "engine/knobs/core/KnobHolder.h"

namespace Ombrix {

/// A holder's change brackets: collects the changes of its parameters, delivers them, and decides when to evaluate.
/// Any thread. No lock is held while the holder or a parameter is called.
class ChangeBatch {
public:
    explicit ChangeBatch(KnobHolder& holder) : _holder(holder) {}

    void open();
    void append(const KnobIPtr& knob, int dimension, double time, ViewSpec view, ValueChangedReasonEnum originalReason,
                ValueChangedReasonEnum reason);
    /// True when a handler dealt with a change. A handler that throws stops neither the delivery of the other
    /// changes nor the evaluation; its exception comes out afterwards, with the bracket closed.
    bool close(bool discardEvaluation);
    bool isOpen() const;
    /// See KnobHolder::keepAliveUntilChangesEnd.
    bool keepUntilDelivered(std::shared_ptr<void> owner);
    bool canSetValue() const;

    KnobHolder::MultipleParamsEditEnum editLevel() const;
    void setEditLevel(KnobHolder::MultipleParamsEditEnum level);

private:
    /// The changes of one parameter. The reasons, time and view are those of the last.
    struct PendingKnobChange {
        KnobIPtr knob;
        std::set<int> dimensions;
        ValueChangedReasonEnum reason{};
        ValueChangedReasonEnum originalReason{};
        double time = 0.;
        ViewSpec view;
        bool originatedFromMainThread = false;
        bool valueChangesBlocked = false;
        /// Some change was more than the passing of time.
        bool isEdit = false;
        /// Some edit was the parameter's own. The refresh that causes the others reaches the listeners by itself.
        bool concernsListeners = false;
    };

    /// What the changes since the outermost bracket opened ask for.
    struct Evaluation {
        bool needed = false;
        bool significant = false;
        bool refreshMetadata = false;
    };

    std::vector<PendingKnobChange> takePending();
    /// Keeps the first exception of a handler in `handlerFailure`.
    bool deliver(const std::vector<PendingKnobChange>& changes, bool loading, bool mayEvaluate,
                 std::exception_ptr& handlerFailure);
    void tellListeners(const PendingKnobChange& change);
    /// Nothing is needed until the outermost bracket is left.
    Evaluation leave();
    /// What the deliveries kept alive, once the last under way ends.
    std::vector<std::shared_ptr<void>> endDelivery();
    void updateEditLevel(KnobHolder::MultipleParamsEditEnum level);

    KnobHolder& _holder;
    mutable std::mutex _mutex;
    int _changeBlockDepth = 0;
    bool _setValueAllowedInBlock = true;
    std::vector<PendingKnobChange> _pendingChanges;
    Evaluation _evaluation;
    /// Closes that deliver changes, on any thread, and what must outlive them.
    int _deliveries = 0;
    std::vector<std::shared_ptr<void>> _keptAlive;
    KnobHolder::MultipleParamsEditEnum _multipleParamsEditLevel = KnobHolder::eMultipleParamsEditNone;
    int _multipleParamsEditDepth = 0;
};

}  // namespace Ombrix
