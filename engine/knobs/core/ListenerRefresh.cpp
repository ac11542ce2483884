/*
 * Plans first and tells afterwards. The walk starts at the source and appends a step for each
 * listener that depends on it, dropping that listener's cached results on the way, and then
 * continues from the steps already in the list. Only when the list is complete are its steps
 * carried out in order, copying linked dimensions and then reporting the change. A thread-local
 * pointer marks the slave being copied into, so that a refresh of it on the same thread ends at
 * once.
 */
#include "engine/knobs/core/ListenerRefresh.h"

#include <QScopedValueRollback>

#include "engine/knobs/core/DimensionSet.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/core/KnobLinks.h"

namespace Ombrix {
namespace {

thread_local const KnobI* slaveBeingCopied = nullptr;

void clearAllResults(KnobI& knob) {
    for (int i = 0; i < knob.getDimension(); ++i) knob.clearExpressionsResults(i);
}

}  // namespace

void ListenerRefresh::run(KnobI& source, std::set<int> dimensions, ViewSpec view, ValueChangedReasonEnum reason) {
    if (&source == slaveBeingCopied) return;
    dimensions.merge(source._links->takePostponed());
    // An expression may read the other dimensions of its own parameter, which is recorded nowhere.
    std::set<int> affected = dimensions;
    for (int i = 0; i < source.getDimension(); ++i) {
        if (source.hasExpression(i)) affected.insert(i);
    }

    ListenerRefresh refresh;
    // The source's changed dimensions count as told, so a cycle that leads back to them adds no
    // report. Those added for their expressions do not: if 0 changed and 1 has an expression, only
    // 0 is marked.
    for (const int dimension : dimensions) refresh._reached.emplace(&source, dimension);
    refresh.planListenersOf(source.shared_from_this(), affected);
    if (refresh._steps.empty()) return;
    // Goes by index and copies the step, because planListenersOf() appends to this same vector and
    // may move its elements.
    for (std::size_t i = 0; i < refresh._steps.size(); ++i) {
        const Step step = refresh._steps[i];
        if (!step.listener->isListenersNotificationBlocked()) refresh.planListenersOf(step.listener, step.dimensions);
    }

    const double time = source.getCurrentTime();
    for (const Step& step : refresh._steps) {
        for (const auto& [own, masters] : step.links) copyFromMaster(*step.listener, own, *step.master, masters);
        // A dimension reached earlier by another route is copied again here but not reported
        // twice.
        if (step.dimensions.empty()) continue;
        step.listener->evaluateValueChangeInternal(collapseDimensions(step.dimensions), time, view,
                                                   eValueChangedReasonSlaveRefresh, reason);
    }
}

void ListenerRefresh::copyFromMaster(KnobI& slave, int dimension, KnobI& master, int masterDimension) {
    const QScopedValueRollback<const KnobI*> quiet(slaveBeingCopied, &slave);
    slave.clone(&master, dimension, masterDimension);
}

void ListenerRefresh::planListenersOf(const KnobIPtr& master, const std::set<int>& dimensions) {
    if (dimensions.empty()) return;
    const auto isAffected = [&](std::optional<int> read) { return read && (*read == -1 || dimensions.count(*read)); };
    for (const KnobLinks::Listener& listener : master->_links->listeners()) {
        Step step{listener.knob, master, {}, {}};
        bool depends = false;
        for (int i = 0; i < listener.knob->getDimension(); ++i) {
            const KnobLinks::Reading& reading = listener.dimensions[i];
            if (!isAffected(reading.byLink) && !isAffected(reading.byExpression)) continue;
            depends = true;
            if (isAffected(reading.byLink)) step.links.emplace_back(i, *reading.byLink);
            if (_reached.emplace(listener.knob.get(), i).second) step.dimensions.insert(i);
        }
        if (!depends) continue;
        clearAllResults(*listener.knob);
        _steps.push_back(std::move(step));
    }
}

}  // namespace Ombrix
