#include "engine/base/threading/TLSHolder.h"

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

    Entry copied() const { return {copy(data.get()), copy}; }
};

using Entries = std::unordered_map<HolderId, Entry>;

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
        std::vector<Entries::node_type> released;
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

    std::shared_ptr<void> findOwn(HolderId id) const {
        const std::lock_guard lock(_mutex);
        const auto found = _entries.find(id);
        return found == _entries.end() ? nullptr : found->second.data;
    }

    std::shared_ptr<void> adoptInherited(HolderId id) {
        if (!_inherited) return nullptr;
        const auto found = _inherited->entries.find(id);
        if (found == _inherited->entries.end()) return nullptr;
        const Entry entry = found->second.copied();
        insert(id, entry);
        return entry.data;
    }

    void insert(HolderId id, Entry entry) {
        const std::lock_guard lock(_mutex);
        _entries.emplace(id, std::move(entry));
    }

    Entries copyInheritable() const {
        Entries copies;
        {
            const std::lock_guard lock(_mutex);
            for (const auto& entry : _entries) {
                if (entry.second.copy) copies.insert(entry);
            }
        }
        for (auto& [id, entry] : copies) entry = entry.copied();
        // What this thread inherited and never touched is passed on as it is.
        if (_inherited) copies.insert(_inherited->entries.begin(), _inherited->entries.end());
        return copies;
    }

    void reset(TLSSnapshot inherited) {
        _inherited.swap(inherited);
        Entries released;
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

    mutable std::mutex _mutex;
    Entries _entries;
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

void TLSHolderBase::insert(std::shared_ptr<void> data, CopyFunction copy) const {
    _wasUsed = true;
    ThreadTable::current().insert(_id, {std::move(data), copy});
}

}  // namespace Ombrix
