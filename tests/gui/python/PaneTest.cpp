// A script's handles on panes in the real window: splitting, tabs and floating change the workspace on screen.

#include <algorithm>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/TabBar.h"
#include "gui/panes/TabWidget.h"
#include "gui/python/ScriptEditor.h"
#include "gui/window/Gui.h"
#include "tests/gui/python/PythonTestSupport.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

TEST(ScriptPanes, SplitTabsAndFloatChangeTheWorkspace) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const size_t panes = gui->getPanes().size();
        const std::string first = gui->getPanes().front()->objectName_mt_safe().toStdString();
        runPython("import OmbrixGui\npane = app1.getTabWidget('" + first + "')\n" + R"py(
assert pane is not None and app1.getTabWidget(pane.getScriptName()) is not pane
assert app1.getTabWidget("noSuchPane") is None
made = pane.splitHorizontally()
assert made is not None and made.getScriptName() != pane.getScriptName()
tab = OmbrixGui.PyPanel("tabby", "Tabby", False, app1)
second = OmbrixGui.PyPanel("tabby", "Second", False, app1)
assert second.getPanelScriptName() == "tabby1"
assert OmbrixGui.PyPanel("my panel", "Third", False, app1).getPanelScriptName() == "my_panel"
# A name that leaves no identifier takes the label's, then "panel": the panel must stay reachable by its name. A
# keyword, which no script can write after a dot, takes the form a node's name does.
unnamed = []
for name, label, made_name in (("", "Tabby", "Tabby"), ("", "", "panel"), ("!?", "\u00e9", "panel1"),
                               ("class", "Lesson", "pClass"), ("", "for", "pFor")):
    unnamed.append(OmbrixGui.PyPanel(name, label, False, app1))
    assert unnamed[-1].getPanelScriptName() == made_name, unnamed[-1].getPanelScriptName()
    assert app1.getUserPanel(made_name) is unnamed[-1]
assert made.appendTab(tab)
made.insertTab(0, second)
assert made.count() == 2 and made.getTabLabel(0) == "Second" and made.getTabLabel(1) == "Tabby"
assert made.getTabLabel(-1) == "" and made.getTabLabel(2) == ""
assert made.currentWidget() is tab, made.currentWidget()
made.setCurrentIndex(0)
assert made.getCurrentIndex() == 0
tab.setPanelLabel("Renamed")
assert made.getTabLabel(1) == "Renamed"
made.removeTab(second)
assert made.count() == 1
made.removeTab(app1.getTabWidget(pane.getScriptName()).currentWidget())
made.removeTab(5)
made.setCurrentIndex(7)
assert made.count() == 1
)py");
        EXPECT_EQ(gui->getPanes().size(), panes + 1);
        app.settle();
        GuiApp::save(gui->grab().toImage(), "script-panes-split");

        runPython(R"py(
assert app1.moveTab("tabby", pane)
assert not app1.moveTab("tabby", pane), "already there"
assert not app1.moveTab("noSuchTab", made)
assert made.count() == 0 and made.getCurrentIndex() == -1
# A panel is the tab of one pane at most: added again where it is, it stays one tab; added elsewhere, it moves.
tabs = pane.count()
assert not pane.appendTab(tab)
pane.insertTab(0, tab)
assert pane.count() == tabs
assert made.appendTab(tab) and made.count() == 1 and pane.count() == tabs - 1
made.insertTab(0, second)
pane.insertTab(0, second)
assert made.count() == 1 and pane.count() == tabs and pane.getTabLabel(0) == "Second", (made.count(), pane.count(), tabs, pane.getTabLabel(0))
made.removeTab(tab)
assert made.count() == 0
made.floatPane()
)py");
        ASSERT_TRUE(app.waitFor([&] { return gui->getFloatingWindows().size() == 1; }));
        FloatingWidget* window = gui->getFloatingWindows().front();
        EXPECT_TRUE(window->isVisible());
        runPython("made.closePane()\n");
        EXPECT_EQ(gui->getPanes().size(), panes);
    });
    EXPECT_EQ(status, 0);
}

