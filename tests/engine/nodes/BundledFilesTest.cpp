/*
 * Writes small computed pictures to files with the Write node, reads them back with the Read node
 * and compares samples, leaving the coding to the bundled file plug-ins. The expected samples come
 * from formulas in the generator effects, so no reference files are needed. In the fixture,
 * writeFile and readFile return a node that is ready for use or throw, and pixelsOf renders it.
 * Other tests follow the nodes into the project: through saving and reloading, and through the
 * frame range and format that a first reader sets.
 */
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/base/geometry/Format.h"
#include "engine/knobs/types/KnobFile.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/node/Node.h"
#include "engine/nodes/io/WriteNode.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/project/Project.h"
#include "tests/engine/nodes/FileNodesTest.h"
#include "tests/support/RenderTest.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

/// "test.Gradient": an opaque float image whose samples differ from pixel to pixel.
class GradientEffect : public TestEffect {
public:
    explicit GradientEffect(const NodePtr& node) : TestEffect(node, "Gradient", 0) {}

    // Static, so that tests can compute the sample they expect; it serves as the shader too. Red
    // follows x, green follows y and blue their product. All stay between 0 and 1, so an integer
    // format need not clip them: blue ends at 0.25 + 63 * 47 / 4096, about 0.97.
    static float valueAt(int x, int y, int channel) {
        const float pixel[] = {(x + 0.5f) / 64, (y + 0.5f) / 48, 0.25f + x * y / 4096.f, 1.f};
        return pixel[channel];
    }

    bool isGenerator() const override { return true; }
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 64, 48);
        return eStatusOK;
    }

protected:
    Shader makeShader(const RenderActionArgs&, const ImagePlaneDesc&) override { return valueAt; }
};

/// "test.Shade": an opaque grey of a tenth of the frame number.
class ShadeEffect : public TestEffect {
public:
    // The shader reads the time, so the effect must declare that its frames differ; otherwise one
    // frame's image could be taken for another's.
    explicit ShadeEffect(const NodePtr& node) : TestEffect(node, "Shade", 0) {
        preferMetadata = [](NodeMetadata& metadata) { metadata.setIsFrameVarying(true); };
    }

    bool isGenerator() const override { return true; }
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 64, 48);
        return eStatusOK;
    }

protected:
    // The shade is worked out here and captured by value, so the shader keeps no reference to the
    // arguments. Frame 6 gives 0.6; alpha stays 1.
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc&) override {
        return
            [shade = static_cast<float>(args.time / 10)](int, int, int channel) { return channel == 3 ? 1.f : shade; };
    }
};

/// The Read and Write nodes over the bundled file plug-ins.
class BundledFiles : public RenderTest {
protected:
    // The variable is set before the base set-up and removed after the base tear-down, so it
    // covers all that the base class does in between, a restart within a test included.
    void SetUp() override {
        setenv("OFX_PLUGIN_PATH", OMBRIX_BUNDLE_DIR, 1);
        RenderTest::SetUp();
        registerEffect<GradientEffect>();
        registerEffect<FrameEffect>();
        registerEffect<ShadeEffect>();
    }
    void TearDown() override {
        RenderTest::TearDown();
        unsetenv("OFX_PLUGIN_PATH");
    }

    // The same first and last frame go to the node and to the render request. Callers open the
    // file as soon as this returns, so they count on the render being complete by then.
    NodePtr writeFile(const NodePtr& source, const std::string& fileName, const char* bitDepth, int first = 1,
                      int last = 1) {
        CreateNodeArgs args(kPluginIdWrite, NodeCollectionPtr());
        const NodePtr write = app()->createWriter(fileName, args, first, last);
        if (!write || !write->connectInput(source, 0)) throw std::runtime_error("no Write node for " + fileName);
        const auto depth = write->getEffectInstance()->getKnobByNameAndType<KnobChoice>("bitDepth");
        if (depth) depth->setValueFromID(bitDepth);
        // The entry is read back because a format may not offer the depth asked for. Without this
        // check the file would be written at another depth and the test would compare the wrong
        // thing.
        if (!depth || depth->getActiveEntry().id != bitDepth)
            throw std::runtime_error(std::string("no bit depth ") + bitDepth);
        if (!app()->startWritersRenderingFromNames(false, true, {write->getScriptName()}, {{first, last}}))
            throw std::runtime_error("cannot write " + fileName);
        return write;
    }

