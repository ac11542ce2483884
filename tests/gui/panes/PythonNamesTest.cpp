#include <QTest>
#include <algorithm>

#include "engine/python/Interpreter.h"
#include "engine/python/Variables.h"
#include "gui/panes/LayoutRestore.h"
#include "gui/panes/LayoutSerialization.h"
#include "gui/panes/ProjectGui.h"
#include "gui/panes/ProjectGuiSerialization.h"
#include "gui/viewer/ViewerTab.h"
#include "tests/gui/panes/PaneFixture.h"

namespace Ombrix::Test {
namespace {

/// The application object of the window as scripts see it: panes by name and viewers by script name.
constexpr char kScriptApp[] = R"(
class _Pane(object):
    def __init__(self, name):
        self.name = name
class _App(object):
    def getTabWidget(self, name):
        return _Pane(name)
    def getViewer(self, name):
        return 'viewer ' + name
app2 = _App()
)";

class PythonNames : public PaneFixture {
protected:
    static void SetUpTestSuite() {
        PaneFixture::SetUpTestSuite();
        if (!Python::isInterpreterRunning()) Python::startInterpreter();
        Python::enableInterrupts();
    }

    void SetUp() override {
        ASSERT_TRUE(Python::runScript(kScriptApp).succeeded());
        PaneFixture::SetUp();
    }

    static bool defined(const std::string& path) { return Python::isVariableDefined(path); }

    ViewerTab* addViewer(TabWidget* pane, const QString& name) {
        auto* viewer = new ViewerTab(gui.get(), nullptr, gui.get());
        viewer->setScriptName(name);
        viewer->setLabel(name);
        EXPECT_TRUE(pane->appendTab(viewer, viewer));
        return viewer;
    }
};

TEST_F(PythonNames, PanesAndTheirViewersAreAttributesThatFollowThemOnScreen) {
    TabWidget* pane1 = firstPane();
    EXPECT_TRUE(defined("app2.pane1"));
    ViewerTab* viewer = addViewer(pane1, "Viewer1");
    addPanel(pane1, "graph");
    EXPECT_TRUE(defined("app2.pane1.Viewer1"));
    EXPECT_FALSE(defined("app2.pane1.graph")) << "only viewers and script panels are declared";

    TabWidget* pane2 = pane1->splitHorizontally(false);
    EXPECT_TRUE(defined("app2.pane2"));
    TabWidget::moveTab(viewer, viewer, pane2);
    EXPECT_FALSE(defined("app2.pane1.Viewer1"));
    EXPECT_TRUE(defined("app2.pane2.Viewer1"));

    pane2->setObjectName_mt_safe("pane3");
    EXPECT_FALSE(defined("app2.pane2"));
    EXPECT_TRUE(defined("app2.pane3"));

    // Closing a pane deletes its attribute; its viewer goes to the anchor with the pane.
    pane2->closePane();
    settle();
    EXPECT_FALSE(defined("app2.pane3"));
    EXPECT_TRUE(defined("app2.pane1.Viewer1"));
    expectEveryPanelReachable();
}

/// A node may bear the name that the next pane would take ("pane2"): the new pane takes another, and neither it nor its
/// closing touches what the application object holds under that name.
TEST_F(PythonNames, ANewPaneLeavesAnAttributeOfTheApplicationObjectAlone) {
    ASSERT_TRUE(Python::runScript("app2.pane2 = 'a node'").succeeded());
    TabWidget* pane = paneBeside(firstPane(), "curves");
    const std::string name = pane->objectName_mt_safe().toStdString();
    EXPECT_NE(name, "pane2");
    EXPECT_TRUE(defined("app2." + name));
    pane->closePane();
    settle();
    const Python::ScriptResult result = Python::runScript("assert app2.pane2 == 'a node', app2.pane2");
    EXPECT_TRUE(result.succeeded()) << result.error;

    // An object that a script made answer every name still lets a pane be made, under the first name that no other
    // pane has.
    ASSERT_TRUE(Python::runScript("_App.__getattr__ = lambda self, name: 'anything'").succeeded());
    TabWidget* another = firstPane()->splitVertically(false);
    EXPECT_EQ(another->objectName_mt_safe(), "pane2");
    // The class outlives the test: later ones in this program see a plain object again.
    EXPECT_TRUE(Python::runScript("del _App.__getattr__").succeeded());
}

/// The only tab of a floating pane dropped into empty space: the pane's window closes with it, and the new floating
/// pane that takes the tab may be handed the closed pane's free name. It keeps its attribute.
TEST_F(PythonNames, ANewFloatingPaneKeepsTheNameOfThePaneItsTabLeft) {
    TabWidget* pane1 = firstPane();
    addPanel(pane1, "graph");
    TabWidget* pane2 = paneBeside(pane1, "curves");
    pane2->floatPane();
    settle();
    ASSERT_TRUE(pane2->isFloatingWindowChild());

    pane2->startDragTab(0);
    pane2->stopDragTab(QPoint(1400, 800));
    settle();
    ASSERT_EQ(gui->getFloatingWindows().size(), 1u);
    auto* floating = qobject_cast<TabWidget*>(gui->getFloatingWindows().front()->getEmbeddedWidget());
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(floating->getTabScriptNames(), QStringList({"curves"}));
    for (TabWidget* pane : gui->getPanes()) {
        EXPECT_TRUE(defined("app2." + pane->objectName_mt_safe().toStdString())) << pane->objectName_mt_safe().toStdString();
    }
    expectEveryPanelReachable();
}

TEST_F(PythonNames, ANameThatIsNotAnIdentifierRunsNothing) {
    ASSERT_TRUE(Python::runScript("ran = False").succeeded());
    firstPane()->setObjectName_mt_safe("x')\nran = True\n#");
    ViewerTab* viewer = addViewer(firstPane(), "V'); ran = True; ('");
    EXPECT_EQ(firstPane()->currentWidget(), viewer) << "the tab still lands";
    const Python::ScriptResult result = Python::runScript("assert not ran");
    EXPECT_TRUE(result.succeeded()) << result.error;
}

/// A layout file names its panes, and each pane becomes an attribute of the application's object: a stored name that
/// the object already has (one of its functions) would put the pane in its place and break every script that calls
/// it, and the viewers declared through it.
TEST_F(PythonNames, AStoredPaneNameNeverReplacesWhatTheApplicationObjectHas) {
    TabWidget* pane1 = firstPane();
    addPanel(pane1, "graph");
    paneBeside(pane1, "curves");
    GuiLayoutSerialization layout;
    layout.initialize(gui.get());
    ASSERT_EQ(layout.windows.size(), 1u);
    ASSERT_TRUE(layout.windows.front()->splitter);
    layout.windows.front()->splitter->children[0].pane->name = "getViewer";
    layout.windows.front()->splitter->children[1].pane->name = "getTabWidget";
    ASSERT_TRUE(restoreWorkspaceLayout(gui.get(), layout));
    settle();
    std::vector<std::string> names;
    for (TabWidget* pane : gui->getPanes()) names.push_back(pane->objectName_mt_safe().toStdString());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"pane1", "pane2"}));
    const Python::ScriptResult result = Python::runScript(
        "assert app2.getViewer('V') == 'viewer V', app2.getViewer\n"
        "assert app2.getTabWidget('p').name == 'p'\n"
        "assert app2.pane1.name == 'pane1' and app2.pane2.name == 'pane2'\n");
    EXPECT_TRUE(result.succeeded()) << result.error;
    addViewer(gui->getPanes().front(), "Viewer1");
    EXPECT_TRUE(defined("app2." + gui->getPanes().front()->objectName_mt_safe().toStdString() + ".Viewer1"));
    expectEveryPanelReachable();
}

