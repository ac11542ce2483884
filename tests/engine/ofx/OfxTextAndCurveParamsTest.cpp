/*
 * Covers parameters whose values are not plain numbers: texts, paths, custom values and parametric
 * curves. Texts are read through the parameter suite, which lends a pointer, and are compared with
 * what the knob stores; for paths the two differ by the project's variables. Custom parameters add
 * a callback into the plug-in, whose arguments are recorded in a file-wide record. Curves go
 * through a suite of their own, and the last test shows where it and the generic one refuse a
 * call.
 */
#include <cmath>
#include <limits>
#include <thread>

#include "engine/animation/Curve.h"
#include "engine/knobs/types/KnobFile.h"
#include "engine/knobs/types/KnobOutputFile.h"
#include "engine/knobs/types/KnobParametric.h"
#include "engine/knobs/types/KnobPath.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/project/Project.h"
#include "tests/engine/ofx/OfxParamFixture.h"

namespace Ombrix::Test {
namespace {

using OfxTextParams = OfxParamTest;
using OfxCurveParams = OfxParamTest;

// Returns a copy, so the result outlasts the pointer the suite lends. A failure or a null pointer
// gives "<failed>", which keeps it apart from an empty text, a valid answer.
std::string textOf(const OfxParameterSuiteV1& params, OfxParamHandle param) {
    const char* text = nullptr;
    if (params.paramGetValue(param, &text) != kOfxStatOK || !text) return "<failed>";
    return text;
}

// The same for a given time, with the same mark for a failure.
std::string textAt(const OfxParameterSuiteV1& params, OfxParamHandle param, double time) {
    const char* text = nullptr;
    if (params.paramGetValueAtTime(param, time, &text) != kOfxStatOK || !text) return "<failed>";
    return text;
}

TEST_F(OfxTextParams, TheStringModeChoosesTheKnob) {
    // A parameter to declare and a test for the knob it must get. The test receives null if no
    // knob was made; the casts then yield null too, so every case but "odd" fails on a missing
    // knob.
    struct Case {
        const char* name;
        const char* mode;
        int mustExist;
        std::function<bool(const KnobIPtr&)> isRight;
    };
    // Gives null for any other knob type, so each use tests the pointer before following it.
    const auto string = [](const KnobIPtr& knob) { return std::dynamic_pointer_cast<KnobString>(knob); };
    const std::vector<Case> cases = {
        {"input", kOfxParamStringIsFilePath, 1,
         [](const KnobIPtr& knob) {
             // "input" and "output" share one mode and differ in whether the file must exist: 1
             // gives a knob for reading a file, 0 one for writing it. Neither may treat the path
             // as a sequence.
             const auto file = std::dynamic_pointer_cast<KnobFile>(knob);
             return file && !file->isSequenceInput();
         }},
        {"output", kOfxParamStringIsFilePath, 0,
         [](const KnobIPtr& knob) {
             const auto file = std::dynamic_pointer_cast<KnobOutputFile>(knob);
             return file && !file->isSequenceDialogEnabled() && !file->isSequenceOutput();
         }},
        {"folder", kOfxParamStringIsDirectoryPath, 0,
         [](const KnobIPtr& knob) {
             const auto path = std::dynamic_pointer_cast<KnobPath>(knob);
             return path && !path->isMultiPath();
         }},
        {"line", kOfxParamStringIsSingleLine, 0,
         [=](const KnobIPtr& knob) { return string(knob) && !string(knob)->isMultiLine(); }},
        {"caption", kOfxParamStringIsLabel, 0,
         [=](const KnobIPtr& knob) {
             // All cases ask for animation in the declaration below, yet a label refuses it and is
             // disabled as well.
             return string(knob) && string(knob)->isLabel() && !knob->isEnabled(0) && !knob->isAnimationEnabled();
         }},
        {"notes", kOfxParamStringIsMultiLine, 0,
         [=](const KnobIPtr& knob) {
             return string(knob) && string(knob)->isMultiLine() && !string(knob)->usesRichText();
         }},
        {"rich", kOfxParamStringIsRichTextFormat, 0,
         [=](const KnobIPtr& knob) {
             // Differs from "notes" in the rich text flag alone; both have several lines.
             return string(knob) && string(knob)->isMultiLine() && string(knob)->usesRichText();
         }},
        {"odd", "NoSuchMode", 0, [](const KnobIPtr& knob) { return !knob; }},
    };
    EffectInstance& fx = declare([&](const Probe::Call& call) {
        for (const Case& c : cases) {
            OfxPropertySetHandle set = call.defineParam(kOfxParamTypeString, c.name);
            call.props().propSetString(set, kOfxParamPropStringMode, 0, c.mode);
            call.props().propSetInt(set, kOfxParamPropStringFilePathExists, 0, c.mustExist);
            call.props().propSetInt(set, kOfxParamPropAnimates, 0, 1);
        }
    });
    for (const Case& c : cases) EXPECT_TRUE(c.isRight(fx.getKnobByName(c.name))) << c.name;
    // An unknown mode leaves the parameter without a knob, but reading it still succeeds with an
    // empty text.
    EXPECT_EQ(textOf(params(), param("odd")), "");
}

TEST_F(OfxTextParams, PathsAreStoredWithTheProjectsVariablesAndReadExpanded) {
    KnobTable::Table variables;
    // The table is read, extended and written back, so that variables already there survive. This
    // has to happen before declare(), since the default path of "folder" is to be stored with the
    // variable.
    project()->getEnvVarKnob()->getTable(&variables);
    variables.push_back({"Shots", "/nowhere/shots"});
    project()->getEnvVarKnob()->setTable(variables);
    EffectInstance& fx = declare([](const Probe::Call& call) {
        OfxPropertySetHandle input = call.defineParam(kOfxParamTypeString, "input");
        call.props().propSetString(input, kOfxParamPropStringMode, 0, kOfxParamStringIsFilePath);
        call.props().propSetInt(input, kOfxParamPropStringFilePathExists, 0, 1);
        OfxPropertySetHandle folder = call.defineParam(kOfxParamTypeString, "folder");
        call.props().propSetString(folder, kOfxParamPropStringMode, 0, kOfxParamStringIsDirectoryPath);
        call.props().propSetString(folder, kOfxParamPropDefault, 0, "/nowhere/shots/plates");
        call.defineParam(kOfxParamTypeString, "line");
    });
    // The knob keeps "[Shots]/a.exr" while the plug-in reads back the full path it wrote.
    ASSERT_EQ(params().paramSetValue(param("input"), "/nowhere/shots/a.exr"), kOfxStatOK);
    EXPECT_EQ(knobOf<KnobFile>(fx, "input").getValue(), "[Shots]/a.exr");
    EXPECT_EQ(textOf(params(), param("input")), "/nowhere/shots/a.exr");

    auto& folder = knobOf<KnobPath>(fx, "folder");
    // The default went through the same replacement as a written value, both in the knob's value
    // and in its stored default.
    EXPECT_EQ(folder.getValue(), "[Shots]/plates");
    EXPECT_EQ(folder.getDefaultValue(0), "[Shots]/plates");
    EXPECT_EQ(textOf(params(), param("folder")), "/nowhere/shots/plates");

    // Plain text is no path.
    params().paramSetValue(param("line"), "/nowhere/shots/a.exr");
    // This text starts with the variable's path too, but an ordinary string is stored as written.
    EXPECT_EQ(knobOf<KnobString>(fx, "line").getValue(), "/nowhere/shots/a.exr");
    unsigned int keys = 9;
    // Counting the keys of a path succeeds and gives 0 instead of failing; the 9 shows that the
    // count is written.
    EXPECT_EQ(params().paramGetNumKeys(param("folder"), &keys), kOfxStatOK);
    EXPECT_EQ(keys, 0u);
}

TEST_F(OfxTextParams, TextsReadAtATimeTakeTheNearestFrame) {
    EffectInstance& fx = declare([](const Probe::Call& call) {
        call.props().propSetInt(call.defineParam(kOfxParamTypeString, "line"), kOfxParamPropAnimates, 0, 1);
    });
    ASSERT_EQ(params().paramSetValueAtTime(param("line"), 12., "twelve"), kOfxStatOK);
    ASSERT_EQ(params().paramSetValueAtTime(param("line"), 13., "thirteen"), kOfxStatOK);
    EXPECT_EQ(knobOf<KnobString>(fx, "line").getKeyFramesCount(ViewSpec(0), 0), 2);
    // The keys are at 12 and 13. Time 12.49 rounds to 12, and the half at 12.5 goes up to 13.
    EXPECT_EQ(textAt(params(), param("line"), 12.49), "twelve");
    EXPECT_EQ(textAt(params(), param("line"), 12.5), "thirteen");
    unsigned int keys = 0;
    params().paramGetNumKeys(param("line"), &keys);
    EXPECT_EQ(keys, 2u);

    // What a thread was lent stays while another thread reads the same parameter.
    const char* here = nullptr;
    // The pointer is kept, not copied, because its lifetime is under test.
    params().paramGetValueAtTime(param("line"), 12., &here);
    // Joined before the comparison, so the other thread's read has certainly taken place by then.
    std::thread([&] {
        const char* there = nullptr;
        params().paramGetValueAtTime(param("line"), 13., &there);
        EXPECT_STREQ(there, "thirteen");
    }).join();
    EXPECT_STREQ(here, "twelve");
}

/// What the plug-in's interpolation last received, and what it answers.
struct Interpolation {
    // Lets the callback read its property sets. It must be set before the first read that falls
    // between two keys.
    const Probe::Api* plugin = nullptr;
    int calls = 0;
    std::string values[2];
    double times[2] = {};
    // The position between the two keys, from 0 to 1; -1 means that no call has come yet.
    double amount = -1;
    // Left empty, the callback returns success without writing a result.
    std::string answer;
};
// The callback is a plain function with no argument for the test's own data, so it finds its
// record here. It points to a local variable of the test and is valid only while that runs.
Interpolation* interpolation = nullptr;

// Stores the texts and times of the two surrounding keys and the amount, then hands back the
// prepared answer. It reports kOfxStatOK even without an answer, so the host has to notice the
// missing text itself.
OfxStatus interpolate(OfxParamSetHandle, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
    Interpolation& seen = *interpolation;
    ++seen.calls;
    for (int i = 0; i < 2; ++i) {
        seen.values[i] = seen.plugin->getString(inArgs, kOfxParamPropCustomValue, i);
        seen.times[i] = seen.plugin->getDouble(inArgs, kOfxParamPropInterpolationTime, i);
    }
    seen.amount = seen.plugin->getDouble(inArgs, kOfxParamPropInterpolationAmount);
    if (!seen.answer.empty())
        seen.plugin->props().propSetString(outArgs, kOfxParamPropCustomValue, 0, seen.answer.c_str());
    return kOfxStatOK;
}

TEST_F(OfxTextParams, ACustomParameterAsksThePlugInBetweenKeys) {
    Interpolation seen;
    // Set before anything can call the callback, which dereferences it unchecked.
    interpolation = &seen;
    EffectInstance& fx = declare([](const Probe::Call& call) {
        OfxPropertySetHandle set = call.defineParam(kOfxParamTypeCustom, "shape");
        call.props().propSetInt(set, kOfxParamPropAnimates, 0, 1);
        // Registers the callback; the property holds a plain pointer, hence the cast.
        call.props().propSetPointer(set, kOfxParamPropCustomCallbackV1, 0, reinterpret_cast<void*>(&interpolate));
    });
    seen.plugin = &plugin();
    seen.answer = "A+B";
    OfxParamHandle shape = param("shape");
    ASSERT_EQ(params().paramSetValueAtTime(shape, 0., "A"), kOfxStatOK);
    ASSERT_EQ(params().paramSetValueAtTime(shape, 10., "B"), kOfxStatOK);

    EXPECT_EQ(textAt(params(), shape, 2.5), "A+B");
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.values[0] + seen.values[1], "AB");
    EXPECT_EQ(seen.times[0], 0.);
    EXPECT_EQ(seen.times[1], 10.);
    // Time 2.5 lies a quarter of the way from the key at 0 to the key at 10.
    EXPECT_DOUBLE_EQ(seen.amount, 0.25);

