#include <QFileInfo>
#include <QScopeGuard>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <utility>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/export/PythonLiterals.h"
#include "engine/node/Node.h"
#include "engine/project/AutoSaveLocks.h"
#include "engine/project/Project.h"
#include "engine/project/ProjectFiles.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

using testing::HasSubstr;
using testing::Not;

/// Texts that would end a literal, a line or a statement if they were written into the script as they stand.
const char* const kHostileTexts = R"(
import OmbrixEngine as E
hostile = 'q"uo\'te \\ back\nline\r\t tab \x85 \x07 \u2028 \U0001F600 end")\nimport os #'
)";

TEST(PythonLiteral, TextsAreEscapedByCodePointAndNonFiniteRealsBecomeCalls) {
    const std::pair<QString, const char*> texts[] = {
        {QString::fromUtf8("a\\b"), R"("a\\b")"},
        {QString::fromUtf8("\"'\n\x7f"), R"("\"\'\n\x7f")"},
        {QString(QChar(0x85)) + QChar(0x200b), R"("\x85\u200b")"},
        {QString::fromUcs4(U"\U0001F600\U000E0001"), "\"\xF0\x9F\x98\x80\\U000e0001\""},
    };
    for (const auto& [text, literal] : texts)
        EXPECT_EQ(PythonLiteral::escapeString(text).toStdString(), literal) << literal;

    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(PythonLiteral::longReal(-inf), "float(\"-inf\")");
    EXPECT_EQ(PythonLiteral::shortReal(inf), "float(\"inf\")");
    EXPECT_EQ(PythonLiteral::wholeReal(std::nan("")), "float(\"nan\")");
    EXPECT_EQ(PythonLiteral::longReal(0.1), "0.1");
    EXPECT_EQ(PythonLiteral::wholeReal(-2.5e10), "-25000000000");
}

class GroupExport : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerEffect<GainEffect>();
        runPython(kHostileTexts);
    }

    /// The script of the group held by the Python variable `variable`.
    std::string exportOf(const std::string& variable, const QString& pluginID = "test.Exported") {
        const auto group = std::dynamic_pointer_cast<NodeCollection>(
            project()->getNodeByFullySpecifiedName(evalPython(variable + ".getScriptName()"))->getEffectInstance());
        QString script;
        group->exportGroupToPython(pluginID, "Exported", "line one\nline \"two\"", "", "Other/Odd\"Group", 3, script);
        return script.toStdString();
    }

    /// What a script builds inside the group, without the plug-in's identity.
    static std::string body(const std::string& script) { return script.substr(script.find("def createInstance")); }

    TempDir plugins;
};

