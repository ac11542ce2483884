#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "engine/effect/EffectTypes.h"

namespace Ombrix {

struct IdentityAnswer {
    /// -1 when the effect is not an identity.
    int inputNb = -1;
    double inputTime = 0.;
    ViewIdx inputView{0};
};

/// The memo of an effect's actions: one record for each of the latest node hashes. Any thread.
class ActionsCache {
public:
    explicit ActionsCache(std::size_t maxCacheSize) : _maxCacheSize(maxCacheSize) {}

    /// Makes room for the answers of a new hash, dropping the oldest record of a full memo.
    void invalidateAll(std::uint64_t hash);
    void clearAll();

    /// An effect may be an identity over some windows only, so such an answer holds only inside the canonical window
    /// for which it was given.
    std::optional<IdentityAnswer> getIdentityResult(std::uint64_t hash, double time, ViewIdx view,
                                                    const RectD& window) const;
    void setIdentityResult(std::uint64_t hash, double time, ViewIdx view, const RectD& window,
                           const IdentityAnswer& answer);

    std::optional<RectD> getRoDResult(std::uint64_t hash, double time, ViewIdx view, unsigned mipMapLevel) const;
    void setRoDResult(std::uint64_t hash, double time, ViewIdx view, unsigned mipMapLevel, const RectD& rod);

    std::optional<NeededFramesMap> getFramesNeededResult(std::uint64_t hash, double time, ViewIdx view,
                                                         unsigned mipMapLevel) const;
    void setFramesNeededResult(std::uint64_t hash, double time, ViewIdx view, unsigned mipMapLevel,
                               const NeededFramesMap& frames);

    std::optional<ComponentsNeededPtr> getComponentsNeededResults(std::uint64_t hash, double time, ViewIdx view) const;
    /// Remembers `planes` and answers what it remembers: the answer remembered last, even before a clear, when
    /// that one is the same (sameComponents). Those who keep an answer see that it has not changed by the pointer
    /// alone, and a walk that asks every node again frees the answer it has just made rather than the one it made
    /// the time before.
    ComponentsNeededPtr setComponentsNeededResults(std::uint64_t hash, double time, ViewIdx view,
                                                   const ComponentsNeededPtr& planes);

    std::optional<TimeRange> getTimeDomainResult(std::uint64_t hash) const;
    void setTimeDomainResult(std::uint64_t hash, const TimeRange& range);

    std::optional<bool> getFrameVaryingResult(std::uint64_t hash) const;
    void setFrameVaryingResult(std::uint64_t hash, bool isFrameVarying);

private:
    /// Time, mipmap level and view. An answer that does not depend on one of them has 0 there.
    using Key = std::tuple<double, unsigned, int>;
    template <typename Answer>
    using Answers = std::map<Key, Answer>;

    struct Record {
        Answers<std::pair<RectD, IdentityAnswer>> identities;
        Answers<RectD> regions;
        Answers<NeededFramesMap> frames;
        Answers<ComponentsNeededPtr> components;
        Answers<TimeRange> timeDomain;
        Answers<bool> frameVarying;
    };

    template <typename Answer>
    std::optional<Answer> get(Answers<Answer> Record::*answers, std::uint64_t hash, const Key& key) const;
    template <typename Answer>
    void set(Answers<Answer> Record::*answers, std::uint64_t hash, const Key& key, const Answer& answer);
    /// The place of the hash, `_hashes.size()` when it has none.
    std::size_t findHash(std::uint64_t hash) const;
    /// Null while the hash has no answer.
    Record* findRecord(std::uint64_t hash) const;
    /// Gives the hash a place, dropping the oldest of a full memo, and answers it.
    std::size_t makeRoom(std::uint64_t hash);
    Record& getOrCreateRecord(std::uint64_t hash);

    const std::size_t _maxCacheSize;
    mutable std::mutex _mutex;
    /// The oldest first, each hash at the place of its record, which is null until the hash has an answer. The hashes
    /// lie apart from the records so that a look-up reads a line or two of memory rather than every record, which a
    /// walk over a large graph finds out of the cache.
    std::vector<std::uint64_t> _hashes;
    std::vector<std::unique_ptr<Record>> _records;
    /// The answer about planes remembered last; a clear keeps it.
    ComponentsNeededPtr _lastComponents;
};

}  // namespace Ombrix
