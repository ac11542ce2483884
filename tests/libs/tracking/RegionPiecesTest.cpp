/*
 * Tests the parts of region tracking one at a time: the stopping rule, the warp regularisation,
 * the whole-pixel search, the quad helpers, the correlation score and the pixel residuals. Most
 * tests map the same 10 x 10 quad by a translation whose two parameters are the shift in x and y.
 * Targets are made by moving or scaling the reference texture by known amounts, so the expected
 * offsets, scores and residuals follow from the construction. The correlation and residual tests
 * share a fixture that prepares blurred images with gradients and builds a cost functor on
 * request.
 */
#include <gtest/gtest.h>

#include <ceres/ceres.h>

#include <cmath>
#include <limits>

#include "libs/tracking/image/Filters.h"
#include "libs/tracking/region/MotionModels.h"
#include "libs/tracking/region/PatternSearch.h"
#include "libs/tracking/region/PixelDifferenceCost.h"
#include "libs/tracking/region/WarpRegularization.h"
#include "tests/libs/tracking/SyntheticImages.h"

namespace Ombrix::Test {
namespace {

using tracking::Array3D;
using tracking::TrackRegionOptions;

// Corners in order around the quad: (10, 10), (20, 10), (20, 20), (10, 20). The centre is (15,
// 15).
const double kX[4] = {10, 20, 20, 10}, kY[4] = {10, 10, 20, 20};

ceres::IterationSummary Step(bool successful) {
    ceres::IterationSummary summary;
    summary.step_is_successful = successful;
    return summary;
}

TEST(TerminationCheck, StopsOnSettledCornersAndAbortsOnLeavingTheImage) {
    // 40 rows by 30 columns, so x must stay below 30 and y below 40.
    const Array3D<float> image(40, 30, 1);
    TrackRegionOptions options;
    options.cornerShiftTolerance = 0.01;
    tracking::TranslationWarp warp(kX, kY, kX, kY);
    tracking::TerminationCheckingCallback<tracking::TranslationWarp> check(options, image, warp, kX, kY);

    warp.parameters[0] = 100;  // outside, but the step was rejected
    EXPECT_EQ(check(Step(false)), ceres::SOLVER_CONTINUE);
    warp.parameters[0] = 1;
    // The first accepted step has no earlier corners to compare with, so it can only be recorded.
    EXPECT_EQ(check(Step(true)), ceres::SOLVER_CONTINUE);
    warp.parameters[0] = 1.01;  // moved exactly the tolerance
    EXPECT_EQ(check(Step(true)), ceres::SOLVER_CONTINUE);
    warp.parameters[0] = 10;  // the far corners at x = 30, the width
    EXPECT_EQ(check(Step(true)), ceres::SOLVER_ABORT);
    // The aborted step did not replace the recorded corners: 20 + 1.01 is still there, and the
    // next shift is measured from it.
    EXPECT_EQ(check.recordedX[1], 21.01);
    warp.parameters[0] = 1.015;
    // From 1.01 to 1.015 the corners move 0.005, less than the tolerance of 0.01.
    EXPECT_EQ(check(Step(true)), ceres::SOLVER_TERMINATE_SUCCESSFULLY);
    warp.parameters[1] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(check(Step(true)), ceres::SOLVER_ABORT);

    // Set after the callback was built, which relies on the callback reading these same options
    // and not a copy of them.
    options.cornerShiftTolerance = 0;
    warp.parameters[0] = -10, warp.parameters[1] = -10;  // corners at 0: inside
    EXPECT_EQ(check(Step(true)), ceres::SOLVER_CONTINUE);
    // The corners have not moved at all since the last call, yet a tolerance of 0 must not end the
    // solve.
    EXPECT_EQ(check(Step(true)), ceres::SOLVER_CONTINUE);
}

TEST(WarpRegularization, PenalisesOnlyDepartureFromATranslationOntoTheGuess) {
    TrackRegionOptions options;
    options.regularisationWeight = 2;
    // The guess is the reference quad moved by (3, -2), with its centroid at (18, 13) instead of
    // (15, 15).
    const double guessX[4] = {13, 23, 23, 13}, guessY[4] = {8, 8, 18, 18};
    double residuals[8];

    // Under a translation every residual is w times the shift from the reference onto the guess centroid.
    const tracking::TranslationWarp translation(kX, kY, kX, kY);
    const tracking::WarpRegularizingCostFunctor<tracking::TranslationWarp> fixed(options, kX, kY, guessX, guessY,
                                                                                 translation);
    // The parameters are arbitrary, as a translation keeps the quad's shape and so cannot change
    // the penalty.
    const double anywhere[2] = {7, -4};
    fixed(anywhere, residuals);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(residuals[2 * i], 2 * 3);
        EXPECT_DOUBLE_EQ(residuals[2 * i + 1], 2 * -2);
    }

