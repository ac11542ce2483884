#include "engine/animation/Curve.h"

#include <gmock/gmock.h>

#include <cmath>

#include "ofx/Core.h"

namespace Ombrix {
namespace {

using testing::ElementsAre;
using Points = std::vector<std::pair<double, double>>;

// The curve keeps a pointer to its owner and asks it again when it needs an answer, so a test may
// change a field after building the curve. The owner has to outlive the curve.
struct Owner final : CurveOwner {
    CurveValueKind getCurveValueKind() const override { return kind; }
    bool curvesHaveNonIntegerTimes() const override { return parametric; }
    CurveRange getCurveRange(int) const override { return range; }
    void clearExpressionsResults(int) override { ++notices; }

    CurveValueKind kind = eCurveValueKindReal;
    bool parametric = false;
    CurveRange range = kUnboundedCurveRange;
    int notices = 0;
};

// The curve is taken by value, so a caller can pass an empty one that already has an owner or a
// period. The zero slopes do not matter for automatic types, whose tangents the curve works out
// itself.
Curve curveOf(const Points& points, KeyframeTypeEnum type = eKeyframeTypeLinear, Curve curve = Curve()) {
    for (const auto& [time, value] : points) curve.addKeyFrame(KeyFrame(time, value, 0., 0., type));
    return curve;
}

Points pointsOf(const Curve& curve) {
    Points points;
    for (const KeyFrame& key : curve.getKeyFrames_mt_safe()) points.emplace_back(key.getTime(), key.getValue());
    return points;
}

// The range gives the length of the period: over 0 to 1, times 0.5 and 1.5 read the same point.
Curve periodicOver(double min, double max) {
    Curve curve;
    curve.setPeriodic(true);
    curve.setXRange(min, max);
    return curve;
}

TEST(Curve, ValuesSlopesAndAreasFollowTheKeysAndTheRange) {
    Owner owner;
    const Curve curve = curveOf({{0., 0.}, {10., 10.}, {20., 0.}}, eKeyframeTypeLinear, Curve(&owner, 0));
    EXPECT_DOUBLE_EQ(curve.getValueAt(4.), 4.);
    EXPECT_EQ(curve.getValueAt(-100.), 0.);
    EXPECT_DOUBLE_EQ(curve.getDerivativeAt(12.), -1.);
    // The triangle has area 20 * 10 / 2 = 100, the curve stays at 0 outside its keys, and the
    // reversed bounds turn the sign.
    EXPECT_DOUBLE_EQ(curve.getIntegrateFromTo(30., -5.), -100.);

    owner.range = {1., 5.};
    EXPECT_EQ(curve.getValueAt(9.), 5.);
    EXPECT_DOUBLE_EQ(curve.getValueAt(9., false), 9.);
    // The unclamped value at 12 is 8, which the range holds at 5, so the slope there is 0 and no
    // longer -1.
    EXPECT_EQ(curve.getDerivativeAt(12.), 0.);
    // Clamping also lifts the zeros to 1. Outside the keys that gives 5 + 10 = 15; each half of
    // the triangle gives 1 (held at 1), 12 (rising from 1 to 5 over four frames) and 25 (held at
    // 5), 91 in all.
    EXPECT_NEAR(curve.getIntegrateFromTo(-5., 30.), 15. + 2. * (1. + 12. + 25.), 1e-9);

    // This type carries on past its last key along the end slope, here 1, where the linear curve
    // above stays flat.
    EXPECT_DOUBLE_EQ(curveOf({{0., 0.}, {10., 10.}}, eKeyframeTypeCatmullRom).getValueAt(15.), 15.);
    EXPECT_EQ(Curve().getValueAt(3.), 0.);
    EXPECT_THROW(Curve().getDerivativeAt(3.), std::runtime_error);
    EXPECT_THROW(Curve().getIntegrateFromTo(0., 3.), std::runtime_error);
}

TEST(Curve, DiscreteKindsGetConstantKeysAndOnlyIntegersMayInterpolate) {
    Owner owner;
    owner.kind = eCurveValueKindInteger;
    Curve integers = curveOf({{0., 0.}, {10., 5.}}, eKeyframeTypeSmooth, Curve(&owner, 0));
    // Smooth was asked for, but an integer curve makes its new keys constant: the first value
    // holds right up to the next key.
    EXPECT_EQ(integers.getValueAt(9.), 0.);
    integers.setCurveInterpolation(eKeyframeTypeLinear);
    // The interpolated 2.5 is rounded up to 3, while 2.495 below gives 2.
    EXPECT_EQ(integers.getValueAt(5.), 3.);
    EXPECT_EQ(integers.getValueAt(4.99), 2.);

    owner.kind = eCurveValueKindBoolean;
    Curve flags = curveOf({{0., 0.}, {10., 0.}}, eKeyframeTypeSmooth, Curve(&owner, 0));
    EXPECT_EQ(flags.setKeyFrameInterpolation(eKeyframeTypeLinear, 0).getInterpolation(), eKeyframeTypeConstant);
    // The arguments are the key's time, then the shifts in time and value. A boolean key is
    // rounded as well: 0.4 becomes 0 and 0.5 becomes 1.
    flags.moveKeyFrameValueAndTime(0., 0., 0.4);
    flags.moveKeyFrameValueAndTime(10., 0., 0.5);
    EXPECT_EQ(pointsOf(flags), (Points{{0., 0.}, {10., 1.}}));
}

TEST(Curve, APeriodicCurveJoinsItsLastKeyToItsFirst) {
    // The joining segment falls from 1 at 0.75 to 0 at 1.25, a slope of -2. Time 0 is halfway
    // along it, and -7 is the same point seven periods earlier.
    Curve curve = curveOf({{0.25, 0.}, {0.75, 1.}}, eKeyframeTypeLinear, periodicOver(0., 1.));
    for (const double time : {0.5, 1.5, 0., -7.}) EXPECT_NEAR(curve.getValueAt(time), 0.5, 1e-12) << time;
    EXPECT_NEAR(curve.getDerivativeAt(0.1), -2., 1e-12);
    // The span of 3.5 is three whole periods with a mean of 0.5, then 0.25 to 0.75 with an area of
    // 0.25.
    EXPECT_NEAR(curve.getIntegrateFromTo(-2.75, 0.75), 3. * 0.5 + 0.25, 1e-12);

    // The new key comes first, so index 0 removes it again. Both edits change what the last key
    // joins to, and its tangent must be refreshed across the end of the period.
    curve.addKeyFrame(KeyFrame(0.1, 5., 0., 0., eKeyframeTypeLinear));
    curve.removeKeyFrameWithIndex(0);
    EXPECT_NEAR(curve.getDerivativeAt(0.8), -2., 1e-12);
}

TEST(Curve, APeriodWithoutRoomOrEndGivesNumbers) {
    const Points keys{{0., 0.}, {0.5, 1.}, {1., 2.}};
    // In the first curve the end keys are a whole period apart, which leaves a joining segment of
    // no length; in the second the period is infinite. Time 1 must still read its own key, 2, and
    // not wrap to the 0 of the first.
    for (const Curve& empty : {periodicOver(0., 1.), periodicOver(-INFINITY, INFINITY)}) {
        const Curve curve = curveOf(keys, eKeyframeTypeLinear, empty);
        for (const double time : {0., 0.25, 1.}) EXPECT_NEAR(curve.getValueAt(time), 2. * time, 1e-12);
        EXPECT_TRUE(std::isfinite(curve.getValueAt(-0.3)));
    }
}

TEST(Curve, FindsKeysByTime) {
    const Curve curve = curveOf({{0., 1.}, {10., 2.}});
    const auto found = [&](auto query, double time) {
        KeyFrame key;
        // No key has a negative time here, so -1 can stand for "none found".
        return (curve.*query)(time, &key) ? key.getTime() : -1.;
    };
    const struct {
        double time, nearest, previous, next, inForce;
    } cases[] = {{-3., 0., -1., 0., 0.}, {5., 0., 0., 10., 0.}, {6., 10., 0., 10., 0.}, {10., 10., 0., -1., 10.}};
    // At 5 the tie goes to the earlier key. Previous and next exclude a key at the time itself,
    // but the key in force includes it, and before the first key it is the first.
    for (const auto& c : cases) {
        EXPECT_EQ(found(&Curve::getNearestKeyFrameWithTime, c.time), c.nearest) << c.time;
        EXPECT_EQ(found(&Curve::getPreviousKeyframeTime, c.time), c.previous) << c.time;
        EXPECT_EQ(found(&Curve::getNextKeyframeTime, c.time), c.next) << c.time;
        EXPECT_EQ(found(&Curve::getKeyFrameInForce, c.time), c.inForce) << c.time;
    }
    // The index lookup accepts a time 5e-7 away, the lookup by time does not, and the range count
    // leaves out one of its two ends.
    EXPECT_EQ(curve.keyFrameIndex(10.0000005), 1);
    EXPECT_EQ(found(&Curve::getKeyFrameWithTime, 10.0000005), -1.);
    EXPECT_EQ(curve.getNKeyFramesInRange(0., 10.), 1);
    // Keys added out of order are copied in time order.
    const Curve shuffled = curveOf({{7., 1.}, {-2., 2.}, {3., 3.}});
    std::vector<double> times;
    for (const KeyFrame& key : shuffled.getKeyFramesInOrder()) times.push_back(key.getTime());
    EXPECT_EQ(times, (std::vector<double>{-2., 3., 7.}));
}

TEST(Curve, AKeyReplacesOneAtItsTime) {
    Curve curve = curveOf({{1., 1.}});
    // The result tells whether a key was added: false means that one was replaced. Only the
    // parametric curve below takes times 5e-7 apart as the same, and its key then moves to the new
    // time.
    EXPECT_FALSE(curve.addKeyFrame(KeyFrame(1., 2.)));
    EXPECT_TRUE(curve.addKeyFrame(KeyFrame(1.0000005, 3.)));

    Owner owner;
    owner.parametric = true;
    Curve parametric = curveOf({{1., 1.}}, eKeyframeTypeLinear, Curve(&owner, 0));
    EXPECT_FALSE(parametric.addKeyFrame(KeyFrame(1.0000005, 3.)));
    EXPECT_EQ(pointsOf(parametric), (Points{{1.0000005, 3.}}));
}

TEST(Curve, EditsRefreshAutomaticTangentsAndLeaveManualOnes) {
    Curve curve = curveOf({{0., 0.}, {5., 100.}, {10., 10.}});
    curve.removeKeyFrameWithTime(5.);
    EXPECT_DOUBLE_EQ(curve.getValueAt(3.), 3.);

    curve.setKeyFrameInterpolation(eKeyframeTypeFree, 1);
    curve.setKeyFrameDerivatives(3., 4., 1);
    // The segment has slope 1 and its far key a left slope of 3, so the first key's slope comes to
    // 1.5 - 1.5 = 0.
    EXPECT_DOUBLE_EQ(curve.getDerivativeAt(0.), 1.5 * 1. - 0.5 * 3.);
    curve.addKeyFrame(KeyFrame(20., 0.));
    EXPECT_DOUBLE_EQ(curve.getDerivativeAt(10.), 4.);

    std::list<int> removed;
    Curve trimmed = curveOf({{1.7, 9.}, {3., 9.}, {5., 0.}, {6., 1.}, {8.5, 9.}});
    trimmed.removeKeyFramesBeforeTime(5., &removed);
    trimmed.removeKeyFramesAfterTime(6., &removed);
    // Both calls append to the one list, with times cut to whole frames: 1.7 gives 1 and 8.5 gives
    // 8. The keys exactly at 5 and 6 stay.
    EXPECT_THAT(removed, ElementsAre(1, 3, 8));
    EXPECT_EQ(trimmed.getValueAt(0.), 0.);
    EXPECT_EQ(trimmed.getValueAt(9.), 1.);
}

/// The automatic tangents of the keys, in time order.
std::vector<std::pair<double, double>> tangentsOf(const Curve& curve) {
    std::vector<std::pair<double, double>> tangents;
    for (const KeyFrame& key : curve.getKeyFrames_mt_safe())
        tangents.emplace_back(key.getLeftDerivative(), key.getRightDerivative());
    return tangents;
}

void expectSameTangents(const Curve& actual, const Curve& expected, double tolerance) {
    const auto a = tangentsOf(actual), e = tangentsOf(expected);
    // A failed size check leaves the function, so the loop cannot read past the shorter list. A
    // tolerance of 0 asks for equal slopes.
    ASSERT_EQ(a.size(), e.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].first, e[i].first, tolerance) << "left tangent of key " << i;
        EXPECT_NEAR(a[i].second, e[i].second, tolerance) << "right tangent of key " << i;
    }
}

