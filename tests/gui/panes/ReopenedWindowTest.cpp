// A saved project opened again in a real window: which tab each pane shows, and how a viewer that follows its image
// frames it when the window has another size than the one the project was saved from.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <functional>

#include "engine/app/CreateNodeArgs.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/python/Interpreter.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/nodegraph/BackdropGui.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/LayoutSerialization.h"
#include "gui/panes/ProjectGui.h"
#include "gui/panes/ProjectGuiSerialization.h"
#include "gui/panes/Splitter.h"
#include "gui/panes/TabWidget.h"
#include "gui/python/ScriptEditor.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/Button.h"
#include "gui/window/Gui.h"
#include "tests/gui/panes/QuietNodes.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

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
        ASSERT_TRUE(app.waitFor([&] {
            return window->size() == QSize(1000, 640) && window->getDopeSheetEditor()->isVisible();
        }));
        app.settle();
        ViewerTab* viewer = paneOf(window, firstViewer(instance));
        ASSERT_TRUE(viewer);
        ASSERT_FALSE(viewer->getZoomOrPannedSinceLastFit());
        ASSERT_EQ(graphPane->currentWidget(), window->getDopeSheetEditor());
        ASSERT_TRUE(instance->getProject()->saveProject(QString::fromStdString(folder.path()),
                                                       QString::fromStdString(file)));
    });
    ASSERT_EQ(status, 0);
}