// The plug-in is found on the search path like any other, and rebuilds the group with every text as it was.
TEST_F(GroupExport, APlugInFromTheSearchPathRebuildsTheGroupWithEveryText) {
    runPython(R"(
group = app1.createNode('velkafx.built-in.Group')
inner = app1.createNode('test.Gain', group=group)
inner.setLabel(hostile)
amount = inner.getParam('amount')
for time, value, kind in ((1, 2.0, E.Ombrix.eKeyframeTypeConstant), (5, 4.0, E.Ombrix.eKeyframeTypeLinear), (9, 8.0, None)):
    amount.setValueAtTime(value, time)
    if kind is not None:
        assert amount.setInterpolationAtTime(time, kind)
second = app1.createNode('test.Gain', group=group)
assert second.getParam('amount').setExpression('thisGroup.' + inner.getScriptName() + '.amount.get() + len("\\\\")', False)
assert second.connectInput(0, inner)
group.createStringParam('note', hostile).setValue(hostile)
mode = group.createChoiceParam('mode', 'Mode')
mode.setOptions([(hostile, hostile), ('"b"', "'b'")])
mode.setValue(1)
group.createDoubleParam('in', 'In').setValue(0.25)
box = group.createGroupParam('box', 'Box')
box.setAsTab()
for make in (lambda: group.createInt2DParam('pair', 'Pair'), lambda: group.createColorParam('tint', 'Tint', True),
             lambda: group.createFileParam('file', 'File'), lambda: group.createPathParam('paths', 'Paths'),
             lambda: group.createButtonParam('press', 'Press'), lambda: group.createBooleanParam('flag', 'Flag'),
             lambda: group.createParametricParam('curve', 'Curve', 2), lambda: group.createSeparatorParam('line', 'Line')):
    param = make()
    box.addParam(param)
group.getParam('pair').setMaximum(9, 1)
group.getParam('pair').setValue(4, 1)
group.getParam('tint').setDefaultValue(0.5, 2)
group.getParam('file').setValue(hostile)
group.getParam('paths').setAsMultiPathTable()
group.getParam('flag').setVisibleByDefault(False)
group.getParam('flag').setEnabled(False, 0)
expected = (amount.getValueAtTime(3), amount.getValueAtTime(7), second.getParam('amount').getValueAtTime(7))
)");
    const std::string script = exportOf("group", "test.Ex\"ported");
    EXPECT_THAT(script, Not(HasSubstr("\nimport os")));
    for (const char* statement :
         {"createInt2DParam", "setAsTab", "setAsMultiPathTable", "createParametricParam(\"curve\", \"Curve\", 2)",
          "createSeparatorParam", "param.setVisibleByDefault(False)", "param.setEnabled(False, 0)"}) {
        EXPECT_THAT(script, HasSubstr(statement));
    }
    std::ofstream(plugins.file("Exported.py")) << script;
    const std::string expected = evalPython("expected");

    qputenv("OMBRIX_PLUGIN_PATH", plugins.path().c_str());
    const auto unset = qScopeGuard([] { qunsetenv("OMBRIX_PLUGIN_PATH"); });
    ASSERT_TRUE(restart({"--no-settings"}));
    runPython(kHostileTexts);
    const Plugin* plugin = appPTR->getPluginBinary("test.Ex\"ported", -1, -1, false);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getMajorVersion(), 3);
    EXPECT_EQ(plugin->getGrouping().join('/').toStdString(), "Other/Odd\"Group");

    runPython(R"(
group = app1.createNode('test.Ex"ported')
assert group.getParam('note').getValue() == hostile and group.getParam('note').getLabel() == hostile
assert group.getParam('mode').getValue() == 1 and group.getParam('mode').getOption(0) == hostile
assert group.getParam('in').getValue() == 0.25
inner, second = group.getNode('Gain1'), group.getNode('Gain2')
assert inner.getLabel() == hostile
amount = inner.getParam('amount')
rebuilt = (amount.getValueAtTime(3), amount.getValueAtTime(7), second.getParam('amount').getValueAtTime(7))
assert second.getInput(0).getScriptName() == inner.getScriptName()
)");
    EXPECT_EQ(evalPython("rebuilt"), expected) << "the keys keep their interpolation and the expression its text";
    EXPECT_EQ(body(exportOf("group")), body(script)) << "exporting the rebuilt group writes the same script";

    // An instance of a plug-in inside a group builds its own contents: the export only creates it.
    runPython(R"(
outer = app1.createNode('velkafx.built-in.Group')
nested = app1.createNode('test.Ex"ported', group=outer)
nested.getParam('in').setValue(0.5)
)");
    const std::string outer = exportOf("outer");
    EXPECT_THAT(outer, HasSubstr("lastNode = app.createNode(\"test.Ex\\\"ported\", 3, group)"));
    EXPECT_THAT(outer, Not(HasSubstr("groupgroup")));
    runPython(body(outer).replace(0, 18, "def rebuildOuter") +
              "\nrebuildOuter(app1, app1.createNode('velkafx.built-in.Group'))");
    EXPECT_EQ(
        evalPython("[n.getParam('in').getValue() for n in app1.getChildren()[-1].getChildren() if n.getParam('in')]"),
        "[0.5]");
}

TEST_F(GroupExport, ALinkToAParameterOutsideTheExportStopsIt) {
    runPython(R"(
source = app1.createNode('test.Gain')
group = app1.createNode('velkafx.built-in.Group')
inner = app1.createNode('test.Gain', group=group)
assert inner.getParam('amount').slaveTo(source.getParam('amount'), 0, 0)
)");
    try {
        exportOf("group");
        ADD_FAILURE() << "the export went through";
    } catch (const std::logic_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("Group1.Gain1.amount"));
    }
}

