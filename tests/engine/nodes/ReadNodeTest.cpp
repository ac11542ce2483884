/*
 * Checks how a Read node picks the plug-in that decodes its file and what happens to its
 * parameters when that choice changes. A typical test writes small number files, creates a node
 * and edits its file name or decoder menu; then it looks at the embedded reader's identifier, at
 * the parameters seen on the Read node and at pixels or messages. Values that differ from the
 * defaults, such as 7 against 5, tell a kept parameter from a new one. Further cases cover
 * scripts, clones, saved projects and a swap during a render, and the last two tests need no
 * application.
 */
#include "engine/nodes/io/ReadNode.h"

#include <chrono>
#include <thread>

#include "engine/output/OutputEffectInstance.h"
#include "engine/python/Variables.h"

#include "tests/engine/nodes/FileNodesTest.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using PNGReader = FakeReader<kFakeReadPNG>;
using MovieReader = FakeReader<kFakeReadFFmpeg>;

class ReadNodes : public FileNodesTest {
protected:
    // Entry 0 is "Default" and the readers follow, so an entry's position here is the value to
    // give the menu.
    std::vector<std::string> decoders(const NodePtr& read) const {
        std::vector<std::string> ids;
        for (const ChoiceOption& option : param<KnobChoice>(read, "decodingPluginChoice")->getEntries_mt_safe())
            ids.push_back(option.id);
        return ids;
    }
    std::string decoderID(const NodePtr& read) const { return param<KnobString>(read, "decodingPluginID")->getValue(); }
};

TEST_F(ReadNodes, WithoutAFileItHasNoReaderButTheSharedParametersAndFailsToRender) {
    // Created before showWindow(): with a window, creating a Read node without a file asks the
    // file dialog instead. The window is then needed for the message to stay on the node.
    const NodePtr read = createNode(kPluginIdRead);
    showWindow();
    EXPECT_EQ(embeddedOf(read), nullptr);
    for (const char* shared : {"filename", "onMissingFrame", "frameRate", "customFps", "firstFrame"})
        EXPECT_TRUE(hasParam(read, shared)) << shared;
    EXPECT_FALSE(hasParam(read, "decodeQuality")) << "the default reader's own parameters leave with it";
    EXPECT_EQ(decoderID(read), "");
    EXPECT_THAT(decoders(read), ElementsAre("Default"));
    EXPECT_TRUE(param<KnobChoice>(read, "decodingPluginChoice")->getIsSecret());

    const EffectInstancePtr effect = read->getEffectInstance();
    double first = 0, last = 0;
    effect->getFrameRange(&first, &last);
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(1., 1.));
    EXPECT_TRUE(effect->supportsMultiResolution());
    EXPECT_EQ(renderFrame(*effect).image(), nullptr);
    EXPECT_EQ(persistentMessage(read), "Filename empty");
}

TEST_F(ReadNodes, ReadsWithThePreferredReaderOfTheExtensionAndItsInitialValues) {
    // The upper-case suffix checks that the extension is matched in lower case, and the 3 in the
    // name is the frame rendered below.
    const std::string file = folder.write("shot.0003.EXR", "0.25");
    CreateNodeArgs args(kPluginIdRead, NodeCollectionPtr());
    args.addInitialParamValue("decodeQuality", 8);
    args.addInitialParamValue("customFps", true);
    const NodePtr read = app()->createReader(file, args);
    ASSERT_TRUE(read);

    EXPECT_EQ(embeddedID(read), kFakeReadOIIO);
    EXPECT_EQ(decoderID(read), kFakeReadOIIO);
    EXPECT_EQ(param<KnobInt>(read, "decodeQuality")->getValue(), 8) << "initial values reach the reader's parameters";
    EXPECT_TRUE(param<KnobBool>(read, "customFps")->getValue());
    EXPECT_THAT(embeddedEffect<OIIOReader>(read)->filesHeard, testing::Contains(file));

    // The own parameters follow the reader's frame rate.
    const std::vector<std::string> page = pageOf(read);
    const auto customFps = std::find(page.begin(), page.end(), "customFps");
    ASSERT_NE(customFps, page.end());
    EXPECT_THAT(std::vector<std::string>(customFps + 1, customFps + 5),
                ElementsAre("fileInfo", "decodingPluginChoice", "decoderOptionsSeparator", "decodingPluginID"));

    const Rendered rendered = renderFrame(*read->getEffectInstance(), Frame({0, 0, 4, 4}, 0, 3));
    ASSERT_EQ(rendered.result, eRenderRoIResultOk);
    EXPECT_TRUE(hasPixels(rendered.image(), {0, 0, 4, 4}, [](int, int, int) { return 0.25f; }));
}

