/*
 * Checks how the viewer reads a colour under a point or a rectangle, and which kept mip level it
 * reads from. Small images are filled with values computed from their pixel coordinates, so that a
 * picked number tells which pixels were read. Positions are canonical, so pixel aspect and mip
 * level have to be divided out before a column or row is found. Conversion depends on the tables
 * handed to the pick; empty tables leave the stored values as they are.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/color/Lut.h"
#include "engine/image/Image.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/viewer/ViewerPicking.h"

namespace Ombrix::Test {
namespace {

/// A 4 × 2 image whose pixel (x, y) holds, per channel c, the value f(x, y, c).
template <typename T>
ImagePtr makeImage(const ImagePlaneDesc& planes, ImageBitDepthEnum depth, double par, unsigned level,
                   const std::function<double(int, int, int)>& f) {
    // The pixel bounds stay 4 × 2 whatever the aspect, while the canonical width is 4 * par: with
    // par 2, 8 units cover the 4 columns. Neither size allows for `level`, so the callers here
    // pass 0.
    const RectI bounds(0, 0, 4, 2);
    auto image = std::make_shared<Image>(planes, RectD(0, 0, 4 * par, 2), bounds, level, par, depth,
                                         eImagePremultiplicationPremultiplied, eImageFieldingOrderNone);
    const Image::WriteAccess access(image.get());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // T has to be the storage type that `depth` names, float or unsigned char here,
            // because the cast checks nothing and a wrong type would write the wrong bytes.
            auto* p = reinterpret_cast<T*>(access.pixelAt(x, y));
            for (int c = 0; c < planes.getNumComponents(); ++c) p[c] = static_cast<T>(f(x, y, c));
        }
    return image;
}

// The sRGB curve in closed form, as a reference independent of the picker's tables. For example
// 128 / 255 becomes about 0.216, and the inverse below takes 0.2 to about 0.485.
double srgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double linearToSrgb(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

TEST(ViewerPicking, ComponentCountsFillTheMissingChannels) {
    const PickerTables none;
    PickedPixel p;
    const auto two = makeImage<float>(ImagePlaneDesc::getXYComponents(), eImageBitDepthFloat, 1, 0,
                                      [](int, int, int c) { return c == 0 ? 0.25 : 0.5; });
    ASSERT_TRUE(pickImagePixel(*two, 1.5, 0.5, none, false, &p));
    // With two components the missing blue and alpha read as 1; a single component, below, is
    // repeated in all four.
    EXPECT_EQ((std::array<float, 4>{p.r, p.g, p.b, p.a}), (std::array<float, 4>{0.25f, 0.5f, 1, 1}));
    const auto one = makeImage<float>(ImagePlaneDesc::getAlphaComponents(), eImageBitDepthFloat, 1, 0,
                                      [](int, int, int) { return 0.75; });
    ASSERT_TRUE(pickImagePixel(*one, 1.5, 0.5, none, false, &p));
    EXPECT_EQ((std::array<float, 4>{p.r, p.g, p.b, p.a}), (std::array<float, 4>{0.75f, 0.75f, 0.75f, 0.75f}));
    EXPECT_FALSE(pickImagePixel(*one, 4.5, 0.5, none, false, &p)) << "outside";
    // -0.5 must round down to column -1. Truncating toward zero would give column 0 and report a
    // colour for a point outside the image.
    EXPECT_FALSE(pickImagePixel(*one, -0.5, 0.5, none, false, &p)) << "left of column 0";
}

TEST(ViewerPicking, TheLinearPreferenceChoosesLinearOrDisplayValues) {
    // An 8-bit sRGB image on an sRGB display: stored values, or their linear equivalents.
    const auto bytes = makeImage<unsigned char>(ImagePlaneDesc::getRGBAComponents(), eImageBitDepthByte, 1, 0,
                                                [](int, int, int c) { return c == 3 ? 255 : 128; });
    PickedPixel p;
    // The linear preference is passed twice, to the choice of tables and to the pick itself, and
    // the two agree in each call.
    ASSERT_TRUE(pickImagePixel(*bytes, 0, 0, pickerTables(eViewerColorSpaceSRGB, eViewerColorSpaceSRGB, false, true),
                               false, &p));
    EXPECT_FLOAT_EQ(p.r, 128 / 255.f);
    ASSERT_TRUE(pickImagePixel(*bytes, 0, 0, pickerTables(eViewerColorSpaceSRGB, eViewerColorSpaceSRGB, true, true),
                               true, &p));
    // The tolerance is there because a table need not match the closed form to the last digit.
    EXPECT_NEAR(p.r, srgbToLinear(128 / 255.), 2e-3);
    EXPECT_FLOAT_EQ(p.a, 1);

    // A linear float image on an sRGB display: encoded for display, or as stored; alpha is never converted.
    const auto floats = makeImage<float>(ImagePlaneDesc::getRGBAComponents(), eImageBitDepthFloat, 1, 0,
                                         [](int, int, int c) { return c == 3 ? 0.5 : 0.2; });
    ASSERT_TRUE(pickImagePixel(*floats, 0, 0,
                               pickerTables(eViewerColorSpaceLinear, eViewerColorSpaceSRGB, false, true), false, &p));
    EXPECT_NEAR(p.r, linearToSrgb(0.2), 2e-3);
    EXPECT_FLOAT_EQ(p.a, 0.5f);
    ASSERT_TRUE(pickImagePixel(*floats, 0, 0,
                               pickerTables(eViewerColorSpaceLinear, eViewerColorSpaceSRGB, true, true), true, &p));
    EXPECT_FLOAT_EQ(p.r, 0.2f);

    // Depth and motion planes are raw data: no tables.
    const PickerTables motion = pickerTables(eViewerColorSpaceLinear, eViewerColorSpaceSRGB, false, false);
    EXPECT_EQ(motion.source, nullptr);
    EXPECT_EQ(motion.display, nullptr);
}

TEST(ViewerPicking, RectanglesAverageTheSamePixelsAsPointsOnAnamorphicImages) {
    // Pixel aspect 2: canonical x in [2i, 2i + 2) is pixel column i.
    const auto image = makeImage<float>(ImagePlaneDesc::getRGBAComponents(), eImageBitDepthFloat, 2, 0,
                                        [](int x, int y, int) { return x + 10 * y; });
    const PickerTables none;
    PickedPixel p;
    // 5 / 2 = 2.5 falls in column 2. Without the division by the aspect, column 5 would lie
    // outside the image.
    ASSERT_TRUE(pickImagePixel(*image, 5, 1.5, none, false, &p));
    EXPECT_FLOAT_EQ(p.r, 12);  // column 2, row 1
    // Columns 1 and 2 of row 0: canonical x from 2 to 6.
    ASSERT_TRUE(pickImageRectMean(*image, RectD(2, 0, 6, 1), none, false, &p));
    // The far edges are exclusive: (1 + 2) / 2 = 1.5, whereas taking in column 3 as well would
    // give 2.
    EXPECT_FLOAT_EQ(p.r, 1.5f);
    PickedPixel reversed;
    // Both pairs of corners are swapped, as when a rectangle is dragged toward the origin, and the
    // mean must not change.
    ASSERT_TRUE(pickImageRectMean(*image, RectD(6, 1, 2, 0), none, false, &reversed));
    EXPECT_FLOAT_EQ(reversed.r, p.r);
    EXPECT_FALSE(pickImageRectMean(*image, RectD(20, 20, 30, 30), none, false, &p)) << "outside the image";
    EXPECT_FALSE(pickImageRectMean(*image, RectD(2, 0, 6, 0), none, false, &p)) << "empty in y";
}

TEST(ViewerPicking, TheClosestKeptImageIsFinerFirst) {
    // The index is the mip level, and a null entry means that no image is kept for it.
    std::vector<ImagePtr> kept(20);
    auto at = [](unsigned level) {
        return std::make_shared<Image>(ImagePlaneDesc::getRGBAComponents(), RectD(0, 0, 1, 1), RectI(0, 0, 1, 1),
                                       level, 1., eImageBitDepthFloat, eImagePremultiplicationPremultiplied,
                                       eImageFieldingOrderNone);
    };
    EXPECT_EQ(imageClosestToLevel(kept, 2), nullptr);
    kept[3] = at(3);
    EXPECT_EQ(imageClosestToLevel(kept, 2), kept[3]);
    kept[0] = at(0);
    // Level 0 wins although level 3 is nearer to 2: a coarser image is used only when no finer one
    // is kept.
    EXPECT_EQ(imageClosestToLevel(kept, 2), kept[0]);
    EXPECT_EQ(imageClosestToLevel(kept, 3), kept[3]);
    // 99 is past the end of the 20 entries, so the request must not be used as an index unchecked.
    EXPECT_EQ(imageClosestToLevel(kept, 99), kept[3]);

    // A level-1 image: canonical (3, 1) is pixel (1, 0), and the colour says it came from level 1.
    auto half = std::make_shared<Image>(ImagePlaneDesc::getAlphaComponents(), RectD(0, 0, 8, 4), RectI(0, 0, 4, 2),
                                        1, 1., eImageBitDepthFloat, eImagePremultiplicationPremultiplied,
                                        eImageFieldingOrderNone);
    {
        // The inner block ends the write access before the pick reads the image.
        const Image::WriteAccess access(half.get());
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 2; ++y) *reinterpret_cast<float*>(access.pixelAt(x, y)) = x + 10.f * y;
    }
    PickedPixel p;
    ASSERT_TRUE(pickImagePixel(*half, 3, 1, PickerTables(), false, &p));
    // At level 1 the position is halved, (3, 1) to (1.5, 0.5), which is pixel (1, 0) with value 1.
    // Unscaled, pixel (3, 1) would give 13.
    EXPECT_FLOAT_EQ(p.r, 1);
    EXPECT_EQ(p.mipMapLevel, 1u);
}

}  // namespace
}  // namespace Ombrix::Test
