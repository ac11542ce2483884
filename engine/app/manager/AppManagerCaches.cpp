// The caches: where they are, how large, and the way to them.

#include <QDir>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/system/MemoryInfo.h"
#include "engine/base/system/StandardPaths.h"
#include "engine/image/caches/ApplicationCaches.h"

namespace Ombrix {

namespace {

// The RAM "percent" of the settings is used as a fraction of one: 0.5 with 16 GiB of RAM gives a
// node cache of 8 GiB. Location, background and wipe are left for createCaches() to fill in.
ApplicationCaches::Config limitsOf(const Settings& settings) {
    ApplicationCaches::Config config;
    config.nodeCacheBytes = static_cast<std::uint64_t>(settings.getRamMaximumPercent() * getSystemTotalRAM());
    config.diskCacheBytes = settings.getMaximumDiskCacheNodeSize();
    config.viewerCacheBytes = settings.getMaximumViewerDiskCacheSize();
    config.unreachableRAMFraction = settings.getUnreachableRamPercent();
    config.viewerTileBytes =
        ApplicationCaches::tileBytesFor(settings.getViewerTilesPowerOf2(), settings.getViewersBitDepth());
    return config;
}

}  // namespace

// The first non-empty choice wins: the environment variable, then the preference, then the
// platform's cache folder. The result depends on the settings and environment at the time of the
// call, so it is worked out anew each time.
void AppManager::locateDiskCache() {
    QString location = qEnvironmentVariable("OMBRIX_DISK_CACHE_PATH");
    if (location.isEmpty()) location = QString::fromStdString(_settings->getDiskCachePath());
    if (location.isEmpty()) location = StandardPaths::writableLocation(StandardPaths::eStandardLocationCache);
    // The tilde goes first: absolutePath() would otherwise take "~/cache" as relative and put it
    // under the working folder.
    _diskCacheLocation = QDir(qt_tildeExpansion(location)).absolutePath();
}

// Needs the settings to be loaded. The location is looked up again because command-line statements
// may have changed the preference since the first time. From here on _caches is set, which the
// calls further down without a null test rely on.
void AppManager::createCaches(bool wipe) {
    setLoadingStatus(wipe ? tr("Clearing the image cache...") : tr("Restoring the image cache..."));
    locateDiskCache();
    ApplicationCaches::Config config = limitsOf(*_settings);
    config.location = _diskCacheLocation.toStdString();
    config.background = isBackground();
    config.wipe = wipe;
    _caches = std::make_unique<ApplicationCaches>(config);
}

// Before the caches exist there is nothing to adjust: createCaches() reads the same settings when
// it runs. The tile size is left out, as onViewerTileCacheSizeChanged() changes it with the
// viewers at rest.
void AppManager::applyCacheSettings() {
    if (!_caches) return;
    setApplicationsCachesMaximumMemoryPercent(_settings->getRamMaximumPercent());
    setApplicationsCachesMaximumDiskSpace(_settings->getMaximumDiskCacheNodeSize());
    setApplicationsCachesMaximumViewerDiskSpace(_settings->getMaximumViewerDiskCacheSize());
    _caches->setUnreachableRAMFraction(_settings->getUnreachableRamPercent());
}

// Takes a fraction of the total RAM, not a number up to 100: 0.25 means a quarter.
void AppManager::setApplicationsCachesMaximumMemoryPercent(double fraction) {
    if (_caches) _caches->setNodeCacheBytes(static_cast<std::uint64_t>(fraction * getSystemTotalRAM()));
}

void AppManager::setApplicationsCachesMaximumDiskSpace(std::uint64_t bytes) {
    if (_caches) _caches->setDiskCacheBytes(bytes);
}

void AppManager::setApplicationsCachesMaximumViewerDiskSpace(std::uint64_t bytes) {
    if (_caches) _caches->setViewerCacheBytes(bytes);
}

void AppManager::onViewerTileCacheSizeChanged() {
    if (!_caches) return;
    const std::size_t tileBytes =
        ApplicationCaches::tileBytesFor(_settings->getViewerTilesPowerOf2(), _settings->getViewersBitDepth());
    // The lambda may capture by reference because whileViewersRest() runs it before returning.
    whileViewersRest([&] { _caches->setViewerTileBytes(tileBytes); });
}

// Does nothing when startup ended before createCaches(), for instance on an exception while the
// settings were being loaded.
void AppManager::saveCaches() const {
    if (_caches) _caches->saveTablesOfContents();
}

// Aborts the viewers and drops the last textures before the action, then asks the viewers of each
// instance to render again. The list is fetched anew for the second loop, so instances opened or
// closed in the meantime are taken into account.
void AppManager::whileViewersRest(const std::function<void()>& action) {
    for (const AppInstancePtr& app : getAppInstances()) app->abortAllViewers();
    clearLastRenderedTextures();
    action();
    for (const AppInstancePtr& app : getAppInstances()) app->renderAllViewers(true);
}

// The instances are told to drop their last rendered images before the cache itself is emptied.
// clearAllCaches() gets both halves by calling this method rather than the cache directly.
void AppManager::clearNodeCache() {
    for (const AppInstancePtr& app : getAppInstances()) app->clearAllLastRenderedImages();
    _caches->clearNodeCache();
}

void AppManager::clearViewerCache() {
    _caches->clearViewerCache();
}

// Unlike clearAllCaches(), this neither aborts the viewers nor asks them to render again.
void AppManager::clearPlaybackCache() {
    clearLastRenderedTextures();
    clearViewerCache();
}

void AppManager::clearDiskCache() {
    clearLastRenderedTextures();
    _caches->clearDiskCache();
}

void AppManager::clearAllCaches() {
    // The textures are already dropped by whileViewersRest(), so the disk cache is cleared
    // directly and not through clearDiskCache(), which would drop them a second time.
    whileViewersRest([this] {
        _caches->clearDiskCache();
        clearNodeCache();
        for (const AppInstancePtr& app : getAppInstances()) app->clearOpenFXPluginsCaches();
    });
}

bool AppManager::getImage(const ImageKey& key, std::list<ImagePtr>* images) const {
    return _caches->getImage(key, images);
}

bool AppManager::getImage_diskCache(const ImageKey& key, std::list<ImagePtr>* images) const {
    return _caches->getImage_diskCache(key, images);
}

// Const although an image may be created: the constness of the manager does not extend to what
// _caches points to.
bool AppManager::getImageOrCreate(const ImageKey& key, const ImageParamsPtr& params, ImagePtr* image) const {
    return _caches->getImageOrCreate(key, params, image);
}

bool AppManager::getImageOrCreate_diskCache(const ImageKey& key, const ImageParamsPtr& params, ImagePtr* image) const {
    return _caches->getImageOrCreate_diskCache(key, params, image);
}

bool AppManager::getTexture(const FrameKey& key, std::list<FrameEntryPtr>* entries) const {
    return _caches->getTexture(key, entries);
}

bool AppManager::getTextureOrCreate(const FrameKey& key, const FrameParamsPtr& params,
                                    ImageLockerHelper<FrameEntry>* locker, FrameEntryPtr* entry) const {
    return _caches->getTextureOrCreate(key, params, locker, entry);
}

void AppManager::replaceImage(const ImagePtr& oldImage, const ImagePtr& newImage) {
    _caches->replaceImage(oldImage, newImage);
}

void AppManager::removeFromNodeCache(const ImagePtr& image) {
    _caches->removeFromNodeCache(image);
}

void AppManager::removeFromNodeCache(std::uint64_t hash) {
    _caches->removeFromNodeCache(hash);
}

void AppManager::removeFromViewerCache(const FrameEntryPtr& entry) {
    _caches->removeFromViewerCache(entry);
}

void AppManager::removeFromViewerCache(std::uint64_t hash) {
    _caches->removeFromViewerCache(hash);
}

void AppManager::removeAllImagesFromCacheWithMatchingIDAndDifferentKey(const CacheEntryHolder* holder,
                                                                       std::uint64_t nodeHash) {
    _caches->removeAllImagesFromCacheWithMatchingIDAndDifferentKey(holder, nodeHash);
}

void AppManager::removeAllImagesFromDiskCacheWithMatchingIDAndDifferentKey(const CacheEntryHolder* holder,
                                                                           std::uint64_t nodeHash) {
    _caches->removeAllImagesFromDiskCacheWithMatchingIDAndDifferentKey(holder, nodeHash);
}

void AppManager::removeAllTexturesFromCacheWithMatchingIDAndDifferentKey(const CacheEntryHolder* holder,
                                                                         std::uint64_t nodeHash) {
    _caches->removeAllTexturesFromCacheWithMatchingIDAndDifferentKey(holder, nodeHash);
}

void AppManager::removeAllCacheEntriesForHolder(const CacheEntryHolder* holder, bool blocking) {
    _caches->removeAllCacheEntriesForHolder(holder, blocking);
}

void AppManager::getMemoryStatsForCacheEntryHolder(const CacheEntryHolder* holder, std::size_t* ramBytes,
                                                   std::size_t* diskBytes) const {
    _caches->getMemoryStatsForCacheEntryHolder(holder, ramBytes, diskBytes);
}

std::uint64_t AppManager::getCachesTotalMemorySize() const {
    return _caches->getCachesTotalMemorySize();
}

std::uint64_t AppManager::getCachesTotalDiskSize() const {
    return _caches->getCachesTotalDiskSize();
}

// Nothing is activated at this level: the emitter is passed on as the caches return it.
std::shared_ptr<CacheSignalEmitter> AppManager::getOrActivateViewerCacheSignalEmitter() const {
    return _caches->getViewerCacheSignalEmitter();
}

}  // namespace Ombrix
