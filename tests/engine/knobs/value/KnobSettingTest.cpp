/*
 * Covers what happens when a value or key is set: which sets are reported, when a set becomes a
 * key, and how sets made during a render are held back. Outside a render a set applies at once,
 * reports its reason to the holder and asks for an evaluation. While the holder is rendering, sets
 * wait in a queue: the render goes on reading the old state, the main thread already sees the new
 * one, and dequeueValuesSet lands them in order afterwards. With a widget attached, the widget's
 * curve shows key edits before the parameter's own curve receives them.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <tuple>

#include <QCoreApplication>

#include "tests/engine/knobs/KnobFixture.h"
#include "tests/support/FakeKnobGui.h"

namespace Ombrix::Test {
namespace {

using KnobSetting = KnobFixture;

TEST_F(KnobSetting, OnlyAChangeIsReported) {
    const auto knob = holder.add<KnobInt>("size");
    EXPECT_EQ(knob->setValue(3), eSetValueResultNoKeyframe);
    EXPECT_EQ(knob->setValue(3), eSetValueResultUnchanged);
    // The value is the same, but hasChanged forces the set through as a change, so it is reported
    // as well.
    EXPECT_EQ(knob->setValue(3, kAll, 0, kUser, nullptr, /*hasChanged=*/true), eSetValueResultNoKeyframe);
    EXPECT_THAT(holder.reasons, ElementsAre(kInternal, kUser));
    EXPECT_EQ(holder.evaluations, 2);
}

TEST_F(KnobSetting, AnEditOfAnAnimatedDimensionKeysTheCurrentFrame) {
    const auto knob = holder.add<KnobInt>("size");
    knob->setValueAtTime(0., 1);
    holder.frame = 5;
    holder.forgetReports();

    // Frame 5 has no key yet, so the first set creates one and the second changes it; the third
    // alters nothing and asks for no evaluation.
    EXPECT_EQ(knob->setValue(2), eSetValueResultKeyframeCreated);
    EXPECT_EQ(knob->setValue(3), eSetValueResultKeyframeChanged);
    EXPECT_EQ(knob->setValue(3), eSetValueResultUnchanged);
    EXPECT_EQ(holder.evaluations, 2);
    // An integer curve holds each key until the next. A straight line from 1 to 3 would be at 2.96
    // here and read as 2.
    EXPECT_EQ(knob->getValueAtTime(4.9), 1);
    EXPECT_EQ(knob->getValueAtTime(5.), 3);

    // Three sets that must not add a key at frame 9: auto-keying turned off, a refresh from a
    // master, and a holder that is loading. The keys at 0 and 5 remain, and frame 9 still reads 3.
    holder.frame = 9;
    KeyFrame key;
    knob->setValue(4, kAll, 0, /*turnOffAutoKeying=*/true);
    knob->setValue(5, kAll, 0, eValueChangedReasonSlaveRefresh, &key);
    holder.loading = true;
    knob->setValue(6);
    EXPECT_EQ(knob->getKeyFramesCount(kAll, 0), 2);
    EXPECT_EQ(knob->getValue(), 3);
}

TEST_F(KnobSetting, KeysOfInfinityTakeTheBoundOfTheirOwnDimension) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const auto knob = holder.add<KnobDouble>("size", 2);
    knob->setMinimumsAndMaximums({-1., -2.}, {1., 2.});
    // The bounds differ per dimension, so taking dimension 0's range by mistake would store 1 and
    // -1 instead of 2 and -2.
    knob->setValueAtTime(0., infinity, kAll, 1);
    knob->setValueAtTime(1., -infinity, kAll, 1);
    EXPECT_EQ(knob->getRawCurveValueAt(0., kAll, 1), 2.);
    EXPECT_EQ(knob->getRawCurveValueAt(1., kAll, 1), -2.);
}

TEST_F(KnobSetting, WithoutAnimationAKeyedSetIsAPlainOne) {
    const auto knob = holder.add<KnobDouble>("size");
    knob->setAnimationEnabled(false);
    knob->setValueAtTime(3., 2.);
    EXPECT_FALSE(knob->isAnimated(0));
    EXPECT_EQ(knob->getValue(), 2.);
}