    const tracking::AffineWarp affine(kX, kY, guessX, guessY);
    const tracking::WarpRegularizingCostFunctor<tracking::AffineWarp> cost(options, kX, kY, guessX, guessY, affine);
    cost(affine.parameters, residuals);
    // The warp from reference to guess is a pure shift, so x residuals are 2 * 3 = 6 and y
    // residuals 2 * -2 = -4. The sign tells which of the two is being checked.
    for (const double r : residuals) EXPECT_NEAR(r, 2 * (r > 0 ? 3 : -2), 1e-12);
    // Scaling about the centre by 1.1 adds w * 0.1 * (corner - centre).
    const double scaled[6] = {affine.parameters[0], affine.parameters[1], 1.1, 0, 0, 1.1};
    cost(scaled, residuals);
    // The first corner lies 5 left of the centre, giving 2 * (3 - 0.5) = 5.
    EXPECT_NEAR(residuals[0], 2 * (3 + 0.1 * -5), 1e-12);
    // Index 5 is the y residual of the third corner, which lies 5 below the centre: 2 * (-2 + 0.5)
    // = -3.
    EXPECT_NEAR(residuals[5], 2 * (-2 + 0.1 * 5), 1e-12);
}

TEST(ExhaustiveTranslationSearch, MovesTheGuessToTheBestWholePixelOffset) {
    const Array3D<float> reference = MakeImage(40, 40, Texture);
    Array3D<float> blurred;
    tracking::BlurredImageAndDerivativesChannels(reference, 0.9, &blurred);
    // The target holds the blurred reference moved by (4, -3): the best offset matches exactly.
    const Array3D<float> target = MakeImage(40, 40, [&](double x, double y) {
        // Reading the source at (x - 4, y + 3) moves the picture by (+4, -3). The bounds test
        // keeps the lookup inside the blurred image and fills the uncovered rim with 0.
        return x - 4 >= 0 && x - 4 < 40 && y + 3 < 40 ? blurred(int(y + 3), int(x - 4), 0) : 0.0;
    });
    // Four corners and, as the fifth point, the centre. The search shifts all five together.
    double x2[5] = {10, 20, 20, 10, 15}, y2[5] = {10, 10, 20, 20, 15};
    for (const bool normalise : {false, true}) {
        double x[5], y[5];
        // The search moves the points in place, so every run needs a fresh copy of the guess.
        std::copy(x2, x2 + 5, x), std::copy(y2, y2 + 5, y);
        ASSERT_TRUE(tracking::ExhaustiveTranslationSearch<tracking::TranslationWarp>(blurred, nullptr, target, 1,
                                                                                     normalise, kX, kY, x, y));
        // The centre goes from (15, 15) to (19, 12), and the third corner's x from 20 to 24.
        EXPECT_EQ(x[4], 19);
        EXPECT_EQ(y[4], 12);
        EXPECT_EQ(x[2], 24);
    }

    // A target no taller than the box has no position to try; one row taller, only the first row.
    const Array3D<float> exact = MakeImage(40, 10, Texture), oneMore = MakeImage(40, 11, Texture);
    double x[5], y[5];
    std::copy(x2, x2 + 5, x), std::copy(y2, y2 + 5, y);
    EXPECT_FALSE(tracking::ExhaustiveTranslationSearch<tracking::TranslationWarp>(blurred, nullptr, exact, 1, false, kX,
                                                                                  kY, x, y));
    // When the search fails, the guess stays where it was.
    EXPECT_EQ(x[0], 10);
    ASSERT_TRUE(tracking::ExhaustiveTranslationSearch<tracking::TranslationWarp>(blurred, nullptr, oneMore, 1, false,
                                                                                 kX, kY, x, y));
    // The box is 10 rows tall, so in 11 rows the tested position is row 0, whatever the guess
    // said.
    EXPECT_EQ(y[0], 0);

    // A mask weight that is not a number leaves its cell out, as the cost does.
    const Array3D<float> holed = MakeImage(
        40, 40, [](double x, double y) { return x == 15 && y == 14 ? std::numeric_limits<double>::quiet_NaN() : 1.0; });
    std::copy(x2, x2 + 5, x), std::copy(y2, y2 + 5, y);
    ASSERT_TRUE(tracking::ExhaustiveTranslationSearch<tracking::TranslationWarp>(blurred, &holed, target, 1, false, kX,
                                                                                 kY, x, y));
    EXPECT_EQ(x[4], 19);
    EXPECT_EQ(y[4], 12);

    // A mask that weighs nothing leaves nothing to compare.
    const Array3D<float> nothing = MakeImage(40, 40, [](double, double) { return 0; });
    std::copy(x2, x2 + 5, x), std::copy(y2, y2 + 5, y);
    EXPECT_FALSE(tracking::ExhaustiveTranslationSearch<tracking::TranslationWarp>(blurred, &nothing, target, 1, false,
                                                                                  kX, kY, x, y));
}

TEST(QuadContainsPoint, HoldsStrictlyInsideEitherWinding) {
    // The same square walked the other way round. The inside test must not depend on the sign that
    // the winding gives to the edge products.
    const double reversedX[4] = {10, 10, 20, 20}, reversedY[4] = {10, 20, 20, 10};
    for (const auto* quad : {kX, reversedX}) {
        const double* quadY = quad == kX ? kY : reversedY;
        EXPECT_TRUE(tracking::QuadContainsPoint(quad, quadY, 15, 12));
        // x = 10 lies exactly on the left edge, which does not count as inside.
        EXPECT_FALSE(tracking::QuadContainsPoint(quad, quadY, 10, 12));
        EXPECT_FALSE(tracking::QuadContainsPoint(quad, quadY, 25, 12));
    }
    int countX, countY;
    const double x[4] = {0, 7.9, 8, 0}, y[4] = {0, 0, 3.5, 3.5};
    tracking::PatternSampleCounts(x, y, &countX, &countY);
    // The horizontal sides measure 7.9 and 8, and the longer one sets the count.
    EXPECT_EQ(countX, 8);
    // The upright sides are about 3.5 long, and the fraction is cut off, not rounded up to 4.
    EXPECT_EQ(countY, 3);
}

// The grid of the 10 x 10 quad in a textured reference, with a target made from the reference.
struct CostFixture {
    Array3D<float> reference = MakeImage(32, 32, Texture), referenceWithGradients, targetWithGradients;
    TrackRegionOptions options;
    Eigen::Matrix3d grid = tracking::GridToQuadHomography(kX, kY, 10, 10);
    tracking::TranslationWarp warp{kX, kY, kX, kY};

