#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QEventLoop>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Settings.h"
#include "engine/base/time/TimeLine.h"
#include "engine/group/NodeGroup.h"
#include "engine/group/PrecompNode.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/project/AutoSaveLocks.h"
#include "engine/project/Project.h"
#include "tests/support/EngineTest.h"
#include "tests/support/FakeWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

/// Keeps the errors that it is told, and can pretend to have a window.
class Window : public AppInstance {
public:
    using AppInstance::AppInstance;

    bool isBackground() const override { return !hasGui; }
    void errorDialog(const std::string& title, const std::string& message, bool) const override {
        errors += title + ": " + message;
    }
    StandardButtonEnum questionDialog(const std::string&, const std::string&, bool, StandardButtons,
                                      StandardButtonEnum) const override {
        return answer;
    }

    bool hasGui = false;
    StandardButtonEnum answer = eStandardButtonYes;
    mutable std::string errors;
};

class ProjectFile : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        showsDialogs = true;
    }
    AppInstancePtr makeInstance(int appID) override { return std::make_shared<Window>(appID); }
    /// Leaves the lock of a.oxp that a process of this host which has ended would: its id names no running program.
    void writeStaleLock() {
        const pid_t gone = fork();
        if (gone == 0) _exit(0);
        ASSERT_GT(gone, 0);
        ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
        folder.write("a.oxp.lock",
                     "today\nada\n" + std::to_string(gone) + "\n" + QSysInfo::machineHostName().toStdString());
    }
    /// The lock of a.oxp names this process, and goes as the project closes.
    void expectLockHeldUntilClose() {
        QString author, date, host;
        qint64 pid = 0;
        ASSERT_TRUE(Project::getLockFileInfos(folder.path().c_str(), "a.oxp", &author, &date, &host, &pid));
        EXPECT_EQ(pid, QCoreApplication::applicationPid());
        project()->resetProject();
        EXPECT_FALSE(fs::exists(folder.file("a.oxp.lock")));
    }
    Window& window() const { return static_cast<Window&>(*app()); }

    bool save(const std::string& name = "a.oxp") { return project()->saveProject(folder.path().c_str(), name.c_str()); }
    bool load(const std::string& name = "a.oxp") { return project()->loadProject(folder.path().c_str(), name.c_str()); }
    void edit(const std::string& from, const std::string& to) {
        folder.write("a.oxp", std::regex_replace(readFile(folder.file("a.oxp")), std::regex(from), to));
    }

    template <typename K>
    std::shared_ptr<K> setting(const char* name) const {
        return project()->getKnobByNameAndType<K>(name);
    }
    template <typename K>
    std::shared_ptr<K> parameter(const char* node, const char* name) const {
        return project()->getNodeByFullySpecifiedName(node)->getEffectInstance()->getKnobByNameAndType<K>(name);
    }
    NodePtr node(const char* name) const { return project()->getNodeByFullySpecifiedName(name); }

    TempDir folder;
};

TEST_F(ProjectFile, AGraphAndItsSettingsComeBackFromAnotherFolder) {
    {
        const NodePtr ramp = createNode<RampEffect>(), writer = createNode<FakeWriter>();
        const auto group = effectOf<NodeGroup>(createNode(kPluginIdGroup));
        const NodePtr gain = createNode<GainEffect>(group);
        NodeCollection::connectNodes(0, gain, group->getOutputNode(false), true);
        group->getNode()->connectInput(ramp, 0);
        writer->connectInput(group->getNode(), 0);

        const KnobDoublePtr strength = group->createDoubleKnob("strength", "Strength", 1);
        group->getOrCreateUserPageKnob()->addKnob(strength);
        strength->setValueAtTime(1, 2.);
        strength->setValueAtTime(11, 4.);
        effectOf<GainEffect>(gain)->amount()->slaveTo(0, strength, 0);
        effectOf<FakeWriter>(writer)->filename->setValue("[Project]/out.#.exr");
    }
    project()->setProjectDefaultFormat(Format(-8, 0, 1912, 1080, "HD", 1.0925));
    project()->setupProjectForStereo();
    project()->addProjectDefaultLayer(ImagePlaneDesc("Depth", "Depth", "", {"Z"}));
    project()->unionFrameRangeWith(1001, 1010);
    project()->getTimeLine()->seekFrame(1004, false, nullptr, eTimelineChangeReasonOtherSeek);
    setting<KnobString>("originalAuthor")->setDefaultValue("ada@elsewhere");
    ASSERT_TRUE(save());
    fs::create_directory(folder.file("moved"));
    fs::rename(folder.file("a.oxp"), folder.file("moved/b.oxp"));

    restart({"--no-settings"});
    registerEffect<RampEffect>(), registerEffect<GainEffect>(), registerEffect<FakeWriter>();
    // Previews were on in the saved project, by the default of its day; the preference now turns them off for new
    // projects, and so for the project that the file is read into.
    ASSERT_TRUE(setting<KnobBool>("autoPreviews")->getValue());
    setting<KnobBool>("autoPreviews")->setDefaultValue(false);
    ASSERT_TRUE(project()->loadProject(fs::relative(folder.file("moved")).c_str(), "b.oxp"));
    EXPECT_TRUE(project()->wasLoadedCompletely() && project()->isSaveUpToDate());

    EXPECT_EQ(node("Writer1")->getInput(0), node("Group1.Gain1"));
    EXPECT_EQ(node("Group1.Gain1")->getInput(0), node("Ramp1"));
    EXPECT_DOUBLE_EQ(parameter<KnobDouble>("Group1.Gain1", "amount")->getValueAtTime(6), 3.);
    std::string path = parameter<KnobOutputFile>("Writer1", "filename")->getValue();
    project()->canonicalizePath(path);
    EXPECT_EQ(path, folder.file("moved/out.#.exr"));

    Format format;
    project()->getProjectDefaultFormat(&format);
    EXPECT_EQ(format, Format(-8, 0, 1912, 1080, "", 1.0925)) << "not the standard format of the same name";
    EXPECT_THAT(project()->getProjectViewNames(), ElementsAre("Left", "Right"));
    EXPECT_EQ(project()->getProjectDefaultLayers().back().getPlaneID(), "Depth");
    EXPECT_EQ(setting<KnobInt>("frameRange")->getValue(0), 1001);
    EXPECT_EQ(project()->currentFrame(), 1004);
    EXPECT_EQ(setting<KnobString>("originalAuthor")->getValue(), "ada@elsewhere");
    EXPECT_TRUE(setting<KnobBool>("autoPreviews")->getValue()) << "the project keeps its own previews setting";
}

