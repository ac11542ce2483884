/*
 * Checks the pre-comp node, which loads a second project into an application of its own and gives
 * out either the files that a writer of that project rendered, through a reader, or the live
 * output of one of its nodes. Most tests build the inner project in the main one, save it, reset
 * the main project and then name the file in a new pre-comp. Setting that knob loads the file at
 * once, so the checks can follow directly. Errors are read from standard error and the exit
 * status, as no window is there to show them.
 */
#include <fstream>
#include <iterator>

#include "engine/group/NodeGroup.h"
#include "engine/group/PrecompNode.h"
#include "engine/knobs/types/KnobTypes.h"
#include "tests/engine/nodes/FileNodesTest.h"

namespace Ombrix::Test {
namespace {

using Precomp = FileNodesTest;

TEST_F(Precomp, ItsReaderFollowsTheChosenWriterAndGoesWithAFailedLoad) {
    const TempDir folder;
    const NodePtr writer = createNode(kFakeWriteOIIO);
    writer->connectInput(createNode<FrameEffect>(), 0);
    // The capitals matter twice: the reader is chosen by the lower-cased extension, while the
    // files on disk must keep EXR, as the loop below expects.
    param<KnobOutputFile>(writer, "filename")->setValue(folder.file("out.####.EXR"));
    param<KnobInt>(writer, "firstFrame")->setValue(3);
    param<KnobInt>(writer, "lastFrame")->setValue(6);
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "inner.oxp"));
    // Clears the main project, so that the nodes found later can only come from the saved file.
    project()->resetProject();

    const NodePtr node = createNode(kPluginIdPrecomp);
    const auto precomp = effectOf<PrecompNode>(node);
    // Set before the file is named, because the reader is made during the load and takes the
    // choice over at that moment.
    param<KnobChoice>(node, "onError")->setValue(4);
    param<KnobFile>(node, "projectFilename")->setValue(folder.file("inner.oxp"));
    const NodePtr reader = precomp->getOutputNode();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(embeddedID(reader), kFakeReadOIIO) << "the reader of the lower-cased extension";
    EXPECT_EQ(param<KnobChoice>(reader, "onMissingFrame")->getValue(), 4) << "a new reader takes the error choice";
    // The range 3 to 6 was set on the writer inside the inner project and is copied to the
    // pre-comp's own knobs.
    EXPECT_EQ(param<KnobInt>(node, "first")->getValue(), 3);
    EXPECT_EQ(param<KnobInt>(node, "last")->getValue(), 6);

    const NodePtr downstream = createNode<GainEffect>();
    ASSERT_TRUE(downstream->connectInput(node, 0));
    ASSERT_TRUE(param<KnobButton>(node, "render")->trigger());
    // Goes one frame beyond each end: 2 and 7 must not exist, 3 to 6 must. The files are there as
    // soon as the trigger returns.
    for (int frame = 2; frame <= 7; ++frame) {
        EXPECT_EQ(QFileInfo::exists(QString::asprintf("%s/out.%04d.EXR", folder.path().c_str(), frame)),
                  frame >= 3 && frame <= 6)
            << frame;
    }
    // Frame 5 must read 5. Each file carries the number of its own frame, so reading a neighbour's
    // file would show.
    const Rendered rendered = renderFrame(*downstream->getEffectInstance(), Frame({0, 0, 4, 4}, 0, 5.));
    ASSERT_NE(rendered.image(), nullptr);
    EXPECT_EQ(sampleAt(rendered.image(), 1, 1, 0), 5.f) << "the pre-rendered frame is read back";

    // The file exists but cannot be loaded, which empties the pre-comp. A path without a file
    // leaves the former project in place, as a later test shows.
    folder.write("broken.oxp", "not a project");
    param<KnobFile>(node, "projectFilename")->setValue(folder.file("broken.oxp"));
    EXPECT_EQ(precomp->getOutputNode(), nullptr) << "the reader of the project that was replaced is gone";
    // Only the entry for no writer is left, the one at index 0.
    EXPECT_EQ(param<KnobChoice>(node, "writeNode")->getNumEntries(), 1);
}

