/*
 * Tests the Write node, a group that places a writer plugin chosen for its file name between its
 * Input and Output nodes, and can put a reader of the written files before the Output instead.
 * Fake writers and readers stand in for the real plugins, with small files that hold a number as
 * their image. The tests look at the wiring inside the group, the parameters shown on the Write
 * node and the files on disk, through creation, a change of file name, rendering, scripting and a
 * save and reload of the project.
 */
#include "engine/nodes/io/WriteNode.h"

#include <chrono>
#include <thread>

#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobOutputFile.h"
#include "engine/nodes/io/SavedParam.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/python/Variables.h"
#include "tests/engine/nodes/FileNodesTest.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

using OIIOWriter = FakeWriter<kFakeWriteOIIO>;
using MovieWriter = FakeWriter<kFakeWriteFFmpeg>;

// Shortcuts into the group behind a Write node. They look the nodes up at each call, because a
// change of file name or of readBack replaces or removes nodes in the group.
class WriteNodes : public FileNodesTest {
protected:
    // Returns a reference, so the caller must keep the Write node alive while using it.
    static NodeGroup& groupOf(const NodePtr& write) { return *effectOf<NodeGroup>(write); }
    static NodePtr outputNode(const NodePtr& write) { return groupOf(write).getOutputNode(false); }
    // Returns null when the group has no Input node.
    static NodePtr inputNode(const NodePtr& write) {
        for (const NodePtr& node : groupOf(write).getNodes())
            if (node->getPluginID() == kPluginIdInput) return node;
        return nullptr;
    }
    /// The nodes of the Write node that read the files back.
    static std::vector<NodePtr> readers(const NodePtr& write) {
        std::vector<NodePtr> found;
        for (const NodePtr& node : groupOf(write).getNodes())
            if (node->getPluginID() == kPluginIdRead) found.push_back(node);
        return found;
    }
    // Reads the identifier stored in the knob that the project saves. Tests compare it with
    // embeddedID(), which tells the writer actually in place; the two can differ after the knob is
    // set by hand.
    std::string encoderID(const NodePtr& write) const {
        return param<KnobString>(write, "encodingPluginID")->getValue();
    }
    // Lists the identifiers in menu order. "Default" comes first, so an index into this list is
    // also the value to set on encodingPluginChoice.
    std::vector<std::string> encoders(const NodePtr& write) const {
        std::vector<std::string> ids;
        for (const ChoiceOption& option : param<KnobChoice>(write, "encodingPluginChoice")->getEntries_mt_safe())
            ids.push_back(option.id);
        return ids;
    }

    // Renders by script name, as a request from outside would, and returns whether the render
    // succeeded. The frames are one inclusive pair of first and last.
    bool render(const NodePtr& write, int first, int last) {
        return app()->startWritersRenderingFromNames(false, true, {write->getScriptName()}, {{first, last}});
    }
};

TEST_F(WriteNodes, EmbedsTheWriterOfTheExtensionBetweenTheInputAndTheOutputOfItsGroup) {
    const NodePtr write = createWriter(folder.file("out.#.exr"));
    ASSERT_TRUE(write);
    const NodePtr writer = embeddedOf(write);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->getPluginID(), kFakeWriteOIIO);
    EXPECT_EQ(encoderID(write), kFakeWriteOIIO);
    EXPECT_FALSE(groupOf(write).isSubGraphUserVisible());
    EXPECT_EQ(writer->getRealInput(0), inputNode(write));
    EXPECT_EQ(outputNode(write)->getRealInput(0), writer);
    EXPECT_EQ(inputNode(write)->getScriptName(), "Source");
    // One writer handles exr, so there is nothing to choose and the menu stays hidden. With png a
    // second writer joins the list and the menu appears.
    EXPECT_THAT(encoders(write), ElementsAre("Default", kFakeWriteOIIO));
    EXPECT_TRUE(param<KnobChoice>(write, "encodingPluginChoice")->getIsSecret());

    const std::vector<std::string> page = pageOf(write);
    const auto lastFrame = std::find(page.begin(), page.end(), "lastFrame");
    // The iterators below count on from lastFrame, so the test has to stop here if the page does
    // not contain it.
    ASSERT_NE(lastFrame, page.end());
    EXPECT_THAT(
        std::vector<std::string>(lastFrame + 1, lastFrame + 6),
        ElementsAre("frameIncr", "readBack", "encodingPluginChoice", "encoderOptionsSeparator", "encodingPluginID"));
    EXPECT_EQ(page.back(), "startRender");

    setFileName(write, folder.file("out.png"));
    EXPECT_EQ(embeddedOf(write), writer) << "the preferred writer of png is the same";
    EXPECT_THAT(encoders(write), ElementsAre("Default", kFakeWriteOIIO, kFakeWritePNG));
    EXPECT_FALSE(param<KnobChoice>(write, "encodingPluginChoice")->getIsSecret());
}

