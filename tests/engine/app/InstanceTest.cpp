/*
 * Tests an AppInstance that has no window: its dialogs, the loading and saving of projects, the
 * Python callbacks and scripts it runs, the clearing of caches and the handling of termination
 * signals. The engine is judged by what it leaves behind, such as captured output, script editor
 * text, files and the exit status. CountingEffect serves as a node that records the calls which
 * reach it. The signal tests act on the whole process, so the order of holding, raising and
 * restarting matters there.
 */
#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/app/manager/TerminationWatcher.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;

/// Counts what the instance asks of it.
class CountingEffect : public RampEffect {
public:
    explicit CountingEffect(const NodePtr& node) : RampEffect(node, "Counting") {}
    void purgeCaches() override { ++purges; }
    void clearLastRenderedImage() override { ++clears; }
    int purges = 0;
    int clears = 0;
};

class Instance : public EngineTest {};

// The error, warning and information dialogs set the flag they are given to false, while the
// question leaves flags[3] true. Of the two questions only the one without a flag is printed, and
// both are answered Yes although neither offers that button or has it as its default.
TEST_F(Instance, DialogsWithoutAWindowPrintOneLineOnStandardOutputAndAnswerYes) {
    bool flags[] = {true, true, true, true};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    app()->errorDialog("T", "<b>M</b>", true);
    app()->errorDialog("T", "M", &flags[0], false);
    app()->errorDialog("T", "T of X: M", false);
    app()->warningDialog("T", "M", false);
    app()->warningDialog("T", "M", &flags[1], false);
    app()->informationDialog("T", "M", false);
    app()->informationDialog("T", "M", &flags[2], false);
    const StandardButtonEnum asked =
        app()->questionDialog("T", "M", false, eStandardButtonNo | eStandardButtonCancel, eStandardButtonNo);
    const StandardButtonEnum quiet =
        app()->questionDialog("T", "M", false, eStandardButtonNo, eStandardButtonNo, &flags[3]);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: T: <b>M</b>\nERROR: T: M\nERROR: T: T of X: M\nWARNING: T: M\nWARNING: T: M\nINFO: T: M\nINFO: T: M\n"
              "QUESTION: T: M\n");
    EXPECT_EQ(errors, "");
    EXPECT_EQ(asked, eStandardButtonYes);
    EXPECT_EQ(quiet, eStandardButtonYes);
    EXPECT_THAT(flags, ElementsAre(false, false, false, true));
}

TEST_F(Instance, PlugInCachesArePurgedOnActiveNodesAndLastImagesClearedEverywhere) {
    const NodePtr top = createNode<CountingEffect>();
    const NodePtr group = createNode(kPluginIdGroup);
    // The two-argument pointer shares ownership of the group's effect while it points at the node
    // collection within it.
    const NodePtr inner =
        createNode<CountingEffect>(NodeCollectionPtr(group->getEffectInstance(), group->isEffectGroup()));
    const NodePtr asleep = createNode<CountingEffect>();
    asleep->deactivate();
    // Starts the count afresh, so that the 1 expected below comes from the call under test and not
    // from deactivating the node.
    effectOf<CountingEffect>(asleep)->clears = 0;

    app()->clearOpenFXPluginsCaches();
    app()->clearAllLastRenderedImages();
    const auto counts = [](const NodePtr& node) {
        const auto effect = effectOf<CountingEffect>(node);
        return std::pair(effect->purges, effect->clears);
    };
    EXPECT_EQ(counts(top), std::pair(1, 1));
    // The group passes the purge on to its own nodes.
    EXPECT_EQ(counts(inner).second, 1);
    EXPECT_EQ(counts(asleep), std::pair(0, 1));
}

TEST_F(Instance, LoadingAProjectKeepsTheCurrentOneOnlyWhenTheFileIsMissing) {
    TempDir folder;
    createNode<CountingEffect>();
    // Never saved by the user: saving is saving as.
    ASSERT_TRUE(app()->save(folder.file("first.oxp")));
    EXPECT_TRUE(QFileInfo::exists(folder.file("first.oxp").c_str()));

    EXPECT_EQ(app()->loadProject(folder.file("absent.oxp")), nullptr);
    EXPECT_TRUE(project()->hasNodes());

    // This file exists but cannot be parsed. By the time that shows, the current project has been
    // closed, so the null result comes with an empty project, unlike for the absent file.
    folder.write("damaged.oxp", "<nonsense");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(app()->loadProject(folder.file("damaged.oxp")), nullptr);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(project()->hasNodes());

    // The project is empty by now, so the nodes found afterwards come from the file.
    EXPECT_EQ(app()->loadProject(folder.file("first.oxp")), app());
    EXPECT_TRUE(project()->hasNodes());
}

