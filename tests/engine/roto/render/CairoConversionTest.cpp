/*
 * Checks how the coverage in a cairo surface is turned into image pixels of a given depth and
 * channel count, with a colour and an optional opacity applied. Most tests use one-row surfaces
 * with known bytes, so each expected pixel can be worked out by hand; the last one lets cairo
 * draw.
 */
#include <gtest/gtest.h>

#include "RotoTestImages.h"
#include "engine/roto/render/CairoSurface.h"

namespace Ombrix {
namespace {

using namespace Test;

/// A surface of one row whose coverage bytes are `bytes`.
cairo_surface_t* coverageRow(cairo_format_t format, const std::vector<unsigned char>& bytes) {
    cairo_surface_t* surface = cairo_image_surface_create(format, static_cast<int>(bytes.size()), 1);
    // Cairo requires a flush before its pixels are touched directly and a dirty mark afterwards;
    // the writes must stay between the two. The caller owns the returned surface and has to
    // destroy it.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // A8 has one byte per pixel and ARGB32 has four, of which just the first is set here. With a
    // single row, the stride plays no part.
    const int step = format == CAIRO_FORMAT_A8 ? 1 : 4;
    for (std::size_t i = 0; i < bytes.size(); ++i) data[i * step] = bytes[i];
    cairo_surface_mark_dirty(surface);
    return surface;
}

TEST(CairoConversion, CoverageScalesToEachDepth) {
    const double white[3] = {1., 1., 1.};
    const struct {
        ImageBitDepthEnum depth;
        double full;
    } cases[] = {{eImageBitDepthByte, 255.}, {eImageBitDepthShort, 65535.}, {eImageBitDepthFloat, 1.}};
    for (const cairo_format_t format : {CAIRO_FORMAT_A8, CAIRO_FORMAT_ARGB32}) {
        cairo_surface_t* surface = coverageRow(format, {0, 1, 128, 255});
        for (const auto& c : cases) {
            const ImagePtr image = maskImage(RectI(0, 0, 4, 1), 1, c.depth);
            // The final false turns the opacity off, so 0.3 must have no effect: byte 255 gives 1,
            // not 0.3.
            ASSERT_TRUE(convertCairoSurfaceToImage(surface, format == CAIRO_FORMAT_A8 ? 1 : 4, image.get(),
                                                   RectI(0, 0, 4, 1), white, 0.3, false));
            EXPECT_EQ(sampleAt(*image, 0, 0), 0.);
            EXPECT_EQ(sampleAt(*image, 3, 0), 1.) << "255 maps to the maximum";
            // Compared in units of the depth: 128 stays 128 in bytes and becomes 128 * 257 = 32896
            // in shorts.
            EXPECT_NEAR(sampleAt(*image, 2, 0) * c.full, 128. * c.full / 255., 1e-3);
        }
        cairo_surface_destroy(surface);
    }
}

TEST(CairoConversion, ColourGoesToColourChannelsAndCoverageToTheLastOne) {
    const double color[3] = {0.5, 0.25, 2.};
    cairo_surface_t* surface = coverageRow(CAIRO_FORMAT_A8, {255, 102});
    const struct {
        int channels;
        ImageBitDepthEnum depth;
        bool opacity;
        std::vector<double> pixel;  // of the full-coverage pixel
    } cases[] = {
        {1, eImageBitDepthFloat, true, {0.5}},
        {2, eImageBitDepthFloat, false, {0.5, 0.25}},
        {3, eImageBitDepthFloat, true, {0.25, 0.125, 1.}},
        {4, eImageBitDepthFloat, true, {0.25, 0.125, 1., 0.5}},
        {4, eImageBitDepthByte, false, {127. / 255., 63. / 255., 1., 1.}},  // 2 x 255 clamps
    };
    // One channel takes coverage alone, two or three take colour alone, and four take colour
    // followed by coverage. With opacity 0.5 in use, four channels get 0.25, 0.125, 1 and 0.5.
    for (const auto& c : cases) {
        const ImagePtr image = maskImage(RectI(0, 0, 2, 1), c.channels, c.depth);
        ASSERT_TRUE(convertCairoSurfaceToImage(surface, 1, image.get(), RectI(0, 0, 2, 1), color, 0.5, c.opacity));
        for (int ch = 0; ch < c.channels; ++ch) {
            // Bytes are cut, not rounded: 0.5 * 255 = 127.5 is stored as 127, and 0.25 * 255 =
            // 63.75 as 63.
            EXPECT_NEAR(sampleAt(*image, 0, 0, ch), c.pixel[ch], 1e-6) << c.channels << " channels, " << ch;
        }
        // Coverage 102 is 0.4 of full, and the last channel shrinks by that factor. Bytes may be
        // off by one step.
        EXPECT_NEAR(sampleAt(*image, 1, 0, c.channels - 1), c.pixel[c.channels - 1] * 102. / 255.,
                    c.depth == eImageBitDepthByte ? 1. / 255. : 1e-6);
    }
    cairo_surface_destroy(surface);
}

TEST(CairoConversion, RefusesLayoutsItCannotWrite) {
    const double white[3] = {1., 1., 1.};
    cairo_surface_t* surface = coverageRow(CAIRO_FORMAT_A8, {255, 255});
    const ImagePtr half = maskImage(RectI(0, 0, 2, 1), 1, eImageBitDepthHalf);
    EXPECT_FALSE(convertCairoSurfaceToImage(surface, 1, half.get(), RectI(0, 0, 2, 1), white, 1., false));
    const ImagePtr image = maskImage(RectI(0, 0, 2, 1), 1);
    // Two bytes per surface pixel matches neither of the layouts used above, and is refused.
    EXPECT_FALSE(convertCairoSurfaceToImage(surface, 2, image.get(), RectI(0, 0, 2, 1), white, 1., false));
    EXPECT_EQ(coveredArea(*image), 0.);
    cairo_surface_destroy(surface);
}

TEST(CairoConversion, ReadsWhatCairoDrewWithoutAnExplicitFlush) {
    // Drawing may sit in cairo's queue until the surface is flushed; the conversion flushes it.
    CairoImageWrapper wrapper;
    wrapper.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8);
    wrapper.context = cairo_create(wrapper.surface);
    cairo_rectangle(wrapper.context, 2, 2, 4, 4);
    cairo_fill(wrapper.context);
    const double white[3] = {1., 1., 1.};
    const ImagePtr image = maskImage(RectI(0, 0, 8, 8), 1);
    ASSERT_TRUE(convertCairoSurfaceToImage(wrapper.surface, 1, image.get(), RectI(0, 0, 8, 8), white, 1., false));
    // The rectangle lies on whole pixels, so no edge is partly covered and the area is exactly 4 *
    // 4 = 16.
    EXPECT_EQ(coveredArea(*image), 16.);
}

}  // namespace
}  // namespace Ombrix
