/*
 * Drives the render queue through a manager that reports itself as not in the background, with
 * instances that note down what they are told instead of showing it. Each test gets a manager of
 * its own, loaded in SetUp with ProbeWriter registered as a built-in plug-in. A test sets the
 * static hook ProbeWriter::onFrame, asks the window to render and then delivers events itself,
 * since the queue does not move on without them. What the hook shares with the test sits behind a
 * mutex or an atomic.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/output/process/ProcessHandler.h"
#include "engine/project/Project.h"
#include "engine/python/Interpreter.h"
#include "tests/engine/app/ProbeEffects.h"
#include "tests/support/EngineTest.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;

class Window : public AppInstance {
public:
    using AppInstance::AppInstance;

    // Frames 1 to 9 in steps of 2 become "a#.exr 1-9:2". The process is null for a render that
    // stays in this program, so processes counts just the renders that were given one.
    void notifyRenderStarted(const QString& name, int first, int last, int step, bool, OutputEffectInstance*,
                             const ProcessHandlerPtr& process) override {
        announced.push_back(QString("%1 %2-%3:%4").arg(name).arg(first).arg(last).arg(step).toStdString());
        if (process) processes.push_back(process);
    }
    void notifyRenderDropped(OutputEffectInstance* writer) override { dropped.push_back(writer); }
    StandardButtonEnum questionDialog(const std::string&, const std::string&, bool, StandardButtons,
                                      StandardButtonEnum defaultButton) const override {
        // Returning the default makes the answer tell who was asked: a plain AppInstance answers
        // Yes even where the default is No.
        return defaultButton;
    }

    std::vector<std::string> announced;
    std::vector<ProcessHandlerPtr> processes;
    /// The writers whose waiting render the queue passed over.
    std::vector<OutputEffectInstance*> dropped;
};

class GuiManager : public AppManager {
    bool isBackground() const override { return false; }
    // window() casts to Window without a check, which holds because the manager's instances are
    // made here.
    AppInstancePtr makeNewInstance(int appID) const override { return std::make_shared<Window>(appID); }
};

/// The engine as the GUI program runs it.
class WithWindow : public testing::Test {
protected:
    void SetUp() override {
        Python::startInterpreter();
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on a
        // loaded manager.
        ASSERT_TRUE(manager.load(0, nullptr, CLArgs({"test", "--no-settings"}, false)));
        manager.registerBuiltinPlugin(
            [](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<ProbeWriter>(node); });
    }
    void TearDown() override { Python::setStreamsCaptured(false); }

    Window& window() { return static_cast<Window&>(*manager.getTopLevelInstance()); }
    OutputEffectInstance* createWriter(const NodeCollectionPtr& group = {}) {
        CreateNodeArgs args("test.Probe", group);
        return static_cast<OutputEffectInstance*>(window().createWriter("a#.exr", args)->getEffectInstance().get());
    }
    static int projectCopies() { return QDir(Project::autoSavesDir()).entryList({"*RENDER_SAVE*"}).size(); }

    GuiManager manager;
};

TEST_F(WithWindow, DialogsGoToTheTopLevelInstance) {
    EXPECT_EQ(window().getAppIDString(), "app1");
    EXPECT_EQ(Dialogs::questionDialog("t", "m", false, eStandardButtonNo, eStandardButtonNo), eStandardButtonNo);
}

TEST_F(WithWindow, QueuedRendersRunOneAfterTheOtherAndCanBeWithdrawn) {
    std::mutex mutex;
    std::vector<int> frames;
    std::atomic<bool> sawLast{false};
    ProbeWriter::onFrame = [&](ProbeWriter&, int frame) {
        const std::lock_guard lock(mutex);
        frames.push_back(frame);
        // Set anew at each frame: false for 1, true for 3. It is atomic because the waiting loop
        // reads it without the lock.
        sawLast = frame == 3;
        return eStatusOK;
    };
    manager.getCurrentSettings()->setRenderQueuingEnabled(true);
    OutputEffectInstance *first = createWriter(), *withdrawn = createWriter(), *last = createWriter();
    EXPECT_TRUE(window().startWritersRendering(false, {{first, 1, 1}, {withdrawn, 2, 2}}));
    // A step of -4 over a single frame is announced as a step of 1.
    EXPECT_TRUE(window().startWritersRendering(false, {{last, 3, 3, -4}}));
    // No event has been delivered yet, so this render is still waiting behind the first one.
    window().removeRenderFromQueue(withdrawn);
    while (!sawLast) QCoreApplication::processEvents();
    // Waits for the rendering to end, because frames is read below without the lock.
    window().getProject()->quitAnyProcessingForAllNodes_blocking();

    EXPECT_THAT(frames, ElementsAre(1, 3));
    // The withdrawn render is listed too: the notice comes when a render is asked for, not when
    // its turn comes.
    EXPECT_THAT(window().announced, ElementsAre("a#.exr 1-1:1", "a#.exr 2-2:1", "a#.exr 3-3:1"));
}

// A disable switch that an expression drives, the writer's own or its group's, is read at each frame that the render
// reaches: a render that waits in the queue goes when its turn comes though the switch is on at the time line's
// frame, as it is in a renderer's run; one that it turns off at every frame of its range is dropped.
TEST_F(WithWindow, AQueuedRenderWhoseSwitchAnExpressionDrivesRendersTheFramesWhereItIsOn) {
    // A true expression disables the writer. The first writer renders frame 1 and the queued one
    // asks for 2 and 3: "frame < 2" is false at both, which gives {1, 2, 3}, while "frame > 1" is
    // true at both, which leaves {1} and a dropped render.
    const struct {
        const char* expression;
        bool onTheGroup;
        std::vector<int> rendered;
        bool dropped;
    } cases[] = {{"frame < 2", false, {1, 2, 3}, false},
                 {"frame > 1", false, {1}, true},
                 {"frame < 2", true, {1, 2, 3}, false},
                 {"frame > 1", true, {1}, true}};
    for (const auto& [expression, onTheGroup, rendered, dropped] : cases) {
        SCOPED_TRACE(std::string(expression) + (onTheGroup ? " on the group" : ""));
        std::mutex mutex;
        std::vector<int> frames;
        ProbeWriter::onFrame = [&](ProbeWriter&, int frame) {
            const std::lock_guard lock(mutex);
            frames.push_back(frame);
            return eStatusOK;
        };
        manager.getCurrentSettings()->setRenderQueuingEnabled(true);
        CreateNodeArgs groupArgs(kPluginIdGroup);
        const NodePtr group = onTheGroup ? window().createNode(groupArgs) : nullptr;
        const auto inside = group ? std::dynamic_pointer_cast<NodeGroup>(group->getEffectInstance()) : nullptr;
        OutputEffectInstance *first = createWriter(), *queued = createWriter(inside);
        // One window serves all the cases, so the drop noted in an earlier one must not be counted
        // again.
        window().dropped.clear();
        ASSERT_TRUE(window().startWritersRendering(false, {{first, 1, 1}, {queued, 2, 3}}));
        // The expression is set only once the render waits, so the result cannot come from a check
        // made when it was queued.
        ASSERT_TRUE(window().isRenderWaiting(queued));
        (group ? group : queued->getNode())->getDisabledKnob()->setExpression(0, expression, false, false);
        while (window().isRenderWaitingOrRunning(first) || window().isRenderWaitingOrRunning(queued))
            QCoreApplication::processEvents();
        const std::lock_guard lock(mutex);
        // The first writer's frame comes first; the frames of one render may come in any order.
        std::sort(frames.begin() + std::min<std::ptrdiff_t>(1, frames.size()), frames.end());
        EXPECT_EQ(frames, rendered);
        // Not started to write nothing: passed over, which the window tells of.
        EXPECT_EQ(window().dropped, dropped ? std::vector<OutputEffectInstance*>{queued}
                                            : std::vector<OutputEffectInstance*>());
    }
}

TEST_F(WithWindow, EachRequestForAProcessHasItsOwnProjectCopyUntilItIsDone) {
    ProbeWriter::onFrame = [](ProbeWriter&, int) { return eStatusOK; };
    Settings& settings = *manager.getCurrentSettings();
    OutputEffectInstance *running = createWriter(), *writer = createWriter();
    // The first render holds the queue for as long as no event is delivered, so that no process starts.
    settings.setRenderQueuingEnabled(true);
    window().startWritersRendering(false, {{running, 1, 1}});
    // Switched on only after the first render was started, which therefore stays in this program
    // and holds the queue while the next two wait.
    settings.getKnobByNameAndType<KnobBool>("renderNewProcess")->setValue(true);

    window().startWritersRendering(false, {{writer, 1, 9, 2}});
    window().startWritersRendering(false, {{writer, 10, 20}});
    EXPECT_EQ(projectCopies(), 2);
    ASSERT_EQ(window().processes.size(), 2u);
    EXPECT_THAT(window().processes[0]->getProcessLog().toStdString(), testing::HasSubstr("1-9:2"));

    window().removeRenderFromQueue(writer);
    window().removeRenderFromQueue(writer);
    // With true as the first argument the render goes without a process although the setting is
    // still on: the count stays at 2.
    EXPECT_TRUE(window().startWritersRendering(true, {{writer, 1, 1}}));
    EXPECT_EQ(projectCopies(), 0);
    EXPECT_EQ(window().processes.size(), 2u);
}

TEST_F(WithWindow, AProjectCopyThatCannotBeSavedStartsNoProcess) {
    ProbeWriter::onFrame = [](ProbeWriter&, int) { return eStatusOK; };
    OutputEffectInstance* writer = createWriter();
    manager.getCurrentSettings()->getKnobByNameAndType<KnobBool>("renderNewProcess")->setValue(true);
    // A file where the folder of the copies should be.
    const QString folder = Project::autoSavesDir();
    // An existing folder has to go first, as no file can be opened for writing under its name. The
    // parent is then made again because opening a file creates no folders.
    QDir(folder).removeRecursively();
    QDir().mkpath(QFileInfo(folder).path());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Window does not override errorDialog, so the message goes to standard output as it does
    // without a window.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(window().startWritersRendering(false, {{writer, 1, 1}}));
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::HasSubstr("The project could not be saved for the render process."));
    EXPECT_TRUE(window().announced.empty());
    EXPECT_TRUE(window().processes.empty());
    // Left in place, the file would keep later tests from making the folder.
    QFile::remove(folder);
}

}  // namespace
}  // namespace Ombrix::Test