TEST_F(ProjectFile, LinksBetweenParametersOfDifferentGroupsComeBack) {
    // Slave, then master, by path: the top-level node, one in a group and two in a group inside it.
    std::vector<std::pair<std::string, std::string>> links;
    {
        const NodePtr top = createNode<GainEffect>();
        const auto outer = effectOf<NodeGroup>(createNode(kPluginIdGroup));
        const NodePtr middle = createNode<GainEffect>(outer);
        const auto inner = effectOf<NodeGroup>(createNode(kPluginIdGroup, outer));
        const NodePtr deep = createNode<GainEffect>(inner), deeper = createNode<GainEffect>(inner);
        // The top-level node and one inside share a script name: only their paths tell them apart.
        deep->setScriptName(top->getScriptName());
        for (const auto& [slave, master] : {std::pair{middle, top}, {top, deep}, {deeper, middle}}) {
            links.emplace_back(slave->getFullyQualifiedName(), master->getFullyQualifiedName());
            ASSERT_TRUE(effectOf<GainEffect>(slave)->amount()->slaveTo(0, effectOf<GainEffect>(master)->amount(), 0));
        }
    }
    ASSERT_TRUE(save());
    ASSERT_TRUE(load());
    for (const auto& [slave, master] : links) {
        ASSERT_TRUE(node(slave.c_str()) && node(master.c_str())) << slave << ", " << master;
        const auto [dimension, linked] = parameter<KnobDouble>(slave.c_str(), "amount")->getMaster(0);
        EXPECT_EQ(linked, parameter<KnobDouble>(master.c_str(), "amount")) << slave << " follows " << master;
        EXPECT_EQ(dimension, 0);
    }
}

/// An expression that reads the parameter's own value (its curve, without keys) gives the same result after each
/// load: the file keeps the value under the expression, which the expression's result would otherwise replace.
TEST_F(ProjectFile, AnExpressionOverItsOwnValueGivesTheSameResultAfterEachLoad) {
    {
        const auto amount = createNode<RampEffect>()->getEffectInstance()->getKnobByNameAndType<KnobDouble>("amount");
        amount->setValue(0.25);
        amount->setExpression(0, "curve(frame) * 2", false, true);
        ASSERT_DOUBLE_EQ(amount->getValue(), 0.5);
    }
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(save());
        ASSERT_TRUE(load());
        const auto amount = parameter<KnobDouble>("Ramp1", "amount");
        EXPECT_EQ(amount->getExpression(0), "curve(frame) * 2");
        EXPECT_DOUBLE_EQ(amount->getValue(), 0.5) << "after load " << round;
        EXPECT_DOUBLE_EQ(amount->getRawValue(0), 0.25) << "after load " << round;
    }
}

/// A node with the parameters of a transform that links reach in a chain, in the order of a transform: the end of
/// a chain may come before the dimension that it follows.
KnobDoublePtr chainKnob(const NodePtr& node, const char* name) {
    const EffectInstancePtr effect = node->getEffectInstance();
    if (KnobDoublePtr knob = effect->getKnobByNameAndType<KnobDouble>(name)) return knob;
    for (const auto& [knobName, dimensions] : {std::pair{"rotate", 1}, {"scale", 2}, {"center", 2}}) {
        const KnobDoublePtr knob = effect->createDoubleKnob(knobName, knobName, dimensions);
        effect->getOrCreateUserPageKnob()->addKnob(knob);
    }
    return effect->getKnobByNameAndType<KnobDouble>(name);
}

/// Each linked or animated dimension of these nodes: its expression, its master and its value at a few frames.
std::string readChains(const ProjectPtr& project, const std::vector<std::string>& nodes) {
    std::ostringstream text;
    for (const std::string& path : nodes) {
        const NodePtr node = project->getNodeByFullySpecifiedName(path);
        if (!node) return "no node " + path;
        for (const char* name : {"rotate", "scale", "center"}) {
            const KnobDoublePtr knob = node->getEffectInstance()->getKnobByNameAndType<KnobDouble>(name);
            for (int d = 0; d < knob->getDimension(); ++d) {
                const auto [masterDimension, master] = knob->getMaster(d);
                text << path << '.' << name << '[' << d << "] '" << knob->getExpression(d) << "' ";
                if (master) text << master->getHolder()->getOwnerNode()->getFullyQualifiedName() << '.'
                                 << master->getName() << '[' << masterDimension << "] ";
                for (double frame : {1., 6., 11.}) text << knob->getValueAtTime(frame, d) << ' ';
                text << knob->getValue(d) << '\n';
            }
        }
    }
    return text.str();
}

/// Chains of links whose root is keyed, under an expression, or both, read the same after a load and after the
/// restore of an auto-save as before: no dimension loses its link or its copy of the root's expression.
TEST_F(ProjectFile, ChainsOfLinksReadTheSameAfterALoadAndAnAutoSaveRestore) {
    const struct Root {
        const char* what;
        bool keyed;
        const char* expression;
    } roots[] = {{"keyed", true, ""}, {"under an expression", false, "frame * 2"},
                 {"keyed under an expression", true, "curve(frame) * 2"}};
    using Link = std::tuple<KnobDoublePtr, int, KnobDoublePtr, int>;
    std::vector<std::string> paths;
    const auto chain = [&](const Root& root, const NodePtr& rootNode, const std::vector<NodePtr>& nodes,
                           const std::vector<Link>& links) {
        const KnobDoublePtr rotate = chainKnob(rootNode, "rotate");
        if (root.keyed) rotate->setValueAtTime(1, 1.), rotate->setValueAtTime(11, 5.);
        rotate->setExpression(0, root.expression, false, true);
        for (const auto& [slave, dimension, master, masterDimension] : links) {
            ASSERT_TRUE(slave->slaveTo(dimension, master, masterDimension)) << root.what;
        }
        for (const NodePtr& node : nodes) paths.push_back(node->getFullyQualifiedName());
    };
    for (const Root& root : roots) {
        // Two links, the end first in the node.
        const NodePtr one = createNode<GainEffect>();
        chainKnob(one, "rotate");
        chain(root, one, {one}, {{chainKnob(one, "center"), 0, chainKnob(one, "rotate"), 0},
                                 {chainKnob(one, "scale"), 1, chainKnob(one, "center"), 0}});
        // Three links, the last one made first.
        const NodePtr three = createNode<GainEffect>();
        chainKnob(three, "rotate");
        chain(root, three, {three}, {{chainKnob(three, "scale"), 0, chainKnob(three, "scale"), 1},
                                     {chainKnob(three, "scale"), 1, chainKnob(three, "center"), 0},
                                     {chainKnob(three, "center"), 0, chainKnob(three, "rotate"), 0}});
        // Across two nodes, the end's node made first.
        const NodePtr end = createNode<GainEffect>(), start = createNode<GainEffect>();
        chainKnob(end, "rotate"), chainKnob(start, "rotate");
        chain(root, start, {end, start}, {{chainKnob(start, "center"), 0, chainKnob(start, "rotate"), 0},
                                          {chainKnob(end, "scale"), 1, chainKnob(start, "center"), 0}});
        // Inside a group, across two of its nodes.
        const auto group = effectOf<NodeGroup>(createNode(kPluginIdGroup));
        const NodePtr inner = createNode<GainEffect>(group), innerStart = createNode<GainEffect>(group);
        chainKnob(inner, "rotate"), chainKnob(innerStart, "rotate");
        chain(root, innerStart, {inner, innerStart},
              {{chainKnob(innerStart, "center"), 0, chainKnob(innerStart, "rotate"), 0},
               {chainKnob(inner, "scale"), 1, chainKnob(innerStart, "center"), 0},
               {chainKnob(inner, "center"), 1, chainKnob(inner, "scale"), 1}});
    }
    const std::string before = readChains(project(), paths);
    ASSERT_THAT(before, HasSubstr("Gain9.scale[1] 'curve(frame) * 2' Gain9.center[0]")) << "copies of the expression";

    const std::string name = "RENDER_SAVE chains.oxp";
    ASSERT_TRUE(save(name));
    ASSERT_TRUE(load(name));
    EXPECT_EQ(readChains(project(), paths), before) << "after a load";

    appPTR->getCurrentSettings()->getKnobByNameAndType<KnobInt>("autoSaveDelay")->setValue(0);
    window().hasGui = true;
    createNode<RampEffect>();
    project()->triggerAutoSave();
    QEventLoop loop;
    QObject::connect(project().get(), &Project::projectNameChanged, &loop, &QEventLoop::quit);
    loop.exec();
    project()->resetProject();
    ASSERT_TRUE(load(name));
    ASSERT_NE(node("Ramp1"), nullptr) << "the auto-save was restored";
    EXPECT_EQ(readChains(project(), paths), before) << "after an auto-save restore";
}

