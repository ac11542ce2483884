#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QTest>
#include <QTextDocument>
#include <atomic>
#include <cmath>
#include <set>
#include <functional>
#include <thread>
#include <tuple>
#include <QMenu>
#include <QTimer>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "gui/app/GuiAppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/group/NodeCollection.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/python/Variables.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/node/Node.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/overlays/InfoViewerWidget.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "gui/knobs/KnobGuiButton.h"
#include "gui/dialogs/RenderStatsDialog.h"
#include "gui/widgets/Button.h"
#include "gui/viewer/NodeViewerContext.h"
#include "gui/viewer/ViewerToolButton.h"
#include <QGraphicsScene>
#include <QToolBar>
#include "gui/nodegraph/NodeGraph.h"
#include "gui/panel/DockablePanel.h"
#include "engine/knobs/value/Knob.h"
#include "engine/effect/EffectInstance.h"
#include <QAbstractButton>
#include <QUndoStack>
#include <QSignalSpy>
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "gui/viewer/TimeLineGui.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerGLPrivate.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/TabWidget.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "engine/app/AppManager.h"
#include "engine/app/plugins/Plugin.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/Menu.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

/// An 8 × 8 image of one colour that the bundled reader reads.
std::string writeImage(const GuiApp& program, QColor colour) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    const std::string path = program.home().file("plate.png");
    image.save(QString::fromStdString(path));
    return path;
}

ViewerTab* paneOf(GuiApp& app) {
    Gui* window = app.firstInstance()->getGui();
    const QList<ViewerTab*> panes = window->findChildren<ViewerTab*>();
    return panes.isEmpty() ? nullptr : panes.front();
}

/// The window's first viewer pane and its viewer, once the viewer shows at a usable width.
void shownViewer(GuiApp& app, ViewerTab*& pane, ViewerGL*& viewer) {
    pane = paneOf(app);
    ASSERT_TRUE(pane);
    viewer = pane->getViewer();
    ASSERT_TRUE(app.waitFor([&] { return viewer->isVisible() && viewer->width() > 100; }));
}

/// A node of `pluginID` in the project, fed by nothing and feeding nothing. Null when it could not be made.
NodePtr makeUnconnectedNode(GuiApp& app, const char* pluginID) {
    CreateNodeArgs args(pluginID, std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    return app.firstInstance()->createNode(args);
}

/// A roto node with its settings panel open, which hands its tools to the viewer; a graph of the project is made
/// first, so that the node gets its item and its panel. Null when a step failed.
NodePtr openRotoPanel(GuiApp& app, const char* pluginID = kPluginIdRoto) {
    Gui* window = app.firstInstance()->getGui();
    auto* graph = new NodeGraph(window, app.firstInstance()->getProject(), new QGraphicsScene(window), window);
    graph->hide();
    CreateNodeArgs args(pluginID, std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
    const NodePtr roto = app.firstInstance()->createNode(args);
    const NodeGuiPtr item = roto ? std::dynamic_pointer_cast<NodeGui>(roto->getNodeGui()) : nullptr;
    if (!item) return nullptr;
    item->setVisibleSettingsPanel(true);
    return roto;
}

NodeGuiPtr itemOf(const NodePtr& node) { return std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()); }

/// The pane's context of the first node that put its tools into it, once there is one.
std::shared_ptr<NodeViewerContext> firstContext(GuiApp& app, ViewerTab* pane) {
    if (!app.waitFor([&] { return !pane->priv().activeNodeContexts.empty(); })) return nullptr;
    return pane->priv().activeNodeContexts.front().context;
}

/// Every text of the info bar of input A, joined.
QString infoText(ViewerTab* pane) {
    QStringList texts;
    for (QLabel* label : pane->priv().infoWidget[0]->findChildren<QLabel*>()) {
        if (label->isVisible()) texts << label->text();
    }
    return texts.join(' ');
}

void moveTo(QWidget* widget, QPoint at) {
    // The pointer itself goes there too: the viewer asks where it is, and the window's layout decides what lies
    // under the screen's middle.
    QCursor::setPos(widget->mapToGlobal(at));
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

TEST(ViewerPane, TheInfoBarFollowsThePointerAndTheLinearPreferenceChoosesTheValues) {
    for (const bool linear : {true, false}) {
        GuiApp program;
        program.settings["linearPickers"] = linear;
        const std::string plate = writeImage(program, QColor(128, 64, 32));
        const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
            ViewerTab* pane = nullptr;
            ViewerGL* viewer = nullptr;
            ASSERT_NO_FATAL_FAILURE(shownViewer(app, pane, viewer));
            // Wait for the image, then hover over its middle.
            QPoint middle;
            ASSERT_TRUE(app.waitFor([&] {
                middle = viewer->toWidgetCoordinates(QPointF(4.5, 4.5)).toPoint();
                moveTo(viewer, middle);
                return infoText(pane).contains(QStringLiteral("x=4 y=4")) || infoText(pane).contains(QStringLiteral("x=5 y=4"));
            })) << infoText(pane).toStdString();
            ASSERT_TRUE(app.waitFor([&] {
                moveTo(viewer, middle);
                return infoText(pane).contains(QStringLiteral("1.00000"));
            })) << infoText(pane).toStdString();
            const QString text = infoText(pane);
            // 128/255 as stored, or its linear value 0.2158.
            EXPECT_TRUE(text.contains(linear ? QStringLiteral("0.21") : QStringLiteral("0.50"))) << text.toStdString();
            app.save(pane->grab().toImage(), linear ? "pane_hover_linear" : "pane_hover_display");

            // A pick click (Control and the left button) shows the exact value and keeps it while the pointer moves
            // off the image; a plain click ends picking, and the hover takes over again.
            QTest::mouseClick(viewer, Qt::LeftButton, Qt::ControlModifier, middle);
            const QPoint outside = viewer->toWidgetCoordinates(QPointF(-20, 4.5)).toPoint();
            moveTo(viewer, outside);
            const QString kept = linear ? QStringLiteral("0.21") : QStringLiteral("0.50");
            EXPECT_TRUE(infoText(pane).contains(kept)) << infoText(pane).toStdString();
            QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier, outside);
            moveTo(viewer, outside + QPoint(0, 1));
            EXPECT_FALSE(infoText(pane).contains(kept)) << infoText(pane).toStdString();
        });
        EXPECT_EQ(status, 0);
    }
}

/// A paint stroke holds the info bar still while the pen is down; once it is lifted, the bar follows the pointer again,
/// and a frozen window draws the node overlays no more than before the stroke.
TEST(ViewerPane, TheInfoBarAndTheFrozenOverlaysAreThemselvesAgainOnceAPaintStrokeEnds) {
    GuiApp program;
    const std::string plate = writeImage(program, QColor(128, 64, 32));
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = nullptr;
        ViewerGL* viewer = nullptr;
        ASSERT_NO_FATAL_FAILURE(shownViewer(app, pane, viewer));
        const auto at = [&](double x, double y) { return viewer->toWidgetCoordinates(QPointF(x, y)).toPoint(); };
        ASSERT_TRUE(app.waitFor([&] {
            moveTo(viewer, at(1.5, 1.5));
            return infoText(pane).contains(QStringLiteral("x=1 y=1"));
        })) << infoText(pane).toStdString();

        const NodePtr paint = openRotoPanel(app, kPluginIdRotoPaint);
        ASSERT_TRUE(paint);
        const std::shared_ptr<NodeViewerContext> context = firstContext(app, pane);
        ASSERT_TRUE(context);
        context->setCurrentTool(QStringLiteral("PaintSolidTool"), true);
        ASSERT_EQ(context->getCurrentTool(), QStringLiteral("PaintSolidTool"));
        const size_t before = paint->getRotoContext()->getCurvesByRenderOrder().size();
        // What a frozen window shows with the brush over the plate, before any stroke: no overlay.
        Gui* window = app.firstInstance()->getGui();
        const auto frozenFrame = [&] {
            moveTo(viewer, at(4.5, 4.5));
            window->onFreezeUIButtonClicked(true);
            viewer->repaint();
            const QImage frame = viewer->grabFramebuffer();
            window->onFreezeUIButtonClicked(false);
            return frame;
        };
        const QImage frozenBefore = frozenFrame();
        viewer->repaint();
        ASSERT_TRUE(viewer->grabFramebuffer() != frozenBefore) << "the brush is drawn while the window is not frozen";
        ASSERT_TRUE(app.waitFor([&] {
            moveTo(viewer, at(1.5, 1.5));
            return infoText(pane).contains(QStringLiteral("x=1 y=1"));
        })) << infoText(pane).toStdString();

        QTest::mousePress(viewer, Qt::LeftButton, Qt::NoModifier, at(2.5, 2.5));
        for (const QPointF& p : {QPointF(3.5, 3.5), QPointF(5.5, 5.5), QPointF(6.5, 6.5)}) {
            const QPoint w = at(p.x(), p.y());
            QMouseEvent drag(QEvent::MouseMove, w, viewer->mapToGlobal(w), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(viewer, &drag);
        }
        EXPECT_TRUE(infoText(pane).contains(QStringLiteral("x=1 y=1"))) << "while painting: "
                                                                        << infoText(pane).toStdString();
        QTest::mouseRelease(viewer, Qt::LeftButton, Qt::NoModifier, at(6.5, 6.5));
        ASSERT_EQ(paint->getRotoContext()->getCurvesByRenderOrder().size(), before + 1) << "a stroke was drawn";

        for (const auto& [x, y, text] : {std::tuple{4.5, 4.5, "x=4 y=4"}, std::tuple{1.5, 6.5, "x=1 y=6"}}) {
            EXPECT_TRUE(app.waitFor([&] {
                moveTo(viewer, at(x, y));
                return infoText(pane).contains(QString::fromLatin1(text));
            })) << "after the stroke, " << text << ": " << infoText(pane).toStdString();
        }
        EXPECT_TRUE(frozenFrame() == frozenBefore) << "the overlays of a frozen window after the stroke";
    });
    EXPECT_EQ(status, 0);
}

/// A viewer made from the pane's menu with a reader selected shows it; undoing its making and redoing it shows the
/// reader again, on its sides and in its layer, rather than a black pane connected to it.
TEST(ViewerPane, ANewViewerWhoseMakingIsUndoneAndRedoneShowsItsInputAgain) {
    GuiApp program;
    const std::string plate = writeImage(program, QColor(128, 64, 32));
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        ViewerTab* first = paneOf(app);
        ASSERT_TRUE(first);
        ASSERT_TRUE(app.waitFor([&] { return first->getViewer()->displayingImage(); }));
        // A reader of another size than the project's format, which the new viewer's bar names.
        QImage wide(16, 4, QImage::Format_RGB32);
        wide.fill(QColor(40, 160, 90));
        const std::string widePath = program.home().file("wide.png");
        ASSERT_TRUE(wide.save(QString::fromStdString(widePath)));
        CreateNodeArgs readArgs(kPluginIdRead, app.firstInstance()->getProject());
        const NodePtr wideReader = app.firstInstance()->createReader(widePath, readArgs);
        ASSERT_TRUE(wideReader && wideReader->getEffectInstance());
        const EffectInstancePtr shown = wideReader->getEffectInstance();
        NodeGraph* graph = window->getNodeGraph();
        ASSERT_TRUE(graph && first->getParentPane());
        graph->setSelection({itemOf(shown->getNode())});
        first->getParentPane()->addNewViewer();
        ViewerTab* second = nullptr;
        ASSERT_TRUE(app.waitFor([&] {
            for (ViewerTab* p : window->getViewersList())
                if (p != first) second = p;
            return second && second->getViewer()->displayingImage();
        }));
        const NodePtr viewer = second->getInternalNode()->getNode();
        ASSERT_EQ(viewer->getInput(0), shown->getNode());
        const QString layer = second->priv().layerCombo->getCurrentIndexText();
        ASSERT_NE(layer, QStringLiteral("-"));
        InfoViewerWidget* bar = second->priv().infoWidget[0];
        ASSERT_TRUE(bar->resolutionText().contains(QStringLiteral("16x4"))) << bar->resolutionText().toStdString();

        for (int pass = 0; pass < 2; ++pass) {
            graph->getUndoStack()->undo();
            ASSERT_FALSE(viewer->isActivated()) << pass;
            second->getViewer()->clearViewer();
            graph->getUndoStack()->redo();
            ASSERT_TRUE(viewer->isActivated()) << pass;
            EXPECT_EQ(second->priv().inputACombo->getCurrentIndexText().toStdString(), shown->getNode()->getLabel())
                << pass;
            EXPECT_EQ(second->priv().layerCombo->getCurrentIndexText().toStdString(), layer.toStdString()) << pass;
            EXPECT_TRUE(app.waitFor([&] { return second->getViewer()->displayingImage(); })) << pass;
            EXPECT_TRUE(bar->resolutionText().contains(QStringLiteral("16x4")))
                << pass << ": " << bar->resolutionText().toStdString();
        }
    });
    EXPECT_EQ(status, 0);
}

/// One node on two inputs of the viewer is two items of one text in each input box: each item stands for its own
/// input, for a pick, for what the boxes show and for a swap.
TEST(ViewerPane, TheInputBoxesTellApartOneNodeOnTwoInputs) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        ViewerTabPrivate& d = pane->priv();
        const NodePtr dot = makeUnconnectedNode(app, kPluginIdDot);
        ASSERT_TRUE(dot);
        const NodePtr viewerNode = pane->getInternalNode()->getNode();
        // A viewer moves a node it is given on another input; a group made of two nodes it views, one on each
        // input, takes both inputs, as this does.
        ASSERT_TRUE(viewerNode->connectInput(dot, 0));
        ASSERT_TRUE(viewerNode->replaceInput(dot, 1));
        ASSERT_TRUE(app.waitFor([&] { return d.inputACombo->count() == 3 && d.inputBCombo->count() == 3; }));
        GuiApp::settle();
        const auto inputs = [&] {
            int a = -1, b = -1;
            pane->getActiveInputs(&a, &b);
            return std::make_pair(a, b);
        };
        const auto items = [&] { return std::make_pair(d.inputACombo->activeIndex(), d.inputBCombo->activeIndex()); };

        d.inputACombo->setCurrentIndex(2);
        GuiApp::settle();
        EXPECT_EQ(inputs().first, 1) << "the second item picks the second input";
        EXPECT_EQ(d.inputACombo->activeIndex(), 2);
        // The B box takes picks only while an operator shows B.
        pane->setCompositingOperator(eViewerCompositingOperatorWipeUnder);
        ASSERT_TRUE(d.inputBCombo->getEnabled_ombrix());
        d.inputBCombo->setCurrentIndex(2);
        GuiApp::settle();
        EXPECT_EQ(inputs(), std::make_pair(1, 1)) << "the second item of B picks the second input";
        d.inputBCombo->setCurrentIndex(1);
        GuiApp::settle();
        EXPECT_EQ(inputs(), std::make_pair(1, 0));
        EXPECT_EQ(items(), std::make_pair(2, 1));

        pane->switchInputAAndB();
        GuiApp::settle();
        EXPECT_EQ(inputs(), std::make_pair(0, 1));
        EXPECT_EQ(items(), std::make_pair(1, 2));

        pane->setInputA(1);
        pane->setInputB(0);
        GuiApp::settle();
        EXPECT_EQ(inputs(), std::make_pair(1, 0));
        EXPECT_EQ(items(), std::make_pair(2, 1));
    });
    EXPECT_EQ(status, 0);
}

