/*
 * Checks in which order changes of parameters reach a holder's handlers and when they lead to an
 * evaluation. The journal writes each notification down as a word, and take() hands the words over
 * and empties the list, so an expectation covers only what happened since the last take(). Changes
 * are grouped by scoped brackets or by edit levels, and the evaluation is due when the outermost
 * group closes.
 */
#include <QCoreApplication>

#include "engine/base/threading/MainThread.h"
#include "tests/engine/knobs/KnobFixture.h"

namespace Ombrix::Test {
namespace {

class ChangeBatches : public testing::Test {
protected:
    struct Journal : RecordingHolder {
        bool canEndChangesOffMainThread() const override { return isEffect; }
        void onSignificantEvaluateAboutToBeCalled(KnobI*) override { note("abort"); }
        bool onKnobValueChanged(KnobI* knob, ValueChangedReasonEnum, double, ViewSpec, bool) override {
            // Throws before the note is made, so a handler that fails leaves no word in the
            // journal.
            if (failing || knob->getName() == failingKnob) throw std::runtime_error("handler");
            // An int does not derive from std::exception, so a catch of that type alone would let
            // it through.
            if (knob->getName() == knobThrowingAnything) throw 42;
            note(knob->getName());
            return true;
        }
        void evaluate(bool significant, bool metadata) override {
            note(std::string(significant ? "render" : "redraw") + (metadata ? "+metadata" : ""));
        }
        // Work on the main thread is noted plainly; the suffix marks whatever ran on another
        // thread.
        void note(const std::string& event) { events.push_back(event + (isMainThread() ? "" : " elsewhere")); }
        std::vector<std::string> take() { return std::exchange(events, {}); }

        std::vector<std::string> events;
        bool isEffect = false;
        bool failing = false;
        std::string failingKnob;
        std::string knobThrowingAnything;
    };