    // A Read node can exist without a decoder inside it, so the embedded node is checked as well.
    // The file itself need not exist: one test passes a name that was never written.
    NodePtr readFile(const std::string& fileName) {
        CreateNodeArgs args(kPluginIdRead, NodeCollectionPtr());
        const NodePtr read = app()->createReader(fileName, args);
        if (!read || !read->getEffectInstance()->getEmbeddedNode()) throw std::runtime_error("cannot read " + fileName);
        return read;
    }

    // The default time, 1, matches the single frame that writeFile renders by default. The image
    // can be null, which callers assert before they sample it.
    static ImagePtr pixelsOf(const NodePtr& node, double time = 1) {
        return renderFrame(*node->getEffectInstance(), Frame({0, 0, 64, 48}, 0, time)).image();
    }

    // GoogleTest builds a new fixture for each test, so tests can reuse names such as gradient.exr
    // without meeting each other's files.
    TempDir folder;
};

// Samples are compared with != and no tolerance: 32-bit floats go in and out, so any rounding or
// colour conversion on the way would show.
TEST_F(BundledFiles, AFloatImageComesBackFromAnExrBitForBit) {
    const std::string file = folder.file("gradient.exr");
    writeFile(createNode("test.Gradient"), file, "32f");
    const NodePtr read = readFile(file);
    EXPECT_EQ(read->getEffectInstance()->getEmbeddedNode()->getPluginID(), kPluginIdOfxReadOIIO);

    const ImagePtr image = pixelsOf(read);
    ASSERT_TRUE(image);
    // The image may be larger than the area asked for, but it must cover it before single samples
    // are read.
    ASSERT_TRUE(image->getBounds().contains(RectI(0, 0, 64, 48))) << image->getBounds();
    // Counting gives one failure with a total instead of up to 12288 messages, one for each of 64
    // * 48 * 4 samples.
    int differences = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            for (int c = 0; c < 4; ++c) differences += sampleAt(image, x, y, c) != GradientEffect::valueAt(x, y, c);
        }
    }
    EXPECT_EQ(differences, 0);
}

// The first file is already rounded to eight bits, so it is not compared with the gradient. What
// must hold is that a second trip through reading and writing changes nothing more.
TEST_F(BundledFiles, AnOpaquePngReadAndWrittenKeepsItsCodes) {
    const std::string first = folder.file("first.png"), second = folder.file("second.png");
    writeFile(createNode("test.Gradient"), first, "8u");
    const NodePtr read = readFile(first);
    writeFile(read, second, "8u");

    const ImagePtr a = pixelsOf(read), b = pixelsOf(readFile(second));
    ASSERT_TRUE(a && b);
    int differences = 0;
    std::set<float> reds;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            for (int c = 0; c < 4; ++c) differences += sampleAt(a, x, y, c) != sampleAt(b, x, y, c);
            // The gradient has 64 reds, one for each column. Asking for more than 50 after
            // rounding rules out two flat or empty images that agree with each other.
            reds.insert(sampleAt(a, x, y, 0));
        }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(reds.size(), 50u) << "the codes differ from pixel to pixel";
    EXPECT_FLOAT_EQ(sampleAt(a, 5, 5, 3), 1.f);
}