TEST_F(WriteNodes, ARequestForABundledWriterBecomesAWriteNodeOfThatWriter) {
    // The default writer for a png file is the other one, as the previous test shows. Finding this
    // writer embedded therefore means that the requested plugin won over the extension.
    CreateNodeArgs args(kFakeWritePNG, NodeCollectionPtr());
    args.addInitialParamValue("filename", folder.file("out.png"));
    const NodePtr write = app()->createNode(args);
    ASSERT_TRUE(write);
    EXPECT_EQ(write->getPluginID(), kPluginIdWrite);
    EXPECT_EQ(embeddedID(write), kFakeWritePNG);
    EXPECT_EQ(encoderID(write), kFakeWritePNG) << "what is saved is the writer in use";
}

TEST_F(WriteNodes, AFrameRangeGivenAtCreationSurvivesAChangeOfWriter) {
    const NodePtr write = createWriter(folder.file("out.#.exr"), 3, 7);
    ASSERT_TRUE(write);
    // Passing 3 and 7 at creation has to switch frameRange to 2, the manual range; otherwise the
    // two numbers would be stored without taking effect.
    EXPECT_EQ(param<KnobChoice>(write, "frameRange")->getValue(), 2);
    double first = 0, last = 0;
    write->getEffectInstance()->getFrameRange(&first, &last);
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(3., 7.));

    const KnobChoicePtr depth = param<KnobChoice>(write, "bitDepth");
    depth->setValue(4);
    setFileName(write, folder.file("new.#.exr"));
    // The knob is looked up again instead of read through depth, so the check holds whether or not
    // the change of file name rebuilt the knobs.
    EXPECT_EQ(param<KnobChoice>(write, "bitDepth")->getValue(), 4) << "the same writer keeps its values";

    const std::string movie = setFileName(write, folder.file("out.mov"));
    EXPECT_EQ(embeddedID(write), kFakeWriteFFmpeg);
    EXPECT_TRUE(write->getEffectInstance()->isVideoWriter());
    // bitDepth belongs to the embedded writer, so the new writer starts with its own 0 instead of
    // the 4 set before. The frame range belongs to the Write node and is kept.
    EXPECT_EQ(param<KnobChoice>(write, "bitDepth")->getValue(), 0);
    EXPECT_EQ(param<KnobChoice>(write, "frameRange")->getValue(), 2);
    write->getEffectInstance()->getFrameRange(&first, &last);
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(3., 7.));
    // The new file name must also reach the embedded writer's own knob, since the writer is what
    // writes the file.
    EXPECT_EQ(embeddedEffect<MovieWriter>(write)->filename->getValue(), movie);
}

