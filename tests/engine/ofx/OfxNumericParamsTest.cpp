/*
 * Checks how numeric OFX parameters become knobs and how values pass between the two. Each test
 * has the scripted plug-in define its parameters through `declare`, then works from both sides:
 * through the parameter and property suites with the instance's handles, and through the knobs
 * that the host built. What one side writes is expected on the other, at the matching component.
 * `declare` has to come before any suite call, because the suites and the parameter set are taken
 * from the plug-in instance that it creates.
 */
#include <climits>

#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/project/Project.h"
#include "tests/engine/ofx/OfxParamFixture.h"

namespace Ombrix::Test {
namespace {

using OfxNumericParams = OfxParamTest;

// Defines a two-component parameter as one half of a rectangle. Part 1 is the position, kept in
// components 0 and 1 of the shared knob; part 2 is the size, kept in components 2 and 3. The
// property set is returned so that a caller can set more on it, such as a label.
OfxPropertySetHandle defineRectanglePart(const Probe::Call& call, const char* type, const char* name, int part) {
    OfxPropertySetHandle set = call.defineParam(type, name);
    call.props().propSetInt(set, kOmbrixOfxParamPropTypeRectangle, 0, part);
    return set;
}

TEST_F(OfxNumericParams, NumbersTakeTheirRangesStepsAndDigits) {
    EffectInstance& fx = declare([](const Probe::Call& call) {
        call.defineParam(kOfxParamTypeInteger, "count");
        OfxPropertySetHandle coarse = call.defineParam(kOfxParamTypeDouble, "coarse");
        // A step or digit count of zero is not taken literally: the knob is expected to show a
        // step of 1 and 2 decimals instead. The nonzero ones of `fine` must arrive unchanged.
        call.props().propSetDouble(coarse, kOfxParamPropIncrement, 0, 0.);
        call.props().propSetInt(coarse, kOfxParamPropDigits, 0, 0);
        OfxPropertySetHandle fine = call.defineParam(kOfxParamTypeDouble, "fine");
        call.props().propSetDouble(fine, kOfxParamPropIncrement, 0, 0.25);
        call.props().propSetInt(fine, kOfxParamPropDigits, 0, 4);
        call.props().propSetDouble(fine, kOfxParamPropDefault, 0, 3.);
    });
    auto& count = knobOf<KnobInt>(fx, "count");
    // `count` was declared without any range, so its knob has to span all of int.
    EXPECT_EQ(count.getMinimum(), INT_MIN);
    EXPECT_EQ(count.getMaximum(), INT_MAX);
    EXPECT_EQ(count.getIncrements()[0], 1);
    EXPECT_EQ(knobOf<KnobDouble>(fx, "coarse").getIncrements()[0], 1.);
    EXPECT_EQ(knobOf<KnobDouble>(fx, "coarse").getDecimals()[0], 2);
    EXPECT_EQ(knobOf<KnobDouble>(fx, "fine").getIncrements()[0], 0.25);
    EXPECT_EQ(knobOf<KnobDouble>(fx, "fine").getDecimals()[0], 4);

    // Integers have neither a derivative nor an integral here. The refused calls must also leave
    // their output alone, which the 7 would betray if either wrote to it.
    int untouched = 7;
    EXPECT_EQ(params().paramGetDerivative(param("count"), 0., &untouched), kOfxStatErrUnsupported);
    EXPECT_EQ(params().paramGetIntegral(param("count"), 0., 1., &untouched), kOfxStatErrUnsupported);
    EXPECT_EQ(untouched, 7);
    double integral = 0;
    // `fine` has no keys yet and stays at its default of 3, so the integral over the 10 frames
    // from 10 to 20 is 3 * 10 = 30.
    ASSERT_EQ(params().paramGetIntegral(param("fine"), 10., 20., &integral), kOfxStatOK);
    EXPECT_DOUBLE_EQ(integral, 30.);

    // A new default waits for a reset.
    props().propSetDouble(propsOf("fine"), kOfxParamPropDefault, 0, 5.);
    auto& fine = knobOf<KnobDouble>(fx, "fine");
    // No value was set on `fine`, and still the changed default must not show through: it only
    // becomes the value once the knob is reset.
    EXPECT_EQ(fine.getValue(), 3.);
    fine.resetToDefaultValue(0);
    EXPECT_EQ(fine.getValue(), 5.);

    // Values outside the range are clamped when read, before and after the keys too.
    props().propSetDouble(propsOf("fine"), kOfxParamPropMax, 0, 8.);
    params().paramSetValueAtTime(param("fine"), 0., 1.);
    params().paramSetValueAtTime(param("fine"), 10., 6.);
    double value = 0;
    // The keys are 1 at frame 0 and 6 at frame 10, and frame 40 lies well past the last one. How
    // the curve continues there is left open, so the value is only bounded: not below the last
    // key, 6, and not above the new maximum, 8.
    params().paramGetValueAtTime(param("fine"), 40., &value);
    EXPECT_LE(value, 8.);
    EXPECT_GE(value, 6.);
}

TEST_F(OfxNumericParams, EveryNumberTypeKeysAndReadsBackThroughTheSuite) {
    struct Case {
        const char* type;
        const char* name;
        /// Sets the values 1, 2, ... at frame 5 and 10, 20, ... at frame 15, then reads frame 15 back, summed.
        std::function<double(const OfxParameterSuiteV1&, OfxParamHandle)> keyAndRead;
    };
    // The suite's set and get functions are variadic, so the compiler can't convert or check what
    // is passed: the number and the type of the arguments must match the parameter exactly. That
    // is why each component count has its own branch, and why ints and doubles have separate
    // functions.
    const auto ints = [](int count) {
        return [count](const OfxParameterSuiteV1& suite, OfxParamHandle handle) {
            // Components that the parameter lacks stay zero and add nothing to the sum.
            int v[3] = {};
            if (count == 1) {
                suite.paramSetValueAtTime(handle, 5., 1);
                suite.paramSetValueAtTime(handle, 15., 10);
                suite.paramGetValueAtTime(handle, 15., &v[0]);
            } else if (count == 2) {
                suite.paramSetValueAtTime(handle, 5., 1, 2);
                suite.paramSetValueAtTime(handle, 15., 10, 20);
                suite.paramGetValueAtTime(handle, 15., &v[0], &v[1]);
            } else {
                suite.paramSetValueAtTime(handle, 5., 1, 2, 3);
                suite.paramSetValueAtTime(handle, 15., 10, 20, 30);
                suite.paramGetValueAtTime(handle, 15., &v[0], &v[1], &v[2]);
            }
            return double(v[0] + v[1] + v[2]);
        };
    };
    const auto doubles = [](int count) {
        return [count](const OfxParameterSuiteV1& suite, OfxParamHandle handle) {
            double v[4] = {};
            if (count == 1) {
                suite.paramSetValueAtTime(handle, 5., 1.);
                suite.paramSetValueAtTime(handle, 15., 10.);
                suite.paramGetValueAtTime(handle, 15., &v[0]);
            } else if (count == 2) {
                suite.paramSetValueAtTime(handle, 5., 1., 2.);
                suite.paramSetValueAtTime(handle, 15., 10., 20.);
                suite.paramGetValueAtTime(handle, 15., &v[0], &v[1]);
            } else if (count == 3) {
                suite.paramSetValueAtTime(handle, 5., 1., 2., 3.);
                suite.paramSetValueAtTime(handle, 15., 10., 20., 30.);
                suite.paramGetValueAtTime(handle, 15., &v[0], &v[1], &v[2]);
            } else {
                // Only RGBA has four components, and so the integer function above needs no such
                // branch.
                suite.paramSetValueAtTime(handle, 5., 1., 2., 3., 4.);
                suite.paramSetValueAtTime(handle, 15., 10., 20., 30., 40.);
                suite.paramGetValueAtTime(handle, 15., &v[0], &v[1], &v[2], &v[3]);
            }
            return v[0] + v[1] + v[2] + v[3];
        };
    };
    const std::vector<Case> cases = {
        {kOfxParamTypeInteger, "i1", ints(1)},     {kOfxParamTypeInteger2D, "i2", ints(2)},
        {kOfxParamTypeInteger3D, "i3", ints(3)},   {kOfxParamTypeDouble, "d1", doubles(1)},
        {kOfxParamTypeDouble2D, "d2", doubles(2)}, {kOfxParamTypeDouble3D, "d3", doubles(3)},
        {kOfxParamTypeRGB, "rgb", doubles(3)},     {kOfxParamTypeRGBA, "rgba", doubles(4)},
    };
    EffectInstance& fx = declare([&](const Probe::Call& call) {
        for (const Case& c : cases) call.defineParam(c.type, c.name);
    });
    for (const Case& c : cases) {
        const double sum = c.keyAndRead(params(), param(c.name));
        const KnobIPtr knob = fx.getKnobByName(c.name);
        // The values at frame 15 are 10, 20, ... up to 10n for n components, which add up to 10 *
        // n * (n + 1) / 2: 10 for one component, 60 for three and 100 for four. A component that
        // was dropped or read from the wrong frame changes the sum.
        EXPECT_EQ(sum, 10. * knob->getDimension() * (knob->getDimension() + 1) / 2) << c.name;
        unsigned int keys = 0;
        EXPECT_EQ(params().paramGetNumKeys(param(c.name), &keys), kOfxStatOK) << c.name;
        // Keys are counted by frame and not by component: an RGBA parameter keyed at frames 5 and
        // 15 has 2 keys, not 8.
        EXPECT_EQ(keys, 2u) << c.name;
        // The last component must hold both keys as well, which a setter that keyed only the first
        // one would fail.
        EXPECT_EQ(knob->getKeyFramesCount(ViewSpec(0), knob->getDimension() - 1), 2) << c.name;
        // The count can only fall to 1 if the key at frame 5 goes from every component, since a
        // key left in one of them would still make that frame count.
        EXPECT_EQ(params().paramDeleteKey(param(c.name), 5.), kOfxStatOK) << c.name;
        params().paramGetNumKeys(param(c.name), &keys);
        EXPECT_EQ(keys, 1u) << c.name;
    }
}

TEST_F(OfxNumericParams, NormalisedDefaultsAreScaledByTheFormatAndValuesAreNot) {
    // Set before the node exists, so that the defaults are scaled by 1920 x 1080 when the
    // parameters are made.
    project()->setProjectDefaultFormat(Format(0, 0, 1920, 1080, "HD", 1.));
    struct Case {
        const char* name;
        const char* type;
        const char* doubleType;
        bool normalisedCoordinates;
        std::vector<double> defaults;
        std::vector<double> values;  ///< What the knob holds and the plug-in reads.
    };
    // A normalised coordinate system scales the default: a single number by the width (0.5 * 1920
    // = 960), a pair by width and height (0.5 * 1920 = 960 and 0.5 * 1080 = 540). Without it a
    // normalised double type leaves the default as it is, as `height` and `mark` show. `across` is
    // the exception: one component of type NormalisedXY is scaled by the width all the same.
    const std::vector<Case> cases = {
        {"half", kOfxParamTypeDouble, kOfxParamDoubleTypePlain, true, {0.5}, {960.}},
        {"height", kOfxParamTypeDouble, kOfxParamDoubleTypeNormalisedY, false, {0.25}, {0.25}},
        {"across", kOfxParamTypeDouble, kOfxParamDoubleTypeNormalisedXY, false, {0.5}, {960.}},
        {"spot", kOfxParamTypeDouble2D, kOfxParamDoubleTypeXY, true, {0.5, 0.5}, {960., 540.}},
        {"mark", kOfxParamTypeDouble2D, kOfxParamDoubleTypeNormalisedXY, false, {0.5, 0.5}, {0.5, 0.5}},
        {"box_position", kOfxParamTypeDouble2D, kOfxParamDoubleTypePlain, true, {0.25, 0.5}, {480., 540.}},
        {"box_size", kOfxParamTypeDouble2D, kOfxParamDoubleTypePlain, true, {1., 1.}, {1920., 1080.}},
    };
    declare([&](const Probe::Call& call) {
        for (const Case& c : cases) {
            OfxPropertySetHandle set = call.defineParam(c.type, c.name);
            call.props().propSetString(set, kOfxParamPropDoubleType, 0, c.doubleType);
            if (c.normalisedCoordinates) {
                call.props().propSetString(set, kOfxParamPropDefaultCoordinateSystem, 0,
                                           kOfxParamCoordinatesNormalised);
            }
            call.props().propSetDoubleN(set, kOfxParamPropDefault, static_cast<int>(c.defaults.size()),
                                        c.defaults.data());
            // The prefix takes characters 0 to 3, so `name[4]` is the first letter of the half's
            // own name: 'p' for the position, part 1, and 's' for the size, part 2. Each half must
            // be scaled on its own although both end up in one knob.
            if (std::string_view(c.name).rfind("box_", 0) == 0) {
                call.props().propSetInt(set, kOmbrixOfxParamPropTypeRectangle, 0, c.name[4] == 'p' ? 1 : 2);
            }
        }
    });
    for (const Case& c : cases) {
        // Filled with -1, which no case expects, so a component that the suite leaves unwritten
        // makes the comparison fail.
        std::vector<double> read(c.values.size(), -1.);
        if (read.size() == 1) {
            ASSERT_EQ(params().paramGetValue(param(c.name), &read[0]), kOfxStatOK);
        } else {
            ASSERT_EQ(params().paramGetValue(param(c.name), &read[0], &read[1]), kOfxStatOK);
        }
        EXPECT_EQ(read, c.values) << c.name;
    }
    EXPECT_TRUE(knobOf<KnobDouble>(effect(), "spot").getIsSpatial());
    // The knob holds pixels already, 960 and 540 here, so it must have no normalisation policy of
    // its own.
    EXPECT_EQ(knobOf<KnobDouble>(effect(), "spot").getNormalizationPolicy(0), eNormalizationPolicyNone);
}

TEST_F(OfxNumericParams, ColoursAreNamedComponentsThatChangeTogether) {
    EffectInstance& fx = declare([](const Probe::Call& call) {
        call.setDoubles(call.defineParam(kOfxParamTypeRGBA, "tint"), kOfxParamPropDefault, {0.5, 0.5, 0.5, 1.});
        call.setDoubles(call.defineParam(kOfxParamTypeRGB, "base"), kOfxParamPropDefault, {1., 2., 3.});
    });
    auto& tint = knobOf<KnobColor>(fx, "tint");
    ASSERT_EQ(tint.getDimension(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tint.getValue(i), i == 3 ? 1. : 0.5);
        // Indexing the literal gives one letter for each component, so component 0 must be named
        // "r" and component 3 "a".
        EXPECT_EQ(tint.getDimensionName(i), std::string(1, "rgba"[i]));
        EXPECT_EQ(tint.getDisplayMinimum(i), 0.);
        EXPECT_EQ(tint.getDisplayMaximum(i), 1.);
        // The range from 0 to 1 is only for display. The real minimum is practically unbounded, so
        // values outside the display range are not cut off.
        EXPECT_LT(tint.getMinimum(i), -1e300);
    }

    ASSERT_EQ(params().paramSetValue(param("tint"), 1., 0., 0., 1.), kOfxStatOK);
    EXPECT_EQ(tint.getValue(0), 1.);
    EXPECT_EQ(tint.getValue(1), 0.);

    // The keys are set on single components: red and green at frame 10, alpha at frame 20. The
    // plug-in sees one parameter, so it must count the distinct frames, 10 and 20, and get 2
    // rather than 3.
    tint.setValueAtTime(10., 0.1, ViewSpec::all(), 0);
    tint.setValueAtTime(10., 0.2, ViewSpec::all(), 1);
    tint.setValueAtTime(20., 0.3, ViewSpec::all(), 3);
    unsigned int keys = 0;
    params().paramGetNumKeys(param("tint"), &keys);
    EXPECT_EQ(keys, 2u);

    double sums[3] = {};
    // `base` is constant, so over 2 frames each component integrates to twice its value: 1, 2, 3
    // become 2, 4, 6.
    ASSERT_EQ(params().paramGetIntegral(param("base"), 0., 2., &sums[0], &sums[1], &sums[2]), kOfxStatOK);
    EXPECT_EQ(std::vector<double>(sums, sums + 3), (std::vector<double>{2., 4., 6.}));

    plugin().setDoubles(propsOf("base"), kOfxParamPropDefault, {0., 0., 0.});
    auto& base = knobOf<KnobColor>(fx, "base");
    // The new default reaches the knob at once, but the blue value stays at the 3 it was declared
    // with.
    EXPECT_EQ(base.getDefaultValue(2), 0.);
    EXPECT_EQ(base.getValue(2), 3.);
}

TEST_F(OfxNumericParams, PartsOfARectangleOrAMatrixShareOneKnob) {
    EffectInstance& fx = declare([](const Probe::Call& call) {
        defineRectanglePart(call, kOfxParamTypeDouble2D, "crop_position", 1);
        defineRectanglePart(call, kOfxParamTypeDouble2D, "crop_size", 2);
        // The size comes before the position this time: the order of the halves must not matter,
        // and the label given to one half has to end up on the shared knob.
        call.props().propSetString(defineRectanglePart(call, kOfxParamTypeDouble2D, "area_size", 2), kOfxPropLabel, 0,
                                   "Area");
        defineRectanglePart(call, kOfxParamTypeDouble2D, "area_position", 1);
        // The knob of this one is looked up as `box`, so both suffixes are removed from its name.
        // `bare` has no suffix and keeps its name. Each is declared as a size alone and still has
        // to give a knob of four components.
        defineRectanglePart(call, kOfxParamTypeDouble2D, "box_size_size", 2);
        defineRectanglePart(call, kOfxParamTypeDouble2D, "bare", 2);
        defineRectanglePart(call, kOfxParamTypeInteger2D, "pixels_position", 1);
        defineRectanglePart(call, kOfxParamTypeInteger2D, "pixels_size", 2);
        for (int row = 1; row <= 3; ++row) {
            const std::string name = "warp_row" + std::to_string(row);
            // The property's value is the row, counted from 1. Row r fills components 3 * (r - 1)
            // to 3 * (r - 1) + 2 of the nine, so row 2 has 3 to 5.
            call.props().propSetInt(call.defineParam(kOfxParamTypeDouble3D, name.c_str()), kOmbrixOfxParamTypeMatrix3x3,
                                    0, row);
        }
    });
    auto& crop = knobOf<KnobDouble>(fx, "crop");
    EXPECT_EQ(crop.getDimension(), 4);
    EXPECT_TRUE(crop.isRectangle() && crop.isSliderDisabled());
    // Writing one half must leave the other alone: the size goes to components 2 and 3, while
    // component 0 of the position stays 0.
    ASSERT_EQ(params().paramSetValue(param("crop_size"), 30., 40.), kOfxStatOK);
    EXPECT_EQ(crop.getValue(0), 0.);
    EXPECT_EQ(crop.getValue(2), 30.);
    EXPECT_EQ(crop.getValue(3), 40.);
    // Now the other way round: component 1 of the knob is the second number that the plug-in reads
    // from the position.
    crop.setValue(5., ViewSpec::all(), 1);
    double x = -1;
    double y = -1;
    params().paramGetValue(param("crop_position"), &x, &y);
    EXPECT_EQ(x, 0.);
    EXPECT_EQ(y, 5.);

    auto& area = knobOf<KnobDouble>(fx, "area");
    EXPECT_EQ(area.getDimension(), 4);
    EXPECT_EQ(area.getLabel(), "Area");
    EXPECT_EQ(knobOf<KnobDouble>(fx, "box").getDimension(), 4);
    EXPECT_EQ(knobOf<KnobDouble>(fx, "bare").getDimension(), 4);
    params().paramSetValue(param("bare"), 1., 2.);
    // `bare` is part 2, so its second number lands in component 3 even though no position was
    // declared.
    EXPECT_EQ(knobOf<KnobDouble>(fx, "bare").getValue(3), 2.);

    auto& pixels = knobOf<KnobInt>(fx, "pixels");
    EXPECT_TRUE(pixels.isRectangle() && pixels.isSliderDisabled());
    int unchanged = 9;
    // An integer rectangle answers with another status than a plain integer, which reports
    // `kOfxStatErrUnsupported`. Both outputs point to the same variable, so a write to either
    // would show.
    EXPECT_EQ(params().paramGetDerivative(param("pixels_size"), 0., &unchanged, &unchanged),
              kOfxStatErrMissingHostFeature);
    EXPECT_EQ(unchanged, 9);
    params().paramSetValue(param("pixels_size"), 640, 480);
    EXPECT_EQ(pixels.getValue(2), 640);

    auto& warp = knobOf<KnobDouble>(fx, "warp");
    ASSERT_EQ(warp.getDimension(), 9);
    // Component 0 belongs to row 1, components 4 and 5 to row 2. Row 2 must therefore count the
    // keys at frames 2 and 3 only, and not the one at frame 1.
    warp.setValueAtTime(1., 1., ViewSpec::all(), 0);
    warp.setValueAtTime(2., 1., ViewSpec::all(), 4);
    warp.setValueAtTime(3., 1., ViewSpec::all(), 5);
    unsigned int keys = 0;
    params().paramGetNumKeys(param("warp_row2"), &keys);
    EXPECT_EQ(keys, 2u);
    params().paramSetValue(param("warp_row3"), 7., 8., 9.);
    // Row 3 covers components 6 to 8, so its last number is in 8. Component 2, the end of row 1,
    // must not have changed.
    EXPECT_EQ(warp.getValue(8), 9.);
    EXPECT_EQ(warp.getValue(2), 0.);
}

TEST_F(OfxNumericParams, AnAbsolutePointGetsAHandleUnlessThePlugInDrawsItsOwn) {
    // Both parameters are plain pairs that differ only in their double type, so that type alone
    // has to decide which one gets the host's handle.
    EffectInstance& fx = declare([](const Probe::Call& call) {
        call.props().propSetString(call.defineParam(kOfxParamTypeDouble2D, "centre"), kOfxParamPropDoubleType, 0,
                                   kOfxParamDoubleTypeXYAbsolute);
        call.props().propSetString(call.defineParam(kOfxParamTypeDouble2D, "scale"), kOfxParamPropDoubleType, 0,
                                   kOfxParamDoubleTypeScale);
    });
    auto& centre = knobOf<KnobDouble>(fx, "centre");
    EXPECT_TRUE(centre.getHasHostOverlayHandle());
    EXPECT_TRUE(centre.isSliderDisabled() && centre.getIsSpatial());
    EXPECT_FALSE(knobOf<KnobDouble>(fx, "scale").getHasHostOverlayHandle());
}

}  // namespace
}  // namespace Ombrix::Test