/// A closed pane leaves the window at once and is deleted later: a handle on it takes nothing more, so that no pane
/// split from it and no tab put into it goes with it.
/// A pane and a node are never one attribute of the application's object: a pane split by a script passes over the
/// name of a node, a node deleted while a pane takes its name comes back under another, and neither one's going takes
/// the other's attribute.
TEST(ScriptPanes, APaneAndANodeNeverShareAnAttribute) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const std::string first = gui->getPanes().front()->objectName_mt_safe().toStdString();
        const std::string next = gui->getAvailablePaneName().toStdString();
        runPython("first, next = '" + first + "', '" + next + "'\n" + R"py(
node = app1.createNode("kelvo.openfx.ConstantPlugin")
assert node.setScriptName(next)
made = app1.getTabWidget(first).splitHorizontally()
assert made.getScriptName() != next
# The pane holds its name: the node may not take it.
assert not node.setScriptName(made.getScriptName()) and node.getScriptName() == next
made.closePane()
assert getattr(app1, next).getScriptName() == next
)py");
        const NodePtr node = app.firstInstance()->getProject()->getNodeByName(next);
        ASSERT_TRUE(node);
        NodeGraph* graph = gui->getNodeGraph();
        graph->setSelection(NodesGuiList{std::dynamic_pointer_cast<NodeGui>(node->getNodeGui())});
        graph->deleteSelection();
        ASSERT_FALSE(node->isActivated());
        runPython(R"py(
made = app1.getTabWidget(first).splitHorizontally()
assert made.getScriptName() == next, made.getScriptName()
)py");
        graph->getUndoStack()->undo();
        ASSERT_TRUE(node->isActivated());
        EXPECT_NE(node->getScriptName(), next);
        runPython("name = '" + node->getScriptName() + "'\n" + R"py(
assert getattr(app1, next).getScriptName() == next
assert getattr(app1, name).getScriptName() == name
made.closePane()
assert getattr(app1, name).getScriptName() == name
)py");
    });
    EXPECT_EQ(status, 0);
}

TEST(ScriptPanes, AHandleOnAClosedPaneChangesNothing) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const size_t panes = gui->getPanes().size();
        const std::string first = gui->getPanes().front()->objectName_mt_safe().toStdString();
        runPython("import OmbrixGui\npane = app1.getTabWidget('" + first + "')\n" + R"py(
made = pane.splitHorizontally()
name = made.getScriptName()
made.closePane()
assert app1.getTabWidget(name) is None
panel = OmbrixGui.PyPanel("stray", "Stray", False, app1)
assert made.splitVertically() is None and made.splitHorizontally() is None
assert not made.appendTab(panel)
made.insertTab(0, panel)
assert not app1.moveTab("stray", made)
made.floatPane()
assert (made.count(), made.getCurrentIndex(), made.getScriptName(), made.currentWidget()) == (0, -1, "", None)
)py");
        EXPECT_EQ(gui->getPanes().size(), panes);
        EXPECT_TRUE(gui->getFloatingWindows().empty());
        app.settle();
        // The closed pane is gone now; the panel is still the script's.
        for (TabWidget* pane : gui->getPanes()) EXPECT_FALSE(pane->objectName_mt_safe().isEmpty());
        runPython("assert panel.getPanelLabel() == 'Stray' and app1.getUserPanel('stray') is panel\n");
    });
    EXPECT_EQ(status, 0);
}

/// A tab lives in the panes of the window that lists it: another window's pane takes none of its tabs.
TEST(ScriptPanes, AnotherWindowsPaneTakesNoTab) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        runPython("second = app1.newProject()\n");
        ASSERT_TRUE(app.waitFor([&] { return app.windows().size() == 2; }));
        Gui* first = app.firstInstance()->getGui();
        const GuiAppInstancePtr other = app.windows().back();
        TabWidget* otherPane = other->getGui()->getPanes().front();
        const int tabs = otherPane->count();
        runPython("import OmbrixGui\nhere = app1.getTabWidget('" + first->getPanes().front()->objectName_mt_safe().toStdString() +
                  "')\nthere = " + other->getAppIDString() + ".getTabWidget('" +
                  otherPane->objectName_mt_safe().toStdString() + "')\n" + R"py(
mine = OmbrixGui.PyPanel("mine", "Mine", False, app1)
assert here.appendTab(mine)
assert not app1.moveTab("mine", there)
assert not there.appendTab(mine)
there.insertTab(0, mine)
assert app1.getTabWidget(here.getScriptName()).currentWidget() is mine
)py");
        EXPECT_EQ(otherPane->count(), tabs);
    });
    EXPECT_EQ(status, 0);
}

