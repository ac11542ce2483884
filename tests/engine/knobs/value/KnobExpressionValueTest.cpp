/*
 * Checks reads of parameters driven by Python expressions: caching, clamping, fallback on a bad
 * result, clearing, calculus and reset. Each test starts from fresh Python globals, puts an
 * expression on dimension 0 and compares what reads return with the stored value underneath. The
 * Python list runs counts evaluations, since an expression can append to it as a side effect.
 */
#include "engine/python/Interpreter.h"
#include "tests/engine/knobs/KnobFixture.h"

namespace Ombrix::Test {
namespace {

class KnobExpressionValue : public testing::Test {
protected:
    // Gives expressions a script location, which a plain recording holder is not asked for
    // elsewhere; SetUp builds a matching tree of bare Python objects, so no real application is
    // needed.
    struct ScriptedNode : RecordingHolder {
        std::optional<ScriptLocation> getScriptLocation() const override { return ScriptLocation{"app", "", name}; }
    };

    void SetUp() override {
        Python::startInterpreter();
        ASSERT_TRUE(Python::interpretPythonScript(
            "from types import SimpleNamespace as Object\napp = Object(Node1=Object(knob=Object()))\nruns = []",
            nullptr, nullptr));
    }

    template <typename K>
    std::shared_ptr<K> drivenBy(const std::string& expression) {
        const auto knob = node.add<K>("knob");
        knob->setExpression(0, expression, /*hasRetVariable=*/false, /*failIfInvalid=*/true);
        return knob;
    }

    static int runCount() {
        // Stays -1 if the evaluation fails, so a failure cannot pass for a count of zero.
        int count = -1;
        std::string error;
        EXPECT_TRUE(KnobIntBase::evaluateExpression("ret = len(runs)", &count, &error)) << error;
        return count;
    }

    ScriptedNode node;
};

TEST_F(KnobExpressionValue, AResultIsCachedUnclampedAndClampedOnEachReadThatAsks) {
    // In Python, append returns None, so the "or" always goes on to frame * 1.27 after logging the
    // run.
    const auto knob = drivenBy<KnobInt>("runs.append(0) or frame * 1.27");
    knob->setMinimumsAndMaximums({0}, {10});
    // Taken once the expression is in place, so that evaluations made while setting it are left
    // out of the count.
    const int runsBefore = runCount();

    // Frame 10 gives 12.7, cut to the integer 12 and returned without the maximum of 10; frame -2
    // gives -2.54, cut to -2. Four reads at two frames cost two evaluations, so the cache must
    // hold the unclamped result for both kinds of read to be right.
    EXPECT_EQ(knob->getValueAtWithExpression(10., kAll, 0), 12.);
    EXPECT_EQ(knob->getValueAtTime(10.), 10);
    EXPECT_EQ(knob->getValueAtTime(-2.), 0);
    EXPECT_EQ(knob->getValueAtTime(-2., 0, kAll, /*clamp=*/false), -2);
    EXPECT_EQ(runCount(), runsBefore + 2);
}

TEST_F(KnobExpressionValue, ACachedResultIsReadWithoutTheInterpreterLock) {
    const auto knob = drivenBy<KnobDouble>("frame / 2");
    // Fills the cache for frame 3, so the other thread has nothing left to evaluate.
    ASSERT_EQ(knob->getValueAtTime(3.), 1.5);

    // Declared before the lock on purpose. Locals are destroyed in reverse order, and a future
    // from std::async waits for its task when destroyed: if the assertion below gives up, the lock
    // is released first and the blocked reader can finish. The other way round, the test would
    // hang.
    std::future<double> read;
    const PythonGILLocker lock;
    read = std::async(std::launch::async, [&] { return knob->getValueAtTime(3.); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(read.get(), 1.5);
}

TEST_F(KnobExpressionValue, AResultOfTheWrongTypeFallsBackToTheStoredValueUntilOneIsRight) {
    const auto knob = drivenBy<KnobDouble>("None if frame == 5 else frame");
    knob->setValue(42.);
    EXPECT_EQ(knob->getValueAtTime(5.), 42.);
    EXPECT_FALSE(knob->isExpressionValid(0));
    // Frame 6 would evaluate to 6, yet this read gives the stored 42 while the expression is
    // marked invalid. The ordinary read below evaluates again, and its good result lifts the mark.
    EXPECT_EQ(knob->getValueAtWithExpression(6., kAll, 0), 42.);

    EXPECT_EQ(knob->getValueAtTime(6.), 6.);
    EXPECT_TRUE(knob->isExpressionValid(0));
}

TEST_F(KnobExpressionValue, AReadTakesAnExpressionSetAfterItAndTheStoredValueOnceItIsCleared) {
    const auto knob = node.add<KnobBool>("knob");
    knob->setValue(true);
    EXPECT_TRUE(knob->getValue());
    knob->setExpression(0, "frame > 10", /*hasRetVariable=*/false, /*failIfInvalid=*/true);
    // The stored value is true and the expression gives false at the current frame, so a read that
    // still used an earlier result would show here. The same holds after the expression is
    // cleared.
    EXPECT_FALSE(knob->getValue());
    EXPECT_TRUE(knob->hasAnimation());
    knob->clearExpression(0, true);
    EXPECT_TRUE(knob->getValue());
    EXPECT_FALSE(knob->hasAnimation());
}

TEST_F(KnobExpressionValue, SlopesAndAreasAreThoseOfTheExpression) {
    const auto knob = drivenBy<KnobDouble>("3 * frame ** 2");
    EXPECT_NEAR(knob->getDerivativeAtTime(2., kAll), 12., 1e-12);
    // The antiderivative is frame ** 3, so this is 34.328125 - 0.125. Swapped bounds change the
    // sign: 1 - 8 = -7. Simpson's rule is exact for a quadratic, hence the tight tolerance.
    EXPECT_NEAR(knob->getIntegrateFromTimeToTime(0.5, 3.25, kAll), 3.25 * 3.25 * 3.25 - 0.125, 1e-12);
    EXPECT_NEAR(knob->getIntegrateFromTimeToTime(2., 1., kAll), -7., 1e-12);
    EXPECT_NEAR(knob->getIntegrateFromTimeToTimeSimpson(0., 2., kAll), 8., 1e-12);
}

TEST_F(KnobExpressionValue, AResetOfTheExpressionAloneIsAChange) {
    const auto knob = drivenBy<KnobOutputFile>("'é' + str(frame)");
    EXPECT_EQ(knob->getValueAtTime(3.), "é3");
    EXPECT_TRUE(knob->hasModifications());
    node.forgetReports();

    // The stored text was empty all along, so removing the expression is the only thing this reset
    // can report. The accented letter also takes non-ASCII text through Python and back.
    knob->resetToDefaultValue(0);
    EXPECT_EQ(knob->getValueAtTime(3.), "");
    EXPECT_EQ(node.evaluations, 1);
}

}  // namespace
}  // namespace Ombrix::Test
