#pragma once

#include <cstdint>
#include <string>

#include "engine/cache/CacheEntryHolder.h"
#include "engine/cache/Hash64.h"

namespace Ombrix {

/// The base of cache keys. A key is hashed when it is made, so any thread may read it.
class KeyHelper {
public:
    virtual ~KeyHelper() = default;

    std::uint64_t getHash() const { return _hash; }

    /// The owner of the entry. It is neither hashed nor compared.
    const std::string& getCacheHolderID() const { return _holderId; }
    void setCacheHolderID(std::string id) { _holderId = std::move(id); }

    /// The state of the node tree that the entry shows. Entries of another state are stale.
    virtual std::uint64_t getTreeVersion() const = 0;

    virtual void fillHash(Hash64* hash) const = 0;

protected:
    explicit KeyHelper(const CacheEntryHolder* holder) : _holderId(holder ? holder->getCacheID() : std::string()) {}

    /// The last step of every key's constructor.
    void storeHash() {
        Hash64 hash;
        fillHash(&hash);
        hash.computeHash();
        _hash = hash.value();
    }

private:
    std::string _holderId;
    std::uint64_t _hash = 0;
};

}  // namespace Ombrix
