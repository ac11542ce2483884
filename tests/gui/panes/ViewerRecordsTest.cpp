#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/app/CreateNodeArgs.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/python/Interpreter.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/panes/AddFormatDialog.h"
#include "gui/panes/ProjectGui.h"
#include "gui/panes/ProjectGuiSerialization.h"
#include "gui/panes/TabWidget.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"
#include "tests/gui/panes/QuietNodes.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

/// A top-level viewer and a viewer inside a group given the same script name.
void makeViewersOfOneName(const GuiAppInstancePtr& instance, NodePtr& outer, NodePtr& inner) {
    const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
    outer = create(instance, "velkafx.built-in.Viewer", project);
    const NodePtr group = create(instance, "velkafx.built-in.Group", project);
    ASSERT_TRUE(outer && group && group->isEffectGroup());
    inner = create(instance, "velkafx.built-in.Viewer",
                   std::dynamic_pointer_cast<NodeCollection>(group->getEffectInstance()));
    ASSERT_TRUE(inner);
    inner->setScriptName(outer->getScriptName());
}

/// What the user set on a viewer pane, as the pane reports it.
struct PaneSettings {
    double gain, gamma;
    std::string channels;
    bool checkerboard, clipped, player, infobar;
    double zoom;
    bool fpsLocked;
    double fps;
    int left, right;

    static PaneSettings of(ViewerTab& pane) {
        double l, b, zoom, aspect;
        pane.getViewer()->getProjection(&l, &b, &zoom, &aspect);
        PaneSettings s{pane.getGain(), pane.getGamma(), pane.getChannelsString(), pane.isCheckerboardEnabled(),
                       pane.isClippedToProject(), pane.isPlayerVisible(), pane.isInfobarVisible(), zoom,
                       pane.isFPSLocked(), pane.getDesiredFps(), 0, 0};
        pane.getTimelineBounds(&s.left, &s.right);
        return s;
    }
};

/// Lists the viewers' nodes in a record of the window, with no settings for them yet.
void listViewers(ProjectGuiSerialization& record, std::initializer_list<NodePtr> viewers) {
    for (const NodePtr& node : viewers) {
        NodeGuiSerialization item;
        item.fullyQualifiedName = node->getFullyQualifiedName();
        record.serializedNodes.push_back(item);
    }
}

/// A viewer's record that shows RGB in sRGB, the rest as a record holds it before it is filled in.
ViewerData rgbSettings() {
    ViewerData data;
    data.channels = "RGB";
    data.colorSpace = "sRGB";
    return data;
}

void expectSame(const PaneSettings& a, const PaneSettings& b, const std::string& which) {
    EXPECT_NEAR(a.gain, b.gain, 1e-6) << which;
    EXPECT_NEAR(a.gamma, b.gamma, 1e-6) << which;
    EXPECT_EQ(a.channels, b.channels) << which;
    EXPECT_EQ(a.checkerboard, b.checkerboard) << which;
    EXPECT_EQ(a.clipped, b.clipped) << which;
    EXPECT_EQ(a.player, b.player) << which;
    EXPECT_EQ(a.infobar, b.infobar) << which;
    EXPECT_NEAR(a.zoom, b.zoom, 1e-6) << which;
    EXPECT_EQ(a.fpsLocked, b.fpsLocked) << which;
    EXPECT_NEAR(a.fps, b.fps, 1e-6) << which;
    EXPECT_EQ(a.left, b.left) << which;
    EXPECT_EQ(a.right, b.right) << which;
}

