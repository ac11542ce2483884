/*
 * Makes renders fail, abort or overlap, and checks that later renders of the same graph give the
 * right pixels. The Failure tests look at what trouble leaves behind, such as open sequences,
 * locks, thread-local arguments or unfinished images in the cache. The Concurrency tests mostly
 * hold a render inside an action with promises, run another render or an edit of the graph
 * meanwhile, and then release it. The release has to come before anything waits for the held
 * render, or the test hangs. The factor of the pixels tells which inputs they were made from.
 */
#include <future>
#include <thread>

#include "engine/app/CreateNodeArgs.h"
#include "engine/base/threading/ParallelFor.h"
#include "engine/group/NodeGroup.h"
#include "engine/image/Image.h"
#include "engine/image/caches/ApplicationCaches.h"
#include "engine/image/caches/FrameEntry.h"
#include "engine/node/RenderingFlagSetter.h"
#include "engine/node/graph/NodeHash.h"
#include "engine/project/Project.h"
#include "tests/engine/render/Effects.h"

// After the caches it is the template of.
#include "engine/cache/Cache.h"

namespace Ombrix::Test {
namespace {

using Failure = RenderTest;
using Concurrency = RenderTest;

TEST_F(Failure, TheRenderAfterAFailureAnExceptionOrAnAbortIsRight) {
    // Outside the loop because the abort callback refers to it. The callback reads abortInfo when
    // it runs, so it aborts the frame assigned in that round.
    Frame frame;
    // In the abort case the action itself returns success, so the trouble can be seen in the
    // frame's abort flag alone.
    const std::map<std::string, std::function<StatusEnum()>> troubles = {
        {"failure", [] { return eStatusFailed; }},
        {"no memory", [] { return eStatusOutOfMemory; }},
        {"exception", []() -> StatusEnum { throw std::runtime_error("broken"); }},
        {"abort", [&frame] { return frame.abortInfo->setAborted(), eStatusOK; }},
    };
    for (const auto& [name, trouble] : troubles) {
        for (const bool isUpstream : {false, true}) {
            SCOPED_TRACE(name + (isUpstream ? " upstream" : ""));
            auto& above = addGain(add<RampEffect>(), 2.);
            auto& below = addGain(above, 3.);
            TestEffect& victim = isUpstream ? above : below;
            victim.safety = eRenderSafetyInstanceSafe;
            victim.getNode()->refreshDynamicProperties();
            // Leaves a small part cached, so that the troubled render adds to an image that
            // already has valid pixels.
            renderFrame(below, RectI(0, 0, 10, 10));

            frame = Frame();
            // In C++17 a lambda cannot capture the structured binding directly, hence the
            // initialiser. It refers to the map's entry, which outlives the loop.
            victim.beforeRender = [&trouble = trouble](const RenderActionArgs&) { return trouble(); };
            if (name == "abort") {
                EXPECT_EQ(renderFrame(below, frame).result, eRenderRoIResultAborted);
            } else {
                EXPECT_THROW(renderFrame(below, frame), std::runtime_error);
            }
            EXPECT_EQ(victim.sequencesEnded, victim.sequencesBegun);
            EXPECT_EQ(victim.getRecursionLevel(), 0);
            EXPECT_FALSE(victim.getParallelRenderArgsTLS());

            // On another thread, which a lock left behind would stop.
            victim.beforeRender = nullptr;
            const ImagePtr image = std::async(std::launch::async, [&] { return renderFrame(below).image(); }).get();
            EXPECT_TRUE(hasPixels(image, kWholeRamp, rampTimes(6)));
        }
    }
}

TEST_F(Failure, AnAbortedRenderStillGetsWhatIsCached) {
    auto& gain = addGain(add<RampEffect>(), 2.);
    Frame aborted;
    // Aborted before it starts, so with nothing cached the action is not called at all. Once a
    // full render has filled the cache, the same aborted frame gets its image, as that takes no
    // action.
    aborted.abortInfo->setAborted();
    EXPECT_EQ(renderFrame(gain, aborted).result, eRenderRoIResultAborted);
    EXPECT_EQ(gain.renderCount(), 0);
    renderFrame(gain);
    EXPECT_TRUE(hasPixels(renderFrame(gain, aborted).image(), kWholeRamp, rampTimes(2)));
}

class Unwilling : public RampEffect {
public:
    explicit Unwilling(const NodePtr& node) : RampEffect(node, "Unwilling") {}
    StatusEnum beginSequenceRender(const SequenceRenderArgs&) override { return eStatusFailed; }
};

TEST_F(Failure, AFailedBeginSkipsTheRenderButNotTheEnd) {
    auto& effect = add<Unwilling>();
    EXPECT_THROW(renderFrame(effect), std::runtime_error);
    EXPECT_EQ(effect.renderCount(), 0);
    EXPECT_EQ(effect.sequencesEnded, 1);
}

TEST_F(Failure, AnImageTooLargeToAllocateFailsTheRender) {
    auto& ramp = add<RampEffect>();
    // The sides stay below the largest int, about 2.147e9. The area of 4e18 pixels still fits in
    // 64 bits, but at four floats a pixel the size would be 6.4e19 bytes, which does not.
    ramp.region = RectD(0., 0., 2e9, 2e9);
    for (const bool cached : {false, true}) {
        ramp.cachesOutput = cached;
        EXPECT_THROW(renderFrame(ramp, RectI(0, 0, 2000000000, 2000000000)), std::runtime_error);
        EXPECT_TRUE(hasPixels(renderFrame(ramp).image(), kWholeRamp, rampTimes(1)));
    }
}

/// Leaves its render action to the base class, as a group does.
class Painterless : public RampEffect {
public:
    explicit Painterless(const NodePtr& node) : RampEffect(node, "Painterless") {}
    StatusEnum render(const RenderActionArgs& args) override { return EffectInstance::render(args); }
};

TEST_F(Failure, AnEffectWithoutRenderActionHasNoPixelsToGive) {
    auto& effect = add<Painterless>();
    for (const bool cached : {false, true}) {
        effect.cachesOutput = cached;
        EXPECT_THROW(renderFrame(effect), std::runtime_error);
    }
    // What was allocated for it went back unmarked.
    effect.cachesOutput = true;
    // If the pixels of the pass before counted as rendered, the cache would answer here and
    // nothing would be thrown.
    EXPECT_THROW(renderFrame(effect), std::runtime_error);
}

TEST_F(Failure, AGroupRendersNothingItselfButItsOutputReachesDownstream) {
    CreateNodeArgs args(kPluginIdGroup, project());
    args.setProperty(kCreateNodeArgsPropNodeGroupDisableCreateInitialNodes, true);
    const auto group = effectOf<NodeGroup>(app()->createNode(args));
    const NodePtr input = createNode(kPluginIdInput, group);
    const NodePtr inner = createNode<GainEffect>(group);
    effectOf<GainEffect>(inner)->amount()->setValue(2.);
    inner->connectInput(input, 0);
    createNode(kPluginIdOutput, group)->connectInput(inner, 0);
    ASSERT_TRUE(group->getNode()->connectInput(add<RampEffect>().getNode(), 0));

    // Asked directly, the group has no pixels. Through a gain below it, the request reaches the
    // group's output, the inner gain and, by way of the group's input, the ramp, hence the factor
    // 2.
    EXPECT_THROW(renderFrame(*group), std::runtime_error);
    EXPECT_TRUE(hasPixels(renderFrame(add<GainEffect>({group.get()})).image(), kWholeRamp, rampTimes(2)));
}

TEST_F(Failure, NothingToRenderIsNoError) {
    auto& unconnected = add<GainEffect>();
    auto& ramp = add<RampEffect>();
    // A missing input and a request outside the ramp's 64 x 48 pixels both end in success without
    // planes, so a caller has to look at the planes as well as the result.
    for (const Rendered& rendered : {renderFrame(unconnected), renderFrame(ramp, RectI(100, 100, 110, 110))}) {
        EXPECT_EQ(rendered.result, eRenderRoIResultOk);
        EXPECT_TRUE(rendered.planes.empty());
    }
}

/// Declares no frames, so its input is rendered from inside its render action.
class UndeclaredReader : public GainEffect {
public:
    explicit UndeclaredReader(const NodePtr& node, std::string label = "UndeclaredReader")
        : GainEffect(node, std::move(label)) {}
    NeededFramesMap getFramesNeeded(double, ViewIdx) override { return {}; }
};

/// Fails its render by a code rather than an exception, until it is decided.
class UndecidedRamp : public RampEffect {
public:
    explicit UndecidedRamp(const NodePtr& node) : RampEffect(node, "UndecidedRamp") {}
    bool decided = false;
    bool isIdentity(double, const RenderScale&, const RectI&, ViewIdx, double*, ViewIdx*, int*) override {
        if (!decided) throw std::runtime_error("undecided");
        return false;
    }
};

/// Reads its input as a plug-in that turns any error of a fetch into no image.
class ForgivingReader : public UndeclaredReader {
public:
    explicit ForgivingReader(const NodePtr& node, std::string label = "ForgivingReader")
        : UndeclaredReader(node, std::move(label)) {}
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc& plane) override {
        // After the catch the action goes on and draws black, so its own status does not tell the
        // host that the fetch failed.
        try {
            return UndeclaredReader::makeShader(args, plane);
        } catch (const std::exception&) {
            return [](int, int, int) { return 0.f; };
        }
    }
};

/// Fetches its input only on the host's other threads, as a plug-in that spreads its work does.
class SpreadingReader : public ForgivingReader {
public:
    explicit SpreadingReader(const NodePtr& node) : ForgivingReader(node, "SpreadingReader") {}
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc& plane) override {
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> hasFetched{false};
        Shader shader = [](int, int, int) { return 0.f; };
        // The sleep gives other threads time to take some of the 8 calls. The first call on one of
        // them wins the exchange and fetches, so `shader` has a single writer, and it is read
        // after parallelFor() has returned. If the caller ran all calls itself, nothing would be
        // fetched.
        parallelFor(8, [&](int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (std::this_thread::get_id() != caller && !hasFetched.exchange(true)) {
                shader = ForgivingReader::makeShader(args, plane);
            }
        });
        return shader;
    }
};

