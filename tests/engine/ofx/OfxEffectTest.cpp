/*
 * Drives OFX effects through the actions of their plug-in and checks what the host makes of the
 * answers: statuses, metadata, regions, messages, images and instances. Most tests install a
 * ProbeScript whose lambda answers the actions of interest and returns kOfxStatReplyDefault for
 * the others; the script has to be in place before the node is created, since creation already
 * calls the plug-in. The lambdas capture local variables by reference, and through these a test
 * changes the answers between calls or learns what the plug-in saw. Several of these variables are
 * atomic or guarded by a mutex, so that actions may run on other threads.
 */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <set>

#include <thread>

#include "engine/node/NodeMetadata.h"
#include "engine/ofx/effect/ActionScopes.h"
#include "engine/ofx/effect/OfxEffectInstance.h"
#include "engine/python/PythonGILLocker.h"
#include "tests/engine/ofx/OfxFixture.h"

namespace Ombrix::Test {
namespace {

using OfxEffect = OfxTest;

// Gives null for a node whose effect is not an OfxEffectInstance. Most callers dereference the
// result at once, so it is meant for nodes made by addOfx.
std::shared_ptr<OfxEffectInstance> ofxOf(const NodePtr& node) {
    return std::dynamic_pointer_cast<OfxEffectInstance>(node->getEffectInstance());
}

// Returns the text alone; the message type is read because the call needs somewhere to put it, and
// is then dropped.
std::string persistentMessageOf(const NodePtr& node) {
    QString message;
    int type = 0;
    node->getPersistentMessage(&message, &type, false);
    return message.toStdString();
}

// This thread holds the interpreter when it asks for the change, and the reading thread needs the
// interpreter before it can finish. If write kept the interpreter while waiting, each thread would
// wait for the other, so a failure here shows as a test that hangs.
TEST_F(OfxEffect, AChangeOfPreferencesWaitsForReadersWithoutHoldingTheInterpreter) {
    PreferencesLock lock;
    std::atomic<bool> reading{false};
    std::atomic<bool> changed{false};
    const PythonGILLocker interpreter;
    std::thread action([&] {
        const PreferencesLock::Reader reader(lock);
        // Set only once the reader exists. The loop on the main thread therefore ends with the
        // lock already being read, and the write that follows has a reader to wait for.
        reading = true;
        // An action that needs the interpreter, say for an expression, while a change waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const PythonGILLocker needed;
        // The reader was built first and is destroyed last, so it still holds the lock here and
        // the change must not have run yet.
        EXPECT_FALSE(changed);
    });
    while (!reading) std::this_thread::yield();
    lock.write([&] { changed = true; });
    action.join();
    EXPECT_TRUE(changed);

    // From inside an action, the change waits for the action's end.
    {
        // Here reader and writer are the same thread, so a write that blocked would wait for
        // itself. It returns with the change still pending, and the change runs when the reader
        // goes out of scope: false inside the braces, true after them.
        const PreferencesLock::Reader reader(lock);
        changed = false;
        lock.write([&] { changed = true; });
        EXPECT_FALSE(changed);
    }
    EXPECT_TRUE(changed);
}

TEST_F(OfxEffect, AThreadKeepsNothingOfTheLocksItHasStoppedReading) {
    // What a thread counts while it reads each of many locks in turn, and once it has read them all.
    const auto readAndWriteEach = [](int count) {
        std::deque<PreferencesLock> locks(count);
        std::size_t mostRead = 0;
        for (PreferencesLock& lock : locks) {
            {
                const PreferencesLock::Reader outer(lock);
                // A second reader on the same lock must not count as a second lock: with both
                // alive, the thread's count is still 1.
                const PreferencesLock::Reader inner(lock);
                // With readers of this thread alive the change is put off until they end, which
                // makes the lock remember something for the thread. The write after the braces
                // meets no reader.
                lock.write([] {});
                mostRead = std::max(mostRead, PreferencesLock::locksReadByThisThread());
            }
            lock.write([] {});
        }
        // The return value is computed before the deque is destroyed. The count of 0 must
        // therefore come from the readers having ended, not from the locks being gone.
        return std::make_pair(mostRead, PreferencesLock::locksReadByThisThread());
    };
    EXPECT_EQ(readAndWriteEach(100), std::make_pair(std::size_t{1}, std::size_t{0}));
    std::pair<std::size_t, std::size_t> renderThread;
    // The count is kept per thread, so a thread other than the main one goes through the same
    // steps. Its result is compared only after the join, when nothing writes it any more.
    std::thread render([&] { renderThread = readAndWriteEach(100); });
    render.join();
    EXPECT_EQ(renderThread, std::make_pair(std::size_t{1}, std::size_t{0}));

    // Nodes made and deleted through a session.
    auto& ramp = add<RampEffect>();
    for (int i = 0; i < 5; ++i) {
        // Each round refreshes the metadata of a new node and then destroys it. An entry left
        // behind for each node would add up to 5 on this thread by the check below.
        const NodePtr node = addOfx(kProbeGainId, {&ramp});
        node->getEffectInstance()->refreshMetadata_public(false);
        node->destroyNode(true, false);
    }
    EXPECT_EQ(PreferencesLock::locksReadByThisThread(), 0u);
}

TEST_F(OfxEffect, TellsWhatKindOfEffectItIsFromItsContexts) {
    auto& ramp = add<RampEffect>();
    const auto effect = ofxOf(addOfx(kProbeGainId, {&ramp}));
    EXPECT_TRUE(effect->isOpenFXEffect());
    EXPECT_TRUE(effect->isFilter());
    EXPECT_FALSE(effect->isGenerator());
    EXPECT_FALSE(effect->isOutput());
    EXPECT_EQ(effect->getNInputs(), 1);
    EXPECT_FALSE(effect->isInputOptional(0));
    // An input number out of range is answered with false, and the clip lookup with null, instead
    // of being treated as an error.
    EXPECT_FALSE(effect->isInputOptional(7)) << "no such input";
    EXPECT_EQ(effect->getClipCorrespondingToInput(7), nullptr);
    EXPECT_EQ(effect->getInputLabel(0), "Source");
    // The plug-in leaves the threading of frames to the host.
    EXPECT_EQ(effect->renderThreadSafety(), eRenderSafetyFullySafeFrame);
    std::list<std::string> grouping;
    effect->getPluginGrouping(&grouping);
    EXPECT_EQ(grouping, std::list<std::string>{"Probe"});
    EXPECT_EQ(OfxEffectInstance::mapToContextEnum(kOfxImageEffectContextPaint), eContextPaint);
    EXPECT_EQ(OfxEffectInstance::mapContextToString(eContextNone), "");
    EXPECT_THROW(OfxEffectInstance::mapToContextEnum(""), std::invalid_argument);
}

TEST_F(OfxEffect, APlugInThatFailsItsCreationLeavesNoNodeAndSaysWhy) {
    // Only the creation of the instance fails, so the plug-in is still described and found, and
    // the exception comes from the creation itself.
    const ProbeScript script([](const Probe::Call& call) {
        return call.action == kOfxActionCreateInstance ? kOfxStatFailed : kOfxStatReplyDefault;
    });
    // The capture starts just before the creation and ends with GetCapturedStderr, so the text
    // searched is what was printed while the node was being made.
    testing::internal::CaptureStderr();
    EXPECT_THROW(createNode(kProbeScriptedId), std::runtime_error);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Could not create effect instance for plugin"), std::string::npos) << said;
    // The program goes on: another node of the plug-in can be made.
    const ProbeScript sound([](const Probe::Call&) { return kOfxStatReplyDefault; });
    EXPECT_TRUE(createNode(kProbeScriptedId));
}

TEST_F(OfxEffect, TheUserEditOfANodeBeginsAndEndsInThePlugIn) {
    std::vector<std::string> edits;
    // The script already records while the node is being created. As the final comparison is
    // exact, it also shows that creation sends neither action and that each edit call sends its
    // action once.
    const ProbeScript script([&](const Probe::Call& call) {
        if (call.action == kOfxActionBeginInstanceEdit || call.action == kOfxActionEndInstanceEdit) {
            edits.emplace_back(call.action);
        }
        return kOfxStatReplyDefault;
    });
    const NodePtr node = createNode(kProbeScriptedId);
    ASSERT_TRUE(node);
    node->beginEditKnobs();
    node->endEditKnobs();
    EXPECT_EQ(edits, (std::vector<std::string>{kOfxActionBeginInstanceEdit, kOfxActionEndInstanceEdit}));
}

TEST_F(OfxEffect, AFailedRenderLeavesAMessageThatNamesTheCause) {
    struct Case {
        OfxStatus status;
        const char* message;
    };
    // The last case matters because kOfxStatReplyDefault is no error for many actions. From a
    // render it means that no image was made, so it counts as a failure and leaves a message.
    const Case cases[] = {{kOfxStatErrMemory, "Out of memory!"},
                          {1000, "Bad image format was supplied by Ombrix."},
                          {kOfxStatReplyDefault, "Unknown failure reason."}};
    showsDialogs = true;  // without a GUI, messages are only printed
    auto& ramp = add<RampEffect>();
    for (const Case& c : cases) {
        const ProbeScript script([&](const Probe::Call& call) {
            return call.action == kOfxImageEffectActionRender ? c.status : kOfxStatReplyDefault;
        });
        // A new node for each case, so that a message left by the case before cannot satisfy the
        // check.
        const NodePtr node = addOfx(kProbeScriptedId, {&ramp});
        // The failure may arrive as a result or as an exception, and both are accepted. What
        // decides is the message, checked after the block in either case.
        try {
            EXPECT_NE(renderFrame(*ofxOf(node), Frame(RectI(0, 0, 8, 8))).result, eRenderRoIResultOk);
        } catch (const std::runtime_error&) {
            // The pipeline may report the failure by throwing as well.
        }
        EXPECT_EQ(persistentMessageOf(node), c.message);
    }
}

TEST_F(OfxEffect, ARenderThatStopsBecauseItWasAbortedLeavesNoMessage) {
    showsDialogs = true;
    auto& ramp = add<RampEffect>();
    const Frame frame(RectI(0, 0, 8, 8));
    const ProbeScript script([&](const Probe::Call& call) {
        if (call.action != kOfxImageEffectActionRender) return kOfxStatReplyDefault;
        // The abort is set before the action returns, so the host already finds the render aborted
        // when it handles the failed status. The same status without the abort is an ordinary
        // failure, of the kind that leaves a message in the test above.
        frame.abortInfo->setAborted();
        return kOfxStatFailed;
    });
    const NodePtr node = addOfx(kProbeScriptedId, {&ramp});
    try {
        // The missing message does not make the render a success: the result must still differ
        // from eRenderRoIResultOk.
        EXPECT_NE(renderFrame(*ofxOf(node), frame).result, eRenderRoIResultOk);
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(persistentMessageOf(node), "");
}

TEST_F(OfxEffect, APlugInThatThrowsOrPassesBadHandlesFailsOnlyItsOwnRender) {
    std::atomic<int> mode{0};
    OfxStatus badHandleStatus = kOfxStatOK;
    const ProbeScript script([&](const Probe::Call& call) {
        if (call.action != kOfxImageEffectActionRender || mode == 0) return kOfxStatReplyDefault;
        // The exception leaves the plug-in's entry point, and the host has to turn it into a
        // failure of this render instead of letting it end the program.
        if (mode == 1) throw std::runtime_error("the plug-in broke");
        // Starts as null, so a call that is refused and leaves it alone makes the render return
        // kOfxStatFailed. The status of the refusal is kept for the check after the loop.
        OfxPropertySetHandle image = nullptr;
        badHandleStatus = call.effects().clipGetImage(nullptr, 1., nullptr, &image);
        return image ? kOfxStatOK : kOfxStatFailed;
    });
    auto& ramp = add<RampEffect>();
    for (const int failure : {1, 2}) {
        mode = failure;
        const auto effect = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
        try {
            EXPECT_NE(renderFrame(*effect, Frame(RectI(0, 0, 8, 8))).result, eRenderRoIResultOk);
        } catch (const std::runtime_error&) {
        }
    }
    // The variable started as kOfxStatOK and the first round throws before reaching the call, so
    // this value can only come from the second round, where the plug-in passed a null clip handle.
    EXPECT_EQ(badHandleStatus, kOfxStatErrBadHandle);
    // Other nodes render on.
    const NodePtr gain = addOfx(kProbeGainId, {&ramp});
    EXPECT_EQ(renderFrame(*ofxOf(gain), Frame(RectI(0, 0, 8, 8))).result, eRenderRoIResultOk);
}

TEST_F(OfxEffect, AUnitRegionWithAMandatoryInputMissingIsAFailure) {
    const ProbeScript script([](const Probe::Call& call) {
        if (call.action != kOfxImageEffectActionGetRegionOfDefinition) return kOfxStatReplyDefault;
        // The plug-in gives the same unit region in both halves of the test. With its input
        // missing the answer is refused; with the ramp connected it is accepted as {0, 0, 1, 1}.
        // The missing input makes the difference, not the numbers.
        return call.setDoubles(call.outArgs, kOfxImageEffectPropRegionOfDefinition, {0, 0, 1, 1});
    });
    const NodePtr node = addOfx(kProbeScriptedId);
    const auto effect = ofxOf(node);
    RectD rod;
    EXPECT_EQ(effect->getRegionOfDefinition(0, 1., RenderScale(1.), ViewIdx(0), &rod), eStatusFailed);
    auto& ramp = add<RampEffect>();
    ASSERT_TRUE(node->connectInput(ramp.getNode(), 0));
    EXPECT_EQ(effect->getRegionOfDefinition(0, 1., RenderScale(1.), ViewIdx(0), &rod), eStatusOK);
    EXPECT_EQ(rod, RectD(0, 0, 1, 1));
}

TEST_F(OfxEffect, ARegionOfDefinitionThatIsNotANumberFailsTheRenderAndSaysSo) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ProbeScript script([&](const Probe::Call& call) {
        if (call.action != kOfxImageEffectActionGetRegionOfDefinition) return kOfxStatReplyDefault;
        // Only the third value, x2, is not a number; the other three are ordinary. One such value
        // is enough to refuse the whole region.
        return call.setDoubles(call.outArgs, kOfxImageEffectPropRegionOfDefinition, {0, 0, nan, 10});
    });
    showsDialogs = true;
    auto& ramp = add<RampEffect>();
    const NodePtr node = addOfx(kProbeScriptedId, {&ramp});
    // Whether the render throws or returns a failure, the message is compared afterwards. It must
    // start with the node's script name, so that the user can tell which node gave the bad region.
    try {
        EXPECT_NE(renderFrame(*ofxOf(node), Frame(RectI(0, 0, 8, 8))).result, eRenderRoIResultOk);
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(persistentMessageOf(node),
              node->getScriptName_mt_safe() + " gave a region of definition that is not a number (kOfxStatErrValue).");
}

TEST_F(OfxEffect, LearnsAtCreationWhetherThePlugInTakesARenderScale) {
    for (const bool takesScale : {true, false}) {
        const ProbeScript script([&](const Probe::Call& call) {
            if (call.action != kOfxImageEffectActionGetRegionOfDefinition) return kOfxStatReplyDefault;
            // The plug-in that takes no scale fails for every scale other than 1 and gives its
            // normal region at 1. The host can therefore learn the difference only by trying
            // another scale.
            if (!takesScale && call.getDouble(call.inArgs, kOfxImageEffectPropRenderScale) != 1) return kOfxStatFailed;
            return call.setDoubles(call.outArgs, kOfxImageEffectPropRegionOfDefinition, {0, 0, 10, 10});
        });
        auto& ramp = add<RampEffect>();
        const auto effect = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
        // Asked before the test itself requests any region, so the answer must have been found
        // while addOfx created the effect.
        EXPECT_EQ(effect->supportsRenderScaleMaybe(), takesScale ? eSupportsYes : eSupportsNo);
        RectD rod;
        // At scale 0.5 the plug-in that takes scales gives {0, 0, 10, 10} and the status is
        // eStatusOK. The other one fails the action, and the failure is passed on to the caller.
        EXPECT_EQ(effect->getRegionOfDefinition(0, 1., RenderScale(0.5), ViewIdx(0), &rod),
                  takesScale ? eStatusOK : eStatusFailed);
    }
}

TEST_F(OfxEffect, AnInputThatFeedsTwoClipsIsAskedForTheUnionOfTheirRegions) {
    const ProbeScript script([](const Probe::Call& call) {
        if (call.action == kOfxImageEffectActionDescribeInContext) {
            call.defineClip("A");
            call.defineClip("B");
            call.defineClip(kOfxImageEffectOutputClipName);
            return kOfxStatOK;
        }
        if (call.action == kOfxImageEffectActionGetRegionsOfInterest) {
            call.setDoubles(call.outArgs, "OfxImageClipPropRoI_A", {0, 0, 10, 10});
            return call.setDoubles(call.outArgs, "OfxImageClipPropRoI_B", {20, 5, 30, 15});
        }
        return kOfxStatReplyDefault;
    });
    auto& ramp = add<RampEffect>();
    // The same ramp is connected to both inputs, so the two clips A and B lead to one and the same
    // source.
    const auto effect = ofxOf(addOfx(kProbeScriptedId, {&ramp, &ramp}));
    ASSERT_EQ(effect->getNInputs(), 2);
    InputRoIMap regions;
    effect->getRegionsOfInterest(1., RenderScale(1.), RectD(0, 0, 64, 48), RectD(0, 0, 64, 48), ViewIdx(0), &regions);
    // The map holds one entry for each source and not for each clip, so a second region must be
    // merged with the first and not replace it. The union is the enclosing rectangle: x from
    // min(0, 20) = 0 to max(10, 30) = 30, y from min(0, 5) = 0 to max(10, 15) = 15. It also covers
    // the gap between the two regions, which neither clip asked for.
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions.begin()->second, RectD(0, 0, 30, 15));
}

TEST_F(OfxEffect, ClipPreferencesChangeTheMetadataOnlyWhenTheWholeAnswerMakesSense) {
    // These four values are the plug-in's current answer. The script reads them at each call, so
    // changing them changes the next answer without a new script or node.
    std::string depth = kOfxBitDepthHalf;
    std::string fielding = kOfxFieldNone;
    double frameRate = 50;
    double aspectRatio = 1;
    const ProbeScript script([&](const Probe::Call& call) {
        if (call.action != kOfxImageEffectActionGetClipPreferences) return kOfxStatReplyDefault;
        call.setStrings(call.outArgs, "OfxImageClipPropDepth_Output", {depth.c_str()});
        call.setDoubles(call.outArgs, kOfxImageEffectPropFrameRate, {frameRate});
        call.setDoubles(call.outArgs, "OfxImageClipPropPAR_Output", {aspectRatio});
        call.setStrings(call.outArgs, kOfxImageClipPropFieldOrder, {fielding.c_str()});
        return kOfxStatOK;
    });
    auto& ramp = add<RampEffect>();
    const auto effect = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
    NodeMetadata metadata;
    metadata.clearAndResize(1);
    metadata.setOutputFrameRate(24);
    ASSERT_EQ(effect->getPreferredMetadata(metadata), eStatusOK);
    // Input number -1 stands for the output, so this is the depth that the plug-in gave for its
    // Output clip. The frame rate must have gone from 24 to 50.
    EXPECT_EQ(metadata.getBitDepth(-1), eImageBitDepthHalf);
    EXPECT_EQ(metadata.getOutputFrameRate(), 50);

    NodeMetadata untouched;
    untouched.clearAndResize(1);
    untouched.setOutputFrameRate(24);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* depth;
        const char* fielding;
        double frameRate;
        // Each row spoils one of the four values and keeps the others valid, so a failure points
        // to the check of that one value.
        double aspectRatio;
    } badAnswers[] = {{"Deep", kOfxFieldNone, 50, 1},
                      {kOfxBitDepthHalf, "Sideways", 50, 1},
                      {kOfxBitDepthHalf, kOfxFieldNone, nan, 1},
                      {kOfxBitDepthHalf, kOfxFieldNone, 50, nan}};
    for (const auto& bad : badAnswers) {
        depth = bad.depth;
        fielding = bad.fielding;
        frameRate = bad.frameRate;
        aspectRatio = bad.aspectRatio;
        // A fresh copy for each row. In the last row depth, fielding and frame rate are all usable
        // and only the aspect ratio is not a number. If the host stored values as it read them,
        // the copy would already hold a rate of 50 instead of 24 when the bad one turned up, and
        // the comparison would show it.
        NodeMetadata asked = untouched;
        EXPECT_EQ(effect->getPreferredMetadata(asked), eStatusFailed)
            << bad.depth << " " << bad.fielding << " " << bad.frameRate;
        EXPECT_EQ(asked, untouched);
    }
}

/// Every property of the clip-preferences arguments, with its values, as the plug-in reads them.
std::string clipPreferencesSeen(const Probe::Call& call) {
    enum Type { kText, kNumber, kWhole };
    std::string seen;
    // Writes the name, the number of values in brackets, the values and a closing "; ". The number
    // is part of the text so that a list that has grown or shrunk shows up even where its first
    // value is unchanged.
    const auto dump = [&](const std::string& name, Type type) {
        // Starts at 0, so a property that reports no dimension is written as its name with [0] and
        // no values are read.
        int count = 0;
        call.props().propGetDimension(call.outArgs, name.c_str(), &count);
        seen += name + "[" + std::to_string(count) + "]";
        for (int i = 0; i < count; ++i) {
            if (type == kText) seen += " " + call.getString(call.outArgs, name.c_str(), i);
            if (type == kNumber) seen += " " + std::to_string(call.getDouble(call.outArgs, name.c_str(), i));
            if (type == kWhole) seen += " " + std::to_string(call.getInt(call.outArgs, name.c_str(), i));
        }
        seen += "; ";
    };
    for (const char* clip : {"Source", "Output"}) {
        dump(std::string("OfxImageClipPropComponents_") + clip, kText);
        dump(std::string("OfxImageClipPropDepth_") + clip, kText);
        dump(std::string("OfxImageClipPropPAR_") + clip, kNumber);
    }
    dump(kOfxImageEffectPropFrameRate, kNumber);
    dump(kOfxImageEffectPropPreMultiplication, kText);
    dump(kOfxImageClipPropFieldOrder, kText);
    dump(kOfxImageClipPropContinuousSamples, kWhole);
    dump(kOfxImageEffectFrameVarying, kWhole);
    dump(kOfxImageClipPropFormat, kWhole);
    return seen;
}

TEST_F(OfxEffect, EachClipPreferencesCallProposesAfreshWhateverThePlugInAnsweredBefore) {
    std::string seen;
    bool answers = true;
    const ProbeScript script([&](const Probe::Call& call) {
        if (call.action != kOfxImageEffectActionGetClipPreferences) return kOfxStatReplyDefault;
        // Taken before the plug-in resets or sets anything, so the text shows the host's proposal
        // and not the plug-in's own answer. Each call replaces the text of the call before.
        seen = clipPreferencesSeen(call);
        // A depth reset by the plug-in goes back to the depth proposed now.
        for (const char* clip : {"Source", "Output"}) {
            const std::string depth = std::string("OfxImageClipPropDepth_") + clip;
            // propReset goes back to the property's default and not to its last value. The host
            // must therefore renew the default with each proposal, or the reset would bring back
            // an older depth.
            call.props().propReset(call.outArgs, depth.c_str());
            seen += "reset " + call.getString(call.outArgs, depth.c_str(), 0) + "; ";
        }
        // With answers off, the plug-in still records what it saw but sets nothing, and so plays
        // the effect that never answered.
        if (!answers) return kOfxStatReplyDefault;
        // An answer that differs from the proposal everywhere, and gives more values than the proposal had.
        for (const char* clip : {"Source", "Output"}) {
            call.setStrings(call.outArgs, (std::string("OfxImageClipPropComponents_") + clip).c_str(),
                            {kOfxImageComponentAlpha, kOfxImageComponentRGB});
            call.setStrings(call.outArgs, (std::string("OfxImageClipPropDepth_") + clip).c_str(), {kOfxBitDepthHalf});
            call.setDoubles(call.outArgs, (std::string("OfxImageClipPropPAR_") + clip).c_str(), {3});
        }
        call.setDoubles(call.outArgs, kOfxImageEffectPropFrameRate, {12});
        call.setStrings(call.outArgs, kOfxImageEffectPropPreMultiplication, {kOfxImageAlphaUnPremultiplied});
        call.setStrings(call.outArgs, kOfxImageClipPropFieldOrder, {kOfxFieldLower});
        call.props().propSetInt(call.outArgs, kOfxImageClipPropContinuousSamples, 0, 1);
        call.props().propSetInt(call.outArgs, kOfxImageEffectFrameVarying, 0, 1);
        const int format[] = {5, 6, 7, 8};
        call.props().propSetIntN(call.outArgs, kOfxImageClipPropFormat, 4, format);
        return kOfxStatOK;
    });
    auto& ramp = add<RampEffect>();
    const auto proposal = [](ImageBitDepthEnum depth, int nComps, double aspectRatio, double frameRate) {
        NodeMetadata metadata;
        metadata.clearAndResize(1);
        // Gives the output, number -1, and the single input 0 the same values, so every clip
        // property of a proposal is expected to show the same depth, components and aspect ratio.
        for (const int inputNb : {-1, 0}) {
            metadata.setBitDepth(inputNb, depth);
            metadata.setNComps(inputNb, nComps);
            metadata.setPixelAspectRatio(inputNb, aspectRatio);
        }
        metadata.setOutputFrameRate(frameRate);
        metadata.setOutputFormat(RectI(0, 0, 64, 48));
        return metadata;
    };

    // An effect that answered before sees a proposal as one that never answered sees it.
    const auto asked = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
    // The first proposal differs from the second in depth, components, aspect ratio and frame
    // rate. Anything kept from it, or from the plug-in's answer to it, is thus visible in the
    // second call.
    NodeMetadata first = proposal(eImageBitDepthByte, 1, 2, 30);
    ASSERT_EQ(asked->getPreferredMetadata(first), eStatusOK);
    NodeMetadata again = proposal(eImageBitDepthShort, 4, 1, 25);
    ASSERT_EQ(asked->getPreferredMetadata(again), eStatusOK);
    // Copied now, because the calls of the fresh effect overwrite the shared text.
    const std::string seenAgain = seen;

    answers = false;
    const auto fresh = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
    NodeMetadata once = proposal(eImageBitDepthShort, 4, 1, 25);
    ASSERT_EQ(fresh->getPreferredMetadata(once), eStatusReplyDefault);
    // Had the first answer stayed behind, the two texts would differ, for example by a frame rate
    // of 12 instead of 25 or by two component values instead of one.
    EXPECT_EQ(seenAgain, seen);
    // Two texts without any values would be equal as well, so the proposed depth is looked for by
    // name.
    EXPECT_NE(seen.find(std::string("OfxImageClipPropDepth_Output[1] ") + kOfxBitDepthShort), std::string::npos)
        << seen;
    // Both clips must return to Short, the depth of the current proposal: neither to Byte from the
    // first proposal nor to Half from the plug-in's answer.
    EXPECT_NE(seen.find(std::string("reset ") + kOfxBitDepthShort + "; reset " + kOfxBitDepthShort + ";"),
              std::string::npos)
        << seen;
}

/// What a plug-in saw of its source image during its render.
struct SourceSeen {
    // Held while the render writes the fields below, since the render action may run on a thread
    // other than the test's.
    std::mutex lock;
    std::string depth;
    std::string components;
    // No byte can have this value, so it stays recognisable if the render never reads a source
    // pixel.
    int firstValue = -1;
};

TEST_F(OfxEffect, APlugInThatTakesOnlyBytesOfAlphaGetsConvertedImages) {
    SourceSeen seen;
    const ProbeScript script([&](const Probe::Call& call) {
        if (call.action == kOfxActionDescribe) {
            call.describeFilter("Bytes");
            // Byte is the only depth the plug-in declares, and below each clip declares alpha as
            // its only component type. The host must convert what the ramp delivers before it
            // hands out the source image.
            call.setStrings(call.effectProps(), kOfxImageEffectPropSupportedPixelDepths, {kOfxBitDepthByte});
            return kOfxStatOK;
        }
        if (call.action == kOfxImageEffectActionDescribeInContext) {
            for (const char* name : {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName}) {
                OfxPropertySetHandle clip = call.defineClip(name);
                call.setStrings(clip, kOfxImageEffectPropSupportedComponents, {kOfxImageComponentAlpha});
            }
            return kOfxStatOK;
        }
        if (call.action != kOfxImageEffectActionRender) return kOfxStatReplyDefault;
        OfxPropertySetHandle source = nullptr;
        OfxPropertySetHandle output = nullptr;
        const double time = call.getDouble(call.inArgs, kOfxPropTime);
        call.effects().clipGetImage(call.clip(kOfxImageEffectSimpleSourceClipName), time, nullptr, &source);
        call.effects().clipGetImage(call.clip(kOfxImageEffectOutputClipName), time, nullptr, &output);
        if (!source || !output) return kOfxStatFailed;
        {
            const std::lock_guard guard(seen.lock);
            seen.depth = call.getString(source, kOfxImageEffectPropPixelDepth);
            seen.components = call.getString(source, kOfxImageEffectPropComponents);
            seen.firstValue = *static_cast<unsigned char*>(call.getPointer(source, kOfxImagePropData));
        }
        OfxRectI bounds{};
        // Fills x1, y1, x2 and y2 through a pointer to the first, which relies on OfxRectI being
        // four consecutive ints in this order.
        call.props().propGetIntN(output, kOfxImagePropBounds, 4, &bounds.x1);
        auto* out = static_cast<unsigned char*>(call.getPointer(output, kOfxImagePropData));
        const int rowBytes = call.getInt(output, kOfxImagePropRowBytes);
        // Written row by row, because the step from one row to the next is rowBytes and need not
        // equal the width. A pixel of byte alpha takes one byte, so the width in pixels is also
        // the number of bytes to set.
        for (int y = bounds.y1; y < bounds.y2; ++y)
            std::memset(out + (y - bounds.y1) * rowBytes, 200, bounds.x2 - bounds.x1);
        call.effects().clipReleaseImage(source);
        call.effects().clipReleaseImage(output);
        return kOfxStatOK;
    });
    auto& ramp = add<RampEffect>();
    const auto effect = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
    Frame frame(RectI(0, 0, 8, 8));
    // The request asks for one component of bytes as well, matching what the plug-in can produce.
    frame.args.requestedPlanes = {ImagePlaneDesc::mapNCompsToColorPlane(1)};
    frame.args.bitDepth = eImageBitDepthByte;
    const Rendered rendered = renderFrame(*effect, frame);
    ASSERT_EQ(rendered.result, eRenderRoIResultOk);
    EXPECT_EQ(seen.depth, kOfxBitDepthByte);
    EXPECT_EQ(seen.components, kOfxImageComponentAlpha);
    // The ramp's alpha is 0.5.
    EXPECT_NEAR(seen.firstValue, 128, 1);
}

TEST_F(OfxEffect, ARepeatedRequestInOneActionGetsTheSameImageOnlyIfItAsksForNoMore) {
    std::mutex lock;
    std::vector<bool> same;
    const ProbeScript script([&](const Probe::Call& call) {
        if (call.action != kOfxImageEffectActionRender) return kOfxStatReplyDefault;
        const double time = call.getDouble(call.inArgs, kOfxPropTime);
        OfxImageClipHandle clip = call.clip(kOfxImageEffectSimpleSourceClipName);
        const auto get = [&](std::initializer_list<double> bounds) {
            OfxPropertySetHandle image = nullptr;
            // Reads exactly four values in the order x1, y1, x2, y2, so each call of get must pass
            // four.
            const OfxRectD region{*bounds.begin(), *(bounds.begin() + 1), *(bounds.begin() + 2), *(bounds.begin() + 3)};
            call.effects().clipGetImage(clip, time, &region, &image);
            return image;
        };
        // The second region, {2, 2, 6, 6}, lies within the first, {0, 0, 8, 8}, and can be served
        // by the same image. The third, {0, 0, 16, 16}, reaches beyond it and needs another, and
        // so does the request one frame later.
        OfxPropertySetHandle first = get({0, 0, 8, 8});
        OfxPropertySetHandle inside = get({2, 2, 6, 6});
        OfxPropertySetHandle larger = get({0, 0, 16, 16});
        OfxPropertySetHandle later = nullptr;
        call.effects().clipGetImage(clip, time + 1, nullptr, &later);
        {
            const std::lock_guard guard(lock);
            // Compared while none of the images has been released. After a release a handle could
            // be used again for another image, and equal handles would prove nothing.
            same = {first == inside, first == larger, first == later};
        }
        // One release for each request that gave an image, even where two requests gave the same
        // handle: first and inside are released separately.
        for (OfxPropertySetHandle image : {first, inside, larger, later}) {
            if (image) call.effects().clipReleaseImage(image);
        }
        OfxPropertySetHandle output = nullptr;
        call.effects().clipGetImage(call.clip(kOfxImageEffectOutputClipName), time, nullptr, &output);
        if (output) call.effects().clipReleaseImage(output);
        // A missing source or output image makes the render fail, so the check of the render's
        // result also covers the requests themselves.
        return output && first ? kOfxStatOK : kOfxStatFailed;
    });
    auto& ramp = add<RampEffect>();
    const auto effect = ofxOf(addOfx(kProbeScriptedId, {&ramp}));
    ASSERT_EQ(renderFrame(*effect, Frame(RectI(0, 0, 8, 8))).result, eRenderRoIResultOk);
    EXPECT_EQ(same, (std::vector<bool>{true, false, false}));
}

TEST_F(OfxEffect, IdentityNamesTheInputToUseInstead) {
    auto& ramp = add<RampEffect>();
    const NodePtr node = addOfx(kProbeGainId, {&ramp});
    const auto effect = ofxOf(node);
    double time = 0;
    ViewIdx view;
    // Time and input start with values other than the expected 3 and 0, so the checks pass only if
    // isIdentity writes both.
    int input = -5;
    EXPECT_TRUE(effect->isIdentity(3., RenderScale(1.), RectI(0, 0, 8, 8), ViewIdx(0), &time, &view, &input));
    EXPECT_EQ(input, 0);
    EXPECT_EQ(time, 3.);
    // With the gain untouched the effect passes its input through, so input 0 at the same time can
    // stand in for it. A gain of 2 changes the pixels, and the effect has to render.
    knobOf<KnobDouble>(*effect, "gain").setValue(2.);
    EXPECT_FALSE(effect->isIdentity(3., RenderScale(1.), RectI(0, 0, 8, 8), ViewIdx(0), &time, &view, &input));
}

TEST_F(OfxEffect, ARenderCloneRunsAnInstanceOfItsOwnAndOneThatCannotBeCreatedIsNotLent) {
    std::mutex lock;
    std::set<const void*> created;
    std::set<const void*> destroyed;
    std::atomic<bool> refuse{false};
    const ProbeScript script([&](const Probe::Call& call) {
        // Covers the whole action, because both sets are changed here and instances may be created
        // or destroyed on different threads.
        const std::lock_guard guard(lock);
        if (call.action == kOfxActionCreateInstance) {
            // A refused instance is not added to created, so it counts neither in the size checks
            // nor in the final comparison.
            if (refuse) return kOfxStatFailed;
            created.insert(call.effect);
            return kOfxStatOK;
        }
        if (call.action == kOfxActionDestroyInstance) destroyed.insert(call.effect);
        return kOfxStatReplyDefault;
    });
    auto& ramp = add<RampEffect>();
    NodePtr node = addOfx(kProbeScriptedId, {&ramp});
    EffectInstancePtr effect = node->getEffectInstance();
    EffectInstancePtr main = effect->getOrCreateRenderInstance();
    // Asked for while the first one is still lent out, so the host has to make a clone. Creating
    // the node made one plug-in instance and the clone made the other; the first loan added none.
    EffectInstancePtr clone = effect->getOrCreateRenderInstance();
    ASSERT_TRUE(clone);
    ASSERT_NE(clone, main);
    EXPECT_EQ(created.size(), 2u) << "the clone has a plug-in instance of its own";
    // It reads the source's clips: the region of the input.
    RectD rod;
    // The script leaves this action to the host's default, which takes the region from the inputs.
    // The result of 64 by 48 shows that the clone reaches the ramp through its source's
    // connections.
    ASSERT_EQ(clone->getRegionOfDefinition_public(clone->getRenderHash(), 1., RenderScale(1.), ViewIdx(0), &rod),
              eStatusOK);
    EXPECT_EQ(rod, RectD(0, 0, 64, 48));

    effect->releaseRenderInstance(clone);
    // Drops the clone that has just been given back. Were it kept, the next request could be
    // served with it, and the refusal would never be put to the test.
    effect->clearRenderInstances();
    refuse = true;
    EXPECT_EQ(effect->getOrCreateRenderInstance(), effect) << "without a clone the render waits for the source";
    EXPECT_EQ(created.size(), 2u);
    // Every loan is given back, including the one where the source itself was lent in place of a
    // clone.
    effect->releaseRenderInstance(effect);
    effect->releaseRenderInstance(main);

    // These pointers keep the effects alive, and with them their plug-in instances. They are let
    // go before the comparison, so that the destroy actions have been sent by then.
    clone.reset();
    main.reset();
    effect.reset();
    node->destroyNode(true, false);
    node.reset();
    // Equality of the sets works in both directions: no created instance is left over, and no
    // destroy action arrives for the one whose creation was refused.
    EXPECT_EQ(destroyed, created) << "each instance that was made is destroyed once";
}

/// A ramp of frames 1 to 10.
class TenFrames : public RampEffect {
public:
    static EffectInstancePtr BuildEffect(const NodePtr& node) { return std::make_shared<TenFrames>(node); }
    using RampEffect::RampEffect;
    // Gives a known range, so the test below can tell the input's range from the one the plug-in
    // extends.
    void getFrameRange(double* first, double* last) override {
        *first = 1;
        *last = 10;
    }
};

TEST_F(OfxEffect, APlugInThatAsksItsOwnOutputForWhatItIsGivingIsNotAskedAgainWithoutEnd) {
    std::atomic<int> depth{0};
    std::atomic<int> deepest{0};
    std::atomic<int> outputWidth{-1};
    const ProbeScript script([&](const Probe::Call& call) {
        const bool timeDomain = call.action == kOfxImageEffectActionGetTimeDomain;
        if (!timeDomain && call.action != kOfxImageEffectActionGetRegionOfDefinition) return kOfxStatReplyDefault;
        // Counts how many of these actions are under way at once. A host that answers the question
        // about the output by asking the plug-in again raises the level to 2 and beyond; one that
        // breaks the circle keeps it at 1.
        const int level = ++depth;
        deepest = std::max(deepest.load(), level);
        OfxStatus answer = kOfxStatFailed;
        // Past a few levels the plug-in gives up, so that a host that asks it again and again still ends.
        if (level < 4) {
            OfxImageClipHandle output = call.clip(kOfxImageEffectOutputClipName);
            if (timeDomain) {
                OfxPropertySetHandle props = nullptr;
                call.effects().clipGetPropertySet(output, &props);
                double range[2] = {0, 0};
                call.props().propGetDoubleN(props, kOfxImageEffectPropFrameRange, 2, range);
                // Adds 5 frames to whatever the host reports for the output, so the final range
                // reveals what the plug-in was told: 1 to 10 becomes 1 to 15.
                call.setDoubles(call.outArgs, kOfxImageEffectPropFrameRange, {range[0], range[1] + 5});
            } else {
                OfxRectD rod{};
                call.effects().clipGetRegionOfDefinition(output, call.getDouble(call.inArgs, kOfxPropTime), &rod);
                // Starts at -1, so a 0 afterwards proves that the plug-in did ask for its output's
                // region and was given an empty one.
                outputWidth = static_cast<int>(rod.x2 - rod.x1);
                call.setDoubles(call.outArgs, kOfxImageEffectPropRegionOfDefinition, {0, 0, 20, 10});
            }
            answer = kOfxStatOK;
        }
        // Undone on the way out for failed levels too, so that the next action starts again from
        // 0.
        --depth;
        return answer;
    });
    auto& input = add<TenFrames>();
    const EffectInstancePtr effect = addOfx(kProbeScriptedId, {&input})->getEffectInstance();

    // Its output's range, while it gives it, is that of its inputs.
    deepest = 0;
    // The deepest level is cleared first, because creating the node may already have run these
    // actions.
    double first = 0;
    double last = 0;
    effect->getFrameRange_public(effect->getRenderHash(), &first, &last, false);
    EXPECT_EQ(deepest, 1);
    // The end of 15 also shows that 5 was added once: each further round through the plug-in would
    // have added another 5.
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(1., 15.));

    // Its output's region, while it gives it, is not known.
    deepest = 0;
    RectD rod;
    ASSERT_EQ(effect->getRegionOfDefinition_public(effect->getRenderHash(), 2., RenderScale(1.), ViewIdx(0), &rod),
              eStatusOK);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(outputWidth, 0);
    EXPECT_EQ(rod, RectD(0, 0, 20, 10));
}

}  // namespace
}  // namespace Ombrix::Test