/// A menu saved across a change of writer keeps its own enabled state: what a disabled group of the panel took from
/// it is the group's. The menu it is given back to is enabled as the saved one was on its own, unless a disabled group
/// holds it; then the group gives back, once enabled again, only what the saved menu had on its own.
TEST_F(WriteNodes, ASavedMenuGivesBackItsOwnEnabledStateNotWhatItsGroupTook) {
    const NodePtr write = createWriter(folder.file("out.#.exr"));
    ASSERT_TRUE(write);
    const KnobChoicePtr target = param<KnobChoice>(write, "frameRange");
    // The first three flags describe the saved menu and the target before the restore, the last
    // two what the target must be afterwards.
    const struct {
        bool savedTakenByGroup, savedOwnEnabled, targetTakenByGroup;
        bool enabled, takenByGroup;
    } cases[] = {
        {true, true, false, true, false},    // the group took it: it comes back enabled
        {false, false, false, false, false}, // disabled on its own: it stays so
        {false, true, true, false, true},    // the target's group holds it, and gives it back enabled
        {false, false, true, false, false},  // the target's group holds it, but it is disabled on its own now
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.savedTakenByGroup << c.savedOwnEnabled << c.targetTakenByGroup);
        // The saved knob has no holder. It carries the name of the target, frameRange, by which
        // the restore can find its counterpart on the Write node.
        const auto saved = KnobFactory::createKnob<KnobChoice>(nullptr, "frameRange");
        saved->populateChoices(target->getEntries_mt_safe());
        saved->setValue(1);
        // A menu counts as enabled here if it is enabled on its own and no group has taken that
        // from it. In the first row this is true && !true, so it is saved as disabled, with the
        // group noted as the cause.
        saved->setEnabled(0, c.savedOwnEnabled && !c.savedTakenByGroup);
        saved->setDisabledByGroup(0, c.savedTakenByGroup);
        // The same target serves all rows, so its state is set anew each time and does not carry
        // over from the row before.
        target->setEnabled(0, !c.targetTakenByGroup);
        target->setDisabledByGroup(0, c.targetTakenByGroup);

        // In the last row the target was held by its group but the saved menu was disabled on its
        // own. The group's mark is cleared, so enabling the group later does not enable the menu.
        SavedParam(saved).restoreOn(*write->getEffectInstance());
        EXPECT_EQ(target->getValue(), 1);
        EXPECT_EQ(target->isEnabled(0), c.enabled);
        EXPECT_EQ(target->isDisabledByGroup(0), c.takenByGroup);
    }
}

TEST_F(WriteNodes, WithoutAWriterItKeepsTheSharedParametersAndItsRenderFailsWithAMessage) {
    struct Case {
        std::string fileName;
        std::string message;
    };
    const Case cases[] = {{"out.xyz", "Encoder was not created for "}, {"", "Filename is empty."}};
    showWindow();
    for (const Case& c : cases) {
        // An empty name is passed as it is, because joining it to the folder would give the node a
        // path and not the empty name this case is about.
        const NodePtr write = createWriter(c.fileName.empty() ? "" : folder.file(c.fileName));
        ASSERT_TRUE(write) << c.fileName;
        EXPECT_EQ(embeddedOf(write), nullptr) << c.fileName;
        EXPECT_EQ(encoderID(write), "") << c.fileName;
        // filename and frameRange belong to the Write node itself, while bitDepth comes with a
        // writer and so is absent here.
        EXPECT_TRUE(hasParam(write, "frameRange") && hasParam(write, "filename")) << c.fileName;
        EXPECT_FALSE(hasParam(write, "bitDepth")) << c.fileName;
        // With no writer to put between them, the Input is wired straight to the Output, so the
        // image still passes through the node.
        EXPECT_EQ(outputNode(write)->getRealInput(0), inputNode(write)) << c.fileName;
        // A source is connected so that the failure below comes from the lack of a writer and not
        // from an empty input.
        write->connectInput(createNode<FrameEffect>(), 0);

        EXPECT_FALSE(render(write, 1, 2)) << c.fileName;
        EXPECT_THAT(persistentMessage(write), HasSubstr(c.message)) << c.fileName;
    }

    // A file picked in the dialog that no writer writes leaves no node.
    appPTR->getCurrentSettings()->getKnobByNameAndType<KnobBool>("writeUseDialog")->setValue(true);
    instance().dialogAnswer = folder.file("b.xyz");
    // No file name is given in the arguments, so it has to come from the dialog. Creation then
    // returns null, unlike above, where an unknown extension passed in directly still left a node.
    CreateNodeArgs args(kPluginIdWrite, NodeCollectionPtr());
    EXPECT_EQ(app()->createNode(args), nullptr);
    EXPECT_THAT(instance().errors, HasSubstr("No plugin capable of encoding xyz was found."));
}

