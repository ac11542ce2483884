/*
 * Translates parameter names and menu option ids saved by older projects into the current ones, by
 * looking them up in two tables of rules. Each rule pairs the knobs it covers, and optionally
 * their plug-ins and plug-in versions, with the range of project versions it applies to. Both
 * public functions walk their table in order, apply the first rule that fits and stop, so an
 * earlier rule wins over a later one. When no rule fits, the caller's string stays as it was.
 */
#include "engine/serialization/KnobCompatibility.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/base/text/StrUtils.h"

namespace Ombrix {

namespace {

using StrUtils::endsWith;
using StrUtils::equalsIgnoringCase;
using StrUtils::startsWith;

constexpr int kAny = -1;

/// Major, minor and revision.
using Version = std::array<int, 3>;

constexpr Version kUnbounded = {kAny, kAny, kAny};
// Used as an inclusive upper bound: 2.2.99 is still inside, while 2.2.100 and 2.3.0 are outside.
constexpr Version kLastWithOldChannelNames = {2, 2, 99};

/// The sign of `version - bound`, over the components that the bound gives.
int compareToBound(const Version& version, const Version& bound) {
    // The first kAny in the bound ends the comparison, so whatever follows it is ignored. Against
    // {1, kAny, kAny}, version 1.9.5 gives 0 and 2.0.0 gives 1.
    for (size_t i = 0; i < version.size() && bound[i] != kAny; ++i) {
        if (version[i] != bound[i]) return version[i] < bound[i] ? -1 : 1;
    }
    return 0;
}

// Both ends are inclusive, and an end left at kUnbounded sets no limit, so a default range accepts
// every version.
struct VersionRange {
    Version min = kUnbounded;
    Version max = kUnbounded;

    bool accepts(const Version& version) const {
        // An unknown major version has to be let through first: as a plain -1 it would compare
        // below a minimum such as 2 and be refused.
        return version[0] == kAny || (compareToBound(version, min) >= 0 && compareToBound(version, max) <= 0);
    }
};

// Gives exact, case-sensitive comparison the same signature as the StrUtils functions, so that it
// can be stored in Pattern::test.
bool equals(std::string_view text, std::string_view pattern) {
    return text == pattern;
}

// The candidate goes first and the pattern second; the order matters for prefix and suffix tests.
struct Pattern {
    bool (*test)(std::string_view text, std::string_view pattern);
    std::string text;

