/*
 * Exercises a cache whose entries move between memory and disk, with one file per image or with
 * tiles sharing large part files. The fixtures keep the limits to a few entries, so that adding
 * one more forces a move or a deletion. Tests drop or hold the returned pointers on purpose,
 * because an entry in use is treated differently from an unused one. Damage and full disks are
 * produced with real files, and most tests end by checking what is left in memory and on disk.
 */
#include <gmock/gmock.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <csignal>

#include "engine/cache/CacheSignalEmitter.h"
#include "engine/cache/Checksum.h"
#include "tests/engine/cache/CacheFixtures.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

namespace fs = std::filesystem;

/// Makes every file fail to grow past a size, as a full disk does.
class FileSizeLimit {
public:
    // Going past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error instead. The limit applies to the whole process, so
    // keep the scope of this object small.
    explicit FileSizeLimit(rlim_t bytes) : _handler(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &_before);
        // Just the soft limit is lowered; keeping the hard one lets the destructor raise it again
        // without privileges.
        const rlimit limit{bytes, _before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_before);
        std::signal(SIGXFSZ, _handler);
    }

private:
    rlimit _before{};
    void (*_handler)(int);
};

class DiskCache : public testing::Test {
protected:
    DiskCache() {
        _directory.cleanUpCacheDiskStructure();
        _cache.api()->setCachePath(_directory.path());
    }

    ImagePtr add(int time, unsigned level = 0) {
        return addImage(_cache, imageKey(time), eStorageModeMappedFile, level);
    }

    void expectEmptyAfterClear() {
        _cache.clear();
        EXPECT_EQ(_cache.getRamBytes() + _cache.getDiskBytes() + _cache.api()->getOpenFileCount(), 0u);
        EXPECT_EQ(countFilesBelow(_temp.path()), 0);
    }

    // Members are destroyed in reverse order, so the cache goes before the folder it writes to.
    const TempDir _temp;
    const CacheDirectory _directory{_temp.path(), "DiskCache", false, true};
    // Room for three images of 100 bytes, but not for four.
    Cache<Image> _cache{350, 0.};
};

TEST_F(DiskCache, ClosesUnusedFilesAndDeletesTheLeastRecentlyUsed) {
    for (const int time : {1, 2, 3}) add(time);
    // The pointers from add are dropped at once, so images 1 and 2 have moved to disk and the
    // newest alone is still in memory with its file open.
    EXPECT_EQ(_cache.getRamBytes(), kImageSize);
    EXPECT_EQ(_cache.getDiskBytes(), 2 * kImageSize);
    EXPECT_EQ(_cache.api()->getOpenFileCount(), 1u);

    // This lookup makes 1 more recent than 2. Adding 4 would bring the total to 400, above 350, so
    // 2 is deleted.
    ASSERT_EQ(cachedTimes(_cache, 1), Times{1});
    add(4);
    _cache.clearInMemoryPortion();
    EXPECT_EQ(_cache.getDiskBytes(), 3 * kImageSize);
    EXPECT_EQ(countFilesBelow(_temp.path()), 3);
    EXPECT_EQ(cachedTimes(_cache, 4), (Times{1, 3, 4}));
    expectEmptyAfterClear();
}

TEST_F(DiskCache, EntriesOfOneHashGetFilesOfTheirOwnAndKeepThemWhenTheyGrow) {
    const ImagePtr first = add(1), second = add(1, 1);
    const std::string path = first->getFilePath();
    // Cutting the four characters of ".oxc" gives the stem, to which the second entry of the same
    // hash adds its suffix.
    EXPECT_EQ(second->getFilePath(), path.substr(0, path.size() - 4) + "_0.oxc");
    first->ensureBounds({0, 0, 10, 6}, true);
    // The file holds pixels without the bitmap: 50 old bytes of 1 and a new row of 10 zeros. In
    // memory the bitmap counts too, so 60 pixels take 120 bytes.
    EXPECT_EQ(readFile(path), std::string(50, 1) + std::string(10, 0));
    EXPECT_EQ(_cache.getRamBytes(), 120 + kImageSize);
}