TEST(ViewerPane, TheInfoBarsRegionFollowsTheProjectsFormatOnlyWithoutAnInput) {
    for (const bool withInput : {false, true}) {
        GuiApp program;
        QStringList arguments;
        if (withInput) arguments << QString::fromStdString(writeImage(program, Qt::red));
        const int status = program.run(arguments, [&](GuiApp& app) {
            ViewerTab* pane = paneOf(app);
            ASSERT_TRUE(pane);
            InfoViewerWidget* bar = pane->priv().infoWidget[0];
            const QString before = withInput ? QStringLiteral("0 0 8 8") : QStringLiteral("0 0 1920 1080");
            ASSERT_TRUE(app.waitFor([&] { return bar->dataWindowText().contains(before); }))
                << bar->dataWindowText().toStdString();
            const ProjectPtr project = app.firstInstance()->getProject();
            QSignalSpy shown(pane->getViewer(), &ViewerGL::imageChanged);
            project->setProjectDefaultFormat(Format(0, 0, 1280, 720, "HD_720"));
            if (withInput) {
                // The bar is read once an image rendered after the change has reached the viewer.
                pane->getInternalNode()->renderCurrentFrame(false);
                ASSERT_TRUE(app.waitFor([&] { return !shown.isEmpty(); }));
                app.settle();
                EXPECT_TRUE(bar->dataWindowText().contains(before)) << bar->dataWindowText().toStdString();
            } else {
                ASSERT_TRUE(app.waitFor([&] { return bar->resolutionText().contains(QStringLiteral("HD_720")); }))
                    << bar->resolutionText().toStdString();
                EXPECT_TRUE(bar->dataWindowText().contains(QStringLiteral("0 0 1280 720")))
                    << bar->dataWindowText().toStdString();
            }
        });
        EXPECT_EQ(status, 0);
    }
}

TEST(ViewerPane, KeysToggleChannelsAndTheTimeLineSeeksMovesBoundsAndZooms) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::red);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        ViewerGL* viewer = pane->getViewer();
        ASSERT_TRUE(app.waitFor([&] { return viewer->isVisible(); }));
        viewer->setFocus();
        ComboBox* channels = pane->priv().channelsCombo;
        ASSERT_TRUE(channels);
        // The box's outline tells the single channel shown, and goes for RGB.
        const auto outline = [&] {
            const QImage shot = channels->grab().toImage();
            return QColor(shot.pixel(1, shot.height() / 2));
        };
        QTest::keyClick(viewer, Qt::Key_R);
        EXPECT_EQ(channels->activeIndex(), 2) << "red";
        EXPECT_EQ(outline(), QColor(Qt::red));
        QTest::keyClick(viewer, Qt::Key_R);
        EXPECT_EQ(channels->activeIndex(), 1) << "back to RGB";
        EXPECT_NE(outline(), QColor(Qt::red));

        TimeLineGui* timeline = pane->priv().timeLineGui;
        ASSERT_TRUE(timeline);
        // The frame shown is in the viewer cache, and so on the time line's cached-frame line.
        ASSERT_TRUE(app.waitFor([&] {
            for (const auto& [frame, storage] : timeline->cachedFrames())
                if (frame == app.firstInstance()->getTimeLine()->currentFrame()) return true;
            return false;
        }));
        const auto column = [&](double frame) { return static_cast<int>(std::lround(timeline->toWidget(frame))); };
        const int y = timeline->height() / 2;
        QTest::mouseClick(timeline, Qt::LeftButton, Qt::NoModifier, QPoint(column(40), y));
        EXPECT_EQ(app.firstInstance()->getTimeLine()->currentFrame(), 40);
        SequenceTime first, last;
        timeline->getBounds(&first, &last);
        QTest::mouseClick(timeline, Qt::LeftButton, Qt::ControlModifier, QPoint(column(first + 10), y));
        EXPECT_EQ(timeline->leftBound(), first + 10);
        QTest::mousePress(timeline, Qt::RightButton, Qt::NoModifier, QPoint(column(20), y));
        moveTo(timeline, QPoint(column(30), y));
        QTest::mouseRelease(timeline, Qt::RightButton, Qt::NoModifier, QPoint(column(60), y));
        EXPECT_NEAR(timeline->zoomLeft(), 20, 1);
        EXPECT_NEAR(timeline->toTimeLine(timeline->width()), 60, 1);
        EXPECT_EQ(app.firstInstance()->getTimeLine()->currentFrame(), 40);
        app.save(pane->grab().toImage(), "pane_after_keys_and_timeline");
    });
    EXPECT_EQ(status, 0);
}

/// A tool's help and label are the plug-in's text: its tip shows any markup in it as written, and so its key, bound by
/// the user; its label shows an ampersand as written, in the role's menu and on the button's face.
TEST(ViewerPane, AToolsTipShowsTheMarkupOfItsHelpAndItsKeyAsText) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        const NodePtr roto = openRotoPanel(app);
        ASSERT_TRUE(roto);
        const NodeGuiPtr item = itemOf(roto);
        const std::string markup = "Draws <b>one</b> <img src=\"/tmp/picture.png\">";
        const KnobIPtr tool = roto->getKnobByName("DrawEllipseTool");
        ASSERT_TRUE(tool);
        // The tool bar is made again with the new help, and a key that is markup in rich text.
        pane->removeNodeViewerInterface(item, true, false);
        tool->setHintToolTip(markup);
        tool->setLabel("Ellipse & Circle");
        ShortcutRegistry::current()->addKeybind(roto->getPlugin()->getPluginShortcutGroup().toStdString(),
                                                "DrawEllipseTool", "Ellipse Tool", Qt::NoModifier, Qt::Key_Less);
        pane->createNodeViewerInterface(item);
        const std::shared_ptr<NodeViewerContext> context = firstContext(app, pane);
        ASSERT_TRUE(context && context->getToolBar());
        QString tip;
        QAction* ellipse = nullptr;
        for (ViewerToolButton* b : context->getToolBar()->findChildren<ViewerToolButton*>()) {
            for (QAction* action : b->actions()) {
                if (action->data().toStringList().value(1) == QStringLiteral("DrawEllipseTool")) ellipse = action;
            }
        }
        ASSERT_TRUE(ellipse);
        tip = ellipse->toolTip();
        // What a menu and a button show of the text, its key marks taken out.
        EXPECT_EQ(ellipse->iconText().toStdString(), "Ellipse & Circle") << ellipse->text().toStdString();
        QTextDocument shown;
        shown.setHtml(tip);
        EXPECT_EQ(shown.toPlainText().toStdString(), markup + "\nKeyboard shortcut: <") << tip.toStdString();
    });
    EXPECT_EQ(status, 0);
}

/// The row wears the node's colour: its border and the node's label, as the row is made and as the colour changes.
TEST(ViewerPane, TheRowWearsTheNodesColourOnItsBorderAndLabel) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        const NodePtr paint = openRotoPanel(app, kPluginIdRotoPaint);
        ASSERT_TRUE(paint);
        const std::shared_ptr<NodeViewerContext> context = firstContext(app, pane);
        ASSERT_TRUE(context && context->getContainerWidget());
        auto* frame = qobject_cast<ColoredFrame*>(context->getContainerWidget());
        ASSERT_TRUE(frame);
        QLabel* name = nullptr;
        for (QLabel* label : frame->findChildren<QLabel*>()) {
            if (label->text() == QString::fromStdString(paint->getLabel())) name = label;
        }
        ASSERT_TRUE(name);
        EXPECT_EQ(frame->getFrameColor(), itemOf(paint)->getCurrentColor());
        for (const QColor colour : {QColor(200, 30, 40), QColor(20, 210, 90)}) {
            itemOf(paint)->setCurrentColor(colour);
            QApplication::processEvents();
            EXPECT_EQ(frame->getFrameColor(), colour);
            name->ensurePolished();
            EXPECT_EQ(name->palette().color(QPalette::WindowText), colour) << colour.name().toStdString();
        }
    });
    EXPECT_EQ(status, 0);
}

/// The labels of a viewer row are the plug-in's text (a parameter's label) and the project's (the node's label),
/// which may hold markup: they show as the settings panel and the graph show them, without reading the files their
/// images name.
TEST(ViewerPane, TheRowsLabelsShowTheirMarkupWithoutItsFileImages) {
    GuiApp program;
    const std::string picture = program.home().file("picture.png");
    QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString(picture));
    const int status = program.run({}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        const NodePtr paint = openRotoPanel(app, kPluginIdRotoPaint);
        ASSERT_TRUE(paint);
        const NodeGuiPtr item = itemOf(paint);
        const KnobIPtr knob = paint->getKnobByName("multiStrokeEnabledButton");
        ASSERT_TRUE(knob);
        ASSERT_TRUE(firstContext(app, pane));
        // The row is made again with the new labels.
        pane->removeNodeViewerInterface(item, true, false);
        const QString image = QStringLiteral("<img src=\"%1\">").arg(QString::fromStdString(picture));
        knob->setInViewerContextLabel(QStringLiteral("<b>Multi</b> ") + image);
        paint->setLabel((QStringLiteral("<i>Paint</i>") + image).toStdString());
        pane->createNodeViewerInterface(item);
        const std::shared_ptr<NodeViewerContext> context = firstContext(app, pane);
        ASSERT_TRUE(context && context->getContainerWidget());
        QString shown;
        for (QLabel* label : context->getContainerWidget()->findChildren<QLabel*>()) {
            if (label->text().contains(QStringLiteral("Multi"))) shown = label->text();
        }
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_FALSE(shown.contains(QStringLiteral("picture.png"))) << shown.toStdString();
        QTextDocument document;
        document.setHtml(shown);
        EXPECT_EQ(document.toPlainText().trimmed(), QStringLiteral("Multi :")) << shown.toStdString();

        // A new panel label is the panel's: the row keeps the viewer label.
        QLabel* row = nullptr;
        for (QLabel* label : context->getContainerWidget()->findChildren<QLabel*>()) {
            if (label->text() == shown) row = label;
        }
        ASSERT_TRUE(row);
        knob->setLabel("Panel name");
        QApplication::processEvents();
        document.setHtml(row->text());
        EXPECT_EQ(document.toPlainText().trimmed(), QStringLiteral("Multi :")) << row->text().toStdString();

        // The node's label, as the row is made and as the node is renamed.
        const auto nodeLabelText = [&] {
            for (QLabel* label : context->getContainerWidget()->findChildren<QLabel*>()) {
                if (label->text().contains(QStringLiteral("Paint"))) return label->text();
            }
            return QString();
        };
        for (const char* name : {"Paint", "Paint again"}) {
            if (std::string(name) != "Paint") paint->setLabel((QStringLiteral("<i>") + name + "</i>" + image).toStdString());
            QApplication::processEvents();
            const QString label = nodeLabelText();
            EXPECT_FALSE(label.contains(QStringLiteral("picture.png"))) << label.toStdString();
            document.setHtml(label);
            EXPECT_EQ(document.toPlainText().trimmed(), QString::fromUtf8(name)) << label.toStdString();
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(ViewerPane, OpeningARotoPanelShowsItsToolBarWhosePickSetsTheNodesRole) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        // A key bound to one tool in the plug-in's own group, before the node's tool bar is made.
        Plugin* plugin = appPTR->getPluginBinary(QString::fromLatin1(kPluginIdRoto), -1, -1, false);
        ASSERT_TRUE(plugin && ShortcutRegistry::current());
        ShortcutRegistry::current()->addKeybind(plugin->getPluginShortcutGroup().toStdString(), "DrawEllipseTool",
                                                "Ellipse Tool", Qt::ShiftModifier, Qt::Key_F9);
        const NodePtr roto = openRotoPanel(app);
        ASSERT_TRUE(roto);
        const NodeGuiPtr item = itemOf(roto);
        const std::shared_ptr<NodeViewerContext> context = firstContext(app, pane);
        ASSERT_TRUE(context);
        QToolBar* bar = context->getToolBar();
        ASSERT_TRUE(bar);
        ASSERT_TRUE(app.waitFor([&] { return bar->isVisible(); }));
        const QList<ViewerToolButton*> buttons = bar->findChildren<ViewerToolButton*>();
        ASSERT_GE(buttons.size(), 2);
        // A tool's tip names its key when one is bound to it, in a second, bold paragraph; the others only describe.
        int tipsWithKeys = 0;
        for (ViewerToolButton* b : buttons) {
            for (QAction* action : b->actions()) {
                const QString tool = action->data().toStringList().value(1);
                const QString tip = action->toolTip();
                if (tool == QStringLiteral("DrawEllipseTool")) {
                    EXPECT_EQ(tip, QStringLiteral("<p>Draw Ellipse</p><p><b>Keyboard shortcut: ") +
                                       QKeySequence(Qt::SHIFT | Qt::Key_F9).toString(QKeySequence::NativeText) +
                                       QStringLiteral("</b></p>"));
                }
                tipsWithKeys += tip.contains(QStringLiteral("Keyboard shortcut"));
            }
        }
        EXPECT_EQ(tipsWithKeys, 1);
        // Pick the role of a button that is not the current one.
        ViewerToolButton* other = nullptr;
        for (ViewerToolButton* b : buttons)
            if (!b->isDown() && b->defaultAction()) other = b;
        ASSERT_TRUE(other);
        const QStringList data = other->defaultAction()->data().toStringList();
        QTest::mouseClick(other, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        EXPECT_EQ(context->getCurrentRole(), data[0]);
        EXPECT_EQ(context->getCurrentTool(), data[1]);
        EXPECT_TRUE(other->getIsSelected());
        auto role = std::dynamic_pointer_cast<KnobGroup>(roto->getKnobByName(data[0].toStdString()));
        ASSERT_TRUE(role);
        EXPECT_TRUE(role->getValue());
        app.save(pane->grab().toImage(), "pane_roto_toolbar");
        // The current role's button wears the selection colour as its border; the others none.
        const auto hasSelectionBorder = [](QWidget* button) {
            const QImage image = button->grab().toImage();
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(0, y);
                if (c.red() > 200 && c.green() > 100 && c.green() < 170 && c.blue() < 60) return true;
            }
            return false;
        };
        EXPECT_TRUE(hasSelectionBorder(other));
        for (ViewerToolButton* b : buttons)
            if (b != other) {
                EXPECT_FALSE(hasSelectionBorder(b));
            }

        // A row edit that asks for no render is still a step of the node panel's history.
        KnobButtonPtr toggle;
        for (const KnobIPtr& knob : roto->getEffectInstance()->getViewerUIKnobs()) {
            auto button = std::dynamic_pointer_cast<KnobButton>(knob);
            if (button && button->getIsCheckable() && !button->getEvaluateOnChange()) toggle = button;
        }
        ASSERT_TRUE(toggle);
        auto toggleGui = std::dynamic_pointer_cast<KnobGuiButton>(context->getKnobGui(toggle));
        ASSERT_TRUE(toggleGui && toggleGui->getButton());
        const bool wasOn = toggle->getValue();
        const std::shared_ptr<QUndoStack> panelHistory = item->getSettingsPanel()->getUndoStack();
        const int stepsBefore = panelHistory->count();
        QTest::mouseClick(toggleGui->getButton(), Qt::LeftButton);
        EXPECT_EQ(toggle->getValue(), !wasOn);
        EXPECT_EQ(panelHistory->count(), stepsBefore + 1);
        panelHistory->undo();
        EXPECT_EQ(toggle->getValue(), wasOn);

        // The tool bar of a pane opened later reads the roles from the parameters. With the first two roles on, the
        // second is the current one, and its own tool is the current tool: none when no tool of it is on.
        std::vector<KnobGroupPtr> roles;
        for (const KnobIPtr& knob : roto->getKnobs()) {
            auto page = std::dynamic_pointer_cast<KnobPage>(knob);
            if (!page || !page->getIsToolBar()) continue;
            for (const KnobIPtr& child : page->getChildren())
                if (auto group = std::dynamic_pointer_cast<KnobGroup>(child)) roles.push_back(group);
            break;
        }
        ASSERT_GE(roles.size(), 2u);
        std::vector<std::pair<std::shared_ptr<Knob<bool>>, bool>> saved;
        const auto set = [&](const KnobIPtr& knob, bool value) {
            auto b = std::dynamic_pointer_cast<Knob<bool>>(knob);
            ASSERT_TRUE(b);
            saved.emplace_back(b, b->getValue());
            b->setValue(value);
        };
        set(roles[0], true);
        bool firstTool = true;
        for (const KnobIPtr& tool : roles[0]->getChildren()) {
            if (std::dynamic_pointer_cast<KnobButton>(tool)) set(tool, std::exchange(firstTool, false));
        }
        set(roles[1], true);
        for (const KnobIPtr& tool : roles[1]->getChildren()) {
            if (std::dynamic_pointer_cast<KnobButton>(tool)) set(tool, false);
        }
        for (size_t i = 2; i < roles.size(); ++i) set(roles[i], false);

        // A pane opened later shows the tools that the first one shows.
        CreateNodeArgs viewerArgs(kPluginIdViewer,
                                  std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
        const NodePtr secondViewer = app.firstInstance()->createNode(viewerArgs);
        ASSERT_TRUE(secondViewer);
        ViewerTab* later = nullptr;
        ASSERT_TRUE(app.waitFor([&] {
            for (ViewerTab* p : app.firstInstance()->getGui()->getViewersList())
                if (p->getInternalNode() == secondViewer->isEffectViewer()) later = p;
            return later != nullptr;
        }));
        ASSERT_EQ(later->priv().activeNodeContexts.size(), 1u);
        EXPECT_EQ(later->priv().activeNodeContexts.front().node.lock(), item);
        EXPECT_EQ(later->priv().activeNodeContexts.front().context->getCurrentRole(),
                  QString::fromStdString(roles[1]->getName()));
        EXPECT_EQ(later->priv().activeNodeContexts.front().context->getCurrentTool(), QString())
            << "the first role's tool is not the second role's";
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) it->first->setValue(it->second);

        // A tool picked in one pane is the current tool in the other, and its parameter is set once.
        const std::shared_ptr<NodeViewerContext> laterContext = later->priv().activeNodeContexts.front().context;
        // (a tool not picked yet, so that its button parameter goes from off to on).
        QString pickedTool;
        KnobIPtr pickedKnob;
        for (ViewerToolButton* b : buttons) {
            for (QAction* action : b->actions()) {
                const QString tool = action->data().toStringList().value(1);
                auto knob = std::dynamic_pointer_cast<KnobButton>(roto->getKnobByName(tool.toStdString()));
                if (knob && !knob->getValue() && tool != context->getCurrentTool()) {
                    pickedTool = tool;
                    pickedKnob = knob;
                }
            }
        }
        ASSERT_TRUE(pickedKnob && pickedKnob->getSignalSlotHandler());
        QSignalSpy toolSets(pickedKnob->getSignalSlotHandler().get(), &KnobSignalSlotHandler::valueChanged);
        context->setCurrentTool(pickedTool, true);
        EXPECT_EQ(context->getCurrentTool(), pickedTool);
        EXPECT_EQ(laterContext->getCurrentTool(), pickedTool);
        EXPECT_EQ(toolSets.count(), 1);

        // Draw a shape with the Bezier tool: four clicks on the image, then a click on the first point closes it.
        context->setCurrentTool(QStringLiteral("DrawBezierTool"), true);
        EXPECT_EQ(context->getCurrentTool(), QStringLiteral("DrawBezierTool"));
        ViewerGL* viewer = pane->getViewer();
        const RotoContextPtr shapes = roto->getRotoContext();
        ASSERT_TRUE(shapes);
        const size_t before = shapes->getCurvesByRenderOrder().size();
        const QPointF corners[] = {{400, 300}, {1400, 300}, {1400, 800}, {400, 800}, {400, 300}};
        for (const QPointF& corner : corners) {
            const QPoint at = viewer->toWidgetCoordinates(corner).toPoint();
            QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier, at);
            QApplication::processEvents();
        }
        EXPECT_EQ(shapes->getCurvesByRenderOrder().size(), before + 1);
        viewer->repaint();
        app.save(pane->grab().toImage(), "pane_roto_shape");

        // Escape while a shape is being drawn is the overlay's: it closes the shape, and the pane's own Escape
        // (clearing the viewer's selection) does not run; with nothing being drawn, the pane's runs.
        context->setCurrentTool(QStringLiteral("DrawBezierTool"), true);
        for (const QPointF& corner : {QPointF(200, 200), QPointF(600, 250), QPointF(500, 600)}) {
            QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier, viewer->toWidgetCoordinates(corner).toPoint());
        }
        QSignalSpy cleared(viewer, &ViewerGL::selectionCleared);
        viewer->setFocus();
        QTest::keyClick(viewer, Qt::Key_Escape);
        EXPECT_EQ(shapes->getCurvesByRenderOrder().size(), before + 2) << "closed by the overlay";
        EXPECT_EQ(cleared.count(), 0);
        QTest::keyClick(viewer, Qt::Key_Escape);
        EXPECT_EQ(cleared.count(), 1);

        // An edit of the row is a step of the node panel's history, which undoes it.
        struct Flip : QUndoCommand {
            int* value;
            explicit Flip(int* v) : value(v) {}
            void redo() override { ++*value; }
            void undo() override { --*value; }
        };
        int edits = 0;
        const std::shared_ptr<QUndoStack> history = item->getSettingsPanel()->getUndoStack();
        const int steps = history->count();
        context->pushUndoCommand(new Flip(&edits));
        EXPECT_EQ(edits, 1);
        EXPECT_EQ(history->count(), steps + 1);
        EXPECT_EQ(context->getLastUndoCommand(), history->command(history->count() - 1));
        history->undo();
        EXPECT_EQ(edits, 0);

        item->setVisibleSettingsPanel(false);
        ASSERT_TRUE(app.waitFor([&] { return pane->priv().activeNodeContexts.empty(); }));
        EXPECT_FALSE(bar->isVisible());

        // Deleting the node takes its tools out of every pane for good.
        ASSERT_EQ(pane->priv().nodeViewerContexts.count(item), 1u);
        item->destroyGui();
        EXPECT_EQ(pane->priv().nodeViewerContexts.count(item), 0u);
        EXPECT_EQ(later->priv().nodeViewerContexts.count(item), 0u);
    });
    EXPECT_EQ(status, 0);
}