    bool accepts(std::string_view candidate) const { return test(candidate, text); }
};

struct PluginMatch {
    Pattern id;
    VersionRange versions = {};
};

struct KnobMatch {
    Pattern name;
    std::vector<PluginMatch> plugins = {};  // Any plug-in if empty.
};

// Knobs are alternatives: one matching entry is enough, provided that savedBy accepts the project
// version.
struct NameRule {
    std::vector<KnobMatch> knobs;
    std::string newName;
    VersionRange savedBy;
};

struct OptionRule {
    std::vector<KnobMatch> knobs;
    std::vector<std::string> oldOptions;  // In any letter case.
    std::string newOption;
    VersionRange savedBy;
};

// Each switch is known by two old names, a letter and a word, and both lead to the same new name:
// "r" and "doRed" become "OmbrixOfxParamProcessR". The plug-in prefixes keep such short names from
// matching parameters of other plug-ins.
std::vector<NameRule> makeNameRules() {
    const std::vector<PluginMatch> plugins = {{{startsWith, "velkafx."}}, {{startsWith, "kelvo.openfx."}}};
    const auto channelSwitch = [&](const char* letter, const char* word, const char* newName) {
        return NameRule{
            {{{equals, letter}, plugins}, {{equals, word}, plugins}}, newName, {kUnbounded, kLastWithOldChannelNames}};
    };
    return {
        channelSwitch("r", "doRed", "OmbrixOfxParamProcessR"),
        channelSwitch("g", "doGreen", "OmbrixOfxParamProcessG"),
        channelSwitch("b", "doBlue", "OmbrixOfxParamProcessB"),
        channelSwitch("a", "doAlpha", "OmbrixOfxParamProcessA"),
    };
}

// The order counts, because matchesKnob() gives up at the first entry that has the right plug-in
// in the wrong version. For version 1 of ShufflePlugin, "maskChannel" still matches, but nothing
// placed after the first shuffle entry would be reached.
std::vector<KnobMatch> channelMenus() {
    const std::vector<PluginMatch> distortions = {{{equalsIgnoringCase, "kelvo.openfx.IDistort"}},
                                                  {{equalsIgnoringCase, "kelvo.openfx.STMap"}}};
    const std::vector<PluginMatch> shuffle = {
        {{equalsIgnoringCase, "kelvo.openfx.ShufflePlugin"}, {{2, kAny, kAny}, kUnbounded}}};
    return {
        {{startsWith, "maskChannel"}},       {{equals, "premultChannel"}},   {{equals, "channelU"}, distortions},
        {{equals, "channelV"}, distortions}, {{equals, "outputR"}, shuffle}, {{equals, "outputG"}, shuffle},
        {{equals, "outputB"}, shuffle},      {{equals, "outputA"}, shuffle},
    };
}

// "Alpha" occurs in both the plane and the channel rules, with different results, so the menu's
// name decides which applies. The bitDepth rules have an empty range and therefore hold for
// projects of every version.
std::vector<OptionRule> makeOptionRules() {
    const std::vector<KnobMatch> planes = {{{equals, "outputChannels"}}, {{endsWith, "channels"}}};
    const std::vector<KnobMatch> channels = channelMenus();
    const std::vector<PluginMatch> fileReaders = {{{startsWith, "velkafx."}}};
    const std::string plane = "uk.co.thefoundry.OfxImagePlane";
    // Serves as a complete plane id and as the stem of the channel ids: "B.g" becomes "B.", this
    // text and ".G".
    const std::string color = plane + "Colour";
    const VersionRange old = {kUnbounded, kLastWithOldChannelNames};
    return {
        {planes, {"RGBA", "RGB", "Alpha", "Color.RGBA", "Color.RGB", "Color.Alpha"}, color, old},
        {planes, {"Backward.Motion"}, plane + "BackMotionVector", old},
        {planes, {"Forward.Motion"}, plane + "ForwardMotionVector", old},
        {planes, {"DisparityLeft.Disparity"}, plane + "StereoDisparityLeft", old},
        {planes, {"DisparityRight.Disparity"}, plane + "StereoDisparityRight", old},
        {channels, {"RGBA.R", "UV.r", "red", "r"}, color + ".R", old},
        {channels, {"RGBA.G", "UV.g", "green", "g"}, color + ".G", old},
        {channels, {"RGBA.B", "UV.b", "blue", "b"}, color + ".B", old},
        {channels, {"RGBA.A", "UV.a", "alpha", "a"}, color + ".A", old},
        {channels, {"A.r"}, "A." + color + ".R", old},
        {channels, {"A.g"}, "A." + color + ".G", old},
        {channels, {"A.b"}, "A." + color + ".B", old},
        {channels, {"A.a"}, "A." + color + ".A", old},
        {channels, {"B.r"}, "B." + color + ".R", old},
        {channels, {"B.g"}, "B." + color + ".G", old},
        {channels, {"B.b"}, "B." + color + ".B", old},
        {channels, {"B.a"}, "B." + color + ".A", old},
        {{{{equals, "frameRange"}, fileReaders}}, {"Timeline bounds"}, "project", {kUnbounded, {1, kAny, kAny}}},
        {{{{equals, "bitDepth"}, fileReaders}}, {"8i"}, "8u", {}},
        {{{{equals, "bitDepth"}, fileReaders}}, {"16i"}, "16u", {}},
    };
}

/// An entry that names this plug-in, but other versions of it, ends the search.
bool matchesKnob(const std::vector<KnobMatch>& knobs, const std::string& pluginID, const Version& pluginVersion,
                 const std::string& knobName) {
    for (const KnobMatch& knob : knobs) {
        if (!knob.plugins.empty()) {
            // Only the first entry whose id fits is considered, so a second entry for the same
            // plug-in with another version range would have no effect.
            const auto plugin = std::find_if(knob.plugins.begin(), knob.plugins.end(),
                                             [&](const PluginMatch& match) { return match.id.accepts(pluginID); });
            if (plugin == knob.plugins.end()) continue;
            // This comes before the name test, so it ends the search whatever the parameter is
            // called.
            if (!plugin->versions.accepts(pluginVersion)) return false;
        }
        if (knob.name.accepts(knobName)) return true;
    }
    return false;
}

}  // namespace

bool filterKnobNameCompat(const std::string& pluginID, int pluginVersionMajor, int pluginVersionMinor,
                          int projectVersionMajor, int projectVersionMinor, int projectVersionRevision,
                          std::string* name) {
    // Built once, on the first call, even if several threads arrive together; afterwards it is
    // only read, so no lock is needed.
    static const std::vector<NameRule> rules = makeNameRules();
    for (const NameRule& rule : rules) {
        if (rule.savedBy.accepts({projectVersionMajor, projectVersionMinor, projectVersionRevision}) &&
            matchesKnob(rule.knobs, pluginID, {pluginVersionMajor, pluginVersionMinor, 0}, *name)) {
            *name = rule.newName;
            return true;
        }
    }
    return false;
}

bool filterKnobChoiceOptionCompat(const std::string& pluginID, int pluginVersionMajor, int pluginVersionMinor,
                                  int projectVersionMajor, int projectVersionMinor, int projectVersionRevision,
                                  const std::string& paramName, std::string* optionID) {
    static const std::vector<OptionRule> rules = makeOptionRules();
    // Letter case is ignored, so a saved "Red" fits the entry "red".
    const auto isSavedOption = [&](const std::string& option) { return equalsIgnoringCase(option, *optionID); };
    for (const OptionRule& rule : rules) {
        // The plug-in version has no revision here, so 0 fills the third place.
        if (rule.savedBy.accepts({projectVersionMajor, projectVersionMinor, projectVersionRevision}) &&
            matchesKnob(rule.knobs, pluginID, {pluginVersionMajor, pluginVersionMinor, 0}, paramName) &&
            std::any_of(rule.oldOptions.begin(), rule.oldOptions.end(), isSavedOption)) {
            *optionID = rule.newOption;
            return true;
        }
    }
    return false;
}

}  // namespace Ombrix