TEST_F(KnobSetting, SeveralDimensionsAreOneEditWhicheverChanged) {
    for (const bool animated : {false, true}) {
        const auto knob = holder.add<KnobInt>("box", 3);
        if (animated) knob->setValuesAtTime(0., 0, 0, 0, kAll, kUser);
        holder.forgetReports();

        // Only the first dimension changes, so a result taken from the last one alone would miss
        // the edit. The repeated call changes nothing and must add no report.
        knob->setValues(1, 0, 0, kAll, kUser);
        knob->setValues(1, 0, 0, kAll, kUser);
        EXPECT_THAT(holder.reasons, ElementsAre(kUser)) << animated;
        EXPECT_EQ(holder.evaluations, 1) << animated;
        EXPECT_EQ(knob->getValue(0), 1);
        EXPECT_FALSE(knob->isValueChangesBlocked());
    }
}

TEST_F(KnobSetting, AThrowingHandlerLeavesNothingOpen) {
    struct ThrowingHolder : RecordingHolder {
        bool onKnobValueChanged(KnobI*, ValueChangedReasonEnum, double, ViewSpec, bool) override {
            throw std::runtime_error("refused");
        }
    } thrower;
    const auto knob = thrower.add<KnobInt>("size", 2);
    // The exception passes through setValues while its blocks are held, so the recursion level and
    // both blocks have to be undone during unwinding; otherwise they would outlast the failed
    // edit.
    EXPECT_THROW(knob->setValues(1, 2, kAll, kUser), std::runtime_error);
    EXPECT_EQ(knob->get_SetValueRecursionLevel(), 0);
    EXPECT_FALSE(knob->isValueChangesBlocked());
    EXPECT_FALSE(thrower.isEvaluationBlocked());
}

TEST_F(KnobSetting, APlugInsEditDuringAnInteractionGoesThroughTheUndoStack) {
    const auto knob = holder.add<KnobDouble>("center", 2);
    const auto gui = FakeKnobGui::attachTo(*knob);
    using Edit = std::tuple<double, int, bool, bool>;
    std::vector<Edit> edits;
    std::vector<double> pushed;
    const KnobSignalSlotHandler* handler = knob->getSignalSlotHandler().get();
    QObject::connect(handler, &KnobSignalSlotHandler::setValueWithUndoStack,
                     [&](const QVariant& value) { pushed.push_back(value.toDouble()); });
    QObject::connect(handler, &KnobSignalSlotHandler::appendParamEditChange,
                     [&](int, const QVariant& value, ViewSpec view, int dimension, double, bool newCommand, bool key) {
                         // Applies the value as well as recording it, whereas the handler above
                         // only records. That is why the single set below leaves the parameter at
                         // 0 and the grouped one changes it.
                         edits.emplace_back(value.toDouble(), dimension, newCommand, key);
                         knob->setValueFromPlugin(value.toDouble(), view, dimension);
                     });
    holder.interacting = true;

    knob->setValueFromPlugin(9., kAll, 0);
    EXPECT_THAT(pushed, ElementsAre(9.));
    EXPECT_EQ(knob->getValue(0), 0.);

    knob->setValues(1., 2., kAll, kPlugin);
    // The first dimension opens a new undo command and the second joins it, so one undo covers
    // both. The edit level is back to none afterwards, and the pair costs a single evaluation.
    EXPECT_THAT(edits, ElementsAre(Edit(1., 0, true, false), Edit(2., 1, false, false)));
    EXPECT_THAT(knob->getValueForEachDimension_mt_safe(), ElementsAre(1., 2.));
    EXPECT_EQ(holder.getMultipleParamsEditLevel(), KnobHolder::eMultipleParamsEditNone);
    EXPECT_EQ(holder.evaluations, 1);

    // A user edit bypasses this route even during an interaction, so the count of recorded edits
    // stays at 2.
    knob->setValues(3., 4., kAll, kUser);
    EXPECT_EQ(edits.size(), 2u);
}

// Starts each test in the middle of a render, so that sets are queued until the test ends the
// render.
class DeferredSet : public KnobFixture {
protected:
    // Members are initialised before this body runs, so the parameter is added while no render is
    // going on.
    DeferredSet() { holder.rendering = true; }