TEST_F(ProjectFile, AResetForgetsFormatsAndTheFile) {
    EXPECT_FALSE(project()->addFormat("0x0") || project()->addFormat("box") || project()->addFormat("10"));
    EXPECT_TRUE(project()->addFormat("My Format 100 x 50 2.0"));
    std::string name;
    EXPECT_TRUE(project()->getFormatNameFromRect(RectI(0, 0, 100, 50), 2., &name));
    EXPECT_EQ(name, "Format");
    createNode<RampEffect>();
    EXPECT_FALSE(project()->isGraphWorthLess());
    ASSERT_TRUE(save());

    setting<KnobString>("creationDate")->setDefaultValue("long ago");
    project()->resetProject();
    EXPECT_EQ(project()->getProjectFilename() + project()->getProjectPath(), "Untitled.oxp");
    EXPECT_NE(setting<KnobString>("creationDate")->getValue(), "long ago") << "the new project is created now";
    EXPECT_TRUE(project()->isGraphWorthLess());
    project()->setOrAddProjectFormat(Format(0, 0, 30, 20));
    project()->setOrAddProjectFormat(Format(0, 0, 40, 20));
    Format format;
    project()->getProjectDefaultFormat(&format);
    EXPECT_EQ(format, Format(0, 0, 30, 20)) << "the first format from outside is adopted";
}

/// A saved project without nodes may be replaced without a question only while it holds nothing its file lacks: a
/// settings edit, or deleting its last node, is work that closing it would lose.
TEST_F(ProjectFile, ASavedProjectWithoutNodesIsWorthKeepingOnceEdited) {
    ASSERT_TRUE(save());
    EXPECT_TRUE(project()->isGraphWorthLess()) << "saved empty and unchanged";
    setting<KnobInt>("frameRange")->setValue(100, ViewSpec::all(), 1, eValueChangedReasonUserEdited, nullptr);
    EXPECT_FALSE(project()->isGraphWorthLess()) << "an edited frame range";
    ASSERT_TRUE(save());
    EXPECT_TRUE(project()->isGraphWorthLess()) << "the edit is saved";

    const NodePtr ramp = createNode<RampEffect>();
    ASSERT_TRUE(save());
    ramp->destroyNode(true, false);
    project()->triggerAutoSave();  // as the command that deletes it does
    ASSERT_FALSE(project()->hasNodes());
    EXPECT_FALSE(project()->isGraphWorthLess()) << "the file still holds the deleted node";
    ASSERT_TRUE(load());
    EXPECT_FALSE(project()->isGraphWorthLess()) << "a project loaded with its nodes";
}