/// Marks a saved project as one that the renderer wrote, whose GUI section is then never read.
void markAsRendererProject(const std::string& path) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    ASSERT_EQ(text.count(QStringLiteral("<Background_project>0")), 1);
    text.replace(QStringLiteral("<Background_project>0"), QStringLiteral("<Background_project>1"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

/// Opens the project at `path` in a program of its own, with the project's workspace or without, and runs `body`
/// there once its window has loaded; the program then ends well.
void openInNewProgram(const std::string& path, bool loadWorkspace, const std::function<void(GuiApp&)>& body) {
    GuiApp reopened;
    reopened.settings["loadProjectWorkspace"] = loadWorkspace;
    const int status = reopened.run({QString::fromStdString(path)}, body);
    EXPECT_EQ(status, 0);
}

/// Saves a project as `saveProject` does, then opens it in a new window, with the project's workspace or without,
/// and runs `body` there; `asRenderer` opens it as the renderer would have saved it.
void reopen(const std::string& file, bool loadWorkspace, const std::function<void(GuiApp&)>& body,
            bool asRenderer = false) {
    const TempDir folder;
    ASSERT_NO_FATAL_FAILURE(saveProject(folder, file));
    if (asRenderer) {
        ASSERT_NO_FATAL_FAILURE(markAsRendererProject(folder.file(file)));
    }
    openInNewProgram(folder.file(file), loadWorkspace, body);
}

/// With the workspace loaded from the project, each pane shows the tab that was in front when it was saved.
TEST(ReopenedWindow, EachPaneShowsTheTabThatWasInFront) {
    reopen("front.oxp", true, [](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        DopeSheetEditor* dopeSheet = window->getDopeSheetEditor();
        app.waitFor([&] {
            return dopeSheet->getParentPane() && dopeSheet->getParentPane()->currentWidget() == dopeSheet &&
                   dopeSheet->isVisible() && !window->getNodeGraph()->isVisible();
        });
        app.settle();
        TabWidget* pane = dopeSheet->getParentPane();
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->currentWidget(), dopeSheet);
        EXPECT_TRUE(dopeSheet->isVisible());
        EXPECT_FALSE(window->getNodeGraph()->isVisible());
    });
}

/// Without the project's workspace the window keeps its own size: a viewer that follows its image shows the whole
/// format in the pane that it now has, with the fit's margin, centred. So does the viewer of a project that the
/// renderer saved, which keeps no viewer settings at all.
TEST(ReopenedWindow, AViewerThatFollowsItsImageIsFittedToItsNewPane) {
    const auto expectFitted = [](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        ViewerTab* viewer = paneOf(window, firstViewer(instance));
        ASSERT_TRUE(viewer);
        ViewerGL* gl = viewer->getViewer();
        Format format;
        instance->getProject()->getProjectDefaultFormat(&format);
        const double w = format.width(), h = format.height();
        const auto fitted = [&] { return std::min(gl->width() / (1.04 * w), gl->height() / (1.04 * h)); };
        double left, bottom, zoom, aspect;
        // The fit follows the pane's size, which the X server gives in its own time.
        app.waitFor([&] {
            gl->getProjection(&left, &bottom, &zoom, &aspect);
            return gl->isVisible() && std::abs(zoom - fitted()) < 1e-9;
        });
        app.settle();
        ASSERT_TRUE(gl->isVisible());
        const double sw = gl->width(), sh = gl->height();
        gl->getProjection(&left, &bottom, &zoom, &aspect);
        EXPECT_NEAR(zoom, fitted(), 1e-9) << sw << " x " << sh;
        // The format's middle is the widget's middle.
        const QPointF middle = gl->toWidgetCoordinates(QPointF(format.x1 + w / 2, format.y1 + h / 2));
        EXPECT_NEAR(middle.x(), sw / 2, 1.0);
        EXPECT_NEAR(middle.y(), sh / 2, 1.0);
    };
    {
        SCOPED_TRACE("saved with its viewer settings");
        reopen("fit.oxp", false, expectFitted);
    }
    SCOPED_TRACE("saved by the renderer");
    reopen("fit.oxp", false, expectFitted, true);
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
    openInNewProgram(folder.file("histogram.oxp"), true, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        app.waitFor([&] {
            const ViewerTab* viewer = paneOf(window, firstViewer(app.firstInstance()));
            return window->getHistograms().size() == 1 && viewer && viewer->isVisible();
        });
        app.settle();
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
}

DockablePanel* panelOf(const NodePtr& node) {
    const auto item = node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : NodeGuiPtr();
    return item ? item->getSettingsPanel() : nullptr;
}

/// Expects the viewer to show the part of the image that it showed at the zoom and the left and bottom edges given.
void expectSameView(ViewerTab* viewer, double left, double bottom, double zoom) {
    double l, b, z, a;
    viewer->getViewer()->getProjection(&l, &b, &z, &a);
    EXPECT_NEAR(z, zoom, 1e-9);
    EXPECT_NEAR(l, left, 1e-6);
    EXPECT_NEAR(b, bottom, 1e-6) << "the picture moved by " << (b - bottom) * zoom << " pixels";
}

/// A viewer that the user zoomed and panned shows the same part of the image when the project opens again, even
/// though the tool bar of a roto node whose panel is open only takes its room over the viewer while the project
/// loads, after the stored view has been set.
TEST(ReopenedWindow, AZoomedViewerShowsTheSamePartOfTheImageOverAToolBar) {
    const TempDir folder;
    double left = 0, bottom = 0, zoom = 0, aspect = 0;
    {
        GuiApp program;
        const int status = program.run({}, [&](GuiApp& app) {
            const GuiAppInstancePtr instance = app.firstInstance();
            Gui* window = instance->getGui();
            const NodePtr roto = create(instance, "velkafx.built-in.Roto", instance->getProject());
            ASSERT_TRUE(roto);
            std::dynamic_pointer_cast<NodeGui>(roto->getNodeGui())->setVisibleSettingsPanel(true);
            ViewerTab* viewer = paneOf(window, firstViewer(instance));
            ASSERT_TRUE(viewer);
            ASSERT_TRUE(app.waitFor([&] { return viewer->getViewer()->isVisible(); }));
            app.settle();
            viewer->setZoomOrPannedSinceLastFit(true);
            viewer->setProjection(-120.5, 210.25, 1.41, 1);
            app.settle();
            viewer->getViewer()->getProjection(&left, &bottom, &zoom, &aspect);
            ASSERT_TRUE(instance->getProject()->saveProject(QString::fromStdString(folder.path()), "view.oxp"));
        });
        ASSERT_EQ(status, 0);
    }
    openInNewProgram(folder.file("view.oxp"), false, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        ViewerTab* viewer = paneOf(instance->getGui(), firstViewer(instance));
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(app.waitFor([&] { return viewer->getViewer()->isVisible(); }));
        app.settle();
        expectSameView(viewer, left, bottom, zoom);
    });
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
            ASSERT_TRUE(app.waitFor([&] {
                for (const auto& [node, place] :
                     {std::make_pair(outer, outerPlace), std::make_pair(inner, innerPlace)}) {
                    const QWidget* floating = panelOf(node)->getFloatingWindow();
                    if (!floating->isVisible() || floating->size() != place.size() || floating->pos() != place.topLeft()) {
                        return false;
                    }
                }
                return true;
            }));
            app.settle();
            ASSERT_TRUE(instance->getProject()->saveProject(QString::fromStdString(folder.path()), "floating.oxp"));
        });
        ASSERT_EQ(status, 0);
    }
    openInNewProgram(folder.file("floating.oxp"), true, [&](GuiApp& app) {
        const ProjectPtr project = app.firstInstance()->getProject();
        app.settle();
        const NodePtr inner = project->getNodeByFullySpecifiedName(innerName);
        const NodePtr outer = project->getNodeByFullySpecifiedName(inner ? inner->getScriptName() : std::string());
        ASSERT_TRUE(inner && outer);
        for (const auto& [node, place] : {std::make_pair(outer, outerPlace), std::make_pair(inner, innerPlace)}) {
            DockablePanel* panel = panelOf(node);
            ASSERT_TRUE(panel && panel->isFloating()) << node->getFullyQualifiedName();
            QWidget* window = panel->getFloatingWindow();
            GuiApp::waitFor([&] {
                return window->isVisible() && window->size() == place.size() && window->pos() == place.topLeft();
            });
            ASSERT_TRUE(window->isVisible());
            EXPECT_EQ(window->size(), place.size()) << node->getFullyQualifiedName();
            EXPECT_EQ(window->pos(), place.topLeft()) << node->getFullyQualifiedName();
        }
    });
}

