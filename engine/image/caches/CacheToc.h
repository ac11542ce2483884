#pragma once

// The file in which a disk cache lists its entries from the end of one run to the start of the next: a binary
// archive of the cache version and the records, then a checksum of all that.

#include <optional>
#include <string>
#include <string_view>

#include "engine/cache/Cache.h"

namespace Ombrix {

/// For Image and FrameEntry.
template <typename Entry>
struct CacheToc {
    using Table = typename Cache<Entry>::TableOfContents;

    static std::string encode(unsigned version, const Table& table);

    /// Nothing when `bytes` are damaged or of another version.
    static std::optional<Table> decode(unsigned version, std::string_view bytes);

    /// Fills an empty cache from its folder's table, which is deleted first so that a crash leaves no stale one.
    /// Without a usable table, the folder is emptied.
    static void restore(unsigned version, const CacheDirectory& directory, Cache<Entry>& cache);

    /// At the end of a run: moves what it can to disk and lets those files outlive the cache. A failure is reported
    /// on the standard error, and costs the next run only this cache.
    static void save(unsigned version, const CacheDirectory& directory, Cache<Entry>& cache);

    /// While the cache runs on: lists what is complete on disk now, so that a run which ends without saving
    /// leaves the next one a table. Files that go later turn into misses.
    static void saveSnapshot(unsigned version, const CacheDirectory& directory, Cache<Entry>& cache);

private:
    static void write(const std::string& path, const std::string& bytes);
};

}  // namespace Ombrix
