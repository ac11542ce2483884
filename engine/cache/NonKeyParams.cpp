/*
 * Computes the storage size of an entry and compares kinds of storage.
 */
#include "engine/cache/NonKeyParams.h"

#include <limits>

namespace Ombrix {

std::size_t CacheEntryStorageInfo::sizeInBytes() const {
    if (bounds.isNull()) return 0;
    std::size_t bytes;
    // An overflowing product becomes the largest size_t instead of wrapping round to a small size.
    const bool overflows = __builtin_mul_overflow(bounds.area(), dataTypeSize * numComponents, &bytes);
    return overflows ? std::numeric_limits<std::size_t>::max() : bytes;
}

// Bounds and component count may differ; they are not compared.
bool NonKeyParams::hasSameKindOfStorage(const NonKeyParams& other) const {
    const CacheEntryStorageInfo &mine = _storageInfo, &theirs = other._storageInfo;
    return mine.dataTypeSize == theirs.dataTypeSize && mine.mode == theirs.mode &&
           mine.textureTarget == theirs.textureTarget;
}

}  // namespace Ombrix
