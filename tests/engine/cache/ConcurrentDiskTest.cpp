/*
 * Stresses an image cache and a tile cache from four threads that look up, fill and remove the
 * same few entries. Room for 8 entries against 20 times keeps evictions going throughout. Image
 * pixels are checked during the run, tiles only by what remains of them. Once the threads have
 * joined, both caches are emptied and must account for no bytes and leave no files.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/cache/CacheDirectory.h"
#include "tests/engine/cache/CacheFixtures.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

// Threads find, create and remove entries while the caches move them between memory and disk.
TEST(ConcurrentDiskCaches, RenderedPixelsSurviveEveryMoveAndNothingIsLeftBehind) {
    const TempDir temp;
    // Declared before the caches, so the folders outlive them.
    const CacheDirectory imageFolder(temp.path(), "DiskCache", false, true), tileFolder(temp.path(), "ViewerCache",
                                                                                          true, true);
    Cache<Image> images(8 * kImageSize, 0.);
    images.api()->setCachePath(imageFolder.path());
    Cache<FrameEntry> tiles(8 * kTileSize, 0.);
    tiles.setTiled(kTileSize);
    tiles.api()->setCachePath(tileFolder.path());

    const Holder holder("DiskCache1");
    std::atomic<int> wrongPixels{0};
    std::vector<std::thread> threads;
    for (int seed = 1; seed <= 4; ++seed) {
        threads.emplace_back([&, seed] {
            for (int i = 0; i < 1500; ++i) {
                // The seeds make threads meet on the same times: seed 1 visits all 20 and seed 4
                // just 0, 4, 8, 12 and 16, which the other seeds reach as well.
                const int time = i * seed % 20;
                const ImageKey key = imageKey(time, &holder);
                std::list<ImagePtr> found;
                images.get(key, &found);
                for (const ImagePtr& image : found) {
                    // Another thread may have only just created it, and not rendered it yet.
                    image->allocateMemory();
                    const Image::ReadAccess access(image.get());
                    // The bitmap is tested first, since pixels not yet rendered may hold anything.
                    if (image->getBitmap().isFullyRendered() && *access.pixelAt(3, 3) != time) ++wrongPixels;
                }
                // This may return an image that others are reading. Rewriting it does no harm to
                // their check, as the same time gives the same bytes.
                const ImagePtr image = addImage(images, key, eStorageModeMappedFile);
                // The temporary access lasts until the end of the condition, so the last pixel is
                // read under its lock.
                if (*Image::ReadAccess(image.get()).pixelAt(9, 4) != time) ++wrongPixels;

                std::list<FrameEntryPtr> frames;
                // Another thread may add the tile between the miss and the call; addFrame then
                // gets that one from getOrCreate.
                if (!tiles.get(frameKey(time), &frames)) addFrame(tiles, time);
                if (i % 50 == 0) images.removeAllEntriesForHolder(&holder, false);
                if (i % 97 == 0) tiles.removeEntriesWithHash(frameKey(time).getHash());
                if (i % 300 == 0) images.clearInMemoryPortion();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrongPixels, 0);

    // Removals may still be under way after the threads end, so they are waited for before the
    // final counts.
    images.waitForPendingRemovals();
    tiles.waitForPendingRemovals();
    images.clear();
    tiles.clear();
    EXPECT_EQ(images.getRamBytes() + images.getDiskBytes() + images.api()->getOpenFileCount(), 0u);
    EXPECT_EQ(tiles.getRamBytes() + tiles.getDiskBytes(), 0u);
    EXPECT_EQ(countFilesBelow(temp.path()), 0);
}

}  // namespace
}  // namespace Ombrix::Test
