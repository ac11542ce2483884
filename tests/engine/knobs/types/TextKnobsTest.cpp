/*
 * Checks text knobs and the file knobs that expand patterns. An animated text holds from its key
 * to the next one unless a custom interpolation fills the gap, and keys may be set in any order.
 * File names are read from the key in force at the asked time, and the same time then supplies the
 * frame number.
 */
#include "tests/engine/knobs/KnobFixture.h"

namespace Ombrix::Test {
namespace {

using TextKnobs = KnobFixture;

TEST_F(TextKnobs, EachKeyKeepsItsTextWhateverTheOrderOfKeying) {
    const auto knob = holder.add<KnobString>("text");
    knob->setValueAtTime(10., "a");
    knob->setValueAtTime(20., "c");
    knob->setValueAtTime(15., "b");

    // Before the first key its text already applies, so time 0 reads "a".
    const std::pair<double, std::string> cases[] = {{0., "a"}, {14.9, "a"}, {15., "b"}, {19., "b"}, {20., "c"}};
    for (const auto& [time, text] : cases) EXPECT_EQ(knob->getValueAtTime(time), text) << time;
    bool ok = false;
    EXPECT_EQ(knob->getKeyFrameValueByIndex(kAll, 0, 2, &ok), "c");

    // The new key takes the text in force at 17, the "b" of key 15, and keeps it once key 15 is
    // deleted.
    EXPECT_TRUE(knob->onKeyFrameSet(17., kAll, 0));
    knob->deleteValueAtTime(eCurveChangeReasonFromEngine, 15., kAll, 0, false);
    std::map<int, std::string> saved;
    knob->saveAnimation(&saved);
    EXPECT_EQ(saved, (std::map<int, std::string>{{10, "a"}, {17, "b"}, {20, "c"}}));
}

TEST_F(TextKnobs, ANewTextAtAnExistingKeyIsAChange) {
    const auto knob = holder.add<KnobString>("text");
    knob->setValueAtTime(0., "a");
    holder.forgetReports();
    // The knob is animated, so setValue changes the key at the current frame. The same text again
    // is no change and causes no second evaluation.
    EXPECT_EQ(knob->setValue("b"), eSetValueResultKeyframeChanged);
    EXPECT_EQ(knob->setValue("b"), eSetValueResultUnchanged);
    EXPECT_EQ(holder.evaluations, 1);
    EXPECT_EQ(knob->getValue(), "b");
}

TEST_F(TextKnobs, ACustomInterpolationFillsTheGapsOrFallsBackToTheStoredValue) {
    const auto knob = holder.add<KnobString>("text");
    knob->setCustomInterpolation([](double time, const auto& previous, const auto& next) {
        if (time > 5.) throw std::runtime_error("failed");
        return previous.value + next.value;
    });
    // Set before there are keys, so that it lands in the plain value that a failing interpolation
    // falls back to.
    knob->setValue("stored");
    knob->setValueAtTime(0., "a");
    knob->setValueAtTime(10., "b");
    EXPECT_EQ(knob->getValueAtTime(5.), "ab");
    EXPECT_EQ(knob->getValueAtTime(6.), "stored");
    // On a key its own text is used: the function would throw at 10, and the result would be
    // "stored".
    EXPECT_EQ(knob->getValueAtTime(10.), "b");
}

// What stands between the Ombrix tags does not count as content, while a tag that is never closed,
// as in "<b", counts as text.
TEST_F(TextKnobs, ContentIsAnyTextOutsideTags) {
    const std::pair<const char*, bool> cases[] = {{"", false},
                                                  {"plain", true},
                                                  {"<b></b>", false},
                                                  {"<b>x</b>", true},
                                                  {"abc<b>", true},
                                                  {"<b", true},
                                                  {"<Ombrix>data</Ombrix><b></b>", false},
                                                  {"<Ombrix>data</Ombrix>text", true}};
    const auto knob = holder.add<KnobString>("text");
    for (const auto& [text, expected] : cases) {
        knob->setValue(text);
        EXPECT_EQ(knob->hasContentWithoutHtmlTags(), expected) << text;
    }
}

TEST_F(TextKnobs, AnInputFileIsExpandedOnlyAsASequenceAndReadAtTheAskedTime) {
    const auto file = holder.add<KnobFile>("file");
    file->setValueAtTime(0., "a_####.exr");
    file->setValueAtTime(10., "b_####.exr");
    // Not yet a sequence, so the pattern comes back unexpanded from the key at 10.
    EXPECT_EQ(file->getFileName(12, kAll), "b_####.exr");

    file->setSequenceInput();
    EXPECT_EQ(file->getFileName(7, ViewSpec::current()), "a_0007.exr");
    EXPECT_EQ(file->getFileName(12, kAll), "b_0012.exr");
    // Only the run of # is replaced here; the percent sign and %3d stay as they are.
    file->setValue("/shots/50%_grey/i.####.%3d");
    EXPECT_EQ(file->getFileName(2, kAll), "/shots/50%_grey/i.0002.%3d");

    holder.forgetReports();
    // A reload is reported with an internal reason, though no new name was set.
    file->reloadFile();
    EXPECT_THAT(holder.reasons, ElementsAre(kInternal));
}

TEST_F(TextKnobs, AnOutputFileIsExpandedWithTheProjectsViewNames) {
    holder.viewNames = {"Left", "Right"};
    const auto file = holder.add<KnobOutputFile>("file");
    EXPECT_TRUE(file->generateFileNameAtTime(1, kAll).isEmpty());
    file->setValue("é_%V_%03d.png");
    EXPECT_EQ(file->generateFileNameAtTime(4, ViewIdx(1)).toStdString(), "é_Right_004.png");
    // A percent sign that starts no known pattern must survive next to %V and %03d.
    file->setValue("100%_%V_%03d.png");
    EXPECT_EQ(file->generateFileNameAtTime(4, ViewIdx(1)).toStdString(), "100%_Right_004.png");
}

}  // namespace
}  // namespace Ombrix::Test