/// A tab leaves its pane by index, the node graph included, but never as a widget that is no script panel; the last
/// pane of the window stays, with a message in the script editor.
TEST(ScriptPanes, TheNodeGraphLeavesOnlyByIndexAndTheLastPaneStays) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        ScriptEditor* editor = gui->getScriptEditor();
        ASSERT_TRUE(editor);
        TabWidget* graphPane = nullptr;
        for (TabWidget* pane : gui->getPanes()) {
            if (pane->currentWidget() && pane->currentWidget()->getWidget() == gui->getNodeGraph()) graphPane = pane;
        }
        ASSERT_TRUE(graphPane);
        runPython("graphPane = app1.getTabWidget('" + graphPane->objectName_mt_safe().toStdString() + "')\n" + R"py(
tabs = graphPane.count()
graphPane.removeTab(graphPane.currentWidget())
assert graphPane.count() == tabs, "a widget that is no script panel stays"
graphPane.removeTab(0)
assert graphPane.count() == tabs - 1
)py");
        EXPECT_FALSE(gui->getNodeGraph()->isVisible());

        std::vector<std::string> names;
        for (TabWidget* pane : gui->getPanes()) names.push_back(pane->objectName_mt_safe().toStdString());
        for (size_t i = 1; i < names.size(); ++i) runPython("app1.getTabWidget('" + names[i] + "').closePane()\n");
        ASSERT_EQ(gui->getPanes().size(), 1u);
        TabWidget* last = gui->getPanes().front();
        const int tabs = last->count();
        runPython("app1.getTabWidget('" + names[0] + "').closePane()\n");
        const QString message = "Cannot close pane when this is the last one remaining.";
        ASSERT_TRUE(app.waitFor([&] { return editor->getOutput().contains(message); }));
        EXPECT_EQ(gui->getPanes().size(), 1u);
        EXPECT_EQ(gui->getPanes().front(), last);
        EXPECT_EQ(last->count(), tabs);
        EXPECT_TRUE(last->isVisible());

        // With a floating pane beside it, the pane that fills the window is still the last one there: it stays.
        runPython("floated = app1.getTabWidget('" + names[0] + "').splitHorizontally()\nfloated.floatPane()\n");
        ASSERT_TRUE(app.waitFor([&] { return gui->getFloatingWindows().size() == 1; }));
        ASSERT_EQ(gui->getCentralWidget(), last);
        runPython("app1.getTabWidget('" + names[0] + "').closePane()\n");
        app.settle();
        EXPECT_EQ(gui->getPanes().size(), 2u);
        EXPECT_EQ(gui->getCentralWidget(), last);
        EXPECT_EQ(last->count(), tabs);
        EXPECT_TRUE(last->isVisible());
    });
    EXPECT_EQ(status, 0);
}

