// A saved project opened again in a real window: which tab each pane shows, and how a viewer that follows its image
// frames it when the window has another size than the one the project was saved from.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <functional>

#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/nodegraph/NodeGraph.h"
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

}  // namespace
}  // namespace Ombrix::Test
