// A saved project opened again in a real window: which tab each pane shows, and how a viewer that follows its image
// frames it when the window has another size than the one the project was saved from.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <functional>

#include "engine/app/CreateNodeArgs.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/TabWidget.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

ViewerTab* paneOf(Gui* window, const NodePtr& viewer) {
    auto* instance = viewer ? dynamic_cast<ViewerInstance*>(viewer->getEffectInstance().get()) : nullptr;
    return instance ? window->getViewerTabForInstance(instance) : nullptr;
}

NodePtr firstViewer(const GuiAppInstancePtr& instance) {
    for (const NodePtr& node : instance->getProject()->getNodes()) {
        if (node->isEffectViewer()) return node;
    }
    return NodePtr();
}

/// Saves a new project, whose viewer has no input and shows the project's format, from a window of 1000 x 640 with
/// the dope sheet in front of the node graph's pane.
void saveProject(const TempDir& folder, const std::string& file) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        window->showNormal();
        window->resize(1000, 640);
        TabWidget* graphPane = window->getNodeGraph()->getParentPane();
        ASSERT_TRUE(graphPane);
        TabWidget::moveTab(window->getDopeSheetEditor(), window->getDopeSheetEditor(), graphPane);
        graphPane->setCurrentWidget(window->getDopeSheetEditor());
        app.wait(300);
        ViewerTab* viewer = paneOf(window, firstViewer(instance));
        ASSERT_TRUE(viewer);
        ASSERT_FALSE(viewer->getZoomOrPannedSinceLastFit());
        ASSERT_EQ(graphPane->currentWidget(), window->getDopeSheetEditor());
        ASSERT_TRUE(instance->getProject()->saveProject(QString::fromStdString(folder.path()),
                                                       QString::fromStdString(file)));
    });
    ASSERT_EQ(status, 0);
}

/// Saves a project as `saveProject` does, then opens it in a new window, with the project's workspace or without,
/// and runs `body` there.
void reopen(const std::string& file, bool loadWorkspace, const std::function<void(GuiApp&)>& body) {
    const TempDir folder;
    ASSERT_NO_FATAL_FAILURE(saveProject(folder, file));
    GuiApp reopened;
    reopened.settings["loadProjectWorkspace"] = loadWorkspace;
    const int status = reopened.run({QString::fromStdString(folder.file(file))}, body);
    EXPECT_EQ(status, 0);
}

/// With the workspace loaded from the project, each pane shows the tab that was in front when it was saved.
TEST(ReopenedWindow, EachPaneShowsTheTabThatWasInFront) {
    reopen("front.oxp", true, [](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        app.wait(300);
        DopeSheetEditor* dopeSheet = window->getDopeSheetEditor();
        TabWidget* pane = dopeSheet->getParentPane();
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->currentWidget(), dopeSheet);
        EXPECT_TRUE(dopeSheet->isVisible());
        EXPECT_FALSE(window->getNodeGraph()->isVisible());
    });
}

/// Without the project's workspace the window keeps its own size: a viewer that follows its image shows the whole
/// format in the pane that it now has, with the fit's margin, centred.
TEST(ReopenedWindow, AViewerThatFollowsItsImageIsFittedToItsNewPane) {
    reopen("fit.oxp", false, [](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        ViewerTab* viewer = paneOf(window, firstViewer(instance));
        ASSERT_TRUE(viewer);
        app.wait(300);
        ViewerGL* gl = viewer->getViewer();
        ASSERT_TRUE(gl->isVisible());
        Format format;
        instance->getProject()->getProjectDefaultFormat(&format);
        const double w = format.width(), h = format.height();
        const double sw = gl->width(), sh = gl->height();
        double left, bottom, zoom, aspect;
        gl->getProjection(&left, &bottom, &zoom, &aspect);
        EXPECT_NEAR(zoom, std::min(sw / (1.04 * w), sh / (1.04 * h)), 1e-9) << sw << " x " << sh;
        // The format's middle is the widget's middle.
        const QPointF middle = gl->toWidgetCoordinates(QPointF(format.x1 + w / 2, format.y1 + h / 2));
        EXPECT_NEAR(middle.x(), sw / 2, 1.0);
        EXPECT_NEAR(middle.y(), sh / 2, 1.0);
    });
}

