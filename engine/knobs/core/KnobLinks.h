#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// Whom a parameter follows and who follows it. Any thread; dimensions must be valid.
class KnobLinks {
public:
    /// Which dimension of this parameter one dimension of a listener reads, in each of the two ways; -1 for all.
    struct Reading {
        std::optional<int> byLink;
        std::optional<int> byExpression;
    };
    struct Listener {
        KnobIPtr knob;
        std::vector<Reading> dimensions;
    };

    explicit KnobLinks(int dimension);

    std::pair<int, KnobIPtr> master(int dimension) const;
    /// False when the dimension has a master already.
    bool setMaster(int dimension, const KnobIPtr& master, int masterDimension, bool ignorePersistence);
    void resetMaster(int dimension);
    bool isPersistenceIgnored() const { return _mastersPersistenceIgnored; }
    KnobIPtr aliasMaster() const;
    void setAliasMaster(KnobIPtr master);

    /// The listeners that are still alive.
    std::vector<Listener> listeners() const;
    void addListener(const KnobIPtr& listener, int listenerDimension, bool isExpression, int listenedDimension);
    void removeListener(KnobI& listener, int listenerDimension, bool isExpression);

    /// Remembers changed dimensions of which the listeners could not be told, until they are taken.
    void postpone(const std::set<int>& dimensions);
    std::set<int> takePostponed();

private:
    struct MasterLink {
        int masterDimension = -1;
        KnobIWPtr master;
        /// Lets the reads of a dimension that is not linked skip the lock.
        std::atomic<bool> isSet{false};
    };

    mutable std::shared_mutex _mastersLock;
    std::vector<MasterLink> _masters;
    std::atomic<bool> _mastersPersistenceIgnored{false};
    KnobIPtr _aliasMaster;
    std::map<KnobIWPtr, std::vector<Reading>, std::owner_less<KnobIWPtr>> _listeners;
    std::set<int> _postponed;
};

}  // namespace Ombrix