// A project keeps what a plug-in instance holds, for when its script can no longer say what it is.
TEST_F(GroupExport, AnInstanceWhoseScriptSaysNothingComesBackAsTheSavedGroup) {
    const std::string plugIn = R"(
def getPluginID(): return 'py.Glow'
def getLabel(): return 'Glow'
def createInstance(app, group):
    app.createNode('test.Gain', -1, group).setScriptName('Inner')
)";
    plugins.write("Glow.py", plugIn);
    qputenv("OMBRIX_PLUGIN_PATH", plugins.path().c_str());
    const auto unset = qScopeGuard([] { qunsetenv("OMBRIX_PLUGIN_PATH"); });
    ASSERT_TRUE(restart({"--no-settings"}));
    runPython("glow = app1.createNode('py.Glow')\nglow.getNode('Inner').getParam('amount').setValue(5.0)");
    const std::string name = evalPython("glow.getScriptName()");
    ASSERT_TRUE(project()->saveProject(plugins.path().c_str(), "a.oxp"));

    const auto reload = [&] {
        EXPECT_TRUE(restart({"--no-settings"}));
        EXPECT_TRUE(project()->loadProject(plugins.path().c_str(), "a.oxp"));
        EXPECT_TRUE(project()->wasLoadedCompletely());
        const NodePtr node = project()->getNodeByName(name);
        return node ? node->getPluginID() : std::string("no node");
    };
    EXPECT_EQ(reload(), "py.Glow");
    // Where the project saw it, but off the search path, so that no plug-in of that name is loaded.
    qunsetenv("OMBRIX_PLUGIN_PATH");
    EXPECT_NE(reload(), "no node");
    EXPECT_EQ(evalPython("app1.getNode('" + name + ".Inner').getParam('amount').getValue()"), "5.0");
    qputenv("OMBRIX_PLUGIN_PATH", plugins.path().c_str());
    plugins.write("Glow.py", "def getPluginID(): return 'py.Glow'\ndef createInstance(app, group): pass\n");
    EXPECT_EQ(reload(), kPluginIdGroup);
    runPython("inner = app1.getNode('" + name + ".Inner')");
    EXPECT_EQ(evalPython("inner.getParam('amount').getValue()"), "5.0");

    // The search for a script that is gone ends, even where folders link back to themselves.
    std::filesystem::remove(plugins.file("Glow.py"));
    std::filesystem::create_directory_symlink(plugins.path(), plugins.file("again"));
    std::filesystem::create_directory_symlink(plugins.path(), plugins.file("more"));
    EXPECT_EQ(reload(), kPluginIdGroup);
}

/// Answers every question with `answer`, and keeps each question's title and text.
class Asking : public AppInstance {
public:
    using AppInstance::AppInstance;

    StandardButtonEnum questionDialog(const std::string& title, const std::string& message, bool, StandardButtons,
                                      StandardButtonEnum) const override {
        questions.push_back(title + ": " + message);
        if (const auto run = std::exchange(duringQuestion, nullptr)) run();
        return answer;
    }

    /// Run once in the events that a load lets through as it ends.
    void processEventsFromCommand() override {
        AppInstance::processEventsFromCommand();
        if (const auto run = std::exchange(duringEvents, nullptr)) run();
    }

    StandardButtonEnum answer = eStandardButtonYes;
    mutable std::vector<std::string> questions;
    std::function<void()> duringEvents;
    /// Run once while the first question is asked, as a modal question lets timers and queued events through.
    mutable std::function<void()> duringQuestion;
    /// Run once as the first group is made, as a message that a node's creation shows lets events through.
    std::function<void()> duringCreation;

    void onGroupCreationFinished(const NodePtr& node, const NodeSerializationPtr& serialization,
                                 bool autoConnect) override {
        AppInstance::onGroupCreationFinished(node, serialization, autoConnect);
        if (const auto run = std::exchange(duringCreation, nullptr)) run();
    }

    /// Run once as the load shows a status that starts with `statusToRunAt`, as the splash screen lets events
    /// through at each.
    std::function<void()> duringStatus;
    std::string statusToRunAt;

    void updateProjectLoadStatus(const QString& status) override {
        if (!duringStatus || !status.startsWith(QString::fromStdString(statusToRunAt))) return;
        std::exchange(duringStatus, nullptr)();
    }

