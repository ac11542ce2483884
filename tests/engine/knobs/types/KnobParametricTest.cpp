/*
 * Checks knobs whose value is a set of curves over a position. The fixture gives curve 0 of a
 * two-curve knob a straight line from (0, 0) to (1, 2) and makes it the default, so the tests can
 * edit it, reset it, save it or hand it to a master and compare the values read at a position.
 */
#include <cmath>

#include "tests/engine/knobs/KnobFixture.h"

namespace Ombrix::Test {
namespace {

class ParametricKnob : public KnobFixture {
protected:
    ParametricKnob() {
        lookup->addControlPoint(kInternal, 0, 0., 0., eKeyframeTypeLinear);
        lookup->addControlPoint(kInternal, 0, 1., 2., eKeyframeTypeLinear);
        // Without this the two points would count as modifications, and a reset would not bring
        // the line back.
        lookup->setDefaultCurvesFromCurves();
        holder.forgetReports();
    }

    static double valueAt(const KnobParametric& knob, double position) {
        // NaN equals nothing, so a read that leaves the value unwritten fails the comparison as
        // well.
        double value = std::nan("");
        EXPECT_EQ(knob.getValue(0, position, &value), eStatusOK);
        return value;
    }

    const KnobParametricPtr lookup = holder.add<KnobParametric>("lookup", 2);
};

TEST_F(ParametricKnob, EditsAreReportedAndAResetUndoesThem) {
    EXPECT_DOUBLE_EQ(valueAt(*lookup, 0.25), 0.5);
    EXPECT_FALSE(lookup->hasModifications());

    // The line now climbs to 4 at 0.5, so position 0.25 reads 2 instead of 0.5.
    ASSERT_EQ(lookup->setNthControlPoint(kUser, 0, 1, 0.5, 4.), eStatusOK);
    EXPECT_DOUBLE_EQ(valueAt(*lookup, 0.25), 2.);
    EXPECT_THAT(holder.reasons, ElementsAre(kUser));
    EXPECT_TRUE(lookup->hasModifications(0));

    // The maximum limits what is read: 2 becomes 1.5.
    lookup->setMaximum(1.5);
    EXPECT_DOUBLE_EQ(valueAt(*lookup, 0.25), 1.5);

    lookup->resetToDefaultValue(0);
    EXPECT_DOUBLE_EQ(valueAt(*lookup, 0.25), 0.5);
    EXPECT_FALSE(lookup->hasModifications());
}

TEST_F(ParametricKnob, BadIndexesAndNumbersFailAndChangeNothing) {
    double key = 0.;
    double value = 0.;
    // The knob has curves 0 and 1 and curve 0 has points 0 and 1, so each call has one index out
    // of range or a number that is not finite. The extra parentheses keep the commas from
    // splitting the macro's arguments.
    EXPECT_THAT(
        (std::vector{lookup->addControlPoint(kUser, -1, 0.5, 1.), lookup->addControlPoint(kUser, 2, 0.5, 1.),
                     lookup->addControlPoint(kUser, 0, INFINITY, 1.), lookup->setNthControlPoint(kUser, 0, 0, 0., NAN),
                     lookup->setNthControlPoint(kUser, 0, 2, 0., 1.),
                     lookup->setNthControlPoint(kUser, 0, -1, 0., 1., 0., 0.), lookup->deleteControlPoint(kUser, 0, -2),
                     lookup->getNthControlPoint(0, 2, &key, &value), lookup->getValue(-1, 0., &value)}),
        testing::Each(eStatusFailed));
    lookup->setCurveColor(2, 0., 0., 0.);
    EXPECT_EQ(holder.evaluations, 0);
    EXPECT_FALSE(lookup->hasModificationsForSerialization());

    // Index -1 names no point, and removing it is no failure.
    int count = 0;
    EXPECT_EQ(lookup->deleteControlPoint(kUser, 0, -1), eStatusOK);
    lookup->getNControlPoints(0, &count);
    EXPECT_EQ(count, 2);
}

TEST_F(ParametricKnob, CurvesSurviveSavingAndExtraOnesAreIgnored) {
    std::list<Curve> curves;
    lookup->saveParametricCurves(&curves);
    ASSERT_EQ(curves.size(), 2u);
    const auto loaded = holder.add<KnobParametric>("loaded", 1);
    // Two saved curves meet a knob with one; the first still reads 2 * 0.5 = 1.
    loaded->loadParametricCurves(curves);
    EXPECT_DOUBLE_EQ(valueAt(*loaded, 0.5), 1.);
}

TEST_F(ParametricKnob, AnAliasHandsOverItsLookAndThenReadsItsMaster) {
    lookup->setCurveColor(0, 1., 0.5, 0.);
    const auto master = holder.add<KnobParametric>("master", 2);
    ASSERT_TRUE(lookup->setKnobAsAliasOfThis(master, true));
    double r = 0., g = 0., b = 0.;
    master->getCurveColor(0, &r, &g, &b);
    EXPECT_EQ(g, 0.5);

    // The reset returns the master to the line it took over from the alias, which is why position
    // 1 still reads 2 after the new point.
    master->resetToDefaultValue(0);
    master->addControlPoint(kUser, 0, 0.5, 9.);
    EXPECT_DOUBLE_EQ(valueAt(*lookup, 0.5), 9.);
    EXPECT_DOUBLE_EQ(valueAt(*lookup, 1.), 2.);
}

}  // namespace
}  // namespace Ombrix::Test
