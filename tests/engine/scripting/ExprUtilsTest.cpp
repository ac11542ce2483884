/*
 * Pins down the numeric helpers offered to expressions: step functions, remapping, hashing and the
 * noise family. Where a result has a closed form the tests compare with worked values; for noise
 * they compare variants with one another and check ranges, repetition and the treatment of odd
 * arguments. The functions take plain doubles from scripts, so NaN, infinities, huge numbers and
 * equal edges must all give a defined answer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scripting/ExprUtils.h"

namespace Ombrix::Test {
namespace {

using Scripting::ColorTuple;
using Scripting::Double3DTuple;
using Scripting::ExprUtils;

// A vector lets one EXPECT_EQ compare the three components and print them when they differ.
std::vector<double> valuesOf(const Double3DTuple& p) {
    return {p.x, p.y, p.z};
}

TEST(ExprUtils, StepsRampBetweenTheirEdges) {
    struct Case {
        double (*step)(double, double, double);
        double x, a, b, expected;
    };
    // With equal edges the functions become a hard step that is 1 from the edge on. Reversed edges
    // mirror the ramp: linearstep(0.25, 1, 0) is (0.25 - 1) / (0 - 1) = 0.75. For t = 0.25,
    // smoothstep gives t * t * (3 - 2t) = 0.0625 * 2.5 = 0.15625. The gaussstep values fit 2^(-8 *
    // (1 - t)^2): 1/256 at the lower edge, 0.25 halfway and 1 at the top, with a drop to 0 below
    // the lower edge.
    const Case cases[] = {
        {ExprUtils::linearstep, 5, 2, 2, 1},          {ExprUtils::linearstep, 1, 2, 2, 0},
        {ExprUtils::smoothstep, 2, 2, 2, 1},          {ExprUtils::gaussstep, 1.9, 2, 2, 0},
        {ExprUtils::linearstep, 0.25, 0, 1, 0.25},    {ExprUtils::linearstep, 0.25, 1, 0, 0.75},
        {ExprUtils::smoothstep, 0.5, 0, 1, 0.5},      {ExprUtils::smoothstep, 1, 0, 1, 1},
        {ExprUtils::smoothstep, 0.25, 0, 1, 0.15625}, {ExprUtils::smoothstep, 0.25, 1, 0, 0.84375},
        {ExprUtils::gaussstep, 0, 0, 1, 0.00390625},  {ExprUtils::gaussstep, 1, 0, 1, 1},
        {ExprUtils::gaussstep, -0.1, 0, 1, 0},        {ExprUtils::gaussstep, 0.5, 0, 1, 0.25},
        {ExprUtils::gaussstep, 0.5, 1, 0, 0.25},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.step(c.x, c.a, c.b), c.expected) << c.x << " " << c.a << " " << c.b;
    EXPECT_EQ(ExprUtils::boxstep(0.99, 1), 0.);
    // The edge itself belongs to the upper side.
    EXPECT_EQ(ExprUtils::boxstep(1, 1), 1.);
    EXPECT_DOUBLE_EQ(ExprUtils::mix(2, 4, 0.25), 2.5);
}

TEST(ExprUtils, RemapFallsOffBeyondTheRange) {
    for (const double x : {4.01, 5., 5.99}) EXPECT_EQ(ExprUtils::remap(x, 5, 1, 0, 0), 1.) << x;
    // Without a falloff the range is open: around 5 with width 1, both 4 and 6 already give 0.
    for (const double x : {3.9, 4., 6., 7.}) EXPECT_EQ(ExprUtils::remap(x, 5, 1, 0, 0), 0.) << x;
    // The range ends at 6 and the falloff at 7, so 6.5 lies halfway down. A negative range or
    // falloff, on the next line, counts by its size.
    EXPECT_DOUBLE_EQ(ExprUtils::remap(6.5, 5, 1, 1, 0), 0.5);
    EXPECT_DOUBLE_EQ(ExprUtils::remap(6.5, 5, -1, -1, 0), 0.5);
    EXPECT_DOUBLE_EQ(ExprUtils::remap(3.5, 5, 1, 1, 0), 0.5);
    // The kind of falloff is truncated to a whole number, so 1.9 means 1 and selects smoothstep.
    EXPECT_DOUBLE_EQ(ExprUtils::remap(6.25, 5, 1, 1, 1.9), ExprUtils::smoothstep(6.25, 7, 6));
    // Anything that does not truncate to 0 or 1 selects gaussstep, including NaN and a number too
    // large for an int. At 6.25, smoothstep would give about 0.84 and gaussstep gives about 0.71,
    // so the two cannot be confused.
    for (const double interp : {2., -1., std::nan(""), 1e300}) {
        EXPECT_DOUBLE_EQ(ExprUtils::remap(6.25, 5, 1, 1, interp), ExprUtils::gaussstep(6.25, 7, 6)) << interp;
    }
}

TEST(ExprUtils, HashIsAFixedValueOfTheList) {
    // The hash is a 32-bit number divided by the largest such number, so results run from 0 to 1
    // with both ends possible. Fixed values matter because a changed hash would alter existing
    // expressions.
    EXPECT_DOUBLE_EQ(ExprUtils::hash({}), 2491904090. / 4294967295.);
    EXPECT_DOUBLE_EQ(ExprUtils::hash({0.}), 2075693092. / 4294967295.);
    EXPECT_EQ(ExprUtils::hash({1.5, -2., 1e10}), ExprUtils::hash({1.5, -2., 1e10}));
    // The order of the values counts, not just which values are present.
    EXPECT_NE(ExprUtils::hash({1.5, -2.}), ExprUtils::hash({-2., 1.5}));
    // Values without a mantissa hash as zero does.
    for (const double v : {HUGE_VAL, -HUGE_VAL, std::nan(""), 1e308})
        EXPECT_EQ(ExprUtils::hash({v}), ExprUtils::hash({0.}));
    for (const double v : {-1e300, -1., 0.1, 3., 1e300}) {
        const double h = ExprUtils::hash({v});
        EXPECT_GE(h, 0.);
        EXPECT_LE(h, 1.);
    }
}

TEST(ExprUtils, NoiseVariantsAgreeWithEachOther) {
    const Double3DTuple p{0.3, 1.7, -2.2};
    const ColorTuple c{0.3, 1.7, -2.2, 0.9};
    ExprUtils utils;
    EXPECT_EQ(utils.snoise(p), ExprUtils::noise(p));
    EXPECT_EQ(ExprUtils::snoise4(c), ExprUtils::noise(c));
    // Moves signed noise from around zero to around one half: -1 becomes 0, 0 becomes 0.5 and 1
    // becomes 1. The comparisons below are exact, so both variants must compute the same noise.
    const auto mapped = [](const Double3DTuple& v) {
        return std::vector<double>({0.5 * v.x + 0.5, 0.5 * v.y + 0.5, 0.5 * v.z + 0.5});
    };
    EXPECT_EQ(valuesOf(ExprUtils::cnoise(p)), mapped(ExprUtils::vnoise(p)));
    EXPECT_EQ(valuesOf(ExprUtils::cnoise4(c)), mapped(ExprUtils::vnoise4(c)));
    EXPECT_EQ(valuesOf(ExprUtils::cfbm(p)), mapped(ExprUtils::vfbm(p)));
    EXPECT_EQ(valuesOf(ExprUtils::cfbm4(c)), mapped(ExprUtils::vfbm4(c)));
    EXPECT_EQ(valuesOf(ExprUtils::cturbulence(p)), mapped(ExprUtils::vturbulence(p)));
    EXPECT_EQ(ExprUtils::noise(1.), 0.);  // gradient noise vanishes at whole numbers
    EXPECT_EQ(ExprUtils::noise(Scripting::Double2DTuple{2., -3.}), 0.);
    EXPECT_EQ(ExprUtils::noise(Double3DTuple{0.5, 0.5, 0.5}), ExprUtils::noise(Double3DTuple{0.5, 0.5, 0.5}));
}

TEST(ExprUtils, OctavesAreClampedAndPeriodsTruncated) {
    const Double3DTuple p{0.37, 1.21, 2.93};
    // The octave count is held between 1 and 8: 0 and -4 act as 1, while 20 and 50 act as 8.
    EXPECT_EQ(ExprUtils::fbm(p, 0), ExprUtils::fbm(p, 1));
    EXPECT_EQ(ExprUtils::fbm(p, -4), ExprUtils::fbm(p, 1));
    EXPECT_EQ(ExprUtils::fbm(p, 20), ExprUtils::fbm(p, 8));
    // Guards the checks around it: they would also pass if the count were ignored.
    EXPECT_NE(ExprUtils::fbm(p, 2), ExprUtils::fbm(p, 1));
    EXPECT_EQ(ExprUtils::turbulence(p, 50), ExprUtils::turbulence(p, 8));
    EXPECT_EQ(ExprUtils::fbm4(ColorTuple{0.1, 0.2, 0.3, 0.4}, 0), ExprUtils::fbm4(ColorTuple{0.1, 0.2, 0.3, 0.4}, 1));

    // Periods lose their fraction and are raised to at least 1, so 0, -3 and 2.7 become 1, 1 and
    // 2.
    EXPECT_EQ(ExprUtils::pnoise(p, {0, -3, 2.7}), ExprUtils::pnoise(p, {1, 1, 2}));
    // NaN counts as period 1, and a value beyond the int range stops at the largest int.
    EXPECT_EQ(ExprUtils::pnoise(p, {std::nan(""), 1e300, 2.7}), ExprUtils::pnoise(p, {1, 2147483647., 2}));
    // With period 2 along x the noise repeats every two units.
    EXPECT_NEAR(ExprUtils::pnoise(p, {2, 1, 1}), ExprUtils::pnoise({p.x + 2, p.y, p.z}, {2, 1, 1}), 1e-12);
}

TEST(ExprUtils, CellNoiseIsConstantOverEachUnitCube) {
    // Both points lie in the cube from 0 to 1 on each axis; the pair below shares the cube that
    // starts at 3 along x.
    EXPECT_EQ(ExprUtils::cellnoise({0.1, 0.2, 0.3}), ExprUtils::cellnoise({0.9, 0.8, 0.7}));
    EXPECT_EQ(valuesOf(ExprUtils::ccellnoise({3.1, 0.2, 0.3})), valuesOf(ExprUtils::ccellnoise({3.9, 0.8, 0.7})));
    const double v = ExprUtils::cellnoise({5.5, 2.5, 1.5});
    EXPECT_GE(v, 0.);
    EXPECT_LE(v, 1.);
}

}  // namespace
}  // namespace Ombrix::Test