/// The settings panels open in the properties bin come back open, whichever tab of the bin's pane was in front when
/// the project was saved: a bin behind the script editor still holds them.
TEST(ReopenedWindow, PanelsOpenInABinBehindAnotherTabComeBackOpen) {
    const TempDir folder;
    std::string name;
    {
        GuiApp program;
        const int status = program.run({}, [&](GuiApp& app) {
            const GuiAppInstancePtr instance = app.firstInstance();
            Gui* window = instance->getGui();
            const NodePtr node = create(instance, "velkafx.built-in.BackDrop", instance->getProject());
            ASSERT_TRUE(node);
            name = node->getFullyQualifiedName();
            std::dynamic_pointer_cast<NodeGui>(node->getNodeGui())->setVisibleSettingsPanel(true);
            ASSERT_TRUE(panelOf(node) && !panelOf(node)->isClosed());
            PanelWidget* bin = window->findExistingTab("properties");
            ASSERT_TRUE(bin && bin->getParentPane());
            TabWidget::moveTab(window->getScriptEditor(), window->getScriptEditor(), bin->getParentPane());
            bin->getParentPane()->setCurrentWidget(window->getScriptEditor());
            app.waitFor([&] { return !panelOf(node)->isVisible(); });
            app.settle();
            ASSERT_FALSE(panelOf(node)->isVisible()) << "the bin is behind the script editor";
            ASSERT_TRUE(instance->getProject()->saveProject(QString::fromStdString(folder.path()), "bin.oxp"));
        });
        ASSERT_EQ(status, 0);
    }
    openInNewProgram(folder.file("bin.oxp"), true, [&](GuiApp& app) {
        app.settle();
        const NodePtr node = app.firstInstance()->getProject()->getNodeByFullySpecifiedName(name);
        ASSERT_TRUE(node);
        DockablePanel* panel = panelOf(node);
        EXPECT_TRUE(panel && !panel->isClosed()) << "the panel open when the project was saved is open again";
    });
}

