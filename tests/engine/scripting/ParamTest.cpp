/*
 * Tests the scripting handles on parameters, from values, keyframes and expressions to links,
 * copies and appearance. The fixture makes one node with a known set of parameters; tests act
 * through handles and often look at the engine's knob underneath to see what really changed. A
 * handle can outlive its parameter or the whole node, in which case calls must raise an error that
 * names both. Calls with an unsuitable partner or dimension, by contrast, are refused quietly with
 * false, zero or no effect.
 */
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/engine/scripting/ScriptingTest.h"

namespace Ombrix::Test {
namespace {

using namespace Scripting;

// Gives each test a fresh node and a handle on it.
class ParamTest : public ScriptingTest {
protected:
    void SetUp() override {
        // The base class has to set up first, since the node is created in the application it
        // prepares.
        ScriptingTest::SetUp();
        node = makeControls();
        effect = std::make_unique<Effect>(node);
    }

    // Tests that delete the node must also reset this reference, or it would keep the node alive.
    NodePtr node;
    std::unique_ptr<Effect> effect;
};

/// Every call raises std::runtime_error with `message`; none answers as if the parameter were there.
void expectAllRefused(const std::vector<std::function<void()>>& calls, const std::string& message) {
    for (size_t index = 0; index < calls.size(); ++index) {
        try {
            calls[index]();
            // Records the failure and lets the loop go on, so one run reports all calls that
            // wrongly answered, by index.
            ADD_FAILURE() << "call " << index << " on a gone parameter answered";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), message) << "call " << index;
        }
    }
}

TEST_F(ParamTest, HandlesOfARemovedParameterRaiseNamingItAndItsNode) {
    // The creator returns a two-dimensional parameter; it is held through its base class and cast
    // back below where the variants with two values are called.
    std::unique_ptr<IntParam> ints(effect->createInt2DParam("pair", "Pair"));
    std::unique_ptr<ColorParam> colour(effect->createColorParam("shade", "Shade", true));
    std::unique_ptr<StringParam> text(effect->createStringParam("note", "Note"));
    std::unique_ptr<ParametricParam> curves(effect->createParametricParam("lut", "Lut", 2));
    // Stays in place as the partner for calls that involve two parameters.
    std::unique_ptr<IntParam> live(effect->createIntParam("live", "Live"));
    ints->setValue(4, 1);
    // Removes the parameter from the node but not the handle, which the unique_ptr still owns.
    ASSERT_TRUE(effect->removeParam(ints.get()));
    ASSERT_TRUE(effect->removeParam(colour.get()));
    ASSERT_TRUE(effect->removeParam(text.get()));
    ASSERT_TRUE(effect->removeParam(curves.get()));

    double time = 7.;
    // Seeded with recognisable values, so that a refused call that writes to its output would be
    // noticed.
    bool hasRet = true;
    // In the calls that pair two parameters the gone one is sometimes the target and sometimes the
    // argument. The message names "pair" either way, even when the call is made on "live".
    expectAllRefused({[&] { ints->getScriptName(); },
                      [&] { ints->getNumDimensions(); },
                      [&] { ints->getValue(1); },
                      [&] { static_cast<Int2DParam*>(ints.get())->get(); },
                      [&] { ints->setValue(1, 0); },
                      [&] { ints->setValueAtTime(1, 5., 0); },
                      [&] { static_cast<Int2DParam*>(ints.get())->set(1, 2); },
                      [&] { ints->setVisible(false); },
                      [&] { ints->getKeyTime(0, 0, &time); },
                      [&] { ints->deleteValueAtTime(5., 0); },
                      [&] { ints->setInterpolationAtTime(5., eKeyframeTypeConstant, 0); },
                      [&] { ints->setExpression("1", false, 0); },
                      [&] { ints->getExpression(0, &hasRet); },
                      [&] { ints->restoreDefaultValue(0); },
                      [&] { ints->copy(live.get()); },
                      [&] { live->copy(ints.get()); },
                      [&] { live->slaveTo(ints.get(), 0, 0); },
                      [&] { ints->unslave(0); },
                      [&] { ints->setAsAlias(live.get()); }},
                     "The parameter \"pair\" of the node \"Controls1\" no longer exists.");
    // The call with the output argument raised before it wrote anything.
    EXPECT_EQ(time, 7.);
    expectAllRefused({[&] { colour->get(); }, [&] { colour->set(1., 1., 1., 1.); }},
                     "The parameter \"shade\" of the node \"Controls1\" no longer exists.");
    expectAllRefused({[&] { text->get(); }, [&] { text->set("late"); }},
                     "The parameter \"note\" of the node \"Controls1\" no longer exists.");
    expectAllRefused({[&] { curves->addControlPoint(0, 0.5, 1.); }, [&] { curves->getNControlPoints(0); }},
                     "The parameter \"lut\" of the node \"Controls1\" no longer exists.");

    // The parameter that is still there answers as before.
    live->setValue(3, 0);
    EXPECT_EQ(live->getValue(0), 3);
    EXPECT_EQ(live->getScriptName(), "live");
}