/// The reader plug-in inside a Read node is made outside the project, but its parameters are the project's work; a
/// Read node kept outside the project (as a file preview's) changes nothing of it.
TEST_F(ReadNodes, AnEditOfTheReadersOwnParameterLeavesTheProjectToBeSavedUnlessTheNodeIsOutsideIt) {
    const std::string file = folder.write("shot.0003.exr", "0.25");
    for (const bool inProject : {true, false}) {
        CreateNodeArgs args(kPluginIdRead, NodeCollectionPtr());
        args.setProperty<bool>(kCreateNodeArgsPropOutOfProject, !inProject);
        const NodePtr read = app()->createReader(file, args);
        ASSERT_TRUE(read);
        ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "a.oxp"));
        // Starting from an up-to-date save, what isSaveUpToDate() says after the edit is due to
        // that edit: false for the node in the project, true for the one outside it.
        ASSERT_TRUE(project()->isSaveUpToDate());
        param<KnobInt>(read, "decodeQuality")->setValue(3);
        EXPECT_EQ(project()->isSaveUpToDate(), !inProject) << inProject;
        // Removes the node so that the next round starts without it.
        read->destroyNode(true, false);
    }
}

TEST_F(ReadNodes, AnotherFileOfTheSameFormatKeepsTheReaderAndItsValues) {
    const NodePtr read = createReader(folder.write("a.exr", "1"));
    const NodePtr reader = embeddedOf(read);
    const KnobIntPtr quality = param<KnobInt>(read, "decodeQuality");
    quality->setValue(9);

    const std::string other = setFileName(read, folder.write("b.exr", "2"));
    // Both files are exr, so the very same embedded node is expected, not just one of the same
    // kind; the knob is compared as an object too.
    EXPECT_EQ(embeddedOf(read), reader);
    EXPECT_EQ(param<KnobInt>(read, "decodeQuality"), quality);
    EXPECT_EQ(quality->getValue(), 9);
    EXPECT_EQ(embeddedEffect<OIIOReader>(read)->filesHeard.back(), other);
}

TEST_F(ReadNodes, AMovieSwapsTheReaderAndTheSharedParametersStay) {
    showWindow();
    const NodePtr read = createReader(folder.write("a.exr", "1"));
    const KnobDoublePtr frameRate = param<KnobDouble>(read, "frameRate");
    // This pointer keeps the old knob alive after the swap, so a new one cannot get its address
    // and the comparison below means something.
    const KnobIntPtr quality = param<KnobInt>(read, "decodeQuality");
    quality->setValue(9);

    const std::string movie = setFileName(read, folder.write("b.mov", "2"));
    EXPECT_EQ(embeddedID(read), kFakeReadFFmpeg);
    EXPECT_TRUE(read->getEffectInstance()->isVideoReader());
    EXPECT_EQ(param<KnobDouble>(read, "frameRate"), frameRate) << "a shared parameter is the same object";
    const KnobIntPtr newQuality = param<KnobInt>(read, "decodeQuality");
    EXPECT_NE(newQuality, quality) << "the reader's own parameters went with it";
    EXPECT_EQ(newQuality->getValue(), 5) << "values return only for the same reader";
    EXPECT_EQ(param<KnobStringBase>(read, "filename")->getValue(), movie);
    EXPECT_EQ(embeddedEffect<MovieReader>(read)->filesHeard.back(), movie);
    EXPECT_EQ(decoderID(read), kFakeReadFFmpeg);
    // No probe program lies beside the tests.
    const auto fileInfo = param<KnobButton>(read, "fileInfo");
    EXPECT_TRUE(fileInfo->getIsSecret());
    try {
        // The handler is called directly and its exception caught here. If nothing is thrown,
        // ADD_FAILURE() records that, since the test would otherwise pass in silence.
        read->getEffectInstance()->knobChanged(fileInfo.get(), eValueChangedReasonUserEdited, ViewSpec::all(), 1, true);
        ADD_FAILURE() << "the missing probe program is no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Error: ffprobe binary not available");
    }

    // No extension, or one that no reader reads: no reader, and the render says so.
    for (const std::string name : {"plain", "a.unknown"}) {
        setFileName(read, folder.file(name));
        EXPECT_EQ(embeddedOf(read), nullptr) << name;
        EXPECT_TRUE(hasParam(read, "frameRate")) << name;
        EXPECT_EQ(renderFrame(*read->getEffectInstance()).image(), nullptr) << name;
        EXPECT_THAT(persistentMessage(read), HasSubstr("Decoder was not created for")) << name;
    }
}