TEST_F(Failure, AnInputThatFailsInsideTheActionFailsTheRender) {
    for (const bool spreads : {false, true}) {
        if (spreads && parallelThreadCount() < 2) continue;
        for (const bool throws : {false, true}) {
            SCOPED_TRACE(std::string(throws ? "exception" : "failure code") + (spreads ? " on other threads" : ""));
            auto& source = add<UndecidedRamp>();
            // Undecided, the source throws in isIdentity(), before its action. Decided, it gets as
            // far as the action, which then returns a failure.
            source.decided = throws;
            if (throws) source.beforeRender = [](const RenderActionArgs&) { return eStatusFailed; };
            TestEffect& reader =
                spreads ? static_cast<TestEffect&>(add<SpreadingReader>({&source})) : add<ForgivingReader>({&source});
            reader.cachesOutput = true;
            EXPECT_EQ(renderFrame(reader).result, eRenderRoIResultFailed);
            // The reader's action ran and drew black, so the failure reported above comes from the
            // fetch inside it.
            EXPECT_EQ(reader.renderCount(), 1);

            // Nothing of that render was kept.
            source.decided = true;
            source.beforeRender = nullptr;
            EXPECT_TRUE(hasPixels(renderFrame(reader).image(), kWholeRamp, rampTimes(1)));
        }
    }
}

