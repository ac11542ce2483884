/*
 * Runs background renders with probe writers that record every frame they are asked for, then
 * compares the record, the error text and the outcome. Nodes are created in the running
 * application and saved to a project, and the run restarts the application on that file; a few
 * tests render directly or from a script instead. The hook ProbeWriter::onFrame is static, so it
 * outlives the restart and reports on writers loaded from the file. The disable tests share one
 * rule: what counts is the state at each frame to render, not at the frame of the time line.
 */
#include <csignal>
#include <thread>

#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "tests/engine/app/ProbeEffects.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

/// A project with the writers Probe1 and Group1.Probe1, the disabled writer Probe2, and Dot1.
class CommandLineRender : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        createNode<ProbeWriter>();
        // Being the second probe in the project it is named Probe2, the name that the tests use
        // for a disabled writer.
        createNode<ProbeWriter>()->setNodeDisabled(true);
        createNode(kPluginIdDot);
        const NodePtr group = createNode(kPluginIdGroup);
        createNode<ProbeWriter>(effectOf<NodeGroup>(group));
        // The runs load this file, so a node created later reaches them only if its test saves
        // again.
        ASSERT_TRUE(app()->saveTemp(projectFile));

        ProbeWriter::onFrame = [this](ProbeWriter& writer, int frame) {
            // Frames may render on several threads at once, and they all insert into the same set.
            const std::lock_guard lock(mutex);
            // The frame is recorded before its status is chosen, so a frame made to fail still
            // counts as rendered.
            rendered.insert(writer.getNode()->getFullyQualifiedName() + ' ' + writer.filename() + ' ' +
                            std::to_string(frame));
            return frame == failingFrame ? eStatusFailed : eStatusOK;
        };
    }

    bool run(std::vector<std::string> arguments) {
        // A test may run several command lines; each is judged on its own frames alone.
        rendered.clear();
        arguments.insert(arguments.begin(), {"-b", "--no-settings", projectFile});
        testing::internal::CaptureStderr();
        const bool succeeded = restart(arguments);
        errors = testing::internal::GetCapturedStderr();
        return succeeded;
    }

    TempDir folder;
    // Built from folder, which must therefore be declared first.
    const std::string projectFile = folder.file("p.oxp");
    std::mutex mutex;
    // Sorting makes the comparison independent of the order in which frames finish, and keeping
    // duplicates exposes a frame rendered twice. The order is that of text, so Group1 comes before
    // Probe1.
    std::multiset<std::string> rendered;
    // No test renders a negative frame, so -1 lets them all succeed.
    int failingFrame = -1;
    std::string errors;
};

TEST_F(CommandLineRender, RendersEveryActiveWriterOrOnlyThoseNamedOverEveryRange) {
    EXPECT_TRUE(run({"7"})) << errors;
    EXPECT_THAT(rendered, ElementsAre("Group1.Probe1 default#.exr 7", "Probe1 default#.exr 7"));

    // A step of 2 takes 1 and 3 from the first range, and a step of 0 counts as 1, giving 8 and 9.
    // The file name after -w replaces the one stored in the project.
    EXPECT_TRUE(run({"1-3:2,8-9:0", "-w", "Group1.Probe1", "x#.png"})) << errors;
    EXPECT_THAT(rendered, ElementsAre("Group1.Probe1 x#.png 1", "Group1.Probe1 x#.png 3", "Group1.Probe1 x#.png 8",
                                      "Group1.Probe1 x#.png 9"));

    // The range may follow each writer named.
    EXPECT_TRUE(run({"-w", "Probe1", "2-3", "-w", "Group1.Probe1", "2-3"})) << errors;
    // Repeating the same range after each writer must not repeat the frames: a second pass would
    // show up here as duplicates.
    EXPECT_THAT(rendered, ElementsAre("Group1.Probe1 default#.exr 2", "Group1.Probe1 default#.exr 3",
                                      "Probe1 default#.exr 2", "Probe1 default#.exr 3"));

    // A disabled writer is passed over when none is named, but naming one renders nothing and says why.
    EXPECT_FALSE(run({"1-3", "-w", "Group1.Probe1", "-w", "Probe2"}));
    EXPECT_THAT(errors, testing::HasSubstr("Probe2 is disabled"));
    EXPECT_THAT(rendered, testing::IsEmpty());
}