    /// Run once where a window would restore its layout from the file, showing statuses of its own.
    std::function<void()> duringLayout;

    /// As a window does, which is asked about a project's auto-save.
    bool hasWindow = false;
    bool isBackground() const override { return !hasWindow; }

    void onProjectLoadedWithoutGui() override {
        AppInstance::onProjectLoadedWithoutGui();
        if (const auto run = std::exchange(duringLayout, nullptr)) run();
    }
};

class PyPlugReload : public GroupExport {
protected:
    AppInstancePtr makeInstance(int appID) override { return std::make_shared<Asking>(appID); }
    Asking& asking() const { return static_cast<Asking&>(*app()); }

    static std::string plugIn(int version) {
        return "def getPluginID(): return 'py.Glow'\ndef getLabel(): return 'Glow'\ndef getVersion(): return " +
               std::to_string(version) +
               "\ndef createInstance(app, group):\n    app.createNode('test.Gain', -1, group).setScriptName('Inner')\n";
    }
};

// A project made with another version of a plug-in asks once for the whole load, and every instance follows.
TEST_F(PyPlugReload, AnotherVersionOnDiskIsAskedAboutOnceAndEveryInstanceFollowsTheAnswer) {
    plugins.write("Glow.py", plugIn(3));
    qputenv("OMBRIX_PLUGIN_PATH", plugins.path().c_str());
    const auto unset = qScopeGuard([] { qunsetenv("OMBRIX_PLUGIN_PATH"); });
    ASSERT_TRUE(restart({"--no-settings"}));
    runPython("names = [app1.createNode('py.Glow').getScriptName() for i in range(2)]");
    const std::vector<std::string> names = {evalPython("names[0]"), evalPython("names[1]")};
    ASSERT_TRUE(project()->saveProject(plugins.path().c_str(), "a.oxp"));

    struct Case {
        int found;
        StandardButtonEnum answer;
        std::string question, pluginID;
    };
    const Case cases[] = {
        {5, eStandardButtonNo,
         "New PyPlug version: Version 5 of PyPlug \"Glow\" was found in the PyPlug search path.\nThis file is using "
         "version 3.\nWould you like to update this file to use the newer version?\nIf you click 'No', the PyPlyg "
         "found in this file will be used instead.",
         kPluginIdGroup},
        {2, eStandardButtonYes,
         "Old PyPlug version: Version 2 of PyPlug \"Glow\" was found in the PyPlug search path.\nThis file is using "
         "version 3.\nWould you like to update this file to use the older version?\nIf you click 'No', the PyPlyg "
         "found in this file will be used instead.",
         "py.Glow"},
    };
    std::filesystem::remove(plugins.file("Glow.py"));
    for (const Case& c : cases) {
        // Gone from where the project saw it, and found again in a folder of the search path.
        const std::string folder = plugins.file("v" + std::to_string(c.found));
        std::filesystem::create_directory(folder);
        std::ofstream(folder + "/Glow.py") << plugIn(c.found);
        qputenv("OMBRIX_PLUGIN_PATH", folder.c_str());
        ASSERT_TRUE(restart({"--no-settings"}));
        showsDialogs = true;
        asking().answer = c.answer;
        EXPECT_TRUE(project()->loadProject(plugins.path().c_str(), "a.oxp")) << c.found;
        showsDialogs = false;
        EXPECT_THAT(asking().questions, testing::ElementsAre(c.question));
        for (const std::string& name : names) {
            const NodePtr node = project()->getNodeByName(name);
            ASSERT_NE(node, nullptr) << name;
            EXPECT_EQ(node->getPluginID(), c.pluginID) << name;
            EXPECT_NE(project()->getNodeByFullySpecifiedName(name + ".Inner"), nullptr) << name;
        }
    }
}

