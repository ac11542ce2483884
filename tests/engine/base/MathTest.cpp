#include <gmock/gmock.h>

#include <cmath>

#include "engine/base/math/Noise.h"
#include "engine/base/math/NoiseTables.h"
#include "engine/base/math/RootSolvers.h"
#include "engine/base/math/Smooth1D.h"

namespace Ombrix {
namespace {

using Point3 = std::array<double, 3>;

TEST(RootSolvers, FindRealRootsWithTheirOrders) {
    const struct {
        std::array<double, 5> c;
        std::vector<std::pair<double, int>> roots;
    } cases[] = {
        {{1, 0, 0, 0, 0}, {}},
        {{-6, 2, 0, 0, 1e-12}, {{3, 1}}},
        {{1, -2, 1, 0, 0}, {{1, 2}}},
        {{1, 0, 1, 0, 0}, {}},
        {{-1, 3, -3, 1, 0}, {{1, 3}}},
        {{-2, 5, -4, 1, 0}, {{1, 2}, {2, 1}}},
        {{-6, 11, -6, 1, 0}, {{1, 1}, {2, 1}, {3, 1}}},
        {{-10, 1, 0, 1, 0}, {{2, 1}}},
        {{24, -50, 35, -10, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {{0, 6, -7, 0, 1}, {{-3, 1}, {0, 1}, {1, 1}, {2, 1}}},
        {{1, 0, 0, 0, 1}, {}},
    };
    for (const auto& [c, expected] : cases) {
        double roots[4];
        int orders[4];
        std::vector<std::pair<double, int>> found;
        const int count = solveQuartic(c[0], c[1], c[2], c[3], c[4], roots, orders);
        for (int i = 0; i < count; ++i) found.emplace_back(std::round(roots[i] * 1e6) / 1e6, orders[i]);
        EXPECT_THAT(found, testing::UnorderedElementsAreArray(expected));
    }
}

TEST(Smooth1D, GaussianSpreadsAnImpulseBySigma) {
    std::vector<float> values(401, 0.f);
    values[200] = 1.f;
    Smooth1D::iir_gaussianFilter1D(values, 2);
    for (const int distance : {-20, -10, 0, 10, 20}) {
        EXPECT_NEAR(values[200 + distance], std::exp(-distance * distance / 200.) / std::sqrt(200. * M_PI), 0.003);
    }
}

TEST(Smooth1D, GaussianActsAsIfTheEndValuesWentOnForEver) {
    std::vector<float> values = {3, 9, 1, 4, 8, 2, 7};
    std::vector<float> padded(300, 3.f);
    padded.insert(padded.end(), values.begin(), values.end());
    padded.resize(607, 7.f);
    Smooth1D::iir_gaussianFilter1D(values, 0);
    Smooth1D::iir_gaussianFilter1D(padded, 1);
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], padded[300 + i], 1e-4);
    EXPECT_NEAR(padded.front(), 3., 1e-4);
}

TEST(Smooth1D, LaplacianUsesTheValuesAlreadySmoothed) {
    std::vector<float> values = {0, 4, 0, 0};
    Smooth1D::laplacian_1D(values);
    EXPECT_THAT(values, testing::ElementsAre(0, 2, 0.5, 0));
}

double noiseAt(const Point3& point) {
    double value;
    Noise<3, 1>(point.data(), &value);
    return value;
}

TEST(Noise, LeavesEachLatticePointAlongItsHashedGradient) {
    EXPECT_EQ(noiseAt({1, 2, 3}), 0.);
    for (int axis = 0; axis < 3; ++axis) {
        for (const double step : {1e-5, -1e-5}) {
            Point3 point = {1, 2, 3};
            point[axis] += step;
            EXPECT_NEAR(noiseAt(point) / step, NoiseTables::kGradients3[55][axis], 1e-6);
        }
    }
    const double nearOrigin[] = {1e-5, 0, 0, 0};
    double value;
    Noise<1, 1>(nearOrigin, &value);
    EXPECT_NEAR(value / 1e-5, NoiseTables::kGradients1[208], 1e-6);
    Noise<4, 1>(nearOrigin, &value);
    EXPECT_NEAR(value / 1e-5, NoiseTables::kGradients4[229][0], 1e-6);
}

TEST(Noise, PeriodicNoiseRepeatsWithoutASeam) {
    const auto at = [](double x, int period = 4) {
        const double point[] = {x, 0.3, 0.6};
        const int periods[] = {period, 4, 4};
        double value;
        PNoise<3, 1>(point, periods, &value);
        return value;
    };
    EXPECT_EQ(at(1.25), at(-6.75));
    EXPECT_NE(at(1.25), at(2.25));
    EXPECT_NEAR(at(4. - 1e-9), at(4.), 1e-7);
    EXPECT_EQ(at(1.25, 0), at(1.25, 1));
}

TEST(Noise, CellNoiseIsConstantInACell) {
    const auto at = [](const Point3& point) {
        Point3 values;
        CellNoise<3, 3>(point.data(), values.data());
        return values;
    };
    const Point3 values = at({-0.1, 2.1, 3.9});
    EXPECT_EQ(values, at({-0.9, 2.8, 3.}));
    EXPECT_NE(values, at({0.1, 2.1, 3.9}));
    EXPECT_NE(values[0], values[1]);
    EXPECT_THAT(values, testing::Each(testing::AllOf(testing::Ge(0.), testing::Lt(1.))));
}

TEST(Noise, FractalSumsAddScaledOctaves) {
    const Point3 point = {0.25, 0.5, 0.75};
    Point3 sum;
    FBM<3, 3, false>(point.data(), sum.data(), 0, 2., .5);
    EXPECT_EQ(sum[0], noiseAt(point));
    EXPECT_EQ(sum[2], noiseAt({2000.25, 2000.5, 2000.75}));
    FBM<3, 1, true>(point.data(), sum.data(), 2, 2., .5);
    EXPECT_DOUBLE_EQ(sum[0], std::abs(noiseAt(point)) + .5 * std::abs(noiseAt({1234.5, 1235., 1235.5})));
}

}  // namespace
}  // namespace Ombrix