TEST(Curve, AutomaticTangentsDependOnTheKeysAloneNotOnTheOrderOfTheEdits) {
    const Points points{{0., 0.}, {10., 5.}, {20., 3.}, {30., 8.}, {40., 2.}, {50., 6.}};
    // Cubic tangents are worked out together along the curve, to a close approximation.
    const std::pair<KeyframeTypeEnum, double> types[] = {
        {eKeyframeTypeSmooth, 0.}, {eKeyframeTypeCatmullRom, 0.}, {eKeyframeTypeLinear, 0.}, {eKeyframeTypeCubic, 1e-9}};
    for (const auto& [type, tolerance] : types) {
        SCOPED_TRACE(type);
        const Curve forward = curveOf(points, type);
        const Curve backward = curveOf(Points(points.rbegin(), points.rend()), type);
        expectSameTangents(backward, forward, tolerance);

        // A key deleted and put back, as an undo does, gives back every tangent.
        for (const auto& [time, value] : points) {
            SCOPED_TRACE(time);
            Curve edited = forward;
            edited.removeKeyFrameWithTime(time);
            edited.addKeyFrame(KeyFrame(time, value, 0., 0., type));
            expectSameTangents(edited, forward, tolerance);
        }
        // So does a key moved past others and back.
        Curve moved = forward;
        // The key at 10 jumps over those at 20, 30 and 40, so its old and its new neighbours all
        // need new tangents, twice.
        ASSERT_TRUE(moved.moveKeyFrames({{10., 45., 5.}}));
        ASSERT_TRUE(moved.moveKeyFrames({{45., 10., 5.}}));
        expectSameTangents(moved, forward, tolerance);
    }

    // Keys of several types: a key reads an end key as linear, so a key two away from where one came or went reads
    // its neighbour anew, though that neighbour's own tangents stay (a horizontal key's are always flat).
    const KeyframeTypeEnum mixed[] = {eKeyframeTypeSmooth, eKeyframeTypeHorizontal, eKeyframeTypeHorizontal,
                                      eKeyframeTypeSmooth, eKeyframeTypeHorizontal, eKeyframeTypeSmooth};
    const auto keyAt = [&](std::size_t i) {
        return KeyFrame(points[i].first, points[i].second, 0., 0., mixed[i]);
    };
    Curve forward, backward, retyped = curveOf(points, eKeyframeTypeSmooth);
    for (std::size_t i = 0; i < points.size(); ++i) forward.addKeyFrame(keyAt(i));
    for (std::size_t i = points.size(); i-- > 0;) backward.addKeyFrame(keyAt(i));
    // Retyping from the last key to the first leaves each earlier key to be read with its old type
    // until its turn; the tangents must not keep a trace of that.
    for (std::size_t i = points.size(); i-- > 0;) retyped.setKeyFrameInterpolation(mixed[i], int(i));
    expectSameTangents(backward, forward, 0.);
    expectSameTangents(retyped, forward, 0.);
    for (const std::size_t i : {std::size_t(0), std::size_t(1), points.size() - 1}) {
        SCOPED_TRACE(i);
        Curve edited = forward;
        edited.removeKeyFrameWithTime(points[i].first);
        edited.addKeyFrame(keyAt(i));
        expectSameTangents(edited, forward, 0.);
    }
}

