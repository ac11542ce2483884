/*
 * Edits the keys of a number and of a text parameter by moving, scaling, removing and reshaping
 * them, then checks the curves, the values and the number of evaluations. A parameter can have a
 * widget with a curve of its own: an edit made during a render goes there, where the main thread
 * sees it, while render threads go on reading the old curve. The waiting edits reach the parameter
 * when the holder applies them or when the next edit comes. Edits of many keys in one go are held
 * against the same edits made one at a time.
 */
#include <atomic>
#include <tuple>
#include <utility>

#include "engine/base/geometry/Transform.h"
#include "engine/knobs/core/KeyframeEdit.h"
#include "tests/engine/knobs/KnobFixture.h"
#include "tests/support/FakeKnobGui.h"

namespace Ombrix::Test {
namespace {

constexpr CurveChangeReason kEditor = eCurveChangeReasonFromCurveEditor;

class KeyframeEdits : public KnobFixture {
protected:
    // Both parameters start with keys at 1, 2 and 3: the number has 10, 20 and 30 there, the text
    // "a", "b" and "c". The reports of this setup are dropped, so a test counts only its own
    // evaluations.
    KeyframeEdits() {
        for (const double time : {1., 2., 3.}) {
            number->setValueAtTime(time, 10. * time);
            text->setValueAtTime(time, std::string(1, static_cast<char>('a' + time - 1.)));
        }
        holder.forgetReports();
    }

    static std::list<double> timesOf(const KnobIPtr& knob) { return knob->getCurve(kAll, 0)->getKeyFrameTimes(); }
    static std::vector<KeyFrame> keysAt(std::initializer_list<double> times) {
        std::vector<KeyFrame> keys;
        // Only the time selects a key for an edit, so the value can be a dummy. An edit that
        // succeeds writes the resulting keys back into the list.
        for (const double time : times) keys.emplace_back(time, 0.);
        return keys;
    }

    /// Each key's time, followed by the text that its value designates.
    std::string keyedTexts() const {
        std::string result;
        for (const KeyFrame& key : text->getCurve(kAll, 0)->getKeyFrames_mt_safe()) {
            std::string designated;
            // The curve of a text parameter holds numbers, and the text has to be looked up
            // through them. An edit that changed a key without minding this link would show here
            // as a wrong letter.
            text->stringFromInterpolatedValue(key.getValue(), kAll, &designated);
            result += std::to_string(static_cast<int>(key.getTime())) + designated;
        }
        return result;
    }

