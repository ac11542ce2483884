/*
 * Drives parameters through the OFX suites, as a plugin does, and checks the outcome on the host's
 * own objects. The fixture describes a filter effect with one parameter of each kind used here and
 * offers two views of it, the instance and its descriptor. Which view a handle comes from matters:
 * values are read and written on instances, while definitions and default curves belong to
 * descriptors.
 */
#include <cmath>

#include "tests/hostsupport/ScriptedEffect.h"

namespace Ombrix::Test {
namespace {

struct Params : ScriptedEffect {
    // Comes before the two calls below, which are initialised from it.
    FakeEffect& effect = make(kOfxImageEffectContextFilter, {}, [](const Call& call) {
        // Names children that are not defined yet, one of which never will be. The missing one is
        // skipped but keeps its place, so "text" ends up at index 1. The parent of "colour" is
        // likewise named before the group exists.
        call.setStrings(call.defineParam(kOfxParamTypePage, "page"), kOfxParamPropPageChild, {"absent", "text"});
        call.setStrings(call.defineParam(kOfxParamTypeRGBA, "colour"), kOfxParamPropParent, {"group"});
        call.defineParam(kOfxParamTypeGroup, "group");
        call.defineParam(kOfxParamTypeInteger, "count");
        call.defineParam(kOfxParamTypeBoolean, "flag");
        call.defineParam(kOfxParamTypeString, "text");
        call.props().propSetInt(call.defineParam(kOfxParamTypeParametric, "curves"), kOfxParamPropParametricDimension,
                                0, 3);
    });
    const Call instance = inside(effect);
    const Call descriptor = inside(effect.getDescriptor());
    const OfxParameterSuiteV1& suite = host.api.params();