TEST_F(ReadNodes, AReaderIsReplacedOnlyOnceTheRendersThatUseItHaveStopped) {
    showWindow();
    // The hook is a static of this process, so the render has to stay in it; in a process of its
    // own it would not run the hook.
    appPTR->getCurrentSettings()->getKnobByNameAndType<KnobBool>("renderNewProcess")->setValue(false);
    const NodePtr read = createReader(folder.write("a.#.exr", "1"));
    // Each frame needs its own file, as the pattern turns frame 2 into a.2.exr and the reader
    // fails on a missing one.
    for (int frame = 1; frame <= 3; ++frame) folder.write("a." + std::to_string(frame) + ".exr", "1");
    CreateNodeArgs args(kPluginIdWrite, NodeCollectionPtr());
    const NodePtr write = app()->createWriter(folder.file("out.#.exr"), args, 1, 3);
    ASSERT_TRUE(write->connectInput(read, 0));

    // The render waits inside the reader until it is aborted, and notes whether its parameters are still there.
    const SwapDuringRender seen = swapDuringRender(
        write, read, "decodeQuality", [](OIIOReader& reader) { return reader.quality; },
        [&] { setFileName(read, folder.write("b.mov", "2")); });
    EXPECT_TRUE(seen.leftBeforeSwapReturned) << "the reader was replaced while a render was inside it";
    EXPECT_EQ(embeddedID(read), kFakeReadFFmpeg);
    EXPECT_TRUE(seen.abortSeen) << "the render was stopped, not left to time out";
    EXPECT_TRUE(seen.paramsThere) << "the reader's parameters outlived its renders";
}

TEST_F(ReadNodes, AClonedReadNodeFollowsItsMasterToAnotherReader) {
    const std::string image = folder.write("a.exr", "1");
    const NodePtr master = createReader(image), clone = createReader(image);
    // Links the clone's parameters to the master's. Each of the two nodes embeds a reader of its
    // own, so the clone has to swap as well when the master's file changes.
    clone->getEffectInstance()->slaveAllKnobs(master->getEffectInstance().get(), false);
    ASSERT_EQ(clone->getMasterNode(), master);

    const std::string movie = setFileName(master, folder.write("b.mov", "2"));
    EXPECT_EQ(embeddedID(clone), kFakeReadFFmpeg);
    EXPECT_EQ(clone->getMasterNode(), master) << "the link survives the change of reader";
    // The swap gave both nodes a new "decodeQuality", so the link has to hold for that one too; 8
    // is not the default of 5, which shows that the value came through it.
    param<KnobInt>(master, "decodeQuality")->setValue(8);
    EXPECT_EQ(param<KnobInt>(clone, "decodeQuality")->getValue(), 8);
    EXPECT_EQ(param<KnobStringBase>(clone, "filename")->getValue(), movie);
}