// The # in the name is replaced by the frame number, so this writes three files. Each holds its
// own frame number as its sample, which a float keeps exactly. Reading 5 before 3 shows that a
// frame does not depend on the one read before it.
TEST_F(BundledFiles, TheFramesOfASequenceAreReadInAnyOrder) {
    writeFile(createNode("test.Frame"), folder.file("seq.#.exr"), "32f", 3, 5);
    const NodePtr read = readFile(folder.file("seq.#.exr"));
    const auto range = read->getEffectInstance()->getKnobByNameAndType<KnobIntBase>("originalFrameRange");
    EXPECT_EQ(std::make_pair(range->getValue(0), range->getValue(1)), std::make_pair(3, 5));
    for (const int frame : {5, 3, 4}) EXPECT_EQ(sampleAt(pixelsOf(read, frame), 1, 1, 0), frame) << frame;
}

// The Read node the user made, not its decoder, is the one whose creation an undo takes back with the range it set.
TEST_F(BundledFiles, ASequenceReadIntoAnUnchangedFrameRangeReplacesItUntilTheReadersCreationIsUndone) {
    writeFile(createNode("test.Frame"), folder.file("seq.#.exr"), "32f", 3, 5);
    const auto range = [&] {
        double first = 0;
        double last = 0;
        project()->getFrameRange(&first, &last);
        return std::make_pair(first, last);
    };
    const auto initial = range();
    // Were the project's range 3 to 5 from the start, the checks below would pass without the
    // reader having done anything.
    ASSERT_NE(initial, std::make_pair(3., 5.));
    const NodePtr read = readFile(folder.file("seq.#.exr"));
    EXPECT_EQ(range(), std::make_pair(3., 5.));

    // The embedded decoder is not the node that made the choice, so naming it withdraws nothing.
    EXPECT_FALSE(project()->withdrawReaderRangeChoice({read->getEffectInstance()->getEmbeddedNode()}));
    // Withdrawing puts the earlier range back and hands over the reader's choice. The undo must
    // keep it, because restoring it is how a redo gets 3 to 5 again.
    const auto choice = project()->withdrawReaderRangeChoice({read});
    ASSERT_TRUE(choice);
    EXPECT_EQ(range(), initial);
    project()->restoreReaderRangeChoice(*choice);
    EXPECT_EQ(range(), std::make_pair(3., 5.));
}

TEST_F(BundledFiles, ThePlugInsParametersSurroundTheNodesOwnOnTheirPage) {
    const std::string file = folder.file("gradient.exr");
    const NodePtr write = writeFile(createNode("test.Gradient"), file, "32f");
    const NodePtr read = readFile(file);
    // Gives the names that come after the anchor on the page, in page order. A missing anchor
    // gives an empty list, which then fails the superset checks instead of passing unnoticed.
    const auto following = [](const NodePtr& node, const std::string& anchor) {
        std::vector<std::string> names;
        const auto page = node->getEffectInstance()->getKnobByNameAndType<KnobPage>("Controls");
        for (const KnobIPtr& knob : page->getChildren()) names.push_back(knob->getName());
        const auto found = std::find(names.begin(), names.end(), anchor);
        return found == names.end() ? std::vector<std::string>() : std::vector<std::string>(found + 1, names.end());
    };
    // A superset check leaves the order free and allows further parameters of the plug-in, so only
    // being placed after the anchor counts.
    EXPECT_THAT(following(read, "customFps"),
                testing::IsSupersetOf({"fileInfo", "decodingPluginChoice", "decoderOptionsSeparator"}));
    EXPECT_THAT(following(write, "lastFrame"),
                testing::IsSupersetOf({"frameIncr", "readBack", "encodingPluginChoice", "encoderOptionsSeparator"}));
    EXPECT_EQ(following(write, "lastFrame").back(), "startRender");

    // The reader shows its metadata through the Read node's own button.
    EXPECT_TRUE(read->getEffectInstance()->getKnobByName("showMetadata")->getIsSecret());
    EXPECT_FALSE(read->getEffectInstance()->getKnobByName("fileInfo")->getIsSecret());
}