TEST_F(ParamTest, HandlesOfADeletedNodeRaiseForEverySetAndGet) {
    std::unique_ptr<DoubleParam> size(dynamic_cast<DoubleParam*>(effect->getParam("size")));
    ASSERT_TRUE(size);
    std::unique_ptr<Param> userPage(effect->getUserPageParam());
    // A second node with the same parameter shows that only handles on the deleted one are
    // affected.
    const NodePtr other = makeControls();
    Effect otherEffect(other);
    std::unique_ptr<DoubleParam> otherSize(dynamic_cast<DoubleParam*>(otherEffect.getParam("size")));
    ASSERT_TRUE(otherSize);

    node->destroyNode(true, false);
    // Drops the last reference held by the test; the processing of events then lets the node go.
    node.reset();
    processEvents();
    // Stops the test if the node is still there, as the calls below would then answer.
    ASSERT_EQ(effect->getInternalNode(), nullptr);
    // The last call is made on a live handle, yet raises because its argument is gone, and the
    // message names that argument.
    expectAllRefused({[&] { size->setValue(2.); },
                      [&] { size->set(2., 3.); },
                      [&] { size->getValue(); },
                      [&] { size->getDefaultValue(); },
                      [&] { size->getIsAnimated(); },
                      [&] { size->setExpression("2", false); },
                      [&] { otherSize->slaveTo(size.get(), 0, 0); }},
                     "The parameter \"size\" of the node \"Controls1\" no longer exists.");
    try {
        userPage->getTypeName();
        ADD_FAILURE() << "the page of a deleted node answered";
    } catch (const std::runtime_error& error) {
        // The script name of the page is not known to this test, so it matches the end of the
        // message alone.
        EXPECT_NE(std::string(error.what()).find("of the node \"Controls1\" no longer exists."), std::string::npos);
    }

    // A handle on a live node is untouched by the other's deletion.
    otherSize->setValue(5.);
    EXPECT_EQ(otherSize->getValue(), 5.);
    EXPECT_FALSE(otherSize->getIsAnimated());
}

TEST_F(ParamTest, ShapeSettersChangeOnlyUserParameters) {
    std::unique_ptr<Param> declared(effect->getParam("size"));
    std::unique_ptr<Param> user(effect->createDoubleParam("extra", "Extra"));
    // The knobs are read directly, so the checks do not rely on the handles' own getters.
    const KnobIPtr declaredKnob = controls(node).size;
    const KnobIPtr userKnob = node->getKnobByName("extra");
    // Both parameters get the same seven calls; what differs afterwards depends on whether the
    // node declared the parameter or a script added it.
    for (Param* param : {declared.get(), user.get()}) {
        param->setHelp("help");
        param->setPersistent(false);
        param->setEvaluateOnChange(false);
        param->setAnimationEnabled(false);
        param->setVisible(false);
        param->setEnabled(false);
        param->setIconFilePath("icon.png");
    }
    // Help, persistence, evaluation and animation belong to the plug-in's design, so a declared
    // parameter keeps its own and the calls are ignored without an error.
    EXPECT_EQ(declaredKnob->getHintToolTip(), "");
    EXPECT_TRUE(declaredKnob->getIsPersistent());
    EXPECT_TRUE(declaredKnob->getEvaluateOnChange());
    EXPECT_TRUE(declaredKnob->isAnimationEnabled());
    EXPECT_EQ(userKnob->getHintToolTip(), "help");
    EXPECT_FALSE(userKnob->getIsPersistent());
    EXPECT_FALSE(userKnob->getEvaluateOnChange());
    EXPECT_FALSE(userKnob->isAnimationEnabled());
    // Visibility, enabled state and icon are presentation and may be changed on either kind.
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
    // The flag says whether a line break follows a parameter. To put "second" on the same line as
    // "first", it is "first" that must lose its break.
    EXPECT_FALSE(node->getKnobByName("first")->isNewLineActivated());
    // The getter reads the parameter's own flag and not the sibling's, so it does not mirror the
    // setter.
    EXPECT_TRUE(second->getAddNewLine());
    first->setAddNewLine(false);  // the first child has no previous sibling
    EXPECT_TRUE(second->getAddNewLine());
}

