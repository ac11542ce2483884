#include <atomic>

#include "engine/serialization/KnobSerialization.h"
#include "tests/engine/knobs/KnobFixture.h"
#include "tests/engine/knobs/expression/ScriptedNodes.h"

namespace Ombrix::Test {
namespace {

using testing::HasSubstr;

class Expressions : public testing::Test {
protected:
    /// A text with a line break is a script that assigns `ret`.
    static void set(const KnobIPtr& knob, const std::string& text, int dimension = 0) {
        knob->setExpression(dimension, text, text.find('\n') != std::string::npos, /*failIfInvalid=*/false);
    }

    static std::string errorOf(const KnobIPtr& knob, int dimension = 0) {
        std::string error;
        knob->isExpressionValid(dimension, &error);
        return error;
    }

    ScriptedNodes nodes;
    ScriptedNodes::Node& nodeA = nodes.add("A");
    ScriptedNodes::Node& nodeB = nodes.add("B");
    KnobDoublePtr a = nodeA.createDoubleKnob("size", "Size", 2);
    KnobDoublePtr b = nodeB.createDoubleKnob("size", "Size", 2);
};

TEST_F(Expressions, SeeTheExactTimeTheirNodesAndTheMainModule) {
    nodes.add("in");
    nodes.add("frame");
    runScript("offset = 100");
    a->setValue(3.);
    b->setValue(5., kAll, 1);
    const struct {
        const char* text;
        double time, expected;
    } cases[] = {
        {"frame", 1001.125, 1001.125},
        {"frame", 1000001., 1000001.},
        {"len(range(frame)) / 2", 3., 1.5},
        {"x = frame * 2\nret = x + dimension", 10., 21.},
        {"offset + floor(2.5) if 1 in [1] else 0", 0., 102.},
        {"A.size.get()[0] + app.A.size.getValue() + thisGroup.A.size.getValue()", 0., 9.},
        {"eval(chr(65)).size.getValue()", 0., 3.},
        {"thisParam.getValue(1) + thisNode.size.getValue(1)", 0., 10.},
    };
    for (const auto& c : cases) {
        set(b, c.text, 1);
        EXPECT_EQ(errorOf(b, 1), "") << c.text;
        EXPECT_EQ(b->getValueAtTime(c.time, 1), c.expected) << c.text;
    }
    runScript("assert not {'A', 'x', 'frame', 'dimension', 'thisParam', 'ret', 'expression'} & set(globals())");
}

// A read without a time inside an expression is made at the time the expression is evaluated for, not at the
// time line's frame: a curve drawn, a background render or another frame's render asks for frames the time line
// does not show, and what it reads is kept for that frame. A script run outside any evaluation reads the time
// line's frame.
TEST_F(Expressions, ReadsWithoutATimeAreMadeAtTheTimeEvaluated) {
    a->setValueAtTime(2., 0.75);
    a->setValueAtTime(4., 0.25);
    set(b, "A.size.getValue() * 100 + frame");
    for (const int shown : {4, 2, 1}) {
        nodeA.frame = nodeB.frame = shown;
        EXPECT_EQ(b->getValueAtTime(2.), 77.) << "time line at " << shown;
        EXPECT_EQ(b->getValueAtTime(4.), 29.) << "time line at " << shown;
        EXPECT_EQ(b->getValueAtWithExpression(2., kAll, 0), 77.) << "time line at " << shown;
    }
    nodeA.frame = nodeB.frame = 4;
    EXPECT_EQ(b->getValue(), 29.);
    runScript("assert app1.A.size.getValue() == 0.25, app1.A.size.getValue()");

    // An expression that reads one that reads: both at the time asked for.
    const auto c = nodeB.createDoubleKnob("chained", "Chained", 1);
    set(c, "thisNode.size.getValue() + 1000");
    EXPECT_EQ(c->getValueAtTime(2.), 1077.);
}

TEST_F(Expressions, ValidationGivesTheResultInTheParametersType) {
    const auto keyed = nodeA.createStringKnob("keyed", "Keyed");
    for (const int frame : {0, 1, 2}) keyed->setValueAtTime(frame, "text" + std::to_string(frame));
    const struct {
        KnobIPtr knob;
        const char *text, *expected;
    } cases[] = {
        {a, "1 / 3", "0.333333"},
        {nodeA.createIntKnob("count", "Count", 1), "-2.7", "-2"},
        {nodeA.getKnobByName("count"), "2 ** 40", "2147483647"},
        {nodeA.createBoolKnob("flag", "Flag"), "[0]", "True"},
        {keyed, "'\\u00e9'", "é"},
        {keyed, "b'ab\\0c'", "ab"},
        {keyed, "1.6", "text2"},
        {keyed, "True", "text1"},
        {nodeA.createPathKnob("path", "Path"), "frame + 7", "7"},
    };
    for (const auto& c : cases) {
        std::string result;
        c.knob->validateExpression(c.text, 0, false, &result);
        EXPECT_EQ(result, c.expected) << c.text;
    }
}

TEST_F(Expressions, ABrokenOneSaysWhyAndLeavesTheStoredValue) {
    runScript("ret = 99");
    b->setValue(5.);
    const std::pair<std::string, std::string> cases[] = {
        {"1 +", "SyntaxError"},
        {"Missing.size.get()", "NameError"},
        {"'text'", "TypeError"},
        {"x = 1\n", "return value must be assigned to the \"ret\" variable"},
        {"import sys\nsys.exit(3)", "SystemExit"},
    };
    for (const auto& [text, reason] : cases) {
        set(b, text);
        EXPECT_EQ(b->getValueAtTime(1.), 5.) << text;
        EXPECT_THAT(errorOf(b), HasSubstr(reason)) << text;
    }
    runScript("del ret");

    EXPECT_THROW(b->setExpression(0, "1 +", false, /*failIfInvalid=*/true), std::runtime_error);
    EXPECT_FALSE(b->hasExpression(0));
    EXPECT_THAT(nodes.invalidKnobs, IsEmpty());
    EXPECT_THAT([&] { b->validateExpression("1\n", 0, false, nullptr); },
                throwsText<std::invalid_argument>("unexpected new line character '\\n'"));
    RecordingHolder project;
    EXPECT_THAT([&] { project.add<KnobInt>("knob")->validateExpression("1", 0, false, nullptr); },
                throwsText<std::runtime_error>("This parameter cannot have an expression"));
}

TEST_F(Expressions, ASyntaxErrorIsPlacedInTheTextAsWritten) {
    struct Case {
        const char* text;
        const char* place;
        const char* line;
    };
    // The last one reads a node of its group, which the function binds before the text.
    const Case cases[] = {
        {"1 +", "(<expression>, line 1)", "    1 +\n"},
        {"x = 1\nret = x +", "(<expression>, line 2)", "    ret = x +\n"},
        {"ret = 1\nif x:\nret = 2", "statement on line 2 (<expression>, line 3)", "    ret = 2\n"},
        {"A.size.get() +", "(<expression>, line 1)", "    A.size.get() +\n"},
    };
    for (const auto& c : cases) {
        set(b, c.text);
        const std::string error = errorOf(b);
        EXPECT_THAT(error, HasSubstr(c.place)) << c.text << '\n' << error;
        EXPECT_THAT(error, HasSubstr(c.line)) << c.text << '\n' << error;
    }
    // So is an error that a run raises.
    const std::pair<const char*, const char*> runs[] = {
        {"undefinedName + 1", "File \"<expression>\", line 1, in expression"},
        {"x = 1\nret = x + undefinedName", "File \"<expression>\", line 2, in expression"},
        {"A.size.get() + undefinedName", "File \"<expression>\", line 1, in expression"},
    };
    for (const auto& [text, place] : runs) {
        set(b, text);
        const std::string error = errorOf(b);
        EXPECT_THAT(error, HasSubstr("NameError")) << text << '\n' << error;
        EXPECT_THAT(error, HasSubstr(place)) << text << '\n' << error;
    }
}

TEST_F(Expressions, InvalidOnesRecoverWhenWhatTheyReadAppears) {
    set(b, "C.size.get()", 0);
    set(b, "D.size.get()", 1);
    nodes.add("C").createDoubleKnob("size", "Size", 1)->setValue(4.);
    nodeB.forgetReports();
    EXPECT_FALSE(b->checkInvalidExpressions());
    EXPECT_EQ(b->getValue(0), 4.);
    EXPECT_EQ(nodeB.evaluations, 1);
    EXPECT_THAT(nodes.invalidKnobs, ElementsAre(b));

    b->replaceNodeNameInExpression(1, "", "D", "C");
    EXPECT_EQ(b->getValue(1), 4.);
    EXPECT_THAT(nodes.invalidKnobs, IsEmpty());
}

TEST_F(Expressions, FollowEveryDimensionThatTheyRead) {
    nodeB.frame = 1;
    const char* const texts[] = {
        "A.size.getValue(0) + A.size.getValue(1)",
        "sum(A.size.get())",
        "{}.get('widget(', 0) + sum(A.size.get()) / frame  # forget",
        "p = A.size\nret = 0\nfor i in range(2):\n    ret += p.getValue(i)\nreturn ret",
    };
    for (const char* text : texts) {
        a->setValues(1., 2., kAll, kUser);
        set(b, text);
        EXPECT_EQ(b->getValue(), 3.) << text;
        a->setValue(10., kAll, 0);
        EXPECT_EQ(b->getValue(), 12.) << text;
        a->setValue(20., kAll, 1);
        EXPECT_EQ(b->getValue(), 30.) << text;
    }
}

TEST_F(Expressions, OnlyTheirDependenciesMakeThemEvaluate) {
    set(b, "A.size.getValue(dimension)", 1);
    b->slaveTo(0, a, 0);
    nodeB.forgetReports();
    a->setValue(1., kAll, 1);
    EXPECT_EQ(nodeB.evaluations, 1);

    set(b, "", 1);
    a->setValue(2., kAll, 1);
    EXPECT_EQ(nodeB.evaluations, 2);
    a->setValue(2., kAll, 0);
    EXPECT_EQ(nodeB.evaluations, 3);
}

TEST_F(Expressions, SettingAndClearingOneReachesItsReadersAndSlaves) {
    set(b, "A.size.getValue(0) + 1", 0);
    b->slaveTo(1, a, 0);
    ASSERT_EQ(b->getValue(0), 1.);
    set(a, "7");
    EXPECT_EQ(b->getValue(0), 8.);
    EXPECT_EQ(b->getValue(1), 7.);
    EXPECT_EQ(b->getExpression(1), "7") << "the slave has a copy";
    set(a, "");
    EXPECT_EQ(b->getValue(0), 1.);
    EXPECT_EQ(b->getValue(1), 0.);
}

// At a load the links come back before the expressions: a dimension that its link has given its master's expression
// already holds the saved text, and setting it again must not take the copy away from what follows that dimension.
TEST_F(Expressions, ARestoredTextThatALinkGaveAlreadyLeavesTheChainItsCopies) {
    const KnobDoublePtr c = nodes.add("C").createDoubleKnob("size", "Size", 1);
    ASSERT_TRUE(b->slaveTo(1, a, 0));
    ASSERT_TRUE(c->slaveTo(0, b, 1));
    set(a, "7");
    ASSERT_EQ(b->getExpression(1), "7");
    ASSERT_EQ(c->getExpression(0), "7");

    KnobSerialization saved;
    saved.values.resize(2);
    saved.values[1].expression = "7";
    saved.restoreExpressions(b, {});
    EXPECT_EQ(b->getExpression(1), "7");
    EXPECT_EQ(c->getExpression(0), "7") << "the end of the chain keeps its copy";
    EXPECT_EQ(c->getValue(0), 7.);
}

// A change of what the head of a chain of links reads reaches every copy of its expression, each of which reads it
// too, in the order their parameters lie in memory: the middle one copied again after the end of the chain took its
// copy from it must not take that copy away. Both orders of creation, so that either lies first.
TEST_F(Expressions, AChainOfLinksKeepsItsCopiesWhenWhatTheHeadReadsChanges) {
    for (const bool headFirst : {true, false}) {
        const std::string n = headFirst ? "1" : "2";
        KnobDoublePtr head, middle;
        if (headFirst) {
            head = nodes.add("Head" + n).createDoubleKnob("size", "Size", 1);
            middle = nodes.add("Middle" + n).createDoubleKnob("size", "Size", 1);
        } else {
            middle = nodes.add("Middle" + n).createDoubleKnob("size", "Size", 1);
            head = nodes.add("Head" + n).createDoubleKnob("size", "Size", 1);
        }
        const KnobDoublePtr end = nodes.add("End" + n).createDoubleKnob("size", "Size", 1);
        ASSERT_TRUE(middle->slaveTo(0, head, 0));
        ASSERT_TRUE(end->slaveTo(0, middle, 0));
        const std::string text = "A.size.getValue(1) * 2";
        set(head, text);
        ASSERT_EQ(end->getExpression(0), text);
        for (const double read : {3., 4.}) {
            a->setValue(read, kAll, 1);
            EXPECT_EQ(middle->getExpression(0), text) << n;
            EXPECT_EQ(end->getExpression(0), text) << "the end of the chain keeps its copy (" << n << ")";
            EXPECT_EQ(end->getValue(0), 2 * read) << n;
        }
    }
}

// A link takes its master's expression. One of the same text that failed here, where what it reads was missing,
// and works on the master, is read anew: it works here too, also once the link is undone.
TEST_F(Expressions, ALinkToTheSameTextThatWorksThereMakesItWorkHere) {
    set(b, "C.size.get()");
    const auto c = nodes.add("C").createDoubleKnob("size", "Size", 1);
    c->setValue(4.);
    const auto master = nodes.add("E").createDoubleKnob("size", "Size", 1);
    set(master, "C.size.get()");
    ASSERT_FALSE(b->isExpressionValid(0));
    ASSERT_TRUE(master->isExpressionValid(0));

    ASSERT_TRUE(b->slaveTo(0, master, 0));
    EXPECT_TRUE(b->isExpressionValid(0));
    b->unSlave(0, true);
    EXPECT_TRUE(b->isExpressionValid(0));
    EXPECT_EQ(b->getValue(0), 4.);
    EXPECT_EQ(nodes.invalidKnobs.count(b), 0u);
}

TEST_F(Expressions, CyclesEndAndAChangeComesBackToItsOwnParameter) {
    set(a, "B.size.getValue(0) + 1");
    set(b, "A.size.getValue(0) + 1");
    nodeB.forgetReports();
    a->setValue(10.);
    EXPECT_EQ(nodeB.evaluations, 1);
    EXPECT_EQ(a->getValue(), 12.);
    std::set<NodePtr> reached;
    nodeA.getAllExpressionDependenciesRecursive(reached);
    EXPECT_EQ(reached, (std::set{nodeA.getOwnerNode(), nodeB.getOwnerNode()}));

    set(b, "A.size.getValue(1) + 1");
    ASSERT_EQ(a->getValue(), 2.);
    a->setValue(5., kAll, 1);
    EXPECT_EQ(a->getValue(), 7.);
}

// The answer that a node reads nothing is kept between questions; an expression or a link made later must show.
TEST_F(Expressions, ANodeThatReadNothingIsSeenToReadOnceItDoes) {
    std::set<NodePtr> reached;
    nodeB.getAllExpressionDependenciesRecursive(reached);
    nodeB.getAllExpressionDependenciesRecursive(reached);
    EXPECT_TRUE(reached.empty());

    set(b, "A.size.getValue(0) + 1", 1);
    nodeB.getAllExpressionDependenciesRecursive(reached);
    EXPECT_EQ(reached, std::set{nodeA.getOwnerNode()});

    set(b, "", 1);
    reached.clear();
    nodeB.getAllExpressionDependenciesRecursive(reached);
    EXPECT_TRUE(reached.empty());
    b->slaveTo(0, a, 0);
    nodeB.getAllExpressionDependenciesRecursive(reached);
    EXPECT_EQ(reached, std::set{nodeA.getOwnerNode()});
}

TEST_F(Expressions, DeletingAParameterBreaksOnlyTheDimensionsThatReadIt) {
    const auto other = nodeA.createDoubleKnob("other", "Other", 1);
    set(b, "A.size.getValue(0) + 1", 0);
    b->slaveTo(1, other, 0);
    ASSERT_EQ(b->getValue(0), 1.);
    nodeA.deleteKnob(a.get(), false);
    EXPECT_EQ(b->getValue(0), 0.);
    EXPECT_EQ(errorOf(b, 0), "size: parameter does not exist");
    EXPECT_TRUE(b->isSlave(1) && b->isExpressionValid(1));
}

TEST_F(Expressions, ADuplicateOnTheGroupDrivesTheOriginalByItsFinalName) {
    const auto inner = nodes.add("Inner", "A").createDoubleKnob("mix", "Mix", 2);
    const auto duplicate = [&](const std::string& name) {
        return inner->createDuplicateOnHolder(&nodeA, {}, {}, -1, false, name, "Mix", "", false, true);
    };
    const auto copy = std::dynamic_pointer_cast<KnobDouble>(duplicate("inner mix!"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(inner->getExpression(1), "thisGroup.inner_mix.get()[dimension]");
    EXPECT_EQ(copy->getParentKnob()->getName(), "userOmbrix");
    ASSERT_EQ(inner->getValue(1), 0.);
    copy->setValue(6., kAll, 1);
    EXPECT_EQ(inner->getValue(1), 6.);

    EXPECT_THAT([&] { duplicate("destroy"); },
                throwsText<std::runtime_error>("A Python attribute with the name app1.A.destroy already exists."));
    EXPECT_THAT(nodeA.loggedKnobs, ElementsAre("destroy"));
}

TEST_F(Expressions, RandomNumbersDependOnlyOnTimeDimensionAndHashOnEveryThread) {
    // The state hashes to 663891101 when it is 1, and dimension 0 seeds it with 3232319850.
    nodeA.hash = 1U - 3232319850U;
    set(a, "random()");
    EXPECT_EQ(a->getValueAtTime(0.), 663891101. / 4294967296.);

    set(a, "import time\nret = random()\ntime.sleep(0.001)\nret += random()");
    const auto draws = [&](int first) {
        std::vector<double> values;
        for (int frame = first; frame < first + 20; ++frame) values.push_back(a->getValueAtTime(frame));
        return values;
    };
    const std::vector<double> early = draws(0), late = draws(20);
    a->clearExpressionsResults(0);
    auto elsewhere = std::async(std::launch::async, draws, 20);
    EXPECT_EQ(draws(0), early);
    EXPECT_EQ(elsewhere.get(), late);
    EXPECT_NE(early, late);
}

// The render thread holds the interpreter lock while its expression reads A; the main thread edits A meanwhile.
// Taking the interpreter lock under a parameter's own lock would hang here.
TEST_F(Expressions, RenderThreadsEvaluateWhileTheMainThreadEditsWhatTheyRead) {
    set(b, "A.size.getValue(0) + frame", 1);
    std::atomic<bool> editing{true};
    auto render = std::async(std::launch::async, [&] {
        int reads = 0;
        for (int frame = 0; editing || reads < 200; ++frame, ++reads) {
            const double value = b->getValueAtTime(frame % 500 + 0.5, 1);
            if (value < frame % 500 + 0.5) return -1;
        }
        return reads;
    });
    for (int i = 0; i < 2000; ++i) a->setValue(i, kAll, 0);
    editing = false;
    ASSERT_EQ(render.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the threads deadlocked";
    EXPECT_GE(render.get(), 200);
    EXPECT_EQ(b->getValueAtTime(2.5, 1), 2001.5);
}

TEST_F(Expressions, AReplacedOneAnswersUntilItsSuccessorTakesOver) {
    a->setValue(0.);
    set(a, "1000 + frame");
    std::atomic<bool> editing{true};
    auto render = std::async(std::launch::async, [&] {
        int reads = 0;
        for (; editing || reads < 200; ++reads) {
            if (a->getValueAtTime(1., 0) < 1000) return -1;
        }
        return reads;
    });
    for (int i = 0; i < 300; ++i) set(a, i % 2 ? "1000 + frame" : "2000 + frame");
    editing = false;
    ASSERT_EQ(render.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_GE(render.get(), 200) << "a render read the stored value while the expression was being replaced";
}

// A generator passes its trial, but the second run, which finds what it reads, cannot define the script's names.
// What the expression reads through the names that every expression has is still followed, and it stays valid.
TEST_F(Expressions, OneWhoseSecondRunFailsStaysValidAndFollowsWhatItCanFind) {
    const auto text = nodeA.createStringKnob("text", "Text");
    const std::string script = "x = thisNode.size.get()\nyield 1\nret = 'a'";
    EXPECT_NO_THROW(text->setExpression(0, script, true, /*failIfInvalid=*/true));
    EXPECT_EQ(errorOf(text), "");
    KnobI::ExpressionDependencies dependencies;
    ASSERT_TRUE(text->getExpressionDependencies(0, dependencies));
    bool followsSize = false;
    for (const auto& dependency : dependencies) followsSize |= dependency.first.lock() == KnobIPtr(a);
    EXPECT_TRUE(followsSize);
    EXPECT_TRUE(nodes.invalidKnobs.empty());
}

}  // namespace
}  // namespace Ombrix::Test