    KnobDoublePtr number = holder.add<KnobDouble>("number");
    KnobStringPtr text = holder.add<KnobString>("text");
};

TEST_F(KeyframeEdits, AdjacentKeysMoveTogetherOrNotAtAll) {
    // There is no key at 7, so the edit is refused as a whole and the key at 1 stays too.
    std::vector<KeyFrame> keys = keysAt({1., 7.});
    EXPECT_FALSE(number->moveValuesAtTime(kEditor, kAll, 0, 1., 0., &keys));
    EXPECT_THAT(timesOf(number), ElementsAre(1., 2., 3.));

    keys = keysAt({1., 2., 3.});
    // Each key lands where its neighbour was, which is allowed because the neighbour moves as
    // well. The key from time 1 is then found at 2 with 10 + 0.5.
    ASSERT_TRUE(number->moveValuesAtTime(kEditor, kAll, 0, 1., 0.5, &keys));
    EXPECT_EQ(keys.back().getValue(), 30.5);
    EXPECT_EQ(number->getValueAtTime(2.), 10.5);
    EXPECT_THAT(timesOf(number), ElementsAre(2., 3., 4.));
    EXPECT_EQ(holder.evaluations, 1);
}

TEST_F(KeyframeEdits, AScaleThatWouldLandOnAKeyLeftOutIsRefusedAndAMoveReplacesIt) {
    // Multiplies times by 1.5 and leaves values alone. The key at 2 would land on 3, where a key
    // outside the set stands, so both calls below must refuse.
    const Transform::Matrix3x3 stretch(1.5, 0., 0., 0., 1., 0., 0., 0., 1.);
    std::vector<KeyFrame> keys = keysAt({1., 2.});
    EXPECT_FALSE(number->transformValuesAtTime(kEditor, kAll, 0, stretch, &keys));
    EXPECT_FALSE(number->transformValueAtTime(kEditor, 2., kAll, 0, stretch, nullptr));
    EXPECT_THAT(timesOf(number), ElementsAre(1., 2., 3.));
    EXPECT_EQ(number->getValueAtTime(3.), 30.);
    EXPECT_EQ(holder.evaluations, 0);

    // Keys that move onto each other's places are one set, and stay apart.
    keys = keysAt({2., 3.});
    // Now the key at 3 belongs to the set: 2 goes to 3, and 3 goes to 4.5.
    ASSERT_TRUE(number->transformValuesAtTime(kEditor, kAll, 0, stretch, &keys));
    EXPECT_THAT(timesOf(number), ElementsAre(1., 3., 4.5));

    // A move does replace: the key from time 1 lands on 3 and brings its value 10 in place of the
    // 20 that was there.
    ASSERT_TRUE(number->moveValueAtTime(kEditor, 1., kAll, 0, 2., 0., nullptr));
    EXPECT_THAT(timesOf(number), ElementsAre(3., 4.5));
    EXPECT_EQ(number->getValueAtTime(3.), 10.);
}

TEST_F(KeyframeEdits, TextsStayWithTheirKeys) {
    std::vector<KeyFrame> keys = keysAt({1., 2., 3.});
    // Maps time t to 8 - 2t, so 1, 2 and 3 become 6, 4 and 2 and the order of the keys is
    // reversed.
    const Transform::Matrix3x3 mirror(-2., 0., 8., 0., 1., 0., 0., 0., 1.);
    ASSERT_TRUE(text->transformValuesAtTime(kEditor, kAll, 0, mirror, &keys));
    EXPECT_EQ(keyedTexts(), "2c4b6a");

    // The copy holds only the curve's keys. Putting it back after the shift works only if the
    // parameter can still find the texts that those keys designate.
    const Curve beforeShift = *text->getCurve(kAll, 0);
    ASSERT_TRUE(text->moveValuesAtTime(kEditor, kAll, 0, 1., 0., &keys));
    text->cloneCurve(kAll, 0, beforeShift);
    EXPECT_EQ(keyedTexts(), "2c4b6a");

    text->setValueAtTime(3., "d");
    text->deleteValueAtTime(kEditor, 2., kAll, 0, false);
    EXPECT_EQ(keyedTexts(), "3d4b6a");
    // The key at 3 lands on 6 and its "d" replaces the "a" there.
    ASSERT_TRUE(text->moveValueAtTime(kEditor, 3., kAll, 0, 3., 0., nullptr));
    EXPECT_EQ(keyedTexts(), "4b6d");

    text->deleteAnimationBeforeTime(5., kAll, 0, kInternal);
    std::map<int, std::string> saved;
    text->saveAnimation(&saved);
    // The texts of keys deleted along the way must not turn up in what is saved.
    EXPECT_EQ(saved, (std::map<int, std::string>{{6, "d"}}));
}

TEST_F(KeyframeEdits, RemovalSkipsMissingTimesOnBothCurves) {
    const auto gui = FakeKnobGui::attachTo(*number);
    std::list<double> announced;
    QObject::connect(number->getSignalSlotHandler().get(), &KnobSignalSlotHandler::multipleKeyFramesRemoved,
                     [&](const std::list<double>& times) { announced = times; });
    // The time 1.5 has no key: it is passed over without an announcement, and the keys on either
    // side of it are still removed.
    number->deleteValuesAtTime(kEditor, {1., 1.5, 3.}, kAll, 0, false);
    EXPECT_THAT(announced, ElementsAre(1., 3.));
    EXPECT_THAT(timesOf(number), ElementsAre(2.));
    EXPECT_THAT(gui->getCurve(kAll, 0)->getKeyFrameTimes(), ElementsAre(2.));
    // The number has one dimension, so index 1 is already out of range.
    EXPECT_THAT([&] { number->deleteValueAtTime(kEditor, 2., kAll, 1, false); },
                throwsText<std::invalid_argument>("KnobHelper::deleteValueAtTime(): Dimension out of range"));
}

/// The keys of a curve with all that shapes them.
std::vector<std::tuple<double, double, double, double, int>> shapeOf(const KnobIPtr& knob) {
    std::vector<std::tuple<double, double, double, double, int>> shape;
    for (const KeyFrame& key : knob->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe()) {
        // The doubles are compared exactly, so an edit in one go has to arrive at the same
        // tangents to the last bit.
        shape.emplace_back(key.getTime(), key.getValue(), key.getLeftDerivative(), key.getRightDerivative(),
                           static_cast<int>(key.getInterpolation()));
    }
    return shape;
}

/// Removals and interpolation changes of many keys in one edit end as the same edits made one by one: the same keys,
/// tangents and value, each key announced alone, in the same order.
TEST_F(KeyframeEdits, EditsOfManyKeysInOneGoEndAsTheSameEditsOneByOne) {
    int made = 0;
    std::vector<std::shared_ptr<FakeKnobGui>> guis;
    const auto keyed = [&] {
        const KnobDoublePtr knob = holder.add<KnobDouble>("keyed" + std::to_string(made++));
        // As in an editor: the parameter's widget holds a curve of its own.
        guis.push_back(FakeKnobGui::attachTo(*knob));
        // The values go 0, 6, 12, -3, 3, 9, -6, 0, 6. With such uneven neighbours, a tangent
        // computed from the wrong key is likely to show.
        for (int t = 0; t < 9; ++t) knob->setValueAtTime(t, (t % 3) * 7. - t);
        knob->setInterpolationAtTime(kEditor, kAll, 0, 4., eKeyframeTypeFree, nullptr);
        return knob;
    };
    const auto announcements = [](const KnobIPtr& knob, std::vector<double>* times) {
        // Both signals write into the same list, in order of arrival. The connections keep the
        // pointer, so the list must live as long as the parameter is being edited.
        QObject::connect(knob->getSignalSlotHandler().get(), &KnobSignalSlotHandler::keyFrameRemoved,
                         [times](double time, ViewSpec, int, int) { times->push_back(time); });
        QObject::connect(knob->getSignalSlotHandler().get(), &KnobSignalSlotHandler::keyFrameInterpolationChanged,
                         [times](double time, ViewSpec, int) { times->push_back(time); });
    };
    // This is the frame whose value, 3, is to remain when all keys are removed and the value is
    // copied first.
    holder.frame = 4;
    const std::list<double> removals[] = {
        {0., 1., 2., 3., 4., 5., 6., 7., 8.},  // every key, in order
        {8., 2., 5., 0., 1., 3., 4., 6., 7.},  // every key, in no order
        {6.5, 1., 3., 4., 7.},                 // some, the first one missing
        {2., 2., 5.},                          // a time twice
        {9., 0., 1., 2., 3., 4., 5., 6., 7., 8.},  // every key, the first time missing: no value copied
    };
    for (const std::list<double>& times : removals) {
        const KnobDoublePtr alone = keyed(), together = keyed();
        std::vector<double> toldAlone, toldTogether;
        announcements(alone, &toldAlone);
        announcements(together, &toldTogether);
        bool first = true;
        for (const double time : times) {
            // Only the first removal asks for the copy, as the call for many keys does once for
            // its whole list.
            alone->deleteValueAtTime(kEditor, time, kAll, 0, std::exchange(first, false));
        }
        removeKeysAnnouncingEach(*together, kEditor, times, kAll, 0, true);
        const std::string label = ::testing::PrintToString(times);
        EXPECT_EQ(shapeOf(together), shapeOf(alone)) << label;
        // Where no key is left, this reads the plain value and so tells whether the copy was made.
        EXPECT_EQ(together->getValueAtTime(4.5), alone->getValueAtTime(4.5)) << label;
        EXPECT_EQ(toldTogether, toldAlone) << label;
        // The last widget belongs to `together` because `keyed` is called for it second; swapping
        // the two declarations would check the wrong one.
        EXPECT_EQ(guis.back()->getCurve(kAll, 0)->getKeyFrameTimes(), together->getCurve(kAll, 0)->getKeyFrameTimes())
            << label << ": the widget's curve";
    }

    // Time 3.5 has no key and must not stop the others. Time 2 comes twice, so its first entry
    // must report the key as constant although it ends as cubic.
    const std::vector<std::pair<double, KeyframeTypeEnum>> changes = {
        {1., eKeyframeTypeLinear}, {2., eKeyframeTypeConstant}, {4., eKeyframeTypeSmooth},
        {3.5, eKeyframeTypeLinear}, {7., eKeyframeTypeCatmullRom}, {2., eKeyframeTypeCubic}};
    const KnobDoublePtr alone = keyed(), together = keyed();
    std::vector<double> toldAlone, toldTogether;
    announcements(alone, &toldAlone);
    announcements(together, &toldTogether);
    // Sized in advance because the batch keeps pointers to the elements, which would dangle if the
    // vector grew.
    std::vector<KeyFrame> keysAlone(changes.size()), keysTogether(changes.size());
    std::vector<InterpolationChange> batch;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        alone->setInterpolationAtTime(kEditor, kAll, 0, changes[i].first, changes[i].second, &keysAlone[i]);
        batch.push_back({changes[i].first, changes[i].second, &keysTogether[i]});
    }
    ASSERT_TRUE(setInterpolationsAnnouncingEach(*together, kEditor, kAll, 0, batch));
    EXPECT_EQ(shapeOf(together), shapeOf(alone));
    EXPECT_EQ(toldTogether, toldAlone);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(keysTogether[i].getRightDerivative(), keysAlone[i].getRightDerivative()) << i;
        EXPECT_EQ(keysTogether[i].getInterpolation(), keysAlone[i].getInterpolation()) << i;
    }
}