TEST_F(WriteNodes, WritesThroughItsWriterAndReadsTheFilesBack) {
    const std::string pattern = folder.file("frames/out.#.exr");
    const NodePtr write = createWriter(pattern, 1, 3);
    write->connectInput(createNode<FrameEffect>(), 0);
    // The widest possible range leaves the limits to the node's own range of 1 to 3, hence the
    // three files counted below.
    ASSERT_TRUE(render(write, INT_MIN, INT_MAX));
    EXPECT_EQ(embeddedEffect<OIIOWriter>(write)->written().size(), 3u);
    for (int frame = 1; frame <= 3; ++frame)
        EXPECT_EQ(readNumber(folder.file("frames/out." + std::to_string(frame) + ".exr")), frame);

    const KnobButtonPtr renderButton = param<KnobButton>(write, "startRender");
    param<KnobBool>(write, "readBack")->setValue(true);
    // While the node shows the files, its render button is disabled; switching readBack off at the
    // end enables it again.
    EXPECT_FALSE(renderButton->isEnabled(0));
    ASSERT_EQ(readers(write).size(), 1u);
    const NodePtr reader = readers(write).front();
    EXPECT_EQ(outputNode(write)->getRealInput(0), reader);
    EXPECT_EQ(embeddedID(reader), kFakeReadOIIO);
    EXPECT_EQ(param<KnobStringBase>(reader, "filename")->getValue(), pattern);
    const KnobIntPtr originalRange = param<KnobInt>(reader, "originalFrameRange");
    EXPECT_EQ(std::make_pair(originalRange->getValue(0), originalRange->getValue(1)), std::make_pair(1, 3));
    EXPECT_EQ(param<KnobInt>(reader, "lastFrame")->getValue(), 3);

    // The reader was created for frames 1 to 3. Shortening the writer's range must change both its
    // last frame and its original range, or it would go on offering frame 3.
    param<KnobInt>(write, "lastFrame")->setValue(2);
    EXPECT_EQ(param<KnobInt>(reader, "lastFrame")->getValue(), 2) << "the reader follows the writer's range";
    EXPECT_EQ(originalRange->getValue(1), 2);

    const NodePtr downstream = createNode(kPluginIdDot);
    ASSERT_TRUE(downstream->connectInput(write, 0));
    // The source would give 2 at frame 2. Overwriting the file with 20 makes the origin of the
    // pixels visible: 20 can come only from the file on disk.
    std::ofstream(folder.file("frames/out.2.exr")) << 20;
    const Rendered rendered = renderFrame(*downstream->getEffectInstance(), Frame({0, 0, 4, 4}, 0, 2));
    ASSERT_EQ(rendered.result, eRenderRoIResultOk);
    EXPECT_TRUE(hasPixels(rendered.image(), {0, 0, 4, 4}, [](int, int, int) { return 20.f; })) << "the file's";

    ASSERT_TRUE(render(write, 1, 2));
    // Pending events are run before the wiring is checked, so a switch back to the reader that was
    // queued by the end of the render has taken place.
    processEvents();
    EXPECT_EQ(outputNode(write)->getRealInput(0), readers(write).front()) << "back to the files once written";

    param<KnobBool>(write, "readBack")->setValue(false);
    EXPECT_TRUE(renderButton->isEnabled(0));
    EXPECT_EQ(outputNode(write)->getRealInput(0), embeddedOf(write));
}

TEST_F(WriteNodes, TheReadBackReaderFollowsANewFileNameAndIsNeverLeftBehind) {
    const NodePtr write = createWriter(folder.file("a.#.exr"));
    const KnobBoolPtr readBack = param<KnobBool>(write, "readBack");
    readBack->setValue(true);
    const std::string other = setFileName(write, folder.file("b.#.exr"));
    ASSERT_EQ(readers(write).size(), 1u);
    EXPECT_EQ(param<KnobStringBase>(readers(write).front(), "filename")->getValue(), other);

    // Switching off and on again must leave one reader, not add a second to the group.
    readBack->setValue(false);
    readBack->setValue(true);
    EXPECT_EQ(readers(write).size(), 1u);

    // readBack is still on, but neither a writer nor a reader handles this extension. The old
    // reader must go as well, or the Output would keep showing the files of b.#.exr.
    setFileName(write, folder.file("b.xyz"));
    EXPECT_EQ(readers(write).size(), 0u) << "nothing reads xyz";
    EXPECT_EQ(outputNode(write)->getRealInput(0), inputNode(write));
}

