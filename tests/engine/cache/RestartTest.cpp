/*
 * Starts the application's caches again and again on one temporary folder and checks what each run
 * finds of the runs before. Constructing ApplicationCaches reads the tables of contents, and
 * destroying it writes them, so the lifetime of one object is one run. Between runs the tests
 * change the configuration, edit the tables or damage the files, then look up which times are
 * still there. A table has to be changed while no run is alive, or the end of that run replaces
 * it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/image/caches/ApplicationCaches.h"
#include "engine/image/caches/CacheToc.h"
#include "tests/engine/cache/CacheFixtures.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

namespace fs = std::filesystem;

const std::string kDiskTable = "DiskCache/restoreFile.oxc", kViewerTable = "ViewerCache/restoreFile.oxc";

/// Starts from the folder of a run that cached the times 1 to 3 in both disk caches.
class Restart : public testing::Test {
protected:
    Restart() {
        _config.location = _temp.path();
        _config.diskCacheBytes = _config.viewerCacheBytes = 1 << 20;
        _config.viewerTileBytes = kTileSize;
        runAndCache({1, 2, 3});
    }

    static void cache(const ApplicationCaches& caches, const Times& times) {
        const Holder holder("DiskCache1");
        for (const int time : times) {
            addImage(caches.diskCache(), imageKey(time, &holder), eStorageModeMappedFile);
            addFrame(caches.viewerCache(), time);
        }
    }

    // The temporary lives until cache returns. Its destructor then ends the run and writes the
    // tables that the next run reads.
    void runAndCache(const Times& times) const { cache(ApplicationCaches(_config), times); }

    static void expectTimes(const ApplicationCaches& caches, const Times& images, const Times& frames) {
        EXPECT_EQ(cachedTimes(caches.diskCache(), 9), images);
        EXPECT_EQ(cachedTimes(caches.viewerCache(), 9), frames);
    }

    // This is a full run too: it writes its tables at the end, so several calls in a row each
    // start from what the last one left.
    void runAndExpect(const Times& images, const Times& frames) const {
        expectTimes(ApplicationCaches(_config), images, frames);
    }

    /// Rewrites a table with a valid checksum.
    template <typename Entry, typename Edit>
    void forge(const std::string& name, Edit edit) const {
        // Encoding again gives the edited table a matching checksum, so that the checks on the
        // single records are tested and not the checksum.
        auto table = CacheToc<Entry>::decode(ApplicationCaches::kVersion, readFile(_temp.file(name))).value();
        edit(table);
        _temp.write(name, CacheToc<Entry>::encode(ApplicationCaches::kVersion, table));
    }

    const TempDir _temp;
    ApplicationCaches::Config _config;
};

TEST_F(Restart, EntriesComeBackWithTheirPixelsParametersOwnerAndSizes) {
    _config.location = fs::relative(_temp.path());
    // The orphan lies inside a cache folder but in no table, so the next start deletes it. The
    // other file is outside the cache folders and must stay.
    const std::string orphan = _temp.write("DiskCache/ab/cd.oxc"), foreign = _temp.write("Plugins.xml");
    runAndCache({4});

    const ApplicationCaches caches(_config);
    EXPECT_FALSE(fs::exists(orphan) || fs::exists(_temp.file(kDiskTable)));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_EQ(caches.getCachesTotalDiskSize(), 4 * (kImageSize + kTileSize));
    std::size_t ram, disk;
    const Holder holder("DiskCache1");
    caches.getMemoryStatsForCacheEntryHolder(&holder, &ram, &disk);
    EXPECT_EQ(disk, 4 * kImageSize);

    ImagePtr image;
    ASSERT_TRUE(caches.getImageOrCreate_diskCache(imageKey(2), imageParams(eStorageModeMappedFile), &image));
    EXPECT_EQ(image->getPixelAspectRatio(), 2.);
    EXPECT_TRUE(image->getBitmap().isFullyRendered());
    expectTimes(caches, {1, 2, 3, 4}, {1, 2, 3, 4});
}

TEST_F(Restart, ATableWrittenWhileRunningListsWhatIsOnDiskAndChangesNothing) {
    std::string diskTable, viewerTable;
    {
        const ApplicationCaches caches(_config);
        cache(caches, {4});
        const std::uint64_t ram = caches.getCachesTotalMemorySize();
        caches.saveTablesOfContents();
        EXPECT_EQ(caches.getCachesTotalMemorySize(), ram);
        expectTimes(caches, {1, 2, 3, 4}, {1, 2, 3, 4});
        // Read while the run is alive, because its end writes tables of its own over these.
        diskTable = readFile(_temp.file(kDiskTable));
        viewerTable = readFile(_temp.file(kViewerTable));
    }
    // As if the run had ended without writing its own tables. The image of 4 was still open in memory; the tile
    // of 4 was already complete on disk.
    _temp.write(kDiskTable, diskTable);
    _temp.write(kViewerTable, viewerTable);
    runAndExpect({1, 2, 3}, {1, 2, 3, 4});
}

TEST_F(Restart, ATableWrittenWhileRunningLetsNoFileOutliveItsEntry) {
    const ApplicationCaches caches(_config);
    caches.saveTablesOfContents();
    caches.clearAllCaches();
    EXPECT_EQ(countFilesBelow(_temp.path()), 2) << "only the two tables";
}

TEST_F(Restart, ATileThatItsProducerHasNotFinishedIsInNoTable) {
    std::string viewerTable;
    {
        const ApplicationCaches caches(_config);
        addFrame(caches.viewerCache(), 4, /*converted=*/false);
        caches.saveTablesOfContents();
        viewerTable = readFile(_temp.file(kViewerTable));
    }
    // Puts back the table saved in mid-run, so that the next start does not read the one written
    // at the end.
    _temp.write(kViewerTable, viewerTable);
    runAndExpect({1, 2, 3}, {1, 2, 3});
}