TEST_F(KeyframeEdits, RemovingTheAnimationKeepsTheCurrentValue) {
    // The current frame decides what remains: 20 and "b", where the curves would have given 30 and
    // "c" at time 9.
    holder.frame = 2;
    number->removeAnimation(kAll, 0);
    // The text still has keys, so the holder counts as animated until those are gone too.
    EXPECT_TRUE(holder.getHasAnimation());
    text->deleteValuesAtTime(kEditor, {1., 2., 3.}, kAll, 0, /*copyCurveValueFirst=*/true);
    EXPECT_FALSE(holder.getHasAnimation());
    EXPECT_EQ(number->getValueAtTime(9.), 20.);
    EXPECT_EQ(text->getValueAtTime(9.), "b");
    EXPECT_EQ(number->getAnimationLevel(0), eAnimationLevelNone);
}

TEST_F(KeyframeEdits, TangentsAndTypesShapeTheCurve) {
    // Past the last key the curve goes on along its slope. The slope was flat and is raised by 4,
    // so time 5 gives 30 + 2 * 4 = 38.
    ASSERT_TRUE(number->moveDerivativesAtTime(kEditor, kAll, 0, 3., 4., 4.));
    EXPECT_EQ(number->getValueAtTime(5.), 38.);
    // Only the left side of the first key changes, so one frame earlier gives 10 - 2 = 8.
    ASSERT_TRUE(number->moveDerivativeAtTime(kEditor, kAll, 0, 1., 2., /*isLeft=*/true));
    EXPECT_EQ(number->getValueAtTime(0.), 8.);
    ASSERT_TRUE(number->setInterpolationAtTime(kEditor, kAll, 0, 2., eKeyframeTypeConstant, nullptr));
    EXPECT_EQ(number->getValueAtTime(2.9), 20.);
    // No key stands at 2.5, so nothing changes and no fourth evaluation follows.
    EXPECT_FALSE(number->setInterpolationAtTime(kEditor, kAll, 0, 2.5, eKeyframeTypeLinear, nullptr));
    EXPECT_EQ(holder.evaluations, 3);
}

