// A script's handles on panes in the real window: splitting, tabs and floating change the workspace on screen.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include "gui/app/GuiAppInstance.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/TabWidget.h"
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
        app.wait(200);
        GuiApp::save(gui->grab().toImage(), "script-panes-split");

        runPython(R"py(
assert app1.moveTab("tabby", pane)
assert not app1.moveTab("tabby", pane), "already there"
assert not app1.moveTab("noSuchTab", made)
assert made.count() == 0 and made.getCurrentIndex() == -1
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
)py");
        bool chosen = false;
        QTimer::singleShot(200, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            for (QAction* action : menu->actions()) {
                if (action->text() != "User panels" || !action->menu()) continue;
                ASSERT_EQ(action->menu()->actions().size(), 1);
                QAction* entry = action->menu()->actions().front();
                EXPECT_EQ(entry->text(), "Listed panel");
                GuiApp::save(menu->grab().toImage(), "pane-menu");
                menu->close();
                entry->trigger();
                chosen = true;
            }
        });
        target->createMenu();
        EXPECT_TRUE(chosen);
        EXPECT_EQ(evalPython("other.count(), app1.getTabWidget('" + name + "').currentWidget() is listed"), "0 True");
        EXPECT_EQ(gui->getPythonPanels().begin()->second, "makeListed");
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
