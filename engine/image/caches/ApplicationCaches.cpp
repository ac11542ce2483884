/*
 * Sets up three caches with shared memory and file limits, and forwards lookups, removals, clears
 * and statistics to the right one. The node cache keeps its entries in memory, while the disk and
 * viewer caches each work in a directory that must be attached before entries can be restored.
 * Tables of contents are restored when a shared directory is attached and written again on request
 * or at destruction. Creating an entry in any of the caches first runs the same memory check,
 * which acts on the node cache.
 */
#include "engine/image/caches/ApplicationCaches.h"

#include <algorithm>
#include <filesystem>

#include "engine/base/system/MemoryInfo.h"
#include "engine/base/system/OpenFileLimit.h"
#include "engine/cache/Cache.h"
#include "engine/cache/FreeMemoryGuard.h"
#include "engine/cache/RamBlock.h"
#include "engine/image/Image.h"
#include "engine/image/caches/CacheToc.h"
#include "engine/image/caches/FrameEntry.h"

namespace Ombrix {
namespace {

/// Most of what the process may open, but well below the system's limit on mappings.
std::size_t maxOpenCacheFiles() {
    constexpr std::uint64_t kCeiling = 18000;
    // The limit is raised before it is read, so that the result reflects what was obtained.
    raiseOpenFileLimit();
    const std::uint64_t limit = getOpenFileLimit();
    // Dividing first keeps a very large limit from overflowing, at the cost of rounding: 1024
    // gives 102 * 9 = 918. From 20000 upwards the ceiling decides, and a limit of 0 falls back to
    // the ceiling as well.
    return limit == 0 ? kCeiling : std::min(kCeiling, limit / 10 * 9);
}

// Binds a cache to its folder, in an order that matters: a wipe comes before the cache learns the
// path, and the path is set before any entry is restored. A directory that is not shared is
// neither restored here nor saved later.
template <typename Entry>
std::unique_ptr<CacheDirectory> attachDirectory(Cache<Entry>& cache, const std::string& location, const char* name,
                                                bool wantShared, bool wipe) {
    auto directory = std::make_unique<CacheDirectory>(location, name, cache.api()->isTileCache(), wantShared);
    if (wipe) directory->cleanUpCacheDiskStructure();
    cache.api()->setCachePath(directory->path());
    if (!wipe && directory->isShared()) CacheToc<Entry>::restore(ApplicationCaches::kVersion, *directory, cache);
    return directory;
}

}  // namespace

// The guard is declared before the caches in the class, so it is built first and destroyed last,
// and the callbacks that reach it through `this` find it alive for as long as the caches exist.
ApplicationCaches::ApplicationCaches(const Config& config)
    : _background(config.background),
      _memoryGuard(std::make_unique<FreeMemoryGuard>(getAmountFreePhysicalRAM)),
      _nodeCache(std::make_unique<Cache<Image>>(config.nodeCacheBytes, 1.)),
      _diskCache(std::make_unique<Cache<Image>>(config.diskCacheBytes, 0.)),
      _viewerCache(std::make_unique<Cache<FrameEntry>>(config.viewerCacheBytes, 0.)) {
    setUnreachableRAMFraction(config.unreachableRAMFraction);
    // Whichever cache is about to create an entry, it is the node cache that is checked against
    // free memory.
    const auto keepMemoryFree = [this] { _memoryGuard->checkCacheFreeMemoryIsGoodEnough(*_nodeCache); };
    _nodeCache->setBeforeCreation(keepMemoryFree);
    _diskCache->setBeforeCreation(keepMemoryFree);
    _viewerCache->setBeforeCreation(keepMemoryFree);

    // The file limit and the tile size are set before the directories are claimed, because
    // claiming may restore entries straight away.
    _diskCache->api()->setMaxOpenFiles(maxOpenCacheFiles());
    _viewerCache->setTiled(config.viewerTileBytes);
    claimDirectories(config.location, config.wipe);
}

// The body runs before any member is destroyed, so the caches and their directories are still
// there to be written out. Unlike saveTablesOfContents(), it uses save(), not the snapshot that
// leaves the caches running.
ApplicationCaches::~ApplicationCaches() {
    if (_viewerDirectory->isShared()) CacheToc<FrameEntry>::save(kVersion, *_viewerDirectory, *_viewerCache);
    if (_diskDirectory->isShared()) CacheToc<Image>::save(kVersion, *_diskDirectory, *_diskCache);
}

void ApplicationCaches::saveTablesOfContents() const {
    if (_viewerDirectory->isShared()) CacheToc<FrameEntry>::saveSnapshot(kVersion, *_viewerDirectory, *_viewerCache);
    if (_diskDirectory->isShared()) CacheToc<Image>::saveSnapshot(kVersion, *_diskDirectory, *_diskCache);
}

// Also called by setLocation(), where each assignment builds the new directory before the old one
// is released. A background run asks for a viewer directory that is not shared, but still asks to
// share the disk one.
void ApplicationCaches::claimDirectories(const std::string& location, bool wipe) {
    _location = location;
    _viewerDirectory = attachDirectory(*_viewerCache, location, "ViewerCache", !_background, wipe);
    _diskDirectory = attachDirectory(*_diskCache, location, "DiskCache", true, wipe);
}

bool ApplicationCaches::getImage(const ImageKey& key, std::list<ImagePtr>* images) const {
    return _nodeCache->get(key, images);
}

bool ApplicationCaches::getImage_diskCache(const ImageKey& key, std::list<ImagePtr>* images) const {
    return _diskCache->get(key, images);
}

bool ApplicationCaches::getTexture(const FrameKey& key, std::list<FrameEntryPtr>* entries) const {
    return _viewerCache->get(key, entries);
}

bool ApplicationCaches::getImageOrCreate(const ImageKey& key, const ImageParamsPtr& params, ImagePtr* image) const {
    return _nodeCache->getOrCreate(key, params, nullptr, image);
}

bool ApplicationCaches::getImageOrCreate_diskCache(const ImageKey& key, const ImageParamsPtr& params,
                                                   ImagePtr* image) const {
    return _diskCache->getOrCreate(key, params, nullptr, image);
}

bool ApplicationCaches::getTextureOrCreate(const FrameKey& key, const FrameParamsPtr& params,
                                           ImageLockerHelper<FrameEntry>* locker, FrameEntryPtr* entry) const {
    return _viewerCache->getOrCreate(key, params, locker, entry);
}

// Falls back to the node cache for an image that belongs to neither, so a caller that needs real
// membership has to check it, as replaceImage() does.
Cache<Image>& ApplicationCaches::cacheOf(const Image& image) const {
    return image.getCacheAPI() == _diskCache->api() ? *_diskCache : *_nodeCache;
}

void ApplicationCaches::replaceImage(const ImagePtr& oldImage, const ImagePtr& newImage) const {
    Cache<Image>& cache = cacheOf(*oldImage);
    // Confirms that the image is really in the cache that cacheOf() chose, since the node cache is
    // also its answer for an image in no cache.
    if (oldImage->getCacheAPI() == cache.api()) cache.replaceEntry(oldImage, newImage);
}

void ApplicationCaches::removeFromNodeCache(const ImagePtr& image) const {
    // A null image is accepted and ignored.
    if (image) cacheOf(*image).removeEntry(image);
}

void ApplicationCaches::removeFromNodeCache(std::uint64_t hash) const {
    _nodeCache->removeEntriesWithHash(hash);
}

void ApplicationCaches::removeFromViewerCache(const FrameEntryPtr& entry) const {
    _viewerCache->removeEntry(entry);
}

void ApplicationCaches::removeFromViewerCache(std::uint64_t hash) const {
    _viewerCache->removeEntriesWithHash(hash);
}

void ApplicationCaches::removeAllCacheEntriesForHolder(const CacheEntryHolder* holder, bool blocking) const {
    _nodeCache->removeAllEntriesForHolder(holder, blocking);
    _diskCache->removeAllEntriesForHolder(holder, blocking);
    _viewerCache->removeAllEntriesForHolder(holder, blocking);
}

void ApplicationCaches::removeAllImagesFromCacheWithMatchingIDAndDifferentKey(const CacheEntryHolder* holder,
                                                                              std::uint64_t nodeHash) const {
    _nodeCache->removeStaleEntriesForHolder(holder, nodeHash);
}

void ApplicationCaches::removeAllImagesFromDiskCacheWithMatchingIDAndDifferentKey(const CacheEntryHolder* holder,
                                                                                  std::uint64_t nodeHash) const {
    _diskCache->removeStaleEntriesForHolder(holder, nodeHash);
}

void ApplicationCaches::removeAllTexturesFromCacheWithMatchingIDAndDifferentKey(const CacheEntryHolder* holder,
                                                                                std::uint64_t nodeHash) const {
    _viewerCache->removeStaleEntriesForHolder(holder, nodeHash);
}

void ApplicationCaches::clearNodeCache() const {
    _nodeCache->clear();
    // Comes after the clear, so that blocks given up by the cleared entries can be released too.
    RamBlock::releaseSpareBlocks();
}

void ApplicationCaches::clearViewerCache() const {
    _viewerCache->clear();
}

// Includes the viewer cache, so clearAllCaches() and setLocation() need no separate call for it.
void ApplicationCaches::clearDiskCache() const {
    clearViewerCache();
    _diskCache->clear();
}

void ApplicationCaches::clearAllCaches() const {
    clearDiskCache();
    clearNodeCache();
}

// Counts the node cache alone; memory held by entries of the other two caches is not part of the
// figure.
std::uint64_t ApplicationCaches::getCachesTotalMemorySize() const {
    return _nodeCache->getRamBytes();
}

std::uint64_t ApplicationCaches::getCachesTotalDiskSize() const {
    return _diskCache->getDiskBytes() + _viewerCache->getDiskBytes();
}

void ApplicationCaches::getMemoryStatsForCacheEntryHolder(const CacheEntryHolder* holder, std::size_t* ramOccupied,
                                                          std::size_t* diskOccupied) const {
    *ramOccupied = *diskOccupied = 0;
    // Each call adds to the totals, which is why they are set to zero first and end up as sums
    // over the three caches.
    _nodeCache->addMemoryStatsForCacheEntryHolder(holder, ramOccupied, diskOccupied);
    _diskCache->addMemoryStatsForCacheEntryHolder(holder, ramOccupied, diskOccupied);
    _viewerCache->addMemoryStatsForCacheEntryHolder(holder, ramOccupied, diskOccupied);
}

std::shared_ptr<CacheSignalEmitter> ApplicationCaches::getViewerCacheSignalEmitter() const {
    return _viewerCache->getSignalEmitter();
}

void ApplicationCaches::setNodeCacheBytes(std::uint64_t bytes) {
    _nodeCache->setMaxTotalBytes(bytes);
    // Matches the fraction given in the constructor: the whole budget of this cache may be in
    // memory.
    _nodeCache->setRamFraction(1.);
}

void ApplicationCaches::setDiskCacheBytes(std::uint64_t bytes) {
    _diskCache->setMaxTotalBytes(bytes);
}

void ApplicationCaches::setViewerCacheBytes(std::uint64_t bytes) {
    _viewerCache->setMaxTotalBytes(bytes);
}

void ApplicationCaches::setUnreachableRAMFraction(double fraction) {
    // A fraction of 0.25 on a machine with 16 GiB reserves 4 GiB.
    _memoryGuard->setReservedBytes(static_cast<std::uint64_t>(fraction * getSystemTotalRAM()));
}

void ApplicationCaches::setViewerTileBytes(std::size_t bytes) {
    // Entries made with the old tile size must be gone before the size changes.
    clearViewerCache();
    _viewerCache->setTiled(bytes);
}

void ApplicationCaches::setLocation(const std::string& location) {
    std::error_code error;
    // equivalent() recognises one folder under two spellings. If it fails, for instance because
    // the new folder does not exist yet, it returns false through `error` without throwing, and
    // the move goes ahead.
    if (location == _location || std::filesystem::equivalent(location, _location, error)) return;
    // The entries are cleared while the caches still point at the old folders. The new folders are
    // then wiped rather than restored, so nothing found there enters the running caches.
    clearDiskCache();
    claimDirectories(location, true);
}

std::size_t ApplicationCaches::tileBytesFor(int tilesPowerOf2, ImageBitDepthEnum viewerDepth) {
    const bool isFloat = viewerDepth == eImageBitDepthHalf || viewerDepth == eImageBitDepthFloat;
    // The side is 2 to the power p, so the tile has 2 to the power 2p pixels. With p = 8 that is
    // 65536 pixels: 262144 bytes at 4 bytes each, or 1048576 at 16. Half tiles are sized like
    // float ones.
    return (std::size_t{1} << (2 * tilesPowerOf2)) * (isFloat ? 16 : 4);
}

}  // namespace Ombrix