// Two routes to the same state: one node gets its file name at creation, the other first stands
// empty and then gets it by a user's edit. The lists are compared whole, so the order of the
// parameters counts too.
TEST_F(BundledFiles, AWriteNodeGivenItsFileLateLaysOutItsPageAsOneCreatedWithIt) {
    const auto pageOf = [](const NodePtr& node) {
        std::vector<std::string> names;
        const auto page = node->getEffectInstance()->getKnobByNameAndType<KnobPage>("Controls");
        for (const KnobIPtr& knob : page->getChildren()) names.push_back(knob->getName());
        return names;
    };
    CreateNodeArgs named(kPluginIdWrite, NodeCollectionPtr());
    const NodePtr early = app()->createWriter(folder.file("a.####.exr"), named);
    CreateNodeArgs unnamed(kPluginIdWrite, NodeCollectionPtr());
    const NodePtr late = app()->createNode(unnamed);
    ASSERT_TRUE(early && late);
    late->getEffectInstance()->getKnobByNameAndType<KnobStringBase>("filename")->setValue(
        folder.file("b.####.exr"), ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
    // The late node must have its encoder by now, or the comparison would be with the page of an
    // empty node.
    ASSERT_TRUE(late->getEffectInstance()->getEmbeddedNode());
    EXPECT_EQ(pageOf(late), pageOf(early));
}

// Six frames with greys from 0.1 to 0.6 make each frame recognisable by its level alone, even
// after lossy compression.
TEST_F(BundledFiles, AMovieIsWrittenAndReadBackFrameByFrameInAnyOrder) {
    for (const char* name : {"clip.mov", "clip.mp4"}) {
        const std::string movie = folder.file(name);
        CreateNodeArgs args(kPluginIdWrite, NodeCollectionPtr());
        const NodePtr write = app()->createWriter(movie, args, 1, 6);
        ASSERT_TRUE(write && write->connectInput(createNode("test.Shade"), 0));
        EXPECT_TRUE(write->getEffectInstance()->isVideoWriter()) << name;
        ASSERT_TRUE(app()->startWritersRenderingFromNames(false, true, {write->getScriptName()}, {{1, 6}})) << name;

        // An image reader gives way to the movie reader.
        const NodePtr read = readFile(folder.file("none.exr"));
        // No file none.exr was written; the name only serves to get an image reader in place
        // first. Setting the movie's name must then swap the embedded plug-in within the same Read
        // node.
        read->getEffectInstance()->getKnobByNameAndType<KnobStringBase>("filename")->setValue(movie);
        ASSERT_TRUE(read->getEffectInstance()->getEmbeddedNode()) << name;
        EXPECT_EQ(read->getEffectInstance()->getEmbeddedNode()->getPluginID(), kPluginIdOfxReadFFmpeg);
        EXPECT_TRUE(read->getEffectInstance()->isVideoReader());
        double first = 0, last = 0;
        read->getEffectInstance()->getFrameRange(&first, &last);
        EXPECT_EQ(std::make_pair(first, last), std::make_pair(1., 6.)) << name;
        // The order jumps back and forth, so the reader has to seek both ways. Neighbouring frames
        // differ by 0.1, so a tolerance of 0.02 forgives compression but not a frame that is off
        // by one.
        for (const int frame : {4, 1, 6, 2, 5, 3}) {
            const ImagePtr image = pixelsOf(read, frame);
            ASSERT_TRUE(image) << name << " " << frame;
            EXPECT_NEAR(sampleAt(image, 20, 20, 1), frame / 10., 0.02) << name << " " << frame;
        }
        // A range left open from the lowest frame number on, as the host gives a movie whose frames only the
        // reader knows, still counts the movie's frames from 1.
        const auto range = read->getEffectInstance()->getKnobByNameAndType<KnobInt>("originalFrameRange");
        ASSERT_TRUE(range) << name;
        range->setValues(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), ViewSpec::all(),
                         eValueChangedReasonOmbrixInternalEdited);
        // Frame 4 must still give 0.4 and frame 1 give 0.1. Counting from the start of the open
        // range would land elsewhere.
        for (const int frame : {4, 1}) {
            const ImagePtr image = pixelsOf(read, frame);
            ASSERT_TRUE(image) << name << " " << frame;
            EXPECT_NEAR(sampleAt(image, 20, 20, 1), frame / 10., 0.02) << name << " " << frame << ", open range";
        }
    }
}

