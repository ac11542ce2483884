#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"

namespace Ombrix {

template <typename Entry>
class Cache;
template <typename Entry>
class ImageLockerHelper;
class CacheDirectory;
class CacheEntryHolder;
class CacheSignalEmitter;
class FrameEntry;
class FrameKey;
class FrameParams;
class FreeMemoryGuard;
class ImageKey;

using FrameEntryPtr = std::shared_ptr<FrameEntry>;
using FrameParamsPtr = std::shared_ptr<FrameParams>;

/// The process's three caches: rendered images in memory, the DiskCache node's images, and the viewer's tiles.
/// Create, configure and destroy it on the main thread; the rest is for any thread. Entries may outlive it.
class ApplicationCaches {
public:
    /// Stored with the disk caches; files of another version are wiped.
    static constexpr unsigned kVersion = 5;

    struct Config {
        /// The folder that holds DiskCache/ and ViewerCache/, created when missing. When another process is
        /// using them, this one works in temporary folders of its own.
        std::string location;
        std::uint64_t nodeCacheBytes = 0;
        std::uint64_t diskCacheBytes = 0;
        std::uint64_t viewerCacheBytes = 0;
        /// The share of the machine's memory, 0 to 1, that the node cache shrinks to keep free.
        double unreachableRAMFraction = 0.;
        /// See tileBytesFor().
        std::size_t viewerTileBytes = 256 * 256 * 4;
        /// A background run leaves the viewer cache's folder alone.
        bool background = false;
        /// Empties the disk caches instead of restoring them.
        bool wipe = false;
    };

    /// Restores the disk caches from their tables of contents.
    explicit ApplicationCaches(const Config& config);

    /// Writes the tables of contents and stops the caches' threads. No render may be running.
    ~ApplicationCaches();

    /// Writes the tables of contents of what the disk caches hold now, and changes nothing. Renders may run.
    void saveTablesOfContents() const;

    Cache<Image>& nodeCache() const { return *_nodeCache; }
    Cache<Image>& diskCache() const { return *_diskCache; }
    Cache<FrameEntry>& viewerCache() const { return *_viewerCache; }

    // Lookup. The first kind appends the entries of a key and tells whether there is one. The second returns true
    // with a matching entry, or false with a new one (null when memory is short); call its allocateMemory().

    bool getImage(const ImageKey& key, std::list<ImagePtr>* images) const;
    bool getImage_diskCache(const ImageKey& key, std::list<ImagePtr>* images) const;
    bool getTexture(const FrameKey& key, std::list<FrameEntryPtr>* entries) const;

    bool getImageOrCreate(const ImageKey& key, const ImageParamsPtr& params, ImagePtr* image) const;
    bool getImageOrCreate_diskCache(const ImageKey& key, const ImageParamsPtr& params, ImagePtr* image) const;
    /// A new entry is locked through `locker`, which may be null, before other threads can find it.
    bool getTextureOrCreate(const FrameKey& key, const FrameParamsPtr& params, ImageLockerHelper<FrameEntry>* locker,
                            FrameEntryPtr* entry) const;

    /// Puts a grown copy in the place of `oldImage`, in whichever cache that belongs to; nothing when in none.
    void replaceImage(const ImagePtr& oldImage, const ImagePtr& newImage) const;

    // Removal.

    /// An image of the DiskCache node is removed from its own cache.
    void removeFromNodeCache(const ImagePtr& image) const;
    void removeFromNodeCache(std::uint64_t hash) const;
    void removeFromViewerCache(const FrameEntryPtr& entry) const;
    void removeFromViewerCache(std::uint64_t hash) const;
    void removeAllCacheEntriesForHolder(const CacheEntryHolder* holder, bool blocking) const;

    /// Each removes, in the background, the holder's entries that were made for another node hash.
    void removeAllImagesFromCacheWithMatchingIDAndDifferentKey(const CacheEntryHolder* holder,
                                                               std::uint64_t nodeHash) const;
    void removeAllImagesFromDiskCacheWithMatchingIDAndDifferentKey(const CacheEntryHolder* holder,
                                                                   std::uint64_t nodeHash) const;
    void removeAllTexturesFromCacheWithMatchingIDAndDifferentKey(const CacheEntryHolder* holder,
                                                                 std::uint64_t nodeHash) const;

    /// Entries that are in use survive a clear.
    void clearNodeCache() const;
    void clearViewerCache() const;
    /// Both caches that live on disk.
    void clearDiskCache() const;
    void clearAllCaches() const;

    // Statistics, in bytes.

    std::uint64_t getCachesTotalMemorySize() const;
    std::uint64_t getCachesTotalDiskSize() const;
    void getMemoryStatsForCacheEntryHolder(const CacheEntryHolder* holder, std::size_t* ramOccupied,
                                           std::size_t* diskOccupied) const;
    std::shared_ptr<CacheSignalEmitter> getViewerCacheSignalEmitter() const;

    // Preferences. A lower limit takes effect when the next entry is created.

    void setNodeCacheBytes(std::uint64_t bytes);
    void setDiskCacheBytes(std::uint64_t bytes);
    void setViewerCacheBytes(std::uint64_t bytes);
    void setUnreachableRAMFraction(double fraction);
    /// Clears the viewer cache first.
    void setViewerTileBytes(std::size_t bytes);
    /// Clears the disk caches and starts them empty in another folder.
    void setLocation(const std::string& location);

    /// The size of a viewer tile whose side is 2 to the power `tilesPowerOf2`.
    static std::size_t tileBytesFor(int tilesPowerOf2, ImageBitDepthEnum viewerDepth);

private:
    void claimDirectories(const std::string& location, bool wipe);
    Cache<Image>& cacheOf(const Image& image) const;

    const bool _background;
    std::string _location;
    std::unique_ptr<FreeMemoryGuard> _memoryGuard;
    std::unique_ptr<CacheDirectory> _diskDirectory;
    std::unique_ptr<CacheDirectory> _viewerDirectory;
    std::unique_ptr<Cache<Image>> _nodeCache;
    std::unique_ptr<Cache<Image>> _diskCache;
    std::unique_ptr<Cache<FrameEntry>> _viewerCache;
};

}  // namespace Ombrix