/// Holds the first render of an effect inside its action until release().
class HeldRender {
public:
    /// Renders `below`, or else `effect` itself, over `roi`.
    explicit HeldRender(TestEffect& effect, const RectI& roi = kWholeRamp, TestEffect* below = nullptr) {
        // The callback holds `this`, so the effect must not render after this object is gone
        // unless beforeRender is replaced. The exchange picks one render to hold, as a promise can
        // be set and its future taken just once. Later renders pass and may overtake it.
        effect.beforeRender = [this](const RenderActionArgs&) {
            if (_isTaken.exchange(true)) return eStatusOK;
            _entered.set_value();
            return _status.get_future().get();
        };
        TestEffect& rendered = below ? *below : effect;
        // `roi` is copied because the render goes on after the constructor has returned, when the
        // argument may be gone.
        _render = std::async(std::launch::async, [&rendered, roi] { return renderFrame(rendered, roi); });
        _entered.get_future().wait();
    }
    // May be called once, as a second set_value() would throw. It waits for the render but leaves
    // its result, or the exception of a failed one, in the future.
    void release(StatusEnum status) {
        _status.set_value(status);
        _render.wait();
    }

private:
    std::atomic<bool> _isTaken{false};
    std::promise<void> _entered;
    std::promise<StatusEnum> _status;
    // Declared last and so destroyed first: the future of std::async waits for its render, which
    // still uses the members above. Without release(), that wait would not end.
    std::future<Rendered> _render;
};