/// A roto node's parameter of a bool value, by name.
using RotoFlag = std::function<std::shared_ptr<Knob<bool>>(const std::string&)>;

/// Runs `body` in a program with a roto node whose panel is open, on the bezier role, with the pane's context of its
/// tools and its bool parameters by name.
void withRotoTools(const std::function<void(NodeViewerContext& context, const RotoFlag& flag)>& body) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        const NodePtr roto = openRotoPanel(app);
        ASSERT_TRUE(roto);
        const std::shared_ptr<NodeViewerContext> context = firstContext(app, pane);
        ASSERT_TRUE(context && context->getToolBar());
        ASSERT_EQ(context->getCurrentRole().toStdString(), "EditBezierToolButton");
        body(*context, [&](const std::string& name) {
            auto knob = std::dynamic_pointer_cast<Knob<bool>>(roto->getKnobByName(name));
            EXPECT_TRUE(knob) << name;
            return knob;
        });
        itemOf(roto)->setVisibleSettingsPanel(false);
    });
    EXPECT_EQ(status, 0);
}

// A script or the plug-in that turns one role on and then the other off leaves the tool bar on the role that is on;
// a tool turned off is not made the tool on the role's face either.
TEST(ViewerPane, ARoleOrToolTurnedOffElsewhereDoesNotBecomeTheCurrentOne) {
    withRotoTools([](NodeViewerContext& context, const RotoFlag& boolean) {
        const auto selection = boolean("SelectionToolButton"), bezier = boolean("EditBezierToolButton");
        const auto selectAll = boolean("SelectAllTool"), selectPoints = boolean("SelectPointsTool");
        ASSERT_TRUE(selection && bezier && selectAll && selectPoints);
        ViewerToolButton* selectionButton = nullptr;
        for (ViewerToolButton* b : context.getToolBar()->findChildren<ViewerToolButton*>()) {
            if (b->defaultAction() && b->defaultAction()->data().toStringList().value(0) == "SelectionToolButton")
                selectionButton = b;
        }
        ASSERT_TRUE(selectionButton);
        ASSERT_TRUE(selectAll->getValue() && !selectPoints->getValue());

        selection->setValue(true);
        bezier->setValue(false);
        EXPECT_EQ(context.getCurrentRole().toStdString(), "SelectionToolButton");
        EXPECT_TRUE(selectionButton->getIsSelected() && selectionButton->isDown());

        selectPoints->setValue(true);
        selectAll->setValue(false);
        EXPECT_EQ(context.getCurrentTool().toStdString(), "SelectPointsTool");
        EXPECT_EQ(selectionButton->defaultAction()->data().toStringList().value(1).toStdString(), "SelectPointsTool");
    });
}

// The node itself turns a role on whose tool is already on, as the roto node does when a shape is closed: the tool
// bar takes the role with the tool it remembers, so that the next pick turns that tool off and no other role's.
TEST(ViewerPane, APickAfterTheNodeSwitchedRolesReplacesThatRolesOwnTool) {
    withRotoTools([](NodeViewerContext& context, const RotoFlag& boolean) {
        const std::string bezierTool = context.getCurrentTool().toStdString();
        const auto selection = boolean("SelectionToolButton"), bezier = boolean("EditBezierToolButton");
        const auto selectAll = boolean("SelectAllTool"), selectPoints = boolean("SelectPointsTool");
        const auto drawn = boolean(bezierTool);
        ASSERT_TRUE(selection && bezier && selectAll && selectPoints && drawn);
        ASSERT_TRUE(selectAll->getValue() && drawn->getValue());

        bezier->setValue(false);
        selection->setValue(true);
        EXPECT_EQ(context.getCurrentRole().toStdString(), "SelectionToolButton");
        EXPECT_EQ(context.getCurrentTool().toStdString(), "SelectAllTool");

        context.setCurrentTool(QStringLiteral("SelectPointsTool"), true);
        EXPECT_TRUE(selectPoints->getValue());
        EXPECT_FALSE(selectAll->getValue()) << "one tool of a role is on";
        EXPECT_TRUE(drawn->getValue()) << "the other role keeps its tool";
    });
}

/// A shape of a new roto node's shapes, selected. Null when a step failed.
RotoContextPtr selectedShapeIn(const NodePtr& roto) {
    const RotoContextPtr shapes = roto ? roto->getRotoContext() : nullptr;
    const BezierPtr shape = shapes ? shapes->makeBezier(100, 100, "Shape", 1, false) : nullptr;
    if (!shape) return nullptr;
    shapes->select(std::static_pointer_cast<RotoItem>(shape), RotoItem::eSelectionReasonOther);
    return shapes->getSelectedItems().size() == 1 ? shapes : nullptr;
}

/// The viewer's selection rectangle and its clearing (a plain click, Escape) reach the nodes whose overlays are live
/// there; a node of the same kind whose tools gave way to another's takes no overlay event, and keeps its selection.
TEST(ViewerPane, TheViewersSelectionReachesTheNodesWhoseOverlaysAreLive) {
    for (const bool sameKind : {true, false}) {
        GuiApp program;
        // One interface at a time: the second node's tools take the place of the first's, whose overlay then
        // takes no event, whichever kind the second node is.
        program.settings["maxNodeUiOpened"] = 1;
        const int status = program.run({}, [&](GuiApp& app) {
            ViewerTab* pane = paneOf(app);
            ASSERT_TRUE(pane);
            const NodePtr first = openRotoPanel(app);
            ASSERT_TRUE(first && firstContext(app, pane));
            pane->updateSelectedToolForNode(QStringLiteral("DrawBezierTool"), itemOf(first));
            const NodePtr second = openRotoPanel(app, sameKind ? kPluginIdRoto : kPluginIdTracker);
            ASSERT_TRUE(second);
            ASSERT_TRUE(app.waitFor([&] {
                const auto& active = pane->priv().activeNodeContexts;
                return active.size() == 1 && active.front().node.lock() == itemOf(second);
            }));
            ASSERT_TRUE(itemOf(first)->isSettingsPanelVisible());
            const RotoContextPtr firstShapes = selectedShapeIn(first);
            ASSERT_TRUE(firstShapes);
            const RotoContextPtr secondShapes = sameKind ? selectedShapeIn(second) : nullptr;
            ASSERT_TRUE(secondShapes || !sameKind);
            ViewerGL* viewer = pane->getViewer();
            Q_EMIT viewer->selectionRectangleChanged(true);
            viewer->clearSelection();
            QApplication::processEvents();
            if (sameKind) {
                EXPECT_TRUE(secondShapes->getSelectedItems().empty()) << "the node whose tools are shown";
            }
            EXPECT_EQ(firstShapes->getSelectedItems().size(), 1u) << "the node whose tools gave way lost its selection";
            EXPECT_TRUE(pane->priv().hasInactiveNodeViewerContext(first));
            EXPECT_FALSE(pane->priv().hasInactiveNodeViewerContext(second));

            // A click in the image with the hidden Bezier tool of the first node draws nothing into it.
            const size_t shapesBefore = firstShapes->getCurvesByRenderOrder().size();
            const QPoint middle(viewer->width() / 2, viewer->height() / 2);
            QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier, middle);
            QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier, middle + QPoint(30, 0));
            QApplication::processEvents();
            EXPECT_EQ(firstShapes->getCurvesByRenderOrder().size(), shapesBefore) << "a hidden tool drew a shape";
            EXPECT_EQ(first->getRotoContext()->getCurvesByRenderOrder().size(), shapesBefore);

            // Closing the second node's panel gives the first, whose panel stayed open, its tools and overlay back.
            itemOf(second)->setVisibleSettingsPanel(false);
            ASSERT_TRUE(app.waitFor([&] {
                const auto& active = pane->priv().activeNodeContexts;
                return active.size() == 1 && active.front().node.lock() == itemOf(first);
            }));
            EXPECT_FALSE(pane->priv().hasInactiveNodeViewerContext(first));
        });
        EXPECT_EQ(status, 0);
    }
}

// The room that a closed panel's tools leave goes to a node whose tools gave way at the pane's limit, though nodes
// with open panels and no viewer tools at all come before it.
TEST(ViewerPane, TheRoomThatToolsLeaveGoesToToolsThatGaveWayNotToANodeWithoutTools) {
    GuiApp program;
    program.settings["maxNodeUiOpened"] = 1;
    const int status = program.run({}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        std::vector<NodePtr> plain;
        for (int i = 0; i < 3; ++i) {
            plain.push_back(openRotoPanel(app, kPluginIdOneView));
            ASSERT_TRUE(plain.back());
        }
        const auto shown = [&](const NodePtr& n) {
            const auto& active = pane->priv().activeNodeContexts;
            return active.size() == 1 && active.front().node.lock() == itemOf(n);
        };
        // The pane keeps its nodes in an order of its own: a roto node that at least one node without tools comes
        // before (one that none does has its panel closed again, and takes no part).
        NodePtr roto;
        for (int attempt = 0; attempt < 10 && !roto; ++attempt) {
            const NodePtr candidate = openRotoPanel(app);
            ASSERT_TRUE(candidate && app.waitFor([&] { return shown(candidate); }));
            if (std::any_of(plain.begin(), plain.end(), [&](const NodePtr& n) {
                    return std::owner_less<NodeGuiPtr>()(itemOf(n), itemOf(candidate));
                })) {
                roto = candidate;
            } else {
                itemOf(candidate)->setVisibleSettingsPanel(false);
            }
        }
        ASSERT_TRUE(roto);
        const NodePtr tracker = openRotoPanel(app, kPluginIdTracker);
        ASSERT_TRUE(tracker);
        ASSERT_TRUE(app.waitFor([&] { return shown(tracker); }));
        for (const NodePtr& n : plain) ASSERT_TRUE(itemOf(n)->isSettingsPanelVisible());
        ASSERT_TRUE(itemOf(roto)->isSettingsPanelVisible());

        itemOf(tracker)->setVisibleSettingsPanel(false);
        EXPECT_TRUE(app.waitFor([&] { return shown(roto); })) << "the roto node's tools are back";
        EXPECT_FALSE(pane->priv().hasInactiveNodeViewerContext(roto));
    });
    EXPECT_EQ(status, 0);
}