// Another version where the project saw it, but off the search path: no plug-in of it is loaded, so there is nothing
// to ask about, and the saved contents come back.
TEST_F(PyPlugReload, AnotherVersionThatIsNotLoadedIsNotAskedAbout) {
    plugins.write("Glow.py", plugIn(3));
    qputenv("OMBRIX_PLUGIN_PATH", plugins.path().c_str());
    const auto unset = qScopeGuard([] { qunsetenv("OMBRIX_PLUGIN_PATH"); });
    ASSERT_TRUE(restart({"--no-settings"}));
    const std::string name = evalPython("app1.createNode('py.Glow').getScriptName()");
    ASSERT_TRUE(project()->saveProject(plugins.path().c_str(), "a.oxp"));

    plugins.write("Glow.py", plugIn(40));
    qunsetenv("OMBRIX_PLUGIN_PATH");
    ASSERT_TRUE(restart({"--no-settings"}));
    // A new run reads the script anew: forget what this process read of it.
    runPython("import sys\nsys.modules.pop('Glow', None)\nsys.modules['_ombrix_importer'].modules.clear()");
    ASSERT_EQ(appPTR->getPluginsList().count("py.Glow"), 0u);
    showsDialogs = true;
    EXPECT_TRUE(project()->loadProject(plugins.path().c_str(), "a.oxp"));
    showsDialogs = false;
    EXPECT_THAT(asking().questions, testing::IsEmpty());
    EXPECT_NE(project()->getNodeByFullySpecifiedName(name + ".Inner"), nullptr);
}

