/*
 * Follows a parameter change to the effect's handler, the user's Python callback, the new hash and
 * the evaluation downstream, and checks how long an effect lives when its node is destroyed on the
 * way. Listener records what reaches it, either through its notify, which delivers a change
 * directly, or through a real change of a knob. The callback tests first define their functions
 * and a list or counter in the interpreter, then read that back to see which runs took place. The
 * last two tests use Clonable to check how render instances are reused and how plugin memory is
 * counted.
 */
#include <QCoreApplication>
#include <functional>
#include <thread>
#include <utility>

#include "engine/app/plugins/PluginMemory.h"
#include "tests/support/RenderTest.h"

namespace Ombrix::Test {
namespace {

using KnobChanges = RenderTest;
using Resources = RenderTest;

// Records what arrives at the effect. notify clears `reasons` before each delivery, but nothing
// here clears `evaluations`, so a test has to do that before the change it wants to observe.
class Listener : public GainEffect {
public:
    explicit Listener(const NodePtr& node) : GainEffect(node, "Listener") {}

    KnobButtonPtr button;
    std::vector<ValueChangedReasonEnum> reasons;
    bool hadFrameArgs = false;
    std::vector<bool> evaluations;
    // Runs inside the delivery, after the reason is recorded. What it does may cause another
    // change and so call it again, nested in the first call.
    std::function<void()> onChanged;

    void initializeKnobs() override {
        GainEffect::initializeKnobs();
        button = KnobFactory::createKnob<KnobButton>(this, "Go");
    }
    bool knobChanged(KnobI*, ValueChangedReasonEnum reason, ViewSpec, double, bool) override {
        reasons.push_back(reason);
        // The arguments belong to the thread, so they are looked up here, while the change is
        // being delivered. The field tells about the latest call only.
        hadFrameArgs = getParallelRenderArgsTLS() != nullptr;
        if (onChanged) onChanged();
        // The handler claims each change, so a false result of notify comes from the delivery
        // around it.
        return true;
    }
    void onTreeEvaluated(bool isSignificant) override { evaluations.push_back(isSignificant); }