TEST_F(BundledFiles, AWriteNodeReadsBackWhatItWroteInTheSpaceItWroteIn) {
    const std::string file = folder.file("back.png");
    const NodePtr write = writeFile(createNode("test.Gradient"), file, "8u");
    // Turning this on is what makes the Write node create its reader, so the reader can be fetched
    // only afterwards.
    write->getEffectInstance()->getKnobByNameAndType<KnobBool>("readBack")->setValue(true);
    const NodePtr reader = effectOf<WriteNode>(write)->getReadBackReader();
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->getEffectInstance()->getEmbeddedNode());
    EXPECT_EQ(reader->getEffectInstance()->getEmbeddedNode()->getPluginID(), kPluginIdOfxReadOIIO);

    const auto written = write->getEffectInstance()->getKnobByNameAndType<KnobStringBase>("ocioOutputSpace");
    const auto read = reader->getEffectInstance()->getKnobByNameAndType<KnobStringBase>("ocioInputSpace");
    ASSERT_TRUE(written && read);
    EXPECT_EQ(read->getValue(), written->getValue());
    // The reader's space must follow the writer's at once, with no new render and no change of
    // file.
    written->setValue("Rec709");
    EXPECT_EQ(read->getValue(), "Rec709");
    // The file was encoded before these changes. The space returns to sRGB before pixels are
    // compared, since Rec709 would decode the same codes by another curve.
    written->setValue("sRGB");

    // The image is taken through a Dot below the Write node, so it shows what the node passes
    // downstream. The red expected there is 32.5 / 64, about 0.508.
    const NodePtr downstream = createNode(kPluginIdDot);
    ASSERT_TRUE(downstream->connectInput(write, 0));
    const ImagePtr image = pixelsOf(downstream);
    ASSERT_TRUE(image);
    // Eight bits hold the gradient to within half a code, after the curve.
    EXPECT_NEAR(sampleAt(image, 32, 24, 0), GradientEffect::valueAt(32, 24, 0), 0.01);
    EXPECT_FLOAT_EQ(sampleAt(image, 32, 24, 3), 1.f);
}

TEST_F(BundledFiles, AWriteNodeShownInAViewerShowsItsInputAndWritesNothing) {
    const std::string image = folder.file("shown.#.png");
    const NodePtr write = writeFile(createNode("test.Gradient"), image, "8u", 1, 1);
    // Maps each file name to its contents, so a file rewritten under the same name shows up as
    // well as a new one. The reading function is named in full because the fixture's own readFile
    // would hide it.
    const auto filesInFolder = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            files[entry.path().filename().string()] = Ombrix::Test::readFile(entry.path().string());
        return files;
    };
    const auto written = filesInFolder();
    ASSERT_EQ(written.size(), 1u);

    CreateNodeArgs args(kPluginIdWrite, NodeCollectionPtr());
    const NodePtr movie = app()->createWriter(folder.file("shown.mov"), args, 1, 6);
    ASSERT_TRUE(movie);
    for (const NodePtr& node : {write, movie}) {
        // The new input tells the two possible sources apart: it gives the frame number, so 1 at
        // frame 1, while the file already written holds about 0.02 in red at that pixel.
        ASSERT_TRUE(node->replaceInput(createNode("test.Frame"), 0));
        // The Dot stands where a viewer would, downstream of the Write node.
        const NodePtr viewed = createNode(kPluginIdDot);
        ASSERT_TRUE(viewed->connectInput(node, 0));
        // The frame already written and one never written, as the viewer's current frame and while it plays.
        for (const bool playing : {false, true}) {
            for (const int time : {1, 2}) {
                Frame frame({0, 0, 4, 4}, 0, time);
                // The two flags take opposite values: a single frame looked at by the user, or one
                // of a run during playback. Neither kind of render may write.
                frame.isUserInteraction = !playing;
                frame.isSequential = playing;
                const Rendered shown = renderFrame(*viewed->getEffectInstance(), frame);
                const std::string what = node->getScriptName() + (playing ? " playing " : " at ") + std::to_string(time);
                ASSERT_EQ(shown.result, eRenderRoIResultOk) << what;
                ASSERT_TRUE(shown.image()) << what;
                EXPECT_FLOAT_EQ(sampleAt(shown.image(), 1, 1, 0), time) << what;
            }
        }
    }
    EXPECT_EQ(filesInFolder(), written) << "a viewer render leaves the files alone";

    // A render of the frame range still writes over the earlier frame.
    ASSERT_TRUE(app()->startWritersRenderingFromNames(false, true, {write->getScriptName()}, {{1, 1}}));
    // The input was replaced above, so frame 1 now has other pixels and rewriting it must change
    // the contents, though the file name stays the same.
    EXPECT_NE(filesInFolder(), written);
}