/// A top-level viewer and a viewer of the same script name inside a group each get their own settings and their
/// tab back when the project opens again with its workspace.
TEST(ViewerRecords, EachViewerPaneGetsItsOwnSettingsBackWhenTheProjectOpensAgain) {
    const TempDir folder;
    const std::string file = "viewers.oxp";
    PaneSettings outerSaved{}, innerSaved{};
    std::string outerName, innerName;
    {
        GuiApp program;
        const int status = program.run({}, [&](GuiApp& app) {
            const GuiAppInstancePtr instance = app.firstInstance();
            Gui* window = instance->getGui();
            NodePtr outer, inner;
            ASSERT_NO_FATAL_FAILURE(makeViewersOfOneName(instance, outer, inner));
            ASSERT_EQ(inner->getScriptName(), outer->getScriptName());
            ViewerTab* outerPane = paneOf(window, outer);
            ViewerTab* innerPane = paneOf(window, inner);
            ASSERT_TRUE(outerPane && innerPane);

            outerPane->setGain(2.0);
            outerPane->setGamma(0.5);
            outerPane->setChannels("Luminance");
            outerPane->setCheckerboardEnabled(true);
            outerPane->setClipToProject(false);
            outerPane->setPlayerVisible(false);
            outerPane->setProjection(-10, -20, 0.25, 1.0);
            outerPane->setZoomOrPannedSinceLastFit(true);
            outerPane->setFPSLocked(false);
            outerPane->setDesiredFps(12);
            outerPane->setFrameRange(5, 40);

            innerPane->setGain(4.0);
            innerPane->setChannels("A");
            innerPane->setInfobarVisible(false);
            app.settle();
            outerName = outer->getFullyQualifiedName();
            innerName = inner->getFullyQualifiedName();
            outerSaved = PaneSettings::of(*outerPane);
            innerSaved = PaneSettings::of(*innerPane);
            ASSERT_NEAR(outerSaved.gain, 2.0, 1e-6);
            ASSERT_TRUE(instance->getProject()->saveProject(QString::fromStdString(folder.path()),
                                                           QString::fromStdString(file)));
        });
        ASSERT_EQ(status, 0);
    }
    {
        GuiApp reopened;
        reopened.settings["loadProjectWorkspace"] = true;
        const int second = reopened.run({QString::fromStdString(folder.file(file))}, [&](GuiApp& app) {
            const GuiAppInstancePtr instance = app.firstInstance();
            Gui* window = instance->getGui();
            const auto project = instance->getProject();
            const NodePtr outer = project->getNodeByFullySpecifiedName(outerName);
            const NodePtr inner = project->getNodeByFullySpecifiedName(innerName);
            ASSERT_TRUE(outer && inner);
            ViewerTab* outerPane = paneOf(window, outer);
            ViewerTab* innerPane = paneOf(window, inner);
            ASSERT_TRUE(outerPane && innerPane);
            // The saved workspace names both tabs "Viewer1": each is in a pane all the same.
            EXPECT_TRUE(outerPane->getParentPane());
            EXPECT_TRUE(innerPane->getParentPane());
            app.settle();
            expectSame(PaneSettings::of(*outerPane), outerSaved, "top-level viewer");
            expectSame(PaneSettings::of(*innerPane), innerSaved, "viewer inside the group");
        });
        EXPECT_EQ(second, 0);
    }
}

/// The viewer's attribute on its pane, `app1.<pane>.<tab name>`, sets that viewer's frame range.
void expectAttributeDrives(TabWidget* where, ViewerTab* pane) {
    const std::string path =
        "app1." + where->objectName_mt_safe().toStdString() + "." + pane->getScriptName().toStdString();
    const Python::ScriptResult set = Python::runScript(path + ".setFrameRange(7, 31)\n");
    EXPECT_TRUE(set.succeeded()) << path << ": " << set.error;
    int first = 0, last = 0;
    pane->getTimelineBounds(&first, &last);
    EXPECT_EQ(first, 7) << path;
    EXPECT_EQ(last, 31) << path;
}