    // Ends the render and lands the queue, returning whether anything changed. Reports are dropped
    // just before, so what the holder records afterwards comes from the catch-up alone.
    bool endRender() {
        holder.rendering = false;
        holder.forgetReports();
        return holder.dequeueValuesSet();
    }

    const KnobIntPtr knob = holder.add<KnobInt>("size", 2);
};

TEST_F(DeferredSet, TheRenderKeepsTheOldValueWhileTheMainThreadShowsTheNew) {
    KeyFrame key;
    // Queues the value that is already stored. It changes nothing when it lands, so the one report
    // carries the reason of the set of 7, the first that made a difference, and not this one's.
    knob->setValue(0, kAll, 0, kUser, &key);
    knob->setValue(7, kAll, 0, kPlugin, &key);
    knob->setValue(5, kAll, 0, kUser, &key);
    EXPECT_EQ(knob->getValue(), 5);
    // The running render must finish with the value it began with, although the main thread
    // already reads 5.
    EXPECT_EQ(onRenderThread([&] { return knob->getValue(); }), 0);
    EXPECT_EQ(holder.evaluations, 0);

    EXPECT_TRUE(endRender());
    EXPECT_EQ(onRenderThread([&] { return knob->getValue(); }), 5);
    EXPECT_THAT(holder.reasons, ElementsAre(kPlugin));
    EXPECT_EQ(holder.evaluations, 1);
    // The queue was emptied by the first catch-up, so a second one finds nothing.
    EXPECT_FALSE(endRender());
}

TEST_F(DeferredSet, AnEditOfSeveralDimensionsIsReportedOnceIfAnyChanged) {
    // Both values equal the stored ones: the edit is queued, but landing it changes nothing and is
    // not reported. Below, 4 changes the first dimension only, which is enough for one report.
    knob->setValues(0, 0, kAll, kUser);
    EXPECT_FALSE(endRender());

    holder.rendering = true;
    knob->setValues(4, 0, kAll, kUser);
    EXPECT_TRUE(endRender());
    EXPECT_THAT(holder.reasons, ElementsAre(kUser));
    EXPECT_EQ(holder.evaluations, 1);
}

TEST_F(DeferredSet, AnImmediateSetReportsTheSetsThatItCaughtUpWith) {
    RecordingHolder otherNode;
    const auto follower = otherNode.add<KnobInt>("follower");
    ASSERT_TRUE(follower->slaveTo(0, knob, 1));
    knob->setValue(3, kAll, 0);
    knob->setValue(4, kAll, 1);
    // The render is over but nothing has landed yet, so the next set meets a queue that still
    // holds 3 and 4.
    holder.rendering = false;
    holder.forgetReports();
    otherNode.forgetReports();

    // Repeats the queued 3, yet dimension 1 must come out as 4 as well. The follower hangs on
    // dimension 1, so its single evaluation shows that changes landed along the way reach links
    // too.
    knob->setValue(3, kAll, 0);
    EXPECT_THAT(knob->getValueForEachDimension_mt_safe(), ElementsAre(3, 4));
    EXPECT_EQ(holder.reasons.size(), 1u);
    EXPECT_EQ(holder.evaluations, 1);
    EXPECT_EQ(otherNode.evaluations, 1);
}

