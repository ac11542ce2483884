/*
 * Checks how changes travel between the engine and an OFX plug-in: edited parameters, connected
 * inputs, undo, viewer selections, script names and image memory. The first tests share a script
 * that declares parameters and logs each instance-changed action in a ChangesHeard, which the test
 * empties before a step and reads after it. Others look at the parameter values or at the
 * instance's property set instead. The log must be declared before the script that refers to it,
 * so that it outlives it.
 */
#include <mutex>

#include "engine/ofx/effect/OfxEffectInstance.h"
#include "engine/ofx/effect/OfxImageEffectInstance.h"
#include "engine/ofx/effect/OfxUndoCommand.h"
#include "tests/engine/ofx/OfxFixture.h"

namespace Ombrix::Test {
namespace {

using OfxChanges = OfxTest;

/// The instance-changed actions that the plug-in received, as "name:reason".
struct ChangesHeard {
    // Guards the list, so that a change may be logged on a thread other than the one that reads
    // it.
    std::mutex lock;
    std::vector<std::string> changes;

    void add(const Probe::Call& call) {
        const std::lock_guard guard(lock);
        changes.push_back(call.getString(call.inArgs, kOfxPropName) + ":" +
                          call.getString(call.inArgs, kOfxPropChangeReason));
    }
    std::vector<std::string> take() {
        // The list is emptied in the same locked step that reads it, so no change is lost or
        // reported twice. Each call covers only what came since the last, and tests discard a
        // result to forget the changes that setup caused.
        const std::lock_guard guard(lock);
        return std::exchange(changes, {});
    }
};

/// Describes the parameters of each name as the given types, and records the changes.
ProbeScript::Script withParams(std::vector<std::pair<const char*, const char*>> params, ChangesHeard& heard) {
    // The parameter list is copied because the lambda outlives this call, but the log is held by
    // reference and must live as long as the script. The pairs keep bare pointers, so pass string
    // literals or constants.
    return [params, &heard](const Probe::Call& call) {
        if (call.action == kOfxImageEffectActionDescribeInContext) {
            call.defineClip(kOfxImageEffectSimpleSourceClipName);
            call.defineClip(kOfxImageEffectOutputClipName);
            for (const auto& [type, name] : params) call.defineParam(type, name);
            return kOfxStatOK;
        }
        if (call.action == kOfxActionInstanceChanged) {
            heard.add(call);
            return kOfxStatOK;
        }
        return kOfxStatReplyDefault;
    };
}

std::shared_ptr<OfxEffectInstance> ofxOf(const NodePtr& node) {
    return std::dynamic_pointer_cast<OfxEffectInstance>(node->getEffectInstance());
}

TEST_F(OfxChanges, ReachThePlugInWithTheirReasons) {
    ChangesHeard heard;
    const ProbeScript script(withParams({{kOfxParamTypeDouble, "size"}}, heard));
    auto& ramp = add<RampEffect>();
    const auto effect = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
    heard.take();
    knobOf<KnobDouble>(*effect, "size").setValue(4.);
    // Comparing the whole list also proves that one edit is told exactly once.
    EXPECT_EQ(heard.take(), std::vector<std::string>{"size:OfxChangeUserEdited"});
    EXPECT_STREQ(OfxEffectInstance::ombrixValueChangedReasonToOfxValueChangedReason(eValueChangedReasonTimeChanged),
                 kOfxChangeTime);
    // Restoring a default has no OFX reason of its own and is reported as a user edit.
    EXPECT_STREQ(OfxEffectInstance::ombrixValueChangedReasonToOfxValueChangedReason(eValueChangedReasonRestoreDefault),
                 kOfxChangeUserEdited);

    // Connecting an input is a change of its clip.
    effect->getNode()->disconnectInput(0);
    // Drops whatever the disconnection reported, so that the next check sees the connection alone.
    heard.take();
    ASSERT_TRUE(effect->getNode()->connectInput(ramp.getNode(), 0));
    EXPECT_EQ(heard.take(), std::vector<std::string>{"Source:OfxChangeUserEdited"});
}

TEST_F(OfxChanges, AnUndoCommandTellsThePlugInOfEveryUndoAndRedo) {
    ChangesHeard heard;
    const ProbeScript script(withParams(
        {{kOfxParamTypeString, kOmbrixOfxParamUndoRedoText}, {kOfxParamTypeBoolean, kOmbrixOfxParamUndoRedoState}},
        heard));
    auto& ramp = add<RampEffect>();
    const auto effect = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
    const auto text = effect->getKnobByNameAndType<KnobString>(kOmbrixOfxParamUndoRedoText);
    const auto state = effect->getKnobByNameAndType<KnobBool>(kOmbrixOfxParamUndoRedoState);
    ASSERT_TRUE(text && state);
    text->setValue("Move the point");
    heard.take();

    // Building the command takes its label from the text parameter and turns the state on, without
    // a word to the plug-in.
    OfxUndoCommand command(text, state);
    EXPECT_EQ(command.getLabel(), "Move the point");
    EXPECT_TRUE(state->getValue());
    EXPECT_TRUE(heard.take().empty()) << "the push itself is silent";
    command.redo();
    command.undo();
    // A second undo in a row finds the state already off, and the plug-in must still be told.
    // Reports therefore cannot depend on the value changing: one redo and two undos make three.
    command.undo();
    const std::string told = std::string(kOmbrixOfxParamUndoRedoState) + ":" + kOfxChangeUserEdited;
    EXPECT_EQ(heard.take(), (std::vector<std::string>{told, told, told}));
    EXPECT_FALSE(state->getValue());
}

TEST_F(OfxChanges, TheViewerSelectionReachesThePlugInThroughItsParameter) {
    ChangesHeard heard;
    const ProbeScript script(withParams({{kOfxParamTypeInteger, kOmbrixOfxImageEffectSelectionRectangle}}, heard));
    auto& ramp = add<RampEffect>();
    const auto effect = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
    const auto state = effect->getKnobByNameAndType<KnobInt>(kOmbrixOfxImageEffectSelectionRectangle);
    ASSERT_TRUE(state);
    // A reference to the live property set, so each check below sees the latest update.
    const OFX::Host::Property::Set& props = effect->effectInstance()->getProps();

    effect->onInteractViewportSelectionUpdated(RectD(1, 2, 3, 4), false);
    EXPECT_EQ(state->getValue(), 1);
    // The four coordinates differ, so finding 4 at index 3 shows that the last one landed in its
    // own place. Clearing must reset it to 0 together with the state.
    EXPECT_EQ(props.getDoubleProperty(kOmbrixOfxImageEffectSelectionRectangle, 3), 4);
    effect->onInteractViewportSelectionUpdated(RectD(1, 2, 3, 4), true);
    EXPECT_EQ(state->getValue(), 2);
    effect->onInteractViewportSelectionCleared();
    EXPECT_EQ(state->getValue(), 0);
    EXPECT_EQ(props.getDoubleProperty(kOmbrixOfxImageEffectSelectionRectangle, 3), 0);
}

TEST_F(OfxChanges, TheScriptNameGivesTheInstanceItsIdentifiers) {
    auto& ramp = add<RampEffect>();
    const auto effect = ofxOf(addOfx(kProbeGainId, {&ramp}));
    const OFX::Host::Property::Set& props = effect->effectInstance()->getProps();
    struct Case {
        const char* name;
        const char* group;
        const char* instance;
    };
    // The name is split at its dot into group and instance. Without a dot the group is empty, and
    // with nothing after the dot the instance is, so "Group1." gives "Group1" and "".
    for (const Case& c :
         {Case{"Group1.Blur2", "Group1", "Blur2"}, Case{"Blur2", "", "Blur2"}, Case{"Group1.", "Group1", ""}}) {
        effect->onScriptNameChanged(c.name);
        EXPECT_EQ(props.getStringProperty(kOmbrixOfxImageEffectPropGroupId), c.group) << c.name;
        EXPECT_EQ(props.getStringProperty(kOmbrixOfxImageEffectPropInstanceId), c.instance) << c.name;
    }
}

TEST_F(OfxChanges, MemoryThatAPlugInTakesCountsForItsNodeUntilItIsFreed) {
    // The blocks that the plug-in keeps are its own to free, which it does at the end.
    std::vector<OfxImageMemoryHandle> kept;
    // Saved from inside an action so that the test can free the kept blocks later, when no action
    // is running.
    const OfxImageEffectSuiteV1* suite = nullptr;
    const ProbeScript script([&](const Probe::Call& call) {
        if (call.action == kOfxImageEffectActionDescribeInContext) {
            call.defineClip(kOfxImageEffectSimpleSourceClipName);
            call.defineClip(kOfxImageEffectOutputClipName);
            call.defineParam(kOfxParamTypeDouble, "keep");
            call.defineParam(kOfxParamTypeDouble, "free");
            return kOfxStatOK;
        }
        // Any change allocates a block, whichever parameter or clip it concerns; the name only
        // decides whether the block is freed at once. A change to anything but "free" is kept,
        // including one reported while the node is being set up.
        if (call.action != kOfxActionInstanceChanged) return kOfxStatReplyDefault;
        OfxImageMemoryHandle memory = nullptr;
        if (call.effects().imageMemoryAlloc(call.effect, 4096, &memory) != kOfxStatOK) return kOfxStatFailed;
        void* data = nullptr;
        call.effects().imageMemoryLock(memory, &data);
        if (!data) return kOfxStatFailed;
        // Touches the last of the 4096 bytes, to show that the full size asked for is usable.
        static_cast<char*>(data)[4095] = 1;
        call.effects().imageMemoryUnlock(memory);
        if (call.getString(call.inArgs, kOfxPropName) == "free") {
            call.effects().imageMemoryFree(memory);
        } else {
            kept.push_back(memory);
            suite = &call.effects();
        }
        return kOfxStatOK;
    });
    auto& ramp = add<RampEffect>();
    // Two baselines are needed. This one precedes the node; the next follows its creation and may
    // already include blocks kept during setup. Steps are measured against the second, and the
    // final total against this one.
    const qint64 none = appPTR->getTotalNodesMemoryRegistered();
    const auto effect = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
    const qint64 before = appPTR->getTotalNodesMemoryRegistered();
    knobOf<KnobDouble>(*effect, "free").setValue(1.);
    EXPECT_EQ(appPTR->getTotalNodesMemoryRegistered(), before);
    knobOf<KnobDouble>(*effect, "keep").setValue(1.);
    EXPECT_EQ(appPTR->getTotalNodesMemoryRegistered(), before + 4096);
    ASSERT_TRUE(suite);
    // The handles must stay valid after the actions that made them. Every kept block is freed, not
    // just the one from the last edit, which is why the total can return to its value before the
    // node.
    for (OfxImageMemoryHandle memory : kept) EXPECT_EQ(suite->imageMemoryFree(memory), kOfxStatOK);
    EXPECT_EQ(appPTR->getTotalNodesMemoryRegistered(), none);
}

}  // namespace
}  // namespace Ombrix::Test