TEST_F(ParamTest, ParentIsAPlainHandleOnTheGroupOrPage) {
    std::unique_ptr<Param> inner(effect->getParam("inner"));
    std::unique_ptr<Param> group(inner->getParent());
    ASSERT_TRUE(group);
    // The exact type is the base class and not GroupParam, although the type name below still
    // tells what the parent is.
    EXPECT_EQ(typeid(*group), typeid(Param));
    EXPECT_EQ(group->getTypeName(), "Group");
    // The temporary handle on "count" is gone after this statement; the parent's handle is
    // independent of it.
    std::unique_ptr<Param> page(std::unique_ptr<Param>(effect->getParam("count"))->getParent());
    EXPECT_EQ(page->getScriptName(), "controls");
    // A page is at the top and has no parent.
    EXPECT_EQ(std::unique_ptr<Param>(page->getParent()), nullptr);
}

TEST_F(ParamTest, LinksCheckTypesAndDimensions) {
    auto count = paramOf<IntParam>(node, "count");
    auto translate = paramOf<Double3DParam>(node, "translate");
    auto text = paramOf<StringParam>(node, "text");
    auto offset = paramOf<Int2DParam>(node, "offset");
    // The first number is the parameter's own dimension, the second the partner's. "translate" has
    // dimensions 0 to 2, so 3 is refused; next come a negative dimension, a text partner and no
    // partner.
    EXPECT_FALSE(count->slaveTo(translate.get(), 0, 3));
    EXPECT_FALSE(count->slaveTo(translate.get(), -1, 0));
    EXPECT_FALSE(count->slaveTo(text.get(), 0, 0));
    EXPECT_FALSE(count->slaveTo(nullptr, 0, 0));
    // An integer may follow a floating-point parameter, and one dimension of three can be picked.
    ASSERT_TRUE(count->slaveTo(translate.get(), 0, 2));
    // Asks the knob itself, so the link is known to exist and not just to have been reported.
    EXPECT_TRUE(controls(node).count->isSlave(0));
    count->unslave(0);
    EXPECT_FALSE(controls(node).count->isSlave(0));
    count->unslave(5);  // no such dimension: nothing happens
    // An alias needs matching dimensions, and one value cannot stand for a pair.
    EXPECT_FALSE(count->setAsAlias(offset.get()));
    EXPECT_FALSE(count->setAsAlias(nullptr));
}

TEST_F(ParamTest, CopyTakesValuesOfCompatibleTypes) {
    auto size = paramOf<DoubleParam>(node, "size");
    auto count = paramOf<IntParam>(node, "count");
    auto text = paramOf<StringParam>(node, "text");
    count->set(7);
    // An integer copies into a floating-point parameter and 7 becomes 7.0; text does not convert
    // and is refused below.
    EXPECT_TRUE(size->copy(count.get()));
    EXPECT_EQ(size->get(), 7.);
    EXPECT_FALSE(size->copy(text.get()));
    EXPECT_FALSE(size->copy(nullptr));
}

TEST_F(ParamTest, RandomNumbersFollowTheParametersSequence) {
    auto size = paramOf<DoubleParam>(node, "size");
    // Successive calls without arguments move along the sequence, so they give different numbers.
    const double a = size->random(), b = size->random();
    EXPECT_NE(a, b);
    for (const double v : {a, b}) {
        EXPECT_GE(v, 0.);
        EXPECT_LT(v, 1.);
    }
    // With the arguments spelled out, the result depends on them alone and repeats.
    EXPECT_EQ(size->random(0., 1., 10., 5), size->random(0., 1., 10., 5));
    // The upper bound is excluded: 0 to 10 yields 0 to 9. Repeated draws make a stray 10 likely to
    // show.
    for (int i = 0; i < 50; ++i) {
        const int v = size->randomInt(0, 10);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 9);
    }
}

