#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/cache/CacheDirectory.h"
#include "engine/cache/Checksum.h"
#include "engine/image/caches/ApplicationCaches.h"
#include "engine/image/caches/CacheToc.h"
#include "tests/engine/cache/CacheFixtures.h"
#include "tests/fuzz/support/AllocationWatch.h"
#include "tests/fuzz/support/Mutator.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

namespace fs = std::filesystem;

constexpr int kCopies = 1000;

/// The archive with a checksum that matches it, as a forger would write it.
std::string signedTable(const std::string& archive) {
    const std::uint64_t checksum = checksumOf(archive.data(), archive.size());
    return archive + std::string(reinterpret_cast<const char*>(&checksum), sizeof checksum);
}

/// A folder in which a run cached the times 1 to 3 in both disk caches, and left their tables.
class CacheTableFuzz : public testing::Test {
protected:
    CacheTableFuzz() {
        _config.diskCacheBytes = _config.viewerCacheBytes = 1 << 20;
        _config.viewerTileBytes = kTileSize;
        _config.location = pristine();
        const ApplicationCaches caches(_config);
        const Holder holder("DiskCache1");
        for (int time = 1; time <= 3; ++time) {
            addImage(caches.diskCache(), imageKey(time, &holder), eStorageModeMappedFile);
            addFrame(caches.viewerCache(), time);
        }
    }

    std::string pristine() const { return _temp.file("pristine"); }

    /// Decodes damaged copies of one table, and restores the caches from those that decode, in a copy of the
    /// folder. Returns how many decoded.
    template <typename Entry>
    int fuzz(const std::string& folder, std::uint64_t seed) {
        const std::string good = readFile(pristine() + '/' + folder + "/restoreFile.oxc");
        const std::string archive = good.substr(0, good.size() - sizeof(std::uint64_t));
        Mutator mutator(seed);
        int decoded = 0;
        for (int i = 0; i < kCopies; ++i) {
            // Most copies are signed again, or the checksum would turn them all away.
            const std::string copy = i % 10 == 0 ? mutator.mutate(good) : signedTable(mutator.mutate(archive));
            resetAllocationWatch();
            const bool decodes = CacheToc<Entry>::decode(ApplicationCaches::kVersion, copy).has_value();
            if (decodes) {
                ++decoded;
                restoreFrom<Entry>(folder, copy);
            }
            EXPECT_LE(largestAllocationRequest(), kAllocationLimit) << folder << " copy " << i;
        }
        return decoded;
    }

    /// Restores a cache as the application does, from a copy of its folder whose table is `bytes`, and reads
    /// everything that it finds.
    template <typename Entry>
    void restoreFrom(const std::string& folder, const std::string& bytes) const {
        // The work folder keeps its subfolders from one copy to the next, and gets back, as links, the files that
        // the last restore removed: a part file is large, if sparse. Only the table is written, in place of its link.
        const std::string work = _temp.file("work");
        const fs::path from = pristine() + '/' + folder, to = work + '/' + folder;
        fs::create_directories(to);
        for (const auto& item : fs::recursive_directory_iterator(from)) {
            const fs::path copy = to / fs::relative(item.path(), from);
            if (item.is_directory()) {
                fs::create_directories(copy);
            } else if (!fs::exists(copy)) {
                fs::create_hard_link(item.path(), copy);
            }
        }
        const fs::path table = to / "restoreFile.oxc";
        fs::remove(table);
        _temp.write(fs::relative(table, _temp.path()), bytes);

        constexpr bool kTiled = std::is_same_v<Entry, FrameEntry>;
        Cache<Entry> cache(1 << 20, 0.);
        if (kTiled) cache.setTiled(kTileSize);
        const CacheDirectory directory(work, folder, kTiled, true);
        cache.api()->setCachePath(directory.path());
        CacheToc<Entry>::restore(ApplicationCaches::kVersion, directory, cache);
        cachedTimes(cache, 3);
    }

    const TempDir _temp;
    ApplicationCaches::Config _config;
};

// A signed table may claim a string or a list longer than the whole file: the claim is refused before any memory
// is taken for it.
TEST_F(CacheTableFuzz, ForgedLengthsTakeNoMemory) {
    const std::string good = readFile(pristine() + "/DiskCache/restoreFile.oxc");
    const std::string archive = good.substr(0, good.size() - sizeof(std::uint64_t));
    const std::string holder = "DiskCache1";
    const std::size_t holderLength = archive.find(holder) - sizeof(std::uint64_t);
    // The alpha plane's list of channel names: one name, of one letter.
    const std::uint64_t one = 1;
    const std::string oneOne = std::string(reinterpret_cast<const char*>(&one), sizeof one) +
                               std::string(reinterpret_cast<const char*>(&one), sizeof one) + "A";
    const std::size_t channelCount = archive.find(oneOne);
    ASSERT_NE(channelCount, std::string::npos);
    for (const std::size_t at : {holderLength, channelCount}) {
        for (const std::uint64_t length : {std::uint64_t{1} << 32, std::uint64_t{1} << 60, archive.size() - at}) {
            std::string forged = archive;
            std::memcpy(&forged[at], &length, sizeof length);
            resetAllocationWatch();
            EXPECT_FALSE(CacheToc<Image>::decode(ApplicationCaches::kVersion, signedTable(forged))) << at;
            EXPECT_LT(largestAllocationRequest(), archive.size() * 4) << at << ' ' << length;
        }
    }
}

TEST_F(CacheTableFuzz, DamagedImageTablesLoadOrAreMisses) {
    EXPECT_GT(fuzz<Image>("DiskCache", 1), 0) << "some copies should get as far as the restore";
}

TEST_F(CacheTableFuzz, DamagedTileTablesLoadOrAreMisses) {
    EXPECT_GT(fuzz<FrameEntry>("ViewerCache", 2), 0) << "some copies should get as far as the restore";
}

}  // namespace
}  // namespace Ombrix::Test