    const Property::Set& props(const char* name) { return effect.getParam(name)->getProperties(); }
};

TEST_F(Params, EachTypeGetsItsOwnPropertiesAndItsPlaceInGroupsAndPages) {
    EXPECT_THAT(props("colour").getStringValues(kOfxParamPropDimensionLabel), ElementsAre("r", "g", "b", "a"));
    EXPECT_EQ(props("colour").getDoubleProperty(kOfxParamPropDisplayMax, 3), 1);
    // An exact comparison: the limit is this six-digit number, not the lowest double.
    EXPECT_EQ(props("colour").getDoubleProperty(kOfxParamPropMin, 3), -1.79769e+308);
    EXPECT_EQ(props("count").getIntProperty(kOfxParamPropMin), INT32_MIN);
    EXPECT_TRUE(effect.getParam("count")->getCanAnimate());
    EXPECT_FALSE(effect.getParam("flag")->getCanAnimate());
    EXPECT_FALSE(effect.getParam("group")->getCanUndo());
    EXPECT_EQ(effect.getParam("colour")->getParentInstance(), effect.getParam("group"));
    EXPECT_THAT(static_cast<Param::PageInstance*>(effect.getParam("page"))->getChildren(),
                ElementsAre(testing::Pair(1, effect.getParam("text"))));

    host.api.props().propSetInt(props("count").getHandle(), kOfxParamPropMax, 0, 5);
    EXPECT_EQ(static_cast<FakeNumbers<Param::IntegerInstance>*>(effect.getParam("count"))->rangeChanges, 1);

    // The repeated name is noticed when a new instance is populated from the descriptor; the
    // existing effect is not touched.
    descriptor.defineParam(kOfxParamTypeInteger, "count");
    EXPECT_EQ(FakeEffect(effect.getPlugin(), effect.getDescriptor(), effect.getContext(), false).populate(),
              kOfxStatErrExists);
}

TEST_F(Params, ValuesTravelThroughTheVariableArguments) {
    double colour[4] = {};
    int flag = 0;
    const char* text = nullptr;
    suite.paramSetValue(instance.param("colour"), 0.1, 0.2, 0.3, 0.4);
    // 256 must come back as 1. Its lowest byte is 0, so cutting the int to a byte would turn true
    // into false.
    suite.paramSetValue(instance.param("flag"), 256);
    suite.paramSetValueAtTime(instance.param("text"), 1.0, "hello");
    suite.paramGetValueAtTime(instance.param("colour"), 1.0, colour, colour + 1, colour + 2, colour + 3);
    suite.paramGetValue(instance.param("flag"), &flag);
    suite.paramGetValue(instance.param("text"), &text);
    EXPECT_THAT(colour, ElementsAre(0.1, 0.2, 0.3, 0.4));
    EXPECT_EQ(flag, 1);
    EXPECT_STREQ(text, "hello");
}

TEST_F(Params, ASuccessfulWriteToACreatedInstanceIsReportedBackToThePlugin) {
    on[kOfxActionInstanceChanged] = [](const Call& call) {
        EXPECT_EQ(call.getString(call.inArgs, kOfxPropName), "count");
        EXPECT_EQ(call.getString(call.inArgs, kOfxPropChangeReason), kOfxChangePluginEdited);
        EXPECT_EQ(call.getDouble(call.inArgs, kOfxPropTime), 7);
        return kOfxStatOK;
    };
    // Sends nothing, because the instance has not been created yet. Of the two later writes the
    // timed one fails in FakeNumbers, so the single begin, changed and end sequence comes from the
    // write of 3. The reported time of 7 is FakeEffect's initial frame.
    suite.paramSetValue(instance.param("count"), 1);
    effect.createInstanceAction();
    EXPECT_EQ(suite.paramSetValueAtTime(instance.param("count"), 1.0, 2), kOfxStatFailed);
    suite.paramSetValue(instance.param("count"), 3);
    EXPECT_THAT(actions, ElementsAre(kOfxActionCreateInstance, kOfxActionBeginInstanceChanged,
                                     kOfxActionInstanceChanged, kOfxActionEndInstanceChanged));
}

TEST_F(Params, MisuseGivesAStatus) {
    const OfxParamHandle count = instance.param("count");
    int number = 0;
    unsigned int keys = 0;
    EXPECT_EQ(suite.paramGetValue(descriptor.param("count"), &number), kOfxStatErrBadHandle);
    EXPECT_EQ(suite.paramGetValue(count, nullptr), kOfxStatErrBadHandle);
    // The handle is null as well, so this status shows that the time is checked first.
    EXPECT_EQ(suite.paramGetValueAtTime(nullptr, NAN, &number), kOfxStatErrValue);
    EXPECT_EQ(suite.paramSetValue(instance.param("text"), nullptr), kOfxStatErrValue);
    EXPECT_EQ(suite.paramGetDerivative(count, 0, &number), kOfxStatErrUnsupported);
    // The integer kind could have keys but FakeNumbers does not provide them, while a group cannot
    // have keys at all; hence two different statuses.
    EXPECT_EQ(suite.paramGetNumKeys(count, &keys), kOfxStatErrMissingHostFeature);
    EXPECT_EQ(suite.paramGetNumKeys(instance.param("group"), &keys), kOfxStatErrBadHandle);
    EXPECT_EQ(suite.paramDeleteAllKeys(count), kOfxStatErrUnsupported) << "the host throws";
    EXPECT_EQ(suite.paramCopy(count, descriptor.param("count"), 0, nullptr), kOfxStatErrBadHandle);
    EXPECT_EQ(suite.paramDefine(instance.paramSet(), kOfxParamTypeInteger, "x", nullptr), kOfxStatErrBadHandle);
    EXPECT_EQ(suite.paramDefine(descriptor.paramSet(), "OfxParamTypeBytes", "x", nullptr), kOfxStatErrUnsupported);
    EXPECT_EQ(suite.paramEditBegin(descriptor.paramSet(), "x"), kOfxStatErrBadHandle);
    EXPECT_EQ(suite.paramGetHandle(instance.paramSet(), "absent", nullptr, nullptr), kOfxStatErrUnknown);
}

TEST_F(Params, DefaultCurvesAreEditedOnTheDescriptorAndInitialiseTheInstance) {
    const auto& curves = host.api.suite<OfxParametricParameterSuiteV1>(kOfxParametricParameterSuite);
    const OfxParamHandle defaults = descriptor.param("curves");
    // The point at 0.50005 lies so close to 0.5 that it replaces it. Sorted by key that leaves
    // 0.2, 0.50005, 0.6 and 0.9, so deleting index 2 removes 0.6, and index 3 is then out of
    // range.
    const double points[][2] = {{0.5, 1}, {0.50005, 2}, {0.6, 3}, {0.2, 4}, {0.9, 5}};
    for (const auto& point : points) curves.parametricParamAddControlPoint(defaults, 1, 0, point[0], point[1], false);
    EXPECT_EQ(curves.parametricParamDeleteControlPoint(defaults, 1, 2), kOfxStatOK);
    EXPECT_EQ(curves.parametricParamDeleteControlPoint(defaults, 1, 3), kOfxStatErrBadIndex);
    EXPECT_EQ(curves.parametricParamDeleteAllControlPoints(defaults, 3), kOfxStatErrBadIndex);
    EXPECT_EQ(curves.parametricParamAddControlPoint(defaults, 1, 0, NAN, 0, false), kOfxStatErrValue);

    double value = 0;
    auto& param = *static_cast<FakeCurves*>(effect.getParam("curves"));
    // The instance's curves cannot be read until defaultInitializeAllCurves has run, which also
    // hands the descriptor's points to addControlPoint.
    EXPECT_EQ(curves.parametricParamGetValue(param.getHandle(), 2, 0, 0.25, &value), kOfxStatErrBadHandle);
    EXPECT_EQ(param.defaultInitializeAllCurves(*effect.getDescriptor().getParams().at("curves")), kOfxStatOK);
    curves.parametricParamGetValue(param.getHandle(), 2, 0, 0.25, &value);
    EXPECT_EQ(value, 2.25);
    EXPECT_THAT(param.points, ElementsAre(ElementsAre(1, 0.2, 4), ElementsAre(1, 0.50005, 2), ElementsAre(1, 0.9, 5)));
    EXPECT_THAT(props("curves").getStringValues(kOfxParamPropDimensionLabel), ElementsAre("x", "y", "dim2"));
    // Three numbers for each of the three curves: red, green and blue in turn.
    EXPECT_THAT(props("curves").fetchDoubleProperty(kOfxParamPropParametricUIColour)->getValues(),
                ElementsAre(1, 0, 0, 0, 1, 0, 0, 0, 1));
}

}  // namespace
}  // namespace Ombrix::Test