// A load that must write its file again for the version the user chose writes nothing when the project was closed, or
// another one loaded in its place, while the load let events through: the file keeps its own project. Closed or
// replaced while the question waits, the project gets nothing of the file: the load stops before it makes a node.
// Closed or replaced as a node is made or as the load shows a status, the load stops there too: no later node of the
// file reaches the project that took its place, nor does the file's name. Replaced while the question about its
// auto-save waits, the load stops before it reads the file, and asks nothing more.
TEST_F(PyPlugReload, AnUpdatedFileIsNotWrittenOverByAProjectThatReplacedItDuringTheLoad) {
    plugins.write("Glow.py", plugIn(3));
    qputenv("OMBRIX_PLUGIN_PATH", plugins.path().c_str());
    const auto unset = qScopeGuard([] { qunsetenv("OMBRIX_PLUGIN_PATH"); });
    ASSERT_TRUE(restart({"--no-settings"}));
    runPython("app1.createNode('test.Gain').setScriptName('Before')");
    const std::string glow = evalPython("app1.createNode('py.Glow').getScriptName()");
    // The last node reads one named as the other project's node, which a link restored by name after the replacement
    // would reach.
    runPython("after = app1.createNode('test.Gain')\nafter.setScriptName('After')\n"
              "other = app1.createNode('test.Gain')\nother.setScriptName('Other')\nassert after.connectInput(0, other)");
    ASSERT_TRUE(project()->saveProject(plugins.path().c_str(), "a.oxp"));
    runPython("app1.getNode('" + glow + "').destroy()\napp1.getNode('Before').destroy()\n"
              "app1.getNode('After').destroy()\napp1.getNode('Other').destroy()\n"
              "app1.createNode('test.Gain').setScriptName('Other')");
    ASSERT_TRUE(project()->saveProject(plugins.path().c_str(), "b.oxp"));
    const std::string file = plugins.file("a.oxp");
    const auto contents = [&file] {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string saved = contents();
    // Gone from where the project saw it, and found again in a folder of the search path at another version.
    std::filesystem::remove(plugins.file("Glow.py"));
    const std::string folder = plugins.file("v5");
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "/Glow.py") << plugIn(5);
    qputenv("OMBRIX_PLUGIN_PATH", folder.c_str());

    const auto reset = [](AppInstance& app) { app.resetProject(); };
    const auto loadOther = [this](AppInstance& app) { app.loadProject(plugins.file("b.oxp")); };
    enum When { Ending, Asked, Making, Status, Layout };
    const struct {
        const char* way;
        When when;
        std::function<void(AppInstance&)> replace;
        std::string name;
        const char* status = "";
        bool withAutoSave = false;
    } ways[] = {
        {"reset as the load ends", Ending, reset, kUntitledProjectName},
        {"another loaded as the load ends", Ending, loadOther, "b.oxp"},
        {"reset while asked", Asked, reset, kUntitledProjectName},
        {"another loaded while asked", Asked, loadOther, "b.oxp"},
        {"reset as a node is made", Making, reset, kUntitledProjectName},
        {"another loaded as a node is made", Making, loadOther, "b.oxp"},
        {"another loaded as the links are restored", Status, loadOther, "b.oxp", "Restoring graph links"},
        {"reset as the stream preferences are restored", Status, reset, kUntitledProjectName,
         "Restoring graph stream"},
        {"reset as the layout is restored", Layout, reset, kUntitledProjectName},
        {"another loaded while its auto-save is offered", Asked, loadOther, "b.oxp", "", true},
        {"another loaded as a node of its auto-save is made", Making, loadOther, "b.oxp", "", true},
    };
    // Loaded through the project, and as a script's app.loadProject() asks for it, which empties the project after a
    // failed load.
    const struct {
        const char* through;
        std::function<bool(AppInstance&)> load;
    } loads[] = {
        {"the project", [&](AppInstance&) { return project()->loadProject(plugins.path().c_str(), "a.oxp"); }},
        {"the application", [&](AppInstance& app) { return app.loadProject(file) != nullptr; }},
    };
    for (const auto& load : loads) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(way.way) + " through " + load.through);
            std::ofstream(file) << saved;
            if (way.withAutoSave) std::ofstream(file + ".autosave") << saved;
            const auto noAutoSave = qScopeGuard([&] { std::filesystem::remove(file + ".autosave"); });
            ASSERT_TRUE(restart({"--no-settings"}));
            showsDialogs = true;
            Asking& app = asking();
            app.hasWindow = way.withAutoSave;
            app.statusToRunAt = way.status;
            (way.when == Ending  ? app.duringEvents
             : way.when == Asked ? app.duringQuestion
             : way.when == Making ? app.duringCreation
             : way.when == Status ? app.duringStatus
                                  : app.duringLayout) = [&] { way.replace(app); };
            EXPECT_EQ(load.load(app), way.when == Ending);
            showsDialogs = false;
            EXPECT_FALSE(app.duringEvents || app.duringQuestion || app.duringCreation || app.duringStatus ||
                         app.duringLayout)
                << "the load let events through";
            // The auto-save's question comes before the plug-in's.
            EXPECT_EQ(asking().questions.size(), way.withAutoSave && way.when != Asked ? 2u : 1u);
            EXPECT_EQ(project()->getProjectFilename().toStdString(), way.name);
            EXPECT_EQ(project()->getNodeByName(glow), nullptr);
            EXPECT_EQ(project()->getNodeByName("Before"), nullptr);
            EXPECT_EQ(project()->getNodeByName("After"), nullptr);
            EXPECT_EQ(project()->getNodeByName("Other") != nullptr, way.name == "b.oxp");
            // The project loaded in its place tells its own load, which lost nothing, and feeds no node of the file;
            // an emptied one lost nothing.
            EXPECT_TRUE(project()->wasLoadedCompletely());
            if (way.name == "b.oxp") EXPECT_TRUE(project()->getNodeByName("Other")->getOutputs().empty());
            EXPECT_EQ(contents(), saved);
            // The auto-save chosen is no longer this program's: another one that opens the project offers it.
            const QString lock = AutoSaveLocks::lockPathFor(QString::fromStdString(file + ".autosave"));
            if (way.withAutoSave) EXPECT_FALSE(QFileInfo::exists(lock)) << lock.toStdString();
        }
    }
    // Left alone, the load writes the version chosen into its file.
    ASSERT_TRUE(restart({"--no-settings"}));
    showsDialogs = true;
    EXPECT_TRUE(project()->loadProject(plugins.path().c_str(), "a.oxp"));
    showsDialogs = false;
    EXPECT_NE(contents(), saved);
}

// Opened again from the same auto-save while the question about it waits, the project goes on in that auto-save: the
// load that was stopped leaves its claim on it alone.
TEST_F(PyPlugReload, AProjectOpenedAgainFromTheAutoSaveOfferedKeepsIt) {
    ASSERT_TRUE(restart({"--no-settings"}));
    runPython("app1.createNode('test.Gain').setScriptName('Kept')");
    ASSERT_TRUE(project()->saveProject(plugins.path().c_str(), "a.oxp"));
    const std::string file = plugins.file("a.oxp");
    std::filesystem::copy_file(file, file + ".autosave");
    const auto noAutoSave = qScopeGuard([&] { std::filesystem::remove(file + ".autosave"); });

    ASSERT_TRUE(restart({"--no-settings"}));
    showsDialogs = true;
    Asking& app = asking();
    app.hasWindow = true;
    app.duringQuestion = [&] { EXPECT_NE(app.loadProject(file), nullptr); };
    EXPECT_FALSE(project()->loadProject(plugins.path().c_str(), "a.oxp"));
    showsDialogs = false;
    EXPECT_EQ(app.questions.size(), 2u);
    EXPECT_NE(project()->getNodeByName("Kept"), nullptr);
    const QString autoSave = QString::fromStdString(file + ".autosave");
    EXPECT_EQ(QFileInfo(project()->getLastAutoSaveFilePath()), QFileInfo(autoSave));
    EXPECT_TRUE(QFileInfo::exists(AutoSaveLocks::lockPathFor(autoSave)));
}