    // On a key, or outside the keys, the text of that key or of the nearest one is returned.
    for (const auto& [time, text] : {std::pair{0., "A"}, {10., "B"}, {-5., "A"}, {20., "B"}}) {
        EXPECT_EQ(textAt(params(), shape, time), text) << time;
    }
    // The callback still has a single call to its name, so none of those four times asked the
    // plug-in.
    EXPECT_EQ(seen.calls, 1);

    // An answer left empty falls back to a key's text.
    seen.answer.clear();
    const std::string fallback = textAt(params(), shape, 2.5);
    // Either neighbour will do; the test does not fix which one is taken.
    EXPECT_TRUE(fallback == "A" || fallback == "B") << fallback;

    // The knob stays hidden and disabled, whatever the plug-in says.
    props().propSetInt(propsOf("shape"), kOfxParamPropEnabled, 0, 1);
    props().propSetInt(propsOf("shape"), kOfxParamPropSecret, 0, 0);
    const KnobIPtr knob = fx.getKnobByName("shape");
    // The two property writes above would show and enable any ordinary knob.
    EXPECT_TRUE(knob->getIsSecret());
    EXPECT_FALSE(knob->isEnabled(0));
    // The record is about to go out of scope, so the pointer must not keep its address.
    interpolation = nullptr;
}

TEST_F(OfxCurveParams, CurvesTakeTheirLookAndDefaultPointsFromThePlugIn) {
    EffectInstance& fx = declare([](const Probe::Call& call) {
        OfxPropertySetHandle set = call.defineParam(kOfxParamTypeParametric, "lookup");
        // Three curves in one parameter, each of them a dimension of the knob.
        call.props().propSetInt(set, kOfxParamPropParametricDimension, 0, 3);
        // Three numbers for each curve. Curve 1 takes the second group, 0, 1, 0, which the colour
        // check below expects.
        call.setDoubles(set, kOfxParamPropParametricUIColour, {1, 0, 0, 0, 1, 0, 0, 0, 1});
        call.setStrings(set, kOfxParamPropDimensionLabel, {"red", "green", "blue"});
        call.setDoubles(set, kOfxParamPropParametricRange, {0, 255});
        const auto& curves = call.suite<OfxParametricParameterSuiteV1>(kOfxParametricParameterSuite);
        // Points added while the parameter is being described become the default of curve 0, to
        // which the reset further down returns.
        curves.parametricParamAddControlPoint(call.param("lookup"), 0, 0., 0., 0., false);
        curves.parametricParamAddControlPoint(call.param("lookup"), 0, 0., 255., 255., false);

        OfxPropertySetHandle flat = call.defineParam(kOfxParamTypeParametric, "flat");
        // The ends are the wrong way round. The knob does not take such a range and keeps one
        // whose start lies below its end.
        call.setDoubles(flat, kOfxParamPropParametricRange, {2, 0});
    });
    auto& lookup = knobOf<KnobParametric>(fx, "lookup");
    ASSERT_EQ(lookup.getDimension(), 3);
    double r = -1, g = -1, b = -1;
    lookup.getCurveColor(1, &r, &g, &b);
    EXPECT_EQ(std::vector<double>({r, g, b}), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(lookup.getDimensionName(2), "blue");
    EXPECT_EQ(lookup.getParametricRange(), std::pair(0., 255.));
    const auto kept = knobOf<KnobParametric>(fx, "flat").getParametricRange();
    EXPECT_LT(kept.first, kept.second);

    const auto& curves = plugin().suite<OfxParametricParameterSuiteV1>(kOfxParametricParameterSuite);
    OfxParamHandle handle = param("lookup");
    int count = 0;
    ASSERT_EQ(curves.parametricParamGetNControlPoints(handle, 0, 0., &count), kOfxStatOK);
    EXPECT_EQ(count, 2);
    KeyFrame point;
    ASSERT_TRUE(lookup.getParametricCurve(0)->getKeyFrameWithIndex(1, &point));
    // A point added through the suite is a smooth key.
    EXPECT_EQ(point.getInterpolation(), eKeyframeTypeSmooth);

    // Edits, then the default's points come back.
    ASSERT_EQ(curves.parametricParamSetNthControlPoint(handle, 0, 0., 1, 255., 128., false), kOfxStatOK);
    ASSERT_EQ(curves.parametricParamAddControlPoint(handle, 0, 0., 100., 10., false), kOfxStatOK);
    double value = 0;
    // Reads the curve at the edited point, which proves that the edit took hold before the reset
    // undoes it.
    curves.parametricParamGetValue(handle, 0, 0., 255., &value);
    EXPECT_DOUBLE_EQ(value, 128.);
    lookup.resetToDefaultValue(0);
    curves.parametricParamGetNControlPoints(handle, 0, 0., &count);
    // The reset removes the point added at 100 and, as the next check shows, puts the moved one
    // back from 128 to 255.
    EXPECT_EQ(count, 2);
    double key = 0;
    curves.parametricParamGetNthControlPoint(handle, 0, 0., 1, &key, &value);
    EXPECT_EQ(std::pair(key, value), std::pair(255., 255.));
}

TEST_F(OfxCurveParams, TheCurveSuiteRefusesWhatDoesNotExist) {
    declare([](const Probe::Call& call) {
        // Two curves each, so 0 and 1 are valid and 2 is the first curve that does not exist.
        for (const char* name : {"lookup", "copy"}) {
            call.props().propSetInt(call.defineParam(kOfxParamTypeParametric, name), kOfxParamPropParametricDimension,
                                    0, 2);
        }
    });
    const auto& curves = plugin().suite<OfxParametricParameterSuiteV1>(kOfxParametricParameterSuite);
    OfxParamHandle handle = param("lookup");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Neither the position nor the value of a point may be NaN, and an infinite position is
    // refused too.
    EXPECT_EQ(curves.parametricParamAddControlPoint(handle, 0, 0., nan, 0., false), kOfxStatFailed);
    EXPECT_EQ(curves.parametricParamAddControlPoint(handle, 0, 0., infinity, 0., false), kOfxStatFailed);
    EXPECT_EQ(curves.parametricParamAddControlPoint(handle, 0, 0., 0.5, nan, false), kOfxStatFailed);
    // The only point of curve 1. Curve 0 has to stay empty, as a later check reads it in that
    // state.
    ASSERT_EQ(curves.parametricParamAddControlPoint(handle, 1, 0., 0.5, 0.25, false), kOfxStatOK);

    double key = 0;
    double value = 0;
    // With a single point, index 0 is the valid one. Reading, setting and deleting all refuse
    // index 1.
    EXPECT_EQ(curves.parametricParamGetNthControlPoint(handle, 1, 0., 1, &key, &value), kOfxStatFailed);
    EXPECT_EQ(curves.parametricParamGetNthControlPoint(handle, 1, 0., -1, &key, &value), kOfxStatFailed);
    EXPECT_EQ(curves.parametricParamSetNthControlPoint(handle, 1, 0., 1, 0., 0., false), kOfxStatFailed);
    EXPECT_EQ(curves.parametricParamDeleteControlPoint(handle, 1, 1), kOfxStatFailed);
    int count = 0;
    // Each call checks the curve's index, whether it reads, adds or deletes.
    EXPECT_EQ(curves.parametricParamGetNControlPoints(handle, 2, 0., &count), kOfxStatFailed);
    EXPECT_EQ(curves.parametricParamGetValue(handle, 2, 0., 0.5, &value), kOfxStatFailed);
    EXPECT_EQ(curves.parametricParamAddControlPoint(handle, 2, 0., 0.5, 0., false), kOfxStatFailed);
    EXPECT_EQ(curves.parametricParamDeleteAllControlPoints(handle, 2), kOfxStatFailed);

    // The time plays no part.
    double early = 0;
    double late = 0;
    // Both reads ask for the point at 0.5, at times far apart, and get its value 0.25.
    curves.parametricParamGetValue(handle, 1, -100., 0.5, &early);
    curves.parametricParamGetValue(handle, 1, 100., 0.5, &late);
    EXPECT_EQ(early, 0.25);
    EXPECT_EQ(late, 0.25);

    // A curve without points is 0, and a curve reads within its range.
    value = -1;
    ASSERT_EQ(curves.parametricParamGetValue(handle, 0, 0., 0.5, &value), kOfxStatOK);
    EXPECT_EQ(value, 0.);
    // One maximum for each curve. Curve 1 holds 0.25 at 0.5, so reading it now gives its limit of
    // 0.2.
    plugin().setDoubles(propsOf("lookup"), kOfxParamPropMax, {1., 0.2});
    curves.parametricParamGetValue(handle, 1, 0., 0.5, &value);
    EXPECT_EQ(value, 0.2);

    // A copy takes the curves along.
    ASSERT_EQ(params().paramCopy(param("copy"), handle, 0., nullptr), kOfxStatOK);
    EXPECT_EQ(curves.parametricParamGetNControlPoints(param("copy"), 1, 0., &count), kOfxStatOK);
    // The one point of curve 1 arrived in the other parameter.
    EXPECT_EQ(count, 1);

    // Nor does the generic part of the suite reach the curves.
    EXPECT_EQ(params().paramGetValue(handle, &value), kOfxStatErrUnsupported);
    unsigned int keys = 0;
    // The two refusals differ: reading the value is unsupported, while counting keys reports a
    // missing host feature.
    EXPECT_EQ(params().paramGetNumKeys(handle, &keys), kOfxStatErrMissingHostFeature);
}

}  // namespace
}  // namespace Ombrix::Test