// Changing the file name from images to a movie swaps the embedded writer. The range belongs to
// the user's settings and must pass from the old writer to the new one.
TEST_F(BundledFiles, AWriteNodeKeepsItsManualRangeWhenItsFileBecomesAMovie) {
    CreateNodeArgs args(kPluginIdWrite, NodeCollectionPtr());
    const NodePtr write = app()->createWriter(folder.file("shade.#.exr"), args, 2, 4);
    ASSERT_TRUE(write && write->connectInput(createNode("test.Shade"), 0));
    const std::string movie = folder.file("shade.mov");
    write->getEffectInstance()->getKnobByNameAndType<KnobStringBase>("filename")->setValue(movie);
    EXPECT_TRUE(write->getEffectInstance()->isVideoWriter());
    const auto knob = [&](const char* name) {
        return write->getEffectInstance()->getKnobByNameAndType<KnobIntBase>(name)->getValue();
    };
    // This 2 is the menu entry for the manual range, not a frame number; the frames follow in the
    // next two checks.
    EXPECT_EQ(knob("frameRange"), 2);
    EXPECT_EQ(knob("firstFrame"), 2);
    EXPECT_EQ(knob("lastFrame"), 4);
    // The movie writer starts from its own colour space, not from the one that the image writer chose.
    EXPECT_EQ(write->getEffectInstance()->getKnobByNameAndType<KnobStringBase>("ocioOutputSpace")->getValue(), "");
    // No range is given here, so the render has to take frames 2 to 4 from the node itself.
    ASSERT_TRUE(app()->startWritersRenderingFromNames(false, true, {write->getScriptName()}, {}));

    const NodePtr read = readFile(movie);
    double first = 0, last = 0;
    read->getEffectInstance()->getFrameRange(&first, &last);
    EXPECT_EQ(last - first, 2) << "three frames";
    // The movie numbers its own frames, so the sample is taken at the reader's first frame and not
    // at 2. A shade of 0.2 shows that it was rendered from frame 2.
    EXPECT_NEAR(sampleAt(pixelsOf(read, first), 8, 8, 0), 0.2, 0.02) << "the movie starts at frame 2";
}