// A node deleted while its tools are shown gives their room to a node whose tools gave way at the pane's limit,
// whether the user deletes it (its panel closes first) or a script destroys it for good.
TEST(ViewerPane, ANodeDeletedWhileItsToolsShowGivesTheRoomToToolsThatGaveWay) {
    for (const bool forGood : {false, true}) {
        SCOPED_TRACE(forGood ? "destroyed" : "deleted with its undo left");
        GuiApp program;
        program.settings["maxNodeUiOpened"] = 1;
        const int status = program.run({}, [&](GuiApp& app) {
            ViewerTab* pane = paneOf(app);
            ASSERT_TRUE(pane);
            const NodePtr roto = openRotoPanel(app);
            ASSERT_TRUE(roto && firstContext(app, pane));
            const NodePtr tracker = openRotoPanel(app, kPluginIdTracker);
            ASSERT_TRUE(tracker);
            const auto shown = [&](const NodePtr& n) {
                const auto& active = pane->priv().activeNodeContexts;
                return active.size() == 1 && active.front().node.lock() == itemOf(n);
            };
            ASSERT_TRUE(app.waitFor([&] { return shown(tracker); }));
            ASSERT_TRUE(pane->priv().hasInactiveNodeViewerContext(roto));
            if (forGood) {
                tracker->destroyNode(true, false);
            } else {
                tracker->deactivate();
            }
            EXPECT_TRUE(app.waitFor([&] { return shown(roto); })) << "the roto node's tools are back";
            EXPECT_FALSE(pane->priv().hasInactiveNodeViewerContext(roto)) << "its overlay takes events again";
        });
        EXPECT_EQ(status, 0);
    }
}

/// Sends a key press to the pane as the toolkit does when the viewer passes it on; answers whether it was taken.
bool press(ViewerTab* pane, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(pane, &event);
    return event.isAccepted();
}

/// The keys of a node's viewer tools, pressed in the viewer: a tool's key picks its tool, and a switch's key turns
/// the switch over at each press, whatever the pane's own keys would do with them.
TEST(ViewerPaneKeys, TheKeysOfANodesToolsPickItsToolsAndTurnItsSwitches) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        const NodePtr paint = openRotoPanel(app, kPluginIdRotoPaint);
        ASSERT_TRUE(paint);
        const std::shared_ptr<NodeViewerContext> context = firstContext(app, pane);
        ASSERT_TRUE(context);
        ViewerGL* viewer = pane->getViewer();
        viewer->setFocus();

        QTest::keyClick(viewer, Qt::Key_V);
        EXPECT_EQ(context->getCurrentRole(), QStringLiteral("EditBezierToolButton"));
        QTest::keyClick(viewer, Qt::Key_Q);
        EXPECT_EQ(context->getCurrentRole(), QStringLiteral("SelectionToolButton"));

        auto handle = std::dynamic_pointer_cast<KnobButton>(paint->getKnobByName("showTransformButton"));
        ASSERT_TRUE(handle && handle->getIsCheckable());
        const bool before = handle->getValue();
        const std::shared_ptr<QUndoStack> history = itemOf(paint)->getSettingsPanel()->getUndoStack();
        const int steps = history->count();
        QTest::keyClick(viewer, Qt::Key_T);
        EXPECT_NE(handle->getValue(), before);
        // As a click on the switch, the key leaves a step to undo.
        ASSERT_EQ(history->count(), steps + 1);
        history->undo();
        EXPECT_EQ(handle->getValue(), before);
        history->redo();
        EXPECT_NE(handle->getValue(), before);
        QTest::keyClick(viewer, Qt::Key_T);
        EXPECT_EQ(handle->getValue(), before);

        // A switch that takes no click takes no key: disabled, or given its value by an expression.
        handle->setEnabled(0, false);
        QTest::keyClick(viewer, Qt::Key_T);
        EXPECT_EQ(handle->getValue(), before) << "a disabled switch turned";
        handle->setEnabled(0, true);
        handle->setExpression(0, before ? "True" : "False", false, false);
        ASSERT_TRUE(handle->hasExpression(0));
        QTest::keyClick(viewer, Qt::Key_T);
        EXPECT_EQ(handle->getRawValue(0), before) << "a value went under the expression";
    });
    EXPECT_EQ(status, 0);
}

TEST(ViewerPaneKeys, ChannelKeysToggleAgainstRGBOnBothInputsOrOnInputAAlone) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::red);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        ViewerInstance* viewer = pane->getInternalNode();
        ComboBox* channels = pane->priv().channelsCombo;
        QSignalSpy picks(channels, qOverload<int>(&ComboBox::currentIndexChanged));
        const struct {
            Qt::KeyboardModifiers modifiers;
            Qt::Key key;
            int entry;
            bool bothInputs;
            DisplayChannelsEnum shown;
        } rows[] = {
            {Qt::NoModifier, Qt::Key_Y, 0, true, eDisplayChannelsY},
            {Qt::NoModifier, Qt::Key_R, 2, true, eDisplayChannelsR},
            {Qt::NoModifier, Qt::Key_G, 3, true, eDisplayChannelsG},
            {Qt::NoModifier, Qt::Key_B, 4, true, eDisplayChannelsB},
            {Qt::NoModifier, Qt::Key_A, 5, true, eDisplayChannelsA},
            {Qt::ShiftModifier, Qt::Key_Y, 0, false, eDisplayChannelsY},
            {Qt::ShiftModifier, Qt::Key_R, 2, false, eDisplayChannelsR},
            {Qt::ShiftModifier, Qt::Key_G, 3, false, eDisplayChannelsG},
            {Qt::ShiftModifier, Qt::Key_B, 4, false, eDisplayChannelsB},
            {Qt::ShiftModifier, Qt::Key_A, 5, false, eDisplayChannelsA},
            {Qt::NoModifier, Qt::Key_M, 6, false, eDisplayChannelsMatte},
        };
        for (const auto& row : rows) {
            const std::string what = QKeySequence(static_cast<int>(row.modifiers) | row.key).toString().toStdString();
            // Both inputs start on blue with the box on RGB, so that a key for input A alone shows on A only.
            pane->setDisplayChannels(4, true);
            channels->setCurrentIndex_no_emit(1);
            const DisplayChannelsEnum otherB = row.bothInputs ? row.shown : eDisplayChannelsB;
            EXPECT_TRUE(press(pane, row.key, row.modifiers)) << what;
            EXPECT_EQ(channels->activeIndex(), row.entry) << what;
            EXPECT_EQ(viewer->getChannels(0), row.shown) << what;
            EXPECT_EQ(viewer->getChannels(1), otherB) << what;
            // The same key again goes back to RGB.
            EXPECT_TRUE(press(pane, row.key, row.modifiers)) << what;
            EXPECT_EQ(channels->activeIndex(), 1) << what;
            EXPECT_EQ(viewer->getChannels(0), eDisplayChannelsRGB) << what;
            EXPECT_EQ(viewer->getChannels(1), row.bothInputs ? eDisplayChannelsRGB : eDisplayChannelsB) << what;
        }
        EXPECT_EQ(picks.count(), 0) << "the keys move the box without its change signal";

        // "Luminance on A" while B shows red leaves B on red.
        pane->setDisplayChannels(2, true);
        channels->setCurrentIndex_no_emit(2);
        press(pane, Qt::Key_Y, Qt::ShiftModifier);
        EXPECT_EQ(viewer->getChannels(0), eDisplayChannelsY);
        EXPECT_EQ(viewer->getChannels(1), eDisplayChannelsR);
        // A choice in the box itself is input A's alone.
        channels->setCurrentIndex(5);
        EXPECT_EQ(viewer->getChannels(0), eDisplayChannelsA);
        EXPECT_EQ(viewer->getChannels(1), eDisplayChannelsR);
    });
    EXPECT_EQ(status, 0);
}

TEST(ViewerPaneKeys, AToggleSetByItsKeyTurnsBackAtTheFirstClick) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::red);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        ViewerGL* gl = pane->getViewer();
        Button* button = pane->priv().clipToProjectButton;
        ASSERT_TRUE(app.waitFor([&] { return gl->isVisible(); }));
        const bool clipped = gl->isClippingImageToFormat();
        press(pane, Qt::Key_C, Qt::ShiftModifier);
        ASSERT_NE(gl->isClippingImageToFormat(), clipped);
        EXPECT_EQ(button->isChecked(), button->isDown()) << "the icon shows another state";
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(gl->isClippingImageToFormat(), clipped);
    });
    EXPECT_EQ(status, 0);
}

TEST(ViewerPaneKeys, PlayerViewAndInputKeysActAndAKeyNothingTakesTravelsOn) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::red);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        ViewerGL* gl = pane->getViewer();
        ViewerTabPrivate& d = pane->priv();
        ASSERT_TRUE(app.waitFor([&] { return gl->isVisible() && gl->displayingImage(); }));
        const TimeLinePtr timeline = app.firstInstance()->getTimeLine();

        // Frames: one step either way, the increment, the bounds.
        pane->setFrameRange(1, 50);
        d.incrementSpinBox->setValue(5);
        pane->seek(10);
        const struct {
            Qt::KeyboardModifiers modifiers;
            Qt::Key key;
            int frame;
        } steps[] = {{Qt::NoModifier, Qt::Key_Right, 11}, {Qt::NoModifier, Qt::Key_Left, 10},
                     {Qt::ShiftModifier, Qt::Key_Right, 15}, {Qt::ShiftModifier, Qt::Key_Left, 10},
                     {Qt::ControlModifier, Qt::Key_Right, 50}, {Qt::ControlModifier, Qt::Key_Left, 1}};
        for (const auto& step : steps) {
            EXPECT_TRUE(press(pane, step.key, step.modifiers));
            EXPECT_EQ(timeline->currentFrame(), step.frame)
                << QKeySequence(static_cast<int>(step.modifiers) | step.key).toString().toStdString();
        }

        // Toggles: clipping, the user's region of interest, the overlays and the wipe.
        const bool clipped = gl->isClippingImageToFormat();
        press(pane, Qt::Key_C, Qt::ShiftModifier);
        EXPECT_NE(gl->isClippingImageToFormat(), clipped);
        EXPECT_EQ(d.clipToProjectButton->isDown(), !clipped);
        press(pane, Qt::Key_W, Qt::ShiftModifier);
        EXPECT_TRUE(gl->isUserRegionOfInterestEnabled());
        EXPECT_TRUE(d.userRoIButton->isDown() && d.userRoIButton->isChecked());
        press(pane, Qt::Key_W, Qt::ShiftModifier);
        EXPECT_FALSE(gl->isUserRegionOfInterestEnabled());
        const bool overlays = gl->isOverlayEnabled();
        press(pane, Qt::Key_O);
        EXPECT_NE(gl->isOverlayEnabled(), overlays);
        press(pane, Qt::Key_O);
        const ViewerCompositingOperatorEnum op = pane->getCompositingOperator();
        press(pane, Qt::Key_W);
        EXPECT_NE(pane->getCompositingOperator(), op);
        press(pane, Qt::Key_W);
        EXPECT_EQ(pane->getCompositingOperator(), op);

        // Zoom: in by a tenth, out by a tenth, 100 % with the box on its entry, and fit.
        const double zoom = gl->getZoomFactor();
        press(pane, Qt::Key_Plus);
        // (the zoom goes by whole percents)
        EXPECT_NEAR(gl->getZoomFactor(), zoom * 1.1, 0.005);
        const double zoomedIn = gl->getZoomFactor();
        press(pane, Qt::Key_Minus);
        EXPECT_NEAR(gl->getZoomFactor(), zoomedIn * 0.9, 0.005);
        press(pane, Qt::Key_1, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(gl->getZoomFactor(), 1.);
        EXPECT_EQ(d.zoomCombo->activeIndex(), 7);
        press(pane, Qt::Key_F);
        EXPECT_NEAR(gl->getZoomFactor(), zoom, 1e-9);

        // Switching A and B: with the viewer focused, the inputs swap; from a tool bar widget the key is taken and
        // nothing swaps.
        const NodePtr dot = makeUnconnectedNode(app, kPluginIdDot);
        ASSERT_TRUE(dot);
        const NodePtr viewerNode = pane->getInternalNode()->getNode();
        ASSERT_TRUE(viewerNode->connectInput(dot, 1));
        const QString dotLabel = QString::fromStdString(dot->getLabel());
        ASSERT_TRUE(app.waitFor([&] { return d.inputBCombo->itemIndex(dotLabel) >= 0; }));
        GuiApp::settle();
        pane->setInputA(0);
        pane->setInputB(1);
        int a = -1, b = -1;
        pane->getActiveInputs(&a, &b);
        ASSERT_EQ(std::make_pair(a, b), std::make_pair(0, 1));
        QApplication::setActiveWindow(pane->window());
        d.currentFrameBox->setFocus();
        ASSERT_TRUE(app.waitFor([&] { return d.currentFrameBox->hasFocus(); }));
        EXPECT_TRUE(press(pane, Qt::Key_Return));
        pane->getActiveInputs(&a, &b);
        EXPECT_EQ(std::make_pair(a, b), std::make_pair(0, 1)) << "nothing swaps without the viewer's focus";
        gl->setFocus();
        ASSERT_TRUE(app.waitFor([&] { return gl->hasFocus(); }));
        EXPECT_TRUE(press(pane, Qt::Key_Return));
        pane->getActiveInputs(&a, &b);
        EXPECT_EQ(std::make_pair(a, b), std::make_pair(1, 0));

        // Views: with two, the previous one from the first wraps to the last, the next one from the last to the first.
        app.firstInstance()->getProject()->setupProjectForStereo();
        ASSERT_TRUE(app.waitFor([&] { return d.viewsCombo->count() == 2; }));
        EXPECT_EQ(pane->getCurrentView(), ViewIdx(0));
        EXPECT_TRUE(press(pane, Qt::Key_Semicolon));
        EXPECT_EQ(pane->getCurrentView(), ViewIdx(1));
        EXPECT_EQ(d.viewsCombo->activeIndex(), 1);
        EXPECT_TRUE(press(pane, Qt::Key_Apostrophe));
        EXPECT_EQ(pane->getCurrentView(), ViewIdx(0));
        EXPECT_EQ(d.viewsCombo->activeIndex(), 0);

        // A key that nothing takes travels on, and the pane does not take the click focus for it.
        pane->removeClickFocus();
        EXPECT_FALSE(press(pane, Qt::Key_F33));
        EXPECT_FALSE(pane->isClickFocusPanel());
        EXPECT_TRUE(press(pane, Qt::Key_Right));
        EXPECT_TRUE(pane->isClickFocusPanel());
    });
    EXPECT_EQ(status, 0);
}

TEST(ViewerPane, AutomaticTurboFreezesTheWindowWhilePlayingAndEveryTurboButtonShowsIt) {
    GuiApp program;
    program.settings["autoTurbo"] = true;
    const std::string plate = writeImage(program, Qt::blue);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        Gui* window = app.firstInstance()->getGui();
        Button* play = pane->priv().playForwardButton;
        Button* turbo = pane->priv().turboButton;
        pane->setFrameRange(1, 10);
        play->click();
        ASSERT_TRUE(app.waitFor([&] { return play->isDown() && window->isGUIFrozen(); }));
        EXPECT_TRUE(turbo->isChecked());
        app.save(pane->grab().toImage(), "pane_turbo_playing");
        play->click();  // stop
        ASSERT_TRUE(app.waitFor([&] { return !window->isGUIFrozen(); }));
        EXPECT_FALSE(turbo->isChecked());
        // By hand, the button freezes and thaws the window whatever the preference.
        turbo->click();
        EXPECT_TRUE(window->isGUIFrozen());
        turbo->click();
        EXPECT_FALSE(window->isGUIFrozen());
    });
    EXPECT_EQ(status, 0);
}

