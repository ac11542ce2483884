/*
 * Replaces the global allocation functions with ones over malloc and free that count a thread's
 * requests while its flag is up, and checks that finding an existing entry in either cache
 * allocates nothing. The helper zeroes the count, raises the flag around one call and returns the
 * count. The test makes its entries, keys and parameters beforehand, so their allocations stay out
 * of it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tests/engine/cache/CacheFixtures.h"

// Every allocation of the test binary goes through these, which count those of the thread that asks.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

thread_local bool isCounting = false;
thread_local int allocations = 0;

}  // namespace

void* operator new(std::size_t bytes) {
    if (isCounting) ++allocations;
    // malloc(0) may return null, which would look like exhausted memory here, while operator new
    // must return a usable pointer: 0 bytes are asked for as 1.
    if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace Ombrix::Test {
namespace {

/// The allocations that `run` makes on this thread.
template <typename Run>
int allocationsOf(Run run) {
    allocations = 0;
    isCounting = true;
    run();
    isCounting = false;
    return allocations;
}

TEST(CacheLookup, AHitAllocatesNothing) {
    Cache<Image> images(10000, 1.);
    Cache<FrameEntry> frames(1 << 20, 0.);
    frames.setTiled(kTileSize);
    const ImagePtr image = addImage(images, imageKey(1));
    const FrameEntryPtr frame = addFrame(frames, 1);
    const ImageKey key = imageKey(1);
    const ImageParamsPtr params = imageParams(eStorageModeMemory);
    const FrameKey tileKey = frameKey(1);
    const RectI tile(0, 0, 16, 16);
    const auto tileParams = std::make_shared<FrameParams>(tile, eImageBitDepthByte, tile);

    ImagePtr foundImage;
    FrameEntryPtr foundFrame;
    EXPECT_EQ(allocationsOf([&] { EXPECT_TRUE(images.getOrCreate(key, params, nullptr, &foundImage)); }), 0);
    EXPECT_EQ(allocationsOf([&] { EXPECT_TRUE(frames.getOrCreate(tileKey, tileParams, nullptr, &foundFrame)); }), 0);
    EXPECT_EQ(foundImage, image);
    EXPECT_EQ(foundFrame, frame);
}

}  // namespace
}  // namespace Ombrix::Test