/// Without a file of its own, a project that holds only its settings is still work: an edited setting is lost without
/// a question otherwise, before its first auto-save or after it. Saving records facts of its own, which are no edit.
TEST_F(ProjectFile, AnUntitledProjectWithEditedSettingsIsWorthKeeping) {
    for (const bool autoSaved : {false, true}) {
        window().hasGui = false;  // no viewer
        project()->resetProject();
        window().hasGui = true;
        if (autoSaved) {
            project()->autoSave();
            ASSERT_TRUE(project()->hasEverAutoSaved());
            EXPECT_TRUE(project()->isGraphWorthLess()) << "an auto-save records its date and author, which is no edit";
        }
        ASSERT_TRUE(project()->isGraphWorthLess());
        setting<KnobInt>("frameRange")->setValue(100, ViewSpec::all(), 1, eValueChangedReasonUserEdited, nullptr);
        if (autoSaved) project()->autoSave();
        EXPECT_FALSE(project()->isGraphWorthLess()) << "an edited frame range, auto-saved: " << autoSaved;
    }
    const QStringList files = QDir(Project::autoSavesDir()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    ASSERT_TRUE(project()->loadProject(Project::autoSavesDir(), files.front(), true));
    EXPECT_FALSE(project()->isGraphWorthLess()) << "the recovered edit";
    ASSERT_TRUE(save());
    ASSERT_TRUE(load());
    EXPECT_TRUE(project()->isGraphWorthLess()) << "the edit is in the user's file";
}

/// The project-created callback sets a new project up: the settings it sets are where the project starts, so a new
/// window closes without a question; an edit of the user's, before it or after, is still one.
TEST_F(ProjectFile, SettingsThatTheCreatedCallbackSetsAreNoEdit) {
    runPython("def created(app):\n    app.getProjectParam('frameRange').set(10, 90)\n");
    appPTR->getCurrentSettings()->setOnProjectCreatedCB("created");
    window().hasGui = false;  // no viewer
    project()->resetProject();
    window().hasGui = true;
    app()->execOnProjectCreatedCallback();
    EXPECT_EQ(setting<KnobInt>("frameRange")->getValue(1), 90);
    EXPECT_TRUE(project()->isGraphWorthLess()) << "the callback's settings";
    setting<KnobInt>("frameRange")->setValue(100, ViewSpec::all(), 1, eValueChangedReasonUserEdited, nullptr);
    app()->execOnProjectCreatedCallback();
    EXPECT_FALSE(project()->isGraphWorthLess()) << "an edit made before the callback ran";
    appPTR->getCurrentSettings()->setOnProjectCreatedCB("");
}

TEST_F(ProjectFile, AFormatThatARenderAdoptsIsFollowedOnTheMainThread) {
    const NodePtr ramp = createNode<RampEffect>();
    const auto age = ramp->getKnobsAge();
    project()->setAutoSetProjectFormatEnabled(true);
    QThread* follower = nullptr;
    QObject::connect(project().get(), &Project::formatChanged, project().get(),
                     [&follower] { follower = QThread::currentThread(); }, Qt::DirectConnection);
    std::thread render([this] { project()->setOrAddProjectFormat(Format(0, 0, 30, 20)); });
    render.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(follower, QThread::currentThread());
    EXPECT_GT(ramp->getKnobsAge(), age) << "what was cached for the old format must not be taken for the new one";
    Format format;
    project()->getProjectDefaultFormat(&format);
    EXPECT_EQ(format, Format(0, 0, 30, 20));
}

TEST_F(ProjectFile, AFailedSaveSaysSoAndLeavesFileAndProjectAsTheyWere) {
    effectOf<FakeWriter>(createNode<FakeWriter>())->filename->setValue("[Project]/out.#.exr");
    ASSERT_TRUE(save());
    const std::string good = readFile(folder.file("a.oxp"));
    fs::create_directory(folder.file("other"));

    EXPECT_FALSE(project()->saveProject(folder.file("missing").c_str(), "b.oxp"));
    EXPECT_THAT(window().errors, HasSubstr("Save: Failed to open file "));

    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit small{1000, limit.rlim_max};
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = save() || project()->saveProject(folder.file("other").c_str(), "b.oxp");
    setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_FALSE(saved);
    EXPECT_THAT(window().errors, HasSubstr("Save: Failed to save to " + folder.file("a.oxp")));

    EXPECT_EQ(readFile(folder.file("a.oxp")), good);
    EXPECT_TRUE(fs::is_empty(folder.file("other")));
    EXPECT_EQ(project()->getProjectFilename(), "a.oxp");
    EXPECT_EQ(parameter<KnobOutputFile>("Writer1", "filename")->getValue(), "[Project]/out.#.exr");

    ASSERT_TRUE(project()->saveProject(folder.file("other").c_str(), "b.oxp"));
    EXPECT_EQ(parameter<KnobOutputFile>("Writer1", "filename")->getValue(), "[Project]/../out.#.exr");
}

TEST_F(ProjectFile, WhatCannotBeLoadedIsReported) {
    createNode<GainEffect>(effectOf<NodeGroup>(createNode(kPluginIdGroup)));
    ASSERT_TRUE(save());
    edit("test\\.Gain", "test.Gone");
    EXPECT_TRUE(load());
    EXPECT_FALSE(project()->wasLoadedCompletely()) << "a plug-in is missing inside a group";

    const auto errorOf = [&](const std::string& name) {
        EXPECT_FALSE(load(name));
        return std::exchange(window().errors, {});
    };
    EXPECT_EQ(errorOf("b.oxp"),
              "Project loader: Error while loading project: " + folder.file("b.oxp") + " : no such file.");
    // A newer major version in a file that is damaged further on: the version is what is reported.
    std::string text = readFile(folder.file("a.oxp"));
    text.replace(text.find("<VersionMajor>2"), 15, "<VersionMajor>9");
    text.replace(text.rfind("CreationDate"), 12, "Novelty");
    folder.write("a.oxp", text);
    EXPECT_THAT(errorOf("a.oxp"), HasSubstr("saved with a more recent version (9.3.14) of Ombrix"));
    folder.write("a.oxp", "<?xml");
    EXPECT_THAT(errorOf("a.oxp"), HasSubstr("Unrecognized or damaged project file"));
}

TEST_F(ProjectFile, OnlyFilesOfTheFirstVersionNamePlugInsInLowerCase) {
    createNode<GainEffect>();
    ASSERT_TRUE(save());
    edit("test\\.Gain", "test.gain");
    ASSERT_TRUE(load());
    EXPECT_EQ(node("Gain1"), nullptr);

    edit("Ombrix v[0-9.]+ Release", "Ombrix v1.0.0");
    ASSERT_TRUE(load());
    EXPECT_NE(node("Gain1"), nullptr);
    EXPECT_FALSE(app()->wasProjectCreatedWithLowerCaseIDs()) << "the next file is judged on its own";
}

TEST_F(ProjectFile, OnlyThisProcessesLockIsRemoved) {
    ASSERT_TRUE(save());
    QString author, date, host;
    qint64 pid = 0;
    ASSERT_TRUE(Project::getLockFileInfos(folder.path().c_str(), "a.oxp", &author, &date, &host, &pid));
    EXPECT_EQ(pid, QCoreApplication::applicationPid());
    ASSERT_TRUE(save("b.oxp"));
    EXPECT_FALSE(fs::exists(folder.file("a.oxp.lock")));

    const std::string foreign = "today\nada\n" + std::to_string(pid) + "\nanother-host";
    folder.write("a.oxp.lock", foreign);
    ASSERT_TRUE(load());
    EXPECT_FALSE(fs::exists(folder.file("b.oxp.lock")));
    project()->resetProject();
    EXPECT_EQ(readFile(folder.file("a.oxp.lock")), foreign);
}

// A process killed with the project open leaves its lock behind; the next session on this host that opens the
// project owns it from then on and takes it away as it closes, even without saving.
TEST_F(ProjectFile, AStaleLockOfThisHostIsTakenOverAndRemovedAtClose) {
    ASSERT_TRUE(save());
    project()->resetProject();
    ASSERT_FALSE(fs::exists(folder.file("a.oxp.lock")));
    ASSERT_NO_FATAL_FAILURE(writeStaleLock());

    ASSERT_TRUE(load());
    ASSERT_NO_FATAL_FAILURE(expectLockHeldUntilClose());

    // After a restart of the machine the id may be another program's, which holds no project.
    const std::string reused = "today\nada\n" + std::to_string(getppid()) + "\n" +
                               QSysInfo::machineHostName().toStdString();
    folder.write("a.oxp.lock", reused);
    ASSERT_TRUE(load());
    project()->resetProject();
    EXPECT_FALSE(fs::exists(folder.file("a.oxp.lock")));

    // A running program of this installation keeps its lock.
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    const pid_t running = fork();
    if (running == 0) {
        char byte;
        close(hold[1]);
        _exit(read(hold[0], &byte, 1) < 0 ? 1 : 0);
    }
    close(hold[0]);
    const std::string alive = "today\nada\n" + std::to_string(running) + "\n" +
                              QSysInfo::machineHostName().toStdString();
    folder.write("a.oxp.lock", alive);
    ASSERT_TRUE(load());
    project()->resetProject();
    close(hold[1]);
    waitpid(running, nullptr, 0);
    EXPECT_EQ(readFile(folder.file("a.oxp.lock")), alive);
}

TEST_F(ProjectFile, AnEditOfTheProjectSettingsLeavesChangesToSave) {
    const std::function<void()> edits[] = {
        [&] { setting<KnobInt>("frameRange")->setValue(100, ViewSpec::all(), 1, eValueChangedReasonUserEdited, nullptr); },
        [&] { setting<KnobDouble>("frameRate")->setValue(30., ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr); },
        [&] { setting<KnobBool>("autoPreviews")->setValue(false, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr); },
    };
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        ASSERT_TRUE(save());
        QCoreApplication::processEvents();
        EXPECT_TRUE(project()->isSaveUpToDate()) << "a project just saved has nothing to save";
        ASSERT_TRUE(load());
        QCoreApplication::processEvents();
        EXPECT_TRUE(project()->isSaveUpToDate()) << "a project just loaded has nothing to save";
        edits[i]();
        EXPECT_FALSE(project()->isSaveUpToDate()) << "edit " << i;
    }
}