TEST_F(BundledFiles, AProjectReopensItsReadAndWriteNodesWithTheirPlugInsAndValues) {
    const std::string file = folder.file("gradient.exr");
    writeFile(createNode("test.Gradient"), file, "32f");
    const NodePtr read = readFile(file);
    CreateNodeArgs args(kPluginIdWrite, NodeCollectionPtr());
    const NodePtr write = app()->createWriter(folder.file("copy.#.exr"), args, 4, 9);
    ASSERT_TRUE(write && write->connectInput(read, 0));
    // Set on the second writer only, so after reloading the value can come only from the project
    // file.
    write->getEffectInstance()->getKnobByNameAndType<KnobChoice>("bitDepth")->setValueFromID("16f");
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "a.oxp"));

    // The restart leaves the saved file as the only source. From here on the nodes are looked up
    // by name in the loaded project, not through the earlier pointers.
    restart({"--no-settings"});
    ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "a.oxp"));
    const NodePtr loadedRead = project()->getNodeByFullySpecifiedName("Read1");
    // The first Write node is the one that writeFile made, so the one with the range 4 to 9 is the
    // second.
    const NodePtr loadedWrite = project()->getNodeByFullySpecifiedName("Write2");
    ASSERT_TRUE(loadedRead && loadedWrite);
    ASSERT_TRUE(loadedRead->getEffectInstance()->getEmbeddedNode());
    ASSERT_TRUE(loadedWrite->getEffectInstance()->getEmbeddedNode());
    EXPECT_EQ(loadedWrite->getEffectInstance()->getEmbeddedNode()->getPluginID(), kPluginIdOfxWriteOIIO);
    const auto knob = [&](const char* name) {
        return loadedWrite->getEffectInstance()->getKnobByNameAndType<KnobIntBase>(name);
    };
    EXPECT_EQ(knob("frameRange")->getValue(), 2);
    EXPECT_EQ(knob("firstFrame")->getValue(), 4);
    EXPECT_EQ(knob("lastFrame")->getValue(), 9);
    EXPECT_EQ(loadedWrite->getEffectInstance()->getKnobByNameAndType<KnobChoice>("bitDepth")->getActiveEntry().id,
              "16f");
    // The connection must lead to the Read node itself, not to the decoder embedded in it.
    EXPECT_EQ(loadedWrite->getRealInput(0), loadedRead);
    // Rendering the reloaded reader shows that it found its file again: green at row 20 is 20.5 /
    // 48, about 0.427.
    EXPECT_FLOAT_EQ(sampleAt(pixelsOf(loadedRead), 10, 20, 1), GradientEffect::valueAt(10, 20, 1));
}

// "First Frame" and "Last Frame" mean something with the manual range only, and show with it alone: from the node's
// creation, after a reopening, and whoever changes the range.
TEST_F(BundledFiles, AWriteNodeShowsItsFirstAndLastFrameWithTheManualRangeOnly) {
    // Both rows must agree, so the answer for the first one stands for the pair. A node where they
    // differ fails here under its own name.
    const auto rowsShown = [](const NodePtr& write) {
        const EffectInstancePtr effect = write->getEffectInstance();
        const bool first = !effect->getKnobByName("firstFrame")->getIsSecret();
        EXPECT_EQ(first, !effect->getKnobByName("lastFrame")->getIsSecret()) << write->getScriptName();
        return first;
    };
    const auto range = [](const NodePtr& write) {
        return write->getEffectInstance()->getKnobByNameAndType<KnobIntBase>("frameRange");
    };
    CreateNodeArgs inputArgs(kPluginIdWrite, NodeCollectionPtr()), manualArgs(kPluginIdWrite, NodeCollectionPtr()),
        noFileArgs(kPluginIdWrite, NodeCollectionPtr());
    const NodePtr input = app()->createWriter(folder.file("input.#.exr"), inputArgs);
    const NodePtr manual = app()->createWriter(folder.file("manual.#.exr"), manualArgs, 3, 5);
    const NodePtr noFile = app()->createNode(noFileArgs);
    ASSERT_TRUE(input && manual && noFile);
    // A writer made without frames starts on entry 0, and one made with frames on entry 2, the
    // manual range. The rows have to match from creation, before any change could refresh them.
    ASSERT_EQ(range(input)->getValue(), 0);
    ASSERT_EQ(range(manual)->getValue(), 2);
    EXPECT_FALSE(rowsShown(input));
    EXPECT_TRUE(rowsShown(manual));
    EXPECT_FALSE(rowsShown(noFile));

    // A script's change counts as much as the user's.
    range(input)->setValue(2);
    EXPECT_TRUE(rowsShown(input));
    // Entry 1 is not the manual range either, so leaving 2 must hide the rows again.
    range(input)->setValue(1, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
    EXPECT_FALSE(rowsShown(input));
    // A range chosen before the file is the writer's from its start.
    range(noFile)->setValue(2, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
    noFile->getEffectInstance()->getKnobByNameAndType<KnobStringBase>("filename")->setValue(
        folder.file("late.#.exr"), ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
    ASSERT_TRUE(noFile->getEffectInstance()->getEmbeddedNode());
    // The range was chosen while there was no encoder. The one made for the new file must come up
    // with the rows already shown.
    EXPECT_TRUE(rowsShown(noFile));

    // Projects of older versions kept the rows shown whatever the range.
    for (const char* row : {"firstFrame", "lastFrame"}) input->getEffectInstance()->getKnobByName(row)->setSecret(false);
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "rows.oxp"));
    restart({"--no-settings"});
    ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "rows.oxp"));
    // The ranges at saving decide: the first node was left on entry 1, so its rows must be hidden
    // again although they were saved as shown. The other two were on entry 2.
    const std::pair<std::string, bool> reopened[] = {
        {input->getScriptName(), false}, {manual->getScriptName(), true}, {noFile->getScriptName(), true}};
    for (const auto& [name, shown] : reopened) {
        const NodePtr write = project()->getNodeByFullySpecifiedName(name);
        ASSERT_TRUE(write) << name;
        EXPECT_EQ(rowsShown(write), shown) << name;
    }
}