/// A tab behind the current one of its pane is the pane's as much as the current: a new label of its panel shows on
/// it, a move takes it out of that pane, and a panel deleted there leaves the pane, which keeps no freed tab for the
/// next click or workspace save.
TEST(ScriptPanes, APanelBehindTheCurrentTabIsRenamedMovedAndDeletedThere) {
    GuiApp program;
    const std::string project = program.home().file("tab-behind.oxp");
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        TabWidget* pane = gui->getPanes().front();
        const int tabs = pane->count();
        runPython("import OmbrixGui, shiboken2\npane = app1.getTabWidget('" + pane->objectName_mt_safe().toStdString() +
                  "')\n" + R"py(
shown = OmbrixGui.PyPanel("shown", "Shown", False, app1)
hidden = OmbrixGui.PyPanel("hidden", "Hidden", False, app1)
assert pane.appendTab(shown)
pane.insertTab(0, hidden)
assert pane.currentWidget() is shown and pane.getTabLabel(0) == "Hidden"
hidden.setPanelLabel("Renamed behind")
)py");
        ASSERT_EQ(pane->count(), tabs + 2);
        EXPECT_EQ(pane->getTabBar()->tabText(0).toStdString(), "Renamed behind");

        runPython(R"py(
tabs = pane.count()
assert not app1.moveTab("hidden", pane) and pane.count() == tabs, "already there"
other = pane.splitVertically()
assert app1.moveTab("hidden", other)
assert (pane.count(), other.count()) == (tabs - 1, 1), (pane.count(), other.count())
assert "Renamed behind" not in [pane.getTabLabel(i) for i in range(pane.count())]
pane.insertTab(0, hidden)
pane.setCurrentIndex(pane.count() - 1)
assert (pane.count(), other.count()) == (tabs, 0) and pane.currentWidget() is shown
shiboken2.delete(hidden)
assert pane.count() == )py" + std::to_string(tabs + 1) + R"py(, pane.count()
assert pane.getTabLabel(pane.count() - 1) == "Shown" and app1.getUserPanel("hidden") is None
)py");
        ASSERT_EQ(pane->count(), tabs + 1);
        for (int i = 0; i < pane->count(); ++i) {
            pane->makeCurrentTab(i);
            EXPECT_EQ(pane->currentWidget(), pane->tabAt(i));
            EXPECT_NE(pane->tabAt(i)->getScriptName(), "hidden");
        }
        runPython("assert app1.saveProject(\"" + project + "\")\n");
    });
    EXPECT_EQ(status, 0);
}

/// A tab named as one of the pane handle's operations does not hide it: the operation stays, the tab is found through
/// the window, and the console says so; removing the tab leaves the operation too.
TEST(ScriptPanes, ATabNamedAsAPaneOperationLeavesTheOperationAlone) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        ScriptEditor* editor = gui->getScriptEditor();
        ASSERT_TRUE(editor);
        const std::string pane = "app1." + gui->getPanes().front()->objectName_mt_safe().toStdString();
        runPython("import OmbrixGui\npane = " + pane + "\n" + R"py(
tabs = pane.count()
named = [OmbrixGui.PyPanel(name, name, False, app1) for name in ("count", "splitVertically", "own")]
for panel in named:
    assert pane.appendTab(panel)
assert pane.count() == tabs + 3, pane.count()
assert callable(pane.splitVertically) and pane.own is named[2]
assert app1.getUserPanel("count") is named[0]
for panel in named:
    pane.removeTab(panel)
assert pane.count() == tabs and not hasattr(pane, "own")
)py");
        const QString output = editor->getOutput();
        EXPECT_TRUE(output.contains(QString::fromStdString("\"count\" is the name of an operation of " + pane +
                                                           "; use app1.getUserPanel('count')")))
            << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("Could not"))) << output.toStdString();
    });
    EXPECT_EQ(status, 0);
}

/// A script closes a tab as its close button does, by index or as the current one: a viewer's node goes with its tab,
/// and an undo brings both back; a script panel leaves its pane and stays the script's.
TEST(ScriptPanes, ClosingATabIsTheUsersClose) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        TabWidget* viewerPane = nullptr;
        for (TabWidget* pane : gui->getPanes()) {
            for (int i = 0; i < pane->count(); ++i) {
                if (pane->tabAt(i)->getScriptName() == "Viewer1") viewerPane = pane;
            }
        }
        ASSERT_TRUE(viewerPane);
        const std::string name = viewerPane->objectName_mt_safe().toStdString();
        const char* const closes[] = {"pane.closeTab(viewerAt())",
                                      "pane.setCurrentIndex(viewerAt()); pane.closeCurrentTab()"};
        for (const char* close : closes) {
            runPython("import OmbrixGui\npane = app1.getTabWidget('" + name + "')\n" + R"py(
def viewerAt():
    return [pane.getTabLabel(i) for i in range(pane.count())].index("Viewer1")
assert app1.getViewer("Viewer1") is not None
)py" + close + "\nassert app1.getViewer('Viewer1') is None\n");
            gui->getNodeGraph()->getUndoStack()->undo();
            ASSERT_TRUE(app.waitFor([&] { return evalPython("app1.getViewer('Viewer1') is not None") == "True"; }))
                << close;
        }
        runPython(R"py(
panel = OmbrixGui.PyPanel("closable", "Closable", False, app1)
assert pane.appendTab(panel)
tabs = pane.count()
pane.closeTab(tabs - 1)
assert pane.count() == tabs - 1 and app1.getUserPanel("closable") is panel
)py");
    });
    EXPECT_EQ(status, 0);
}