TEST_F(DeferredSet, AKeyWaitsAndThenGoesToTheDimensionsOwnCurve) {
    RecordingHolder otherNode;
    const auto master = otherNode.add<KnobInt>("master");
    ASSERT_TRUE(knob->slaveTo(0, master, 0));
    const auto gui = FakeKnobGui::attachTo(*knob);
    // Dimension 0 follows a master, so a plain lookup could lead to the master's curve. This one
    // is the dimension's own, where the keys must land; the master has to stay without any.
    const CurvePtr own = knob->getCurve(kAll, 0, /*byPassMaster=*/true);
    std::vector<double> announced;
    QObject::connect(knob->getSignalSlotHandler().get(), &KnobSignalSlotHandler::keyFrameSet,
                     [&](double time, ViewSpec, int, int, bool added) {
                         if (added) announced.push_back(time);
                     });

    // Set on the main thread, a key goes to the widget's curve at once, where the editors show it; set on another
    // thread, it waits in the queue.
    EXPECT_EQ(knob->setValueAtTime(3., 8, kAll, 0, kUser, nullptr), eSetValueResultKeyframeCreated);
    EXPECT_EQ(onRenderThread([&] { return knob->setValueAtTime(4., 9, kAll, 0, kUser, nullptr); }),
              eSetValueResultKeyframeCreated);
    EXPECT_FALSE(own->isAnimated());
    EXPECT_EQ(gui->getCurve(kAll, 0)->getKeyFramesCount(), 1);
    EXPECT_THAT(announced, ElementsAre(3.));

    EXPECT_TRUE(endRender());
    EXPECT_EQ(own->getValueAt(3.), 8.);
    EXPECT_EQ(own->getValueAt(4.), 9.);
    // The key from the other thread reaches both the parameter's curve and the widget's when the
    // render ends.
    EXPECT_EQ(gui->getCurve(kAll, 0)->getValueAt(4.), 9.);
    EXPECT_FALSE(master->isAnimated(0));
    EXPECT_THAT(announced, ElementsAre(3., 4.)) << "each new key is announced once, as it lands where it is shown";

    // A key that only changes one already there is no new key.
    holder.rendering = true;
    knob->setValueAtTime(3., 10, kAll, 0, kUser, nullptr);
    EXPECT_TRUE(endRender());
    EXPECT_THAT(announced, ElementsAre(3., 4.));
}

// A key set on another thread reaches the editors' curve once the main thread gets to it: an edit that the user
// makes there afterwards wins. One that the render's end overtakes lands from the queue, once.
TEST_F(DeferredSet, AKeySetOnAnotherThreadGoesToTheEditorsBeforeTheUsersLaterEdits) {
    // The application keeps a reference to argc, so argc has to outlive it. No event loop runs
    // here: what another thread posts arrives only when sendPostedEvents is called, which lets the
    // test choose the order.
    int argc = 0;
    const QCoreApplication application(argc, nullptr);
    const auto gui = FakeKnobGui::attachTo(*knob);
    const CurvePtr shown = gui->getCurve(kAll, 0);
    onRenderThread([&] { return knob->setValueAtTime(4., 9, kAll, 0, kUser, nullptr); });
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown->getValueAt(4.), 9.);
    EXPECT_EQ(onRenderThread([&] { return knob->getKeyFramesCount(kAll, 0); }), 0);
    // Replaces the 9 that the editors already show. The queue holds 9 first and 5 after it, so
    // landing in order leaves 5.
    knob->setValueAtTime(4., 5, kAll, 0, kUser, nullptr);
    EXPECT_TRUE(endRender());
    EXPECT_EQ(onRenderThread([&] { return knob->getValueAtTime(4.); }), 5) << "the user's later key";

    holder.rendering = true;
    // This time the render ends before the posted event is delivered. The 7 lands from the queue,
    // the user sets 3, and the late event must not bring the 7 back or add a third key.
    onRenderThread([&] { return knob->setValueAtTime(6., 7, kAll, 0, kUser, nullptr); });
    EXPECT_TRUE(endRender());
    knob->setValueAtTime(6., 3, kAll, 0, kUser, nullptr);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(knob->getValueAtTime(6.), 3) << "what landed at the render's end is not shown again";
    EXPECT_EQ(shown->getKeyFramesCount(), 2);
}

TEST_F(DeferredSet, KeysAndTheEditsOfTheWidgetsCurveLandInTheOrderTheyWereMade) {
    const auto gui = FakeKnobGui::attachTo(*knob);
    knob->setValueAtTime(5., 2, kAll, 0, kPlugin, nullptr);
    // The deletion has to land after the key at 5 and before those at 6 and 7. Were deletions
    // applied ahead of queued keys, frame 5 would come back and the times would be 5, 6 and 7.
    knob->deleteValueAtTime(eCurveChangeReasonFromEngine, 5., kAll, 0, false);
    knob->setValueAtTime(6., 3, kAll, 0, kPlugin, nullptr);
    knob->setKeyFrame(KeyFrame(7., 4.), kAll, 0, kUser);
    EXPECT_EQ(onRenderThread([&] { return knob->getKeyFramesCount(kAll, 0); }), 0);

    EXPECT_TRUE(endRender());
    EXPECT_EQ(knob->getCurve(kAll, 0)->getKeyFrameTimes(), (std::list<double>{6., 7.}));
    EXPECT_THAT(holder.reasons, ElementsAre(kPlugin)) << "the first edit's reason";
}