    Journal holder;
    KnobDoublePtr size = holder.add<KnobDouble>("size", 2);
    KnobIntPtr hint = holder.add<KnobInt>("hint");
};

TEST_F(ChangeBatches, HandlersRunAtOnceAndOnlyTheOutermostBracketEvaluates) {
    // A change of hint alone asks for no render, but it does concern the metadata. Together with
    // size it must give one evaluation that carries both: "render+metadata".
    hint->setEvaluateOnChange(false);
    hint->setIsMetadataSlave(true);
    {
        const ScopedChanges changes(&holder);
        size->setValue(1.);
        hint->setValue(1);
        // Taken while the bracket is still open: the handlers have run, the abort came once for
        // two changes, and nothing has been evaluated.
        EXPECT_THAT(holder.take(), ElementsAre("abort", "size", "hint"));
    }
    EXPECT_THAT(holder.take(), ElementsAre("render+metadata"));

    hint->blockValueChanges();
    hint->setValue(2);
    // Blocking silences the handler and the abort, but not the evaluation, which is a mere redraw
    // because hint does not evaluate on change.
    EXPECT_THAT(holder.take(), ElementsAre("redraw"));
}

TEST_F(ChangeBatches, ADiscardedOrLoadingBatchLeavesNothingToEvaluateLater) {
    {
        const ScopedChanges changes(&holder, /*discardEvaluation=*/true);
        size->setValue(1.);
    }
    holder.loading = true;
    size->setValue(2.);
    // Loading ends before the check, so that the check finds nothing because nothing was kept, not
    // because loading still holds it back.
    holder.loading = false;
    holder.checkIfRenderNeeded();
    EXPECT_THAT(holder.take(), ElementsAre("abort", "size"));
}

TEST_F(ChangeBatches, ATimeChangeEvaluatesNothingAndHidesNoEdit) {
    RecordingHolder other;
    other.add<KnobDouble>("follower")->slaveTo(0, size, 0);
    const auto timeChange = [&] {
        holder.appendValueChange(hint, -1, false, 0., kAll, eValueChangedReasonTimeChanged,
                                 eValueChangedReasonTimeChanged);
    };
    {
        const ScopedChanges outer(&holder);
        const ScopedChanges inner(&holder);
        timeChange();
    }
    EXPECT_THAT(holder.take(), ElementsAre("hint"));

    // Outside a bracket the time change stays queued and is delivered with the next edit. That is
    // why "hint" comes after the abort, which only the edit causes.
    timeChange();
    size->setValue(1.);
    EXPECT_THAT(holder.take(), ElementsAre("abort", "hint", "size", "render"));
    // The follower belongs to another holder, which has to evaluate for the edit of size too.
    EXPECT_EQ(other.evaluations, 1);
}

TEST_F(ChangeBatches, AHandlerThatThrowsLeavesNoBracketOpen) {
    holder.failing = true;
    EXPECT_THROW(size->setValues(1., 2., kAll, kUser), std::runtime_error);
    EXPECT_FALSE(holder.isEvaluationBlocked());
}

TEST_F(ChangeBatches, AHandlerThatThrowsStopsNeitherTheOtherChangesNorTheEvaluation) {
    RecordingHolder other;
    other.add<KnobDouble>("follower")->slaveTo(0, size, 0);
    other.forgetReports();
    holder.failingKnob = "size";
    EXPECT_THROW(size->setValue(1.), std::runtime_error);
    EXPECT_THAT(holder.take(), ElementsAre("abort", "render"));
    EXPECT_EQ(other.evaluations, 1);

    const auto edit = [&] {
        const ScopedChanges changes(&holder);
        // The handler of size fails first, yet hint is still handled and a single render follows
        // before the error reaches the caller.
        for (const KnobIPtr& knob : {KnobIPtr(size), KnobIPtr(hint)}) {
            holder.appendValueChange(knob, -1, false, 0., kAll, kUser, kUser);
        }
    };
    EXPECT_THROW(edit(), std::runtime_error);
    EXPECT_THAT(holder.take(), ElementsAre("abort", "hint", "render"));
    EXPECT_EQ(other.evaluations, 2);
    EXPECT_FALSE(holder.isEvaluationBlocked());

    // What a handler throws while the edit itself is failing gives way to the edit's error.
    holder.knobThrowingAnything = "hint";
    const auto failingEdit = [&] {
        const ScopedChanges changes(&holder);
        holder.appendValueChange(hint, -1, false, 0., kAll, kUser, kUser);
        // The bracket closes while this error unwinds the stack. A second exception leaving a
        // destructor at that moment would end the program through std::terminate, so the 42 must
        // stay inside.
        throw std::logic_error("edit");
    };
    EXPECT_THROW(failingEdit(), std::logic_error);
    EXPECT_FALSE(holder.isEvaluationBlocked());
}

TEST_F(ChangeBatches, GroupedEditsNestAndEvaluateOnce) {
    holder.setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNewCommand);
    holder.setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditAppend);
    // Each NewCommand opens a level and the Append between them does not, so two calls with None
    // close the group.
    holder.setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNewCommand);
    size->setValue(1.);
    holder.take();
    holder.setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNone);
    EXPECT_EQ(holder.getMultipleParamsEditLevel(), KnobHolder::eMultipleParamsEditAppend);
    EXPECT_THAT(holder.take(), IsEmpty());
    holder.setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNone);
    EXPECT_EQ(holder.getMultipleParamsEditLevel(), KnobHolder::eMultipleParamsEditNone);
    EXPECT_THAT(holder.take(), ElementsAre("render"));
}

TEST_F(ChangeBatches, ChangesOnOtherThreadsEvaluateOnTheMainOne) {
    // QCoreApplication keeps a reference to argc, which therefore has to outlive it.
    int argc = 0;
    const QCoreApplication application(argc, nullptr);
    onRenderThread([&] { size->setValue(1.); });
    EXPECT_THAT(holder.take(), IsEmpty());
    // There is no running event loop, so the posted events are delivered by hand. Until then not
    // even the handler has run.
    QCoreApplication::sendPostedEvents();
    EXPECT_THAT(holder.take(), ElementsAre("abort", "size", "render"));

    // For an effect, the abort and the handler run at once on the calling thread, and only the
    // render is left to the main one.
    holder.isEffect = true;
    onRenderThread([&] { size->setValue(2.); });
    QCoreApplication::sendPostedEvents();
    EXPECT_THAT(holder.take(), ElementsAre("abort elsewhere", "size elsewhere", "render"));
}

}  // namespace
}  // namespace Ombrix::Test
