#include "engine/base/threading/TLSHolder.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/base/threading/AbortableThread.h"

namespace Ombrix {
namespace {

using HolderId = std::uint64_t;

struct Entry {
    std::shared_ptr<void> data;
    TLSHolderBase::CopyFunction copy;
    TLSHolderBase::IdleFunction idle;

    Entry copied() const { return {copy(data.get()), copy, idle}; }
    bool isIdle() const { return idle && idle(data.get()); }
};

/// Sorted by holder, each holder once. A snapshot is taken for every parallel loop, and a thread that has rendered a
/// large tree has an entry for each of its effects and clips, so it is one block rather than a node per entry.
using Entries = std::vector<std::pair<HolderId, Entry>>;

Entries::const_iterator findEntry(const Entries& entries, HolderId id) {
    const auto found = std::lower_bound(entries.begin(), entries.end(), id,
                                        [](const auto& entry, HolderId wanted) { return entry.first < wanted; });
    return found != entries.end() && found->first == id ? found : entries.end();
}

}  // namespace

struct TLSSnapshotData {
    Entries entries;
    bool hasAbortInfo = false;
    bool renderForUserInteraction = false;
    std::weak_ptr<AbortableRenderInfo> abortInfo;
    std::weak_ptr<EffectInstance> treeRoot;
};

namespace {

/// One thread's data in every holder. Other threads only come to remove the entry of a holder that is being destroyed.
/// Data is never copied or released under a lock, because it may own holders itself.
class ThreadTable {
public:
    static ThreadTable& current() {
        thread_local ThreadTable table;
        return table;
    }

    static void eraseEverywhere(HolderId id) {
        std::vector<Slots::node_type> released;
        const std::lock_guard registryLock(registry().mutex);
        for (ThreadTable* table : registry().tables) {
            const std::lock_guard lock(table->_mutex);
            if (auto node = table->_entries.extract(id)) released.push_back(std::move(node));
        }
    }

    ThreadTable() {
        const std::lock_guard lock(registry().mutex);
        registry().tables.insert(this);
    }

    ~ThreadTable() {
        const std::lock_guard lock(registry().mutex);
        registry().tables.erase(this);
    }

    /// The caller may change the data from now on, so the copy kept for snapshots is dropped (after the lock).
    std::shared_ptr<void> findOwn(HolderId id) {
        std::shared_ptr<void> stale;
        const std::lock_guard lock(_mutex);
        const auto found = _entries.find(id);
        if (found == _entries.end()) return nullptr;
        stale = std::move(found->second.handedOver);
        return found->second.entry.data;
    }

    std::shared_ptr<void> adoptInherited(HolderId id) {
        if (!_inherited) return nullptr;
        const auto found = findEntry(_inherited->entries, id);
        if (found == _inherited->entries.end()) return nullptr;
        const Entry entry = found->second.copied();
        insert(id, entry);
        return entry.data;
    }

    void insert(HolderId id, Entry entry) {
        const std::lock_guard lock(_mutex);
        _entries.emplace(id, Slot{std::move(entry), nullptr});
    }

