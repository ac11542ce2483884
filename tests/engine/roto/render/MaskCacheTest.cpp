/*
 * Runs mask requests through caches that live in a temporary directory. A request identifies the
 * mask, and a callback supplies the shape when it has to be drawn, so counting callback runs tells
 * a cache hit from a miss. The tests cover repeated, differing, simultaneous, failing and empty
 * requests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RotoTestImages.h"
#include "engine/cache/CacheEntryHolder.h"
#include "engine/image/ImageKey.h"
#include "engine/image/caches/ApplicationCaches.h"
#include "tests/support/TempDir.h"

namespace Ombrix {
namespace {

using namespace Test;

struct Holder : CacheEntryHolder {
    std::string getCacheID() const override { return "Merge1.RotoDrawableItem"; }
};

class MaskCache : public testing::Test {
protected:
    MaskCache() : caches(config()) {}

    ApplicationCaches::Config config() {
        ApplicationCaches::Config c;
        c.location = dir.path();
        c.nodeCacheBytes = 256ull << 20;
        c.diskCacheBytes = 16ull << 20;
        c.viewerCacheBytes = 16ull << 20;
        c.background = true;
        return c;
    }

    // Hash and time are fixed, so two calls with the same arguments ask for the same mask. The
    // request points at the fixture's holder and must not outlive it.
    MaskRequest request(ImageBitDepthEnum depth = eImageBitDepthFloat, double par = 1.) const {
        MaskRequest r;
        r.holder = &holder;
        r.nodeHash = 1234;
        r.time = 7;
        r.plane = ImagePlaneDesc::getAlphaComponents();
        r.bitDepth = depth;
        r.pixelAspectRatio = par;
        return r;
    }

    /// A square from (10, 10) to (50, 50), counting its evaluations.
    std::function<MaskItem()> square() {
        return [this] {
            ++evaluations;
            MaskItem item = closedShape(squarePoints(10, 10, 40));
            item.bbox = RectD(10, 10, 50, 50);
            return item;
        };
    }

    // The order of these members matters: caches is built from the path of dir, and is destroyed
    // before dir is.
    TempDir dir;
    ApplicationCaches caches;
    Holder holder;
    std::shared_mutex lock;
    // Atomic because the callback can run on several threads at once.
    std::atomic<int> evaluations{0};
};

TEST_F(MaskCache, DrawsOnceAndServesTheCachedMaskAfterwards) {
    const ImagePtr first = renderMaskThroughCache(caches, request(), lock, square());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getBounds(), RectI(10, 10, 50, 50));
    EXPECT_EQ(coveredArea(*first), 1600.);
    const ImagePtr second = renderMaskThroughCache(caches, request(), lock, square());
    // The very same image object comes back, not an equal copy.
    EXPECT_EQ(second, first);
    EXPECT_EQ(evaluations, 1);

    // Another level, depth or pixel aspect ratio is another mask.
    MaskRequest half = request();
    half.mipMapLevel = 1;
    // Level 1 halves both axes, taking 10..50 to 5..25.
    EXPECT_EQ(renderMaskThroughCache(caches, half, lock, square())->getBounds(), RectI(5, 5, 25, 25));
    const ImagePtr wide = renderMaskThroughCache(caches, request(eImageBitDepthFloat, 2.), lock, square());
    // A pixel aspect ratio of 2 halves x alone: 20 * 40 = 800 pixels are covered.
    EXPECT_EQ(wide->getBounds(), RectI(5, 10, 25, 50));
    EXPECT_EQ(coveredArea(*wide), 800.);
    EXPECT_EQ(evaluations, 3);
}

TEST_F(MaskCache, ThreadsThatMissTogetherGetOneCompleteMask) {
    std::vector<ImagePtr> results(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // its own element, so the vector needs no lock.
        threads.emplace_back([&, i] { results[i] = renderMaskThroughCache(caches, request(), lock, square()); });
    }
    for (std::thread& t : threads) t.join();
    for (const ImagePtr& image : results) {
        ASSERT_TRUE(image);
        EXPECT_EQ(coveredArea(*image), 1600.);
        // All threads must end up with one shared image; how often the shape was evaluated is left
        // open.
        EXPECT_EQ(image, results.front());
    }
}

TEST_F(MaskCache, AFailedDrawingFailsAndLeavesNoEntry) {
    const struct {
        const char* what;
        ImageBitDepthEnum depth;
        RectD box;
    } cases[] = {
        {"half floats", eImageBitDepthHalf, RectD(10, 10, 50, 50)},
        {"a surface wider than cairo draws", eImageBitDepthByte, RectD(0, 0, 40000, 2)},
        {"infinite bounds", eImageBitDepthFloat, RectD(0, 0, INFINITY, 10)},
    };
    // Cairo limits an image surface to 32767 pixels a side, which a width of 40000 exceeds.
    for (const auto& c : cases) {
        const auto evaluate = [&] {
            ++evaluations;
            MaskItem item = closedShape(squarePoints(10, 10, 40));
            item.bbox = c.box;
            return item;
        };
        evaluations = 0;
        // Each case is requested twice. If the first failure left an entry behind, the second call
        // could find it and the count would stay at 1.
        EXPECT_THROW(renderMaskThroughCache(caches, request(c.depth), lock, evaluate), std::runtime_error) << c.what;
        EXPECT_THROW(renderMaskThroughCache(caches, request(c.depth), lock, evaluate), std::runtime_error) << c.what;
        EXPECT_EQ(evaluations, 2) << c.what << ": the failed mask must not be found again";
    }
    try {
        renderMaskThroughCache(caches, request(eImageBitDepthHalf), lock, square());
        FAIL();
    } catch (const std::runtime_error& e) {
        // The error text has to mention the depth, so that the cause can be told from the message.
        EXPECT_NE(std::string(e.what()).find("depth"), std::string::npos) << e.what();
    }
}

TEST_F(MaskCache, AnEmptyBoxIsAnEmptyMask) {
    const auto nothing = [this] {
        ++evaluations;
        return closedShape({});
    };
    const ImagePtr image = renderMaskThroughCache(caches, request(), lock, nothing);
    ASSERT_TRUE(image);
    // A shape without points is no failure: the result is a valid image with null bounds.
    EXPECT_TRUE(image->getBounds().isNull());
}

}  // namespace
}  // namespace Ombrix
