/*
 * Runs old saved parameter names and menu options through the two compatibility filters. Each
 * table row gives the plug-in, the version that saved the project and the stored text; the loop
 * hands the filter a copy to rewrite in place, then compares the text and the returned flag. The
 * flag must be true exactly when the text changed, so rows that expect their own input back also
 * check that no change is reported.
 */
#include "engine/serialization/KnobCompatibility.h"

#include <gtest/gtest.h>

#include <array>

namespace Ombrix::Test {
namespace {

using Version = std::array<int, 3>;

constexpr char kShuffle[] = "kelvo.openfx.ShufflePlugin";
constexpr char kReader[] = "velkafx.ReadPNG";

TEST(KnobCompatibility, ChannelSwitchesOfOldProjectsAreRenamed) {
    struct Case {
        std::string plugin;
        Version savedBy;
        std::string name, expected;
    };
    // The limit is exclusive: 2.2.99 is still renamed and 2.3.0 is not. A version of -1 throughout
    // is renamed as well, while an unrelated plug-in keeps its "doRed" even at 2.1.0.
    const Case cases[] = {{kShuffle, {2, 2, 99}, "doRed", "OmbrixOfxParamProcessR"},
                          {kShuffle, {1, 9, 0}, "a", "OmbrixOfxParamProcessA"},
                          {kReader, {-1, -1, -1}, "doGreen", "OmbrixOfxParamProcessG"},
                          {kShuffle, {2, 3, 0}, "doRed", "doRed"},
                          {"org.example.Blur", {2, 1, 0}, "doRed", "doRed"}};
    for (const Case& c : cases) {
        std::string name = c.name;
        EXPECT_EQ(filterKnobNameCompat(c.plugin, 2, 0, c.savedBy[0], c.savedBy[1], c.savedBy[2], &name),
                  c.name != c.expected);
        EXPECT_EQ(name, c.expected);
    }
}

TEST(KnobCompatibility, OptionsAreTranslatedByMenuPlugInAndVersion) {
    struct Case {
        std::string plugin;
        int pluginMajor;
        Version savedBy;
        std::string menu, option, expected;
    };
    const std::string color = "uk.co.thefoundry.OfxImagePlaneColour";
    const Version old = {2, 1, 0};
    const Version unknown = {-1, -1, -1};
    // Menu, plug-in major and saved version decide together. With major 2, "B.g" on outputR keeps
    // its "B." prefix and only the channel part is translated; with major 1, "r" on the same menu
    // stays.
    const Case cases[] = {
        {kShuffle, 2, old, "outputChannels", "rgba", color},
        {kShuffle, 2, old, "channels", "Forward.Motion", "uk.co.thefoundry.OfxImagePlaneForwardMotionVector"},
        {kShuffle, 2, old, "InputChannel", "RGBA", "RGBA"},
        {kShuffle, 2, {2, 3, 0}, "channels", "RGBA", "RGBA"},
        {kShuffle, 1, old, "maskChannel2", "Alpha", color + ".A"},
        {kShuffle, 2, old, "outputR", "B.g", "B." + color + ".G"},
        {kShuffle, 1, old, "outputR", "r", "r"},
        {"", -1, unknown, "premultChannel", "a", color + ".A"},
        {"", -1, unknown, "channelU", "r", "r"},
        {kReader, 1, {1, 2, 0}, "frameRange", "Timeline bounds", "project"},
        {kReader, 1, {2, 0, 0}, "frameRange", "Timeline bounds", "Timeline bounds"},
        {kReader, 1, {9, 0, 0}, "bitDepth", "16I", "16u"}};
    for (const Case& c : cases) {
        std::string option = c.option;
        EXPECT_EQ(filterKnobChoiceOptionCompat(c.plugin, c.pluginMajor, 0, c.savedBy[0], c.savedBy[1], c.savedBy[2],
                                               c.menu, &option),
                  c.option != c.expected);
        EXPECT_EQ(option, c.expected) << c.menu;
    }
}

}  // namespace
}  // namespace Ombrix::Test