TEST_F(ReadNodes, TheDecoderMenuOffersTheReadersOfTheExtensionUntilTheFileChanges) {
    const NodePtr read = createReader(folder.write("a.png", "1"));
    const auto menu = param<KnobChoice>(read, "decodingPluginChoice");
    EXPECT_THAT(decoders(read), ElementsAre("Default", kFakeReadOIIO, kFakeReadPNG));
    EXPECT_FALSE(menu->getIsSecret());
    EXPECT_EQ(embeddedID(read), kFakeReadOIIO);
    EXPECT_TRUE(param<KnobButton>(read, "fileInfo")->getIsSecret()) << "this reader shows no metadata";

    // Entry 2 is the PNG reader. Of the two for png it alone has a "showMetadata" button, which
    // the Read node hides and offers through "fileInfo".
    menu->setValue(2, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
    EXPECT_EQ(embeddedID(read), kFakeReadPNG);
    EXPECT_EQ(decoderID(read), kFakeReadPNG);
    EXPECT_TRUE(param<KnobButton>(read, "showMetadata")->getIsSecret());
    const auto fileInfo = param<KnobButton>(read, "fileInfo");
    EXPECT_FALSE(fileInfo->getIsSecret());
    // The press goes from the Read node's button to the reader's, whose knobChanged() raises
    // metadataShown from 0 to 1.
    fileInfo->trigger();
    EXPECT_EQ(embeddedEffect<PNGReader>(read)->metadataShown, 1) << "the Read node's button presses the reader's";

    menu->setValue(0, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
    EXPECT_EQ(embeddedID(read), kFakeReadOIIO) << "Default is the preferred reader";

    // Picks by hand once more, so the new png below shows the choice being reset although the
    // extension is the same.
    menu->setValue(2, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
    setFileName(read, folder.write("b.png", "2"));
    EXPECT_EQ(embeddedID(read), kFakeReadOIIO) << "a new file drops the reader picked by hand";
    EXPECT_EQ(menu->getValue(), 0);

    setFileName(read, folder.write("c.exr", "3"));
    EXPECT_THAT(decoders(read), ElementsAre("Default", kFakeReadOIIO));
    // One reader besides "Default" still leaves no real choice, so the menu hides again.
    EXPECT_TRUE(menu->getIsSecret());
}

TEST_F(ReadNodes, ARequestForABundledReaderBecomesAReadNodeOfThatReader) {
    // A png normally opens with the OIIO reader; asking for the other one shows that the requested
    // identifier wins over the ranking.
    CreateNodeArgs args(kFakeReadPNG, NodeCollectionPtr());
    args.addInitialParamValue("filename", folder.write("a.png", "1"));
    const NodePtr read = app()->createNode(args);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->getPluginID(), kPluginIdRead);
    EXPECT_EQ(embeddedID(read), kFakeReadPNG);
    EXPECT_EQ(decoderID(read), kFakeReadPNG) << "what is saved is the reader in use";
}

TEST_F(ReadNodes, AReaderThatIsNotBundledIsRefused) {
    showWindow();
    const NodePtr read = createReader(folder.write("a.xyz", "1"));
    ASSERT_TRUE(read);
    // The extension has a plug-in, but its identifier is not a bundled one, so it is not embedded.
    // The node itself stays, unlike with the dialog below.
    EXPECT_EQ(embeddedOf(read), nullptr);
    EXPECT_EQ(renderFrame(*read->getEffectInstance()).image(), nullptr);
    EXPECT_THAT(persistentMessage(read), HasSubstr("Decoder was not created for"));

    // A file picked in the dialog that no bundled reader reads leaves no node.
    const struct {
        std::string answer;
        std::string error;
    } cases[] = {{folder.file("b.xyz"), "test.ReadOther is not a bundled reader"},
                 {folder.file("b.unknown"), "Could not find a decoder to read unknown file format"},
                 {"", ""}};
    for (const auto& c : cases) {
        instance().dialogAnswer = c.answer;
        // Errors accumulate, so without clearing, a message from the round before could satisfy
        // this one.
        instance().errors.clear();
        CreateNodeArgs args(kPluginIdRead, NodeCollectionPtr());
        EXPECT_EQ(app()->createNode(args), nullptr) << c.answer;
        EXPECT_THAT(instance().errors, HasSubstr(c.error)) << c.answer;
    }
    // The same path with a readable file gives a node, so the refusals above come from the files
    // and not from the dialog.
    instance().dialogAnswer = folder.write("c.exr", "1");
    CreateNodeArgs args(kPluginIdRead, NodeCollectionPtr());
    const NodePtr picked = app()->createNode(args);
    ASSERT_TRUE(picked);
    EXPECT_EQ(embeddedID(picked), kFakeReadOIIO);
}

TEST_F(ReadNodes, ScriptsSeeTheReadersParametersAndTheProjectKeepsThem) {
    const std::string file = folder.write("a.png", "1");
    const NodePtr read = createReader(file);
    EXPECT_TRUE(Python::isVariableDefined("app.Read1.decodeQuality"));
    // The reader is picked before its values are set: the swap makes a new "decodeQuality" at 5,
    // which would lose the 7.
    param<KnobChoice>(read, "decodingPluginChoice")->setValue(2);
    param<KnobInt>(read, "decodeQuality")->setValue(7);
    param<KnobDouble>(read, "frameRate")->setValue(30.);
    EXPECT_TRUE(Python::isVariableDefined("app.Read1.showMetadata")) << "the new reader's parameters";
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "a.oxp"));

    // The application is started anew, so what follows has to come from the project file. 7, 30
    // and the PNG reader differ from the defaults 5, 24 and the OIIO reader.
    restart({"--no-settings"});
    ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "a.oxp"));
    const NodePtr loaded = project()->getNodeByFullySpecifiedName("Read1");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(embeddedID(loaded), kFakeReadPNG) << "the saved reader, not the preferred one";
    EXPECT_EQ(decoderID(loaded), kFakeReadPNG);
    EXPECT_EQ(param<KnobInt>(loaded, "decodeQuality")->getValue(), 7);
    EXPECT_DOUBLE_EQ(param<KnobDouble>(loaded, "frameRate")->getValue(), 30.);
    EXPECT_EQ(param<KnobStringBase>(loaded, "filename")->getValue(), file);
}