    /// Copies of the inherited data, for other threads. Idle data is left out. A copy made for an earlier snapshot
    /// is handed over again while the data cannot have changed since: nothing has looked it up, and the table held
    /// the only reference when the copy was made. A thread that has touched a few of many holders thus copies only
    /// those.
    Entries copyInheritable() {
        struct ToCopy {
            HolderId id;
            Entry entry;
            bool keep;
        };
        // Own data, even idle, hides what this thread inherited for the same holder.
        const bool hides = _inherited && !_inherited->entries.empty();
        Entries copies;
        std::vector<ToCopy> toCopy;
        {
            const std::lock_guard lock(_mutex);
            copies.reserve(_entries.size());
            for (const auto& [id, slot] : _entries) {
                if (!slot.entry.copy) continue;
                if (slot.entry.isIdle()) {
                    if (hides) copies.emplace_back(id, Entry{nullptr, slot.entry.copy, slot.entry.idle});
                } else if (slot.handedOver) {
                    copies.emplace_back(id, Entry{slot.handedOver, slot.entry.copy, slot.entry.idle});
                } else {
                    const bool sole = slot.entry.data.use_count() == 1;
                    toCopy.push_back({id, slot.entry, sole});
                }
            }
        }
        for (ToCopy& item : toCopy) {
            const Entry copy = item.entry.copied();
            copies.emplace_back(item.id, copy);
            item.entry.data = item.keep ? copy.data : nullptr;
        }
        {
            const std::lock_guard lock(_mutex);
            for (ToCopy& item : toCopy) {
                const auto found = _entries.find(item.id);
                if (item.entry.data && found != _entries.end() && !found->second.handedOver) {
                    found->second.handedOver = std::move(item.entry.data);
                }
            }
        }
        const auto byHolder = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::sort(copies.begin(), copies.end(), byHolder);
        // What this thread inherited and never touched is passed on as it is; its own entries come first.
        if (hides) {
            Entries merged;
            merged.reserve(copies.size() + _inherited->entries.size());
            std::merge(copies.begin(), copies.end(), _inherited->entries.begin(), _inherited->entries.end(),
                       std::back_inserter(merged), byHolder);
            merged.erase(std::unique(merged.begin(), merged.end(),
                                     [](const auto& a, const auto& b) { return a.first == b.first; }),
                         merged.end());
            merged.erase(
                std::remove_if(merged.begin(), merged.end(), [](const auto& entry) { return !entry.second.data; }),
                merged.end());
            copies.swap(merged);
        }
        return copies;
    }

    void reset(TLSSnapshot inherited) {
        _inherited.swap(inherited);
        Slots released;
        const std::lock_guard lock(_mutex);
        _entries.swap(released);
    }

private:
    struct Registry {
        std::mutex mutex;
        std::unordered_set<ThreadTable*> tables;
    };

    /// Never destroyed: pool threads and static holders may end after static objects do.
    static Registry& registry() {
        static auto* const instance = new Registry;
        return *instance;
    }

    struct Slot {
        Entry entry;
        /// The copy that the latest snapshot handed over, while it still equals the data; never changed.
        std::shared_ptr<void> handedOver;
    };
    using Slots = std::unordered_map<HolderId, Slot>;

    mutable std::mutex _mutex;
    Slots _entries;
    TLSSnapshot _inherited;
};

HolderId nextHolderId() {
    static std::atomic<HolderId> next{0};
    return next++;
}

}  // namespace

TLSSnapshot AppTLS::snapshot() {
    auto snapshot = std::make_shared<TLSSnapshotData>();
    snapshot->entries = ThreadTable::current().copyInheritable();

    std::shared_ptr<AbortableRenderInfo> abortInfo;
    std::shared_ptr<EffectInstance> treeRoot;
    snapshot->hasAbortInfo =
        AbortableThread::current().getAbortInfo(&snapshot->renderForUserInteraction, &abortInfo, &treeRoot);
    snapshot->abortInfo = abortInfo;
    snapshot->treeRoot = treeRoot;
    return snapshot;
}

void AppTLS::copyTLS(const TLSSnapshot& from) {
    AbortableThread& thread = AbortableThread::current();
    if (from && from->hasAbortInfo) {
        thread.setAbortInfo(from->renderForUserInteraction, from->abortInfo.lock(), from->treeRoot.lock());
    } else {
        thread.clearAbortInfo();
    }
    ThreadTable::current().reset(from);
}

void AppTLS::cleanupTLSForThread() {
    copyTLS(nullptr);
}

TLSHolderBase::TLSHolderBase() : _id(nextHolderId()) {}

TLSHolderBase::~TLSHolderBase() {
    if (_wasUsed) ThreadTable::eraseEverywhere(_id);
}

std::shared_ptr<void> TLSHolderBase::find() const {
    if (!_wasUsed) return nullptr;
    ThreadTable& table = ThreadTable::current();
    if (std::shared_ptr<void> own = table.findOwn(_id)) return own;
    return table.adoptInherited(_id);
}

void TLSHolderBase::insert(std::shared_ptr<void> data, CopyFunction copy, IdleFunction idle) const {
    _wasUsed = true;
    ThreadTable::current().insert(_id, {std::move(data), copy, idle});
}

}  // namespace Ombrix
