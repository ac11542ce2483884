/*
 * Checks how entries come and go in memory: lookup by key and parameters, eviction in order of
 * use, removal by entry, hash or holder, the byte counter, the signals for lookups, and the reuse
 * of freed RAM blocks. Many tests add small images, let go of the pointers so that only the cache
 * owns them, and ask cachedTimes which times are left. Those lookups renew the entries they find,
 * and so change what is evicted next. A pointer that a test keeps protects its image from eviction
 * and from clear.
 */
#include <gmock/gmock.h>

#include <QCoreApplication>
#include <thread>

#include "engine/cache/CacheSignalEmitter.h"
#include "engine/cache/FreeMemoryGuard.h"
#include "engine/cache/RamBlock.h"
#include "tests/engine/cache/CacheFixtures.h"

namespace Ombrix::Test {
namespace {

TEST(MemoryCache, FindsByKeyAndCreatesForOtherParameters) {
    Cache<Image> cache(10000, 1.);
    ImagePtr first, again, coarser;
    EXPECT_FALSE(cache.getOrCreate(imageKey(1), imageParams(eStorageModeMemory), nullptr, &first));
    EXPECT_EQ(cache.getRamBytes(), 0u);
    first->allocateMemory();
    // The second call must neither allocate nor count again: the counter stays at one image.
    first->allocateMemory();
    EXPECT_EQ(cache.getRamBytes(), kImageSize);

    // Other bounds still match the entry, but another level does not: level 1 becomes a second
    // entry under the same key, and get returns both.
    EXPECT_TRUE(cache.getOrCreate(imageKey(1), imageParams(eStorageModeMemory, 0, {0, 0, 1, 1}), nullptr, &again));
    EXPECT_EQ(again, first);
    EXPECT_FALSE(cache.getOrCreate(imageKey(1), imageParams(eStorageModeMemory, 1), nullptr, &coarser));
    std::list<ImagePtr> found;
    EXPECT_FALSE(cache.get(imageKey(2), &found));
    EXPECT_TRUE(cache.get(imageKey(1), &found));
    EXPECT_EQ(found, (std::list{first, coarser}));
}

TEST(MemoryCache, EvictsTheLeastRecentlyUsedOfThoseNotInUse) {
    Cache<Image> cache(4 * kImageSize, 1.);
    const ImagePtr inUse = addImage(cache, imageKey(1));
    for (const int time : {2, 3, 4}) addImage(cache, imageKey(time));
    // This lookup is part of the setup: it renews 1 and 2, so the order from the oldest is 3, 4,
    // 1, 2 and adding 5 evicts 3.
    ASSERT_EQ(cachedTimes(cache, 2), (Times{1, 2}));
    addImage(cache, imageKey(5));
    cache.waitForPendingRemovals();
    EXPECT_EQ(cachedTimes(cache, 5), (Times{1, 2, 4, 5}));
    EXPECT_EQ(cache.getRamBytes(), 4 * kImageSize);
    // The lookups above left the order 1, 2, 4, 5. The oldest, 1, is still held by inUse, so 2
    // goes in its place.
    addImage(cache, imageKey(6));
    EXPECT_EQ(cachedTimes(cache, 6), (Times{1, 4, 5, 6}));

    cache.clear();
    EXPECT_EQ(cachedTimes(cache, 6), Times{1});
    EXPECT_EQ(cache.getRamBytes(), kImageSize);
}

TEST(MemoryCache, RemovingAHoldersEntriesKeepsTheOrderOfTheRest) {
    Cache<Image> cache(100 * kImageSize, 1.);
    // One name is the beginning of the other, so a holder's entries must be matched by the whole
    // name.
    const Holder blur("Blur1"), other("Blur10");
    for (const int time : {5, 3, 1, 4, 2}) {
        addImage(cache, imageKey(time, time % 2 ? &blur : &other));
        addImage(cache, imageKey(time, &blur, 99));
    }
    // Only the five entries made with hash 99 are stale. Blur1 keeps its odd times, 5, 3 and 1,
    // hence three images.
    cache.removeStaleEntriesForHolder(&blur, 1);
    cache.waitForPendingRemovals();
    std::size_t ram = 0, disk = 0;
    cache.addMemoryStatsForCacheEntryHolder(&blur, &ram, &disk);
    EXPECT_EQ(ram, 3 * kImageSize);

    // The rest is still in the order of adding, 5, 3, 1, 4, 2, so two releases drop 5 and 3.
    cache.releaseLRUInMemoryEntry();
    cache.releaseLRUInMemoryEntry();
    EXPECT_EQ(cachedTimes(cache, 5), (Times{1, 2, 4}));
    cache.removeAllEntriesForHolder(&other, true);
    EXPECT_EQ(cachedTimes(cache, 5), Times{1});
}

TEST(MemoryCache, RemovesTheVeryEntryAmongThoseOfOneKey) {
    Cache<Image> cache(10000, 1.);
    std::vector<ImagePtr> levels;
    for (const unsigned level : {0, 1, 2}) levels.push_back(addImage(cache, imageKey(1), eStorageModeMemory, level));
    cache.removeEntry(levels[1]);
    // This image was never added. It equals levels[0] in key and parameters, and that is enough to
    // remove levels[0], so only level 2 is found afterwards.
    cache.removeEntry(std::make_shared<Image>(imageKey(1), imageParams(eStorageModeMemory)));
    std::list<ImagePtr> found;
    cache.get(imageKey(1), &found);
    EXPECT_EQ(found, std::list{levels[2]});
    cache.removeEntriesWithHash(imageKey(1).getHash());
    EXPECT_EQ(cachedTimes(cache, 1), Times{});
}

TEST(MemoryCache, CountsGrowthAndGivesEverythingBack) {
    Cache<Image> cache(10000, 1.);
    ImagePtr image = addImage(cache, imageKey(1)), copy;
    // From 10 by 5 pixels to 20 by 5 the image doubles, and the counter must follow although the
    // entry stays the same. The copy below has 30 by 5, three times the first size.
    image->ensureBounds({0, 0, 20, 5});
    EXPECT_EQ(cache.getRamBytes(), 2 * kImageSize);
    image->copyAndResizeIfNeeded({0, 0, 30, 5}, true, true, &copy);
    cache.replaceEntry(image, copy);
    // Lets go of the replaced image, so that the copy alone is counted: 3 sizes, not 2 + 3.
    image.reset();
    EXPECT_EQ(cache.getRamBytes(), 3 * kImageSize);
    EXPECT_TRUE(cache.getOrCreate(imageKey(1), imageParams(eStorageModeMemory), nullptr, &image));
    EXPECT_EQ(image, copy);
    // clear keeps images that are in use, so both pointers must go first for the counter to reach
    // zero.
    image = copy = nullptr;
    cache.clear();
    EXPECT_EQ(cache.getRamBytes(), 0u);
}

TEST(MemoryCache, AnEntryThatCannotBeAllocatedIsNotFound) {
    Cache<Image> cache(10000, 1.);
    ImagePtr image;
    // 2^30 by 2^30 is 2^60 pixels, more than can be allocated. The entry is already in the cache
    // by then, so the failed allocation has to take it out again.
    cache.getOrCreate(imageKey(1), imageParams(eStorageModeMemory, 0, {0, 0, 1 << 30, 1 << 30}), nullptr, &image);
    EXPECT_THROW(image->allocateMemory(), std::bad_alloc);
    std::list<ImagePtr> found;
    EXPECT_FALSE(cache.get(imageKey(1), &found));
    EXPECT_EQ(cache.getRamBytes(), 0u);
}

TEST(MemoryCache, ARemovedImageCanBeReadWhileTheCacheIsFullAndAfterItIsGone) {
    auto cache = std::make_unique<Cache<Image>>(kImageSize, 1.);
    const ImagePtr image = addImage(*cache, imageKey(1));
    // The open read access and the pointer keep the pixels alive through removal, a newcomer that
    // fills the cache, and the cache's own end. (9, 4) is the last pixel of a 10 by 5 image.
    const Image::ReadAccess reading(image.get());
    cache->removeEntry(image);
    addImage(*cache, imageKey(2));
    cache.reset();
    EXPECT_EQ(*reading.pixelAt(9, 4), 1);
}

TEST(MemoryCache, ThreadsShareEntriesAndTheCountersComeBackToZero) {
    Cache<Image> cache(8 * kImageSize, 1.);
    const Holder holder("Blur1");
    std::vector<std::thread> threads;
    for (int seed = 1; seed <= 4; ++seed) {
        threads.emplace_back([&, seed] {
            for (int i = 0; i < 500; ++i) {
                // The threads share 20 times in a cache that holds 8 images, so lookups,
                // evictions, removals and growth of the same entries overlap.
                const ImageKey key = imageKey(i * seed % 20, &holder);
                const ImagePtr image = addImage(cache, key);
                EXPECT_EQ(*Image::ReadAccess(image.get()).pixelAt(3, 3), key.getTime());
                if (i % 50 == 0) cache.removeAllEntriesForHolder(&holder, false);
                if (i % 7 == 0) image->ensureBounds({0, 0, 10, 6});
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    cache.waitForPendingRemovals();
    cache.clear();
    EXPECT_EQ(cache.getRamBytes(), 0u);
}

TEST(MemoryCache, LookupsOfOneFrameWaitingToBeToldAreToldOnce) {
    int argc = 0;
    const QCoreApplication application(argc, nullptr);
    Cache<Image> cache(10000, 1.);
    for (const int time : {5, 6}) addImage(cache, imageKey(time));
    std::vector<std::string> heard;
    QObject::connect(cache.getSignalEmitter().get(), &CacheSignalEmitter::addedEntry,
                     [&](int time) { heard.push_back("added " + std::to_string(time)); });
    const auto lookUp = [&](int time, int times) {
        for (int i = 0; i < times; ++i) {
            std::list<ImagePtr> found;
            ASSERT_TRUE(cache.get(imageKey(time), &found));
        }
    };
    // As the tiles of a played frame: many lookups of one frame from a render thread, then of the next one.
    std::thread([&] {
        lookUp(5, 40);
        lookUp(6, 40);
        lookUp(5, 3);
    }).join();
    // Only neighbouring repeats merge, also across threads: these two join the render thread's
    // last three, and 40 + 40 + 3 + 2 lookups make three signals. The join above fixes that order.
    lookUp(5, 2);
    QCoreApplication::processEvents();
    EXPECT_THAT(heard, testing::ElementsAre("added 5", "added 6", "added 5"));
    // Once told, the same news is news again.
    lookUp(5, 2);
    QCoreApplication::processEvents();
    EXPECT_THAT(heard, testing::ElementsAre("added 5", "added 6", "added 5", "added 5"));
}

TEST(FreeMemoryGuard, EvictsOnlyWhatIsMissing) {
    Cache<Image> cache(10000, 1.);
    for (int time = 1; time <= 5; ++time) addImage(cache, imageKey(time));
    FreeMemoryGuard guard([] { return 850; });
    guard.setReservedBytes(1000);
    guard.checkCacheFreeMemoryIsGoodEnough(cache);
    EXPECT_EQ(cachedTimes(cache, 5), (Times{3, 4, 5}));
}

TEST(RamBlock, ALargeBlockIsReusedButNeverShared) {
    constexpr std::size_t kSize = 5'000'001;
    // The block is freed at the end of this statement. The address is kept for comparison only and
    // must not be read through.
    const unsigned char* first = RamBlock(kSize).data();
    const RamBlock reused(kSize), other(kSize);
    EXPECT_EQ(reused.data(), first);
    std::memset(reused.data(), 1, kSize);
    std::memset(other.data(), 2, kSize);
    EXPECT_EQ(std::count(reused.data(), reused.data() + kSize, 1), std::ptrdiff_t{kSize});
}

TEST(RamBlock, AKeptBlockServesASlightlySmallerRequestAndKeepsItsSize) {
    // Spare blocks are shared by the whole process, so those left by other tests could be served
    // here instead.
    RamBlock::releaseSpareBlocks();
    constexpr std::size_t kSize = 8 << 20;
    const unsigned char* first = RamBlock(kSize).data();
    const unsigned char* smaller = RamBlock(kSize - kSize / 10).data();
    EXPECT_EQ(smaller, first);
    // Back at its own size, it still serves the first request.
    EXPECT_EQ(RamBlock(kSize).data(), first);
    {
        // Far smaller requests would waste most of it, and larger ones do not fit.
        const RamBlock half(kSize / 2), larger(kSize + (1 << 20));
        EXPECT_NE(half.data(), first);
        EXPECT_NE(larger.data(), first);
    }
    RamBlock::releaseSpareBlocks();
    EXPECT_EQ(RamBlock::getSpareBytes(), 0u);
}

TEST(RamBlock, BlocksThatAreNotReusedDoNotPileUp) {
    RamBlock::releaseSpareBlocks();
    // Each size is out of reach of the others, as the frames of a shot that grows are. The blocks are never touched,
    // so that they cost address space only.
    std::size_t freed = 0;
    // Sizes grow by a quarter, so a kept block has at most 80% of the next request and cannot
    // serve it. From 4 MiB it takes about 22 rounds to free 2 GiB, and the last few blocks are
    // larger than the 256 MiB limit by themselves.
    for (std::size_t size = 4 << 20; freed < (std::size_t{2} << 30); size += size / 4) {
        freed += RamBlock(size).size();
        EXPECT_LE(RamBlock::getSpareBytes(), std::size_t{256} << 20);
    }
    RamBlock::releaseSpareBlocks();
}

}  // namespace
}  // namespace Ombrix::Test