TEST_F(Precomp, AProjectThatHoldsItComesBackWithTheChosenWriter) {
    const TempDir folder;
    for (const char* name : {"a", "b"}) {
        const NodePtr writer = createNode(kFakeWriteOIIO);
        writer->setScriptName(std::string("Write_") + name);
        param<KnobOutputFile>(writer, "filename")->setValue(folder.file(std::string(name) + ".####.exr"));
    }
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "inner.oxp"));
    project()->resetProject();

    NodePtr node = createNode(kPluginIdPrecomp);
    node->setScriptName("Shot");
    param<KnobFile>(node, "projectFilename")->setValue(folder.file("inner.oxp"));
    // Entry 0 means no writer, so 2 is Write_b. It is not the first writer, so a load that fell
    // back to a default would be noticed.
    param<KnobChoice>(node, "writeNode")->setValue(2);
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "outer.oxp"));
    ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "outer.oxp"));

    // The load has replaced the nodes, so the pre-comp is looked up again by the name given to it
    // above.
    node = project()->getNodeByName("Shot");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(param<KnobChoice>(node, "writeNode")->getActiveEntry().id, "Write_b");
    const NodePtr reader = effectOf<PrecompNode>(node)->getOutputNode();
    ASSERT_NE(reader, nullptr);
    // The path shows that the reader was set up from the chosen writer too, and not just the entry
    // in the list.
    EXPECT_EQ(param<KnobFile>(reader, "filename")->getValue(), folder.file("b.####.exr"));
}

TEST_F(Precomp, AFileOrWriterThatIsNotThereIsToldAndChangesNothingElse) {
    const TempDir folder;
    createNode(kFakeWriteOIIO)->setScriptName("Out");
    param<KnobOutputFile>(project()->getNodeByName("Out"), "filename")->setValue(folder.file("out.####.exr"));
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "inner.oxp"));
    project()->resetProject();

    const NodePtr node = createNode(kPluginIdPrecomp);
    const auto precomp = effectOf<PrecompNode>(node);
    param<KnobFile>(node, "projectFilename")->setValue(folder.file("inner.oxp"));
    const NodePtr reader = precomp->getOutputNode();
    ASSERT_NE(reader, nullptr);

    // Without a window there is nothing to edit it in, and the project that holds the precomp stays.
    ASSERT_TRUE(param<KnobButton>(node, "editProject")->trigger());
    // If the inner project had been opened in place of the main one, this node would be gone and
    // the writer Out would be found instead.
    EXPECT_EQ(project()->getNodeByName(node->getScriptName()), node);
    EXPECT_EQ(project()->getNodeByName("Out"), nullptr);

    // The capture has to surround the setter, since the message is written while the knob changes.
    testing::internal::CaptureStderr();
    param<KnobFile>(node, "projectFilename")->setValue(folder.file("gone.oxp"));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("ERROR: Pre-Comp: Pre-comp file not found."));
    EXPECT_EQ(precomp->getOutputNode(), reader) << "the project that was loaded stays";
    EXPECT_EQ(param<KnobChoice>(node, "writeNode")->getActiveEntry().id, "Out");

    // Takes the chosen writer away while the project stays loaded, which leaves the render button
    // below with nothing to render.
    param<KnobChoice>(node, "writeNode")->setValue(0);
    EXPECT_EQ(precomp->getOutputNode(), nullptr) << "no writer, no files to read";
    testing::internal::CaptureStderr();
    // The trigger still returns true: the button was handled, and the failure is told only on
    // standard error.
    ASSERT_TRUE(param<KnobButton>(node, "render")->trigger());
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr("ERROR: Pre-Render: Selected write node does not exist."));
}