// A file's preview plays a time line of its own: its playback leads none of the project's viewers, and the project's
// playback that goes on meanwhile keeps to the project viewer's range.
TEST(ViewerPane, AFilePreviewsPlaybackLeadsNoneOfTheProjectsViewers) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::blue);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        const AppInstancePtr instance = app.firstInstance();
        const NodePtr previewNode = makeUnconnectedNode(app, kPluginIdViewer);
        ASSERT_TRUE(previewNode && previewNode->isEffectViewer());
        auto* previewGl = dynamic_cast<ViewerGL*>(previewNode->isEffectViewer()->getUiContext());
        ViewerTab* preview = previewGl ? previewGl->getViewerTab() : nullptr;
        ASSERT_TRUE(preview);
        preview->setAsFileDialogViewer();
        preview->setCustomTimeline(std::make_shared<TimeLine>());
        preview->setFrameRange(100, 200);
        pane->setFrameRange(1, 5);
        pane->setDesiredFps(60.);
        pane->seek(1);
        std::vector<int> frames;
        QObject receiver;
        QObject::connect(instance->getTimeLine().get(), &TimeLine::frameChanged, &receiver,
                         [&](SequenceTime t, int) { frames.push_back(t); });
        const RenderEnginePtr engine = pane->getInternalNode()->getRenderEngine();
        pane->priv().playForwardButton->click();
        ASSERT_TRUE(app.waitFor([&] { return engine->isDoingSequentialRender(); }));
        preview->startPause(true);
        EXPECT_EQ(instance->getLastViewerUsingTimeline(), pane->getInternalNode());
        // Past the project viewer's last frame, at least once.
        ASSERT_TRUE(app.waitFor([&] { return frames.size() >= 12; }));
        preview->abortRendering();
        pane->abortRendering();
        ASSERT_TRUE(app.waitFor([&] { return !engine->isDoingSequentialRender(); }));
        for (const int frame : frames) EXPECT_TRUE(frame >= 1 && frame <= 5) << frame;
    });
    EXPECT_EQ(status, 0);
}

/// Every button of the pane's tool bars and player bar, clicked in a real window, moves the state it stands for; a
/// button added without a row here fails the test.
TEST(ViewerPane, EveryToolBarAndPlayerButtonMovesWhatItStandsFor) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::green);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        ViewerGL* gl = pane->getViewer();
        ViewerTabPrivate& d = pane->priv();
        Gui* window = app.firstInstance()->getGui();
        ViewerInstance* viewer = pane->getInternalNode();
        const TimeLinePtr timeline = app.firstInstance()->getTimeLine();
        ASSERT_TRUE(app.waitFor([&] { return gl->isVisible() && gl->displayingImage(); }));
        pane->setFrameRange(1, 50);
        pane->seek(20);
        app.firstInstance()->addKeyframeIndicator(30);
        int images = 0;
        QObject::connect(gl, &ViewerGL::imageChanged, gl, [&] { ++images; });
        const auto frame = [&] { return double(timeline->currentFrame()); };
        const auto bounds = [&] {
            int first, last;
            pane->getTimelineBounds(&first, &last);
            return double(first * 1000 + last);
        };
        const auto playing = [&] {
            const RenderEnginePtr engine = viewer->getRenderEngine();
            return double(engine && engine->isDoingSequentialRender());
        };
        const struct {
            const char* what;
            Button* button;
            std::function<double()> state;
        } rows[] = {
            {"refresh", d.refreshButton, [&] { return double(images); }},
            {"sync viewers", d.syncViewersButton, [&] { return double(pane->isViewersSynchroEnabled()); }},
            {"fit", d.centerViewerButton, [&] { return gl->getZoomFactor(); }},
            {"clip to project", d.clipToProjectButton, [&] { return double(pane->isClippedToProject()); }},
            {"full frame", d.fullFrameButton, [&] { return double(pane->isFullFrameProcessingEnabled()); }},
            {"region of interest", d.userRoIButton, [&] { return double(gl->isUserRegionOfInterestEnabled()); }},
            {"proxy", d.proxyButton, [&] { return double(pane->getMipMapLevel()); }},
            {"gain", d.gainToggleButton, [&] { return pane->getGain(); }},
            {"gamma", d.gammaToggleButton, [&] { return pane->getGamma(); }},
            {"auto contrast", d.autoContrastButton, [&] { return double(pane->isAutoContrastEnabled()); }},
            {"checkerboard", d.checkerboardButton, [&] { return double(pane->isCheckerboardEnabled()); }},
            {"picker", d.pickerButton, [&] { return double(pane->isPickerEnabled()); }},
            {"first frame", d.firstFrameButton, frame},
            {"last frame", d.lastFrameButton, frame},
            {"previous frame", d.previousFrameButton, frame},
            {"next frame", d.nextFrameButton, frame},
            {"previous increment", d.previousIncrementButton, frame},
            {"next increment", d.nextIncrementButton, frame},
            {"next keyframe", d.nextKeyFrameButton, frame},
            {"previous keyframe", d.previousKeyFrameButton, frame},
            {"play forward", d.playForwardButton, playing},
            {"play backward", d.playBackwardButton, playing},
            {"playback mode", d.playbackModeButton, [&] { return double(pane->getPlaybackMode()); }},
            {"range synchronisation", d.tripleSyncButton, [&] { return double(window->isTripleSyncEnabled()); }},
            {"turbo", d.turboButton, [&] { return double(window->isGUIFrozen()); }},
            {"in point", d.playbackInButton, bounds},
            {"out point", d.playbackOutButton, bounds},
            {"pause", d.pauseButton, [&] { return double(pane->isViewerPaused(0)); }},
        };
        std::set<Button*> listed;
        for (const auto& row : rows) listed.insert(row.button);
        for (QWidget* bar : {d.topRow1, d.topRow2, d.playerButtonsContainer}) {
            for (Button* button : bar->findChildren<Button*>()) {
                EXPECT_TRUE(listed.count(button)) << button->toolTip().toStdString() << ": no row";
            }
        }
        // A zoom and gains away from the neutral ones, for the fit and the two toggles to move.
        gl->zoomSlot(250);
        pane->setGain(4.);
        pane->setGamma(2.);
        for (const auto& row : rows) {
            ASSERT_TRUE(row.button) << row.what;
            if (row.button == d.nextKeyFrameButton) pane->seek(20);
            if (row.button == d.previousKeyFrameButton) pane->seek(40);
            const double before = row.state();
            QTest::mouseClick(row.button, Qt::LeftButton);
            EXPECT_TRUE(app.waitFor([&] { return row.state() != before; })) << row.what;
            if (row.button == d.playForwardButton || row.button == d.playBackwardButton) {
                // Once the button shows the playback, its click stops it.
                EXPECT_TRUE(app.waitFor([&] { return row.button->isDown(); })) << row.what;
                QTest::mouseClick(row.button, Qt::LeftButton);
                EXPECT_TRUE(app.waitFor([&] { return !playing(); })) << row.what << ": stops";
                pane->seek(20);
            }
            if (row.button == d.turboButton) QTest::mouseClick(row.button, Qt::LeftButton);
        }
    });
    EXPECT_EQ(status, 0);
}

/// Render threads read the pane's compositing operator, checkerboard and frame rate while the pane changes them: each
/// read is a value that was set.
TEST(ViewerPane, ARenderThreadReadsTheSettingsThatThePaneChangesMeanwhile) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        pane->setDesiredFps(24.);
        pane->setCompositingOperator(eViewerCompositingOperatorNone);
        std::atomic<bool> done{false};
        std::atomic<int> reads{0};
        std::atomic<int> wrong{0};
        std::thread reader([&] {
            while (!done) {
                const ViewerCompositingOperatorEnum op = pane->getCompositingOperator();
                const double fps = pane->getDesiredFps();
                (void)pane->isCheckerboardEnabled();
                if ((op != eViewerCompositingOperatorNone && op != eViewerCompositingOperatorWipeUnder) ||
                    (fps != 24. && fps != 30.)) {
                    ++wrong;
                }
                ++reads;
            }
        });
        for (int i = 0; i < 200 || reads < 100; ++i) {
            pane->setCompositingOperator(i % 2 ? eViewerCompositingOperatorWipeUnder : eViewerCompositingOperatorNone);
            pane->setCheckerboardEnabled(i % 2 == 0);
            pane->setDesiredFps(i % 2 ? 30. : 24.);
        }
        done = true;
        reader.join();
        EXPECT_EQ(wrong, 0);
    });
    EXPECT_EQ(status, 0);
}

TEST(ViewerPane, ClosingThePaneTheGraphLastSelectedLeavesTheGraphWithoutIt) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::green);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        Gui* window = app.firstInstance()->getGui();
        NodeGraph* graph = window->getNodeGraph();
        ASSERT_TRUE(graph);
        // A second pane of the same viewer node, at the project's top level, selected in the graph, then closed.
        auto* extra = new ViewerTab(window, pane->getInternalNode(), nullptr);
        graph->setLastSelectedViewer(extra);
        delete extra;
        EXPECT_EQ(graph->getLastSelectedViewer(), nullptr) << "the graph would keep a pointer to a deleted pane";
        pane->getInternalNode()->setUiContext(pane->getViewer());
    });
    EXPECT_EQ(status, 0);
}

TEST(ViewerPane, RenamingTheViewerNodeRenamesItsTab) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::gray);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        TabWidget* tabs = pane->getParentPane();
        ASSERT_TRUE(tabs) << "the viewer is a tab of a pane";
        const NodePtr node = pane->getInternalNode()->getNode();
        node->setLabel("Hero");
        QApplication::processEvents();
        EXPECT_EQ(tabs->getTabLabel(pane), QStringLiteral("Hero"));
        EXPECT_EQ(pane->getLabel(), QStringLiteral("Hero"));
        node->setScriptName("Hero");
        QApplication::processEvents();
        EXPECT_EQ(pane->getScriptName(), QStringLiteral("Hero"));
        EXPECT_TRUE(tabs->getTabScriptNames().contains(QStringLiteral("Hero")));

        // Out of every pane, as a script's removeTab leaves it, the viewer still takes its node's new label, which
        // its tab shows once it is back.
        tabs->removeTab(pane, false);
        ASSERT_EQ(pane->getParentPane(), nullptr);
        node->setLabel("Stunt");
        QApplication::processEvents();
        EXPECT_EQ(pane->getLabel(), QStringLiteral("Stunt"));
        ASSERT_TRUE(tabs->appendTab(pane, pane));
        EXPECT_EQ(tabs->getTabLabel(pane), QStringLiteral("Stunt"));
    });
    EXPECT_EQ(status, 0);
}

// A viewer inside a group is labelled with the group's path and named by its fully qualified name, and keeps the
// path when it is renamed.
TEST(ViewerPane, AViewerInsideAGroupKeepsTheGroupsPathInItsLabelAndNameWhenEitherIsRenamed) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        CreateNodeArgs groupArgs(kPluginIdGroup, std::static_pointer_cast<NodeCollection>(instance->getProject()));
        const NodePtr groupNode = instance->createNode(groupArgs);
        ASSERT_TRUE(groupNode);
        groupNode->setLabel("Comp");
        const auto group = std::dynamic_pointer_cast<NodeCollection>(groupNode->getEffectInstance());
        ASSERT_TRUE(group);
        CreateNodeArgs viewerArgs(kPluginIdViewer, group);
        const NodePtr viewer = instance->createNode(viewerArgs);
        ASSERT_TRUE(viewer);
        QApplication::processEvents();
        ViewerTab* pane = nullptr;
        for (ViewerTab* each : instance->getGui()->getViewersList()) {
            if (each->getInternalNode() && each->getInternalNode()->getNode() == viewer) pane = each;
        }
        ASSERT_TRUE(pane);
        TabWidget* tabs = pane->getParentPane();
        ASSERT_TRUE(tabs);
        EXPECT_EQ(pane->getLabel(), "Comp/" + QString::fromStdString(viewer->getLabel()));
        EXPECT_EQ(pane->getScriptName(),
                  QString::fromStdString(groupNode->getScriptName() + "_" + viewer->getScriptName()))
            << "a viewer of the same name at the top level is another tab";
        viewer->setLabel("Hero");
        QApplication::processEvents();
        EXPECT_EQ(pane->getLabel(), QStringLiteral("Comp/Hero"));
        EXPECT_EQ(tabs->getTabLabel(pane), QStringLiteral("Comp/Hero"));

        // Renaming the group renames the pane: scripts and layouts find it under the new name only.
        const QString oldName = pane->getScriptName();
        groupNode->setScriptName("Shot");
        groupNode->setLabel("Shot");
        QApplication::processEvents();
        const QString newName = QString::fromStdString("Shot_" + viewer->getScriptName());
        EXPECT_EQ(pane->getScriptName(), newName);
        EXPECT_EQ(tabs->getTabLabel(pane), QStringLiteral("Shot/Hero"));
        Gui* window = instance->getGui();
        EXPECT_EQ(window->findExistingTab(newName.toStdString()), pane);
        EXPECT_EQ(window->findExistingTab(oldName.toStdString()), nullptr);
        const std::string attribute = instance->getAppIDString() + "." + tabs->objectName().toStdString() + ".";
        EXPECT_TRUE(Python::isVariableDefined(attribute + newName.toStdString()));
        EXPECT_FALSE(Python::isVariableDefined(attribute + oldName.toStdString()));
    });
    EXPECT_EQ(status, 0);
}

// A viewer inside a group that a script destroys takes its pane along; the group's graph, whose player keys step the
// viewer it chose last, must not keep the pane that is gone.
TEST(ViewerPane, AViewerDestroyedInsideAGroupLeavesItsGraphWithoutItsPane) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        CreateNodeArgs groupArgs(kPluginIdGroup, std::static_pointer_cast<NodeCollection>(instance->getProject()));
        const NodePtr groupNode = instance->createNode(groupArgs);
        ASSERT_TRUE(groupNode);
        const auto group = std::dynamic_pointer_cast<NodeCollection>(groupNode->getEffectInstance());
        ASSERT_TRUE(group);
        auto* graph = dynamic_cast<NodeGraph*>(group->getNodeGraph());
        ASSERT_TRUE(graph);
        CreateNodeArgs viewerArgs(kPluginIdViewer, group);
        NodePtr viewer = instance->createNode(viewerArgs);
        ASSERT_TRUE(viewer);
        QApplication::processEvents();
        QPointer<ViewerTab> pane;
        for (ViewerTab* each : instance->getGui()->getViewersList()) {
            if (each->getInternalNode() && each->getInternalNode()->getNode() == viewer) pane = each;
        }
        ASSERT_TRUE(pane);
        ASSERT_EQ(graph->getLastSelectedViewer(), pane.data());

        const std::weak_ptr<Node> gone = viewer;
        viewer->destroyNode(false, false);
        viewer.reset();
        ASSERT_TRUE(app.waitFor([&] { return gone.expired() && pane.isNull(); })) << "the pane goes with its node";
        EXPECT_EQ(graph->getLastSelectedViewer(), nullptr) << "the group's graph would keep a pointer to a deleted pane";
        // The key that connects the group's viewer then makes a new one there.
        graph->connectCurrentViewerToSelection(0, true);
        QApplication::processEvents();
        NodesList inside;
        group->getActiveNodes(&inside);
        EXPECT_EQ(std::count_if(inside.begin(), inside.end(), [](const NodePtr& n) { return n->isEffectViewer(); }), 1);
    });
    EXPECT_EQ(status, 0);
}

TEST(ViewerPane, AToolBarRowStaysWhileAnyOfItsParametersIsShownWhicheverIsHidden) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        const NodePtr roto = openRotoPanel(app);
        ASSERT_TRUE(roto);
        const std::shared_ptr<NodeViewerContext> context = firstContext(app, pane);
        ASSERT_TRUE(context);
        QWidget* frame = context->getContainerWidget();
        ASSERT_TRUE(frame);
        // The shown parameters of each row, in their order on it.
        std::map<QWidget*, std::vector<KnobIPtr>> rows;
        for (const KnobIPtr& knob : roto->getEffectInstance()->getViewerUIKnobs()) {
            const KnobGuiPtr gui = context->getKnobGui(knob);
            if (gui && !knob->getInViewerContextSecret() && gui->getFieldContainer())
                rows[gui->getFieldContainer()].push_back(knob);
        }
        int checked = 0;
        for (auto& [row, knobs] : rows) {
            if (knobs.size() < 2 || !row->isVisibleTo(frame)) continue;
            // Hidden alone, the first or the last of the row leaves the row to the others.
            for (const KnobIPtr& hidden : {knobs.front(), knobs.back()}) {
                hidden->setInViewerContextSecret(true);
                EXPECT_TRUE(row->isVisibleTo(frame)) << hidden->getName() << " hid its whole row";
                hidden->setInViewerContextSecret(false);
                EXPECT_TRUE(row->isVisibleTo(frame));
            }
            for (const KnobIPtr& knob : knobs) knob->setInViewerContextSecret(true);
            EXPECT_FALSE(row->isVisibleTo(frame)) << "a row of hidden parameters goes";
            for (const KnobIPtr& knob : knobs) knob->setInViewerContextSecret(false);
            EXPECT_TRUE(row->isVisibleTo(frame));
            ++checked;
        }
        EXPECT_GT(checked, 0) << "the roto tool bar has a row of several shown parameters";
    });
    EXPECT_EQ(status, 0);
}