    bool notify(const KnobIPtr& knob, ValueChangedReasonEnum reason) {
        reasons.clear();
        return onKnobValueChanged_public(knob.get(), reason, 1., ViewSpec::all(), true);
    }
};

TEST_F(KnobChanges, ReachThePluginWithTheReasonThatItKnows) {
    auto& effect = add<Listener>();
    // An edit made in the GUI reaches the handler under the general reason of a user's edit.
    EXPECT_TRUE(effect.notify(effect.amount(), eValueChangedReasonOmbrixGuiEdited));
    EXPECT_EQ(effect.reasons, std::vector{eValueChangedReasonUserEdited});
    EXPECT_TRUE(effect.hadFrameArgs);

    // A change of time does reach the handler, but without frame arguments, and is reported as not
    // handled.
    EXPECT_FALSE(effect.notify(effect.amount(), eValueChangedReasonTimeChanged));
    EXPECT_EQ(effect.reasons, std::vector{eValueChangedReasonTimeChanged});
    EXPECT_FALSE(effect.hadFrameArgs);

    // With the node disabled, even a user's edit does not get as far as the handler.
    effect.getNode()->setNodeDisabled(true);
    EXPECT_FALSE(effect.notify(effect.button, eValueChangedReasonUserEdited));
    EXPECT_TRUE(effect.reasons.empty());
}

TEST_F(KnobChanges, OnTheMainThreadRenewTheHashAndEvaluateDownstream) {
    auto& ramp = add<RampEffect>();
    auto& below = add<Listener>({&ramp});
    below.evaluations.clear();
    const std::uint64_t before = below.getHash();
    // Made from another thread, the call leaves the hash alone. Joining at once makes sure that it
    // is over before the hash is compared.
    std::thread([&] { ramp.onSignificantEvaluateAboutToBeCalled(ramp.amount().get()); }).join();
    EXPECT_EQ(below.getHash(), before);

    ramp.amount()->setValue(3.);
    EXPECT_NE(below.getHash(), before);
    // One change of the ramp gives exactly one evaluation below it, and a significant one.
    EXPECT_EQ(below.evaluations, std::vector{true});
}

TEST_F(KnobChanges, AnExpressionThatReadsItsInputFollowsANewInput) {
    auto& two = addGain(add<RampEffect>(), 2.);
    auto& three = addGain(add<RampEffect>(), 3.);
    auto& reader = add<GainEffect>({&two});
    reader.amount()->setExpression(0, "thisNode.getInput(0).getParam('amount').get()", false, /*failIfInvalid=*/true);
    // Reading the value before the input is replaced makes the expression run with the old input,
    // so a result remembered from then would show up as 2 below.
    EXPECT_EQ(reader.amount()->getValueAtTime(1.), 2.);

    ASSERT_TRUE(reader.getNode()->replaceInput(three.getNode(), 0));
    EXPECT_EQ(reader.amount()->getValueAtTime(1.), 3.);
}

// A handler may destroy the node and then wait for a render, which serves the main thread's events meanwhile.
TEST_F(KnobChanges, AnEffectWhoseNodeAHandlerDestroysLivesUntilTheDeliveryIsOver) {
    auto& effect = add<Listener>();
    // A weak pointer watches the effect without keeping it alive.
    const std::weak_ptr<EffectInstance> watched = effect.shared_from_this();
    bool destroyed = false;
    bool aliveAfterEvents = false;
    effect.onChanged = [&] {
        // The flag is set before the node is destroyed, so a nested call of the handler returns at
        // once instead of destroying the node twice.
        if (std::exchange(destroyed, true)) return;
        effect.getNode()->destroyNode(/*blockingDestroy=*/false, /*autoReconnect=*/false);
        // Serves the posted events while the handler is still running inside the effect. Were the
        // effect let go here, the handler would return into a destroyed object.
        QCoreApplication::sendPostedEvents();
        aliveAfterEvents = !watched.expired();
    };
    effect.button->trigger();
    EXPECT_TRUE(aliveAfterEvents);
    // The delivery is over, so these events may now let the effect go. From here on the reference
    // `effect` must not be used.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(watched.expired());
}

// A script may open a bracket and destroy the node before it closes it: no delivery is under way then, and the
// effect still goes, though the bracket now never closes.
TEST_F(KnobChanges, AnEffectWhoseNodeGoesInsideABracketThatNeverClosesIsLetGo) {
    auto& effect = add<Listener>();
    const std::weak_ptr<EffectInstance> watched = effect.shared_from_this();
    effect.beginChanges();
    effect.amount()->setValue(2.);
    effect.getNode()->destroyNode(/*blockingDestroy=*/false, /*autoReconnect=*/false);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(watched.expired());
}

TEST_F(KnobChanges, RunTheUsersCallbackEvenForAParameterNamedLikeAKeyword) {
    auto& effect = add<Listener>();
    // `pass` is a Python keyword, so an expression that ends in .pass would be a syntax error. The
    // namespace below passes the name through a dictionary for the same reason.
    effect.amount()->setName("pass");
    runPython(R"(
from types import SimpleNamespace
app = SimpleNamespace(Listener1=SimpleNamespace(**{'pass': 'the parameter'}))
calls = []
def changed(thisParam, thisNode, thisGroup, app, userEdited):
    calls.append((thisParam, thisNode is app.Listener1, thisGroup is app, userEdited))
def wrong(thisParam):
    calls.append(None)
def broken(thisParam, thisNode, thisGroup, app, userEdited):
    raise ValueError('no plate for ' + thisParam)
)");

    knobOf<KnobString>(effect, "onParamChanged").setValue("changed");
    effect.notify(effect.amount(), eValueChangedReasonOmbrixGuiEdited);
    // This one adds nothing to `calls`: a change of time does not run the callback, which is why a
    // single entry is expected further down.
    effect.notify(effect.amount(), eValueChangedReasonTimeChanged);

    knobOf<KnobString>(effect, "onParamChanged").setValue("wrong");

    effect.notify(effect.amount(), eValueChangedReasonUserEdited);
    EXPECT_EQ(scriptEditorText(),
              "Failed to run onParamChanged callback: The param changed callback supports the following "
              "signature(s):\n- callback(thisParam,thisNode,thisGroup,app,userEdited)\n");
    // `wrong` would have appended None. The list is unchanged, so a callback with the wrong
    // parameters is reported without being run.
    EXPECT_EQ(evalPython("calls"), "[('the parameter', True, True, True)]");

    // An error of the callback is reported, and the change still goes through.
    knobOf<KnobString>(effect, "onParamChanged").setValue("broken");
    EXPECT_TRUE(effect.notify(effect.amount(), eValueChangedReasonUserEdited));
    EXPECT_THAT(scriptEditorText(), testing::HasSubstr("Failed to execute onParamChanged callback: "));
    EXPECT_THAT(scriptEditorText(), testing::HasSubstr("no plate for the parameter"));
    EXPECT_EQ(effect.reasons, std::vector{eValueChangedReasonUserEdited});
}

// A deleted node runs its callback no more, also once another node took its name: the callback would be handed
// that node and its parameter of the same name.
TEST_F(KnobChanges, ADeletedNodeRunsNoCallbackForTheNodeThatTookItsName) {
    auto& gone = add<Listener>();
    // Keeps the deactivated node, so that a late change can still be delivered to it.
    const NodePtr goneNode = gone.getNode();
    const std::string name = goneNode->getScriptName();
    knobOf<KnobString>(gone, "onParamChanged").setValue("changed");
    goneNode->deactivate();
    auto& taker = add<Listener>();
    taker.getNode()->setScriptName(name);
    // Without the very same name the rest of the test would prove nothing.
    ASSERT_EQ(taker.getNode()->getScriptName(), name);
    runPython(R"(
from types import SimpleNamespace
calls = []
def changed(thisParam, thisNode, thisGroup, app, userEdited):
    calls.append(thisParam)
)");
    // The name leads to a parameter that exists, so a callback run for the deleted node would
    // succeed and append 'the taker' rather than fail. Only then does an empty list prove that it
    // did not run.
    runPython("app = SimpleNamespace(" + name + "=SimpleNamespace(amount='the taker'))");

    gone.notify(gone.amount(), eValueChangedReasonUserEdited);
    EXPECT_EQ(evalPython("calls"), "[]");
    // The node that took the name runs its own callback.
    knobOf<KnobString>(taker, "onParamChanged").setValue("changed");
    taker.notify(taker.amount(), eValueChangedReasonUserEdited);
    EXPECT_EQ(evalPython("calls"), "['the taker']");
}

TEST_F(KnobChanges, ACallbackThatSetsItsOwnParameterStopsAtABoundWithAMessage) {
    runPython(R"(
node = app1.createNode('velkafx.built-in.Group')
amount = node.createDoubleParam('amount', 'Amount')
calls = 0
def again(thisParam, thisNode, thisGroup, app, userEdited):
    global calls
    calls += 1
    thisParam.setValue(thisParam.getValue() + 1)
node.getParam('onParamChanged').setValue('again')
amount.setValue(1.0)
)");
    // Setting 1.0 starts the first run, and each run adds 1 and so starts the next. After 100
    // nested runs the value is 1 + 100 = 101, and the change to 101 runs no callback any more.
    EXPECT_EQ(evalPython("calls"), "100");
    EXPECT_EQ(evalPython("amount.getValue()"), "101.0");
    EXPECT_EQ(scriptEditorText(),
              "Failed to run onParamChanged callback: the callback recursed too deep: each run changed a parameter "
              "that ran a callback again, 100 runs within one another.\n");
}

// Derives straight from EffectInstance and makes its render clones by copying itself.
class Clonable : public EffectInstance {
public:
    explicit Clonable(const NodePtr& node) : EffectInstance(node) { setSupportsRenderScaleMaybe(eSupportsYes); }