TEST_F(DiskCache, ADamagedFileIsAMiss) {
    // Ample room, so that a miss below comes from the damage and not from eviction.
    _cache.setMaxTotalBytes(10000);
    std::vector<std::string> paths;
    for (const int time : {1, 2, 3, 4}) paths.push_back(add(time)->getFilePath());
    // Closes the files first, so that the lookups have to read them again.
    _cache.clearInMemoryPortion();
    fs::remove(paths[0]);
    fs::resize_file(paths[1], 49);
    // The copy has the right size but the pixels of another time, so checking the length would not
    // reveal it.
    fs::copy_file(paths[3], paths[2], fs::copy_options::overwrite_existing);
    EXPECT_EQ(cachedTimes(_cache, 4), Times{4});
    expectEmptyAfterClear();
}

TEST_F(DiskCache, FallsBackToMemoryAndLeavesNoFile) {
    {
        const ImagePtr grown = add(1);
        ImagePtr refused;
        {
            // 20 bytes are too few for the 50 of a new image and for the 60 that the existing one
            // grows to.
            const FileSizeLimit fullDisk(20);
            refused = add(2);
            grown->ensureBounds({0, 0, 10, 6});
        }
        // With no open file allowed, the third image has to stay in memory too.
        _cache.api()->setMaxOpenFiles(0);
        for (const ImagePtr& image : {grown, refused, add(3)}) {
            EXPECT_EQ(image->getResidence(), Residence::Memory);
            EXPECT_EQ(*image->pixelAt(9, 4), image->getTime());
        }
        EXPECT_EQ(countFilesBelow(_temp.path()), 0);
        // The grown image takes 120 bytes and the two others 100 each, which together still fit
        // within 350.
        EXPECT_EQ(_cache.getRamBytes(), 120 + 2 * kImageSize);
    }
    expectEmptyAfterClear();
}

TEST_F(DiskCache, ListenersHearOfEachMoveLaterAndMayCallBack) {
    int argc = 0;
    const QCoreApplication application(argc, nullptr);
    std::vector<std::string> heard;
    const auto listen = [&](auto signal, auto listener) {
        QObject::connect(_cache.getSignalEmitter().get(), signal, listener);
    };
    const auto note = [&](std::string text, std::initializer_list<int> values) {
        for (const int value : values) text += ' ' + std::to_string(value);
        heard.push_back(text);
        // Calling back into the cache would lock up if it still held a non-recursive lock while
        // telling its listeners.
        _cache.removeEntriesWithHash(0);
    };
    listen(&CacheSignalEmitter::addedEntry, [&](int time) { note("added", {time}); });
    listen(&CacheSignalEmitter::removedEntry, [&](int time, int storage) { note("removed", {time, storage}); });
    listen(&CacheSignalEmitter::entryStorageChanged, [&](int time, int from, int to) {
        note("moved", {time, from, to});
    });
    listen(&CacheSignalEmitter::clearedDiskPortion, [&] { note("disk", {}); });
    listen(&CacheSignalEmitter::clearedInMemoryPortion, [&] { note("memory", {}); });

    addImage(_cache, imageKey(12.7), eStorageModeMappedFile);
    add(2);
    _cache.removeEntriesWithHash(imageKey(12.7).getHash());
    _cache.clear();
    // The signals are queued and delivered here, after the calls that caused them.
    QCoreApplication::processEvents();
    // Time 12.7 is reported as 12. Adding 2 moves it from storage 1 to 2, and its removal names
    // the storage it was in last. Clearing reports the two portions, not the entry for 2 that was
    // still there.
    EXPECT_THAT(heard, testing::ElementsAre("added 12", "moved 12 1 2", "added 2", "removed 12 2", "disk", "memory"));
}

class TiledCache : public testing::Test {
protected:
    TiledCache() {
        _cache.api()->setCachePath(_temp.path());
        _cache.setTiled(kTileSize);
    }

    const TempDir _temp;
    Cache<FrameEntry> _cache{4 * kTileSize, 0.};
};