TEST(Curve, KeysMoveAsOneSet) {
    Curve curve = curveOf({{1., 10.}, {2., 20.}, {3., 30.}, {4., 40.}});
    // Moved one at a time, the key at 1 would overwrite the one at 2 before that had moved. As a
    // set they make room for each other, and only the key at 4, which is not in the set, is
    // replaced.
    ASSERT_TRUE(curve.moveKeyFrames({{1., 2., 10.}, {2., 3., 20.}, {3., 4., 30.}}));
    EXPECT_EQ(pointsOf(curve), (Points{{2., 10.}, {3., 20.}, {4., 30.}}));

    int position = -1;
    curve.setKeyFrameValueAndTime(9., 0., 0, &position);
    // Key 0 goes from time 2 to 9, past the keys at 3 and 4, and its new index is reported.
    EXPECT_EQ(position, 2);
}

TEST(Curve, ARefusedEditChangesNothing) {
    Owner owner;
    const Curve original = curveOf({{1., 10.}, {2., 20.}, {3., 30.}}, eKeyframeTypeSmooth, Curve(&owner, 0));
    Curve curve = original;
    // Building the curve has already sent notices, so the count starts again here.
    owner.notices = 0;

    // In turn: no key at 7, two keys landing on the same time, and a landing on the key at 3,
    // outside the set, which replaces it by default but is refused here.
    EXPECT_FALSE(curve.moveKeyFrames({{1., 5., 0.}, {7., 8., 0.}}));
    EXPECT_FALSE(curve.moveKeyFrames({{1., 5., 0.}, {2., 5., 0.}}));
    EXPECT_FALSE(curve.moveKeyFrames({{1., 2., 0.}, {2., 3., 0.}}, nullptr, Curve::Landing::isRefused));
    EXPECT_FALSE(curve.moveKeyFrameValueAndTime(1., NAN, 0.));
    EXPECT_THROW(curve.addKeyFrame(KeyFrame(NAN, 0.)), std::invalid_argument);
    EXPECT_THROW(curve.setKeyFrameInterpolation(eKeyframeTypeNone, 1), std::runtime_error);
    EXPECT_THROW(curve.setCurveInterpolation(eKeyframeTypeNone), std::runtime_error);
    EXPECT_THROW(curve.removeKeyFrameWithTime(1.5), std::out_of_range);
    EXPECT_THROW(curve.setKeyFrameLeftDerivative(1., 3), std::out_of_range);
    EXPECT_THROW(curve.removeKeyFrameWithIndex(-2), std::out_of_range);

    EXPECT_FALSE(curve.cloneAndCheckIfChanged(original));
    EXPECT_EQ(owner.notices, 0);
    curve.removeKeyFrameWithIndex(0);
    EXPECT_EQ(owner.notices, 1);
}

TEST(Curve, SmoothsAndCopiesTheKeysOfARange) {
    Curve curve = curveOf({{0., 9.}, {1., 0.}, {2., 10.}, {3., 0.}, {4., 9.}});
    const OfxRangeD range{1., 3.};
    curve.smooth(&range);
    // Only the key at 2 changes: those at the ends of the range keep their values, and those
    // outside it are untouched.
    EXPECT_EQ(pointsOf(curve), (Points{{0., 9.}, {1., 0.}, {2., 5.}, {3., 0.}, {4., 9.}}));
    // The curve is both source and target, so its keys must be read before they are replaced. Keys
    // outside 1 to 3 are dropped, both ends are kept, and the rest shift by 10.
    curve.clone(curve, 10, &range);
    EXPECT_EQ(pointsOf(curve), (Points{{11., 0.}, {12., 5.}, {13., 0.}}));
}

}  // namespace
}  // namespace Ombrix