/// A node with viewer tools, gone for good: its tool bar and parameter row leave the pane with it, so that a pane
/// does not pile up the widgets of every roto or tracker node that ever was. Deleted and brought back by undo, the
/// node keeps them.
TEST(ViewerPane, TheToolsOfANodeThatIsGoneForGoodLeaveThePane) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        for (const char* pluginID : {kPluginIdRoto, kPluginIdTracker}) {
            SCOPED_TRACE(pluginID);
            app.settle();
            const int widgetsBefore = pane->findChildren<QWidget*>().size();
            NodePtr node = openRotoPanel(app, pluginID);
            ASSERT_TRUE(node);
            std::shared_ptr<NodeViewerContext> context = firstContext(app, pane);
            ASSERT_TRUE(context);
            // The roto node has both, the tracker a row of parameters only.
            QPointer<QToolBar> bar = context->getToolBar();
            QPointer<QWidget> frame = context->getContainerWidget();
            const bool hasBar = bar, hasFrame = frame;
            ASSERT_TRUE(hasFrame);
            context.reset();
            const auto kept = [&] { return bool(bar) == hasBar && bool(frame) == hasFrame; };

            node->deactivate();
            app.settle();
            EXPECT_TRUE(kept()) << "a node deleted with its undo left keeps its tools";
            node->activate();
            app.settle();

            std::weak_ptr<EffectInstance> effect = node->getEffectInstance();
            node->destroyNode(true, false);
            node.reset();
            ASSERT_TRUE(app.waitFor([&] { return effect.expired(); }));
            EXPECT_TRUE(app.waitFor([&] { return !bar && !frame; })) << "the tool bar and the row are deleted";
            if (std::string(pluginID) == kPluginIdRoto) EXPECT_TRUE(hasBar);
            EXPECT_EQ(pane->findChildren<QWidget*>().size(), widgetsBefore);
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(ViewerPane, HidingTheLeftAndTopToolBarsHidesTheNodesToolsAndRowToo) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        const NodePtr roto = openRotoPanel(app);
        ASSERT_TRUE(roto);
        const std::shared_ptr<NodeViewerContext> context = firstContext(app, pane);
        ASSERT_TRUE(context);
        QToolBar* tools = context->getToolBar();
        QWidget* row = context->getContainerWidget();
        ASSERT_TRUE(tools && row);
        ASSERT_TRUE(app.waitFor([&] { return tools->isVisible() && row->isVisible(); }));
        pane->setLeftToolbarVisible(false);
        EXPECT_FALSE(tools->isVisible());
        EXPECT_TRUE(row->isVisible());
        pane->setTopToolbarVisible(false);
        EXPECT_FALSE(row->isVisible());
        EXPECT_FALSE(pane->priv().topRow1->isVisible());
        pane->showAllToolbars();
        EXPECT_TRUE(tools->isVisible());
        EXPECT_TRUE(row->isVisible());
        EXPECT_TRUE(pane->isLeftToolbarVisible() && pane->isTopToolbarVisible());
        itemOf(roto)->setVisibleSettingsPanel(false);
    });
    EXPECT_EQ(status, 0);
}

// The layers of a file other than its colours: one of two channels shows in red and green, one of one channel as its
// alpha, each with the values the file holds.
TEST(ViewerPane, TheLayersOfAFileShowTheirOwnValues) {
    GuiApp program;
    const std::string exr = program.home().file("layers.exr");
    const std::string make = "oiiotool --pattern constant:color=0.1,0.2,0.3 32x16 3 --pattern constant:color=0.5 32x16 1 "
                             "--chnames depth.Z --chappend --pattern constant:color=0.25,0.75 32x16 2 "
                             "--chnames forward.u,forward.v --chappend -d float -o " + exr + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << "oiiotool makes the file";
    const int status = program.run({QString::fromStdString(exr)}, [&](GuiApp& app) {
        ViewerTab* pane = nullptr;
        ViewerGL* viewer = nullptr;
        ASSERT_NO_FATAL_FAILURE(shownViewer(app, pane, viewer));
        ASSERT_TRUE(app.waitFor([&] { return viewer->displayingImage(); }));
        ComboBox* layers = pane->priv().layerCombo;
        // sRGB of 0.5, 0.25 and 0.75, as the viewer shows them by default.
        const struct {
            const char* layer;
            QColor shown;
        } rows[] = {{"forward.uv", QColor(137, 225, 0)}, {"depth.Z", QColor(188, 188, 188)}};
        for (const auto& row : rows) {
            layers->setCurrentIndex(layers->itemIndex(row.layer));
            ASSERT_EQ(layers->getCurrentIndexText(), row.layer);
            QColor got;
            const bool shown = app.waitFor([&] {
                const QPoint middle = viewer->toWidgetCoordinates(QPointF(16, 8)).toPoint();
                got = viewer->grabFramebuffer().pixelColor(middle);
                return std::abs(got.red() - row.shown.red()) <= 3 && std::abs(got.green() - row.shown.green()) <= 3 &&
                       std::abs(got.blue() - row.shown.blue()) <= 3;
            });
            EXPECT_TRUE(shown) << row.layer << ": " << got.name().toStdString();
        }
    });
    EXPECT_EQ(status, 0);
}

/// Drags the viewer's region of interest by its middle, 20 pixels right, once the pane's layout has settled.
void dragRegion(ViewerGL* gl) {
    const RectD r = gl->getUserRegionOfInterest();
    const auto middle = [&] { return gl->toWidgetCoordinates(QPointF((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2)).toPoint(); };
    GuiApp::settle();
    const QPoint from = middle();
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, gl->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(gl, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, from + QPoint(5 * step, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPoint(20, 0), Qt::NoButton);
    EXPECT_NE(gl->getUserRegionOfInterest(), r) << "the region moves";
}

TEST(ViewerPane, AnEditOfTheBoundsToolBarsOrDisplayOfThePaneLeavesChangesToSave) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::red);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        ASSERT_TRUE(app.waitFor([&] { return pane->priv().layerCombo->count() > 1; }));
        Gui* window = app.firstInstance()->getGui();
        const ProjectPtr project = app.firstInstance()->getProject();
        TimeLineGui* timeline = pane->priv().timeLineGui;
        ASSERT_TRUE(app.waitFor([&] { return timeline->isVisible(); }));
        const auto typeInto = [](SpinBox* box, const char* text) {
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, text);
            QTest::keyClick(box, Qt::Key_Return);
        };
        const auto ctrlClickAt = [&](SequenceTime frame) {
            const int x = static_cast<int>(std::lround(timeline->toWidget(frame)));
            QTest::mouseClick(timeline, Qt::LeftButton, Qt::ControlModifier, QPoint(x, timeline->height() / 2));
        };
        const std::pair<const char*, std::function<void()>> edits[] = {
            {"a bound moved on the time line", [&] { ctrlClickAt(timeline->leftBound() + 5); }},
            {"the in point typed", [&] { typeInto(pane->priv().playbackInSpinBox, "3"); }},
            {"the out point typed", [&] { typeInto(pane->priv().playbackOutSpinBox, "40"); }},
            {"the in point set", [&] { QTest::mouseClick(pane->priv().playbackInButton, Qt::LeftButton); }},
            {"the checkerboard", [&] { QTest::mouseClick(pane->priv().checkerboardButton, Qt::LeftButton); }},
            {"the gain", [&] { QTest::mouseClick(pane->priv().gainToggleButton, Qt::LeftButton); }},
            {"the gamma", [&] { QTest::mouseClick(pane->priv().gammaToggleButton, Qt::LeftButton); }},
            {"the clip to project", [&] { QTest::mouseClick(pane->priv().clipToProjectButton, Qt::LeftButton); }},
            {"the full frame", [&] { QTest::mouseClick(pane->priv().fullFrameButton, Qt::LeftButton); }},
            {"the region of interest", [&] { QTest::mouseClick(pane->priv().userRoIButton, Qt::LeftButton); }},
            {"the region of interest dragged", [&] { dragRegion(pane->getViewer()); }},
            {"the auto contrast", [&] { QTest::mouseClick(pane->priv().autoContrastButton, Qt::LeftButton); }},
            {"the proxy", [&] { QTest::mouseClick(pane->priv().proxyButton, Qt::LeftButton); }},
            {"the frame rate lock", [&] { pane->priv().canEditFpsBox->click(); }},
            {"the frame rate typed", [&] { typeInto(pane->priv().fpsBox, "30"); }},
            {"the frame rate lock by its label", [&] { QTest::mouseClick(pane->priv().canEditFpsLabel, Qt::LeftButton); }},
            {"the colour process", [&] { pane->priv().colorSpaceCombo->setCurrentIndex(2); }},
            {"the proxy level", [&] { pane->priv().proxyLevelCombo->setCurrentIndex(2); }},
            {"the pause", [&] { QTest::mouseClick(pane->priv().pauseButton, Qt::LeftButton); }},
            {"the info bar by the picker", [&] { QTest::mouseClick(pane->priv().pickerButton, Qt::LeftButton); }},
            {"the info bar", [&] { pane->toggleInfobarVisbility(); }},
            {"the player", [&] { pane->togglePlayerVisibility(); }},
            {"the time line", [&] { pane->toggleTimelineVisibility(); }},
            {"the left tool bar", [&] { pane->toggleLeftToolbarVisiblity(); }},
            {"the right tool bar", [&] { pane->toggleRightToolbarVisibility(); }},
            {"the top tool bar", [&] { pane->toggleTopToolbarVisibility(); }},
            {"all tool bars", [&] { pane->showAllToolbars(); }},
            {"the channels picked", [&] { pane->priv().channelsCombo->setCurrentIndex(2); }},
            {"the channels key", [&] { QTest::keyClick(pane->getViewer(), Qt::Key_G); }},
            {"the wipe toggled", [&] { pane->getViewer()->toggleWipe(); }},
            {"the operator picked", [&] { pane->priv().compositingCombo->setCurrentIndex(2); }},
            {"input A picked", [&] { pane->priv().inputACombo->setCurrentIndex(0); }},
            {"the inputs swapped", [&] { pane->switchInputAAndB(); }},
            {"the B side key", [&] { QTest::keyClick(pane->getViewer(), Qt::Key_1, Qt::ShiftModifier); }},
            {"input B picked", [&] { pane->priv().inputBCombo->setCurrentIndex(0); }},
            {"the clipping key", [&] { QTest::keyClick(pane->getViewer(), Qt::Key_C, Qt::ShiftModifier); }},
            {"the region key", [&] { QTest::keyClick(pane->getViewer(), Qt::Key_W, Qt::ShiftModifier); }},
            {"the new region key", [&] { QTest::keyClick(pane->getViewer(), Qt::Key_W, Qt::AltModifier); }},
            {"the proxy key", [&] { QTest::keyClick(pane->getViewer(), Qt::Key_P, Qt::ControlModifier); }},
            {"the pause key", [&] { QTest::keyClick(pane->getViewer(), Qt::Key_P, Qt::ShiftModifier); }},
            {"the pause key of input A", [&] { QTest::keyClick(pane->getViewer(), Qt::Key_P); }},
            {"the layer picked", [&] { pane->priv().layerCombo->setCurrentIndex(0); }},
            {"the alpha picked", [&] { pane->priv().alphaChannelCombo->setCurrentIndex(2); }},
        };
        for (const auto& [what, edit] : edits) {
            ASSERT_TRUE(window->saveProjectAs(program.home().file("shot.oxp")));
            ASSERT_TRUE(project->isSaveUpToDate()) << what;
            edit();
            EXPECT_FALSE(project->isSaveUpToDate()) << what;
        }
        SequenceTime first, last;
        timeline->getBounds(&first, &last);
        EXPECT_EQ(last, 40) << "the typed out point holds";
        // What the file restores is no edit of the user's.
        ASSERT_TRUE(window->saveProjectAs(program.home().file("shot.oxp")));
        window->reloadProject();
        ASSERT_TRUE(app.waitFor([&] { return !project->isLoadingProject() && paneOf(app); }));
        GuiApp::settle();
        EXPECT_TRUE(project->isSaveUpToDate());
        EXPECT_EQ(paneOf(app)->getColorSpace(), "Rec.709");
    });
    EXPECT_EQ(status, 0);
}

// The picker of a file's preview turns on the info bars of the project's viewers too: those are the project's to
// keep, though the preview's own bars are not.
TEST(ViewerPane, APickerClickInAFilePreviewLeavesTheProjectViewersBarsToSave) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::blue);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        Gui* window = app.firstInstance()->getGui();
        const ProjectPtr project = app.firstInstance()->getProject();
        auto* preview = new ViewerTab(window, pane->getInternalNode(), nullptr);
        preview->setAsFileDialogViewer();
        preview->setPickerEnabled(false);
        pane->setInfobarVisible(false);
        ASSERT_TRUE(window->saveProjectAs(program.home().file("shot.oxp")));
        ASSERT_TRUE(project->isSaveUpToDate());
        preview->priv().pickerButton->click();
        EXPECT_TRUE(pane->isInfobarVisible()) << "the project's viewer shows its info bar";
        EXPECT_FALSE(project->isSaveUpToDate());
        delete preview;
        pane->getInternalNode()->setUiContext(pane->getViewer());
    });
    EXPECT_EQ(status, 0);
}

// The picker button shows and hides the info bar: a project that opens with the bar hidden opens with the button
// off, so that its first click shows the bar.
TEST(ViewerPane, APaneReopenedWithItsInfoBarHiddenHasItsPickerButtonOff) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::blue);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ASSERT_TRUE(paneOf(app));
        Gui* window = app.firstInstance()->getGui();
        const ProjectPtr project = app.firstInstance()->getProject();
        QTest::mouseClick(paneOf(app)->priv().pickerButton, Qt::LeftButton);
        ASSERT_FALSE(paneOf(app)->isInfobarVisible());
        ASSERT_FALSE(paneOf(app)->isPickerEnabled());
        ASSERT_TRUE(window->saveProjectAs(program.home().file("shot.oxp")));
        window->reloadProject();
        ASSERT_TRUE(app.waitFor([&] { return !project->isLoadingProject() && paneOf(app); }));
        GuiApp::settle();
        ViewerTab* pane = paneOf(app);
        ASSERT_FALSE(pane->isInfobarVisible());
        Button* picker = pane->priv().pickerButton;
        EXPECT_FALSE(pane->isPickerEnabled());
        EXPECT_EQ(picker->isDown(), picker->isChecked()) << "the icon shows the state the button has";
        QTest::mouseClick(picker, Qt::LeftButton);
        EXPECT_TRUE(pane->isInfobarVisible()) << "the first click shows the bar";
    });
    EXPECT_EQ(status, 0);
}