// A script of the pre-comp's project that loads another project in its place while the load makes its nodes leaves
// that one in the pre-comp: the stopped load does not empty it, and the pre-comp reads what its writer renders.
TEST_F(Precomp, AProjectThatTakesTheSubProjectsPlaceWhileItLoadsStaysThere) {
    const TempDir folder;
    const NodePtr writer = createNode(kFakeWriteOIIO);
    writer->setScriptName("Other");
    param<KnobOutputFile>(writer, "filename")->setValue(folder.file("other.####.exr"));
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "other.oxp"));
    project()->resetProject();
    // The list keeps the script from loading more than once, and its length later tells whether it
    // ran. The `app` handed to it is the one whose node was made, so the load replaces the project
    // inside the pre-comp and not the main one.
    runPython("replaced = []\n"
              "def replaceOnce(thisNode, app, userEdited):\n"
              "    if not replaced:\n"
              "        replaced.append(thisNode.getScriptName())\n"
              "        app.loadProject('" + folder.file("other.oxp") + "')\n");
    createNode(kFakeWriteOIIO)->setScriptName("Out");
    // Saved with inner.oxp, so the script is called when the nodes of that file are made.
    project()->getKnobByNameAndType<KnobStringBase>("afterNodeCreated")->setValue("replaceOnce");
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "inner.oxp"));
    project()->resetProject();
    // Emptied in the main project, as making the pre-comp below would otherwise use up the
    // script's single run.
    project()->getKnobByNameAndType<KnobStringBase>("afterNodeCreated")->setValue("");

    // Its first writer was already the chosen one, as the pre-comp held that project before.
    const NodePtr node = createNode(kPluginIdPrecomp);
    param<KnobFile>(node, "projectFilename")->setValue(folder.file("other.oxp"));
    ASSERT_NE(effectOf<PrecompNode>(node)->getOutputNode(), nullptr);
    param<KnobFile>(node, "projectFilename")->setValue(folder.file("inner.oxp"));
    // Without this run inner.oxp would simply have loaded, and the checks below would say nothing
    // about a load that was stopped.
    ASSERT_EQ(evalPython("len(replaced)"), "1");
    const ProjectPtr inner = effectOf<PrecompNode>(node)->getPrecompApp()->getProject();
    EXPECT_EQ(inner->getProjectFilename().toStdString(), "other.oxp");
    EXPECT_NE(inner->getNodeByName("Other"), nullptr);
    EXPECT_EQ(inner->getNodeByName("Out"), nullptr);
    // The choice must match the project that is really there. An entry for Out would name a writer
    // that the pre-comp no longer holds.
    EXPECT_EQ(param<KnobChoice>(node, "writeNode")->getActiveEntry().id, "Other");
    EXPECT_NE(effectOf<PrecompNode>(node)->getOutputNode(), nullptr);
}

// A run without a window ends on its exit status alone. A pre-comp without the project it names, or that renders
// its project, live or by its pre-render, while that project lost a node loading, fails the run and names itself and
// the file; reading what was rendered before fails nothing, nor does a pre-comp that names no file.
TEST_F(Precomp, AProjectThatDoesNotLoadWholeFailsTheRunThatNeedsIt) {
    const TempDir folder;
    const NodePtr source = createNode<FrameEffect>(), writer = createNode(kFakeWriteOIIO);
    source->setScriptName("Source");
    writer->connectInput(source, 0);
    param<KnobOutputFile>(writer, "filename")->setValue(folder.file("out.####.exr"));
    // Connected to nothing, so that losing it leaves the project incomplete while Source and the
    // writer still work.
    createNode<GainEffect>();
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "inner.oxp"));
    project()->resetProject();
    std::ifstream saved(folder.file("inner.oxp"));
    std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    const std::size_t at = text.find("test.Gain");
    ASSERT_NE(at, std::string::npos);
    // Both IDs have 9 characters, so only the plug-in's name changes in the text. The result
    // loads, but without that node.
    folder.write("broken.oxp", text.replace(at, 9, "test.Gone"));
    folder.write("junk.oxp", "not a project");

    // Not const: one step below loads a saved project and puts the new node here. The lambdas hold
    // it by reference and so follow it.
    NodePtr node = createNode(kPluginIdPrecomp);
    node->setScriptName("Shot");
    param<KnobString>(node, "outputNode")->setValue("Source");
    // An empty name is passed on as it is. With the folder in front it would name a directory
    // instead of no file.
    const auto setFile = [&](const std::string& name) {
        param<KnobFile>(node, "projectFilename")->setValue(name.empty() ? name : folder.file(name));
    };
    const std::string incomplete = "ERROR: Pre-Comp: Shot renders the pre-comp project " + folder.file("broken.oxp") +
                                   ", which did not load completely.";
    const auto notLoaded = [&](const char* name) {
        return "ERROR: Pre-Comp: Shot could not load the pre-comp project " + folder.file(name) + '.';
    };
    // The steps run in order on the same pre-comp, and each starts from what the one before it
    // left, so they cannot be reordered freely.
    const struct {
        const char* step;
        std::function<void()> act;
        std::string says;
    } steps[] = {
        {"a whole project rendered live",
         [&] {
             param<KnobBool>(node, "preRender")->setValue(false);
             setFile("inner.oxp");
         },
         ""},
        {"no file named", [&] { setFile(""); }, ""},
        {"files read back",
         [&] {
             // Switched on before the broken file is named, so that this project is only read from
             // and never rendered live in this step.
             param<KnobBool>(node, "preRender")->setValue(true);
             setFile("broken.oxp");
         },
         ""},
        {"rendered live", [&] { param<KnobBool>(node, "preRender")->setValue(false); }, incomplete},
        {"pre-rendered",
         [&] {
             param<KnobBool>(node, "preRender")->setValue(true);
             // Loads the whole project in between, so that broken.oxp is loaded afresh. The step
             // before has already reported its load, and a load is reported once.
             setFile("inner.oxp");
             setFile("broken.oxp");
             ASSERT_TRUE(param<KnobButton>(node, "render")->trigger());
         },
         incomplete},
        {"rendered live from a saved project",
         [&] {
             // The load still in place was reported by the step before and must stay quiet here.
             // The one message expected comes from loading outer.oxp, which loads broken.oxp
             // again.
             param<KnobBool>(node, "preRender")->setValue(false);
             ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "outer.oxp"));
             ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "outer.oxp"));
             node = project()->getNodeByName("Shot");
             ASSERT_NE(node, nullptr);
             EXPECT_NE(effectOf<PrecompNode>(node)->getOutputNode(), nullptr) << "the rest of the project renders";
         },
         incomplete},
        {"a file that is not there", [&] { setFile("gone.oxp"); }, notLoaded("gone.oxp")},
        {"a file that is no project", [&] { setFile("junk.oxp"); }, notLoaded("junk.oxp")},
    };
    // Stays true once set, as the exit status does not go back to 0. The steps that must not fail
    // therefore come first.
    bool failed = false;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        testing::internal::CaptureStderr();
        s.act();
        const std::string said = testing::internal::GetCapturedStderr();
        failed = failed || !s.says.empty();
        if (s.says.empty()) {
            // The messages of a pre-comp name the node, so its name alone is enough to show that
            // it complained.
            EXPECT_THAT(said, testing::Not(testing::HasSubstr("Shot")));
        } else {
            EXPECT_THAT(said, testing::HasSubstr(s.says));
            // The first and the last place found are the same only if the text occurs once.
            EXPECT_EQ(said.find(s.says), said.rfind(s.says)) << "once a load";
        }
        EXPECT_EQ(appPTR->getExitStatus(), failed ? 1 : 0);
    }
}

