#pragma once

// The state of a Knob. Each member owns its lock and calls out under none, except the queue of deferred sets, which
// stays locked while its sets are applied.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/knobs/value/impl/ValueRules.h"

namespace Ombrix {

/// One record per dimension, behind a lock. The first lies beside the lock, so that a read of a parameter with one
/// dimension touches no other memory.
template <typename Record>
class PerDimension {
public:
    explicit PerDimension(int count) : _count(std::max(count, 0)), _others(std::max(count - 1, 0)) {}

    /// Runs `use` on the dimension's record. For a dimension that does not exist, gives a default result instead.
    template <typename Use>
    auto with(int dimension, Use use) {
        using Result = std::decay_t<decltype(use(_first))>;
        if (dimension < 0 || dimension >= _count) return Result();
        const std::lock_guard lock(_mutex);
        return Result(use(record(dimension)));
    }

    /// What `read` gives for each record, taken at one moment.
    template <typename Read>
    auto collect(Read read) {
        std::vector<std::decay_t<decltype(read(_first))>> results;
        const std::lock_guard lock(_mutex);
        for (int i = 0; i < _count; ++i) results.push_back(read(record(i)));
        return results;
    }

private:
    Record& record(int dimension) { return dimension == 0 ? _first : _others[dimension - 1]; }

    std::mutex _mutex;
    const int _count;
    Record _first{};
    std::vector<Record> _others;
};

template <typename T>
struct DimensionValue {
    T value{};
    T shownValue{};  ///< What the main thread reads: ahead of `value` while one of its sets is deferred.
    ValueRules::Range<T> range;
    ValueRules::Range<T> displayRange;

    /// True if the value changed.
    bool store(const T& newValue) {
        shownValue = newValue;
        return std::exchange(value, newValue) != newValue;
    }
};

template <typename T>
struct DimensionDefault {
    T value{};
    std::optional<T> firstValue;  ///< The first default ever given: the one that a new parameter starts with.
};

/// The results of one expression, by time.
template <typename T>
struct ExpressionResults {
    std::map<double, T> byTime;
    std::uint64_t generation = 0;  ///< Tells a run that what it read has changed since it began.

    void replace(std::map<double, T> results) {
        byTime = std::move(results);
        ++generation;
    }
};

/// A set that waits for the holder to take values again.
template <typename T>
struct QueuedSetValue {
    T value;
    int dimension;
    ViewSpec view;
    ValueChangedReasonEnum reason;
    std::optional<double> keyTime;  ///< Where it sets a keyframe, if it does.
    bool storesValue;
    bool closesEdit;  ///< It reports for the blocked sets before it, as the last of several dimensions does.
    bool valueChangesBlocked = false;
    bool keyShown = false;  ///< Its key waits on the widget's curve, which the parameter's takes at the render's end.
    /// A key set off the main thread: 1 once the main thread has put it on the widget's curve, 2 once it landed.
    std::shared_ptr<std::atomic<int>> keyShownLater;
};

template <typename T>
class DeferredSets {
public:
    void push(QueuedSetValue<T> set) {
        const std::lock_guard lock(_mutex);
        _sets.push_back(std::move(set));
    }

    /// Empties the queue and runs `apply` on each set, oldest first. Until the last is applied, a drain on another
    /// thread waits, and with it the set that it catches up for: no older value lands after a newer one. `apply` may
    /// touch values and curves, never call this again.
    template <typename Apply>
    void drain(Apply apply) {
        const std::lock_guard draining(_drainMutex);
        std::vector<QueuedSetValue<T>> sets;
        {
            const std::lock_guard lock(_mutex);
            sets = std::exchange(_sets, {});
        }
        for (const QueuedSetValue<T>& set : sets) apply(set);
    }

private:
    std::mutex _drainMutex;
    std::mutex _mutex;
    std::vector<QueuedSetValue<T>> _sets;
};

/// Counts a set as being in progress for the length of a scope.
class SetInProgress {
public:
    explicit SetInProgress(std::atomic<int>& count) : _count(count) { ++_count; }
    ~SetInProgress() { --_count; }
    SetInProgress(const SetInProgress&) = delete;
    SetInProgress& operator=(const SetInProgress&) = delete;

private:
    std::atomic<int>& _count;
};

template <typename T>
struct KnobValueState {
    explicit KnobValueState(int dimension) : values(dimension), defaults(dimension), expressionResults(dimension) {}

    /// True if the value changed.
    bool store(int dimension, const T& value) {
        return values.with(dimension, [&](auto& stored) { return stored.store(value); });
    }

    PerDimension<DimensionValue<T>> values;
    PerDimension<DimensionDefault<T>> defaults;
    PerDimension<ExpressionResults<T>> expressionResults;
    DeferredSets<T> deferredSets;
    std::atomic<int> setsInProgress{0};
};

}  // namespace Ombrix