/// A viewer whose node takes the name of a script's panel, at its creation or by a rename, gets a tab name of its
/// own: scripts and layouts find and move it by that name, its pane's attribute of that name is that viewer, and the
/// panel keeps its name.
TEST(ViewerRecords, AViewerNamedLikeAScriptPanelIsFoundByItsOwnTabName) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        Python::runScript("import OmbrixGui\n"
                          "made = OmbrixGui.PyPanel('Viewer2', 'Viewer2', False, app1)\n"
                          "renamed = OmbrixGui.PyPanel('Preview', 'Preview', False, app1)\n");
        PanelWidget* made = window->findExistingTab("Viewer2");
        PanelWidget* renamedPanel = window->findExistingTab("Preview");
        ASSERT_TRUE(made && renamedPanel && made != renamedPanel);

        const struct {
            const char* panel;
            PanelWidget* panelTab;
            bool byRename;
        } cases[] = {{"Viewer2", made, false}, {"Preview", renamedPanel, true}};
        for (const auto& c : cases) {
            const NodePtr viewer =
                create(instance, "velkafx.built-in.Viewer", project, c.byRename ? std::string() : c.panel);
            ASSERT_TRUE(viewer);
            if (c.byRename) viewer->setScriptName(c.panel);
            ASSERT_EQ(viewer->getScriptName(), c.panel);
            ViewerTab* pane = paneOf(window, viewer);
            ASSERT_TRUE(pane);
            const std::string tabName = pane->getScriptName().toStdString();
            EXPECT_NE(tabName, c.panel);
            EXPECT_EQ(window->findExistingTab(tabName), pane) << c.panel;
            EXPECT_EQ(window->findExistingTab(c.panel), c.panelTab) << c.panel;

            // Moved by that name, as a script or a layout moves a tab.
            TabWidget* from = pane->getParentPane();
            ASSERT_TRUE(from);
            TabWidget* to = nullptr;
            for (TabWidget* candidate : window->getPanes()) {
                if (candidate != from) to = candidate;
            }
            ASSERT_TRUE(to);
            PanelWidget* found = nullptr;
            ScriptObject* object = nullptr;
            window->findExistingTab(tabName, &found, &object);
            ASSERT_EQ(found, pane) << c.panel;
            EXPECT_TRUE(TabWidget::moveTab(found, object, to));
            EXPECT_EQ(pane->getParentPane(), to);
            expectAttributeDrives(to, pane);
        }
        // Inside a group the tab's name is not the node's, and the attribute still reaches the viewer.
        const NodePtr group = create(instance, "velkafx.built-in.Group", project);
        ASSERT_TRUE(group);
        const NodePtr inner = create(instance, "velkafx.built-in.Viewer",
                                     std::dynamic_pointer_cast<NodeCollection>(group->getEffectInstance()));
        ViewerTab* innerPane = paneOf(window, inner);
        ASSERT_TRUE(innerPane && innerPane->getParentPane());
        expectAttributeDrives(innerPane->getParentPane(), innerPane);
    });
    EXPECT_EQ(status, 0);
}

/// A viewer or a group deleted and brought back by undo is named after its node again: numbered when a script's
/// panel took the name while it was away, its own again when the panel that held it went meanwhile. Either way its
/// tab is found by its name, and a viewer's pane attribute of that name is that viewer.
TEST(ViewerRecords, AViewerOrGroupBroughtBackByUndoIsFoundByItsOwnOrANumberedName) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        NodeGraph* root = window->getNodeGraph();
        ASSERT_TRUE(Python::runScript("import OmbrixGui\nimport shiboken2\n").succeeded());
        const struct {
            const char* name;
            bool viewer;
            bool panelComesMeanwhile;  // Else a panel holds the name first and goes while the node is away.
        } cases[] = {{"Va", true, true}, {"Vb", true, false}, {"Ga", false, true}, {"Gb", false, false}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string panel = std::string("panel_") + c.name;
            const std::string makePanel =
                panel + " = OmbrixGui.PyPanel('" + c.name + "', '" + c.name + "', False, app1)\n";
            if (!c.panelComesMeanwhile) ASSERT_TRUE(Python::runScript(makePanel).succeeded());
            const NodePtr node =
                create(instance, c.viewer ? "velkafx.built-in.Viewer" : "velkafx.built-in.Group", project, c.name);
            ASSERT_TRUE(node);
            PanelWidget* tab = paneOf(window, node);
            if (!c.viewer) tab = dynamic_cast<NodeGraph*>(node->isEffectGroup()->getNodeGraph());
            ASSERT_TRUE(tab);
            EXPECT_EQ(tab->getScriptName() == c.name, c.panelComesMeanwhile);

            root->selectNode(std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()), false);
            root->deleteSelection();
            ASSERT_FALSE(node->isActivated());
            ASSERT_TRUE(Python::runScript(c.panelComesMeanwhile ? makePanel
                                                                 : "shiboken2.delete(" + panel + ")\ndel " + panel +
                                                                       "\n")
                            .succeeded());
            root->getUndoStack()->undo();
            ASSERT_TRUE(node->isActivated());

            const std::string name = tab->getScriptName().toStdString();
            EXPECT_EQ(name == c.name, !c.panelComesMeanwhile) << name;
            EXPECT_EQ(window->findExistingTab(name), tab) << name;
            if (c.panelComesMeanwhile) EXPECT_NE(window->findExistingTab(c.name), tab);
            if (auto* viewer = dynamic_cast<ViewerTab*>(tab)) {
                ASSERT_TRUE(viewer->getParentPane());
                expectAttributeDrives(viewer->getParentPane(), viewer);
            }
        }
    });
    EXPECT_EQ(status, 0);
}

