#pragma once

#include <string>

namespace Ombrix {

/// An owner of cache entries: a node or a roto item.
class CacheEntryHolder {
public:
    virtual ~CacheEntryHolder() = default;

    /// What tells this owner's entries from all others, in every cache. Any thread.
    virtual std::string getCacheID() const = 0;
};

}  // namespace Ombrix