TEST_F(PythonNames, AScriptPanelIsMadeOnlyByCallingTheFunctionNamedInTheFile) {
    ASSERT_TRUE(Python::runScript("made = []\ndef makePanel():\n    made.append(app.getViewer('x'))\n").succeeded());
    ProjectGuiSerialization record;
    // A function of Python's own library, reachable through a module that a script imported, is not the user's
    // either: this one would drop the filters that the user set.
    ASSERT_TRUE(Python::runScript("import warnings\nwarnings.simplefilter('ignore', UserWarning)\n").succeeded());
    for (const char* function : {"makePanel", "__import__('os').system('true') or makePanel",
                                 "makePanel()\nmade.append(1)", "warnings.resetwarnings"}) {
        auto panel = std::make_shared<PythonPanelSerialization>();
        panel->name = "Panel";
        panel->pythonFunction = function;
        record.pythonPanels.push_back(panel);
    }
    gui->getProjectGui()->apply(record, false);
    const Python::ScriptResult result = Python::runScript(
        "assert made == ['viewer x'], made\n"
        "assert ('ignore', None, UserWarning, None, 0) in warnings.filters, warnings.filters\n");
    EXPECT_TRUE(result.succeeded()) << result.error;
    for (const char* text : {"makePanel", "a.b_2", "_x"}) EXPECT_TRUE(isDottedIdentifier(text)) << text;
    for (const char* text : {"", "a..b", "a.", "f()", "a b", "1a"}) EXPECT_FALSE(isDottedIdentifier(text)) << text;
}

/// A damaged or crafted file may list script panels by the thousand: a bounded number of them is made.
TEST_F(PythonNames, AProjectListingThousandsOfScriptPanelsRunsABoundedNumberOfThem) {
    ASSERT_TRUE(Python::runScript("calls = []\ndef makeMany():\n    calls.append(1)\n").succeeded());
    ProjectGuiSerialization record;
    for (int i = 0; i < 1000; ++i) {
        auto panel = std::make_shared<PythonPanelSerialization>();
        panel->name = "Panel" + std::to_string(i);
        panel->pythonFunction = "makeMany";
        record.pythonPanels.push_back(panel);
    }
    gui->getProjectGui()->apply(record, false);
    const Python::ScriptResult result =
        Python::runScript("assert len(calls) == " + std::to_string(kMaxRestoredPythonPanels) + ", len(calls)\n");
    EXPECT_TRUE(result.succeeded()) << result.error;
}

}  // namespace
}  // namespace Ombrix::Test