/// What the user turned off stays off when the project opens again: the project's settings panel, which a new window
/// opens, stays closed, and a viewer that shows no input on either side shows none, though its connections would give
/// it one on each.
TEST(ReopenedWindow, APanelClosedAndViewerSidesSetToNoneStayThatWay) {
    const TempDir folder;
    {
        GuiApp program;
        const int status = program.run({}, [&](GuiApp& app) {
            const GuiAppInstancePtr instance = app.firstInstance();
            Gui* window = instance->getGui();
            const NodePtr constant = create(instance, "kelvo.openfx.ConstantPlugin", instance->getProject());
            const NodePtr viewer = firstViewer(instance);
            ASSERT_TRUE(constant && viewer && viewer->connectInput(constant, 0));
            ViewerTab* pane = paneOf(window, viewer);
            ASSERT_TRUE(pane);
            app.settle();
            int a = -1, b = -1;
            pane->getActiveInputs(&a, &b);
            ASSERT_EQ(a, 0) << "a connection shows on both sides";
            ASSERT_EQ(b, 0);
            // As a pick of the boxes' first item does.
            pane->onFirstInputNameChanged(QStringLiteral(" - "));
            pane->onSecondInputNameChanged(QStringLiteral(" - "));
            pane->getActiveInputs(&a, &b);
            ASSERT_EQ(a, -1);
            ASSERT_EQ(b, -1);
            DockablePanel* settings = window->getProjectGui()->getPanel();
            ASSERT_TRUE(settings && !settings->isClosed()) << "a new window shows the project's settings";
            settings->getHeaderButton(DockablePanel::HeaderButton::Close)->click();
            ASSERT_TRUE(settings->isClosed());
            ASSERT_TRUE(instance->getProject()->saveProject(QString::fromStdString(folder.path()), "off.oxp"));
        });
        ASSERT_EQ(status, 0);
    }
    openInNewProgram(folder.file("off.oxp"), false, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        app.settle();
        DockablePanel* settings = instance->getGui()->getProjectGui()->getPanel();
        ASSERT_TRUE(settings);
        EXPECT_TRUE(settings->isClosed());
        ViewerTab* pane = paneOf(instance->getGui(), firstViewer(instance));
        ASSERT_TRUE(pane);
        int a = 0, b = 0;
        pane->getActiveInputs(&a, &b);
        EXPECT_EQ(a, -1);
        EXPECT_EQ(b, -1);
    });
}

/// A zoomed viewer behind another tab of its pane shows the same part of the image when it comes to the front of the
/// reopened window as when the project was saved, though it takes the size of its pane only then.
TEST(ReopenedWindow, AZoomedViewerBehindATabShowsTheSamePartOfTheImageWhenBroughtToTheFront) {
    const TempDir folder;
    double left = 0, bottom = 0, zoom = 0, aspect = 0;
    {
        GuiApp program;
        const int status = program.run({}, [&](GuiApp& app) {
            const GuiAppInstancePtr instance = app.firstInstance();
            Gui* window = instance->getGui();
            ViewerTab* viewer = paneOf(window, firstViewer(instance));
            ASSERT_TRUE(viewer && viewer->getParentPane());
            ASSERT_TRUE(app.waitFor([&] { return viewer->getViewer()->isVisible(); }));
            app.settle();
            viewer->setZoomOrPannedSinceLastFit(true);
            viewer->setProjection(-80.5, 150.25, 1.7, 1);
            app.settle();
            viewer->getViewer()->getProjection(&left, &bottom, &zoom, &aspect);
            TabWidget::moveTab(window->getScriptEditor(), window->getScriptEditor(), viewer->getParentPane());
            viewer->getParentPane()->setCurrentWidget(window->getScriptEditor());
            app.waitFor([&] { return !viewer->isVisible(); });
            ASSERT_FALSE(viewer->isVisible());
            ASSERT_TRUE(instance->getProject()->saveProject(QString::fromStdString(folder.path()), "behind.oxp"));
        });
        ASSERT_EQ(status, 0);
    }
    openInNewProgram(folder.file("behind.oxp"), true, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        ViewerTab* viewer = paneOf(instance->getGui(), firstViewer(instance));
        ASSERT_TRUE(viewer && viewer->getParentPane());
        app.settle();
        ASSERT_FALSE(viewer->isVisible()) << "the script editor is in front again";
        viewer->getParentPane()->setCurrentWidget(viewer);
        ASSERT_TRUE(app.waitFor([&] { return viewer->getViewer()->isVisible(); }));
        app.settle();
        expectSameView(viewer, left, bottom, zoom);
    });
}