TEST_F(KeyframeEdits, EditsDuringARenderWaitInTheWidget) {
    const auto gui = FakeKnobGui::attachTo(*number);
    holder.rendering = true;
    // The number has a widget, so the main thread reads 35 from there while a render still reads
    // 30. The text has none, and its key is removed at once.
    number->moveValueAtTime(kEditor, 3., kAll, 0, 0., 5., nullptr);
    text->deleteValueAtTime(kEditor, 3., kAll, 0, false);
    EXPECT_EQ(number->getValueAtTime(3.), 35.);
    EXPECT_EQ(onRenderThread([&] { return number->getValueAtTime(3.); }), 30.);
    EXPECT_EQ(keyedTexts(), "1a2b") << "without a widget there is nowhere to wait";

    holder.rendering = false;
    // This edit comes after the render but before the waiting move has been applied. Neither may
    // get lost: the key at 1 goes, and the key at 3 keeps its 35.
    number->deleteValueAtTime(kEditor, 1., kAll, 0, false);
    EXPECT_TRUE(holder.dequeueValuesSet());
    EXPECT_EQ(onRenderThread([&] { return number->getValueAtTime(3.); }), 35.);
    EXPECT_THAT(timesOf(number), ElementsAre(2., 3.));
}

TEST_F(KeyframeEdits, ARenderKeepsTheTextsOfKeysThatWaitInTheWidget) {
    for (const bool catchUpByEdit : {false, true}) {
        SCOPED_TRACE(catchUpByEdit ? "caught up by the next edit" : "caught up when values are applied");
        const auto gui = FakeKnobGui::attachTo(*text);
        holder.rendering = true;
        text->deleteValueAtTime(kEditor, 2., kAll, 0, false);
        std::vector<KeyFrame> keys = keysAt({3.});
        // The widget now has "a" at 1 and "c" at 5, while the render still has the three old keys.
        // A text holds until the next key, so at 2.5 the main thread sees "a" and a render sees
        // "b".
        ASSERT_TRUE(text->moveValuesAtTime(kEditor, kAll, 0, 2., 0., &keys));
        EXPECT_EQ(text->getValueAtTime(2.5), "a");
        for (const auto& [time, shown] : {std::pair(2.5, "b"), {3.5, "c"}, {5., "c"}}) {
            // A structured binding cannot be captured implicitly in C++17, hence the copy under
            // the same name.
            EXPECT_EQ(onRenderThread([&, time = time] { return text->getValueAtTime(time); }), shown) << time;
        }

        holder.rendering = false;
        if (catchUpByEdit) {
            // No key stands at 9, so this edit changes nothing itself and only makes the parameter
            // catch up with its widget.
            text->deleteValueAtTime(kEditor, 9., kAll, 0, false);
        } else {
            holder.dequeueValuesSet();
        }
        for (const auto& [time, shown] : {std::pair(2.5, "a"), {3.5, "a"}, {5., "c"}}) {
            EXPECT_EQ(onRenderThread([&, time = time] { return text->getValueAtTime(time); }), shown) << time;
        }
        std::map<int, std::string> saved;
        text->saveAnimation(&saved);
        EXPECT_EQ(saved, (std::map<int, std::string>{{1, "a"}, {5, "c"}}));
        // Back to the keys of the fixture.
        text->setValueAtTime(2., "b");
        text->setValueAtTime(3., "c");
        text->deleteValueAtTime(kEditor, 5., kAll, 0, false);
    }
}