    explicit CostFixture(const std::function<double(double, double)>& target) {
        tracking::BlurredImageAndDerivativesChannels(reference, 0.9, &referenceWithGradients);
        tracking::BlurredImageAndDerivativesChannels(MakeImage(32, 32, target), 0.9, &targetWithGradients);
    }
    tracking::PixelDifferenceCostFunctor<tracking::TranslationWarp> Cost() const {
        return {options, referenceWithGradients, targetWithGradients, grid, 10, 10, warp};
    }
};

TEST(PatternCorrelation, ScoresLikenessAndRefusesOneFlatSide) {
    // Targets paired with the expected score. A scaled and shifted copy still correlates fully,
    // with the sign of its scale. A flat target has no variance to divide by and scores 0, as does
    // one made of NaN.
    const std::pair<std::function<double(double, double)>, double> cases[] = {
        {Texture, 1.0},
        {[](double x, double y) { return -2 * Texture(x, y) + 5; }, -1.0},
        {[](double, double) { return 0.0; }, 0.0},
        {[](double, double) { return 0.7; }, 0.0},
        {[](double, double) { return std::numeric_limits<double>::quiet_NaN(); }, 0.0},
    };
    const double still[2] = {0, 0};
    for (const auto& [target, expected] : cases) {
        const CostFixture fixture(target);
        EXPECT_NEAR(tracking::PatternCorrelation(fixture.Cost(), still), expected, 1e-6);
    }
    CostFixture flat([](double, double) { return 0.3; });
    flat.reference = MakeImage(32, 32, [](double, double) { return 0.9; });
    // The constructor blurred the texture, so the blurred reference has to be made again from the
    // flat image.
    tracking::BlurredImageAndDerivativesChannels(flat.reference, 0.9, &flat.referenceWithGradients);
    // Two flat patterns count as alike even at different levels, 0.9 and 0.3.
    EXPECT_EQ(tracking::PatternCorrelation(flat.Cost(), still), 1.0);
}

TEST(PixelDifferenceCost, WeighsNormalisesAndDifferentiatesTheResiduals) {
    // This target holds the texture moved by (0.4, -0.2). The parameters below stop 0.1 short of
    // that on both axes, so the residuals do not vanish.
    CostFixture fixture([](double x, double y) { return 1.5 * Texture(x - 0.4, y + 0.2); });
    const double parameters[2] = {0.3, -0.1};
    std::vector<double> plain(100), normalised(100), masked(100);
    fixture.Cost()(parameters, plain.data());

    fixture.options.normaliseIntensities = true;
    fixture.Cost()(parameters, normalised.data());
    CostFixture brighter([](double x, double y) { return 3.0 * Texture(x - 0.4, y + 0.2); });
    brighter.options.normaliseIntensities = true;
    std::vector<double> brighterResiduals(100);
    brighter.Cost()(parameters, brighterResiduals.data());
    // The second target is twice as bright. Normalising takes the overall level out, so both must
    // give the same residuals.
    for (int k = 0; k < 100; ++k) EXPECT_NEAR(normalised[k], brighterResiduals[k], 1e-6) << k;

    // Half weight halves the residual; a weight of 0 or not a number gives 0 whatever the target.
    Array3D<float> mask = MakeImage(32, 32, [](double x, double) {
        return x < 12 ? 0.0 : x < 14 ? std::numeric_limits<double>::quiet_NaN() : 0.5;
    });
    fixture.options.normaliseIntensities = false;
    fixture.options.referenceMask = &mask;
    fixture.Cost()(parameters, masked.data());
    for (int row = 0; row < 10; ++row) {
        for (int col = 0; col < 10; ++col) {
            const int k = row * 10 + col;
            // Column col samples the reference at x = 10 + col, so columns 0 to 3 meet the weights
            // 0 and NaN, and from x = 14 on the weight is 0.5.
            EXPECT_EQ(masked[k], col < 4 ? 0.0 : 0.5 * plain[k]) << col;
        }
    }
    // Normalised, the weights left out stay out of the reference mean as well.
    fixture.options.normaliseIntensities = true;
    EXPECT_TRUE(fixture.Cost()(parameters, masked.data()));
    // A single NaN weight added into the mean would make it NaN, and with it all the normalised
    // residuals.
    EXPECT_TRUE(std::isfinite(fixture.Cost().referenceMean));
    fixture.options.normaliseIntensities = false;

    // Derivatives: ESM changes the Jacobian, never the residuals.
    fixture.options.referenceMask = nullptr;
    const double* blocks[] = {parameters};
    std::vector<double> residualsOn(100), residualsOff(100), jacobianOn(200), jacobianOff(200);
    for (const bool esm : {true, false}) {
        fixture.options.esmEnabled = esm;
        // Allocated with new because the Ceres cost function takes ownership by default and
        // deletes the functor when it goes out of scope at the end of the loop body.
        auto* functor = new tracking::PixelDifferenceCostFunctor<tracking::TranslationWarp>(fixture.Cost());
        ceres::AutoDiffCostFunction<tracking::PixelDifferenceCostFunctor<tracking::TranslationWarp>, ceres::DYNAMIC, 2>
            cost(functor, 100);
        // One parameter block gives one Jacobian of 100 rows by 2 columns, stored row by row, so
        // entry 2 * k + p is residual k by parameter p.
        double* jacobians[] = {esm ? jacobianOn.data() : jacobianOff.data()};
        ASSERT_TRUE(cost.Evaluate(blocks, esm ? residualsOn.data() : residualsOff.data(), jacobians));
    }
    for (int k = 0; k < 100; ++k) {
        EXPECT_DOUBLE_EQ(residualsOn[k], plain[k]);
        EXPECT_DOUBLE_EQ(residualsOff[k], plain[k]);
    }
    // Without ESM the derivatives follow the residuals' own slope, here measured by central differences.
    fixture.options.esmEnabled = false;
    double difference = 0, size = 0, esmChange = 0;
    for (int p = 0; p < 2; ++p) {
        double ahead[2] = {parameters[0], parameters[1]}, behind[2] = {parameters[0], parameters[1]};
        ahead[p] += 1e-3, behind[p] -= 1e-3;
        std::vector<double> forward(100), backward(100);
        fixture.Cost()(ahead, forward.data());
        fixture.Cost()(behind, backward.data());
        for (int k = 0; k < 100; ++k) {
            // Central difference: the two evaluations lie 1e-3 on either side of the parameter,
            // hence the division by 2e-3.
            const double numeric = (forward[k] - backward[k]) / 2e-3;
            difference += std::fabs(jacobianOff[2 * k + p] - numeric);
            size += std::fabs(numeric);
            esmChange += std::fabs(jacobianOn[2 * k + p] - jacobianOff[2 * k + p]);
        }
    }
    // Judged on the summed absolute error relative to the summed slope, since single pixels may
    // differ more because the derivatives come from sampled gradient images.
    EXPECT_LT(difference, 0.1 * size);
    // Ensures that the option has a real effect; otherwise the equal residuals above would prove
    // nothing about it.
    EXPECT_GT(esmChange, 0.1 * size);
}

}  // namespace
}  // namespace Ombrix::Test