/// A script's panel asked for under a viewer's name takes it, the viewer's tab being numbered, whichever of the two
/// comes first: the project opened again, whose viewers are made before the panels, gives each its own name and its
/// own pane back.
TEST(ViewerRecords, AScriptPanelNamedLikeAViewerKeepsItsNameAndPaneWhenTheProjectOpensAgain) {
    GuiApp program;
    program.settings["loadProjectWorkspace"] = true;
    const std::string project = program.home().file("panel-and-viewer.oxp");
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const auto top = std::static_pointer_cast<NodeCollection>(instance->getProject());
        const NodePtr viewer = create(instance, "velkafx.built-in.Viewer", top, "Shared");
        ViewerTab* viewerPane = paneOf(window, viewer);
        ASSERT_TRUE(viewerPane && viewerPane->getParentPane());
        ASSERT_EQ(viewerPane->getScriptName(), "Shared");
        TabWidget* panelPane = viewerPane->getParentPane()->splitHorizontally(false);
        ASSERT_TRUE(panelPane);
        const std::string paneName = panelPane->objectName_mt_safe().toStdString();
        ASSERT_TRUE(Python::runScript("import OmbrixGui\n"
                                      "def makeShared():\n"
                                      "    panel = OmbrixGui.PyPanel('Shared', 'Shared panel', False, app)\n"
                                      "    app.registerPythonPanel(panel, 'makeShared')\n"
                                      "    return panel\n"
                                      "app = app1\n"
                                      "made = makeShared()\n"
                                      "app1.getTabWidget('" + paneName + "').appendTab(made)\n")
                        .succeeded());
        PanelWidget* panel = window->findExistingTab("Shared");
        ASSERT_TRUE(panel && panel != viewerPane) << "the panel has the name it asked for";
        EXPECT_EQ(panel->getParentPane(), panelPane);
        const std::string viewerTab = viewerPane->getScriptName().toStdString();
        EXPECT_NE(viewerTab, "Shared");
        EXPECT_EQ(window->findExistingTab(viewerTab), viewerPane);
        const std::string viewerPaneName = viewerPane->getParentPane()->objectName_mt_safe().toStdString();
        // A panel made and let go meanwhile gives the name back, and the viewer takes it again.
        ASSERT_TRUE(Python::runScript("passing = OmbrixGui.PyPanel('" + viewerTab + "', 'Passing', False, app1)\n"
                                      "import shiboken2\nshiboken2.delete(passing)\ndel passing\n")
                        .succeeded());
        EXPECT_EQ(viewerPane->getScriptName().toStdString(), viewerTab);
        EXPECT_EQ(window->findExistingTab(viewerTab), viewerPane);
        ASSERT_TRUE(instance->getProject()->saveProject(QString::fromStdString(program.home().path()),
                                                       "panel-and-viewer.oxp"));

        // Opened again in a window of its own: the panel's function runs once its viewer is back.
        ASSERT_TRUE(Python::runScript("app1.unregisterPythonPanel(made)\nimport shiboken2\nshiboken2.delete(made)\n"
                                      "del made\n")
                        .succeeded());
        const std::string copy = program.home().file("panel-and-viewer-copy.oxp");
        ASSERT_TRUE(QFile::copy(QString::fromStdString(project), QString::fromStdString(copy)));
        ASSERT_TRUE(Python::runScript("app1.loadProject(\"" + copy + "\")\n").succeeded());
        GuiAppInstancePtr reopened;
        ASSERT_TRUE(app.waitFor([&] {
            for (const GuiAppInstancePtr& other : app.windows()) {
                Gui* shown = other != instance ? other->getGui() : nullptr;
                if (shown && shown->findExistingTab("Shared")) reopened = other;
            }
            return reopened != nullptr;
        }));
        Gui* second = reopened->getGui();
        PanelWidget* restoredPanel = second->findExistingTab("Shared");
        ASSERT_TRUE(restoredPanel);
        EXPECT_FALSE(dynamic_cast<ViewerTab*>(restoredPanel)) << "the name is the panel's again";
        ASSERT_TRUE(restoredPanel->getParentPane());
        EXPECT_EQ(restoredPanel->getParentPane()->objectName_mt_safe().toStdString(), paneName);
        const NodePtr restoredViewer = reopened->getProject()->getNodeByFullySpecifiedName("Shared");
        ViewerTab* restoredViewerPane = paneOf(second, restoredViewer);
        ASSERT_TRUE(restoredViewerPane && restoredViewerPane->getParentPane());
        EXPECT_EQ(restoredViewerPane->getParentPane()->objectName_mt_safe().toStdString(), viewerPaneName);
    });
    EXPECT_EQ(status, 0);
}