/// An edit that renders nothing is saved all the same: a node's parameter that asks for no render, such as a
/// tracker's settings, its preview, label and name leave changes to save. A button that asks for no render, as a tool
/// bar's, holds nothing to save, nor does a parameter that the file does not keep.
TEST_F(ProjectFile, EditsThatRenderNothingLeaveChangesToSave) {
    const NodePtr ramp = createNode<RampEffect>();
    EffectInstance* effect = ramp->getEffectInstance().get();
    const auto quiet = KnobFactory::createKnob<KnobDouble>(effect, "quiet");
    quiet->setEvaluateOnChange(false);
    const auto unsaved = KnobFactory::createKnob<KnobDouble>(effect, "unsaved");
    unsaved->setEvaluateOnChange(false);
    unsaved->setIsPersistent(false);
    const auto button = KnobFactory::createKnob<KnobButton>(effect, "press");
    button->setEvaluateOnChange(false);
    const struct {
        const char* what;
        std::function<void()> edit;
        bool changes;
    } edits[] = {
        {"by the user", [&] { quiet->setValue(2., ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr); }, true},
        {"by the plug-in", [&] { quiet->setValue(3., ViewSpec::all(), 0, eValueChangedReasonPluginEdited, nullptr); },
         true},
        {"a key", [&] { quiet->setValueAtTime(5, 4., ViewSpec::all(), 0); }, true},
        // The node's own switches and texts, which render nothing either.
        {"preview", [&] { ramp->togglePreview(); }, true},
        {"label", [&] { ramp->setLabel("Sky ramp"); }, true},
        {"script name", [&] { ramp->setScriptName("skyRamp"); }, true},
        {"disabled", [&] { ramp->setNodeDisabled(true); }, true},
        {"inputs hidden", [&] { ramp->setHideInputsKnobValue(true); }, true},
        {"a button pressed", [&] { button->trigger(); }, false},
        {"a parameter not kept",
         [&] { unsaved->setValue(5., ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr); }, false},
    };
    for (const auto& edit : edits) {
        ASSERT_TRUE(save());
        ASSERT_TRUE(project()->isSaveUpToDate()) << edit.what;
        edit.edit();
        EXPECT_EQ(!project()->isSaveUpToDate(), edit.changes) << edit.what;
    }
}

/// The edits of a parameter's animation, expression and link that the curve editor, the dope sheet and the panel
/// make, each on a parameter that renders and on one that asks for no render.
TEST_F(ProjectFile, EditsOfAnimationExpressionsAndLinksLeaveChangesToSave) {
    const NodePtr ramp = createNode<RampEffect>();
    EffectInstance* effect = ramp->getEffectInstance().get();
    const auto master = KnobFactory::createKnob<KnobDouble>(effect, "master");
    for (const bool renders : {true, false}) {
        SCOPED_TRACE(renders ? "renders" : "asks for no render");
        // Python knows the node's own parameters only, which an expression needs.
        std::shared_ptr<KnobDouble> knob = effect->getKnobByNameAndType<KnobDouble>("amount");
        if (!renders) {
            knob = KnobFactory::createKnob<KnobDouble>(effect, "quiet");
            knob->setEvaluateOnChange(false);
        }
        const struct {
            const char* what;
            std::function<void()> edit;
        } edits[] = {
            {"key added", [&] { knob->setValueAtTime(10, 1., ViewSpec::all(), 0); }},
            {"another key", [&] { knob->setValueAtTime(20, 2., ViewSpec::all(), 0); }},
            {"key moved",
             [&] {
                 KeyFrame moved;
                 ASSERT_TRUE(knob->moveValueAtTime(eCurveChangeReasonFromCurveEditor, 20, ViewSpec::all(), 0, 5, 0.5,
                                                   &moved));
             }},
            {"interpolation",
             [&] {
                 KeyFrame key;
                 ASSERT_TRUE(knob->setInterpolationAtTime(eCurveChangeReasonFromDopeSheet, ViewSpec::all(), 0, 10,
                                                          eKeyframeTypeConstant, &key));
             }},
            {"key deleted",
             [&] { knob->deleteValueAtTime(eCurveChangeReasonFromDopeSheet, 25, ViewSpec::all(), 0, false); }},
            {"animation removed", [&] { knob->removeAnimation(ViewSpec::all(), 0); }},
            {"expression", [&] { if (renders) knob->setExpression(0, "frame * 2", false, true); }},
            {"expression cleared", [&] { if (renders) knob->clearExpression(0, true); }},
            {"link", [&] { ASSERT_TRUE(knob->slaveTo(0, master, 0)); }},
            {"unlink", [&] { knob->unSlave(0, false); }},
        };
        for (const auto& edit : edits) {
            ASSERT_TRUE(save());
            ASSERT_TRUE(project()->isSaveUpToDate()) << edit.what;
            edit.edit();
            const bool skipped = !renders && std::string(edit.what).find("expression") == 0;
            EXPECT_TRUE(skipped || !project()->isSaveUpToDate()) << edit.what;
        }
    }
}

