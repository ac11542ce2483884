#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/tracker/estimation/EstimationKernels.h"
#include "engine/tracker/estimation/RobustEstimation.h"
#include "engine/tracker/estimation/SampleWindow.h"

namespace Ombrix::Estimation {
namespace {

using Points = std::vector<Point>;

Point apply(const HomographyModel& h, const Point& p) {
    const Transform::Point3D q = Transform::matApply(h, {p.x, p.y, 1.});
    return {q.x / q.z, q.y / q.z};
}

Point applySimilarity(double degrees, double scale, Point t, Point p) {
    const double a = degrees * M_PI / 180.;
    return {scale * (std::cos(a) * p.x - std::sin(a) * p.y) + t.x, scale * (std::sin(a) * p.x + std::cos(a) * p.y) + t.y};
}

TEST(TranslationEstimation, FitsTheMeanDisplacementEitherWay) {
    const Points x1{{10, 10}, {50, 20}, {30, 70}};
    const Points x2{{13, 8}, {54, 19}, {32, 64}};  // displacements (3,-2), (4,-1), (2,-6): mean (3,-3)
    for (const bool robust : {false, true}) {
        TranslationEstimation kernel(x1, x2, 100, 100, 1.);
        TranslationModel t;
        double rms = 0.;
        ASSERT_TRUE(robust ? estimateWithMEstimator(kernel, &t, &rms) : estimateLeastSquares(kernel, &t, &rms));
        if (!robust) {
            EXPECT_NEAR(t.tx, 3., 1e-12);
            EXPECT_NEAR(t.ty, -3., 1e-12);
        }
        EXPECT_TRUE(std::isfinite(rms));
    }
    // One correspondence is the minimal case, exact with an error of 0, and two give the mean under the robust fit.
    TranslationModel t;
    double rms = 1.;
    ASSERT_TRUE(estimateWithMEstimator(TranslationEstimation({{5, 5}}, {{7, 4}}, 100, 50, 1.), &t, &rms));
    EXPECT_DOUBLE_EQ(t.tx, 2.);
    EXPECT_DOUBLE_EQ(t.ty, -1.);
    EXPECT_EQ(rms, 0.);
    ASSERT_TRUE(estimateWithMEstimator(TranslationEstimation({{0, 0}, {10, 0}}, {{1, 0}, {13, 2}}, 100, 50, 1.), &t,
                                       nullptr));
    EXPECT_NEAR(t.tx, 2., 1e-12);
    EXPECT_NEAR(t.ty, 1., 1e-12);
}

TEST(SimilarityEstimation, RecoversRotationScaleAndNeverAMirror) {
    // Two correspondences related by a quarter turn and a scale of 2.
    SimilarityModel m;
    double rms = 1.;
    ASSERT_TRUE(estimateLeastSquares(SimilarityEstimation({{0, 0}, {10, 0}}, {{5, 5}, {5, 25}}, 200, 100, 1.), &m, &rms));
    EXPECT_NEAR(m.p, 2., 1e-9);
    EXPECT_NEAR(m.q, 0., 1e-9);
    EXPECT_NEAR(similarityRotationDegrees(m), 90., 1e-9);
    EXPECT_NEAR(similarityScale(m), 2., 1e-9);
    EXPECT_NEAR(m.tx, 5., 1e-9);
    EXPECT_NEAR(m.ty, 5., 1e-9);
    EXPECT_NEAR(rms, 0., 1e-9);

    // Many points under a rotation of 30 degrees, scale 1.5 and a translation, in pixels of a wide image.
    Points x1, x2;
    for (int i = 0; i < 6; ++i) {
        x1.push_back({100. + 300. * i, 200. + 97. * (i % 3)});
        x2.push_back(applySimilarity(30., 1.5, {40., -25.}, x1.back()));
    }
    for (const bool robust : {false, true}) {
        SimilarityEstimation kernel(x1, x2, 1920, 1080, 1.);
        ASSERT_TRUE(robust ? estimateWithMEstimator(kernel, &m, nullptr) : estimateLeastSquares(kernel, &m, nullptr));
        EXPECT_NEAR(similarityRotationDegrees(m), 30., 1e-9);
        EXPECT_NEAR(similarityScale(m), 1.5, 1e-9);
        EXPECT_NEAR(m.tx, 40., 1e-6);
        EXPECT_NEAR(m.ty, -25., 1e-6);
    }

    // A wide rectangle mirrored top to bottom: the nearest proper similarity keeps the orientation and shrinks it,
    // by (100 - 25) * 4 / 500 with the centred covariance diag(100, -25) and spread 500.
    const Points rectangle{{-10, -5}, {10, -5}, {-10, 5}, {10, 5}};
    const Points mirrored{{-10, 5}, {10, 5}, {-10, -5}, {10, -5}};
    ASSERT_TRUE(solveSimilarity(rectangle, mirrored, std::vector<double>(4, 1.), &m));
    EXPECT_NEAR(m.q, 0.6, 1e-12);
    EXPECT_NEAR(m.p, 0., 1e-12);
    // Coincident first points give no model.
    EXPECT_FALSE(estimateLeastSquares(SimilarityEstimation({{3, 3}, {3, 3}}, {{1, 1}, {5, 5}}, 100, 100, 1.), &m,
                                      nullptr));
}

TEST(HomographyEstimation, ReproducesAProjectiveMapInPixels) {
    // A known projective map in pixels of a 1920 x 1080 image, whose aspect ratio is not a whole number.
    const HomographyModel truth(1.02, 0.05, 12., -0.03, 0.97, -8., 2e-5, -1e-5, 1.);
    Points x1, x2;
    for (const Point p : Points{{100, 100}, {1800, 120}, {1750, 1000}, {150, 950}, {960, 540}, {500, 300}}) {
        x1.push_back(p);
        x2.push_back(apply(truth, p));
    }
    for (const bool robust : {false, true}) {
        HomographyModel h;
        double rms = 1.;
        HomographyEstimation kernel(x1, x2, 1920, 1080, 1.);
        ASSERT_TRUE(robust ? estimateWithMEstimator(kernel, &h, &rms) : estimateLeastSquares(kernel, &h, &rms));
        for (const Point& p : x1) {
            const Point q = apply(h, p), expected = apply(truth, p);
            EXPECT_NEAR(q.x, expected.x, 1e-6) << p.x << "," << p.y;
            EXPECT_NEAR(q.y, expected.y, 1e-6) << p.x << "," << p.y;
        }
        EXPECT_NEAR(rms, 0., 1e-6);
    }
    // Exactly four correspondences take the closed form.
    HomographyModel h;
    ASSERT_TRUE(estimateLeastSquares(HomographyEstimation(Points(x1.begin(), x1.begin() + 4),
                                                          Points(x2.begin(), x2.begin() + 4), 1920, 1080, 1.),
                                     &h, nullptr));
    const Point q = apply(h, x1[2]);
    EXPECT_NEAR(q.x, x2[2].x, 1e-6);
    EXPECT_NEAR(q.y, x2[2].y, 1e-6);
}

TEST(HomographyEstimation, RefusesDegenerateSets) {
    HomographyModel h;
    const Points line{{0, 0}, {100, 100}, {200, 200}, {300, 300}, {400, 400}};
    EXPECT_FALSE(estimateLeastSquares(HomographyEstimation(line, line, 1920, 1080, 1.), &h, nullptr));
    const Points four(line.begin(), line.begin() + 4);
    EXPECT_FALSE(estimateLeastSquares(HomographyEstimation(four, four, 1920, 1080, 1.), &h, nullptr));
    // An image without size cannot normalise anything.
    const Points square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}};
    EXPECT_FALSE(estimateLeastSquares(HomographyEstimation(square, square, 0, 0, 1.), &h, nullptr));
    EXPECT_FALSE(toPixelHomography(HomographyModel(), 1920, 0, &h));
    // The normalised identity is the identity in pixels.
    ASSERT_TRUE(toPixelHomography(HomographyModel(), 1920, 1080, &h));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(h.m[i] / h.m[8], HomographyModel().m[i], 1e-12);
}