/// A file that keyed viewer settings by script name alone holds one entry for a top-level viewer and a viewer of the
/// same name inside a group: the entry is the top-level viewer's, and the inner one keeps its own settings.
TEST(ViewerRecords, AnEntryByScriptNameBelongsToTheTopLevelViewerOfThatName) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodePtr outer, inner;
        ASSERT_NO_FATAL_FAILURE(makeViewersOfOneName(instance, outer, inner));
        ViewerTab* outerPane = paneOf(window, outer);
        ViewerTab* innerPane = paneOf(window, inner);
        ASSERT_TRUE(outerPane && innerPane);
        innerPane->setGain(4.0);

        ProjectGuiSerialization record;
        listViewers(record, {outer, inner});
        ViewerData data = rgbSettings();
        data.gain = 2.0;
        record.viewersData.emplace(outer->getScriptName(), data);
        window->getProjectGui()->apply(record, false);
        EXPECT_EQ(outerPane->getGain(), 2.0);
        EXPECT_EQ(innerPane->getGain(), 4.0);
    });
    EXPECT_EQ(status, 0);
}

/// A damaged or crafted record whose projection shows nothing leaves the viewer fitted on its image, one whose proxy
/// level no choice offers leaves the viewer's level, and a gain or gamma that would blacken the image is neutral.
TEST(ViewerRecords, ASettingThatShowsNothingIsLeftOut) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        const NodePtr viewer = create(instance, "velkafx.built-in.Viewer", project);
        ViewerTab* pane = paneOf(window, viewer);
        ASSERT_TRUE(pane);
        TabWidget* parent = pane->getParentPane();
        ASSERT_TRUE(parent);
        parent->setCurrentWidget(pane);
        ASSERT_TRUE(app.waitFor([&] { return pane->getViewer()->isVisible(); }));
        app.settle();
        double left, bottom, fitted, aspect;
        pane->getViewer()->fitImageToFormat();
        pane->getViewer()->getProjection(&left, &bottom, &fitted, &aspect);
        ASSERT_GT(fitted, 0);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // A zoom that the viewer would not take either: the image a dot, or one pixel over the whole pane.
        const double projections[][3] = {{0, 0, 0},    {0, 0, -2},   {0, 0, nan},   {nan, 0, 1},
                                         {0, -std::numeric_limits<double>::infinity(), 1},
                                         {0, 0, 1e-9}, {0, 0, 1e9},
                                         // A corner farther than the viewer pans: its pixels have no integer place.
                                         {1e300, 0, 1}, {0, -3e9, 0.5}};
        for (const auto& projection : projections) {
            ProjectGuiSerialization record;
            listViewers(record, {viewer});
            ViewerData data = rgbSettings();
            data.zoomLeft = projection[0];
            data.zoomBottom = projection[1];
            data.zoomFactor = projection[2];
            data.zoomOrPanSinceLastFit = true;
            record.viewersData.emplace(viewer->getFullyQualifiedName(), data);
            window->getProjectGui()->apply(record, false);
            app.settle();
            double l, b, zoom, a;
            pane->getViewer()->getProjection(&l, &b, &zoom, &a);
            EXPECT_TRUE(std::isfinite(l) && std::isfinite(b)) << projection[0] << " " << projection[1];
            EXPECT_NEAR(zoom, fitted, 1e-9) << projection[2];
        }
        // A proxy level that the viewer's choice does not offer (it offers halving up to five times) renders
        // nothing: the viewer keeps one that the choice offers.
        for (const int level : {1000, 32, 6, -3}) {
            ProjectGuiSerialization record;
            listViewers(record, {viewer});
            ViewerData data = rgbSettings();
            data.renderScaleActivated = true;
            data.mipMapLevel = level;
            record.viewersData.emplace(viewer->getFullyQualifiedName(), data);
            window->getProjectGui()->apply(record, false);
            EXPECT_TRUE(pane->getMipMapLevel() >= 0 && pane->getMipMapLevel() <= 5) << level << ": " << pane->getMipMapLevel();
        }
        // A gain that is no positive number (the gain is shown in f-stops, so none other can be set), or a gamma that
        // is no number, would leave the image black: the neutral 1 is taken instead.
        const std::pair<double, double> displays[] = {{nan, 1}, {-2, 1}, {0, 1}, {2, nan}};
        for (const auto& [gain, gamma] : displays) {
            ProjectGuiSerialization record;
            listViewers(record, {viewer});
            ViewerData data = rgbSettings();
            data.gain = gain;
            data.gamma = gamma;
            record.viewersData.emplace(viewer->getFullyQualifiedName(), data);
            window->getProjectGui()->apply(record, false);
            EXPECT_EQ(pane->getGain(), std::isfinite(gain) && gain > 0 ? gain : 1.) << gain;
            EXPECT_EQ(pane->getGamma(), std::isfinite(gamma) ? gamma : 1.) << gamma;
        }
        // A range that ends before it starts is no range the user set: the pane plays the project's, and follows it.
        {
            const auto range =
                std::dynamic_pointer_cast<KnobInt>(instance->getProject()->getKnobByName("frameRange"));
            ASSERT_TRUE(range);
            const auto setRange = [&](int first, int last) {
                range->setValue(first, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
                range->setValue(last, ViewSpec::all(), 1, eValueChangedReasonUserEdited, nullptr);
            };
            setRange(1, 100);
            ProjectGuiSerialization record;
            listViewers(record, {viewer});
            ViewerData data = rgbSettings();
            data.leftBound = 50;
            data.rightBound = 10;
            record.viewersData.emplace(viewer->getFullyQualifiedName(), data);
            window->getProjectGui()->apply(record, false);
            setRange(1, 200);
            int first = 0, last = 0;
            pane->getTimelineBounds(&first, &last);
            EXPECT_EQ(first, 1);
            EXPECT_EQ(last, 200);
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(ViewerRecords, TheNewFormatDialogCopiesWhatTheChosenViewerShows) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        const NodePtr plate = create(instance, "velkafx.built-in.Viewer", project);
        NodePtr thumb = create(instance, "velkafx.built-in.Viewer", project);
        ASSERT_TRUE(plate && thumb);
        plate->setLabel("Plate");
        thumb->setLabel("Thumb");
        ViewerTab* platePane = paneOf(window, plate);
        ViewerTab* thumbPane = paneOf(window, thumb);
        ASSERT_TRUE(platePane && thumbPane);
        // An anamorphic plate: two pixels of image per pixel of storage across.
        platePane->getViewer()->setFormat("Anamorphic", RectD(0, 0, 1920, 1080), 2.0, 0);
        thumbPane->getViewer()->setFormat("Thumb", RectD(0, 0, 320, 240), 1.0, 0);

        AddFormatDialog dialog(instance->getProject().get(), window);
        auto* choice = dialog.findChild<ComboBox*>();
        ASSERT_TRUE(choice);
        const struct {
            const char* label;
            double width, height, aspect;
        } cases[] = {{"Plate", 960, 1080, 2.0}, {"Thumb", 320, 240, 1.0}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.label);
            for (int i = 0; i < choice->count(); ++i) {
                choice->setCurrentIndex(i);
                if (choice->getCurrentIndexText() == c.label) break;
            }
            ASSERT_EQ(choice->getCurrentIndexText(), c.label);
            dialog.onCopyFromViewer();
            const Format copied = dialog.getFormat();
            EXPECT_EQ(copied.width(), c.width);
            EXPECT_EQ(copied.height(), c.height);
            EXPECT_DOUBLE_EQ(copied.getPixelAspectRatio(), c.aspect);
        }
        // A viewer that the user deleted, kept for its undo, is no choice of a dialog opened since.
        {
            const NodePtr deleted = create(instance, "velkafx.built-in.Viewer", project);
            deleted->setLabel("Deleted");
            auto item = std::dynamic_pointer_cast<NodeGui>(deleted->getNodeGui());
            ASSERT_TRUE(item);
            window->getNodeGraph()->selectNode(item, false);
            window->getNodeGraph()->deleteSelection();
            ASSERT_FALSE(deleted->isActivated());
            AddFormatDialog later(instance->getProject().get(), window);
            auto* choices = later.findChild<ComboBox*>();
            ASSERT_TRUE(choices);
            QStringList labels;
            for (int i = 0; i < choices->count(); ++i) labels << choices->itemText(i);
            EXPECT_FALSE(labels.contains("Deleted")) << labels.join(", ").toStdString();
            EXPECT_TRUE(labels.contains("Plate"));
        }
        // A viewer that a script deletes while the dialog is open is no longer copied from: the values stay.
        ASSERT_EQ(choice->getCurrentIndexText(), "Thumb");
        const ViewerInstance* thumbViewer = dynamic_cast<ViewerInstance*>(thumb->getEffectInstance().get());
        std::weak_ptr<Node> gone = thumb;
        thumb->destroyNode(true, false);
        thumb.reset();
        app.settle();
        ASSERT_TRUE(gone.expired()) << "the node is gone";
        std::list<ViewerInstance*> live;
        instance->getProject()->getViewers(&live);
        ASSERT_EQ(std::count(live.begin(), live.end(), thumbViewer), 0);
        dialog.widthBox()->setValue(7);
        dialog.onCopyFromViewer();
        EXPECT_EQ(dialog.getFormat().width(), 7);
    });
    ASSERT_EQ(status, 0);
}

