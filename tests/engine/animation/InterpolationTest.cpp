/*
 * Checks the cubic segment functions (value, derivative, integral, and their clamped forms) and
 * the tangents computed for each key type. The segment tests compare results with a polynomial
 * whose answers are known in closed form, with hand-computed values, or with a numeric sum. The
 * tangent test runs a table of neighbours around one fixed key, and its expected slopes can be
 * worked out from the secants on either side.
 */
#include "engine/animation/Interpolation.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <limits>

namespace Ombrix::Interpolation {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Both sides of the key get the same slope. Tests of the tangents can leave it at 0, because there
// the middle key's slopes are the result and not an input.
KeyFrame key(double time, double value, KeyframeTypeEnum type, double slope = 0.) {
    return {time, value, slope, slope, type};
}

/// The samples of t^3 - 3t, which a Hermite segment reproduces exactly.
const Segment kWave{key(-2., -2., eKeyframeTypeFree, 9.), key(2., 2., eKeyframeTypeFree, 9.)};

TEST(Interpolation, ASegmentIsTheCubicThroughItsKeys) {
    for (const double t : {-2., -0.5, 1., 2.}) {
        EXPECT_NEAR(interpolate(kWave, t), t * t * t - 3. * t, 1e-12);
        EXPECT_NEAR(derive(kWave, t), 3. * t * t - 3., 1e-12);
        // The lower bound is 0, so the samples at -2 and -0.5 integrate backwards and the sign
        // must follow: from 0 to -2 the result is 16 / 4 - 6 = -2.
        EXPECT_NEAR(integrate(kWave, 0., t), t * t * t * t / 4. - 1.5 * t * t, 1e-12);
    }
    // The curve reaches exactly 2 at t = 2. A value equal to the bound already counts as clamped
    // and has derivative 0; with the bound at 2.5 the key's own slope, 9, comes through.
    EXPECT_EQ(derive_clamp(kWave, 2., -5., 2.), 0.);
    EXPECT_EQ(derive_clamp(kWave, 2., -5., 2.5), 9.);
}

TEST(Interpolation, ConstantKeysHoldAndVirtualKeysContinueInAStraightLine) {
    EXPECT_EQ(interpolate({key(0., 3., eKeyframeTypeConstant, 7.), key(4., 9., eKeyframeTypeSmooth, 2.)}, 3.9), 3.);
    // An infinite time must still give the held value exactly, so no arithmetic on the time may
    // turn it into a NaN.
    EXPECT_EQ(interpolate({key(0., 3., eKeyframeTypeConstant, 7.), key(1., 3., eKeyframeTypeNone)}, kInfinity), 3.);
    // Beyond the real key at 5 the line follows that key's slope: 1 + 2 * (-5 - 5) = -19. The
    // placeholder's own time and value play no part.
    EXPECT_EQ(interpolate({key(4., 1., eKeyframeTypeNone), key(5., 1., eKeyframeTypeFree, 2.)}, -5.), -19.);
    EXPECT_EQ(interpolate({key(5., 1., eKeyframeTypeFree, 2.), key(6., 1., eKeyframeTypeNone)}, 15.), 21.);
}

TEST(Interpolation, TheClampedIntegralAgreesWithASumOfClampedSamples) {
    const Segment flat{key(-2., 10., eKeyframeTypeSmooth), key(2., 10., eKeyframeTypeSmooth)};
    const Segment ramp{key(-2., 0., eKeyframeTypeLinear, 2.5), key(2., 10., eKeyframeTypeLinear, 2.5)};
    // The ranges cover one open side, both sides open, bounds crossed inside the segment, bounds
    // that the wave just touches at t = -1 and t = 1, and a range wholly above the curves, where
    // the integral is 20 * 3.6 = 72.
    const std::pair<double, double> ranges[] = {{-kInfinity, 5.}, {-kInfinity, 1.}, {-1., kInfinity},       {-1., 0.5},
                                                {-2., 2.},        {20., 30.},       {-kInfinity, kInfinity}};
    constexpr int kSamples = 20000;
    constexpr double kFrom = -1.9, kTo = 1.7, kStep = (kTo - kFrom) / kSamples;
    for (const Segment& segment : {flat, ramp, kWave}) {
        for (const auto& [low, high] : ranges) {
            double sum = 0.;
            for (int i = 0; i < kSamples; ++i) {
                // Sampling the middle of each step keeps the error of the sum well under the 1e-6
                // tolerance, even where the clamp puts a corner in the curve.
                sum += std::clamp(interpolate(segment, kFrom + (i + 0.5) * kStep), low, high) * kStep;
            }
            EXPECT_NEAR(integrate_clamp(segment, kFrom, kTo, low, high), sum, 1e-6) << low << ' ' << high;
        }
    }
}

TEST(Interpolation, EachKeyTypeHasItsOwnTangents) {
    // The key is at (2, 4). The secants to these neighbours are 2 and 0.5.
    const KeyFrame before = key(0., 0., eKeyframeTypeLinear), after = key(6., 6., eKeyframeTypeLinear);
    const KeyFrame curvedBefore = key(0., 0., eKeyframeTypeFree, 1.), curvedAfter = key(6., 6., eKeyframeTypeFree, 1.);
    const KeyFrame noneBefore = key(1., 4., eKeyframeTypeNone), noneAfter = key(3., 4., eKeyframeTypeNone);
    // Two rows worth tracing: a linear key beside curved neighbours of slope 1 gets (3 * 2 - 1) /
    // 2 = 2.5 and (3 * 0.5 - 1) / 2 = 0.25, which leaves no curvature at the key. A smooth key
    // before (6, 4.4) is limited to three times the smaller secant, 3 * 0.1 = 0.3, and becomes
    // flat when it is a local extremum.
    const struct {
        KeyFrame previous;
        KeyframeTypeEnum type;
        KeyFrame next;
        double left, right;
    } cases[] = {
        {before, eKeyframeTypeConstant, after, 0., 0.},
        {before, eKeyframeTypeHorizontal, noneAfter, 0., 0.},
        {before, eKeyframeTypeLinear, after, 2., 0.5},
        {curvedBefore, eKeyframeTypeLinear, curvedAfter, 2.5, 0.25},
        {before, eKeyframeTypeCatmullRom, after, 1., 1.},
        {before, eKeyframeTypeSmooth, after, 1., 1.},
        {before, eKeyframeTypeSmooth, key(6., 4.4, eKeyframeTypeLinear), 0.3, 0.3},
        {before, eKeyframeTypeSmooth, key(6., 1., eKeyframeTypeLinear), 0., 0.},
        {key(0., 4., eKeyframeTypeLinear), eKeyframeTypeSmooth, after, 0., 0.},
        {before, eKeyframeTypeCubic, after, 1.5, 1.5},
        {before, eKeyframeTypeCubic, curvedAfter, 26. / 20., 26. / 20.},
        {curvedBefore, eKeyframeTypeCubic, curvedAfter, 43. / 22., 43. / 22.},
        {before, eKeyframeTypeSmooth, noneAfter, 2., 0.},
        {noneBefore, eKeyframeTypeCubic, after, 0.5, 0.5},
        {noneBefore, eKeyframeTypeCatmullRom, noneAfter, 0., 0.},
    };
    for (const auto& c : cases) {
        const Derivatives derivatives = autoComputeDerivatives(c.previous, key(2., 4., c.type), c.next);
        EXPECT_NEAR(derivatives.left, c.left, 1e-12) << "case " << &c - cases;
        EXPECT_NEAR(derivatives.right, c.right, 1e-12) << "case " << &c - cases;
    }
    // A broken key has no automatic tangents, so asking for them is an error and not a pair of
    // zeros.
    EXPECT_THROW(autoComputeDerivatives(before, key(2., 4., eKeyframeTypeBroken), after), std::runtime_error);
}

}  // namespace
}  // namespace Ombrix::Interpolation