TEST_F(ParamTest, KeyframeQueriesAndEdits) {
    auto size = paramOf<DoubleParam>(node, "size");
    // The second argument is the time, so this puts the key 1 at time 10 and the next line puts 3
    // at time 20.
    size->set(1., 10.);
    size->set(3., 20.);
    EXPECT_TRUE(size->getIsAnimated());
    EXPECT_EQ(size->getNumKeys(), 2);
    EXPECT_EQ(size->getKeyIndex(20.), 1);
    // Keys are found at their exact time; between two keys the answer is -1.
    EXPECT_EQ(size->getKeyIndex(15.), -1);
    double time = -1.;
    EXPECT_TRUE(size->getKeyTime(1, 0, &time));
    EXPECT_EQ(time, 20.);
    time = -1.;
    // There are two keys, so index 5 fails and must leave the output variable alone; it is reset
    // just before to show that.
    EXPECT_FALSE(size->getKeyTime(5, 0, &time));
    EXPECT_EQ(time, -1.);
    EXPECT_EQ(size->curve(15.), size->get(15.));
    // Changes the segment that starts at the key at time 10, which the two numeric checks below
    // rely on.
    EXPECT_TRUE(size->setInterpolationAtTime(10., eKeyframeTypeLinear));
    // The interpolation belongs to a key, so a time without one is refused.
    EXPECT_FALSE(size->setInterpolationAtTime(11., eKeyframeTypeLinear));
    // Halfway along a straight line from 1 to 3 the value is 2.
    EXPECT_DOUBLE_EQ(size->get(15.), 2.);
    // The mean value 2 over a span of 10 gives an area of 20.
    EXPECT_DOUBLE_EQ(size->getIntegrateFromTimeToTime(10., 20.), 20.);

    // Dimensions that the parameter lacks touch nothing and answer zero.
    size->deleteValueAtTime(10., 3);
    EXPECT_EQ(size->getDerivativeAtTime(15., -1), 0.);
    // "size" has dimension 0 alone, so dimension 2 has no keys, although the earlier deletion in
    // dimension 3 left both real ones in place.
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
    // The flag tells whether the script assigns its result to "ret" or is itself the value, and it
    // is read back with the text.
    ASSERT_TRUE(size->setExpression("frame * 2", false));
    EXPECT_EQ(size->getExpression(0, &hasRet), "frame * 2");
    EXPECT_FALSE(hasRet);
    // Evaluated at frame 21, so 21 * 2 = 42.
    EXPECT_DOUBLE_EQ(size->get(21.), 42.);
    ASSERT_TRUE(size->setExpression("ret = 5", true));
    EXPECT_EQ(size->getExpression(0, &hasRet), "ret = 5");
    EXPECT_TRUE(hasRet);

    EXPECT_FALSE(size->setExpression("undefinedName +", false));
    // A refused expression also removes the one before it: "ret = 5" is gone and not kept as a
    // fallback.
    EXPECT_EQ(size->getExpression(0, &hasRet), QString());
    EXPECT_FALSE(size->setExpression("1", false, 4));

    // Puts an expression back, so that the final check has something to see removed.
    ASSERT_TRUE(size->setExpression("3", false));
    EXPECT_TRUE(size->setExpression("", false));
    EXPECT_FALSE(controls(node).size->hasExpression(0));
}

TEST_F(ParamTest, DependenciesOfExpressionsSkipSelfAndBadDimensions) {
    auto size = paramOf<DoubleParam>(node, "size");
    auto count = paramOf<IntParam>(node, "count");
    // Counts the parameters that listen to a knob, which is how a dependency shows up in the
    // engine.
    const auto listenersOf = [](const KnobIPtr& knob) {
        KnobI::ListenerDimsMap listeners;
        knob->getListeners(listeners);
        return listeners.size();
    };
    // Four calls that must register nothing: a parameter on itself, a bad dimension on either
    // side, and no partner at all.
    size->_addAsDependencyOf(0, size.get(), 0);
    count->_addAsDependencyOf(1, size.get(), 0);
    count->_addAsDependencyOf(0, size.get(), 2);
    count->_addAsDependencyOf(0, nullptr, 0);
    EXPECT_EQ(listenersOf(controls(node).size), 0u);
    EXPECT_EQ(listenersOf(controls(node).count), 0u);
    // The value -1 is accepted where 2 was refused, and "count" gains a single listener.
    count->_addAsDependencyOf(0, size.get(), -1);
    EXPECT_EQ(listenersOf(controls(node).count), 1u);
}

}  // namespace
}  // namespace Ombrix::Test