TEST_F(ProjectFile, AnEditIsAutoSavedAndOfferedAtTheNextLoad) {
    appPTR->getCurrentSettings()->getKnobByNameAndType<KnobInt>("autoSaveDelay")->setValue(0);
    const std::string name = "RENDER_SAVE notes.oxp";
    ASSERT_TRUE(save(name));
    createNode<RampEffect>();
    window().hasGui = true;
    project()->triggerAutoSave();
    EXPECT_FALSE(project()->isSaveUpToDate());
    QEventLoop loop;
    QObject::connect(project().get(), &Project::projectNameChanged, &loop, &QEventLoop::quit);
    loop.exec();

    const std::string autoSave = folder.file(name + ".autosave");
    EXPECT_TRUE(app()->saveTemp(folder.file("copy.oxp")));
    window().answer = eStandardButtonEscape;
    ASSERT_TRUE(load(name));
    EXPECT_EQ(node("Ramp1"), nullptr);

    window().answer = eStandardButtonYes;
    ASSERT_TRUE(load(name));
    EXPECT_NE(node("Ramp1"), nullptr);
    EXPECT_EQ(project()->getProjectFilename().toStdString(), name);
    EXPECT_FALSE(project()->isSaveUpToDate());

    project()->resetProject();
    ASSERT_TRUE(save("next.oxp"));
    EXPECT_TRUE(fs::exists(autoSave)) << "it belongs to the project before";
    window().answer = eStandardButtonNo;
    ASSERT_TRUE(load(name));
    EXPECT_FALSE(fs::exists(autoSave));
}

TEST_F(ProjectFile, AProjectThatIsClosingIsNotAutoSaved) {
    appPTR->getCurrentSettings()->getKnobByNameAndType<KnobInt>("autoSaveDelay")->setValue(0);
    ASSERT_TRUE(save());
    createNode<RampEffect>();
    window().hasGui = true;
    project()->triggerAutoSave();
    project()->reset(false, false);
    while (project()->isProjectClosing()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    EXPECT_FALSE(fs::exists(folder.file("a.oxp.autosave"))) << "it would be offered when the project is opened again";
}

TEST_F(ProjectFile, AnUntitledProjectKeepsOneAutoSave) {
    createNode<RampEffect>();
    window().hasGui = true;
    project()->autoSave();
    const QStringList files = QDir(Project::autoSavesDir()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const std::string autoSave = (Project::autoSavesDir() + '/' + files.front()).toStdString();
    // A later auto-save replaces that very file in one step: a new name beside it would have to be followed by a
    // removal of the old one, and a crash between the two would leave both to be offered.
    QThread::msleep(2);
    createNode<RampEffect>();
    project()->autoSave();
    EXPECT_EQ(QDir(Project::autoSavesDir()).entryList(QDir::Files).join(' ').toStdString(),
              files.front().toStdString());
    EXPECT_THAT(readFile(autoSave), HasSubstr("Ramp2")) << "it holds the newest edit";

    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit small{100, limit.rlim_max};
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    QThread::msleep(2);
    project()->autoSave();
    setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_EQ(QDir(Project::autoSavesDir()).entryList(QDir::Files), files) << "an auto-save that fails keeps the last";

    ASSERT_TRUE(project()->loadProject(Project::autoSavesDir(), files.front(), true));
    EXPECT_NE(node("Ramp1"), nullptr);
    EXPECT_EQ(project()->getProjectFilename() + project()->getProjectPath(), "Untitled.oxp");
    EXPECT_FALSE(project()->hasProjectBeenSavedByUser());
    // The restored project goes on in the file it came from.
    QThread::msleep(2);
    createNode<RampEffect>();
    project()->autoSave();
    EXPECT_EQ(QDir(Project::autoSavesDir()).entryList(QDir::Files).join(' ').toStdString(),
              files.front().toStdString());
    EXPECT_THAT(readFile(autoSave), HasSubstr("Ramp3"));
    ASSERT_TRUE(save());
    EXPECT_TRUE(QDir(Project::autoSavesDir()).entryList(QDir::Files).isEmpty());
}

/// Another process of the same user, that claims an auto-save and holds it until it is killed. It takes the lock
/// file itself, as a program started afresh would: a forked copy would start with this process's claims.
class OtherProcess {
public:
    explicit OtherProcess(const QString& autoSavePath) {
        int channel[2];
        if (::pipe(channel) != 0) return;
        _pid = ::fork();
        if (_pid == 0) {
            const QString lockPath = AutoSaveLocks::lockPathFor(autoSavePath);
            QDir().mkpath(QFileInfo(lockPath).absolutePath());
            auto* lock = new QLockFile(lockPath);
            lock->setStaleLockTime(0);
            const char held = lock->tryLock(0) ? 'y' : 'n';
            (void)!::write(channel[1], &held, 1);
            for (;;) ::pause();
        }
        char held = 'n';
        if (_pid > 0 && ::read(channel[0], &held, 1) == 1) holds = held == 'y';
        ::close(channel[0]);
        ::close(channel[1]);
    }
    ~OtherProcess() { kill(); }

    void kill() {
        if (_pid <= 0) return;
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
        _pid = 0;
    }

    bool holds = false;

private:
    pid_t _pid = 0;
};

TEST_F(ProjectFile, AnUntitledAutoSaveIsHeldByItsProcessUntilItsProjectLetsItGo) {
    const QDir autoSaves(Project::autoSavesDir());
    createNode<RampEffect>();
    window().hasGui = true;
    project()->autoSave();
    const QString ours = project()->getLastAutoSaveFilePath();
    ASSERT_TRUE(QFileInfo::exists(ours));
    ASSERT_TRUE(QFileInfo::exists(AutoSaveLocks::lockPathFor(ours))) << "held while the project has it";
    EXPECT_FALSE(OtherProcess(ours).holds);

    // Another process's auto-save: neither cleared nor taken over by a project that loads it, while it runs.
    const QString theirs = autoSaves.filePath("Untitled.oxp.autosave.77");
    ASSERT_TRUE(QFile::copy(ours, theirs));
    OtherProcess other(theirs);
    ASSERT_TRUE(other.holds);
    EXPECT_FALSE(AutoSaveLocks::acquire(theirs));
    Project::clearAutoSavesDir();
    EXPECT_TRUE(QFileInfo::exists(theirs));
    EXPECT_FALSE(QFileInfo::exists(ours)) << "this process's own auto-saves are cleared";
    EXPECT_FALSE(QFileInfo::exists(AutoSaveLocks::lockPathFor(ours)));

    ASSERT_TRUE(project()->loadProject(Project::autoSavesDir(), "Untitled.oxp.autosave.77", true));
    EXPECT_NE(node("Ramp1"), nullptr);
    QThread::msleep(2);
    project()->autoSave();
    const QString next = project()->getLastAutoSaveFilePath();
    EXPECT_NE(QFileInfo(next), QFileInfo(theirs)) << "the restored project writes an auto-save of its own";
    project()->removeLastAutosave();
    EXPECT_TRUE(QFileInfo::exists(theirs));
    EXPECT_FALSE(QFileInfo::exists(next));

    // Killed, the process leaves its lock; the next claim takes it over, and a project that loads the file goes on
    // in it and lets it go when it is saved under a name.
    other.kill();
    ASSERT_TRUE(QFileInfo::exists(AutoSaveLocks::lockPathFor(theirs)));
    ASSERT_TRUE(project()->loadProject(Project::autoSavesDir(), "Untitled.oxp.autosave.77", true));
    EXPECT_EQ(QFileInfo(project()->getLastAutoSaveFilePath()), QFileInfo(theirs));
    EXPECT_FALSE(OtherProcess(theirs).holds);
    ASSERT_TRUE(save());
    EXPECT_FALSE(QFileInfo::exists(theirs));
    EXPECT_FALSE(QFileInfo::exists(AutoSaveLocks::lockPathFor(theirs)));

    // A project closed without a word leaves its auto-save for the next start, of this or another process.
    project()->resetProject();
    createNode<RampEffect>();
    project()->autoSave();
    const QString left = project()->getLastAutoSaveFilePath();
    project()->resetProject();
    EXPECT_TRUE(QFileInfo::exists(left));
    EXPECT_TRUE(OtherProcess(left).holds);
}

TEST(AutoSaveLocksDeathTest, ALockWhoseFolderWentBeforeTheExitGoesWithoutAWarning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto holdThenLoseTheFolder = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            if (message.contains(QLatin1String("lock file"))) _exit(3);
        });
        QTemporaryDir home;
        if (!AutoSaveLocks::acquire(QDir(home.path()).filePath("Untitled.oxp.autosave"))) return 2;
        QDir(home.path()).removeRecursively();
        return 0;
    };
    EXPECT_EXIT(std::exit(holdThenLoseTheFolder()), testing::ExitedWithCode(0), "");
}