TEST_F(Precomp, AGroupAsItsOutputNodeHandsOnWhatFeedsTheGroup) {
    // Made with its initial nodes, unlike an empty group, because the test needs the Output node
    // that comes with them.
    CreateNodeArgs args(kPluginIdGroup, project());
    const NodePtr group = app()->createNode(args);
    const auto inside = std::dynamic_pointer_cast<NodeGroup>(group->getEffectInstance());
    const NodePtr source = createNode<FrameEffect>(inside);
    // Forced, so that the link is made even if the Output is already fed by another of the group's
    // initial nodes.
    ASSERT_TRUE(NodeCollection::connectNodes(0, source, inside->getOutputNode(false), true));
    const TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "inner.oxp"));
    // Taken before the reset. The node read back from the file is another object in another
    // application, so only its name can be compared.
    const std::string sourceName = source->getFullyQualifiedName();
    project()->resetProject();

    const NodePtr node = createNode(kPluginIdPrecomp), reader = createNode<GainEffect>();
    // Connected while the pre-comp is still empty, so the input must be worked out from the
    // settings made afterwards.
    ASSERT_TRUE(reader->connectInput(node, 0));
    param<KnobFile>(node, "projectFilename")->setValue(folder.file("inner.oxp"));
    param<KnobBool>(node, "preRender")->setValue(false);
    param<KnobString>(node, "outputNode")->setValue(group->getScriptName());
    ASSERT_NE(reader->getInput(0), nullptr);
    // The lookup passes through two containers, the pre-comp and then the group named as its
    // output, and ends at the node that feeds the group's Output.
    EXPECT_EQ(reader->getInput(0)->getFullyQualifiedName(), sourceName);
    // The node found must belong to the pre-comp's own application, not to the main one.
    EXPECT_EQ(reader->getInput(0)->getApp(), effectOf<PrecompNode>(node)->getPrecompApp());
}

}  // namespace
}  // namespace Ombrix::Test