TEST_F(TiledCache, TilesShareAPartFileAndAreReusedInRecencyOrder) {
    std::vector<const unsigned char*> places;
    for (const int time : {1, 2, 3, 4}) places.push_back(addFrame(_cache, time)->data());
    // Tiles are placed one after another in the same mapping, so the fourth starts three tile
    // sizes after the first.
    EXPECT_EQ(places[3] - places[0], 3 * std::ptrdiff_t{kTileSize});
    EXPECT_EQ(fs::file_size(_temp.file("CachePart0")), 2'000'000'000u);

    ASSERT_EQ(cachedTimes(_cache, 1), Times{1});
    // The lookup has refreshed 1, so 2 is the oldest; its place, the second, goes to the new tile.
    EXPECT_EQ(addFrame(_cache, 5)->data(), places[1]);
    EXPECT_EQ(cachedTimes(_cache, 5), (Times{1, 3, 4, 5}));
    EXPECT_EQ(_cache.getDiskBytes(), 4 * kTileSize);

    // Two places remain in the file. They hold 1 and 5, while 3 and 4 lay behind the cut and
    // become misses.
    fs::resize_file(_temp.file("CachePart0"), 2 * kTileSize);
    EXPECT_EQ(cachedTimes(_cache, 5), (Times{1, 5}));
    _cache.clear();
    EXPECT_EQ(_cache.getDiskBytes(), 0u);
    EXPECT_EQ(countFilesBelow(_temp.path()), 0);
}

TEST_F(TiledCache, APartFileServesOnlyItsOwnTileSize) {
    // Holding this tile keeps it and its part file through the clear, so the larger size has to
    // open a second part.
    FrameEntryPtr old = addFrame(_cache, 1);
    _cache.clear();
    _cache.setTiled(2 * kTileSize);
    const FrameEntryPtr larger = addFrame(_cache, 2);
    EXPECT_EQ(larger->getFilePath(), _temp.file("CachePart1"));
    EXPECT_EQ(cachedTimes(_cache, 2), (Times{1, 2}));

    // With the last user gone, the first part can be given up and its name used again. Tile 2 is
    // still held and so survives this clear.
    old.reset();
    _cache.clear();
    _cache.setTiled(3 * kTileSize);
    EXPECT_EQ(addFrame(_cache, 3)->getFilePath(), _temp.file("CachePart0"));
    EXPECT_EQ(cachedTimes(_cache, 3), (Times{2, 3}));
}

TEST_F(TiledCache, ATableReadsAFinishedTileOnlyOnce) {
    const FrameEntryPtr frame = addFrame(_cache, 7);
    const auto listedChecksum = [&] {
        const auto table = _cache.snapshot();
        // Returning 0 for any other number of entries makes the comparison with the real checksum
        // fail.
        return table.size() == 1 ? table.front().bytes.checksum : 0;
    };
    const std::uint64_t first = listedChecksum();
    EXPECT_EQ(first, checksumOf(frame->data(), kTileSize));
    // A finished tile does not change; were it read again, the second table would list what it holds now.
    frame->data()[5] = 0;
    EXPECT_EQ(listedChecksum(), first);
}

TEST_F(TiledCache, TilesThatFallBackToMemoryStayWithinTheLimit) {
    {
        // The part file cannot reach its size under this limit, so each tile goes to memory, where
        // the limit of four still evicts the oldest.
        const FileSizeLimit fullDisk(20);
        for (int time = 1; time <= 9; ++time) addFrame(_cache, time);
    }
    EXPECT_EQ(cachedTimes(_cache, 9), (Times{6, 7, 8, 9}));
    EXPECT_EQ(_cache.getRamBytes(), 4 * kTileSize);
    EXPECT_EQ(countFilesBelow(_temp.path()), 0);
}

TEST_F(TiledCache, OnlyANewEntryIsLockedForItsProducer) {
    struct Manager : LockManagerI<FrameEntry> {
        void lock(const FrameEntryPtr&) override { ++held; }
        bool tryLock(const FrameEntryPtr&) override { return false; }
        void unlock(const FrameEntryPtr&) override { --held; }
        int held = 0;
    } manager;
    {
        ImageLockerHelper<FrameEntry> locker(&manager);
        FrameEntryPtr frame;
        const auto params = std::make_shared<FrameParams>(RectI(), eImageBitDepthByte, RectI());
        // False means that the entry was created, which takes the lock. The second call finds it
        // and must not lock again, or the count would be 2. The lock is released when the helper
        // goes out of scope.
        EXPECT_FALSE(_cache.getOrCreate(frameKey(1), params, &locker, &frame));
        EXPECT_TRUE(_cache.getOrCreate(frameKey(1), params, &locker, &frame));
        EXPECT_EQ(manager.held, 1);
    }
    EXPECT_EQ(manager.held, 0);
}

}  // namespace
}  // namespace Ombrix::Test
