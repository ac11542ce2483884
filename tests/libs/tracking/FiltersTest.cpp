/*
 * Pins down the numeric behaviour of the image filters and of the array type they work on. Images
 * are made from a width, a height and a function of (x, y) but read back as (row, column,
 * channel), so the indices swap between making and checking. Gaussian kernels are either computed
 * first and handed to the one-dimensional convolutions, or used inside the blur and derivative
 * calls. Expected values come from closed forms on ramps and constants, from a direct sum written
 * out in the test, or from hand arithmetic.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "libs/tracking/image/Filters.h"
#include "tests/libs/tracking/SyntheticImages.h"

namespace Ombrix::Test {
namespace {

using tracking::Array3D;

std::vector<double> Values(const Eigen::VectorXd& v) {
    return {v.data(), v.data() + v.size()};
}

TEST(Array3D, MovingHandsTheBlockOverAndLeavesAnEmptyArray) {
    Array3D<float> source(2, 3, 1);
    source.Fill(4);
    const float* block = source.Data();
    Array3D<float> moved(std::move(source));
    // Comparing addresses shows that the allocation itself was handed over; equal contents alone
    // could also come from a copy.
    EXPECT_EQ(moved.Data(), block);
    EXPECT_TRUE(source.IsEmpty());
    // Reshaped to its former shape, the emptied array gets a block of its own.
    source.Reshape(2, 3, 1);
    ASSERT_NE(source.Data(), nullptr);
    EXPECT_NE(source.Data(), block);
    source.Fill(1);
    // Still 4 after the source was filled with 1, which would fail if both arrays shared a block.
    EXPECT_EQ(moved(1, 2), 4);

    Array3D<float> assigned(5, 5, 1);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Data(), block);
    EXPECT_EQ(assigned.Width(), 3);
    EXPECT_TRUE(moved.IsEmpty());
}

TEST(GaussianKernel, IsTruncatedAtAFixedDensityAndNormalised) {
    Eigen::VectorXd kernel, derivative;
    tracking::ComputeGaussianKernel(1.0, &kernel, &derivative);
    using testing::DoubleNear;
    EXPECT_THAT(Values(kernel),
                testing::ElementsAre(DoubleNear(0.004433, 1e-6), DoubleNear(0.054006, 1e-6), DoubleNear(0.242036, 1e-6),
                                     DoubleNear(0.399050, 1e-6), DoubleNear(0.242036, 1e-6), DoubleNear(0.054006, 1e-6),
                                     DoubleNear(0.004433, 1e-6)));
    // Positive on the left and negative on the right: convolution flips the kernel, so the
    // positive half weighs the pixels to the right and a rising ramp gives a positive gradient.
    EXPECT_THAT(Values(derivative),
                testing::ElementsAre(DoubleNear(0.013354, 1e-6), DoubleNear(0.108455, 1e-6), DoubleNear(0.243030, 1e-6),
                                     DoubleNear(0, 1e-12), DoubleNear(-0.243030, 1e-6), DoubleNear(-0.108455, 1e-6),
                                     DoubleNear(-0.013354, 1e-6)));

    // Pairs of sigma and expected length. The lengths are odd so that width / 2 is the centre, for
    // instance index 2 of 5 at sigma 0.7.
    const std::pair<double, int> widths[] = {{0.25, 3}, {0.5, 3}, {0.7, 5}, {0.9, 7}, {1.5, 9},
                                             {2, 11},   {3, 17},  {5, 25},  {10, 43}, {50, 119}};
    for (const auto& [sigma, width] : widths) {
        tracking::ComputeGaussianKernel(sigma, &kernel, &derivative);
        EXPECT_EQ(kernel.size(), width) << sigma;
        EXPECT_NEAR(kernel.sum(), 1, 1e-12) << sigma;
        double slope = 0;
        // The kernel's response to a ramp of slope 1. For the coefficients 0.5, 0, -0.5 it is
        // -((-1) * 0.5 + 1 * (-0.5)) = 1; another sum would scale all gradients.
        for (int i = 0; i < width; ++i) slope -= (i - width / 2) * derivative[i];
        EXPECT_NEAR(slope, 1, 1e-12) << sigma;
    }
}

TEST(GaussianKernel, SigmasTooSmallOrWithoutWidthMeanNoBlur) {
    for (const double sigma : {0.2, 0.1, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 150.0}) {
        Eigen::VectorXd kernel, derivative;
        tracking::ComputeGaussianKernel(sigma, &kernel, &derivative);
        EXPECT_THAT(Values(kernel), testing::ElementsAre(0, 1, 0)) << sigma;
        EXPECT_THAT(Values(derivative), testing::ElementsAre(0.5, 0, -0.5)) << sigma;
    }
    // No blur still gives the gradient of a ramp, and keeps the image.
    const Array3D<float> ramp = MakeImage(8, 5, [](double x, double y) { return 2 * x + y; });
    Array3D<float> out;
    tracking::BlurredImageAndDerivativesChannels(ramp, 0.0, &out);
    // Row 2, column 3 is x = 3, y = 2, so the value is 2 * 3 + 2 = 8, followed by the x slope 2
    // and the y slope 1.
    EXPECT_EQ(out(2, 3, 0), 8);
    EXPECT_EQ(out(2, 3, 1), 2);
    EXPECT_EQ(out(2, 3, 2), 1);
}

TEST(Convolution, KeepsRampsAndConstantsAwayFromTheBorders) {
    const int h = 3;  // the half-width at sigma 0.9 and 1
    const Array3D<float> ramp = MakeImage(20, 15, [](double x, double) { return x; });
    Array3D<float> gx, gy;
    tracking::ImageDerivatives(ramp, 1.0, &gx, &gy);
    // Staying h cells from the edges keeps the 7 coefficients inside the image; closer in, the
    // missing pixels count as zero and bend the ramp.
    for (int y = h; y < 15 - h; ++y) {
        for (int x = h; x < 20 - h; ++x) {
            EXPECT_NEAR(gx(y, x), 1, 1e-5);
            EXPECT_NEAR(gy(y, x), 0, 1e-6);
        }
    }

    const Array3D<float> constant = MakeImage(12, 10, [](double, double) { return 5; });
    Array3D<float> blurred;
    tracking::ConvolveGaussian(constant, 0.9, &blurred);
    EXPECT_NEAR(blurred(5, 6), 5, 1e-5);
    // Row 0 and column 11 are border cells. The weight that falls outside is not shared out among
    // the pixels inside, so the result drops below 5.
    EXPECT_LT(blurred(0, 6), 4.9);
    EXPECT_LT(blurred(5, 11), 4.9);

    // Only channel 0 is read, and a three-channel result keeps the layout whatever the input's depth.
    Array3D<float> colour(10, 12, 3);
    for (int y = 0; y < 10; ++y) {
        // Channels 1 and 2 hold values far from 5, so reading them would show in the blurred
        // result.
        for (int x = 0; x < 12; ++x) colour(y, x, 0) = 5, colour(y, x, 1) = 100, colour(y, x, 2) = -7;
    }
    Array3D<float> three;
    tracking::BlurredImageAndDerivativesChannels(colour, 0.9, &three);
    EXPECT_EQ(three.Depth(), 3);
    EXPECT_NEAR(three(5, 6, 0), 5, 1e-5);
    EXPECT_NEAR(three(5, 6, 1), 0, 1e-6);

    // A plane of an output that already has the shape: the other channels are left alone.
    Eigen::VectorXd kernel, derivative;
    tracking::ComputeGaussianKernel(0.9, &kernel, &derivative);
    const float* block = three.Data();
    // The last argument picks the output channel. Channel 2 held the y gradient, near 0, and now
    // gets 5 because the kernel sums to 1.
    tracking::ConvolveHorizontal(colour, kernel, &three, 2);
    EXPECT_EQ(three.Data(), block);
    EXPECT_NEAR(three(5, 6, 2), 5, 1e-5);
    EXPECT_NEAR(three(5, 6, 0), 5, 1e-5);
    EXPECT_NEAR(three(5, 6, 1), 0, 1e-6);
}

TEST(Convolution, EveryWidthGivesTheDirectSumBordersIncluded) {
    // Kernels up to wider than the image, so that some rows have no interior at all.
    const Array3D<float> image = MakeImage(37, 23, Texture);
    // With 23 rows, half 11 (23 coefficients) leaves a single row whose window fits and half 12
    // leaves none; half 20 gives 41 coefficients, more than the 37 columns as well.
    for (const int half : {0, 1, 2, 3, 7, 8, 11, 12, 20}) {
        Eigen::VectorXd kernel(2 * half + 1);
        // The coefficients are not symmetric, so a convolution that did not flip the kernel would
        // give different sums.
        for (int i = 0; i < kernel.size(); ++i) kernel[i] = 0.1 * (i + 1) - 0.03 * i * i;
        Array3D<float> horizontal, vertical;
        tracking::ConvolveHorizontal(image, kernel, &horizontal);
        tracking::ConvolveVertical(image, kernel, &vertical);
        for (int y = 0; y < 23; ++y) {
            for (int x = 0; x < 37; ++x) {
                double h = 0, v = 0;
                for (int k = -half; k <= half; ++k) {
                    // The index half - k does the flip: with half = 1, the right neighbour (k = 1)
                    // gets kernel[0]. Pixels outside the image are skipped, which equals reading
                    // them as zero.
                    if (x + k >= 0 && x + k < 37) h += kernel[half - k] * double(image(y, x + k));
                    if (y + k >= 0 && y + k < 23) v += kernel[half - k] * double(image(y + k, x));
                }
                ASSERT_FLOAT_EQ(horizontal(y, x), float(h)) << half << " " << x << " " << y;
                ASSERT_FLOAT_EQ(vertical(y, x), float(v)) << half << " " << x << " " << y;
            }
        }
    }
}

TEST(BoxFilter, SumsTheWindowInsideTheImage) {
    const Array3D<float> ones = MakeImage(6, 5, [](double, double) { return 1; });
    Array3D<float> out;
    tracking::BoxFilter(ones, 3, &out);
    // On ones the sum counts the window cells inside the image: 3 * 3 in the interior, 2 * 3 on an
    // edge, 2 * 2 in a corner.
    EXPECT_EQ(out(2, 2), 9);
    EXPECT_EQ(out(0, 2), 6);
    EXPECT_EQ(out(2, 5), 6);
    EXPECT_EQ(out(0, 0), 4);
    EXPECT_EQ(out(4, 5), 4);
    // A window wider than the image sums each line whole, and nothing beyond it.
    const Array3D<float> rows = MakeImage(2, 3, [](double x, double y) { return 1 + x + 10 * y; });
    tracking::BoxFilterHorizontal(rows, 7, &out);
    for (int y = 0; y < 3; ++y) {
        // Row y holds 1 + 10y and 2 + 10y, so both columns get their sum, for instance 43 in row
        // 2.
        for (int x = 0; x < 2; ++x) EXPECT_EQ(out(y, x), 3 + 20 * y) << x << " " << y;
    }
    const Array3D<float> texture = MakeImage(6, 5, Texture);
    // A window of 2 reaches no neighbour, so like a window of 1 it must return the image exactly.
    for (const int window : {1, 2}) {
        tracking::BoxFilter(texture, window, &out);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 6; ++x) EXPECT_EQ(out(y, x), texture(y, x)) << window;
        }
    }
}

TEST(LaplaceFilter, SharpensTheInteriorOnly) {
    std::vector<unsigned char> flat(5 * 4, 90), out(5 * 4, 7);
    tracking::LaplaceFilter(flat.data(), out.data(), 5, 4, 256);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool border = x == 0 || y == 0 || x == 4 || y == 3;
            // On a flat area the neighbours cancel the centre and leave the offset 128, which
            // strength 256 puts in place of the pixel. Border bytes keep the 7 they held before.
            EXPECT_EQ(out[y * 5 + x], border ? 7 : 128) << x << " " << y;
        }
    }
    std::vector<unsigned char> spot(3 * 3, 10), sharpened(9, 0);
    spot[4] = 200;
    tracking::LaplaceFilter(spot.data(), sharpened.data(), 3, 3, 0);
    EXPECT_EQ(sharpened[4], 200);
    tracking::LaplaceFilter(spot.data(), sharpened.data(), 3, 3, 64);
    // L = 128 + 80 - 1600, d = (192 * 200 + 64 * L) / 256 = -198, clamped.
    EXPECT_EQ(sharpened[4], 0);
    std::vector<unsigned char> small(2 * 5, 50), untouched(2 * 5, 3);
    // Two rows leave no pixel with neighbours on all sides, so nothing is written.
    tracking::LaplaceFilter(small.data(), untouched.data(), 5, 2, 256);
    EXPECT_THAT(untouched, testing::Each(3));
}

}  // namespace
}  // namespace Ombrix::Test