/// The region of interest that the viewer made for its image, which the user never drew, dragged or set, still
/// follows input A's format once the project opens again; one the user set stays where it was.
TEST(ViewerPane, AReopenedRegionOfInterestFollowsTheFormatUntilTheUserSetsOne) {
    for (const bool userSet : {false, true}) {
        SCOPED_TRACE(userSet ? "set by the user" : "never set");
        GuiApp program;
        const std::string plate = writeImage(program, Qt::blue);
        const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
            ASSERT_TRUE(paneOf(app));
            ASSERT_TRUE(app.waitFor([&] { return paneOf(app)->getViewer()->displayingImage(); }));
            ASSERT_EQ(paneOf(app)->getViewer()->getUserRegionOfInterest(), RectD(2, 2, 6, 6)) << "the 8 x 8 plate's";
            const RectD own(1, 1, 3, 7);
            if (userSet) paneOf(app)->setUserRoI(own);
            Gui* window = app.firstInstance()->getGui();
            const ProjectPtr project = app.firstInstance()->getProject();
            ASSERT_TRUE(window->saveProjectAs(program.home().file("shot.oxp")));
            window->reloadProject();
            ASSERT_TRUE(app.waitFor([&] { return !project->isLoadingProject() && paneOf(app); }));
            ViewerTab* pane = paneOf(app);
            ASSERT_TRUE(app.waitFor([&] { return pane->getViewer()->displayingImage(); }));
            GuiApp::settle();
            EXPECT_EQ(pane->getViewer()->getUserRegionOfInterest(), userSet ? own : RectD(2, 2, 6, 6));

            // The viewer shows a plate of another size.
            QImage wide(16, 4, QImage::Format_RGB32);
            wide.fill(QColor(40, 160, 90));
            const std::string widePath = program.home().file("wide.png");
            ASSERT_TRUE(wide.save(QString::fromStdString(widePath)));
            CreateNodeArgs readArgs(kPluginIdRead, app.firstInstance()->getProject());
            readArgs.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
            const NodePtr wideReader = app.firstInstance()->createReader(widePath, readArgs);
            ASSERT_TRUE(wideReader);
            const NodePtr viewer = pane->getInternalNode()->getNode();
            viewer->disconnectInput(0);
            ASSERT_TRUE(viewer->connectInput(wideReader, 0));
            ASSERT_TRUE(app.waitFor([&] {
                return pane->priv().infoWidget[0]->resolutionText().contains(QStringLiteral("16x4"));
            }));
            EXPECT_EQ(pane->getViewer()->getUserRegionOfInterest(), userSet ? own : RectD(4, 1, 12, 3));
        });
        EXPECT_EQ(status, 0);
    }
}

TEST(ViewerPane, ANodesParameterRowWiderThanThePaneScrollsInsteadOfBeingCutOrRunningOver) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        const NodePtr roto = openRotoPanel(app, kPluginIdRotoPaint);
        ASSERT_TRUE(roto);
        const std::shared_ptr<NodeViewerContext> context = firstContext(app, pane);
        ASSERT_TRUE(context);
        QWidget* row = context->getContainerWidget();
        ASSERT_TRUE(app.waitFor([&] { return row->isVisible(); }));
        Gui* window = app.firstInstance()->getGui();
        window->resize(520, window->height());
        app.settle();
        app.waitFor([&] { return row->width() <= pane->width(); });
        EXPECT_LE(row->width(), pane->width()) << "the row stays inside the pane";
        const QList<QLabel*> labels = row->findChildren<QLabel*>();
        ASSERT_FALSE(labels.isEmpty());
        for (QLabel* label : labels) {
            if (!label->isVisible()) continue;
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString() << " is cut";
        }
        // Everything on the row can be reached.
        auto* area = row->findChild<QScrollArea*>();
        ASSERT_TRUE(area);
        ASSERT_GT(area->widget()->width(), area->viewport()->width()) << "the test needs a row wider than the pane";
        QScrollBar* bar = area->horizontalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        bar->setValue(bar->maximum());
        EXPECT_EQ(bar->maximum(), area->widget()->width() - area->viewport()->width());
        app.save(pane->grab().toImage(), "pane_narrow_roto_row");

        window->resize(1600, window->height());
        app.settle();
        app.waitFor([&] { return area->widget()->sizeHint().width() > area->viewport()->width() || !bar->isVisible(); });
        if (area->widget()->sizeHint().width() <= area->viewport()->width()) {
            EXPECT_FALSE(bar->isVisible()) << "no scroll bar once the row fits";
        }
        itemOf(roto)->setVisibleSettingsPanel(false);
    });
    EXPECT_EQ(status, 0);
}

/// The viewer's own menus outlive the windows that the pane passes through: floated and docked again, its menus
/// still open over the main window without asking the pane's inner windows for a top-level window's part.
TEST(ViewerPane, ItsMenusOpenCleanlyAfterThePaneFloatedAndCameBack) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        ViewerGL* viewer = pane->getViewer();
        ASSERT_TRUE(app.waitFor([&] { return viewer->isVisible(); }));
        QWidget* mainWindow = viewer->window();
        QMenu* menu = viewer->state().contextMenu;
        ComboBox* combo = pane->findChild<ComboBox*>();
        ASSERT_TRUE(combo);
        const auto openAndClose = [&] {
            for (QMenu* shown : {menu, combo->rootMenu()}) {
                QTimer::singleShot(50, shown, &QMenu::close);
                shown->exec(viewer->mapToGlobal(QPoint(20, 20)));
            }
        };
        pane->getParentPane()->floatCurrentWidget();
        ASSERT_TRUE(app.waitFor([&] { return viewer->isVisible() && viewer->window() != mainWindow; }));
        openAndClose();
        pane->getParentPane()->tryCloseFloatingPane();
        ASSERT_TRUE(app.waitFor([&] { return viewer->isVisible() && viewer->window() == mainWindow; }));
        app.settle();

        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
        openAndClose();
        qInstallMessageHandler(previous);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    });
    EXPECT_EQ(status, 0);
}

TEST(ViewerPane, TheContextMenuShowsEachEntrysViewerKeyAndAKeyStillActsOnce) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::gray);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        ViewerGL* viewer = pane->getViewer();
        ASSERT_TRUE(app.waitFor([&] { return viewer->isVisible(); }));
        const QList<QAction*> top = viewer->state().contextMenu->actions();
        ASSERT_EQ(top.size(), 7);
        QMenu* showHide = top[5]->menu();
        ASSERT_TRUE(showHide);
        EXPECT_EQ(top[5]->text(), QStringLiteral("Show/Hide"));
        EXPECT_EQ(showHide->actions().size(), 8);
        // Entry, its text, the key of its viewer shortcut by default.
        const std::tuple<QAction*, const char*, QKeySequence> rows[] = {
            {top[0], "Toggle Wipe", QKeySequence(Qt::Key_W)},
            {top[1], "Center Wipe on Mouse", QKeySequence(Qt::SHIFT | Qt::Key_F)},
            {top[2], "Previous Layer", QKeySequence(Qt::Key_PageUp)},
            {top[3], "Next Layer", QKeySequence(Qt::Key_PageDown)},
            {top[4], "Switch Input A and B", QKeySequence(Qt::Key_Return)},
            {top[6], "Show/Hide Overlays", QKeySequence(Qt::Key_O)},
            {showHide->actions()[0], "Show/Hide Player", QKeySequence()},
            {showHide->actions()[7], "Hide All", QKeySequence()},
        };
        for (const auto& [action, text, key] : rows) {
            EXPECT_EQ(action->text(), QString::fromLatin1(text));
            EXPECT_EQ(action->shortcut(), key) << text;
        }
        // Built again, the menu holds one set of entries and one sub-menu; the old ones are gone.
        viewer->populateMenu();
        EXPECT_EQ(viewer->state().contextMenu->actions().size(), 7);
        EXPECT_EQ(viewer->state().contextMenu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        Q_EMIT viewer->state().contextMenu->aboutToShow();
        EXPECT_FALSE(viewer->state().contextMenu->actions()[0]->isChecked());
        // The entries' keys do not act on their own: W toggles the wipe once, not on and back off.
        QApplication::setActiveWindow(viewer->window());
        viewer->setFocus();
        ASSERT_EQ(pane->getCompositingOperator(), eViewerCompositingOperatorNone);
        QTest::keyClick(viewer, Qt::Key_W);
        EXPECT_EQ(pane->getCompositingOperator(), eViewerCompositingOperatorWipeUnder);
        QTest::keyClick(viewer, Qt::Key_W);
        EXPECT_EQ(pane->getCompositingOperator(), eViewerCompositingOperatorNone);
    });
    EXPECT_EQ(status, 0);
}

/// Picked from the context menu, "Center Wipe on Mouse" puts the wipe where the menu was opened, not under the
/// pointer, which by then stands over the entry; its key puts it under the pointer.
TEST(ViewerPane, CenteringTheWipeFromTheMenuCentresItWhereTheMenuWasOpened) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::gray);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        ViewerGL* viewer = pane->getViewer();
        ASSERT_TRUE(app.waitFor([&] { return viewer->isVisible(); }));
        pane->setCompositingOperator(eViewerCompositingOperatorWipeUnder);
        const auto centre = [&] {
            const std::lock_guard<std::mutex> lock(viewer->state().wipeMutex);
            return viewer->state().wipeCenter;
        };
        const QPoint at(viewer->width() / 3, viewer->height() / 3);
        static QPoint overTheEntry;
        overTheEntry = viewer->mapToGlobal(at + QPoint(90, 40));
        static bool picked;
        picked = false;
        QTimer::singleShot(100, [] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup) return;
            QCursor::setPos(overTheEntry);
            for (QAction* action : popup->actions()) {
                if (action->text() != QStringLiteral("Center Wipe on Mouse")) continue;
                action->trigger();
                picked = true;
            }
            popup->close();
        });
        QTest::mousePress(viewer, Qt::RightButton, Qt::NoModifier, at);
        ASSERT_TRUE(picked);
        const QPointF menuAt = viewer->toZoomCoordinates(QPointF(at));
        EXPECT_NEAR(centre().x(), menuAt.x(), 1e-6);
        EXPECT_NEAR(centre().y(), menuAt.y(), 1e-6);

        QCursor::setPos(viewer->mapToGlobal(at + QPoint(30, 20)));
        viewer->centerWipe();
        const QPointF pointer = viewer->toZoomCoordinates(QPointF(viewer->mapFromGlobal(QCursor::pos())));
        EXPECT_NEAR(centre().x(), pointer.x(), 1e-6);
        EXPECT_NEAR(centre().y(), pointer.y(), 1e-6);
    });
    EXPECT_EQ(status, 0);
}

/// A right click in the viewer whose menu, the viewer's own or that of the overlay under the pointer, takes the
/// release: the press ends with the menu, and the pointer passing over the viewer afterwards is no drag.
TEST(ViewerPane, ARightClickThatOpensAMenuEndsThePressForTheOverlays) {
    for (const bool onRotoPoint : {false, true}) {
        GuiApp program;
        const std::string plate = writeImage(program, Qt::gray);
        const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
            ViewerTab* pane = paneOf(app);
            ASSERT_TRUE(pane);
            ViewerGL* viewer = pane->getViewer();
            ASSERT_TRUE(app.waitFor([&] { return viewer->isVisible(); }));
            const GuiAppInstancePtr instance = app.firstInstance();
            QPoint at(5, 5);
            if (onRotoPoint) {
                // A roto shape's point: a right click on it opens the node's menu of point edits.
                const NodePtr roto = openRotoPanel(app);
                ASSERT_TRUE(roto);
                const std::shared_ptr<NodeViewerContext> context = firstContext(app, pane);
                ASSERT_TRUE(context);
                viewer->setFocus();
                QTest::keyClick(viewer, Qt::Key_Q);
                ASSERT_EQ(context->getCurrentRole(), QStringLiteral("SelectionToolButton"));
                ASSERT_TRUE(roto->getRotoContext()->makeBezier(4, 4, "Shape", 1, false));
                ASSERT_TRUE(app.waitFor([&] { return viewer->displayingImage(); }));
                at = viewer->toWidgetCoordinates(QPointF(4, 4)).toPoint();
            } else {
                // A transform's handles take no press away from them: the viewer's own menu opens.
                CreateNodeArgs args("kelvo.openfx.TransformPlugin", instance->getProject());
                const NodePtr transform = instance->createNode(args);
                ASSERT_TRUE(transform);
                itemOf(transform)->setVisibleSettingsPanel(true);
            }
            QApplication::processEvents();
            std::list<NodePtr> entitled;
            instance->getGui()->getNodesEntitledForOverlays(entitled);
            ASSERT_EQ(entitled.size(), 1u);
            static bool menuShown;
            menuShown = false;
            QTimer::singleShot(100, [] {
                QWidget* popup = QApplication::activePopupWidget();
                menuShown = popup != nullptr;
                if (!popup) return;
                QTest::mouseRelease(popup, Qt::RightButton, Qt::NoModifier, QPoint(1, 1));
                popup->close();
            });
            QTest::mousePress(viewer, Qt::RightButton, Qt::NoModifier, at);
            ASSERT_TRUE(menuShown) << onRotoPoint;
            moveTo(viewer, at + QPoint(10, 10));
            moveTo(viewer, at + QPoint(20, 20));
            EXPECT_FALSE(instance->isDraftRenderEnabled()) << onRotoPoint << ": the viewers render at full quality";
            EXPECT_FALSE(pane->priv().overlays().hasPenDown()) << onRotoPoint;
        });
        EXPECT_EQ(status, 0);
    }
}

/// A modal dialog that comes up in the middle of a drag over the overlays takes its release: the drag ends for them
/// too, and the viewers leave their draft renders.
TEST(ViewerPane, AModalDialogOpenedDuringAnOverlayDragEndsIt) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::gray);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        ViewerGL* viewer = pane->getViewer();
        ASSERT_TRUE(app.waitFor([&] { return viewer->isVisible(); }));
        const GuiAppInstancePtr instance = app.firstInstance();
        // A roto shape's point, dragged with the selection tool.
        const NodePtr roto = openRotoPanel(app);
        ASSERT_TRUE(roto);
        const std::shared_ptr<NodeViewerContext> context = firstContext(app, pane);
        ASSERT_TRUE(context);
        viewer->setFocus();
        QTest::keyClick(viewer, Qt::Key_Q);
        ASSERT_EQ(context->getCurrentRole(), QStringLiteral("SelectionToolButton"));
        ASSERT_TRUE(roto->getRotoContext()->makeBezier(4, 4, "Shape", 1, false));
        ASSERT_TRUE(app.waitFor([&] { return viewer->displayingImage(); }));
        QApplication::processEvents();
        const QPoint at = viewer->toWidgetCoordinates(QPointF(4, 4)).toPoint();
        QTest::mousePress(viewer, Qt::LeftButton, Qt::NoModifier, at);
        for (const QPoint step : {QPoint(10, 10), QPoint(20, 20)}) {
            QMouseEvent move(QEvent::MouseMove, at + step, viewer->mapToGlobal(at + step), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewer, &move);
        }
        ASSERT_TRUE(pane->priv().overlays().hasPenDown());
        ASSERT_TRUE(instance->isDraftRenderEnabled());
        {
            QDialog dialog(instance->getGui());
            dialog.setModal(true);
            dialog.show();
            EXPECT_FALSE(pane->priv().overlays().hasPenDown());
            EXPECT_FALSE(instance->isDraftRenderEnabled()) << "the viewers render at full quality";
        }
        moveTo(viewer, at + QPoint(30, 30));
        EXPECT_FALSE(instance->isDraftRenderEnabled()) << "a motion with no button down";
    });
    EXPECT_EQ(status, 0);
}