/// A panel that a function made and placed, keeping no reference to it, belongs to its window: it moves between
/// panes and leaves them with its own class still answering for it.
TEST(ScriptPanes, APanelNoScriptHoldsLivesWithItsWindow) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const std::string first = gui->getPanes().front()->objectName_mt_safe().toStdString();
        const std::string second = gui->getPanes().back()->objectName_mt_safe().toStdString();
        runPython("first, second = '" + first + "', '" + second + "'\n" + R"py(
import OmbrixGui, gc
class Loose(OmbrixGui.PyPanel):
    def answer(self):
        return "mine"
def place():
    app1.getTabWidget(first).appendTab(Loose("loose", "Loose", False, app1))
place()
gc.collect()
assert app1.moveTab("loose", app1.getTabWidget(second))
gc.collect()
)py");
        // A click on a panel whose class has no handler of its own makes it the window's click-focus panel.
        PanelWidget* loose = gui->findExistingTab("loose");
        ASSERT_TRUE(loose);
        ASSERT_TRUE(app.waitFor([&] { return loose->getWidget()->isVisible(); }));
        QTest::mouseClick(loose->getWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        EXPECT_EQ(gui->getCurrentPanelFocus(), loose);
        runPython(R"py(
target = app1.getTabWidget(second)
assert target.getTabLabel(target.count() - 1) == "Loose"
target.removeTab(target.count() - 1)
gc.collect()
assert app1.getUserPanel("loose").answer() == "mine"
)py");
        app.settle();
        EXPECT_TRUE(gui->findExistingTab("loose"));
    });
    EXPECT_EQ(status, 0);
}

/// The pane menu lists the registered script panels under "User panels"; choosing one brings it into that pane.
TEST(ScriptPanes, PaneMenuBringsARegisteredPanelHere) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        TabWidget* target = gui->getPanes().front();
        const std::string name = target->objectName_mt_safe().toStdString();
        runPython("import OmbrixGui\nother = app1.getTabWidget('" + name + "').splitVertically()\n" + R"py(
listed = OmbrixGui.PyPanel("listed", "Listed panel", False, app1)
other.appendTab(listed)
app1.registerPythonPanel(listed, "makeListed")
app1.registerPythonPanel(listed, "anotherName")
for label, name in (("Beta & Co", "beta"), ("Alpha", "alpha")):
    made = OmbrixGui.PyPanel(name, label, False, app1)
    other.appendTab(made)
    app1.registerPythonPanel(made, "make" + name)
)py");
        bool chosen = false;
        QTimer::singleShot(200, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            for (QAction* action : menu->actions()) {
                if (action->text() != "User panels" || !action->menu()) continue;
                // By label, whatever the order of registration; an ampersand shows as itself.
                std::vector<std::string> texts;
                for (QAction* each : action->menu()->actions()) texts.push_back(each->text().toStdString());
                ASSERT_EQ(texts, (std::vector<std::string>{"Alpha here", "Beta && Co here", "Listed panel here"}));
                QAction* entry = action->menu()->actions().back();
                GuiApp::save(menu->grab().toImage(), "pane-menu");
                menu->close();
                entry->trigger();
                chosen = true;
            }
        });
        target->createMenu();
        EXPECT_TRUE(chosen);
        EXPECT_EQ(evalPython("other.count(), app1.getTabWidget('" + name + "').currentWidget() is listed"), "2 True");
        std::vector<std::string> functions;
        for (const auto& entry : gui->getPythonPanels()) functions.push_back(entry.second);
        std::sort(functions.begin(), functions.end());
        EXPECT_EQ(functions, (std::vector<std::string>{"makeListed", "makealpha", "makebeta"}));
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