// After a crash the project goes on in its auto-save: it is the saved file's, whose stale lock it takes over, and
// another program that opens the file meanwhile is warned as for the file itself.
TEST_F(ProjectFile, ASavedProjectThatGoesOnInItsAutoSaveHoldsItsLock) {
    window().hasGui = true;
    ASSERT_TRUE(save());
    createNode<RampEffect>();
    project()->autoSave();
    ASSERT_TRUE(QFileInfo::exists(project()->getLastAutoSaveFilePath()));
    project()->resetProject();
    ASSERT_NO_FATAL_FAILURE(writeStaleLock());

    window().answer = eStandardButtonYes;
    ASSERT_TRUE(load());
    ASSERT_NE(node("Ramp1"), nullptr) << "restored from the auto-save";
    ASSERT_NO_FATAL_FAILURE(expectLockHeldUntilClose());
}

// The project is left without it, so another program of the user's may offer it as this one would at the next opening.
TEST_F(ProjectFile, AnAutoSaveThatFailsToLoadIsLetGo) {
    window().hasGui = true;
    ASSERT_TRUE(save());
    folder.write("a.oxp.autosave", "<?xml");
    const QString autoSave = QString::fromStdString(folder.file("a.oxp.autosave"));
    window().answer = eStandardButtonYes;
    EXPECT_FALSE(load());
    EXPECT_THAT(window().errors, HasSubstr("Unrecognized or damaged project file"));
    EXPECT_TRUE(QFileInfo::exists(autoSave));
    EXPECT_FALSE(QFileInfo::exists(AutoSaveLocks::lockPathFor(autoSave)));
}

TEST(AutoSaveLocksDeathTest, AnAutoSaveStillHeldAtTheExitLeavesNoLockFolderBesideItsProject) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs the test afresh: it finds the parent's folder in the environment.
    QTemporaryDir made;
    if (qEnvironmentVariableIsEmpty("OMBRIX_TEST_LOCKS_FOLDER")) qputenv("OMBRIX_TEST_LOCKS_FOLDER", made.path().toUtf8());
    const QDir folder(qEnvironmentVariable("OMBRIX_TEST_LOCKS_FOLDER"));
    const QString autoSave = folder.filePath("a.oxp.autosave");
    const auto holdUntilTheExit = [&autoSave] {
        QFile file(autoSave);
        if (!file.open(QIODevice::WriteOnly) || !AutoSaveLocks::acquire(autoSave)) return 2;
        return QFileInfo::exists(AutoSaveLocks::lockPathFor(autoSave)) ? 0 : 3;
    };
    EXPECT_EXIT(std::exit(holdUntilTheExit()), testing::ExitedWithCode(0), "");
    EXPECT_TRUE(QFileInfo::exists(autoSave)) << "left for the next start to offer";
    EXPECT_FALSE(folder.exists("Locks"));
    qunsetenv("OMBRIX_TEST_LOCKS_FOLDER");
}

TEST_F(ProjectFile, TheAutoSaveOfASavedProjectIsLeftToTheProgramThatWritesIt) {
    ASSERT_TRUE(save());
    createNode<RampEffect>();
    const QString theirs = QString::fromStdString(folder.file("a.oxp.autosave"));
    ASSERT_TRUE(app()->saveTemp(theirs.toStdString()));
    const std::string written = readFile(theirs.toStdString());
    project()->resetProject();
    window().hasGui = true;

    OtherProcess other(theirs);
    ASSERT_TRUE(other.holds);
    for (const StandardButtonEnum answer : {eStandardButtonYes, eStandardButtonNo}) {
        window().answer = answer;
        ASSERT_TRUE(load());
        EXPECT_EQ(node("Ramp1"), nullptr) << "neither offered nor taken over while its program runs";
        EXPECT_TRUE(project()->isSaveUpToDate());
        EXPECT_TRUE(QFileInfo::exists(theirs)) << "answer " << answer;
    }

    // This program writes an auto-save of its own beside it, and removes only that one.
    createNode<RampEffect>();
    project()->autoSave();
    const QString ours = project()->getLastAutoSaveFilePath();
    EXPECT_NE(QFileInfo(ours), QFileInfo(theirs));
    EXPECT_TRUE(QFileInfo(ours).fileName().startsWith("a.oxp.autosave"));
    EXPECT_TRUE(readFile(theirs.toStdString()) == written) << "their auto-save is left as it was";
    ASSERT_TRUE(save());
    EXPECT_FALSE(QFileInfo::exists(ours));
    EXPECT_TRUE(readFile(theirs.toStdString()) == written) << "their auto-save is left as it was";

    // Once that program is gone, its auto-save is offered; this program then holds it while it goes on in it.
    other.kill();
    window().answer = eStandardButtonYes;
    ASSERT_TRUE(load());
    ASSERT_NE(node("Ramp1"), nullptr);
    EXPECT_EQ(node("Ramp2"), nullptr);
    EXPECT_FALSE(OtherProcess(theirs).holds);
    project()->autoSave();
    EXPECT_EQ(QFileInfo(project()->getLastAutoSaveFilePath()), QFileInfo(theirs));
    ASSERT_TRUE(save());
    EXPECT_FALSE(QFileInfo::exists(theirs));
    EXPECT_FALSE(QDir(QString::fromStdString(folder.path())).exists("Locks")) << "no lock folder is left beside the project";
}

