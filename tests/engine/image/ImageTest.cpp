/*
 * Checks the image class itself: its memory layout, locking, growth, filling, pasting,
 * premultiplying and the replacement of NaNs. Most tests use bounds with negative corners and
 * regions that stick out of them, so clipping and coordinate offsets are tested along with the
 * arithmetic. Samples and marks are listed row by row from the bottom, with a slash between the
 * rows of marks. An image may have no pixels in memory, and the operations must then leave both
 * images alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>

#include "tests/engine/image/TestImages.h"

namespace Ombrix::Test {
namespace {

TEST(Image, HoldsItsPixelsRowByRowFromTheBottom) {
    const ImagePtr image = blankImage({-1, -3, 3, -1}, 4, kFloat);
    // Two rows of four 16-byte pixels, followed by one byte of mark per pixel.
    EXPECT_EQ(image->getSize(), 4u * 2 * 16 + 8);
    EXPECT_EQ(image->getRowElements(), 16);
    // One row up and one pixel to the right: (4 + 1) pixels of 16 bytes.
    EXPECT_EQ(image->pixelAt(0, -2) - image->pixelAt(-1, -3), (4 + 1) * 16);
    // The upper bounds are exclusive, so x = 3 and y = -1 already lie outside.
    EXPECT_EQ(image->pixelAt(3, -2), nullptr);
    EXPECT_EQ(image->pixelAt(0, -1), nullptr);
    EXPECT_EQ(blankImage({0, 0, 0, 10}, 4, kFloat)->getSize(), 0u);
    EXPECT_THROW(blankImage(kEverywhere, 4, kFloat), std::bad_alloc);
}

TEST(Image, OperationsOnAnImageWithoutPixelsDoNothing) {
    const RectI bounds(0, 0, 2, 2);
    const ImagePtr empty = blankImage(bounds, 4, kFloat, 0, eStorageModeMappedFile);
    const ImagePtr other = imageOf(bounds, 4, kFloat, {3});
    // The calls below prove nothing unless this image really has no pixels in memory, hence the
    // fatal check.
    ASSERT_EQ(empty->pixelAt(0, 0), nullptr);
    empty->fill(bounds, 1, 1, 1, 1);
    empty->fillBoundsZero();
    empty->premultImage(bounds);
    empty->pasteFrom(*other, bounds);
    empty->applyMaskMix(bounds, nullptr, other.get(), false, false, .5f);
    empty->copyUnProcessedChannels(bounds, kPremult, kPremult, 0, other, true);
    EXPECT_FALSE(empty->checkForNaNs(bounds));
    other->pasteFrom(*empty, bounds);
    empty->downscaleMipMap({}, bounds, 0, 1, true, other.get());
    empty->upscaleMipMap(bounds, 1, 0, other.get());
    EXPECT_EQ(samplesOf(other), Samples(16, 3));
}

TEST(Image, DescribesDepthsAndLevels) {
    EXPECT_EQ(Image::getFormatString(ImagePlaneDesc::getRGBAComponents(), kFloat), "Color.RGBA32f");
    EXPECT_EQ(Image::getDepthString(eImageBitDepthNone), "");
    EXPECT_TRUE(Image::isBitDepthConversionLossy(kShort, kByte));
    EXPECT_FALSE(Image::isBitDepthConversionLossy(kShort, eImageBitDepthHalf));
    EXPECT_EQ(Image::getScaleFromMipMapLevel(3), .125);
    // The level is -log2 of the scale, rounded to nearest: .75 gives .415 and so 0, while .7 gives
    // .515 and so 1. Scales above 1 are held at level 0.
    for (const auto& [scale, level] : {std::pair{1., 0u}, {.75, 0u}, {.7, 1u}, {.25, 2u}, {4., 0u}}) {
        EXPECT_EQ(Image::getLevelFromScale(scale), level) << scale;
    }
    const auto params = Image::makeParams({-.5, -.5, 1920, 1080}, 2., 1, false, {}, kByte, kPremult, {});
    // Level 1 halves both axes and the pixel aspect of 2 halves x again: 1920 / 4 = 480 and 1080 /
    // 2 = 540. The corner at -.5 rounds outwards to -1.
    EXPECT_EQ(params->getBounds(), RectI(-1, -1, 480, 540));
}

TEST(Image, TheWriterMayReadAndOthersWait) {
    const ImagePtr image = imageOf({0, 0, 1, 1}, 1, kFloat, {0});
    // Declared outside the block because a future from std::async waits in its destructor.
    // Destroyed while the write lock was held, it would wait for a reader that cannot go on.
    std::future<Samples> reader;
    {
        const Image::WriteAccess write(image.get());
        reader = std::async(std::launch::async, [&] {
            // The two locks taken by one thread show that read access can be nested.
            const Image::ReadAccess read(image.get()), again(image.get());
            return samplesOf(image);
        });
        // Reading the bounds from another thread must not wait for the writer.
        EXPECT_EQ(std::async(std::launch::async, [&] { return image->getBounds(); }).get(), RectI(0, 0, 1, 1));
        // The timeout shows that the reader is still blocked while the writer holds the image.
        EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
        // The thread that writes can also take read access without blocking itself.
        const Image::ReadAccess read(image.get());
        image->fill(kEverywhere, 0, 0, 0, 7);
    }
    // Must come after the block, which releases the write lock. The 7 proves that the reader ran
    // after the fill; an early read would have given 0.
    EXPECT_EQ(reader.get(), Samples{7});
}

TEST(Image, GrowsKeepingItsPixelsAndMarks) {
    const ImagePtr image = imageOf({0, 0, 2, 1}, 1, kShort, {5, 6});
    image->markForRendered({0, 0, 1, 1});
    ImagePtr copy;
    // The requested bounds already lie inside the image, so nothing is done and the result is
    // false.
    EXPECT_FALSE(image->ensureBounds({1, 0, 2, 1}));
    EXPECT_FALSE(image->copyAndResizeIfNeeded({1, 0, 2, 1}, true, true, &copy));

    ASSERT_TRUE(image->copyAndResizeIfNeeded({3, 0, 4, 1}, true, false, &copy));
    // The copy spans the union of old and requested bounds, x = 0 to 3, so the gap at x = 2 is
    // included and zeroed.
    EXPECT_EQ(samplesOf(copy), (Samples{5, 6, 0, 0}));
    EXPECT_EQ(marksOf(copy), "1000");

    ASSERT_TRUE(image->ensureBounds({-1, -1, 3, 2}, true, true));
    EXPECT_EQ(samplesOf(image), (Samples{0, 0, 0, 0, 0, 5, 6, 0, 0, 0, 0, 0}));
    // The new border is marked by request. In the middle row the old cells keep their marks, 1 at
    // x = 0 and 0 at x = 1.
    EXPECT_EQ(marksOf(image), "1111/1101/1111");
    EXPECT_EQ(image->getSize(), 12u * 3);

    // A failed growth must leave bounds and pixels as they were, which the next two checks
    // confirm.
    EXPECT_THROW(image->ensureBounds(kEverywhere), std::bad_alloc);
    EXPECT_EQ(image->getParams()->getBounds(), RectI(-1, -1, 3, 2));
    EXPECT_EQ(samplesAt(image, 1, 0), Samples{6});
}

TEST(Image, FillTruncatesClampsAndClips) {
    // Fill truncates where the format conversion rounds: .5 * 255 = 127.5 gives 127. Integer
    // depths clamp 2 and -1, float depths keep them. A one-channel image takes the alpha argument.
    const struct {
        ImageBitDepthEnum depth;
        Samples pixel;
    } cases[] = {{kByte, {127}},
                 {kByte, {255, 0}},
                 {kShort, {65535, 0, 16383}},
                 {kByte, {255, 0, 63, 127}},
                 {kFloat, {2, -1, .25, .5}},
                 {kHalf, {.5}},
                 {kHalf, {2, -1, .25, .5}}};
    for (const auto& c : cases) {
        const ImagePtr image = imageOf({-2, -2, 1, 1}, c.pixel.size(), c.depth, {9});
        image->fill({-1, -1, 5, 5}, 2, -1, .25, .5);
        image->fillZero({0, 0, 5, 5});
        forEachPixel(image->getBounds(), [&](int x, int y) {
            const Samples untouched(c.pixel.size(), 9), zero(c.pixel.size(), 0);
            // The row and column at -2 lie outside both calls, and (0, 0) is the only pixel the
            // zero fill reaches.
            EXPECT_EQ(samplesAt(image, x, y), x < -1 || y < -1 ? untouched : x == 0 && y == 0 ? zero : c.pixel);
        });
    }
}

TEST(Image, PasteCopiesTheOverlapWithItsMarksAndConvertsOtherFormats) {
    const ImagePtr src = imageOf({-1, 0, 2, 1}, 1, kByte, {51, 102, 255});
    src->markForRendered({1, 0, 2, 1});
    const ImagePtr same = imageOf({0, 0, 3, 2}, 1, kByte, {9});
    same->pasteFrom(*src, kEverywhere);
    // Only x = 0 and x = 1 are shared, so the source's 51 at x = -1 is dropped and the remaining
    // pixels keep their 9.
    EXPECT_EQ(samplesOf(same), (Samples{102, 255, 9, 9, 9, 9}));
    EXPECT_EQ(marksOf(same), "010/000");

    const ImagePtr other = imageOf({1, 0, 3, 1}, 2, kShort, {9});
    other->pasteFrom(*src, kEverywhere, false);
    // The single byte channel is copied to both channels and widened, 255 to 65535. The false
    // argument keeps the mark at x = 1 from being copied.
    EXPECT_EQ(samplesOf(other), (Samples{65535, 65535, 9, 9}));
    EXPECT_EQ(marksOf(other), "00");
}

TEST(Image, PremultipliesAndUnpremultiplies) {
    // Integer results truncate and clamp: with alpha 85, a third of 255, 200 becomes 66 and,
    // divided, 600 is held at 255. Unpremultiplying leaves the colour alone when alpha is 0, and a
    // three-channel pixel has no alpha, so neither call changes it.
    const struct {
        ImageBitDepthEnum depth;
        Samples pixel, premultiplied, unpremultiplied;
    } cases[] = {
        {kFloat, {.5, 2, -1, .5}, {.25, 1, -.5, .5}, {1, 4, -2, .5}},
        {kFloat, {1, 2, 3, 0}, {0, 0, 0, 0}, {1, 2, 3, 0}},
        {kByte, {200, 100, 50, 255}, {200, 100, 50, 255}, {200, 100, 50, 255}},
        {kByte, {200, 11, 0, 85}, {66, 3, 0, 85}, {255, 33, 0, 85}},
        {kShort, {65535, 1001, 0, 13107}, {13107, 200, 0, 13107}, {65535, 5005, 0, 13107}},
        {kFloat, {1, 2, .5}, {1, 2, .5}, {1, 2, .5}},
    };
    for (const auto& c : cases) {
        // Three equal pixels, of which the first is premultiplied, the last unpremultiplied and
        // the middle one lies in neither region.
        const ImagePtr image = imageOf({-1, 0, 2, 1}, c.pixel.size(), c.depth, c.pixel);
        image->premultImage({-9, -9, 0, 9});
        image->unpremultImage({1, -9, 9, 9});
        EXPECT_EQ(samplesAt(image, -1, 0), c.premultiplied);
        EXPECT_EQ(samplesAt(image, 0, 0), c.pixel);
        EXPECT_EQ(samplesAt(image, 1, 0), c.unpremultiplied);
    }
}

TEST(Image, ReplacesNaNsButNotInfinities) {
    const ImagePtr image = imageOf({0, 0, 3, 1}, 2, kFloat, {INFINITY, 2, -NAN, NAN, 3, 4});
    // The region holds only the first pixel, whose infinity does not count as a NaN.
    EXPECT_FALSE(image->checkForNaNs({-5, 0, 1, 5}));
    EXPECT_TRUE(image->checkForNaNs(kEverywhere));
    // Each NaN, whatever its sign, is replaced by 1.
    EXPECT_EQ(samplesOf(image), (Samples{INFINITY, 2, 1, 1, 3, 4}));

    // Half floats: infinity, 2, a negative and a signalling NaN, 3 and 4.
    const ImagePtr half = blankImage({0, 0, 3, 1}, 2, eImageBitDepthHalf);
    const std::uint16_t samples[] = {0x7c00, 0x4000, 0xfe00, 0x7c01, 0x4200, 0x4400};
    std::memcpy(half->data(), samples, sizeof samples);
    EXPECT_FALSE(half->checkForNaNs({-5, 0, 1, 5}));
    EXPECT_TRUE(half->checkForNaNs(kEverywhere));
    const auto* replaced = reinterpret_cast<const std::uint16_t*>(half->data());
    // Compared as raw bits, where 0x3c00 is 1, the same replacement value as for floats.
    EXPECT_EQ(std::vector<std::uint16_t>(replaced, replaced + 6),
              (std::vector<std::uint16_t>{0x7c00, 0x4000, 0x3c00, 0x3c00, 0x4200, 0x4400}));
}

}  // namespace
}  // namespace Ombrix::Test