TEST_F(DeferredSet, ATextKeySetAtANewFrameShowsAtOnceAndLandsInTheOrderOfTheEdits) {
    holder.rendering = false;
    const auto text = holder.add<KnobString>("text");
    const auto gui = FakeKnobGui::attachTo(*text);
    text->setValueAtTime(10., "a");
    holder.rendering = true;

    // Set on the main thread, the key of a new frame goes to the widget's curve, where a later edit finds it; the
    // render still reads the keys it started with.
    text->setValueAtTime(5., "b");
    text->setValueAtTime(7., "c");
    EXPECT_EQ(gui->getCurve(kAll, 0)->getKeyFramesCount(), 3);
    // The render knows only the key at frame 10, and the first key's text also holds for earlier
    // frames, hence "a".
    EXPECT_EQ(onRenderThread([&] { return text->getValueAtTime(5.); }), "a");
    text->deleteValueAtTime(eCurveChangeReasonFromEngine, 5., kAll, 0, false);

    EXPECT_TRUE(endRender());
    EXPECT_EQ(text->getCurve(kAll, 0)->getKeyFrameTimes(), (std::list<double>{7., 10.}));
    // Texts are stored apart from the curve, by frame, so the deleted frame 5 must be gone from
    // both, and the two must list the same frames.
    std::map<int, std::string> texts;
    text->saveAnimation(&texts);
    EXPECT_EQ(texts, (std::map<int, std::string>{{7, "c"}, {10, "a"}}));

    // A plug-in that interpolates its text itself reads the texts, not the keys: a new one waits for the render's end.
    const auto custom = holder.add<KnobString>("custom");
    // Gives the text of the key before the asked time, ignoring the next one.
    custom->getStringAnimation()->setCustomInterpolation(
        [](double, const auto& previous, const auto&) { return previous.value; });
    const auto customGui = FakeKnobGui::attachTo(*custom);
    custom->setValueAtTime(10., "a");
    holder.rendering = true;
    custom->setValueAtTime(5., "b");
    EXPECT_EQ(onRenderThread([&] { return custom->getValueAtTime(5.); }), "a");
    EXPECT_TRUE(endRender());
    EXPECT_EQ(custom->getValueAtTime(5.), "b");
}

TEST_F(DeferredSet, TheUsersKeyGoesToTheWidgetsCurveFirst) {
    const auto gui = FakeKnobGui::attachTo(*knob);
    // The main thread reads the widget's curve and sees 6 at once; the render reads the
    // parameter's own curve, still without a key, and gets the stored 0.
    EXPECT_TRUE(knob->setKeyFrame(KeyFrame(2., 6.), kAll, 0, kUser));
    EXPECT_EQ(knob->getValueAtTime(2.), 6);
    EXPECT_EQ(onRenderThread([&] { return knob->getValueAtTime(2.); }), 0);

    EXPECT_TRUE(endRender());
    EXPECT_EQ(onRenderThread([&] { return knob->getValueAtTime(2.); }), 6);
    EXPECT_THAT(holder.reasons, ElementsAre(kUser));
}

TEST_F(DeferredSet, ANewTextForAnExistingKeyDoesNotReachTheRunningRender) {
    holder.rendering = false;
    const auto text = holder.add<KnobString>("text");
    text->setValueAtTime(0., "old");
    holder.rendering = true;
    // The key's time does not move, only its text changes. Writing that straight into the texts
    // would show in the running render even with the curve itself held back.
    text->setValueAtTime(0., "new");
    EXPECT_EQ(onRenderThread([&] { return text->getValue(); }), "old");

    EXPECT_TRUE(endRender());
    EXPECT_EQ(text->getValue(), "new");
}