TEST(ViewerPane, AnOpenNodesErrorShowsAsABannerOverTheImage) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::white);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        ViewerGL* viewer = pane->getViewer();
        ASSERT_TRUE(app.waitFor([&] { return viewer->isVisible() && viewer->displayingImage(); }));
        const NodePtr node = openRotoPanel(app);
        ASSERT_TRUE(node);
        node->setPersistentMessage(eMessageTypeError, "the plate is missing");
        ASSERT_TRUE(app.waitFor([&] { return viewer->state().persistentMessageVisible; }));
        EXPECT_TRUE(viewer->state().persistentMessages.join(' ').contains(QStringLiteral("the plate is missing")));
        EXPECT_EQ(viewer->state().persistentMessageType, 1);
        const QImage frame = viewer->grabFramebuffer();
        app.save(pane->grab().toImage(), "pane_error_banner");
        // The band across the top, in the error colour, away from its text.
        const QColor band = frame.pixelColor(frame.width() - 5, 3);
        EXPECT_NEAR(band.red(), 128, 3);
        EXPECT_NEAR(band.green(), 0, 3);
        // A long message wraps with a margin at the right as wide as the one at the left, even a word cut in pieces.
        const QString words(400, QLatin1Char('x'));
        node->setPersistentMessage(eMessageTypeError, words.toStdString());
        ASSERT_TRUE(app.waitFor([&] { return viewer->state().persistentMessages.size() > 1; }));
        const QFontMetrics metrics(viewer->state().textFont);
        for (const QString& line : viewer->state().persistentMessages)
            EXPECT_LE(metrics.horizontalAdvance(line), viewer->width() - 40) << line.toStdString();
        node->clearPersistentMessage(false);
        ASSERT_TRUE(app.waitFor([&] { return !viewer->state().persistentMessageVisible; }));
        itemOf(node)->setVisibleSettingsPanel(false);
    });
    EXPECT_EQ(status, 0);
}

/// Two kinds of node show their tools side by side: the newer row below the older one, right above the image; a node
/// of a kind already shown takes that kind's place, its tool bar leftmost.
TEST(ViewerPane, EachKindOfNodeShowsItsToolsOnceTheNewestRowLowest) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        ViewerTabPrivate& d = pane->priv();
        const NodePtr roto = openRotoPanel(app);
        ASSERT_TRUE(roto && firstContext(app, pane));
        const NodePtr tracker = openRotoPanel(app, kPluginIdTracker);
        ASSERT_TRUE(tracker);
        ASSERT_TRUE(app.waitFor([&] { return d.activeNodeContexts.size() == 2; }));
        const auto rowOf = [&](const NodePtr& node) -> QWidget* {
            for (const auto& active : d.activeNodeContexts) {
                if (active.node.lock() == itemOf(node)) return active.context->getContainerWidget();
            }
            return nullptr;
        };
        ASSERT_TRUE(rowOf(roto) && rowOf(tracker));
        const int image = d.mainLayout->indexOf(d.viewerContainer);
        EXPECT_EQ(d.mainLayout->indexOf(rowOf(roto)) + 1, d.mainLayout->indexOf(rowOf(tracker)));
        EXPECT_EQ(d.mainLayout->indexOf(rowOf(tracker)) + 1, image);

        const NodePtr paint = openRotoPanel(app, kPluginIdRotoPaint);
        ASSERT_TRUE(paint);
        ASSERT_TRUE(app.waitFor([&] { return rowOf(paint) != nullptr; }));
        ASSERT_EQ(d.activeNodeContexts.size(), 2u);
        EXPECT_EQ(rowOf(roto), nullptr) << "the roto node's tools gave way to the paint node's";
        EXPECT_EQ(d.mainLayout->indexOf(rowOf(tracker)) + 1, d.mainLayout->indexOf(rowOf(paint)));
        EXPECT_EQ(d.mainLayout->indexOf(rowOf(paint)) + 1, d.mainLayout->indexOf(d.viewerContainer));
        QToolBar* paintBar = d.activeNodeContexts.back().context->getToolBar();
        ASSERT_TRUE(paintBar);
        EXPECT_EQ(d.viewerLayout->indexOf(paintBar), 0);
        EXPECT_EQ(d.viewerLayout->count(), 2) << "one tool bar beside the image";

        // Closing the paint node's panel takes its tools away; the roto node, whose panel is still open and whose
        // overlay is live again, gets its tools back in their place, beside the tracker's.
        itemOf(paint)->setVisibleSettingsPanel(false);
        ASSERT_TRUE(app.waitFor([&] { return rowOf(paint) == nullptr; }));
        EXPECT_NE(rowOf(tracker), nullptr);
        EXPECT_NE(rowOf(roto), nullptr) << "the roto node's panel is open: its tools come back";
        EXPECT_EQ(d.activeNodeContexts.size(), 2u);
        EXPECT_FALSE(d.hasInactiveNodeViewerContext(roto));
        EXPECT_EQ(d.viewerLayout->count(), 2);

        // Once the roto node's panel closes too, only the tracker's tools stay.
        itemOf(roto)->setVisibleSettingsPanel(false);
        ASSERT_TRUE(app.waitFor([&] { return d.activeNodeContexts.size() == 1; }));
        EXPECT_NE(rowOf(tracker), nullptr);
        EXPECT_EQ(d.viewerLayout->count(), 1);
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

std::vector<int> timelineMarks(GuiApp& app) {
    std::list<int> frames;
    app.firstInstance()->getKeyframes(&frames);
    std::vector<int> sorted(frames.begin(), frames.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

TEST(ViewerPane, KeysBetweenFramesAreMarkedOnceAndTheKeyButtonsStepThroughThem) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        ViewerTabPrivate& d = pane->priv();
        CreateNodeArgs args(kPluginIdOfxMerge, std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
        args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
        const NodePtr merge = app.firstInstance()->createNode(args);
        ASSERT_TRUE(merge);
        itemOf(merge)->setVisibleSettingsPanel(true);
        const auto mix = std::dynamic_pointer_cast<KnobDouble>(merge->getKnobByName("mix"));
        ASSERT_TRUE(mix);
        // Keys that a script left between frames.
        mix->setValueAtTime(10.5, 0.2, ViewSpec::all(), 0);
        mix->setValueAtTime(20.25, 0.4, ViewSpec::all(), 0);
        mix->setValueAtTime(30.75, 0.8, ViewSpec::all(), 0);
        ASSERT_TRUE(app.waitFor([&] { return timelineMarks(app) == std::vector<int>{10, 20, 30}; }))
            << testing::PrintToString(timelineMarks(app));
        const TimeLinePtr timeline = app.firstInstance()->getTimeLine();
        pane->seek(15);
        d.nextKeyFrameButton->click();
        EXPECT_EQ(timeline->currentFrame(), 20);
        d.nextKeyFrameButton->click();
        EXPECT_EQ(timeline->currentFrame(), 30);
        d.previousKeyFrameButton->click();
        EXPECT_EQ(timeline->currentFrame(), 20);
        d.previousKeyFrameButton->click();
        EXPECT_EQ(timeline->currentFrame(), 10);

        // Another parameter keyed on the same frame keeps its mark when the keys of the first go.
        const NodePtr other = app.firstInstance()->createNode(args);
        ASSERT_TRUE(other);
        itemOf(other)->setVisibleSettingsPanel(true);
        const auto otherMix = std::dynamic_pointer_cast<KnobDouble>(other->getKnobByName("mix"));
        otherMix->setValueAtTime(20, 1., ViewSpec::all(), 0);
        ASSERT_TRUE(app.waitFor([&] { return timelineMarks(app) == std::vector<int>{10, 20, 20, 30}; }))
            << testing::PrintToString(timelineMarks(app));
        mix->deleteAnimationAfterTime(15, ViewSpec::all(), 0, eValueChangedReasonPluginEdited);
        GuiApp::waitFor([&] { return timelineMarks(app) == std::vector<int>{10, 20}; });
        EXPECT_EQ(timelineMarks(app), (std::vector<int>{10, 20}));
        mix->moveValueAtTime(eCurveChangeReasonFromEngine, 10.5, ViewSpec::all(), 0, 2.25, 0, nullptr);
        GuiApp::waitFor([&] { return timelineMarks(app) == std::vector<int>{12, 20}; });
        EXPECT_EQ(timelineMarks(app), (std::vector<int>{12, 20}));
    });
    EXPECT_EQ(status, 0);
}

TEST(ViewerPane, TheWipeStartsOnThePlateReadAfterStartUpAndStaysWhereTheUserPutsIt) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::red);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        ViewerGL* gl = pane->getViewer();
        ASSERT_TRUE(app.waitFor([&] { return gl->isVisible() && gl->displayingImage(); }));
        const auto centre = [&] {
            QPointF c;
            double mix, angle;
            gl->getWipe(&c, &mix, &angle);
            return c;
        };
        // The pane was made on the project's start-up format; the wipe is on the 8 × 8 plate all the same.
        EXPECT_EQ(centre(), QPointF(4, 4));
        // Put by the user, it stays when the format changes.
        gl->setFormat("", RectD(0, 0, 100, 50), 1., 0);
        EXPECT_EQ(centre(), QPointF(50, 25));
        gl->setWipe(QPointF(10, 10), 1., 0.);
        gl->setFormat("", RectD(0, 0, 8, 8), 1., 0);
        EXPECT_EQ(centre(), QPointF(10, 10));
    });
    EXPECT_EQ(status, 0);
}

TEST(ViewerPane, TheProxyLevelFollowsTheButtonAndTheChoiceAndARefreshWithStatisticsShowsThem) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::red);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        ViewerTabPrivate& d = pane->priv();
        ViewerInstance* node = pane->getInternalNode();
        ASSERT_TRUE(app.waitFor([&] { return pane->getViewer()->displayingImage(); }));
        // Off, the choice sends no level; on, choice i is level i + 1; a level set outright leaves the button.
        d.proxyLevelCombo->setCurrentIndex(2);
        EXPECT_EQ(node->getMipMapLevel(), 0u);
        pane->onRenderScaleButtonClicked(true);
        EXPECT_EQ(node->getMipMapLevel(), 3u);
        EXPECT_TRUE(d.proxyButton->isDown() && d.proxyButton->isChecked());
        pane->onRenderScaleButtonClicked(false);
        EXPECT_EQ(node->getMipMapLevel(), 0u);
        EXPECT_FALSE(pane->getRenderScaleActivated());
        pane->setMipMapLevel(2);
        EXPECT_TRUE(pane->getRenderScaleActivated());
        EXPECT_EQ(d.proxyLevelCombo->activeIndex(), 1);
        EXPECT_FALSE(d.proxyActive);
        pane->setMipMapLevel(0);

        Gui* window = app.firstInstance()->getGui();
        EXPECT_FALSE(window->getRenderStatsDialog() && window->getRenderStatsDialog()->isVisible());
        pane->refresh(true);
        ASSERT_TRUE(window->getRenderStatsDialog());
        EXPECT_TRUE(window->getRenderStatsDialog()->isVisible());
    });
    EXPECT_EQ(status, 0);
}

/// Undoing the deletion of a viewer node brings its pane back where the user had put it, among the tabs it stood
/// between and with the same current tab, rather than into the anchor pane, and the window's active viewer again.
TEST(ViewerPane, UndoingTheDeletionOfAViewerPutsItsPaneBackWhereItWas) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane && pane->getParentPane());
        Gui* window = app.firstInstance()->getGui();
        NodeGraph* graph = window->getNodeGraph();
        TabWidget* anchor = window->getAnchor();
        ASSERT_TRUE(graph && anchor);
        // The viewer moved into a pane of its own, split off the anchor, between two other tabs.
        TabWidget* side = anchor->splitHorizontally(false);
        ASSERT_TRUE(side);
        PanelWidget* before = window->findExistingTab("curveEditor");
        PanelWidget* after = window->findExistingTab("dopeSheetEditor");
        ASSERT_TRUE(before && after);
        ASSERT_TRUE(TabWidget::moveTab(before, before, side));
        ASSERT_TRUE(TabWidget::moveTab(pane, pane, side));
        ASSERT_TRUE(TabWidget::moveTab(after, after, side));
        const auto tabsOf = [](const TabWidget* where) { return where->getTabScriptNames().join(',').toStdString(); };
        const std::string order = tabsOf(side);
        ASSERT_EQ(order, "curveEditor," + pane->getScriptName().toStdString() + ",dopeSheetEditor");
        ASSERT_EQ(side->currentWidget(), after);

        const NodePtr node = pane->getInternalNode()->getNode();
        const auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
        ASSERT_TRUE(item);
        graph->setSelection({item});
        graph->deleteSelection();
        ASSERT_FALSE(node->isActivated());
        EXPECT_EQ(pane->getParentPane(), nullptr) << "the pane goes with its node";

        for (int pass = 0; pass < 2; ++pass) {
            graph->getUndoStack()->undo();
            ASSERT_TRUE(node->isActivated());
            EXPECT_EQ(pane->getParentPane(), side) << pass;
            EXPECT_EQ(tabsOf(side), order) << pass;
            EXPECT_EQ(side->currentWidget(), after) << pass << ": the tab that was current is current again";
            EXPECT_TRUE(after->getWidget()->isVisibleTo(side)) << pass;
            EXPECT_FALSE(pane->isVisibleTo(side)) << pass << ": a tab that is not current would lie over the one that is";
            EXPECT_EQ(window->findExistingTab(pane->getScriptName().toStdString()), pane) << pass;
            EXPECT_EQ(window->getActiveViewer(), pane) << pass;
            graph->getUndoStack()->redo();
            EXPECT_EQ(pane->getParentPane(), nullptr) << pass;
            EXPECT_EQ(tabsOf(side), "curveEditor,dopeSheetEditor") << pass;
        }

        // Once the pane it stood in is gone, the anchor takes it.
        TabWidget::moveTab(before, before, anchor);
        TabWidget::moveTab(after, after, anchor);
        side->closePane();
        QApplication::processEvents();
        graph->getUndoStack()->undo();
        EXPECT_EQ(pane->getParentPane(), window->getAnchor());
    });
    EXPECT_EQ(status, 0);
}

/// A viewer's pane floated alone closes with its window when the node is deleted, playing or not; the undo opens the
/// window again with the pane where it was, under its name and as the anchor it was, rather than docking it.
TEST(ViewerPane, UndoingTheDeletionOfAFloatingViewerFloatsItsPaneAgainWhereItWas) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::gray);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane && pane->getParentPane());
        Gui* window = app.firstInstance()->getGui();
        NodeGraph* graph = window->getNodeGraph();
        TabWidget* home = pane->getParentPane();
        ASSERT_EQ(home->count(), 1) << "the viewer alone in its pane";
        ASSERT_EQ(window->getAnchor(), home);
        const QString name = home->objectName_mt_safe();
        home->floatCurrentWidget();
        ASSERT_TRUE(app.waitFor([&] { return window->getFloatingWindows().size() == 1 && pane->isVisible(); }));
        window->getFloatingWindows().front()->setGeometry(QRect(310, 220, 640, 430));
        app.waitFor([&] { return window->getFloatingWindows().front()->geometry() == QRect(310, 220, 640, 430); });
        app.settle();
        const QRect geometry = window->getFloatingWindows().front()->geometry();
        pane->priv().playForwardButton->click();

        const NodePtr node = pane->getInternalNode()->getNode();
        const auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
        ASSERT_TRUE(item);
        graph->setSelection({item});
        graph->deleteSelection();
        ASSERT_TRUE(app.waitFor([&] { return window->getFloatingWindows().empty(); })) << "its last tab gone";
        ASSERT_NE(window->getAnchor(), nullptr);
        EXPECT_NE(window->getAnchor()->objectName_mt_safe(), name);

        for (int pass = 0; pass < 2; ++pass) {
            graph->getUndoStack()->undo();
            ASSERT_TRUE(node->isActivated());
            TabWidget* back = pane->getParentPane();
            ASSERT_TRUE(back) << pass;
            const FloatingWidget* floating = floatingWindowOf(back);
            ASSERT_TRUE(floating) << "floating again, not docked in the anchor; pass " << pass;
            EXPECT_EQ(floating->getEmbeddedWidget(), back) << pass;
            EXPECT_EQ(floating->geometry(), geometry) << pass;
            EXPECT_EQ(window->getFloatingWindows().size(), 1u) << pass;
            EXPECT_EQ(back->objectName_mt_safe(), name) << pass;
            EXPECT_EQ(window->getAnchor(), back) << pass;
            EXPECT_TRUE(app.waitFor([&] { return pane->isVisible() && pane->getViewer()->isVisible(); })) << pass;
            EXPECT_EQ(window->findExistingTab(pane->getScriptName().toStdString()), pane) << pass;
            graph->getUndoStack()->redo();
            EXPECT_EQ(pane->getParentPane(), nullptr) << pass;
            EXPECT_TRUE(app.waitFor([&] { return window->getFloatingWindows().empty(); })) << pass;
        }
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