TEST_F(Restart, TheOrderOfUseSurvives) {
    // Using 1 again makes the order 2, 3, 1. With room for three entries, adding 4 then evicts 2;
    // had the order been lost on restart, 1 would have gone.
    runAndCache({1});
    _config.diskCacheBytes = 3 * kImageSize + 1;
    _config.viewerCacheBytes = 3 * kTileSize;
    runAndCache({4});
    runAndExpect({1, 3, 4}, {1, 3, 4});
}

TEST_F(Restart, APartlyRenderedImageIsNotKept) {
    {
        const ApplicationCaches caches(_config);
        // Clears one pixel, the last of the 10 by 5, which is enough to keep the image out of the
        // next run.
        addImage(caches.diskCache(), imageKey(4), eStorageModeMappedFile)->clearBitmap({9, 4, 10, 5});
    }
    runAndExpect({1, 2, 3}, {1, 2, 3});
}

TEST_F(Restart, AnyDamageToATableIsAMiss) {
    const std::string bytes = readFile(_temp.file(kDiskTable));
    // Tries one flipped bit in each byte, and each shorter length from 0 up to one byte less than
    // the whole.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string flipped = bytes;
        flipped[i] ^= 0x40;
        ASSERT_FALSE(CacheToc<Image>::decode(ApplicationCaches::kVersion, flipped)) << i;
        ASSERT_FALSE(CacheToc<Image>::decode(ApplicationCaches::kVersion, bytes.substr(0, i))) << i;
    }
    EXPECT_FALSE(CacheToc<Image>::decode(ApplicationCaches::kVersion + 1, bytes));

    // One table is cut short and the other is missing. Both caches start empty and delete the data
    // files that no table describes any more.
    fs::resize_file(_temp.file(kDiskTable), 100);
    fs::remove(_temp.file(kViewerTable));
    const ApplicationCaches caches(_config);
    EXPECT_EQ(countFilesBelow(_temp.path()), 0);
    expectTimes(caches, {}, {});
}

TEST_F(Restart, ForgedImageRecordsReachNothingOutsideTheCache) {
    runAndCache({4, 5, 6});
    const std::string outside = _temp.write("precious.oxc", std::string(50, 1));
    fs::create_symlink(outside, _temp.file("DiskCache/00/1.oxc"));
    // The records follow the times, so table[3] is time 4, the only one to survive. The others
    // fail in turn: a path that leaves the folder, a symbolic link to the outside, bounds that do
    // not fit the file, a file already claimed by table[3], and a file that is gone.
    forge<Image>(kDiskTable, [&](auto& table) {
        table[0].bytes.fileName = "../precious.oxc";
        table[1].bytes = table[0].bytes;
        table[1].bytes.fileName = "00/1.oxc";
        table[2].params.setBounds({0, 0, 1000, 1000});
        table[4].bytes = table[3].bytes;
        fs::remove(_temp.file("DiskCache/" + table[5].bytes.fileName));
    });
    const ApplicationCaches caches(_config);
    EXPECT_EQ(cachedTimes(caches.diskCache(), 9), Times{4});
    // Clearing deletes the files of entries, so it would show if an entry had reached the outside
    // file, the one file that may be left.
    caches.clearAllCaches();
    EXPECT_EQ(readFile(outside), std::string(50, 1));
    EXPECT_EQ(countFilesBelow(_temp.path()), 1);
}