// The widget's curve replaced whole during a render, by another curve or by none: the render reads its texts to the
// end, and the texts that the widget's keys designate are those that the parameter takes.
TEST_F(KeyframeEdits, ARenderKeepsItsTextsWhenTheWidgetsCurveIsReplaced) {
    for (const bool removeAll : {false, true}) {
        SCOPED_TRACE(removeAll ? "animation removed" : "curve replaced");
        const auto gui = FakeKnobGui::attachTo(*text);
        holder.rendering = true;
        if (removeAll) {
            text->removeAnimation(kAll, 0);
        } else {
            Curve kept(*text->getCurve(kAll, 0));
            kept.removeKeyFrameWithTime(1.);
            text->cloneCurve(kAll, 0, kept);
            // The curve now begins at 2, and an earlier time reads the first key's text.
            EXPECT_EQ(text->getValueAtTime(1.), "b");
        }
        for (const auto& [time, shown] : {std::pair(1., "a"), {2., "b"}, {3., "c"}}) {
            EXPECT_EQ(onRenderThread([&, time = time] { return text->getValueAtTime(time); }), shown) << time;
        }
        holder.rendering = false;
        holder.dequeueValuesSet();
        std::map<int, std::string> saved;
        text->saveAnimation(&saved);
        EXPECT_EQ(saved, removeAll ? (std::map<int, std::string>{}) : (std::map<int, std::string>{{2, "b"}, {3, "c"}}));
        // Brings back the three keys of the fixture, since the next round works on the same
        // parameter.
        for (const auto& [time, designated] : {std::pair(1., "a"), {2., "b"}, {3., "c"}}) {
            text->setValueAtTime(time, designated);
        }
    }
}

TEST_F(KeyframeEdits, TheAnimationLevelTellsWhetherTheFrameHasAKey) {
    // The key lies between two frames and has to count for frame 12, though its time is not equal
    // to it. Frame 11 has no key, only the curve passing through.
    number->setValueAtTime(12.5, 0.);
    for (const auto& [frame, level] :
         {std::pair(12, eAnimationLevelOnKeyframe), {11, eAnimationLevelInterpolatedValue}}) {
        holder.frame = frame;
        holder.refreshAfterTimeChange(false, frame);
        EXPECT_EQ(number->getAnimationLevel(0), level);
    }
    EXPECT_THROW(number->getAnimationLevel(-1), std::invalid_argument);
}

TEST_F(KeyframeEdits, ARenderThreadNeverSeesAHalfDoneMove) {
    std::atomic<bool> editing{true};
    auto reader = std::async(std::launch::async, [&] {
        while (editing) {
            // Both conditions hold before and after each move: there are three keys, and time 9
            // lies beyond the last one, where the value stays 30. A reading that differs comes
            // from a curve caught halfway.
            if (number->getKeyFramesCount(kAll, 0) != 3 || number->getValueAtTime(9.) != 30.) return false;
        }
        return true;
    });
    std::vector<KeyFrame> keys = keysAt({1., 2., 3.});
    // The moves alternate between one frame later and one earlier. Each call writes the new times
    // into `keys`, which is how the next one finds its keys.
    for (int i = 0; i < 2000; ++i) number->moveValuesAtTime(kEditor, kAll, 0, i % 2 ? -1. : 1., 0., &keys);
    // Must come before get(), which waits for a reader that runs until this flag is cleared.
    editing = false;
    EXPECT_TRUE(reader.get());
}

}  // namespace
}  // namespace Ombrix::Test
