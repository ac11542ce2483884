/*
 * Checks how HistogramCPU counts the pixels of an image into bins on a thread of its own. A test
 * builds a small image with imageOf, posts a request with computeHistogram and takes the result
 * through waitForHistogram or fetch. Taking a result also removes it, so a second fetch finds
 * nothing until another request is done. The last two tests look at overlapping requests, unread
 * results and quitAnyComputation, and use the number of bins as a tag that tells which request a
 * result came from.
 */
#include "engine/viewer/HistogramCPU.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <optional>
#include <thread>

#include "engine/image/Image.h"

namespace Ombrix {
namespace {

using namespace std::chrono_literals;
using Floats = std::vector<float>;

// Four pixels wide and two high, 8 in all. It starts away from the origin, so an index that
// forgets to subtract x1 and y1 shows up.
const RectI kBounds(10, 20, 14, 22);

/// Every pixel of `kBounds` has the colour `rgba`, except that the red of pixel i is `reds[i]` when given.
std::shared_ptr<Image> imageOf(const std::array<float, 4>& rgba, const Floats& reds = {}) {
    auto image =
        std::make_shared<Image>(ImagePlaneDesc::getRGBAComponents(), RectD(10, 20, 14, 22), kBounds, 1, 1.,
                                eImageBitDepthFloat, eImagePremultiplicationPremultiplied, eImageFieldingOrderNone);
    auto* samples = reinterpret_cast<float*>(image->data());
    for (std::int64_t pixel = 0; pixel < kBounds.area(); ++pixel) {
        std::copy(rgba.begin(), rgba.end(), samples + pixel * 4);
        if (pixel < static_cast<std::int64_t>(reds.size())) samples[pixel * 4] = reds[pixel];
    }
    return image;
}

struct Produced {
    Floats histogram1, histogram2, histogram3;
    unsigned binsCount = 0, pixelsCount = 0, mipMapLevel = 0;
    int mode = -1;
    double vmin = 0., vmax = 0.;
};

std::optional<Produced> fetch(HistogramCPU& thread) {
    Produced p;
    if (!thread.getMostRecentlyProducedHistogram(&p.histogram1, &p.histogram2, &p.histogram3, &p.binsCount,
                                                 &p.pixelsCount, &p.mode, &p.vmin, &p.vmax, &p.mipMapLevel)) {
        return std::nullopt;
    }
    return p;
}

// Gives up after 20 seconds: the fetch then fails, the expectation records it, and a default
// Produced with mode -1 lets the caller go on rather than read an empty optional.
Produced waitForHistogram(HistogramCPU& thread) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!thread.hasProducedHistogram() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    std::optional<Produced> produced = fetch(thread);
    EXPECT_TRUE(produced.has_value());
    return produced.value_or(Produced{});
}

std::size_t peakOf(const Floats& histogram) {
    return static_cast<std::size_t>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
}

float total(const Floats& histogram) {
    return std::accumulate(histogram.begin(), histogram.end(), 0.f);
}

TEST(Histogram, CountsEachModeOverTheAreaFromVminUpToButNotIncludingVmax) {
    HistogramCPU thread;
    const auto image = imageOf({.25f, .5f, .75f, 1.f});
    thread.computeHistogram(eHistogramModeRGB, image, kBounds, 100, 0., 1., 0);
    const Produced rgb = waitForHistogram(thread);
    EXPECT_EQ(rgb.pixelsCount, 8u);
    EXPECT_EQ(rgb.binsCount, 100u);
    EXPECT_EQ(rgb.mipMapLevel, 1u);
    EXPECT_EQ(rgb.mode, eHistogramModeRGB);
    EXPECT_EQ(peakOf(rgb.histogram1), 25u);
    EXPECT_EQ(peakOf(rgb.histogram2), 50u);
    EXPECT_EQ(peakOf(rgb.histogram3), 75u);

    // A peak of 100 lies past the last bin, 99, and marks the cases that must count nothing: red
    // .25 is above the range -1 to 0, and alpha 1 sits on the excluded vmax. Luminance is .299 *
    // .25 + .587 * .5 + .114 * .75 = .45375, bin 45; green .5 equals vmin, bin 0; blue is .75 / 2
    // * 100 = 37.5, bin 37.
    const struct {
        int mode;
        double vmin, vmax;
        std::size_t peak;
    } cases[] = {{eHistogramModeLuminance, 0., 1., 45},
                 {eHistogramModeGreen, .5, 1.5, 0},
                 {eHistogramModeBlue, 0., 2., 37},
                 {eHistogramModeRed, -1., 0., 100},
                 {eHistogramModeAlpha, 0., 1., 100}};
    for (const auto& c : cases) {
        thread.computeHistogram(c.mode, image, kBounds, 100, c.vmin, c.vmax, 1);
        const Produced one = waitForHistogram(thread);
        ASSERT_EQ(one.histogram1.size(), 100u);
        EXPECT_TRUE(one.histogram2.empty() && one.histogram3.empty());
        if (c.peak == 100) {
            EXPECT_EQ(total(one.histogram1), 0.f) << c.mode;
        } else {
            EXPECT_EQ(peakOf(one.histogram1), c.peak) << c.mode;
        }
    }
}

TEST(Histogram, SkipsWhatCannotBeCounted) {
    HistogramCPU thread;
    // The three odd reds fall on x 10 to 12 of row 20, just the area of the last case. The second
    // case meets the image at x 12 and 13 of row 21, where red is .5.
    const auto image = imageOf({.5f, .5f, .5f, 1.f}, {NAN, INFINITY, -INFINITY});
    const struct {
        int mode;
        RectI area;
        double vmin, vmax;
        bool countsSome;
    } cases[] = {
        {eHistogramModeRed, {0, 0, 3, 2}, 0., 1., false},           // no pixels there
        {eHistogramModeRed, {12, 21, 20, 30}, 0., 1., true},        // only the two inside count
        {eHistogramModeGreen, kBounds, .5, .5, false},              // an empty range
        {eHistogramModeGreen, kBounds, 1., 0., false},              // an inverted one
        {eHistogramModeRed, {10, 20, 13, 21}, -1e30, 1e30, false},  // not a number, and infinities
    };
    for (const auto& c : cases) {
        thread.computeHistogram(c.mode, image, c.area, 20, c.vmin, c.vmax, 0);
        const Produced produced = waitForHistogram(thread);
        EXPECT_EQ(produced.histogram1.size(), 20u);
        EXPECT_EQ(total(produced.histogram1) > 0.f, c.countsSome) << c.area;
    }

    // An unknown mode still yields a result, so a waiting caller is not left hanging, but all
    // three histograms stay empty.
    thread.computeHistogram(9, image, kBounds, 20, 0., 1., 0);
    const Produced unknown = waitForHistogram(thread);
    EXPECT_TRUE(unknown.histogram1.empty() && unknown.histogram2.empty() && unknown.histogram3.empty());
    EXPECT_EQ(unknown.mode, 9);
}

TEST(Histogram, OnlyTheNewestRequestAndTheNewestResultCount) {
    HistogramCPU thread;
    std::vector<unsigned> computed;
    std::mutex mutex;
    // Without a context object the lambda runs directly on the thread that emits the signal, hence
    // the mutex around `computed`.
    QObject::connect(&thread, &HistogramCPU::histogramProduced, [&] {
        if (const auto produced = fetch(thread)) {
            const std::lock_guard lock(mutex);
            computed.push_back(produced->binsCount);
        }
    });

    const auto image = imageOf({.5f, .5f, .5f, 1.f});
    {
        // The thread waits for the lock in its first request while the others arrive.
        const Image::WriteAccess busy(image.get());
        // Request 1 may already be held up at the image's lock; 2 and 3 are then replaced while
        // they wait, which leaves 1 and 4. If the thread picks up its first request only after all
        // four came, 4 alone is computed.
        for (const int bins : {1, 2, 3, 4}) thread.computeHistogram(eHistogramModeRed, image, kBounds, bins, 0., 1., 0);
    }
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (bool done = false; !done && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(1ms)) {
        const std::lock_guard lock(mutex);
        done = !computed.empty() && computed.back() == 4;
    }
    thread.quitAnyComputation();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_THAT(computed, testing::AnyOf(testing::ElementsAre(1, 4), testing::ElementsAre(4)));
    EXPECT_FALSE(thread.hasProducedHistogram());
    EXPECT_FALSE(fetch(thread).has_value());
}

TEST(Histogram, FetchingTheNewestDropsTheOlderOnesAndAQuitComputesNothing) {
    HistogramCPU thread;
    const auto image = imageOf({.5f, .5f, .5f, 1.f});
    thread.computeHistogram(eHistogramModeRed, image, kBounds, 10, 0., 1., 0);
    while (!thread.hasProducedHistogram()) std::this_thread::sleep_for(1ms);
    thread.quitAnyComputation();
    // The quit that follows may or may not come before this request is computed, so either 10 or
    // 20 can be the newest result below. The second quit finds the thread already stopped.
    thread.computeHistogram(eHistogramModeRed, image, kBounds, 20, 0., 1., 0);
    thread.quitAnyComputation();
    thread.quitAnyComputation();
    EXPECT_FALSE(thread.isRunning());

    const std::optional<Produced> newest = fetch(thread);
    ASSERT_TRUE(newest.has_value());
    EXPECT_THAT(newest->binsCount, testing::AnyOf(10u, 20u));
    EXPECT_FALSE(thread.hasProducedHistogram());

    // A quit is not final: the next request starts the thread again.
    thread.computeHistogram(eHistogramModeRed, image, kBounds, 30, 0., 1., 0);
    EXPECT_EQ(waitForHistogram(thread).binsCount, 30u);
}

}  // namespace
}  // namespace Ombrix
