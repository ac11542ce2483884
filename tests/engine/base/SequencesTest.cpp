/*
 * Checks how file names are cut into numbers, grouped into sequences, generated from patterns and
 * matched back against them. Frames appear in a pattern as # or %d fields and views as %v or %V.
 * Several tests go both ways: a pattern made from files must find those files again, and names
 * generated from a pattern must be found on disk by it. Results are collected in a map from frame
 * to view to file path.
 */
#include <gmock/gmock.h>

#include "engine/base/sequences/FilePattern.h"
#include "engine/base/sequences/SequenceFromFiles.h"
#include "tests/support/TempDir.h"

namespace Ombrix::FileSequences {
namespace {

using Names = std::vector<std::string>;

// The index is the view number: 0 is Left, 1 is Right. In generated names %V writes the whole name
// and %v its first letter, as in i_L.123.exr.
const Names kStereo = {"Left", "Right"};

TEST(FileNameContent, CutsANameIntoNumbers) {
    // Mixes both separators, and the path keeps them as they are. The numbers are 2 and 0010; the
    // two leading zeroes are those of the last one.
    const FileNameContent file("/a\\b/v2_0010.exr");
    EXPECT_EQ(file.getPath(), "/a\\b/");
    EXPECT_EQ(file.getExtension(), "exr");
    EXPECT_EQ(file.getLeadingZeroes(), 2);
    // Each number becomes as many # as asked for, followed by its own index in the name.
    EXPECT_EQ(file.getFilePattern(3), "v###0_###1.exr");
    EXPECT_EQ(FileNameContent("c:\\x\\y.tif").fileName(), "y.tif");
}

TEST(SequenceFromFiles, GroupsTheFilesThatOnePatternNames) {
    // Files join the first one only if a single pattern can name them all; the others are left
    // out. Frames 0, 1 and 10 print as a run and a single frame. 1000 and 099 share three digits
    // because a frame may outgrow the width but not fall short of it. The digit in jp2 is no frame
    // number. Names that differ in two numbers, lie in another folder or hold a number too large
    // for a frame stay apart.
    const std::pair<Names, std::string> cases[] = {
        {{"i.0010.exr", "i.0009.exr", "i.0009.exr"}, "i.####.exr 9-10"},
        {{"i.10.exr", "i.9.exr"}, "i.#.exr 9-10"},
        {{"i.0.exr", "i.1.exr", "i.10.exr"}, "i.#.exr (  0-1 / 10 ) "},
        {{"i.1000.exr", "i.099.exr"}, "i.###.exr (  99 / 1000 ) "},
        {{"i.0001.jp2", "i.0002.jp2"}, "i.####.jp2 1-2"},
        {{"i.001", "i.002"}, "i.### 1-2"},
        {{"a_01_0001.exr", "a_1_0002.exr"}, "a_01_0001.exr"},
        {{"v1.0001.exr", "v2.0001.exr", "v2.0002.exr", "w1.0002.exr"}, "v1.0001.exr"},
        {{"i.99999999998.exr", "i.99999999999.exr", "i.1.exr"}, "i.99999999998.exr"},
        {{"i.1.exr", "i.99999999999.exr", "/elsewhere/i.2.exr"}, "i.1.exr"},
    };
    for (const auto& [names, expected] : cases) {
        SequenceFromFiles sequence;
        for (const std::string& name : names) sequence.tryInsertFile(FileNameContent(name), true);
        EXPECT_EQ(sequence.generateUserFriendlySequencePattern(), expected);

        FrameViewFileMap found;
        // The machine-readable pattern must find exactly the files that were accepted. A name
        // inserted twice counts once: the first case has three names and two frames.
        filesListFromPattern_fast(sequence.generateValidSequencePattern(), names, &found);
        EXPECT_EQ(static_cast<int>(found.size()), sequence.count()) << expected;
    }
}

TEST(FilePattern, GeneratesNames) {
    // The width is a minimum: frame 123 in two digits stays 123, and 12 in four becomes 0012. For
    // frame -5 the zeroes go before the sign. View -1 means no view: %v disappears and %V stays as
    // written.
    const struct {
        const char* pattern;
        int frame;
        int view;
        const char* name;
    } cases[] = {
        {"/out/#/i.####.exr", 12, 0, "/out/12/i.0012.exr"},
        {"i_%V.%04d.exr", 7, 1, "i_Right.0007.exr"},
        {"i_%v.%d.exr", 123, 0, "i_L.123.exr"},
        {"i_%v%V.##", 123, -1, "i_%V.123"},
        {"i.####", -5, 0, "i.00-5"},
        {"%%d.%d.%", 1, 0, "%%d.1.%"},
        {"#.%0%d.#", 1, 0, "1.%0%d.#"},
    };
    for (const auto& c : cases) EXPECT_EQ(generateFileNameFromPattern(c.pattern, kStereo, c.frame, c.view), c.name);

    // Strict generation throws on a field it can't read: no zero before the width, an unknown or
    // absent letter, or an absurd width. The message quotes the whole pattern.
    for (const std::string pattern : {"i.%3d.exr", "/50%_x/i.#", "i.%04x", "i.%04", "i.%0999999999d"}) {
        EXPECT_THAT([&] { generateFileNameFromPattern(pattern, kStereo, 1, 0); },
                    testing::ThrowsMessage<std::invalid_argument>("Unrecognized pattern: " + pattern));
    }
}

TEST(FilePattern, KeepsAPercentThatOpensNoFieldAsACharacterOfTheName) {
    // The malformed fields that make the strict function throw are copied unchanged here, while
    // good ones in the same pattern are still filled: frame 3 turns i.%04x.%02d into i.%04x.03.
    const std::pair<const char*, const char*> cases[] = {
        {"/50%_x/i.#", "/50%_x/i.3"},
        {"i.%3d.exr", "i.%3d.exr"},
        {"i.%04x.%02d", "i.%04x.03"},
        {"i.%04", "i.%04"},
        {"%_%V.%d", "%_Right.3"},
        {"i.%0999999999d", "i.%0999999999d"},
        {"i_%V.%04d.exr", "i_Right.0003.exr"},
    };
    for (const auto& [pattern, name] : cases) {
        EXPECT_EQ(fileNameFromPatternKeepingUnknownFields(pattern, kStereo, 3, 1), name) << pattern;
    }
}

TEST(FilePattern, MatchesNames) {
    // Marks a case that must not match. It can't be -1, which is the frame of a match whose
    // pattern has no frame field.
    constexpr int kNone = -99;
    // Four # accept 0001 and 12345, but not 001, which is too short, nor 01234, which is padded
    // beyond the width. Two frame fields must agree, so 3_03 matches and 3_04 doesn't. The same
    // goes for two view fields. View names match in lower case as well, and view3 gives view 3,
    // but the extension is case sensitive.
    const struct {
        const char* pattern;
        const char* name;
        int frame;
        int view = 0;
    } cases[] = {
        {"i.####.exr", "i.0001.exr", 1},      {"i.####.exr", "i.12345.exr", 12345},
        {"i.####.exr", "i.01234.exr", kNone}, {"i.####.exr", "i.001.exr", kNone},
        {"i.####.exr", "i.0001.EXR", kNone},  {"i.#.exr", "i.99999999999.exr", kNone},
        {"i.%d.exr", "i.0.exr", 0},           {"i.%d.exr", "i..exr", kNone},
        {"i.%3D.exr", "i.012.exr", 12},       {"#_##.exr", "3_03.exr", 3},
        {"#_##.exr", "3_04.exr", kNone},      {"50%_x.exr", "50%_x.exr", -1},
        {"%v.#.exr", "view3.1.exr", 1, 3},    {"%v_%V.exr", "r_right.exr", -1, 1},
        {"%v_%V.exr", "l_right.exr", kNone},  {"%V.exr", "view.exr", kNone},
    };
    for (const auto& c : cases) {
        FrameViewFileMap expected;
        if (c.frame != kNone) expected[c.frame][c.view] = std::string("/d/") + c.name;
        FrameViewFileMap found;
        // True even when no name matches. The names come without a folder, yet the map holds them
        // with the folder of the pattern in front.
        EXPECT_TRUE(filesListFromPattern_fast(std::string("/d/") + c.pattern, {c.name}, &found));
        EXPECT_EQ(found, expected) << c.pattern << ' ' << c.name;
    }
}

TEST(FilePattern, FindsOnDiskWhatItGenerated) {
    for (const std::string pattern : {"a_%v.####.exr", "a_%V.%d.exr"}) {
        const Ombrix::Test::TempDir folder;
        FrameViewFileMap written;
        // 12345 has more digits than the four of the first pattern and must still be found.
        for (const int frame : {0, 7, 12345}) {
            for (const int view : {0, 1}) {
                written[frame][view] = folder.write(generateFileNameFromPattern(pattern, kStereo, frame, view));
            }
        }
        // Turns the name of frame 8 into a folder with a file in it. The pattern matches that
        // name, so only a check for regular files keeps it out of `found`.
        folder.write(generateFileNameFromPattern(pattern, kStereo, 8, 0) + "/a folder is no frame");

        FrameViewFileMap found;
        ASSERT_TRUE(filesListFromPattern_slow(folder.file(pattern), &found));
        EXPECT_EQ(found, written);
        // The list holds one view in ascending order of frames.
        EXPECT_EQ(sequenceFromPatternToFilesList(found, 1), (Names{written[0][1], written[7][1], written[12345][1]}));
        // Unlike a search without matches, a folder that doesn't exist is a failure, and so is a
        // pattern that names no folder at all.
        EXPECT_FALSE(filesListFromPattern(folder.file("missing/" + pattern), &found));
        EXPECT_FALSE(filesListFromPattern_slow(pattern, &found));
    }
}

}  // namespace
}  // namespace Ombrix::FileSequences