TEST(RobustEstimation, DownweightsAnOutlier) {
    Points x1, x2;
    for (int i = 0; i < 8; ++i) {
        x1.push_back({100. + 50. * i, 100. + 30. * (i % 4)});
        x2.push_back({x1.back().x + 4., x1.back().y - 2.});
    }
    x2[3].x += 60.;  // one track lost its feature
    TranslationModel ls, robust;
    TranslationEstimation kernel(x1, x2, 1000, 1000, 1.);
    ASSERT_TRUE(estimateLeastSquares(kernel, &ls, nullptr));
    ASSERT_TRUE(estimateWithMEstimator(kernel, &robust, nullptr));
    EXPECT_NEAR(ls.tx, 4. + 60. / 8., 1e-9);
    EXPECT_LT(std::abs(robust.tx - 4.), std::abs(ls.tx - 4.));
}

TEST(RobustEstimation, ReportsTheErrorOfTheWorstFits) {
    // Displacements of 1 pixel in three directions 120 degrees apart around a mean of 0: every residual is the same,
    // so their median deviation is 0. In normalised units (1 / 100) each residual is 0.01 / 2.
    const double r = 0.005;
    const Points x1{{10, 10}, {40, 10}, {20, 40}};
    const Points x2{{11, 10}, {39.5, 10. + std::sqrt(0.75)}, {19.5, 40. - std::sqrt(0.75)}};
    TranslationEstimation kernel(x1, x2, 100, 100, 1.);
    TranslationModel t;
    double rms = 0.;
    ASSERT_TRUE(estimateWithMEstimator(kernel, &t, &rms));
    EXPECT_NEAR(rms, std::sqrt(3 * r * r / 9.) * 50., 1e-9);  // unit weights: sqrt(sum r^2 / (N * N)), times w1 / 2
    ASSERT_TRUE(estimateLeastSquares(kernel, &t, &rms));
    EXPECT_NEAR(rms, r * 50., 1e-9);  // every point is an inlier

    // Displacements far beyond the inlier threshold: no inlier, and the error is that of every point.
    const Points far{{-189, 10}, {240, 10}, {20, 240}};  // 200 pixels in three directions
    TranslationEstimation bad(x1, far, 100, 100, 1.);
    ASSERT_TRUE(estimateLeastSquares(bad, &t, &rms));
    EXPECT_TRUE(std::isfinite(rms));
    EXPECT_GT(rms, 10.);
}

