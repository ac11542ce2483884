#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace Ombrix {

/// What a thread hands over with a piece of work: its abort information and copies of its inherited data. It never
/// changes, so any thread may use it while the source thread goes on.
using TLSSnapshot = std::shared_ptr<const struct TLSSnapshotData>;

/// The per-thread data of all holders together. Each operation acts on the calling thread.
class AppTLS {
public:
    static TLSSnapshot snapshot();

    /// Replaces this thread's abort information and data by the snapshot's. A holder's data is copied on first use.
    static void copyTLS(const TLSSnapshot& from);

    /// Drops this thread's abort information and its data in every holder. Workers call it after each task.
    static void cleanupTLSForThread();
};

/// Brackets work that this thread does for another. `parallelFor` does this by itself.
class InheritedTLS {
public:
    explicit InheritedTLS(const TLSSnapshot& from) { AppTLS::copyTLS(from); }
    ~InheritedTLS() { AppTLS::cleanupTLSForThread(); }
    InheritedTLS(const InheritedTLS&) = delete;
    InheritedTLS& operator=(const InheritedTLS&) = delete;
};

/// The part of `TLSHolder` that does not depend on the data's type.
class TLSHolderBase {
public:
    using CopyFunction = std::shared_ptr<void> (*)(const void* data);
    using IdleFunction = bool (*)(const void* data);

    TLSHolderBase(const TLSHolderBase&) = delete;
    TLSHolderBase& operator=(const TLSHolderBase&) = delete;

protected:
    TLSHolderBase();
    ~TLSHolderBase();

    std::shared_ptr<void> find() const;
    /// `copy` is null for data that is not inherited; `idle` is null when the data is always handed over.
    void insert(std::shared_ptr<void> data, CopyFunction copy, IdleFunction idle) const;

private:
    const std::uint64_t _id;
    mutable std::atomic<bool> _wasUsed{false};
};

/// One `T` for each thread that asks. Look-ups take no process-wide lock. Destroying the holder releases every
/// thread's data; callers keep what they hold alive.
///
/// Threads that take over work start with fresh data, unless `T` declares
/// `static constexpr bool kInheritedByWorkers = true`: then they get a copy of the requesting thread's. Such a `T`
/// may also declare `bool idle() const`, true while a worker would do as well with a fresh `T`; idle data is not
/// copied. A thread that has touched many holders hands over only the data that is in use.
template <typename T>
class TLSHolder : private TLSHolderBase {
public:
    /// The calling thread's data, or null when it has none.
    std::shared_ptr<T> getTLSData() const { return std::static_pointer_cast<T>(find()); }

    std::shared_ptr<T> getOrCreateTLSData() const {
        std::shared_ptr<T> data = getTLSData();
        if (!data) {
            data = std::make_shared<T>();
            insert(data, copyFunction<T>(0), idleFunction<T>(0));
        }
        return data;
    }

private:
    template <typename U, typename = std::enable_if_t<U::kInheritedByWorkers>>
    static CopyFunction copyFunction(int) {
        return
            [](const void* data) -> std::shared_ptr<void> { return std::make_shared<U>(*static_cast<const U*>(data)); };
    }

    template <typename U>
    static CopyFunction copyFunction(long) {
        return nullptr;
    }

    template <typename U, typename = decltype(std::declval<const U&>().idle())>
    static IdleFunction idleFunction(int) {
        return [](const void* data) { return static_cast<const U*>(data)->idle(); };
    }

    template <typename U>
    static IdleFunction idleFunction(long) {
        return nullptr;
    }
};

}  // namespace Ombrix