/// A group's viewer may bear the label of a top-level one: the dialog lists both, and copies from the one chosen.
TEST(ViewerRecords, TheNewFormatDialogCopiesFromTheChosenOfTwoViewersOfOneLabel) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodePtr outer, inner;
        makeViewersOfOneName(instance, outer, inner);
        inner->setLabel(outer->getLabel());
        ViewerTab* outerPane = paneOf(window, outer);
        ViewerTab* innerPane = paneOf(window, inner);
        ASSERT_TRUE(outerPane && innerPane);
        outerPane->getViewer()->setFormat("Plate", RectD(0, 0, 1920, 1080), 1.0, 0);
        innerPane->getViewer()->setFormat("Thumb", RectD(0, 0, 320, 240), 1.0, 0);

        AddFormatDialog dialog(instance->getProject().get(), window);
        auto* choice = dialog.findChild<ComboBox*>();
        ASSERT_TRUE(choice);
        std::vector<int> sameLabel;
        for (int i = 0; i < choice->count(); ++i) {
            if (choice->itemText(i) == QString::fromStdString(outer->getLabel())) sameLabel.push_back(i);
        }
        // The project's first viewer bears another label; the group's viewer is listed after the top-level one.
        ASSERT_EQ(sameLabel.size(), 2u);
        const struct {
            int entry;
            int width, height;
        } cases[] = {{sameLabel[0], 1920, 1080}, {sameLabel[1], 320, 240}};
        for (const auto& c : cases) {
            choice->setCurrentIndex(c.entry);
            dialog.onCopyFromViewer();
            EXPECT_EQ(dialog.getFormat().width(), c.width) << "entry " << c.entry;
            EXPECT_EQ(dialog.getFormat().height(), c.height) << "entry " << c.entry;
        }
    });
    ASSERT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