TEST(RobustEstimation, ScaleAndWeights) {
    EXPECT_DOUBLE_EQ(robustSigma({3., 5.}), 1.4826 * 2.);
    EXPECT_DOUBLE_EQ(robustSigma({1., 2., 3., 4., 100.}), 1.4826 * 1.);
    EXPECT_EQ(robustSigma({}), 0.);
    EXPECT_DOUBLE_EQ(pseudoHuberWeight(0., 2.), 0.5);
    EXPECT_NEAR(pseudoHuberWeight(1e-6, 2.), 0.5, 1e-6);
    // Far out the weight falls like 1 / sqrt(|r|).
    EXPECT_NEAR(pseudoHuberWeight(4e6, 1.) / pseudoHuberWeight(1e6, 1.), 0.5, 1e-3);
}

TEST(SampleWindow, AveragesCutWindowsAndSkipsMissingSamples) {
    const std::vector<double> values{1, 2, 3, 4, 5};
    const auto sample = [](double v) { return std::optional<double>(v); };
    const auto at = [&](int i, int h) {
        return averageSampleWindow(values.begin(), values.end(), values.begin() + i, h, sample);
    };
    EXPECT_DOUBLE_EQ(at(0, 1), 1.5);
    EXPECT_DOUBLE_EQ(at(1, 1), 2.);
    EXPECT_DOUBLE_EQ(at(4, 1), 4.5);
    EXPECT_DOUBLE_EQ(at(2, 2), 3.);
    EXPECT_DOUBLE_EQ(at(0, 2), 2.);
    // Odd values have no sample: the walk passes over them and reaches further.
    const auto evenOnly = [](double v) { return int(v) % 2 == 0 ? std::optional<double>(v) : std::nullopt; };
    const std::vector<double> longer{2, 1, 4, 3, 6, 5, 8};
    EXPECT_DOUBLE_EQ(averageSampleWindow(longer.begin(), longer.end(), longer.begin() + 2, 1, evenOnly), 4.);
    EXPECT_DOUBLE_EQ(averageSampleWindow(longer.begin(), longer.end(), longer.begin() + 4, 1, evenOnly), 6.);
}

TEST(SampleWindow, UnwrapsRotationsOutwardFromTheReference) {
    std::vector<double> a{-170, 175, 179, -179, -175, 170};
    unwrapDegrees(&a, 2);
    const std::vector<double> expected{190, 175, 179, 181, 185, 170};
    EXPECT_EQ(a, expected);
    // Averaging across the half turn now stays near it instead of collapsing to 0.
    const auto sample = [](double v) { return std::optional<double>(v); };
    EXPECT_NEAR(averageSampleWindow(a.begin(), a.end(), a.begin() + 3, 1, sample), 181.6666666, 1e-6);
}

}  // namespace
}  // namespace Ombrix::Estimation