TEST_F(WriteNodes, AWriterIsReplacedOnlyOnceItsOwnRenderHasStopped) {
    showWindow();
    // The render has to run in this process, as the test watches it from within and changes the
    // node under it.
    appPTR->getCurrentSettings()->getKnobByNameAndType<KnobBool>("renderNewProcess")->setValue(false);
    for (int frame = 1; frame <= 3; ++frame) folder.write("in." + std::to_string(frame) + ".exr", "1");
    const NodePtr read = createReader(folder.file("in.#.exr"));
    const NodePtr write = createWriter(folder.file("out.#.exr"), 1, 3);
    ASSERT_TRUE(write->connectInput(read, 0));
    // Held as a shared pointer, so the knob object itself outlives the swap. What the test asks is
    // whether the Write node still has it while the render is going on.
    const KnobIPtr depth = param<KnobChoice>(write, "bitDepth");

    // The render waits upstream of the writer until it is aborted, and notes whether the writer's parameters are
    // still the Write node's.
    const SwapDuringRender seen = swapDuringRender(
        write, write, "bitDepth", [&](OIIOReader&) { return depth; },
        [&] { setFileName(write, folder.file("out.mov")); });
    EXPECT_TRUE(seen.leftBeforeSwapReturned) << "the writer was replaced while its render went on";
    EXPECT_EQ(embeddedID(write), kFakeWriteFFmpeg);
    EXPECT_TRUE(seen.abortSeen) << "the render was stopped, not left to time out";
    EXPECT_TRUE(seen.paramsThere) << "the writer's parameters outlived its render";
}

TEST_F(WriteNodes, TheProjectKeepsTheWriterItsValuesAndTheReadBack) {
    const std::string pattern = folder.file("out.#.png");
    const NodePtr write = createWriter(pattern, 2, 9);
    // The menu for png is Default, then the default writer, then the PNG writer, so 2 picks a
    // writer that the extension alone would not choose.
    param<KnobChoice>(write, "encodingPluginChoice")->setValue(2);
    // The parameters of the embedded writer are reachable in Python as attributes of the Write
    // node, and a change of writer must publish the new ones.
    EXPECT_TRUE(Python::isVariableDefined("app.Write1.bitDepth"));
    param<KnobChoice>(write, "bitDepth")->setValue(3);
    param<KnobBool>(write, "readBack")->setValue(true);
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "a.oxp"));

    restart({"--no-settings"});
    ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "a.oxp"));
    const NodePtr loaded = project()->getNodeByFullySpecifiedName("Write1");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(embeddedID(loaded), kFakeWritePNG);
    EXPECT_EQ(encoderID(loaded), kFakeWritePNG);
    // bitDepth exists just when the writer is embedded, so its saved value can be restored only
    // after the writer has been created.
    EXPECT_EQ(param<KnobChoice>(loaded, "bitDepth")->getValue(), 3);
    EXPECT_EQ(param<KnobChoice>(loaded, "frameRange")->getValue(), 2);
    EXPECT_EQ(param<KnobInt>(loaded, "firstFrame")->getValue(), 2);
    EXPECT_EQ(param<KnobInt>(loaded, "lastFrame")->getValue(), 9);
    EXPECT_EQ(param<KnobStringBase>(loaded, "filename")->getValue(), pattern);
    // Exactly one reader is expected: loading must bring the read-back about again without ending
    // up with two.
    ASSERT_EQ(readers(loaded).size(), 1u);
    EXPECT_EQ(outputNode(loaded)->getRealInput(0), readers(loaded).front());
}