TEST_F(ReadNodes, AScriptReadsAFileAndReachesTheReadersParameters) {
    const std::string first = folder.write("a.exr", "1"), second = folder.write("b.mov", "2");
    runPython("read = app.createReader('" + first +
              "')\n"
              "read.getParam('decodeQuality').setValue(7)\n");
    EXPECT_EQ(evalPython("read.getPluginID()"), kPluginIdRead);
    EXPECT_EQ(evalPython("app.Read1.decodeQuality.getValue()"), "7");
    EXPECT_EQ(evalPython("read.getParam('decodingPluginID').getValue()"), kFakeReadOIIO);

    runPython("read.getParam('filename').setValue('" + second + "')\n");
    EXPECT_EQ(evalPython("read.getParam('decodingPluginID').getValue()"), kFakeReadFFmpeg);
    // The attribute led to the first reader's knob before; now it has to lead to the new one,
    // whose 5 replaces the 7.
    EXPECT_EQ(evalPython("app.Read1.decodeQuality.getValue()"), "5") << "the new reader's own parameter";
}

TEST(FileExtensions, AreTheLowerCaseSuffixOfTheFileNameAlone) {
    // Just the last suffix counts, so "a.0001.EXR" gives "exr", and a dot in a folder such as
    // "v1.2" does not make an extension.
    const std::pair<const char*, const char*> cases[] = {
        {"/shots/a.0001.EXR", "exr"}, {"clip.mov", "mov"}, {"/shots/v1.2/plain", ""}, {"plain", ""}, {"", ""}};
    for (const auto& [fileName, extension] : cases) EXPECT_EQ(fileExtension(fileName), extension) << fileName;
}

TEST(ReadNodeIdentifiers, BundledReadersAreKnownByExactIdentifierUnlessTheProjectWasLowerCase) {
    EXPECT_TRUE(ReadNode::isBundledReader("velkafx.openfx.ReadOIIO", false));
    EXPECT_FALSE(ReadNode::isBundledReader("velkafx.openfx.readoiio", false));
    EXPECT_TRUE(ReadNode::isBundledReader("velkafx.openfx.readoiio", true));
    // Ignoring case does not turn the test into a prefix match: one extra letter at the end is
    // refused even then.
    EXPECT_FALSE(ReadNode::isBundledReader("velkafx.openfx.ReadOIIOX", true));
    EXPECT_FALSE(ReadNode::isVideoReader("velkafx.openfx.readffmpeg"));
    EXPECT_TRUE(ReadNode::isVideoReader("velkafx.openfx.ReadFFmpeg"));
}

}  // namespace
}  // namespace Ombrix::Test