TEST_F(Restart, ARecordLargerThanTheCacheIsDropped) {
    forge<Image>(kDiskTable, [&](auto& table) {
        // A sparse file that matches the record, which a lookup would read whole.
        constexpr int kSide = 2048;
        // 2048 by 2048 is 4 MiB, against a disk cache of 1 MiB. File, record and bounds agree, so
        // only the size limit can reject it.
        table[0].params.setBounds({0, 0, kSide, kSide});
        table[0].bytes.size = std::uint64_t{kSide} * kSide;
        fs::resize_file(_temp.file("DiskCache/" + table[0].bytes.fileName), table[0].bytes.size);
    });
    const ApplicationCaches caches(_config);
    EXPECT_EQ(caches.getCachesTotalDiskSize(), 2 * kImageSize + 3 * kTileSize);
    expectTimes(caches, {2, 3}, {1, 2, 3});
}

TEST_F(Restart, ForgedOrOverwrittenTilesAreMisses) {
    runAndCache({4, 5, 6});
    // Time 2 claims the place of time 1, time 3 starts one byte off a tile boundary, and time 4
    // lies at 2^40, far past the end of the file.
    forge<FrameEntry>(kViewerTable, [](auto& table) {
        table[1].bytes = table[0].bytes;
        table[2].bytes.dataOffset += 1;
        table[3].bytes.dataOffset = std::uint64_t{1} << 40;
    });
    // Byte 9 of the fifth tile, time 5, is overwritten behind the table's back. The default mode
    // of fstream opens the file without truncating it.
    std::fstream(_temp.file("ViewerCache/CachePart0")).seekp(4 * kTileSize + 9).put(0);
    runAndExpect({1, 2, 3, 4, 5, 6}, {1, 6});
}

TEST_F(Restart, AnotherTileSizeOrAWipeStartsEmpty) {
    // Only the tiles depend on this size, so the images outlive the change. The wipe below empties
    // both caches.
    _config.viewerTileBytes = ApplicationCaches::tileBytesFor(4, eImageBitDepthFloat);
    runAndExpect({1, 2, 3}, {});
    EXPECT_FALSE(fs::exists(_temp.file("ViewerCache/CachePart0")));
    _config.wipe = true;
    runAndExpect({}, {});
}

TEST_F(Restart, ABackgroundRunLeavesTheViewerCacheAlone) {
    _config.background = true;
    runAndCache({4});
    _config.background = false;
    runAndExpect({1, 2, 3, 4}, {1, 2, 3});
}

TEST_F(Restart, ASecondUserOfTheFolderWorksApart) {
    const std::string abandoned = _temp.write("DiskCache.private-killed/00/1.oxc");
    {
        const ApplicationCaches first(_config);
        _config.wipe = true;
        // The first run has the folder, so these two work in places of their own, and their wipe
        // must not touch the entries of the first.
        const ApplicationCaches second(_config), third(_config);
        _config.wipe = false;
        cache(first, {4});
        cache(second, {5});
        EXPECT_EQ(second.viewerCache().getDiskBytes(), kTileSize);
        expectTimes(first, {1, 2, 3, 4}, {1, 2, 3, 4});
        expectTimes(second, {5}, {5});
    }
    EXPECT_FALSE(fs::exists(abandoned));
    // Only the two shared cache folders are left: the private ones went with their runs, and so
    // did the abandoned one.
    EXPECT_EQ(std::distance(fs::directory_iterator(_temp.path()), {}), 2);
    runAndExpect({1, 2, 3, 4}, {1, 2, 3, 4});
}

TEST_F(Restart, CachesFollowANewLocationAndDoWithoutAnUnusableOne) {
    {
        ApplicationCaches caches(_config);
        // A regular file stands where a folder is needed, so nothing can be stored there, yet the
        // caches must still serve what is added.
        caches.setLocation(_temp.write("file") + "/below");
        cache(caches, {4});
        expectTimes(caches, {4}, {4});
        _config.location = _temp.file("new/place");
        // Entries do not move along: the later run in the new place finds 5, but neither 4 nor the
        // first three.
        caches.setLocation(_config.location);
        cache(caches, {5});
    }
    runAndExpect({5}, {5});
}

}  // namespace
}  // namespace Ombrix::Test