TEST_F(Concurrency, ASecondRenderWaitsForTheFirstAndTakesOverWhenThatFails) {
    for (const StatusEnum status : {eStatusOK, eStatusFailed}) {
        auto& ramp = add<RampEffect>();
        ramp.cachesOutput = true;
        HeldRender first(ramp);
        auto second = std::async(std::launch::async, [&] { return renderFrame(ramp); });
        EXPECT_EQ(second.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

        first.release(status);
        EXPECT_TRUE(hasPixels(second.get().image(), kWholeRamp, rampTimes(1)));
        // After a success the second render takes the pixels of the first, a count of 1. After a
        // failure there are none to take and it renders itself, a count of 2.
        EXPECT_EQ(ramp.renderCount(), status == eStatusOK ? 1 : 2);
    }
}

TEST_F(Concurrency, ARenderThatPreparedAheadRendersOnlyWhatItClaimed) {
    auto& ramp = add<RampEffect>();
    auto& gain = addGain(ramp, 2.);
    const RectI first(0, 0, 40, 48);
    const RectI second(20, 0, 64, 48);
    // The first render waits in its input, before it has an image of its own; the second overtakes it.
    HeldRender held(ramp, first, &gain);
    EXPECT_TRUE(hasPixels(renderFrame(gain, second).image(), second, rampTimes(2)));
    held.release(eStatusOK);
    EXPECT_TRUE(hasPixels(renderFrame(gain).image(), kWholeRamp, rampTimes(2)));
    // The second render takes columns 20 to 63, 44 x 48 = 2112 pixels, which leaves the first
    // columns 0 to 19, another 960. Together they are the 3072 of the ramp. If the first rendered
    // all 40 columns it was asked for, the sum would be 4032.
    EXPECT_EQ(pixelsRendered(gain), kWholeRamp.area());
}

TEST_F(Concurrency, AWaitingRenderCanBeAborted) {
    auto& ramp = add<RampEffect>();
    ramp.cachesOutput = true;
    HeldRender first(ramp);
    const Frame frame;
    auto second = std::async(std::launch::async, [&] { return renderFrame(ramp, frame); });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    frame.abortInfo->setAborted();
    // The first render is still held, so this returns just because the waiting render notices its
    // abort flag.
    EXPECT_EQ(second.get().result, eRenderRoIResultAborted);
    first.release(eStatusOK);
}

TEST_F(Concurrency, ARenderThatHoldsAPluginsLockDoesNotWaitForOthers) {
    auto& ramp = add<RampEffect>();
    ramp.cachesOutput = true;
    auto& unsafe = add<UndeclaredReader>({&ramp});
    unsafe.safety = eRenderSafetyUnsafe;
    unsafe.getNode()->refreshDynamicProperties();

    HeldRender other(ramp);
    // The reader fetches the ramp from inside its action, while the ramp's other render is held
    // until after this line. Waiting for that image would hang the test, so the fetch has to
    // render the ramp itself.
    EXPECT_TRUE(hasPixels(renderFrame(unsafe).image(), kWholeRamp, rampTimes(1)));
    other.release(eStatusOK);
}

TEST_F(Concurrency, ManyThreadsGetTheSamePixelsAtEveryThreadSafety) {
    for (const RenderSafetyEnum safety :
         {eRenderSafetyUnsafe, eRenderSafetyInstanceSafe, eRenderSafetyFullySafe, eRenderSafetyFullySafeFrame}) {
        auto& ramp = add<RampEffect>();
        auto& gain = addGain(ramp, 3.);
        auto& average = add<AverageEffect>({&ramp, &gain});
        average.cachesOutput = true;
        gain.safety = safety;
        gain.getNode()->refreshDynamicProperties();
        std::atomic<int> inside{0};
        gain.beforeRender = [&](const RenderActionArgs&) {
            // Below fully safe, one render at a time may be inside the action; the comparison
            // relies on enum values that rise with safety. The sleep makes an overlap more likely
            // to be caught.
            EXPECT_TRUE(++inside == 1 || safety >= eRenderSafetyFullySafe);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            --inside;
            return eStatusOK;
        };

        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 30; ++i) {
                    // x is at most 51 and y at most 37, so the 12 x 10 rectangle ends at 63 and 47
                    // at most and stays inside the ramp.
                    const int x = (t * 17 + i * 7) % 52;
                    const int y = (t * 5 + i * 11) % 38;
                    const RectI roi(x, y, x + 12, y + 10);
                    EXPECT_TRUE(hasPixels(renderFrame(average, roi).image(), roi, rampTimes(2)));
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
}

/// Makes the first render of `effect` tell `entered` and wait for `released`; the renders after it go through.
void holdFirstRender(TestEffect& effect, std::promise<void>& entered, std::promise<void>& released) {
    // std::function needs a callable that can be copied, so the flag is behind a shared_ptr and
    // the future is a shared one; copies then see the same state. `entered` is held by reference
    // and has to outlive the first render. A promise gives its future once, so `released` serves
    // one call of this function.
    effect.beforeRender = [&entered, released = released.get_future().share(),
                           once = std::make_shared<std::atomic<bool>>(false)](const RenderActionArgs&) {
        if (!once->exchange(true)) {
            entered.set_value();
            released.wait();
        }
        return eStatusOK;
    };
}

TEST_F(Concurrency, AnInputChangedAsTheLastRenderEndsReachesTheNextRender) {
    auto& ramp = add<RampEffect>();
    auto& other = add<RampEffect>();
    other.amount()->setValue(7.);
    auto& gain = add<ReconnectedGain>({&ramp});
    std::promise<void> entered;
    std::promise<void> released;
    holdFirstRender(gain, entered, released);
    auto render = std::async(std::launch::async, [&] {
        const RenderingFlagSetter rendering(gain.getNode());
        renderFrame(gain);
    });
    entered.get_future().wait();
    // The edit sees the render under way; the render ends before the edit holds the change back for it.
    gain.whenAborting = [&] {
        released.set_value();
        render.wait();
    };
    EXPECT_TRUE(gain.getNode()->replaceInput(other.getNode(), 0));
    // If the edit has not run the hook, the render is still held and has to be released here. The
    // check relies on the hook being empty once it has run, as a second set_value() would throw.
    if (gain.whenAborting) gain.whenAborting();
    // Serves what was left to this thread's event loop, such as a change that was held back.
    processEvents();

    EXPECT_TRUE(hasPixels(renderFrame(gain).image(), kWholeRamp, [](int x, int y, int channel) {
        return RampEffect::valueAt(x, y, channel, 0, 7.f);
    }));
}

TEST_F(Concurrency, AHeldBackInputChangeWaitsForARenderThatBeganBeforeItWasApplied) {
    auto& ramp = add<RampEffect>();
    auto& other = add<RampEffect>();
    other.amount()->setValue(7.);
    const auto otherPixels = [](int x, int y, int channel) { return RampEffect::valueAt(x, y, channel, 0, 7.f); };
    auto& gain = add<GainEffect>({&ramp});
    gain.cachesOutput = true;
    // Asks for the gain's image from its render action only, long after the render took the gain's hash.
    auto& reader = add<UndeclaredReader>({&gain});
    std::promise<void> firstEntered, firstReleased, secondEntered, secondReleased;
    std::atomic<int> calls{0};
    reader.beforeRender = [&](const RenderActionArgs&) {
        // Taken into a local, because reading `calls` again could give the count of another
        // thread. Calls after the second pass straight through.
        const int call = ++calls;
        if (call == 1) firstEntered.set_value(), firstReleased.get_future().wait();
        if (call == 2) secondEntered.set_value(), secondReleased.get_future().wait();
        return eStatusOK;
    };
    const auto renderWithFlag = [&](const RectI& roi) {
        return std::async(std::launch::async, [&, roi] {
            const RenderingFlagSetter rendering(reader.getNode());
            renderFrame(reader, roi);
        });
    };

    // The change is held back for the first render, whose end asks for it to be applied; a second render begins
    // before that request is served.
    auto first = renderWithFlag(RectI(0, 0, 10, 10));
    firstEntered.get_future().wait();
    ASSERT_TRUE(gain.getNode()->replaceInput(other.getNode(), 0));
    firstReleased.set_value();
    first.get();
    auto second = renderWithFlag(kWholeRamp);
    secondEntered.get_future().wait();
    // The request is served while the second render is held. Changing the input now would give
    // that render new pixels under the hash it took before, so the change has to wait for the
    // processEvents() after second.get().
    processEvents();
    // Pending removals end before the release, so what the second render finds in the cache does
    // not depend on their timing.
    appPTR->getCaches().nodeCache().waitForPendingRemovals();
    secondReleased.set_value();
    second.get();
    processEvents();
    EXPECT_TRUE(hasPixels(renderFrame(gain).image(), kWholeRamp, otherPixels));

    // Back on the former input, and its hash: what is cached under it is that input's image.
    ASSERT_TRUE(gain.getNode()->replaceInput(ramp.getNode(), 0));
    // An image of the new input stored under the old hash would show here as the pixels of amount
    // 7.
    EXPECT_TRUE(hasPixels(renderFrame(gain).image(), kWholeRamp, rampTimes(1)));
}

TEST_F(Concurrency, ARenderThatBeginsAsAnInputChangesSeesTheNewInputUnderTheNewHash) {
    enum class Before { Nothing, AQuit, ABatch };
    for (const Before before : {Before::Nothing, Before::AQuit, Before::ABatch}) {
        SCOPED_TRACE(static_cast<int>(before));
        auto& ramp = add<RampEffect>();
        auto& other = add<RampEffect>();
        other.amount()->setValue(7.);
        auto& gain = add<ReconnectedGain>({&ramp});
        gain.cachesOutput = true;
        auto& below = add<GainEffect>({&gain});
        below.cachesOutput = true;
        // Asks for what lies above it only from its render action, long after the render took the hashes.
        auto& reader = add<UndeclaredReader>({&below});
        reader.cachesOutput = true;
        std::promise<void> entered, released;
        const std::shared_future<void> hasEntered = entered.get_future().share();
        holdFirstRender(reader, entered, released);
        // Stopping what renders through a node leaves it open to the edits that follow.
        if (before == Before::AQuit) gain.getNode()->quitAnyProcessing_blocking(true);
        // Outside the hook because the destructor of such a future waits for its render, which
        // cannot end before `released` is set.
        std::future<void> render;
        // The edit has seen that nothing renders through the gain; a render begins before the change is made, and
        // gets as far as the reader's render action unless it waits for the edit to end.
        gain.whenAborting = [&] {
            render = std::async(std::launch::async, [&] {
                const RenderingFlagSetter rendering(reader.getNode());
                renderFrame(reader);
            });
            // Has a time limit because the render may be waiting for this very edit; without one,
            // the two would wait for each other.
            hasEntered.wait_for(std::chrono::milliseconds(200));
        };
        {
            // Within a batch, the node below the gain takes its new hash when the batch closes.
            std::optional<RehashBatch_RAII> batch;
            // Optional, so that a batch opens in this case alone, and closes with the block,
            // before the test waits for the render.
            if (before == Before::ABatch) batch.emplace();
            ASSERT_TRUE(gain.getNode()->replaceInput(other.getNode(), 0));
        }
        // With the edit over, the render has to reach the reader's action, if it has not done so
        // yet. It stays held until the removals are done, so that its fetches do not race with
        // them.
        hasEntered.wait();
        appPTR->getCaches().nodeCache().waitForPendingRemovals();
        released.set_value();
        render.get();
        processEvents();

        // The former input brings back the former hashes of all three nodes. An image made from
        // the new input but stored under one of them would show amount 7.
        ASSERT_TRUE(gain.getNode()->replaceInput(ramp.getNode(), 0));
        EXPECT_TRUE(hasPixels(renderFrame(gain).image(), kWholeRamp, rampTimes(1)));
        EXPECT_TRUE(hasPixels(renderFrame(below).image(), kWholeRamp, rampTimes(1)));
        EXPECT_TRUE(hasPixels(renderFrame(reader).image(), kWholeRamp, rampTimes(1)));
    }
}

TEST_F(Concurrency, ANodeTakenOutOfTheGraphDuringARenderLeavesTheRenderItsInputs) {
    auto& ramp = add<RampEffect>();
    auto& gain = addGain(ramp, 2.);
    auto& below = addGain(gain, 1.);
    below.cachesOutput = true;
    // Asks for what lies above it only from its render action, long after the render took the hashes.
    auto& reader = add<UndeclaredReader>({&below});
    std::promise<void> entered, released;
    holdFirstRender(reader, entered, released);
    auto render = std::async(std::launch::async, [&] {
        const RenderingFlagSetter rendering(reader.getNode());
        renderFrame(reader);
    });
    entered.get_future().wait();
    // The node below is given the ramp in the gain's place; the render under way still reads through the gain.
    gain.getNode()->deactivate();
    released.set_value();
    render.get();
    processEvents();
    // Connected to the ramp, the node gives factor 1. The render that has just ended went through
    // the gain of 2, and its image would turn up here if it were stored under the hash after the
    // edit.
    EXPECT_TRUE(hasPixels(renderFrame(below).image(), kWholeRamp, rampTimes(1)));

    gain.getNode()->activate();
    // The reverse case: pixels read past the gain but stored under the hash before the edit would
    // show factor 1 here.
    EXPECT_TRUE(hasPixels(renderFrame(below).image(), kWholeRamp, rampTimes(2)));
}

TEST_F(Concurrency, RectanglesOnOtherThreadsSeeTheFrameAndLeaveItToTheCaller) {
    auto& gain = addGain(add<RampEffect>(), 2.);
    gain.safety = eRenderSafetyFullySafeFrame;
    gain.getNode()->refreshDynamicProperties();
    // Leaves a hole in the middle of the area still to render. The rest splits into four
    // rectangles around it, which with this one make the count of 5 at the end.
    renderFrame(gain, RectI(20, 20, 30, 30));
    gain.beforeRender = [&gain](const RenderActionArgs&) {
        EXPECT_EQ(gain.getFrameRenderArgsCurrentTime(), 7);
        // Gives other threads time to take some of the rectangles, so that the check of the time
        // runs there too.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return eStatusOK;
    };

    auto& below = addGain(gain, 1.);
    // Runs once the gain's rectangles are done, and so checks that the frame's arguments are still
    // in place for the node below.
    below.beforeRender = [&below](const RenderActionArgs&) {
        EXPECT_EQ(below.getFrameRenderArgsCurrentTime(), 7);
        return eStatusOK;
    };
    EXPECT_TRUE(hasPixels(renderFrame(below, Frame(kWholeRamp, 0, 7.)).image(), kWholeRamp, rampTimes(2)));
    EXPECT_EQ(gain.renderCount(), 5);
}

}  // namespace
}  // namespace Ombrix::Test