/// A script's render of disabled writers alone renders nothing, and the script hears it as an error that names the
/// writer; the run then does not end as a success. A disabled writer beside one that renders is passed over without a
/// word.
TEST_F(CommandLineRender, AScriptsRenderOfDisabledWritersAloneRendersNothingAndFails) {
    // A run of its own for each request, as its outcome is the run's.
    const auto freshRun = [this] {
        // Started without a project, so the two writers created next are again named Probe1 and
        // Probe2, as the scripts expect.
        ASSERT_TRUE(restart({"--no-settings"}));
        createNode<ProbeWriter>();
        createNode<ProbeWriter>()->setNodeDisabled(true);
        rendered.clear();
    };
    const struct {
        const char* request;
        // An empty string stands for a render that must not mention a disabled writer.
        const char* said;
        std::multiset<std::string> rendered;
        int exitStatus;
    } cases[] = {
        {"app1.render(app1.Probe2, 1, 3)", "Probe2 is disabled: it cannot render anything.", {}, 1},
        {"app1.render([(app1.Probe2, 1, 3), (app1.Probe2, 5, 6)])", "Probe2 is disabled: it cannot render anything.",
         {}, 1},
        {"app1.render([(app1.Probe1, 4, 4), (app1.Probe2, 4, 4)])", "", {"Probe1 default#.exr 4"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        freshRun();
        testing::internal::CaptureStderr();
        // The script always ends with heard set: to the message if a RuntimeError came, to an
        // empty string if the render went through. Any other type of exception would escape the
        // except clause.
        runPython(std::string("try:\n    ") + c.request + "\n    heard = ''\nexcept RuntimeError as error:\n"
                  "    heard = str(error)\n");
        const std::string said = testing::internal::GetCapturedStderr();
        // Tests the first character: the pointer is set in every case, and only the text may be
        // empty.
        if (*c.said) {
            EXPECT_THAT(said, HasSubstr(c.said));
            EXPECT_EQ(evalPython("heard"), "Rendering failed");
        } else {
            EXPECT_THAT(said, testing::Not(HasSubstr("disabled")));
            EXPECT_EQ(evalPython("heard"), "");
        }
        EXPECT_EQ(rendered, c.rendered);
        // Even though the script caught the error, the failure must remain in the exit status.
        EXPECT_EQ(appPTR->getExitStatus(), c.exitStatus);
    }
}

/// A disable switch that an expression drives is read at each frame to render, wherever the time line stands (here
/// at frame 1). A writer that it turns off at every frame of the range renders nothing, and says so.
TEST_F(CommandLineRender, AWriterTurnedOffByAnExpressionRendersTheFramesWhereItIsOn) {
    // At frame 1, "frame < 2" switches the writer off, yet 2 and 3 must render. "frame > 1" is the
    // reverse: on at frame 1, but off at both frames requested.
    const struct {
        const char* expression;
        std::vector<std::string> arguments;
        std::multiset<std::string> rendered;
        const char* said;
    } cases[] = {
        {"frame < 2", {"-w", "Probe1", "2-3"}, {"Probe1 default#.exr 2", "Probe1 default#.exr 3"}, nullptr},
        {"frame < 2", {"2-3"}, {"Probe1 default#.exr 2", "Probe1 default#.exr 3"}, nullptr},
        {"frame > 1", {"-w", "Probe1", "2-3"}, {}, "Probe1 is disabled at every frame of its range"},
        {"frame > 1", {"-w", "Probe1", "-w", "Probe3", "2-3"}, {"Probe3 default#.exr 2", "Probe3 default#.exr 3"},
         "Probe1 is disabled at every frame of its range"},
    };
    for (const auto& c : cases) {
        // The inner parentheses make the space and the argument a std::string first; a char added
        // directly to the expression would move its pointer instead. The number of arguments tells
        // apart the last two cases, which share the expression and the first word.
        SCOPED_TRACE(c.expression + (' ' + c.arguments.front()) + ' ' + std::to_string(c.arguments.size()));
        ASSERT_TRUE(restart({"--no-settings"}));
        createNode<ProbeWriter>()->getDisabledKnob()->setExpression(0, c.expression, false, false);
        createNode<ProbeWriter>()->setNodeDisabled(true);
        // A single argument means that no writer is named, and then every active one renders.
        // Probe3 is switched off there so that only Probe1 is left to judge; the other cases leave
        // it on and render it only if they name it.
        createNode<ProbeWriter>()->setNodeDisabled(c.arguments.size() == 1);
        ASSERT_TRUE(app()->saveTemp(projectFile));
        // One writer with nothing to render fails the run even when another renders: in the last
        // case Probe3 writes both its frames and the result is still a failure.
        EXPECT_EQ(run(c.arguments), c.said == nullptr) << errors;
        EXPECT_EQ(rendered, c.rendered);
        if (c.said) {
            EXPECT_THAT(errors, HasSubstr(c.said));
        }
    }
}

/// The same holds where the writer is turned off at some frames by the switch of the group around it, or by a
/// lifetime, and the time line's frame is one of those.
TEST_F(CommandLineRender, AWriterThatItsGroupOrItsLifetimeTurnsOffRendersTheFramesWhereItIsOn) {
    // The switch belongs to the group, while the node returned is the writer inside it, whose own
    // switch stays on.
    const auto inGroup = [this](const char* expression) {
        const NodePtr group = createNode(kPluginIdGroup);
        group->getDisabledKnob()->setExpression(0, expression, false, false);
        return createNode<ProbeWriter>(effectOf<NodeGroup>(group));
    };
    const auto withLifetime = [this](int first, int last) {
        const NodePtr writer = createNode<ProbeWriter>();
        writer->getEffectInstance()->getKnobByNameAndType<KnobInt>("nodeLifeTime")->setValues(
            first, last, ViewSpec::all(), eValueChangedReasonUserEdited);
        // The range of frames has no effect until this switch turns the lifetime on.
        writer->getEffectInstance()->getKnobByNameAndType<KnobBool>("enableNodeLifeTime")->setValue(true);
        return writer;
    };
    const struct {
        const char* what;
        // A function and not a node, because the nodes must be created after the restart that each
        // case begins with.
        std::function<NodePtr()> make;
        std::multiset<std::string> rendered;
        const char* said;
    } cases[] = {
        {"group off at frame 1", [&] { return inGroup("frame < 2"); },
         {"Group1.Probe1 default#.exr 2", "Group1.Probe1 default#.exr 3"}, nullptr},
        {"group off at every frame", [&] { return inGroup("frame > 1"); }, {},
         "Group1.Probe1 is disabled at every frame of its range"},
        {"lifetime without frame 1", [&] { return withLifetime(2, 5); },
         {"Probe1 default#.exr 2", "Probe1 default#.exr 3"}, nullptr},
        {"lifetime outside the range", [&] { return withLifetime(5, 6); }, {},
         "Probe1 is disabled at every frame of its range"},
        {"switched off, with a lifetime",
         [&] {
             // The lifetime covers 2 and 3, but a plain switch still wins. The message is then the
             // general one and not the one about the range, since no frame could render.
             const NodePtr writer = withLifetime(2, 5);
             writer->setNodeDisabled(true);
             return writer;
         },
         {}, "Probe1 is disabled: it cannot render anything."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(restart({"--no-settings"}));
        // The name is taken now because the run replaces the project, and it is what the command
        // line needs: Group1.Probe1 for a writer in a group, Probe1 otherwise.
        const std::string name = c.make()->getFullyQualifiedName();
        ASSERT_TRUE(app()->saveTemp(projectFile));
        EXPECT_EQ(run({"-w", name, "2-3"}), c.said == nullptr) << errors;
        EXPECT_EQ(rendered, c.rendered);
        if (c.said) {
            EXPECT_THAT(errors, HasSubstr(c.said));
        }
    }
}

/// A group turned off at the time line's frame lets its writer render the frames where it is on, whether the writer
/// is named or not, and one off at every frame of the range says so.
TEST_F(CommandLineRender, AWriterWhoseGroupAnExpressionTurnsOffRendersTheFramesWhereTheGroupIsOn) {
    // Expected both when the writer is named and when the run has to find it inside the group by
    // itself.
    const std::multiset<std::string> both = {"Group1.Probe1 default#.exr 2", "Group1.Probe1 default#.exr 3"};
    const struct {
        const char* expression;
        std::vector<std::string> arguments;
        std::multiset<std::string> rendered;
    } cases[] = {
        {"frame < 2", {"-w", "Group1.Probe1", "2-3"}, both},
        {"frame < 2", {"2-3"}, both},
        {"frame > 1", {"-w", "Group1.Probe1", "2-3"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression + (' ' + c.arguments.front()));
        ASSERT_TRUE(restart({"--no-settings"}));
        const NodePtr group = createNode(kPluginIdGroup);
        group->getDisabledKnob()->setExpression(0, c.expression, false, false);
        createNode<ProbeWriter>(effectOf<NodeGroup>(group));
        ASSERT_TRUE(app()->saveTemp(projectFile));
        // The run succeeds exactly when frames are expected, so the table needs no column for the
        // outcome.
        EXPECT_EQ(run(c.arguments), !c.rendered.empty()) << errors;
        EXPECT_EQ(rendered, c.rendered);
        if (c.rendered.empty()) {
            EXPECT_THAT(errors, HasSubstr("Group1.Probe1 is disabled at every frame of its range"));
        }
    }
}

TEST_F(CommandLineRender, GoesOnAfterAFailureButDoesNotReportSuccess) {
    failingFrame = 1;
    // The comma makes two separate ranges, so frame 2 shows that the next range starts after one
    // has failed.
    EXPECT_FALSE(run({"-w", "Probe1", "1,2"}));
    EXPECT_EQ(rendered.count("Probe1 default#.exr 2"), 1u);

    // The reversed range is refused with a message, while 6 still renders. The failing frame is
    // still 1, which neither this run nor the next one reaches.
    EXPECT_FALSE(run({"-w", "Probe1", "5-4,6"}));
    EXPECT_THAT(errors,
                HasSubstr("ERROR: Probe1: First frame index in the sequence is greater than the last frame index."));
    EXPECT_THAT(rendered, ElementsAre("Probe1 default#.exr 6"));

    // The script raises an error on loading. Frame 6 renders all the same, the run fails, and the
    // message goes to the script editor's text, not to the captured errors.
    EXPECT_FALSE(run({"-w", "Probe1", "6", "-l", folder.write("load.py", "1 / 0")}));
    EXPECT_THAT(scriptEditorText(), HasSubstr("Failed to load " + folder.file("load.py") + ": "));
    EXPECT_THAT(rendered, ElementsAre("Probe1 default#.exr 6"));
}

TEST_F(CommandLineRender, AWrongNameRendersNothing) {
    // The first case pairs a valid writer with an unknown one: names are checked before anything
    // starts, so Probe1 must not render either.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"-w", "Probe1", "-w", "Nope"}, "Nope does not belong to the project file. Please enter a valid Write node"},
        {{"-w", "Dot1"}, "Dot1 is not an output node! It cannot render anything."},
        {{"-i", "Nope", "a.exr"}, "Nope does not belong to the project file. Please enter a valid Read node"},
        {{"-i", "Dot1", "a.exr"}, "Dot1 is not a Read node! It cannot render anything."},
    };
    for (const auto& [arguments, message] : cases) {
        EXPECT_FALSE(run(arguments)) << message;
        EXPECT_THAT(errors, HasSubstr(std::string("ERROR: Ombrix: ") + message));
        EXPECT_THAT(rendered, IsEmpty());
    }
}

TEST_F(CommandLineRender, WaitsForTheLastFrameWithoutMultiThreading) {
    appPTR->getCurrentSettings()->setNumberOfThreads(-1);
    // Renders in the application that is already running, because a restart would lose the thread
    // setting made just above.
    EXPECT_TRUE(app()->startWritersRenderingFromNames(false, true, {"Probe1"}, {{1, 20}}));
    // Read without the lock right after the call, so the call may return only when all 20 frames
    // are done.
    EXPECT_EQ(rendered.size(), 20u);
}

TEST_F(CommandLineRender, ATerminationSignalAbortsTheRenderAndSkipsTheRest) {
    std::atomic<int> highestFrame{0};
    // Replaces the hook from SetUp, so nothing goes into rendered here; the frames are followed
    // through highestFrame alone.
    ProbeWriter::onFrame = [&](ProbeWriter& writer, int frame) {
        highestFrame = std::max<int>(highestFrame, frame);
        // raise returns only after the signal's handler has run. Each frame then spins until its
        // writer is told to abort, so an abort that did not get through would hang the test
        // instead of failing it.
        if (frame == 1) raise(SIGTERM);
        while (!writer.aborted()) std::this_thread::yield();
        return eStatusOK;
    };
    EXPECT_FALSE(run({"-w", "Probe1", "1-5000,9000"}));
    EXPECT_EQ(appPTR->getExitStatus(), 1);
    // Proves two things at once: the first range was cut short, and the second, whose only frame
    // is 9000, did not start.
    EXPECT_LT(highestFrame, 5000);
}

}  // namespace
}  // namespace Ombrix::Test