TEST_F(ProjectFile, ClearingTheAutoSavesRemovesOnlyProjectAutoSaves) {
    const struct {
        const char* name;
        bool removed;
    } cases[] = {
        {"Untitled.oxp.autosave", true},
        {"shot.oxp.1.autosave", true},
        {"shot.oxp", false},
        {"RENDER_SAVE_1.oxp.autosave", false},
        {"notes.oxp.txt.RENDER_SAVE", false},
        {"notes.txt", false},
        {"oxp.autosave", false},
    };
    const QDir autoSaves(Project::autoSavesDir());
    ASSERT_TRUE(autoSaves.mkpath("."));
    for (const auto& c : cases) QFile(autoSaves.filePath(c.name)).open(QIODevice::WriteOnly);

    Project::clearAutoSavesDir();
    for (const auto& c : cases) EXPECT_EQ(autoSaves.exists(c.name), !c.removed) << c.name;
}

TEST_F(ProjectFile, CallbacksRunAndMayRedirectTheSave) {
    showsDialogs = false;
    runPython(
        "log = []\n"
        "def loaded(app): log.append('loaded')\n"
        "def closing(app): log.append('closing')\n"
        "def keeps(filename, app, autoSave): log.append(filename[-6:])\n"
        "def moves(filename, app, autoSave): return filename + '.moved'\n");
    setting<KnobString>("afterProjectLoad")->setValue("loaded");
    setting<KnobString>("beforeProjectClose")->setValue("closing");
    setting<KnobString>("beforeProjectSave")->setValue("keeps");
    ASSERT_TRUE(save("\"\\.oxp"));
    ASSERT_TRUE(load("\"\\.oxp"));
    EXPECT_EQ(evalPython("' '.join(log)"), "\"\\.oxp closing loaded");

    setting<KnobString>("beforeProjectSave")->setValue("moves");
    ASSERT_TRUE(save());
    EXPECT_TRUE(fs::exists(folder.file("a.oxp.moved")) && !fs::exists(folder.file("a.oxp")));
}

// The preferences name the callbacks of new projects: a project keeps those it was made with, and runs them after a
// restart whose preferences name others or none.
TEST_F(ProjectFile, AProjectKeepsTheCallbacksItWasMadeWith) {
    const std::pair<std::string, std::string> callbacks[] = {{"afterProjectLoad", "defaultOnProjectLoaded"},
                                                             {"beforeProjectSave", "defaultOnProjectSave"},
                                                             {"afterNodeCreated", "defaultOnNodeCreated"},
                                                             {"beforeNodeRemoval", "defaultOnNodeDelete"}};
    std::vector<std::string> arguments{"--no-settings"};
    for (const auto& [parameter, preference] : callbacks) {
        arguments.insert(arguments.end(), {"--setting", preference + "='studio_" + parameter + "'"});
    }
    ASSERT_TRUE(restart(arguments));
    for (const auto& [parameter, preference] : callbacks) {
        ASSERT_EQ(setting<KnobString>(parameter.c_str())->getValue(), "studio_" + parameter);
    }
    ASSERT_TRUE(save());

    ASSERT_TRUE(restart({"--no-settings"}));
    runPython("log = []\ndef studio_afterProjectLoad(app): log.append('loaded')\n");
    ASSERT_TRUE(load());
    for (const auto& [parameter, preference] : callbacks) {
        EXPECT_EQ(setting<KnobString>(parameter.c_str())->getValue(), "studio_" + parameter) << parameter;
    }
    EXPECT_EQ(evalPython("' '.join(log)"), "loaded");
}

// A project made with no callbacks stays without them when it is reopened under preferences that name some.
TEST_F(ProjectFile, AProjectMadeWithoutCallbacksRunsNoneThePreferencesName) {
    const std::pair<std::string, std::string> callbacks[] = {{"afterProjectLoad", "defaultOnProjectLoaded"},
                                                             {"beforeProjectSave", "defaultOnProjectSave"},
                                                             {"beforeProjectClose", "defaultOnProjectClose"},
                                                             {"afterNodeCreated", "defaultOnNodeCreated"},
                                                             {"beforeNodeRemoval", "defaultOnNodeDelete"}};
    ASSERT_TRUE(restart({"--no-settings"}));
    ASSERT_TRUE(save());

    std::vector<std::string> arguments{"--no-settings"};
    for (const auto& [parameter, preference] : callbacks) {
        arguments.insert(arguments.end(), {"--setting", preference + "='studio_" + parameter + "'"});
    }
    ASSERT_TRUE(restart(arguments));
    runPython("log = []\ndef studio_afterProjectLoad(app): log.append('loaded')\n");
    ASSERT_TRUE(load());
    for (const auto& [parameter, preference] : callbacks) {
        EXPECT_EQ(setting<KnobString>(parameter.c_str())->getValue(), "") << parameter;
    }
    EXPECT_EQ(evalPython("' '.join(log)"), "");
}

TEST_F(ProjectFile, APrecompShowsANodeOfAnotherProjectButNeverOfItself) {
    createNode<FakeWriter>()->connectInput(createNode<RampEffect>(), 0);
    ASSERT_TRUE(save("inner.oxp"));
    project()->resetProject();

    createNode<GainEffect>()->connectInput(createNode(kPluginIdPrecomp), 0);
    parameter<KnobFile>("Precomp1", "projectFilename")->setValue(folder.file("inner.oxp"));
    EXPECT_EQ(parameter<KnobChoice>("Precomp1", "writeNode")->getActiveEntry().id, "Writer1");
    parameter<KnobBool>("Precomp1", "preRender")->setValue(false);
    parameter<KnobString>("Precomp1", "outputNode")->setValue("Ramp1");
    ASSERT_TRUE(save() && load());
    ASSERT_NE(node("Gain1")->getInput(0), nullptr);
    EXPECT_EQ(node("Gain1")->getInput(0)->getApp(), effectOf<PrecompNode>(node("Precomp1"))->getPrecompApp());

    edit("inner\\.oxp", "a.oxp");
    EXPECT_TRUE(load());
    EXPECT_THAT(window().errors, HasSubstr("Pre-Comp: The pre-comp project a.oxp includes itself."));
}

}  // namespace
}  // namespace Ombrix::Test