/// The split beside the properties bin comes back where the user left it, in a window of another size than a new
/// one, though the bin held a node's panel that floats in its own window and takes more room than the bin was given.
TEST(ReopenedWindow, TheSplitBesideTheBinComesBackWhereItWasLeft) {
    const TempDir folder;
    QList<int> sizes;
    {
        GuiApp program;
        const int status = program.run({}, [&](GuiApp& app) {
            const GuiAppInstancePtr instance = app.firstInstance();
            Gui* window = instance->getGui();
            window->showNormal();
            window->resize(1300, 860);
            const NodePtr merge = create(instance, "kelvo.openfx.MergePlugin", instance->getProject());
            ASSERT_TRUE(merge);
            const auto item = std::dynamic_pointer_cast<NodeGui>(merge->getNodeGui());
            item->setVisibleSettingsPanel(true);
            Splitter* split = nullptr;
            // The panel shows in the bin, which is the second pane of its split.
            ASSERT_TRUE(app.waitFor([&] {
                PanelWidget* bin = window->findExistingTab("properties");
                TabWidget* pane = bin ? bin->getParentPane() : nullptr;
                split = pane ? qobject_cast<Splitter*>(pane->parentWidget()) : nullptr;
                return split && split->count() == 2 && split->widget(1) == pane && panelOf(merge) &&
                       panelOf(merge)->isVisible();
            }));
            const int narrow = panelOf(merge)->minimumSizeHint().width() - 30;
            QWidget* floating = panelOf(merge)->floatPanel();
            ASSERT_TRUE(floating);
            ASSERT_TRUE(app.waitFor([&] { return floating->isVisible(); }));
            const int total = split->sizes()[0] + split->sizes()[1];
            split->setSizes({total - narrow, narrow});
            ASSERT_TRUE(app.waitFor([&] { return std::abs(split->sizes()[1] - narrow) <= 2; }))
                << split->sizes()[1] << " " << narrow;
            sizes = split->sizes();
            ASSERT_TRUE(instance->getProject()->saveProject(QString::fromStdString(folder.path()), "split.oxp"));
        });
        ASSERT_EQ(status, 0);
    }
    openInNewProgram(folder.file("split.oxp"), true, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        // The workspace is laid out as the project loads: the bin's split is read once it holds its two panes at
        // their saved sizes, or after the wait's limit.
        Splitter* split = nullptr;
        const auto near = [&](const QList<int>& now) {
            return now.size() == 2 && std::abs(now[0] - sizes[0]) <= 2 && std::abs(now[1] - sizes[1]) <= 2;
        };
        app.waitFor([&] {
            PanelWidget* bin = window->findExistingTab("properties");
            split = bin && bin->getParentPane() ? qobject_cast<Splitter*>(bin->getParentPane()->parentWidget()) : nullptr;
            return split && near(split->sizes());
        });
        ASSERT_TRUE(split);
        const QList<int> now = split->sizes();
        ASSERT_EQ(now.size(), 2);
        EXPECT_NEAR(now[0], sizes[0], 2) << now[0] << " " << now[1];
        EXPECT_NEAR(now[1], sizes[1], 2) << now[0] << " " << now[1];
    });
}