TEST_F(Instance, TheProjectCreatedCallbackTakesOnlyAnAppAndItsFailuresAreOnlyReported) {
    runPython(
        "def good(app):\n    global calledWith\n    calledWith = type(app).__name__\n"
        "def pair(app, other): pass\n"
        "def named(project): pass\n"
        "def raising(app): raise KeyError('lost')\n");
    const std::string failure = "Failed to run onProjectCreated callback: ";
    const std::string signature =
        failure + "The on project created callback supports the following signature(s):\n- callback(app)\n";
    // "pair" is refused for its second parameter and "named" for calling its parameter project
    // instead of app, both with the supported signature spelled out. "absent" is not defined, and
    // "raising" is accepted but fails in its body.
    const std::pair<const char*, std::string> cases[] = {
        {"", ""},
        {"good", ""},
        {"pair", signature},
        {"named", signature},
        {"absent", failure},
        {"raising", "KeyError: 'lost'"},
    };
    // The script editor text keeps growing, so each case reads from where the one before ended:
    // with 120 characters seen, the next case takes substr(120).
    std::size_t seen = 0;
    for (const auto& [function, says] : cases) {
        appPTR->getCurrentSettings()->setOnProjectCreatedCB(function);
        app()->execOnProjectCreatedCallback();
        const std::string text = scriptEditorText().substr(seen);
        seen += text.size();
        if (says.empty()) {
            EXPECT_EQ(text, "") << function;
        } else {
            EXPECT_THAT(text, testing::HasSubstr(says)) << function;
        }
        if (std::string(function) == "raising") { EXPECT_THAT(text, testing::StartsWith(failure)); }
    }
    EXPECT_EQ(evalPython("calledWith"), "App");
    // A failed callback does not touch the exit status, unlike a failed script, which sets it to
    // 1.
    EXPECT_EQ(appPTR->getExitStatus(), 0);
}

TEST_F(Instance, AScriptThatDefinesCreateInstanceBuildsAsAPythonPlugInDoes) {
    const TempDir folder;
    // The script stores its findings in __main__, where evalPython can see them. Its group
    // argument answers getAppID with the same 0 as the app, and the group it makes has 0 children,
    // hence "(0, 0, 0)".
    const std::string good =
        folder.write("build_shot.py",
                     "import __main__\n"
                     "def createInstance(app, group):\n"
                     "    made = app.createNode('velkafx.built-in.Group')\n"
                     "    __main__.inside = (app.getAppID(), group.getAppID(), len(made.getChildren()))\n");
    const std::string broken =
        folder.write("broken_shot.py", "def createInstance(app, group):\n    raise KeyError('lost')\n");

    EXPECT_TRUE(app()->loadPythonScript(QFileInfo(good.c_str())));
    // A group made while the script builds gets no Input and Output nodes of its own.
    EXPECT_EQ(evalPython("inside"), "(0, 0, 0)");
    EXPECT_EQ(appPTR->getExitStatus(), 0);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(app()->loadPythonScript(QFileInfo(broken.c_str())));
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::AllOf(testing::StartsWith("ERROR: Python: "), testing::HasSubstr("KeyError: 'lost'")));
    EXPECT_EQ(appPTR->getExitStatus(), 1);
    // The exception must not leave these marks set, or later groups would go without their Input
    // and Output nodes.
    EXPECT_FALSE(app()->isCreatingPythonGroup() || app()->isCreatingNodeTree());
}

TEST_F(Instance, ClearingEveryCacheLeavesTheAutosavesAlone) {
    QDir().mkpath(Project::autoSavesDir());
    const QString autosave = Project::autoSavesDir() + "/shot.oxp.autosave";
    QFile file(autosave);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
    file.close();

    appPTR->clearAllCaches();
    // A change of the project's views clears the caches too.
    project()->setupProjectForStereo();
    EXPECT_TRUE(QFile::exists(autosave));
}

TEST_F(Instance, ASaveLeavesTheDiskCacheATableOfContents) {
    const QString table = appPTR->getDiskCacheLocation() + "/DiskCache/restoreFile.oxc";
    // Checked first, or a table left from before would pass for the one this save writes.
    ASSERT_FALSE(QFile::exists(table));
    const TempDir folder;
    ASSERT_TRUE(project()->saveProject(QString::fromStdString(folder.path() + "/"), "shot.oxp"));
    EXPECT_TRUE(QFile::exists(table));
}

TEST_F(Instance, TheEngineTypesThatSignalsCarryCanBeQueued) {
    for (const char* name : {"SequenceTime", "std::list<double>", "ViewSpec", "ViewIdx", "Variant", "RenderStatsPtr",
                             "RenderStatsMap"}) {
        // Qt can queue an argument only if its type is registered, and gives UnknownType for a
        // name it does not know.
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
    }
}

TEST_F(Instance, ATerminationSignalTakenByAnotherThreadStillWakesTheMainThreadsWait) {
    std::thread other([] {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGTERM);
        // The signal is unblocked for this thread alone and sent to it by pthread_kill, so the
        // main thread's nanosleep is not broken off unless the engine passes the signal on. The
        // pause lets that sleep begin first.
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pthread_kill(pthread_self(), SIGTERM);
    });
    // As a script's sleep does: only a signal on this thread breaks it off.
    timespec wait{5, 0};
    timespec left{};
    const int slept = nanosleep(&wait, &left);
    // Saved before the join, which might change errno.
    const int error = errno;
    other.join();
    EXPECT_EQ(slept, -1);
    EXPECT_EQ(error, EINTR);
    // Woken after 0.2 of its 5 seconds, the sleep has about 4.8 left and tv_sec is 4. Had it run
    // to its end, nanosleep would have returned 0 instead of -1.
    EXPECT_GT(left.tv_sec, 2) << "woken at once";
    EXPECT_TRUE(appPTR->isTerminationRequested());
}

TEST_F(Instance, ATerminationRequestedBeforeStartUpIsHeldUntilTheManagerWatches) {
    stop();
    // Must come before the raise, since a SIGTERM that is neither held nor handled ends the
    // process.
    TerminationWatcher::holdRequests();
    raise(SIGTERM);
    // Still here: the signal waits.
    EXPECT_FALSE(restart({"--no-settings"}));
    // The start-up gave false, yet the manager is there to be asked, and the held signal has
    // reached it as a request.
    EXPECT_TRUE(appPTR->isTerminationRequested());
    EXPECT_EQ(appPTR->getExitStatus(), 1);
}

}  // namespace
}  // namespace Ombrix::Test
