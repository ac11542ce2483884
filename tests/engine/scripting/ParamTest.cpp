#include "tests/engine/scripting/ScriptingTest.h"

namespace Ombrix::Test {
namespace {

using namespace Scripting;

class ParamTest : public ScriptingTest {
protected:
    void SetUp() override {
        ScriptingTest::SetUp();
        node = makeControls();
        effect = std::make_unique<Effect>(node);
    }

    NodePtr node;
    std::unique_ptr<Effect> effect;
};

TEST_F(ParamTest, HandlesOfARemovedParameterAnswerZeroAndChangeNothing) {
    std::unique_ptr<IntParam> ints(effect->createInt2DParam("pair", "Pair"));
    std::unique_ptr<ColorParam> colour(effect->createColorParam("shade", "Shade", true));
    std::unique_ptr<StringParam> text(effect->createStringParam("note", "Note"));
    std::unique_ptr<ParametricParam> curves(effect->createParametricParam("lut", "Lut", 2));
    ints->setValue(4, 1);
    ASSERT_TRUE(effect->removeParam(ints.get()));
    ASSERT_TRUE(effect->removeParam(colour.get()));
    ASSERT_TRUE(effect->removeParam(text.get()));
    ASSERT_TRUE(effect->removeParam(curves.get()));

    EXPECT_EQ(ints->getScriptName(), QString());
    EXPECT_EQ(ints->getNumDimensions(), 0);
    EXPECT_EQ(ints->getValue(1), 0);
    EXPECT_EQ(static_cast<Int2DParam*>(ints.get())->get().y, 0);
    EXPECT_FALSE(ints->getIsVisible());
    ints->setVisible(false);
    double time = 7.;
    EXPECT_FALSE(ints->getKeyTime(0, 0, &time));
    EXPECT_EQ(time, 0.);
    bool hasRet = true;
    EXPECT_EQ(ints->getExpression(0, &hasRet), QString());
    EXPECT_TRUE(hasRet);

    std::unique_ptr<IntParam> live(effect->createIntParam("live", "Live"));
    EXPECT_FALSE(ints->copy(live.get()));
    EXPECT_FALSE(live->copy(ints.get()));
    EXPECT_FALSE(live->slaveTo(ints.get(), 0, 0));
    EXPECT_FALSE(ints->setAsAlias(live.get()));

    const ColorTuple c = colour->get();
    EXPECT_EQ(std::vector<double>({c.r, c.g, c.b, c.a}), std::vector<double>(4, 0.));
    EXPECT_EQ(text->get(), QString());
    EXPECT_EQ(curves->addControlPoint(0, 0.5, 1.), eStatusFailed);
    EXPECT_EQ(curves->getNControlPoints(0), 0);
}

TEST_F(ParamTest, ShapeSettersChangeOnlyUserParameters) {
    std::unique_ptr<Param> declared(effect->getParam("size"));
    std::unique_ptr<Param> user(effect->createDoubleParam("extra", "Extra"));
    const KnobIPtr declaredKnob = controls(node).size;
    const KnobIPtr userKnob = node->getKnobByName("extra");
    for (Param* param : {declared.get(), user.get()}) {
        param->setHelp("help");
        param->setPersistent(false);
        param->setEvaluateOnChange(false);
        param->setAnimationEnabled(false);
        param->setVisible(false);
        param->setEnabled(false);
        param->setIconFilePath("icon.png");
    }
    EXPECT_EQ(declaredKnob->getHintToolTip(), "");
    EXPECT_TRUE(declaredKnob->getIsPersistent());
    EXPECT_TRUE(declaredKnob->getEvaluateOnChange());
    EXPECT_TRUE(declaredKnob->isAnimationEnabled());
    EXPECT_EQ(userKnob->getHintToolTip(), "help");
    EXPECT_FALSE(userKnob->getIsPersistent());
    EXPECT_FALSE(userKnob->getEvaluateOnChange());
    EXPECT_FALSE(userKnob->isAnimationEnabled());
    for (const KnobIPtr& knob : {declaredKnob, userKnob}) {
        EXPECT_TRUE(knob->getIsSecret());
        EXPECT_FALSE(knob->isEnabled(0));
        EXPECT_EQ(knob->getIconLabel(false), "icon.png");
    }
}

TEST_F(ParamTest, NewLineIsSetOnThePreviousSibling) {
    std::unique_ptr<Param> first(effect->createIntParam("first", "First"));
    std::unique_ptr<Param> second(effect->createIntParam("second", "Second"));
    second->setAddNewLine(false);
    EXPECT_FALSE(node->getKnobByName("first")->isNewLineActivated());
    EXPECT_TRUE(second->getAddNewLine());
    first->setAddNewLine(false);  // the first child has no previous sibling
    EXPECT_TRUE(second->getAddNewLine());
}

TEST_F(ParamTest, ParentIsAPlainHandleOnTheGroupOrPage) {
    std::unique_ptr<Param> inner(effect->getParam("inner"));
    std::unique_ptr<Param> group(inner->getParent());
    ASSERT_TRUE(group);
    EXPECT_EQ(typeid(*group), typeid(Param));
    EXPECT_EQ(group->getTypeName(), "Group");
    std::unique_ptr<Param> page(std::unique_ptr<Param>(effect->getParam("count"))->getParent());
    EXPECT_EQ(page->getScriptName(), "controls");
    EXPECT_EQ(std::unique_ptr<Param>(page->getParent()), nullptr);
}

TEST_F(ParamTest, LinksCheckTypesAndDimensions) {
    auto count = paramOf<IntParam>(node, "count");
    auto translate = paramOf<Double3DParam>(node, "translate");
    auto text = paramOf<StringParam>(node, "text");
    auto offset = paramOf<Int2DParam>(node, "offset");
    EXPECT_FALSE(count->slaveTo(translate.get(), 0, 3));
    EXPECT_FALSE(count->slaveTo(translate.get(), -1, 0));
    EXPECT_FALSE(count->slaveTo(text.get(), 0, 0));
    EXPECT_FALSE(count->slaveTo(nullptr, 0, 0));
    ASSERT_TRUE(count->slaveTo(translate.get(), 0, 2));
    EXPECT_TRUE(controls(node).count->isSlave(0));
    count->unslave(0);
    EXPECT_FALSE(controls(node).count->isSlave(0));
    count->unslave(5);  // no such dimension: nothing happens
    EXPECT_FALSE(count->setAsAlias(offset.get()));
    EXPECT_FALSE(count->setAsAlias(nullptr));
}

TEST_F(ParamTest, CopyTakesValuesOfCompatibleTypes) {
    auto size = paramOf<DoubleParam>(node, "size");
    auto count = paramOf<IntParam>(node, "count");
    auto text = paramOf<StringParam>(node, "text");
    count->set(7);
    EXPECT_TRUE(size->copy(count.get()));
    EXPECT_EQ(size->get(), 7.);
    EXPECT_FALSE(size->copy(text.get()));
    EXPECT_FALSE(size->copy(nullptr));
}

TEST_F(ParamTest, RandomNumbersFollowTheParametersSequence) {
    auto size = paramOf<DoubleParam>(node, "size");
    const double a = size->random(), b = size->random();
    EXPECT_NE(a, b);
    for (const double v : {a, b}) {
        EXPECT_GE(v, 0.);
        EXPECT_LT(v, 1.);
    }
    EXPECT_EQ(size->random(0., 1., 10., 5), size->random(0., 1., 10., 5));
    for (int i = 0; i < 50; ++i) {
        const int v = size->randomInt(0, 10);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 9);
    }
}

TEST_F(ParamTest, KeyframeQueriesAndEdits) {
    auto size = paramOf<DoubleParam>(node, "size");
    size->set(1., 10.);
    size->set(3., 20.);
    EXPECT_TRUE(size->getIsAnimated());
    EXPECT_EQ(size->getNumKeys(), 2);
    EXPECT_EQ(size->getKeyIndex(20.), 1);
    EXPECT_EQ(size->getKeyIndex(15.), -1);
    double time = -1.;
    EXPECT_TRUE(size->getKeyTime(1, 0, &time));
    EXPECT_EQ(time, 20.);
    time = -1.;
    EXPECT_FALSE(size->getKeyTime(5, 0, &time));
    EXPECT_EQ(time, -1.);
    EXPECT_EQ(size->curve(15.), size->get(15.));
    EXPECT_TRUE(size->setInterpolationAtTime(10., eKeyframeTypeLinear));
    EXPECT_FALSE(size->setInterpolationAtTime(11., eKeyframeTypeLinear));
    EXPECT_DOUBLE_EQ(size->get(15.), 2.);
    EXPECT_DOUBLE_EQ(size->getIntegrateFromTimeToTime(10., 20.), 20.);

    // Dimensions that the parameter lacks touch nothing and answer zero.
    size->deleteValueAtTime(10., 3);
    EXPECT_EQ(size->getDerivativeAtTime(15., -1), 0.);
    EXPECT_EQ(size->getNumKeys(2), 0);

    size->deleteValueAtTime(10.);
    EXPECT_EQ(size->getNumKeys(), 1);
    size->removeAnimation();
    EXPECT_FALSE(size->getIsAnimated());
}

TEST_F(ParamTest, ExpressionsAreSetClearedAndRefused) {
    auto size = paramOf<DoubleParam>(node, "size");
    bool hasRet = true;
    EXPECT_EQ(size->getExpression(0, &hasRet), QString());
    ASSERT_TRUE(size->setExpression("frame * 2", false));
    EXPECT_EQ(size->getExpression(0, &hasRet), "frame * 2");
    EXPECT_FALSE(hasRet);
    EXPECT_DOUBLE_EQ(size->get(21.), 42.);
    ASSERT_TRUE(size->setExpression("ret = 5", true));
    EXPECT_EQ(size->getExpression(0, &hasRet), "ret = 5");
    EXPECT_TRUE(hasRet);

    EXPECT_FALSE(size->setExpression("undefinedName +", false));
    EXPECT_EQ(size->getExpression(0, &hasRet), QString());
    EXPECT_FALSE(size->setExpression("1", false, 4));

    ASSERT_TRUE(size->setExpression("3", false));
    EXPECT_TRUE(size->setExpression("", false));
    EXPECT_FALSE(controls(node).size->hasExpression(0));
}

TEST_F(ParamTest, DependenciesOfExpressionsSkipSelfAndBadDimensions) {
    auto size = paramOf<DoubleParam>(node, "size");
    auto count = paramOf<IntParam>(node, "count");
    const auto listenersOf = [](const KnobIPtr& knob) {
        KnobI::ListenerDimsMap listeners;
        knob->getListeners(listeners);
        return listeners.size();
    };
    size->_addAsDependencyOf(0, size.get(), 0);
    count->_addAsDependencyOf(1, size.get(), 0);
    count->_addAsDependencyOf(0, size.get(), 2);
    count->_addAsDependencyOf(0, nullptr, 0);
    EXPECT_EQ(listenersOf(controls(node).size), 0u);
    EXPECT_EQ(listenersOf(controls(node).count), 0u);
    count->_addAsDependencyOf(0, size.get(), -1);
    EXPECT_EQ(listenersOf(controls(node).count), 1u);
}

}  // namespace
}  // namespace Ombrix::Test