/// A split that the user drags is a change of the project: closing the window asks to save it, and the answer Save
/// brings it back with the project.
TEST(ReopenedWindow, ASplitDraggedAndSavedWhenTheWindowClosesComesBack) {
    const TempDir folder;
    const std::string file = folder.file("dragged.oxp");
    int dragged = 0;
    bool asked = false;
    {
        GuiApp program;
        const int status = program.run({}, [&](GuiApp& app) {
            const GuiAppInstancePtr instance = app.firstInstance();
            Gui* window = instance->getGui();
            ASSERT_TRUE(window->saveProjectAs(file));
            ASSERT_TRUE(app.waitFor([&] { return instance->getProject()->isSaveUpToDate(); }));
            Splitter* split = window->getSplitters().front();
            ASSERT_TRUE(split && split->count() == 2);
            const int before = split->sizes()[0];
            QSplitterHandle* handle = split->handle(1);
            const QPoint from(handle->width() / 2, handle->height() / 2);
            const QPoint to = from + (split->orientation() == Qt::Horizontal ? QPoint(-80, 0) : QPoint(0, -80));
            const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
                QMouseEvent event(type, at, handle->mapToGlobal(at), button, buttons, Qt::NoModifier);
                QApplication::sendEvent(handle, &event);
            };
            send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
            dragged = split->sizes()[0];
            ASSERT_NEAR(dragged, before - 80, 2);
            EXPECT_FALSE(instance->getProject()->isSaveUpToDate());
            app.whenModal = [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                asked = box != nullptr;
                if (box && box->button(QMessageBox::Save)) box->button(QMessageBox::Save)->click();
                else QTest::keyClick(modal, Qt::Key_Escape);
            };
            window->close();
            app.waitFor([&] { return app.windows().empty(); });
        });
        ASSERT_EQ(status, 0);
    }
    EXPECT_TRUE(asked) << "closing asks to save the moved split";
    openInNewProgram(file, true, [&](GuiApp& app) {
        // The workspace is laid out as the project loads: the first split is read once it holds its panes.
        const auto first = [&]() -> Splitter* {
            const std::list<Splitter*> splits = app.firstInstance()->getGui()->getSplitters();
            return splits.empty() ? nullptr : splits.front();
        };
        app.waitFor([&] { return first() && first()->count() == 2 && std::abs(first()->sizes()[0] - dragged) <= 2; });
        Splitter* split = first();
        ASSERT_TRUE(split && split->count() == 2);
        EXPECT_NEAR(split->sizes()[0], dragged, 2);
    });
}