TEST_F(DeferredSet, AKeySetBetweenTheEndOfARenderAndItsCatchUpKeepsTheEditsThatWaited) {
    holder.rendering = false;
    const auto text = holder.add<KnobString>("text");
    const auto gui = FakeKnobGui::attachTo(*knob);
    const auto textGui = FakeKnobGui::attachTo(*text);
    knob->setKeyFrame(KeyFrame(0., 1.), kAll, 0, kUser);
    text->setValueAtTime(0., "a");
    holder.rendering = true;
    // Both removals are queued, since the render is still running.
    knob->removeAnimation(kAll, 0);
    text->removeAnimation(kAll, 0);

    // The render is over but its queue has not landed. The old removal must come before the new
    // key: applied after it, it would delete the key at 5, and if it were lost, the key at 0 would
    // survive beside it.
    holder.rendering = false;
    knob->setKeyFrame(KeyFrame(5., 2.), kAll, 0, kUser);
    // Passes no text: the key takes the one in force, "a", which therefore has to outlive the
    // removal of the key that held it.
    text->onKeyFrameSet(5., kAll, 0);
    endRender();

    EXPECT_EQ(knob->getKeyFramesCount(kAll, 0), 1);
    // The lone key at 5 also gives the value for earlier frames, so frame 0 reads 2 instead of the
    // removed 1.
    EXPECT_EQ(knob->getValueAtTime(0.), 2);
    std::map<int, std::string> texts;
    text->saveAnimation(&texts);
    EXPECT_EQ(texts, (std::map<int, std::string>{{5, "a"}}));
    EXPECT_EQ(text->getKeyFramesCount(kAll, 0), 1);
}

/// Stops in the middle of the next catch-up, at the first key that it writes, until another thread's set is done or
/// for a fifth of a second, whichever comes first.
class PausingKnob : public KnobDouble {
public:
    using KnobDouble::KnobDouble;

    StringAnimationManager* getStringAnimation() const override {
        // Swaps the flag off as it reads it, so the pause happens once. A second set_value on the
        // same promise would throw.
        if (pauseAtNextKey.exchange(false)) {
            paused.set_value();
            // The time limit matters: if the other thread's set has to wait for this catch-up to
            // finish, waiting for it without a limit would block both for good.
            otherSetDone.wait_for(std::chrono::milliseconds(200));
        }
        return nullptr;
    }

    mutable std::atomic<bool> pauseAtNextKey{false};
    mutable std::promise<void> paused;
    // Has to be assigned before the flag is raised, because waiting on a shared_future without a
    // shared state is undefined.
    std::shared_future<void> otherSetDone;
};

TEST_F(DeferredSet, AValueSetWhileTheQueueIsAppliedOnAnotherThreadIsNotOverwrittenByAnOlderOne) {
    const auto paused = std::make_shared<PausingKnob>(&holder, "paused", 1, true);
    paused->populate();
    holder.addKnob(paused);
    // Queues a key and then a value. The key lands first and triggers the pause, while the older
    // value 2 is still to come.
    paused->setValueAtTime(5., 1., kAll, 0, kUser, nullptr);
    paused->setValue(2., kAll, 0, kUser, nullptr);
    holder.rendering = false;

    std::promise<void> otherSet;
    paused->otherSetDone = otherSet.get_future().share();
    paused->pauseAtNextKey = true;
    auto other = std::async(std::launch::async, [&] {
        // Tells whether the set of 3 really fell inside the catch-up. The test asserts it, because
        // otherwise the final values would prove nothing about the overlap.
        const bool caughtInTheMiddle =
            paused->paused.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        paused->setValue(3., kAll, 0, kUser, nullptr);
        otherSet.set_value();
        return caughtInTheMiddle;
    });
    paused->dequeueValuesSet(true);
    ASSERT_TRUE(other.get());

    // The 3 was set last and must survive the queued 2, whichever thread finishes first. The key
    // at frame 5 shows that the rest of the queue landed too.
    EXPECT_EQ(paused->getRawValue(0), 3.);
    EXPECT_EQ(paused->getValueAtTime(5.), 1.);
}

}  // namespace
}  // namespace Ombrix::Test