// Node variables are made of the level's group variable and the script name, which may itself start with "group".
TEST_F(GroupExport, NodesOfDifferentLevelsNeverShareAVariable) {
    runPython(R"(
group = app1.createNode('velkafx.built-in.Group')
outer = [app1.createNode('test.Gain', group=group) for i in range(4)]
outer[0].setScriptName('groupInner')
outer[1].setScriptName('group')
assert outer[2].connectInput(0, outer[0]) and outer[3].connectInput(0, outer[1])
sub = app1.createNode('velkafx.built-in.Group', group=group)
app1.createNode('test.Gain', group=sub).setScriptName('Inner')
sources = lambda g: sorted((n.getScriptName(), n.getInput(0).getScriptName()) for n in g.getChildren()
                           if n.getPluginID() == 'test.Gain' and n.getInput(0))
)");
    const std::string script = exportOf("group");
    runPython(body(script).replace(0, 18, "def rebuild") +
              "\ntarget = app1.createNode('velkafx.built-in.Group')\nrebuild(app1, target)");
    EXPECT_EQ(evalPython("sources(target)"), evalPython("sources(group)"));
    EXPECT_EQ(evalPython("sources(group)"), "[('Gain3', 'groupInner'), ('Gain4', 'group')]");
}

TEST_F(GroupExport, NodesOutsideTheProjectAreLeftOut) {
    runPython("group = app1.createNode('velkafx.built-in.Group')");
    const auto group = std::dynamic_pointer_cast<NodeCollection>(
        project()->getNodeByName(evalPython("group.getScriptName()"))->getEffectInstance());
    CreateNodeArgs args("test.Gain", group);
    args.setProperty(kCreateNodeArgsPropOutOfProject, true);
    args.setProperty(kCreateNodeArgsPropNodeInitialName, std::string("Hidden"));
    const NodePtr hidden = app()->createNode(args);
    ASSERT_NE(hidden, nullptr);
    ASSERT_EQ(hidden->getScriptName(), "Hidden");
    ASSERT_EQ(hidden->getGroup(), group);
    EXPECT_THAT(exportOf("group"), Not(HasSubstr("Hidden")));
}

// A parameter that its disabled group took (its panel greys it with the group) is written enabled, as the project
// file keeps it: written disabled, it stayed disabled in the plug-in's instances once the group was enabled.
TEST_F(GroupExport, AParameterTakenByItsDisabledGroupIsWrittenAsItsOwn) {
    runPython(R"(
group = app1.createNode('velkafx.built-in.Group')
box = group.createGroupParam('box', 'Box')
for name in ('taken', 'own'):
    box.addParam(group.createDoubleParam(name, name))
group.getParam('own').setEnabled(False, 0)
box.setEnabled(False, 0)
)");
    const NodePtr node = project()->getNodeByName(evalPython("group.getScriptName()"));
    ASSERT_TRUE(node);
    const KnobIPtr taken = node->getKnobByName("taken");
    ASSERT_TRUE(taken);
    taken->setDisabledByGroup(0, true);
    taken->setEnabled(0, false);
    const std::string script = exportOf("group");
    std::size_t disabled = 0;
    for (std::size_t at = script.find("param.setEnabled(False, 0)"); at != std::string::npos;
         at = script.find("param.setEnabled(False, 0)", at + 1))
        ++disabled;
    EXPECT_EQ(disabled, 2u) << "the group and the parameter disabled on its own, not the one the group took\n"
                            << script;
}

}  // namespace
}  // namespace Ombrix::Test