/// A GUI section of version 9, which kept backdrops apart from the nodes, with one backdrop: the project text of a
/// section saved now, given the old version and the old element.
QString withOldBackdrop(QString text) {
    int classes = 0;
    const QRegularExpression classId(QStringLiteral("class_id=\"(\\d+)\""));
    for (auto match = classId.globalMatch(text); match.hasNext();) classes = std::max(classes, match.next().captured(1).toInt() + 1);
    const QRegularExpressionMatch section =
        QRegularExpression(QStringLiteral("<ProjectGui class_id=\"\\d+\" tracking_level=\"0\" version=\"(11)\"")).match(text);
    if (section.hasMatch()) text.replace(section.capturedStart(1), section.capturedLength(1), QStringLiteral("9"));
    text.remove(QRegularExpression(QStringLiteral("\\s*<NumPyPanels>0</NumPyPanels>")));
    const QString backdrops =
        QString("<Backdrops class_id=\"%1\" tracking_level=\"0\" version=\"0\"><count>1</count><item_version>2</item_version>"
                "<item class_id=\"%2\" tracking_level=\"0\" version=\"2\"><X_position>300</X_position><Y_position>-100</Y_position>"
                "<Width>500</Width><Height>300</Height><Name>Grading</Name><MasterName></MasterName>"
                "<Label><Name>Label</Name><Type>String</Type><Dimension>1</Dimension><Secret>0</Secret>"
                "<MasterIsAlias>0</MasterIsAlias><item><Enabled>1</Enabled><HasAnimation>0</HasAnimation>"
                "<Value>Shots to grade</Value><Default></Default><HasMaster>0</HasMaster><Expression></Expression>"
                "<ExprHasRet>0</ExprHasRet></item><StringsAnimation><count>0</count><item_version>0</item_version>"
                "</StringsAnimation><UserKnob>0</UserKnob></Label><r>0.2</r><g>0.5</g><b>0.8</b><Selected>0</Selected>"
                "</item></Backdrops>")
            .arg(classes)
            .arg(classes + 1);
    const int histograms = text.indexOf("</Histograms>");
    if (histograms >= 0) text.insert(histograms + int(qstrlen("</Histograms>")), backdrops);
    return text;
}

