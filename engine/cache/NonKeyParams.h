#pragma once

#include <cstddef>

#include "engine/base/Enums.h"
#include "engine/base/geometry/RectI.h"

namespace Ombrix {

/// GL_TEXTURE_2D, for code that includes no OpenGL header.
constexpr unsigned kDefaultTextureTarget = 0x0DE1;

/// How large an entry's buffer is and where it is asked to live.
struct CacheEntryStorageInfo {
    RectI bounds;
    std::size_t dataTypeSize = 0;  ///< Bytes per component.
    std::size_t numComponents = 0;
    StorageModeEnum mode = eStorageModeNone;
    unsigned textureTarget = 0;

    /// Saturates, so that absurd bounds fail to allocate instead of getting a small buffer.
    std::size_t sizeInBytes() const;
};

/// The base of the values that describe a cache entry without identifying it.
class NonKeyParams {
public:
    NonKeyParams() = default;
    explicit NonKeyParams(const CacheEntryStorageInfo& info) : _storageInfo(info) {}
    virtual ~NonKeyParams() = default;

    CacheEntryStorageInfo& getStorageInfo() { return _storageInfo; }
    const CacheEntryStorageInfo& getStorageInfo() const { return _storageInfo; }

protected:
    /// The bounds do not count, since an entry can grow.
    bool hasSameKindOfStorage(const NonKeyParams& other) const;

private:
    CacheEntryStorageInfo _storageInfo;
};

}  // namespace Ombrix