    EffectInstancePtr createRenderClone() override { return EffectInstancePtr(new Clonable(*this)); }
    std::string getPluginID() const override { return "test.Clonable"; }
    std::string getPluginLabel() const override { return "Clonable"; }
    std::string getPluginDescription() const override { return {}; }
    void getPluginGrouping(std::list<std::string>*) const override {}
    int getMajorVersion() const override { return 1; }
    int getMinorVersion() const override { return 0; }
    int getNInputs() const override { return 0; }
    bool isInputOptional(int) const override { return false; }
    void addAcceptedComponents(int, PlaneList* planes) override { *planes = {ImagePlaneDesc::getRGBAComponents()}; }
    void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override { *depths = {eImageBitDepthFloat}; }
    // One instance serves one render at a time, so a second render needs a clone.
    RenderSafetyEnum renderThreadSafety() const override { return eRenderSafetyInstanceSafe; }
};

TEST_F(Resources, ClonesAreReusedUnlessTheyPredateAChange) {
    auto& effect = add<Clonable>();
    const EffectInstancePtr main = effect.getOrCreateRenderInstance();
    // The first request got the effect itself. That one is still in use, so the second request
    // makes a clone.
    const EffectInstancePtr clone = effect.getOrCreateRenderInstance();
    EXPECT_EQ(main.get(), &effect);
    EXPECT_NE(clone, main);
    EXPECT_EQ(clone->getOutputFormat(), effect.getOutputFormat());

    effect.releaseRenderInstance(clone);
    EXPECT_EQ(effect.getOrCreateRenderInstance(), clone);
    // The clone was handed out again just above and is in use while the instances are cleared.
    // Releasing it afterwards must not make it available again.
    effect.clearRenderInstances();
    effect.releaseRenderInstance(clone);
    // The test still holds the old clone, so a new instance cannot happen to get the same address.
    EXPECT_NE(effect.getOrCreateRenderInstance(), clone);

    // The effect itself is not a clone and outlasts the clearing: once released, it is the first
    // to be given out again.
    effect.releaseRenderInstance(main);
    EXPECT_EQ(effect.getOrCreateRenderInstance(), main);
}

TEST_F(Resources, PluginMemoryIsCountedWhileItLives) {
    auto& effect = add<Clonable>();
    // The total belongs to the whole application, so only the difference to this value is checked.
    const qint64 before = appPTR->getTotalNodesMemoryRegistered();
    PluginMemoryPtr block = effect.newMemoryInstance(1000);
    EXPECT_EQ(appPTR->getTotalNodesMemoryRegistered(), before + 1000);
    block.reset();
    EXPECT_EQ(appPTR->getTotalNodesMemoryRegistered(), before);
}

}  // namespace
}  // namespace Ombrix::Test