/// A project of an old version kept its backdrops apart from the nodes: each becomes a backdrop node at its place, of
/// its size and colour, named as it was and showing its text, which its label parameter keeps for the next save.
TEST(ReopenedWindow, ABackdropOfAnOldProjectComesBackAsABackdropNode) {
    const TempDir folder;
    ASSERT_NO_FATAL_FAILURE(saveProject(folder, "old.oxp"));
    QFile file(QString::fromStdString(folder.file("old.oxp")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString old = withOldBackdrop(QString::fromUtf8(file.readAll()));
    file.close();
    ASSERT_TRUE(old.contains("<Backdrops") && old.contains("version=\"9\""));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(old.toUtf8());
    file.close();

    openInNewProgram(folder.file("old.oxp"), false, [&](GuiApp& app) {
        app.settle();
        NodePtr backdrop;
        for (const NodePtr& node : app.firstInstance()->getProject()->getNodes()) {
            if (node->getPluginID() == "velkafx.built-in.BackDrop") backdrop = node;
        }
        ASSERT_TRUE(backdrop);
        EXPECT_EQ(backdrop->getLabel(), "Grading");
        const auto item = std::dynamic_pointer_cast<BackdropGui>(backdrop->getNodeGui());
        ASSERT_TRUE(item);
        EXPECT_EQ(item->getPos_mt_safe(), QPointF(300, -100));
        EXPECT_EQ(item->getSize(), QSize(500, 300));
        const QColor colour = item->getCurrentColor();
        EXPECT_NEAR(colour.redF(), 0.2, 0.01);
        EXPECT_NEAR(colour.blueF(), 0.8, 0.01);
        EXPECT_EQ(item->getLabelText(), "Shots to grade") << "the text shows on the backdrop";
        const auto label = std::dynamic_pointer_cast<KnobString>(backdrop->getKnobByName("Label"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->getValue(0), "Shots to grade");
    });
}

/// A window settings section that a damaged or hand-edited file no longer reads is left out: the project opens
/// under its own name with its nodes as saved, and nothing is added to it.
TEST(ReopenedWindow, AProjectWhoseWindowSettingsCannotBeReadOpensWithItsNodes) {
    const TempDir folder;
    ASSERT_NO_FATAL_FAILURE(saveProject(folder, "damaged.oxp"));
    QFile file(QString::fromStdString(folder.file("damaged.oxp")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    const int section = text.indexOf(QStringLiteral("<ProjectGui"));
    const int count = text.indexOf(QStringLiteral("<NbWindows>1<"), section);
    ASSERT_GT(section, 0);
    ASSERT_GT(count, section);
    text.replace(count, 13, QStringLiteral("<NbWindows>x<"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();

    openInNewProgram(folder.file("damaged.oxp"), true, [](GuiApp& app) {
        app.settle();
        const GuiAppInstancePtr instance = app.firstInstance();
        EXPECT_EQ(instance->getProject()->getProjectFilename().toStdString(), "damaged.oxp");
        std::vector<std::string> nodes;
        for (const NodePtr& node : instance->getProject()->getNodes()) nodes.push_back(node->getScriptName());
        EXPECT_EQ(nodes, std::vector<std::string>{"Viewer1"});
        EXPECT_FALSE(instance->getGui()->getPanes_mt_safe().empty());
    });
}

/// A script's panel that a pane showed stays in reach when a restored workspace leaves it out (a layout made before
/// it, or the built-in layout): it joins the anchor, as a viewer does. One that the script kept out of every pane
/// stays out.
TEST(ReopenedWindow, AScriptPanelThatARestoredLayoutLeavesOutJoinsTheAnchor) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        GuiLayoutSerialization before;
        before.initialize(window);
        const std::string pane = window->getPanes().front()->objectName_mt_safe().toStdString();
        ASSERT_TRUE(Python::runScript("import OmbrixGui\n"
                                      "shown = OmbrixGui.PyPanel('shown', 'Shown', False, app1)\n"
                                      "kept = OmbrixGui.PyPanel('kept', 'Kept', False, app1)\n"
                                      "app1.getTabWidget('" + pane + "').appendTab(shown)\n")
                        .succeeded());
        PanelWidget* shown = window->findExistingTab("shown");
        PanelWidget* kept = window->findExistingTab("kept");
        ASSERT_TRUE(shown && kept && shown->getParentPane());
        for (const bool builtIn : {false, true}) {
            window->restoreLayout(true, builtIn, before);
            TabWidget* holder = shown->getParentPane();
            ASSERT_TRUE(holder) << builtIn;
            EXPECT_TRUE(holder->isAnchor()) << builtIn;
            EXPECT_FALSE(kept->getParentPane()) << builtIn;
        }
    });
    EXPECT_EQ(status, 0);
}

/// A script may put its panel behind the tab that a pane shows. A project that keeps that panel, opened without its
/// workspace, finds the panel in its pane and leaves it there, listed once.
TEST(ReopenedWindow, AScriptPanelInsertedBehindTheShownTabStaysInItsPaneOnce) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        TabWidget* pane = window->getPanes().front();
        const std::string paneName = pane->objectName_mt_safe().toStdString();
        ASSERT_TRUE(Python::runScript("import OmbrixGui\n"
                                      "def makeBehind():\n"
                                      "    panel = OmbrixGui.PyPanel('behind', 'Behind', False, app1)\n"
                                      "    app1.registerPythonPanel(panel, 'makeBehind')\n"
                                      "    return panel\n"
                                      "front = OmbrixGui.PyPanel('front', 'Front', False, app1)\n"
                                      "behind = makeBehind()\n"
                                      "app1.getTabWidget('" + paneName + "').appendTab(front)\n"
                                      "app1.getTabWidget('" + paneName + "').insertTab(0, behind)\n")
                        .succeeded());
        PanelWidget* behind = window->findExistingTab("behind");
        ASSERT_TRUE(behind);
        EXPECT_EQ(behind->getParentPane(), pane);
        EXPECT_EQ(pane->currentWidget(), window->findExistingTab("front")) << "the shown tab stays in front";

        ProjectGuiSerialization record;
        record.version = 11;
        auto saved = std::make_shared<PythonPanelSerialization>();
        saved->name = "Behind";
        saved->pythonFunction = "makeBehind";
        record.pythonPanels.push_back(saved);
        window->getProjectGui()->apply(record, false);
        int listed = 0;
        for (TabWidget* each : window->getPanes()) listed += each->getTabScriptNames().count("behind");
        EXPECT_EQ(listed, 1);
        EXPECT_EQ(behind->getParentPane(), pane);
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