TEST_F(WriteNodes, AScriptWritesThroughTheWriterOfItsFile) {
    const std::string pattern = folder.file("script.#.exr");
    // The script sets frameRange to 2 and lastFrame to 2 and then renders frames 1 to 2. The
    // source writes its frame number, so the file of frame 2 must hold 2.
    runPython(
        "source = app.createNode('test.Frame')\n"
        "write = app.createWriter('" +
        pattern +
        "')\n"
        "write.connectInput(0, source)\n"
        "write.getParam('frameRange').setValue(2)\n"
        "write.getParam('lastFrame').setValue(2)\n"
        "app.render(write, 1, 2)\n");
    EXPECT_EQ(evalPython("write.getParam('encodingPluginID').getValue()"), kFakeWriteOIIO);
    EXPECT_EQ(readNumber(folder.file("script.2.exr")), 2);
    EXPECT_EQ(evalPython("app.Write1.bitDepth.getValue()"), "0");
}

TEST_F(WriteNodes, AProjectChoosesTheWriterThatItSaved) {
    // In the session that creates it, this node gets no writer, because nothing encodes xyz, and
    // its stored identifier is empty.
    createWriter(folder.file("none.xyz"));
    const NodePtr chosen = createWriter(folder.file("chosen.exr"));
    // Writes the identifier directly, past the menu, which does not list this writer for exr. On
    // loading, the stored identifier must take precedence over the extension.
    param<KnobString>(chosen, "encodingPluginID")->setValue(kFakeWritePNG);
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "a.oxp"));

    restart({"--no-settings"});
    ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "a.oxp"));
    const NodePtr none = project()->getNodeByFullySpecifiedName("Write1");
    EXPECT_EQ(embeddedID(none), kFakeWriteOIIO) << "a saved node falls back on the default writer";
    EXPECT_EQ(encoderID(none), kFakeWriteOIIO);
    const NodePtr loaded = project()->getNodeByFullySpecifiedName("Write2");
    EXPECT_EQ(embeddedID(loaded), kFakeWritePNG) << "not the preferred writer of exr";
    EXPECT_EQ(encoderID(loaded), kFakeWritePNG);
}

TEST_F(WriteNodes, AProjectWhoseSavedEncoderCannotEncodeLoadsWithoutWriterAndFailsToRender) {
    // A Write node as its own encoder would embed Write nodes without end.
    for (const char* id : {kPluginIdWrite, "test.Frame"}) {
        const NodePtr write = createWriter(folder.file("out.#.exr"));
        param<KnobString>(write, "encodingPluginID")->setValue(id);
        ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "a.oxp"));

        restart({"--no-settings"});
        ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "a.oxp")) << id;
        const NodePtr loaded = project()->getNodeByFullySpecifiedName("Write1");
        ASSERT_TRUE(loaded) << id;
        EXPECT_EQ(embeddedID(loaded), "") << id;
        EXPECT_FALSE(render(loaded, 1, 1)) << id;
        EXPECT_THAT(persistentMessage(loaded), HasSubstr("Encoder was not created")) << id;
        // Empties the project so that the node created in the next round is again called Write1,
        // the name it is looked up by.
        project()->reset(false, true);
    }
}

// With the second argument true, an identifier in lower case is accepted as well. isVideoWriter()
// has no such argument and compares the exact spelling.
TEST(WriteNodeIdentifiers, BundledWritersAreKnownByExactIdentifierUnlessTheProjectWasLowerCase) {
    EXPECT_TRUE(WriteNode::isBundledWriter("velkafx.openfx.WritePNG", false));
    EXPECT_FALSE(WriteNode::isBundledWriter("velkafx.openfx.writepng", false));
    EXPECT_TRUE(WriteNode::isBundledWriter("velkafx.openfx.writepng", true));
    EXPECT_FALSE(WriteNode::isVideoWriter("velkafx.openfx.writeffmpeg"));
    EXPECT_TRUE(WriteNode::isVideoWriter("velkafx.openfx.WriteFFmpeg"));
}

}  // namespace
}  // namespace Ombrix::Test
