/*
 * Checks which parameters scripts may create on a node, where they land in the page tree, and
 * which ones may be removed again. The fixture makes one ControlsEffect node and a scripting
 * Effect on it. The tests act through that handle or a bare UserParamHolder, then look up the knob
 * on the node to see what the engine holds. The create calls return raw pointers, so each result
 * goes into a unique_ptr, even where null is expected.
 */
#include "tests/engine/scripting/ScriptingTest.h"

namespace Ombrix::Test {
namespace {

using namespace Scripting;

class UserParamHolderTest : public ScriptingTest {
protected:
    void SetUp() override {
        ScriptingTest::SetUp();
        node = makeControls();
        effect = std::make_unique<Effect>(node);
    }

    // The name must exist, as the lookup is dereferenced unchecked. A null result means that the
    // knob stands at the top level.
    KnobIPtr parentOf(const char* name) const { return node->getKnobByName(name)->getParentKnob(); }

    // Declared before the handle, so that the handle is destroyed first.
    NodePtr node;
    std::unique_ptr<Effect> effect;
};

TEST_F(UserParamHolderTest, EveryKindGoesToTheUserPageAsAUserParameter) {
    // The order matters: the loop below compares entry i with row i of the expected list, and the
    // casts at the end pick entries by number.
    std::vector<std::unique_ptr<Param>> made;
    made.emplace_back(effect->createIntParam("i1", "I1"));
    made.emplace_back(effect->createInt2DParam("i2", "I2"));
    made.emplace_back(effect->createInt3DParam("i3", "I3"));
    made.emplace_back(effect->createDoubleParam("d1", "D1"));
    made.emplace_back(effect->createDouble2DParam("d2", "D2"));
    made.emplace_back(effect->createDouble3DParam("d3", "D3"));
    made.emplace_back(effect->createBooleanParam("b", "B"));
    made.emplace_back(effect->createChoiceParam("c", "C"));
    made.emplace_back(effect->createColorParam("rgb", "RGB", false));
    made.emplace_back(effect->createColorParam("rgba", "RGBA", true));
    made.emplace_back(effect->createStringParam("s", "S"));
    made.emplace_back(effect->createFileParam("f", "F"));
    made.emplace_back(effect->createOutputFileParam("o", "O"));
    made.emplace_back(effect->createPathParam("p", "P"));
    made.emplace_back(effect->createButtonParam("button", "Button"));
    made.emplace_back(effect->createSeparatorParam("line", "Line"));
    made.emplace_back(effect->createGroupParam("g", "G"));
    made.emplace_back(effect->createParametricParam("curve", "Curve", 3));
    // Type name and dimension of the knob behind each handle. A new create call needs a row at the
    // same place, since the loop runs over the handles and would read past the end of a shorter
    // list.
    const std::vector<std::pair<std::string, int>> expected = {
        {"Int", 1},        {"Int", 2},    {"Int", 3},    {"Double", 1},    {"Double", 2}, {"Double", 3},
        {"Bool", 1},       {"Choice", 1}, {"Color", 3},  {"Color", 4},     {"String", 1}, {"InputFile", 1},
        {"OutputFile", 1}, {"Path", 1},   {"Button", 1}, {"Separator", 1}, {"Group", 1},  {"Parametric", 3},
    };
    const KnobPagePtr userPage = controls(node).getUserPageKnob();
    ASSERT_TRUE(userPage);
    for (std::size_t i = 0; i < made.size(); ++i) {
        ASSERT_TRUE(made[i]) << i;
        // Looks the knob up by the name that the handle reports, which also shows that this name
        // is the one registered on the node.
        const KnobIPtr knob = node->getKnobByName(made[i]->getScriptName().toStdString());
        EXPECT_EQ(std::make_pair(knob->typeName(), knob->getDimension()), expected[i]) << i;
        EXPECT_TRUE(knob->isUserKnob()) << i;
        EXPECT_EQ(knob->getParentKnob(), userPage) << i;
    }
    // Type name and dimension describe the knob alone. These casts check the class of the handle
    // that a script gets, for "i3" at index 2 and "curve" at index 17.
    EXPECT_NE(dynamic_cast<Int3DParam*>(made[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<ParametricParam*>(made[17].get()), nullptr);
}

TEST_F(UserParamHolderTest, NamesAlreadyTakenAnswerTheSameKindOrNothing) {
    std::unique_ptr<ColorParam> rgb(effect->createColorParam("shade", "Shade", false));
    std::unique_ptr<ColorParam> again(effect->createColorParam("shade", "Shade", true));
    // The second call asks for alpha but gets the existing parameter, which keeps its three
    // dimensions.
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getNumDimensions(), 3);
    // "size" is declared as a double, so a request for an integer of that name gives null instead
    // of a second parameter.
    EXPECT_EQ(std::unique_ptr<IntParam>(effect->createIntParam("size", "Size")), nullptr);

    // A declared parameter of the same kind is handed out, and moves to the user page.
    std::unique_ptr<IntParam> count(effect->createIntParam("count", "Count"));
    ASSERT_TRUE(count);
    // Writing through the handle and reading the effect's own pointer shows that both refer to one
    // knob.
    count->set(3);
    EXPECT_EQ(controls(node).count->getValue(), 3);
    EXPECT_EQ(parentOf("count"), controls(node).getUserPageKnob());
}

TEST_F(UserParamHolderTest, PagesStayAtTheTopLevel) {
    std::unique_ptr<PageParam> page(effect->createPageParam("extras", "Extras"));
    ASSERT_TRUE(page);
    EXPECT_EQ(parentOf("extras"), nullptr);
    std::unique_ptr<Param> extra(effect->createIntParam("extra", "Extra"));
    // Creation does not put a parameter on the newest page; it takes this call to move it there.
    page->addParam(extra.get());
    EXPECT_EQ(parentOf("extra"), node->getKnobByName("extras"));
}

TEST_F(UserParamHolderTest, OnlyOwnUserParametersAreRemoved) {
    // Three kinds of argument are refused: a parameter the plug-in declared, null, and a user
    // parameter of another node. The lookups after the first and last refusal show that the knob
    // is still there.
    std::unique_ptr<Param> declared(effect->getParam("size"));
    EXPECT_FALSE(effect->removeParam(declared.get()));
    EXPECT_TRUE(node->getKnobByName("size"));
    EXPECT_FALSE(effect->removeParam(nullptr));

    const NodePtr otherNode = makeControls();
    Effect other(otherNode);
    std::unique_ptr<Param> foreign(other.createIntParam("foreign", "Foreign"));
    EXPECT_FALSE(effect->removeParam(foreign.get()));
    EXPECT_TRUE(otherNode->getKnobByName("foreign"));

    std::unique_ptr<Param> own(effect->createIntParam("own", "Own"));
    EXPECT_TRUE(effect->removeParam(own.get()));
    EXPECT_FALSE(node->getKnobByName("own"));
    // The handle outlives its parameter, and a second removal through it answers false.
    EXPECT_FALSE(effect->removeParam(own.get()));
}

TEST_F(UserParamHolderTest, WithoutAHolderNothingIsMade) {
    // With no holder set, the create calls give null, the refresh returns quietly and the change
    // handler reports that it handled nothing, even for a null knob.
    UserParamHolder detached;
    EXPECT_EQ(std::unique_ptr<Param>(detached.createIntParam("a", "A")), nullptr);
    EXPECT_EQ(std::unique_ptr<Param>(detached.createPageParam("p", "P")), nullptr);
    detached.refreshUserParamsGUI();
    EXPECT_FALSE(detached.onKnobValueChanged(nullptr, eValueChangedReasonUserEdited, 0., ViewSpec(0), true));

    UserParamHolder attached;
    attached.setHolder(&controls(node));
    std::unique_ptr<Param> made(attached.createBooleanParam("flag", "Flag"));
    EXPECT_TRUE(made);
    // This goes through a holder that works, so the null comes from asking for zero curves.
    EXPECT_EQ(std::unique_ptr<Param>(effect->createParametricParam("none", "None", 0)), nullptr);
}

}  // namespace
}  // namespace Ombrix::Test