// A script that builds a graph and renders it must get every frame in one format: the project takes the format of
// the first file read when the reader is given it, before any render can start with the former format.
TEST_F(BundledFiles, TheProjectTakesTheFormatOfTheFirstFileReadBeforeAnyRender) {
    const std::string file = folder.file("gradient.exr");
    // The gradient file is written while the project has a format of 64 by 48, the one its readers
    // are expected to bring back after a restart.
    project()->setProjectDefaultFormat(Format(0, 0, 64, 48));
    writeFile(createNode("test.Gradient"), file, "32f");
    // Two ways to a reader: a Read node that gets its file at creation, and the decoder plug-in
    // used by itself, which gets its file name afterwards. Both must set the format.
    const std::function<NodePtr()> makers[] = {
        [&] { return readFile(file); },
        [&] {
            const NodePtr read = createNode(kPluginIdOfxReadOIIO);
            read->getEffectInstance()->getKnobByNameAndType<KnobFile>("filename")->setValue(file);
            return read;
        },
    };
    for (const auto& make : makers) {
        // Each maker needs a fresh application. The first reader uses up the automatic choice, so
        // the second maker would otherwise find it switched off and the format already set.
        restart({"--no-settings"});
        project()->setAutoSetProjectFormatEnabled(true);
        Format format;
        project()->getProjectDefaultFormat(&format);
        // The default format must differ from the file's, or the check after the reader is made
        // would prove nothing.
        ASSERT_NE(format, Format(0, 0, 64, 48));

        const Format initial = format;
        const NodePtr reader = make();
        ASSERT_TRUE(reader);
        project()->getProjectDefaultFormat(&format);
        EXPECT_EQ(format, Format(0, 0, 64, 48));
        EXPECT_FALSE(project()->isAutoSetProjectFormatEnabled()) << "a second reader leaves the format alone";

        // The node the user made is the one whose creation an undo takes back, with the format it chose.
        const auto choice = project()->withdrawReaderFormatChoice({reader});
        ASSERT_TRUE(choice);
        project()->getProjectDefaultFormat(&format);
        EXPECT_EQ(format, initial);
        // Undoing gives back the automatic choice along with the format, so the next reader can
        // set it again.
        EXPECT_TRUE(project()->isAutoSetProjectFormatEnabled());
        // The kept choice puts the file's format back, as a redo of the creation would.
        project()->restoreReaderFormatChoice(*choice);
        project()->getProjectDefaultFormat(&format);
        EXPECT_EQ(format, Format(0, 0, 64, 48));
    }
}

}  // namespace
}  // namespace Ombrix::Test
