/*
 * Pins down what the plug-ins of the Kelvo bundle declare to a host: identifiers, clips,
 * properties and parameters. The first test describes each plug-in twice with an unload between,
 * then checks its effect and clip properties and creates an instance with nothing connected. The
 * second builds a table of expected parameters, partly by loops over name parts, and compares it
 * with the descriptors. It ends by changing the merge operation and reading the sublabel that must
 * follow it. Names, option order and defaults are compared exactly, so changing any listed one in
 * a plug-in needs a matching change here.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "plugins/kelvo/kernels/Merge.h"
#include "tests/plugins/kelvo/bundle/Host.h"

namespace Kelvo::Test {
namespace {

using Ombrix::Test::FakeEffect;
using Ombrix::Test::FakeParam;
using Strings = std::vector<std::string>;

// The order matters: the list is compared as a whole with the identifiers in the order the bundle
// reports them.
const char* const kPlugins[] = {"kelvo.openfx.MergePlugin",     "kelvo.openfx.ConstantPlugin",
                                "kelvo.openfx.TransformPlugin", "kelvo.openfx.CornerPinPlugin",
                                "kelvo.cimg.CImgBlur",          "kelvo.openfx.timeOffset",
                                "kelvo.openfx.FrameHold",       "kelvo.openfx.RotoPlugin",
                                "kelvo.openfx.ZururidER",       "kelvo.openfx.GradePlugin",
                                "kelvo.openfx.ColorCorrectPlugin", "kelvo.openfx.Retime",
                                "kelvo.openfx.FrameRange"};

// The clips a plug-in must define, in order. A plug-in without a case of its own is expected to
// have just a source and an output, so one with other inputs needs a new branch.
Strings clipsOf(const std::string& id) {
    const Strings source{kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName};
    if (id == "kelvo.openfx.MergePlugin") {
        Strings clips{"B", "A", "Mask"};
        // The numbering starts at 2 because the plain "A" is the first of these inputs. With B,
        // Mask and the output this makes 65 clips.
        for (int i = 2; i <= 62; ++i) clips.push_back("A" + std::to_string(i));
        clips.push_back(kOfxImageEffectOutputClipName);
        return clips;
    }
    if (id == "kelvo.openfx.ConstantPlugin") return {kOfxImageEffectOutputClipName};
    if (id == "kelvo.openfx.RotoPlugin")
        return {kOfxImageEffectSimpleSourceClipName, "Roto", kOfxImageEffectOutputClipName};
    return source;
}

TEST(KelvoBundle, EachPluginDescribesItselfTwiceAcrossAnUnloadAsTheHostExpects) {
    EXPECT_EQ(kelvoBundle().identifiers(), Strings(std::begin(kPlugins), std::end(kPlugins)));
    for (const char* id : kPlugins) {
        SCOPED_TRACE(id);
        auto plugin = kelvoBundle().plugin(id);
        ASSERT_TRUE(plugin);
        Strings firstParams;
        // The second round must give the same parameters in the same order as the first, which
        // shows that unloading leaves nothing behind that would be described again.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(plugin->load(), kOfxStatOK);
            ASSERT_EQ(plugin->describe(), kOfxStatOK);
            ASSERT_EQ(plugin->describeInContext(kOfxImageEffectContextGeneral), kOfxStatOK);
            if (round == 0) firstParams = plugin->contextDescriptor().paramOrder;
            EXPECT_EQ(plugin->contextDescriptor().paramOrder, firstParams);
            // The second round stays loaded, because the checks below read its descriptors and
            // then create an instance.
            if (round == 0) { ASSERT_EQ(plugin->unload(), kOfxStatOK); }
        }
        const auto& props = plugin->descriptor().props;
        const Strings contexts = props.getStrings(kOfxImageEffectPropSupportedContexts);
        EXPECT_NE(std::find(contexts.begin(), contexts.end(), kOfxImageEffectContextGeneral), contexts.end());
        // Comparing the whole list means float must be the sole depth, whereas the contexts above
        // may include others besides the general one.
        EXPECT_EQ(props.getStrings(kOfxImageEffectPropSupportedPixelDepths), Strings{kOfxBitDepthFloat});
        EXPECT_EQ(props.getString(kOfxImageEffectPluginRenderThreadSafety), kOfxImageEffectRenderFullySafe);
        EXPECT_EQ(props.getInt(kOfxImageEffectPropSupportsTiles), 1);
        EXPECT_EQ(props.getInt(kOfxImageEffectPropSupportsMultiResolution), 1);
        EXPECT_EQ(plugin->contextDescriptor().clipOrder, clipsOf(id));

        // The search is case-sensitive, so "Plugin" does not match "Pin" and just the corner pin
        // and transform identifiers qualify. A new identifier containing either word would be
        // expected to offer transforms too.
        const bool transforms =
            std::string(id).find("Pin") != std::string::npos || std::string(id).find("Transform") != std::string::npos;
        // A property that was never set counts as off, here and in the checks below.
        EXPECT_EQ(props.has(kFnOfxImageEffectCanTransform) && props.getInt(kFnOfxImageEffectCanTransform), transforms);
        for (const std::string& clip : plugin->contextDescriptor().clipOrder) {
            const auto& c = plugin->contextDescriptor().clips.at(clip)->props;
            const bool can = c.has(kFnOfxImageEffectCanTransform) && c.getInt(kFnOfxImageEffectCanTransform);
            // On the transforming effects the source clip alone carries the flag; the output clip
            // must not.
            EXPECT_EQ(can, transforms && clip == kOfxImageEffectSimpleSourceClipName) << clip;
        }
        // Only the blur hands masking and mixing to the host; for the others both properties must
        // be absent or zero.
        const bool hostMasks = std::string(id) == "kelvo.cimg.CImgBlur";
        for (const char* p : {kOmbrixOfxImageEffectPropHostMasking, kOmbrixOfxImageEffectPropHostMixing})
            EXPECT_EQ(props.has(p) && props.getInt(p), hostMasks) << p;

        // With nothing connected, at full and half scale.
        ASSERT_EQ(plugin->createInstance(kOfxImageEffectContextGeneral), kOfxStatOK);
        for (double scale : {1.0, 0.5}) {
            OfxRectD rod{};
            EXPECT_EQ(plugin->regionOfDefinition(1, scale, rod), kOfxStatOK) << scale;
        }
    }
}

/// A parameter as the host sees it once the plug-in is described: its type, default and options.
struct ParamCase {
    std::string plugin;
    std::string name;
    std::string type;
    // Kept as doubles whatever the parameter's type, so that one comparison serves booleans,
    // choices, integers and colours. Empty means that no default is expected, as for groups.
    std::vector<double> defaults;
    // Left empty, the options are not checked at all.
    Strings options = {};
};

// Brings a parameter's default into the form ParamCase uses: integers are widened, so a choice
// defaulting to 3 gives {3.0}, and a parameter without a default gives an empty list.
std::vector<double> defaultsOf(const FakeParam& p) {
    const auto found = p.props.props.find(kOfxParamPropDefault);
    if (found == p.props.props.end()) return {};
    const auto& d = found->second;
    if (d.type == 'i') return {d.ints.begin(), d.ints.end()};
    return d.doubles;
}

TEST(KelvoBundle, ParametersHaveTheNamesTypesDefaultsAndOptionsThatNodesAndFilesUse) {
    // The order is part of the check, since a choice stores an index: the default of 3 expected
    // for "filter" below means "cubic".
    const Strings filters{"impulse", "box",    "bilinear", "cubic",  "keys",
                          "simon",   "rifman", "mitchell", "parzen", "notch"};
    // Taken from the merge kernel's own names, so the choice's options have to stay in step with
    // the operator numbers the kernel uses.
    Strings operators;
    for (int op = 0; op < kMergeOperatorCount; ++op) operators.push_back(mergeOperatorName(op));
    std::vector<ParamCase> cases = {
        {"kelvo.openfx.MergePlugin", "operation", kOfxParamTypeChoice, {28}, operators},
        {"kelvo.openfx.MergePlugin", "mix", kOfxParamTypeDouble, {1}},
        {"kelvo.openfx.ConstantPlugin", "color", kOfxParamTypeRGBA, {0, 0, 0, 0}},
        {"kelvo.openfx.TransformPlugin", "translate", kOfxParamTypeDouble2D, {0, 0}},
        {"kelvo.openfx.TransformPlugin", "rotate", kOfxParamTypeDouble, {0}},
        {"kelvo.openfx.TransformPlugin", "scale", kOfxParamTypeDouble2D, {1, 1}},
        {"kelvo.openfx.TransformPlugin", "uniform", kOfxParamTypeBoolean, {1}},
        {"kelvo.openfx.TransformPlugin", "skewX", kOfxParamTypeDouble, {0}},
        {"kelvo.openfx.TransformPlugin", "skewY", kOfxParamTypeDouble, {0}},
        {"kelvo.openfx.TransformPlugin", "skewOrder", kOfxParamTypeChoice, {0}, {"XY", "YX"}},
        {"kelvo.openfx.TransformPlugin", "center", kOfxParamTypeDouble2D, {0.5, 0.5}},
        {"kelvo.openfx.CornerPinPlugin", "overlayPoints", kOfxParamTypeChoice, {0}, {"to", "from"}},
        {"kelvo.cimg.CImgBlur", "size", kOfxParamTypeDouble2D, {3, 3}},
        {"kelvo.openfx.timeOffset", "timeOffset", kOfxParamTypeInteger, {0}},
        {"kelvo.openfx.FrameHold", "firstFrame", kOfxParamTypeInteger, {0}},
        {"kelvo.openfx.GradePlugin", "clampBlack", kOfxParamTypeBoolean, {1}},
        {"kelvo.openfx.GradePlugin", "clampWhite", kOfxParamTypeBoolean, {0}},
        {"kelvo.openfx.GradePlugin", "mix", kOfxParamTypeDouble, {1}},
        {"kelvo.openfx.ColorCorrectPlugin", "shadowsEnd", kOfxParamTypeDouble, {0.09}},
        {"kelvo.openfx.ColorCorrectPlugin", "highlightsStart", kOfxParamTypeDouble, {0.5}},
        {"kelvo.openfx.ColorCorrectPlugin", "mix", kOfxParamTypeDouble, {1}},
        // The dope sheet reads these two by name.
        {"kelvo.openfx.Retime", "speed", kOfxParamTypeDouble, {1}},
        {"kelvo.openfx.Retime", "interpolation", kOfxParamTypeChoice, {1}, {"nearest", "blend"}},
        {"kelvo.openfx.FrameRange", "frameRange", kOfxParamTypeInteger2D, {1, 250}},
    };
    // Each value leaves the image unchanged: 0 for the black point and what is added, 1 for the
    // white point, factors and gamma. The same value is expected in all four channels.
    const std::pair<const char*, double> gradeChannels[] = {
        {"blackPoint", 0}, {"whitePoint", 1}, {"lift", 0}, {"gain", 1}, {"multiply", 1}, {"offset", 0}, {"gamma", 1}};
    for (const auto& [name, value] : gradeChannels)
        cases.push_back({"kelvo.openfx.GradePlugin", name, kOfxParamTypeRGBA, {value, value, value, value}});
    const std::pair<const char*, double> corrections[] = {
        {"Saturation", 1}, {"Contrast", 1}, {"Gamma", 1}, {"Gain", 1}, {"Offset", 0}};
    // Range and correction are joined into the parameter name, as in "shadows" + "Gain" =
    // "shadowsGain". Each range gives one group and five colours, 24 cases in all.
    for (const char* range : {"master", "shadows", "midtones", "highlights"}) {
        cases.push_back({"kelvo.openfx.ColorCorrectPlugin", range, kOfxParamTypeGroup, {}});
        for (const auto& [correction, value] : corrections)
            cases.push_back({"kelvo.openfx.ColorCorrectPlugin", range + std::string(correction), kOfxParamTypeRGB,
                             {value, value, value}});
    }
    // The unit square, going round from the origin. Both sides share these defaults, so an
    // untouched pin maps every corner to itself; from3 and to3, for instance, are both (1, 1).
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i + 1);
        for (const char* side : {"from", "to"})
            cases.push_back(
                {"kelvo.openfx.CornerPinPlugin", side + n, kOfxParamTypeDouble2D, {corners[i][0], corners[i][1]}});
        cases.push_back({"kelvo.openfx.CornerPinPlugin", "enable" + n, kOfxParamTypeBoolean, {1}});
    }
    // The tracker links these between the two transform effects by index, so both must agree.
    for (const char* id : {"kelvo.openfx.TransformPlugin", "kelvo.openfx.CornerPinPlugin"}) {
        cases.push_back({id, "invert", kOfxParamTypeBoolean, {0}});
        cases.push_back({id, "filter", kOfxParamTypeChoice, {3}, filters});
        cases.push_back({id, "clamp", kOfxParamTypeBoolean, {0}});
        cases.push_back({id, "black_outside", kOfxParamTypeBoolean, {1}});
        cases.push_back({id, "motionBlur", kOfxParamTypeDouble, {0}});
        cases.push_back({id, "shutter", kOfxParamTypeDouble, {0.5}});
        cases.push_back({id, "shutterOffset", kOfxParamTypeChoice, {1}, {"centered", "start", "end", "custom"}});
        cases.push_back({id, "shutterCustomOffset", kOfxParamTypeDouble, {0}});
    }
    // One instance per plug-in, created at its first case and reused for the rest.
    std::map<std::string, std::unique_ptr<FakePlugin>> described;
    for (const ParamCase& c : cases) {
        // Looking up a new key inserts a null pointer, and the reference lets the branch below
        // fill that entry in place.
        auto& plugin = described[c.plugin];
        if (!plugin) {
            plugin = kelvoBundle().plugin(c.plugin);
            ASSERT_EQ(plugin->createInstance(kOfxImageEffectContextGeneral), kOfxStatOK);
        }
        const FakeEffect& d = plugin->contextDescriptor();
        // Checked first because at() would throw on a missing name, without saying which plug-in
        // and parameter were meant.
        ASSERT_TRUE(d.params.count(c.name)) << c.plugin << ' ' << c.name;
        const FakeParam& p = *d.params.at(c.name);
        EXPECT_EQ(p.type, c.type) << c.name;
        EXPECT_EQ(defaultsOf(p), c.defaults) << c.plugin << ' ' << c.name;
        if (!c.options.empty()) { EXPECT_EQ(p.props.getStrings(kOfxParamPropChoiceOption), c.options) << c.name; }
    }
    // The merge shows its operator beside its name.
    const FakeParam& sublabel =
        *described["kelvo.openfx.MergePlugin"]->contextDescriptor().params.at(kOmbrixOfxParamStringSublabelName);
    EXPECT_EQ(sublabel.type, kOfxParamTypeString);
    EXPECT_EQ(sublabel.props.getString(kOfxParamPropDefault), "over");
    // The instance comes from the loop above, so the table must keep at least one merge case.
    auto& merge = *described["kelvo.openfx.MergePlugin"];
    setParam(merge, "operation", {6});
    // The sublabel is not set here: the plug-in has to update it in answer to the changed
    // operation.
    EXPECT_EQ(merge.instance().param(kOmbrixOfxParamStringSublabelName)->text, "copy");
}

}  // namespace
}  // namespace Kelvo::Test