/// A histogram made in the node graph's pane comes back there, in front, and leaves the viewer in front of its own
/// pane.
TEST(ReopenedWindow, AHistogramComesBackInItsOwnPane) {
    const TempDir folder;
    {
        GuiApp program;
        const int status = program.run({}, [&](GuiApp& app) {
            Gui* window = app.firstInstance()->getGui();
            TabWidget* graphPane = window->getNodeGraph()->getParentPane();
            ASSERT_TRUE(graphPane);
            graphPane->newHistogramHere();
            ASSERT_EQ(window->getHistograms().size(), 1u);
            ASSERT_EQ(graphPane->currentWidget(), window->getHistograms().front());
            ViewerTab* viewer = paneOf(window, firstViewer(app.firstInstance()));
            ASSERT_TRUE(viewer && viewer->getParentPane());
            ASSERT_EQ(viewer->getParentPane()->currentWidget(), viewer);
            ASSERT_TRUE(app.firstInstance()->getProject()->saveProject(QString::fromStdString(folder.path()),
                                                                      "histogram.oxp"));
        });
        ASSERT_EQ(status, 0);
    }
    GuiApp reopened;
    reopened.settings["loadProjectWorkspace"] = true;
    const int status = reopened.run({QString::fromStdString(folder.file("histogram.oxp"))}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        app.wait(300);
        ASSERT_EQ(window->getHistograms().size(), 1u);
        PanelWidget* histogram = window->getHistograms().front();
        TabWidget* graphPane = window->getNodeGraph()->getParentPane();
        ASSERT_TRUE(graphPane);
        EXPECT_EQ(histogram->getParentPane(), graphPane);
        EXPECT_EQ(graphPane->currentWidget(), histogram);
        ViewerTab* viewer = paneOf(window, firstViewer(app.firstInstance()));
        ASSERT_TRUE(viewer && viewer->getParentPane());
        EXPECT_EQ(viewer->getParentPane()->currentWidget(), viewer);
        EXPECT_TRUE(viewer->isVisible());
    });
    EXPECT_EQ(status, 0);
}

NodePtr create(const GuiAppInstancePtr& app, const std::string& id, const NodeCollectionPtr& where) {
    CreateNodeArgs args(id, where);
    args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    return app->createNode(args);
}

DockablePanel* panelOf(const NodePtr& node) {
    const auto item = node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : NodeGuiPtr();
    return item ? item->getSettingsPanel() : nullptr;
}

/// A settings panel that floats in its own window floats again at its place when the project opens, the panel of a
/// group's node too, even when a node of the project's graph bears the same name.
TEST(ReopenedWindow, FloatingSettingsPanelsComeBackForTheirOwnNodes) {
    const TempDir folder;
    QRect outerPlace, innerPlace;
    std::string innerName;
    {
        GuiApp program;
        const int status = program.run({}, [&](GuiApp& app) {
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            outerPlace = QRect(screen.topLeft() + QPoint(60, 80), QSize(330, 420));
            innerPlace = QRect(screen.topLeft() + QPoint(480, 120), QSize(360, 440));
            const GuiAppInstancePtr instance = app.firstInstance();
            const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
            const NodePtr group = create(instance, "velkafx.built-in.Group", project);
            ASSERT_TRUE(group && group->isEffectGroup());
            const auto inside = std::dynamic_pointer_cast<NodeCollection>(group->getEffectInstance());
            const NodePtr outer = create(instance, "velkafx.built-in.BackDrop", project);
            const NodePtr inner = create(instance, "velkafx.built-in.BackDrop", inside);
            ASSERT_TRUE(outer && inner);
            ASSERT_EQ(inner->getScriptName(), outer->getScriptName());
            innerName = inner->getFullyQualifiedName();
            for (const auto& [node, place] : {std::make_pair(outer, outerPlace), std::make_pair(inner, innerPlace)}) {
                auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
                ASSERT_TRUE(item);
                item->ensurePanelCreated();
                ASSERT_TRUE(panelOf(node));
                QWidget* floating = panelOf(node)->floatPanel();
                ASSERT_TRUE(floating);
                floating->resize(place.size());
                floating->move(place.topLeft());
            }
            app.wait(300);
            ASSERT_TRUE(instance->getProject()->saveProject(QString::fromStdString(folder.path()), "floating.oxp"));
        });
        ASSERT_EQ(status, 0);
    }
    GuiApp reopened;
    reopened.settings["loadProjectWorkspace"] = true;
    const int status = reopened.run({QString::fromStdString(folder.file("floating.oxp"))}, [&](GuiApp& app) {
        const ProjectPtr project = app.firstInstance()->getProject();
        app.wait(300);
        const NodePtr inner = project->getNodeByFullySpecifiedName(innerName);
        const NodePtr outer = project->getNodeByFullySpecifiedName(inner ? inner->getScriptName() : std::string());
        ASSERT_TRUE(inner && outer);
        for (const auto& [node, place] : {std::make_pair(outer, outerPlace), std::make_pair(inner, innerPlace)}) {
            DockablePanel* panel = panelOf(node);
            ASSERT_TRUE(panel && panel->isFloating()) << node->getFullyQualifiedName();
            QWidget* window = panel->getFloatingWindow();
            ASSERT_TRUE(GuiApp::waitFor([&] { return window->isVisible(); }));
            EXPECT_EQ(window->size(), place.size()) << node->getFullyQualifiedName();
            EXPECT_EQ(window->pos(), place.topLeft()) << node->getFullyQualifiedName();
        }
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
