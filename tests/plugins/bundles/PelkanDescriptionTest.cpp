/*
 * Pins down what the bundle shows to a host: which plug-ins it holds, what each one describes, and
 * how instances answer before a file or source is set. One table of plug-ins drives the first two
 * tests, and its flag for readers selects the clips and parameters to expect. Descriptions are
 * read after load, describe and describeInContext, in that order, and before the final unload. The
 * remaining tests create instances and look at their replies, messages and parameter values.
 */
#include <gtest/gtest.h>

#include "tests/plugins/bundles/PelkanSupport.h"

namespace Ombrix::Test {
namespace {

// The tables of these are a minimum: a plug-in may define further parameters, but each one listed
// must exist with this type and be on the "Controls" page.
struct Param {
    const char* name;
    const char* type;
};

// The parameters that the Read and Write nodes and the precomp node find by name.
const Param kReaderParams[] = {
    {"filename", kOfxParamTypeString},         {"originalFrameRange", kOfxParamTypeInteger2D},
    {"firstFrame", kOfxParamTypeInteger},      {"lastFrame", kOfxParamTypeInteger},
    {"onMissingFrame", kOfxParamTypeChoice},   {"timeOffset", kOfxParamTypeInteger},
    {"startingTime", kOfxParamTypeInteger},    {"frameRate", kOfxParamTypeDouble},
    {"customFps", kOfxParamTypeBoolean},       {"availableViews", kOfxParamTypeString},
    {"showMetadata", kOfxParamTypePushButton}, {"ParamExistingInstance", kOfxParamTypeBoolean},
    {"ocioInputSpace", kOfxParamTypeString}};
const Param kWriterParams[] = {{"filename", kOfxParamTypeString},       {"frameRange", kOfxParamTypeChoice},
                               {"firstFrame", kOfxParamTypeInteger},    {"lastFrame", kOfxParamTypeInteger},
                               {"frameIncr", kOfxParamTypeInteger},     {"viewsSelector", kOfxParamTypeChoice},
                               {"ocioOutputSpace", kOfxParamTypeString}};

// The context is the plug-in's own one, reader or writer. The extensions are compared as a whole
// list, so their order counts as well.
struct Plugin {
    const char* id;
    const char* context;
    bool reader;
    std::vector<std::string> extensions;
};

// The order is part of the check: the bundle must report exactly these identifiers in this
// sequence, so a plug-in added to the bundle needs its row at the matching place.
const Plugin kPlugins[] = {
    {"velkafx.openfx.ReadOIIO",
     kOfxImageEffectContextReader,
     true,
     {"exr", "png", "jpg", "jpeg", "tif", "tiff", "dpx", "pfm"}},
    {"velkafx.openfx.WriteOIIO",
     kOfxImageEffectContextWriter,
     false,
     {"exr", "png", "jpg", "jpeg", "tif", "tiff", "dpx", "pfm"}},
    {"velkafx.openfx.ReadFFmpeg", kOfxImageEffectContextReader, true, {"mov", "mp4"}},
    {"velkafx.openfx.WriteFFmpeg", kOfxImageEffectContextWriter, false, {"mov", "mp4"}},
};

TEST(PelkanBundle, HoldsTheFourFilePlugins) {
    std::vector<std::string> ids;
    for (const Plugin& p : kPlugins) ids.push_back(p.id);
    EXPECT_EQ(pelkanBundle().identifiers(), ids);
    // Going by index reaches the plug-in's own entry, with its API name and version, whereas the
    // other tests look plug-ins up by identifier.
    for (int i = 0; i < pelkanBundle().count(); ++i) {
        EXPECT_STREQ(pelkanBundle().plugin(i)->pluginApi, kOfxImageEffectPluginApi);
        EXPECT_EQ(pelkanBundle().plugin(i)->apiVersion, 1);
    }
}

TEST(PelkanBundle, EachPluginDescribesTheClipsParametersAndPropertiesTheHostLooksFor) {
    for (const Plugin& p : kPlugins) {
        SCOPED_TRACE(p.id);
        auto plugin = pelkanBundle().plugin(p.id);
        ASSERT_TRUE(plugin);
        // Twice, as the host loads a plug-in once to list it and again to use it.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(plugin->load(), kOfxStatOK);
            ASSERT_EQ(plugin->describe(), kOfxStatOK);
            ASSERT_EQ(plugin->describeInContext(p.context), kOfxStatOK);
            // Only the first round unloads here. The second stays loaded so that the descriptors
            // can be read below, and the unload at the end of the outer loop balances it.
            if (round == 0) {
                ASSERT_EQ(plugin->unload(), kOfxStatOK);
            }
        }
        const FakePropertySet& desc = plugin->descriptor().props;
        // Both contexts are expected in this order, the plug-in's own before the general one.
        EXPECT_EQ(desc.getStrings(kOfxImageEffectPropSupportedContexts),
                  (std::vector<std::string>{p.context, kOfxImageEffectContextGeneral}));
        EXPECT_EQ(desc.getStrings(kTuttleOfxImageEffectPropSupportedExtensions), p.extensions);
        EXPECT_GT(desc.getDouble(kTuttleOfxImageEffectPropEvaluation), -1);
        EXPECT_EQ(desc.getString(kOfxImageEffectPluginRenderThreadSafety), kOfxImageEffectRenderFullySafe);
        // Float must be the only depth offered; a further depth in the list would fail the
        // comparison.
        EXPECT_EQ(desc.getStrings(kOfxImageEffectPropSupportedPixelDepths),
                  std::vector<std::string>{kOfxBitDepthFloat});
        EXPECT_EQ(desc.getInt(kOfxImageEffectPropSupportsMultiResolution), 0);

        FakeEffect& ctx = plugin->contextDescriptor();
        ASSERT_TRUE(ctx.clip(kOfxImageEffectOutputClipName));
        // A reader needs an optional "Sync" clip and a channel selector of none; a writer needs
        // the standard source clip. Both must have the output clip checked above.
        if (p.reader) {
            ASSERT_TRUE(ctx.clip("Sync"));
            EXPECT_EQ(ctx.clip("Sync")->props.getInt(kOfxImageClipPropOptional), 1);
            EXPECT_EQ(desc.getString(kOmbrixOfxImageEffectPropChannelSelector), kOfxImageComponentNone);
        } else {
            EXPECT_TRUE(ctx.clip(kOfxImageEffectSimpleSourceClipName));
        }
        ASSERT_TRUE(ctx.param("Controls"));
        const auto children = ctx.param("Controls")->props.getStrings(kOfxParamPropPageChild);
        // The tables hold 13 and 7 entries and so differ in type. Copying either into a vector
        // gives both branches one type that keeps its length for the loop.
        for (const Param& param : p.reader ? std::vector<Param>(std::begin(kReaderParams), std::end(kReaderParams))
                                           : std::vector<Param>(std::begin(kWriterParams), std::end(kWriterParams))) {
            FakeParam* found = ctx.param(param.name);
            ASSERT_TRUE(found) << param.name;
            EXPECT_EQ(found->type, param.type) << param.name;
            // Being defined is not enough: the name must also be among the children of the page.
            EXPECT_NE(std::find(children.begin(), children.end(), param.name), children.end()) << param.name;
        }
        ASSERT_EQ(plugin->unload(), kOfxStatOK);
    }
}

// A writer with neither a source nor a filename must leave the region and the time range to the
// host by replying with the default, and must post no message.
TEST(PelkanBundle, AWriterWithNothingConnectedAnswersQuietly) {
    for (const char* id : {"velkafx.openfx.WriteOIIO", "velkafx.openfx.WriteFFmpeg"}) {
        auto writer = pelkanBundle().plugin(id);
        ASSERT_EQ(writer->createInstance(kOfxImageEffectContextWriter), kOfxStatOK);
        OfxRectD rod;
        for (double scale : {1.0, 0.5}) EXPECT_EQ(writer->regionOfDefinition(1, scale, rod), kOfxStatReplyDefault);
        FakePropertySet rois;
        EXPECT_EQ(writer->regionsOfInterest(1, {0, 0, 10, 10}, rois), kOfxStatOK);
        // The regions of interest call succeeds but must add no entry for the unconnected source,
        // whose key is the prefix followed by the clip name.
        EXPECT_FALSE(rois.has(std::string(kOfxImageClipPropRoIPrefix) + kOfxImageEffectSimpleSourceClipName)) << id;
        OfxRangeD range;
        EXPECT_EQ(writer->timeDomain(range), kOfxStatReplyDefault);
        EXPECT_TRUE(writer->instance().messages.empty()) << id;
    }
}

// Without a filename, questions about region and clip preferences get the default reply at full
// and half scale alike; only rendering counts as an error.
TEST(PelkanBundle, AReaderWithoutAFileAnswersQuietly) {
    auto reader = pelkanBundle().plugin("velkafx.openfx.ReadOIIO");
    ASSERT_EQ(reader->createInstance(kOfxImageEffectContextReader), kOfxStatOK);
    OfxRectD rod;
    for (double scale : {1.0, 0.5}) EXPECT_EQ(reader->regionOfDefinition(1, scale, rod), kOfxStatReplyDefault);
    FakePropertySet prefs;
    EXPECT_EQ(reader->clipPreferences(prefs), kOfxStatReplyDefault);
    // This has to come before the render below, which is expected to leave a message.
    EXPECT_TRUE(reader->instance().messages.empty());
    // Rendering it is an error, with a message.
    EXPECT_NE(reader->render(1, {0, 0, 4, 4}), kOfxStatOK);
    EXPECT_FALSE(firstError(*reader).empty());
}

// A choice's value is the index of its option, so the order matters as much as the names. Putting
// a new option first in "frameRange" would turn a stored 0 from "input" into something else; the
// whole list is compared to catch that.
TEST(PelkanBundle, ChoicesHaveTheirOptionsInTheOrderStoredFilesUse) {
    struct Case {
        const char* plugin;
        const char* param;
        std::vector<std::string> options;
        // Counted from 0: index 3 of "onMissingFrame" is "error", and index 0 of "bitDepth" is
        // "auto".
        int defaultIndex;
    } cases[] = {
        {"velkafx.openfx.ReadOIIO", "onMissingFrame", {"previous", "next", "nearest", "error", "black"}, 3},
        {"velkafx.openfx.WriteOIIO", "frameRange", {"input", "project", "manual"}, 0},
        {"velkafx.openfx.WriteOIIO", "bitDepth", {"auto", "8u", "16u", "16f", "32f"}, 0},
    };
    for (const Case& c : cases) {
        auto plugin = pelkanBundle().plugin(c.plugin);
        // The context follows from the identifier: one containing "Read" is created as a reader,
        // any other as a writer. A new case must fit that pattern.
        ASSERT_EQ(plugin->createInstance(std::string(c.plugin).find("Read") != std::string::npos
                                             ? kOfxImageEffectContextReader
                                             : kOfxImageEffectContextWriter),
                  kOfxStatOK);
        FakeParam* p = plugin->instance().param(c.param);
        ASSERT_TRUE(p) << c.param;
        EXPECT_EQ(p->props.getStrings(kOfxParamPropChoiceOption), c.options) << c.param;
        // A new instance, with nothing set, must hold exactly one value, the default index, which
        // the fake parameter keeps as a double.
        EXPECT_EQ(p->values, std::vector<double>{double(c.defaultIndex)}) << c.param;
    }
}

}  // namespace
}  // namespace Ombrix::Test
