// A node's parameter panel in the real windowed program: what opening, closing and floating it changes in the
// curve editor and the dope sheet, renaming from its header, entering a group, and the frame keys in its tabs.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QFileInfo>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QMenu>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoGroup>
#include <QUndoStack>
#include <functional>

#include "engine/app/AppInstance.h"
#include "engine/knobs/types/KnobTypes.h"
#include "gui/roto/TrackerPanelV1.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Dialogs.h"
#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/nodes/io/ReadNode.h"
#include "engine/project/Project.h"
#include "engine/python/Interpreter.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/curves/CurveEditor.h"
#include "gui/knobs/KnobGuiBool.h"
#include "gui/knobs/KnobGuiButton.h"
#include "gui/knobs/KnobGuiChoice.h"
#include "gui/knobs/KnobGuiColor.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/dopesheet/DopeSheet.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/AddKnobDialog.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/dialogs/ManageUserParamsDialog.h"
#include "gui/dialogs/NodePresets.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/LayoutSerialization.h"
#include "gui/panes/ProjectGui.h"
#include "gui/panes/TabWidget.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/LineEdit.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/OldTracker.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using HB = DockablePanel::HeaderButton;

NodePtr create(GuiApp& app, const std::string& pluginID) {
    CreateNodeArgs args(pluginID, app.firstInstance()->getProject());
    args.disableInteraction();
    return app.firstInstance()->createNode(args);
}

NodeGuiPtr itemOf(const NodePtr& node) { return std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()); }

/// The panel of `node`, open in the properties bin.
/// A grey image of 16 by 16 pixels saved in the program's home for a reader to read; `path` is where.
void saveGreyPlate(GuiApp& program, std::string& path) {
    QImage plate(16, 16, QImage::Format_RGB32);
    plate.fill(Qt::gray);
    path = program.home().file("plate.png");
    ASSERT_TRUE(plate.save(QString::fromStdString(path)));
}

/// The main window, made wide and tall enough for the graph and a few panels side by side.
Gui* wideWindow(GuiApp& app) {
    Gui* window = app.firstInstance()->getGui();
    window->resize(1400, 900);
    return window;
}

/// Clicks the "Yes" button of `dialog`; false where it has none.
bool clickYes(QWidget* dialog) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text().remove('&') == "Yes") {
            button->click();
            return true;
        }
    }
    return false;
}

/// Hands each dialog that the program waits on to `onModal` while it is set, and rejects it otherwise.
void handModalsTo(GuiApp& program, const std::function<void(QWidget*)>& onModal) {
    program.whenModal = [&onModal](QWidget* dialog) {
        if (onModal) onModal(dialog);
        else if (auto* other = qobject_cast<QDialog*>(dialog)) other->reject();
    };
}

DockablePanel* openPanel(const NodePtr& node) {
    const NodeGuiPtr item = itemOf(node);
    if (!item) return nullptr;
    item->setVisibleSettingsPanel(true);
    QApplication::processEvents();
    return item->getSettingsPanel();
}

/// Names the Python function that the node calls when one of its parameters changes.
void setParamChangedCallback(const NodePtr& node, const std::string& function) {
    auto callback = std::dynamic_pointer_cast<KnobString>(node->getKnobByName("onParamChanged"));
    ASSERT_TRUE(callback);
    callback->setValue(function);
}

/// Makes the Python function `function`, which destroys its node as a parameter whose script name meets `test` (a
/// Python comparison such as "== 'invert'") changes.
void defineDestroyingCallback(const std::string& function, const std::string& test) {
    std::string error, output;
    ASSERT_TRUE(Python::interpretPythonScript("def " + function + "(thisParam, thisNode, thisGroup, app, userEdited):\n"
                                              "    if thisParam.getScriptName() " + test + ":\n"
                                              "        thisNode.destroy()\n",
                                              &error, &output))
        << error;
}

/// Once the events of an edit whose callback destroys the node have run: the node is gone, and its panel with it.
void expectGoneWithItsPanel(const NodePtr& node, const QPointer<DockablePanel>& panel) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(node->isActivated()) << "the callback ran";
    EXPECT_TRUE(panel.isNull()) << "the panel went with its node";
    GuiApp::settle();
}

TEST(PanelWindow, OpeningClosingAndFloatingFollowInTheEditorsAndRenamingIsUndone) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        Gui* window = wideWindow(app);
        const NodePtr node = create(app, kPluginIdOfxTransform);
        ASSERT_TRUE(node);
        const NodeGuiPtr item = itemOf(node);
        DockablePanel* panel = openPanel(node);
        ASSERT_TRUE(item && panel);
        CurveEditor* curves = curveEditorOf(window);
        DopeSheet* dopeSheet = window->getDopeSheetEditor()->getModel();
        ASSERT_TRUE(curves && dopeSheet);
        auto listed = [&] {
            return std::make_pair(curves->isNodeListed(item.get()), bool(dopeSheet->findDSNode(node.get())));
        };
        EXPECT_EQ(listed(), std::make_pair(true, true)) << "an open panel lists its node in both editors";

        // The centre button brings the node into the middle of the graph's view.
        NodeGraph* graph = window->getNodeGraph();
        if (TabWidget* pane = graph->getParentPane()) pane->setCurrentWidget(graph);
        ASSERT_TRUE(GuiApp::waitFor([&] { return graph->isVisible(); }));
        // The properties bin widens to the panel just opened, which narrows the graph: centre once that is done.
        GuiApp::settle();
        item->setPos(5000, 4000);
        const auto middle = [&] { return graph->mapToScene(graph->viewport()->rect().center()); };
        QTest::mouseClick(panel->getHeaderButton(HB::Center), Qt::LeftButton);
        QApplication::processEvents();
        const QPointF centre = item->mapToScene(item->boundingRect().center());
        EXPECT_LT(QLineF(middle(), centre).length(), 10.) << "view centre " << middle().x() << "," << middle().y();

        QTest::mouseClick(panel->getHeaderButton(HB::Close), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(panel->isClosed());
        EXPECT_EQ(listed(), std::make_pair(false, false));
        item->setVisibleSettingsPanel(true);
        QApplication::processEvents();
        EXPECT_EQ(listed(), std::make_pair(true, true));

        // Closing the floating window docks the panel closed, out of the editors and of the open panels.
        QTest::mouseClick(panel->getHeaderButton(HB::Float), Qt::LeftButton);
        auto* floating = qobject_cast<FloatingWidget*>(panel->getFloatingWindow());
        ASSERT_TRUE(floating);
        ASSERT_TRUE(GuiApp::waitFor([&] { return floating->isVisible(); }));
        GuiApp::save(floating->grab().toImage(), "panel_floating");
        floating->close();
        QApplication::processEvents();
        EXPECT_FALSE(panel->isFloating());
        EXPECT_TRUE(panel->isClosed());
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(listed(), std::make_pair(false, false));
        const std::list<DockablePanel*> open = window->getVisiblePanels();
        EXPECT_EQ(std::count(open.begin(), open.end(), panel), 0);

        // Renaming in the header, then undoing, gives the node its old name, and the field follows.
        item->setVisibleSettingsPanel(true);
        QApplication::processEvents();
        LineEdit* name = panel->getNameLineEdit();
        ASSERT_TRUE(name);
        const std::string oldLabel = node->getLabel();
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, "Spin");
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_EQ(node->getLabel(), "Spin");
        EXPECT_EQ(node->getScriptName(), "Spin");
        QTest::mouseClick(panel->getHeaderButton(HB::Undo), Qt::LeftButton);
        EXPECT_EQ(node->getLabel(), oldLabel);
        EXPECT_EQ(name->text().toStdString(), oldLabel);
        QTest::mouseClick(panel->getHeaderButton(HB::Redo), Qt::LeftButton);
        EXPECT_EQ(name->text(), "Spin");
        GuiApp::save(window->grab().toImage(), "panel_in_window");

        // Ctrl+Z reaches the panel in its own window too; the window closes with the panel still floating.
        panel->floatPanel();
        ASSERT_TRUE(panel->isFloating());
        QWidget* own = panel->getFloatingWindow();
        ASSERT_TRUE(GuiApp::waitFor([&] { return own->isVisible(); }));
        own->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(own));
        panel->getTabWidget()->setFocus();
        QTest::keyClick(panel->getTabWidget(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(node->getLabel(), oldLabel);
    });
    EXPECT_EQ(status, 0);
}

// A merge shows its layer rows once its inputs connect, its panel open in the bin: the panel grows with them, and
// its last rows stay in sight instead of going under the next panel.
TEST(PanelWindow, RowsThatShowWhenAnInputConnectsMakeTheOpenPanelTallerToHoldThem) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        Gui* window = wideWindow(app);
        // Made as the user makes them, each opening its panel above the others.
        const auto made = [&](const std::string& id) {
            CreateNodeArgs args(id, app.firstInstance()->getProject());
            return app.firstInstance()->createNode(args);
        };
        // Panels enough that the bin scrolls.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(made(kPluginIdOfxTransform));
        const NodePtr merge = made(kPluginIdOfxMerge);
        const NodePtr above = made(kPluginIdOfxTransform);
        const NodePtr background = create(app, kPluginIdOfxConstant);
        const NodePtr foreground = create(app, kPluginIdOfxConstant);
        ASSERT_TRUE(merge && background && foreground && above);
        // Made with a node selected, it took that one as an input.
        for (int input = 0; input < merge->getNInputs(); ++input) merge->disconnectInput(input);
        DockablePanel* panel = itemOf(merge) ? itemOf(merge)->getSettingsPanel() : nullptr;
        ASSERT_TRUE(panel && !panel->isClosed());
        ASSERT_TRUE(itemOf(above)->getSettingsPanel());
        auto* page = qobject_cast<QScrollArea*>(panel->getTabWidget()->currentWidget());
        ASSERT_TRUE(page);
        const KnobIPtr mix = merge->getKnobByName("mix");
        const KnobGuiPtr mixGui = mix ? panel->getKnobGui(mix) : KnobGuiPtr();
        ASSERT_TRUE(mixGui && mixGui->getFieldContainer());
        const auto rowsInSight = [&] {
            QWidget* content = page->widget();
            for (QWidget* row : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (!row->isVisible()) continue;
                const QRect rect(row->mapTo(page->viewport(), QPoint()), row->size());
                if (!page->viewport()->rect().contains(rect)) return false;
            }
            return true;
        };
        ASSERT_TRUE(GuiApp::waitFor(rowsInSight));
        const int before = panel->height();

        // Shown in the viewer, which renders it as its inputs come.
        NodeGraph* graph = window->getNodeGraph();
        graph->clearSelection();
        graph->selectNode(itemOf(merge), false);
        graph->connectCurrentViewerToSelection(0, true);
        app.settle();
        for (const auto& [input, source] : {std::make_pair(0, background), std::make_pair(1, foreground)}) {
            ASSERT_TRUE(merge->connectInput(source, input));
        }
        EXPECT_TRUE(GuiApp::waitFor([&] { return panel->height() > before && rowsInSight(); }, 2000))
            << panel->height() << " pixels high, " << before << " before";
        EXPECT_TRUE(mixGui->getFieldContainer()->isVisible());
    });
    EXPECT_EQ(status, 0);
}

// A press on a panel's tabs, on its header or in its list of roto layers, which take the press for themselves, makes
// that panel the one the Edit menu's Undo and Redo act on, as a press on its rows does; else Ctrl+Z there would undo
// the graph's last step.
TEST(PanelWindow, APressAnywhereInAPanelMakesItsStackTheOneUndoActsOn) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        Gui* window = wideWindow(app);
        const NodePtr node = create(app, kPluginIdOfxTransform);
        const NodePtr roto = create(app, kPluginIdRoto);
        ASSERT_TRUE(node && roto);
        DockablePanel* panel = openPanel(node);
        DockablePanel* rotoPanel = openPanel(roto);
        ASSERT_TRUE(panel && panel->getHeaderWidget() && rotoPanel);
        for (DockablePanel* p : {panel, rotoPanel}) window->registerNewUndoStack(p->getUndoStack().get());
        QUndoStack* graphs = window->getNodeGraph()->getUndoStack();
        ASSERT_TRUE(graphs);
        QTabBar* tabs = panel->getTabWidget()->tabBar();
        ASSERT_GE(tabs->count(), 2);
        QWidget* header = panel->getHeaderWidget();
        QPoint bare(-1, -1);  // a point of the header where none of its widgets lies
        for (int x = header->width() - 1; x >= 0 && bare.x() < 0; --x) {
            if (!header->childAt(x, header->height() / 2)) bare = QPoint(x, header->height() / 2);
        }
        ASSERT_GE(bare.x(), 0);
        auto* layers = rotoPanel->findChild<QTreeWidget*>();
        ASSERT_TRUE(layers);
        const struct {
            const char* name;
            DockablePanel* panel;
            QWidget* widget;
            QPoint at;
        } presses[] = {{"a tab", panel, tabs, tabs->tabRect(1).center()},
                       {"the tab shown", panel, tabs, tabs->tabRect(1).center()},
                       {"the header", panel, header, bare},
                       {"the list of layers", rotoPanel, layers->viewport(), layers->viewport()->rect().center()}};
        for (const auto& press : presses) {
            window->getNodeGraph()->takeClickFocus();
            graphs->setActive(true);
            ASSERT_EQ(window->getUndoGroup()->activeStack(), graphs);
            QTest::mouseClick(press.widget, Qt::LeftButton, Qt::NoModifier, press.at);
            EXPECT_EQ(window->getUndoGroup()->activeStack(), press.panel->getUndoStack().get()) << press.name;
            EXPECT_NE(window->getCurrentPanelFocus(), static_cast<PanelWidget*>(window->getNodeGraph())) << press.name;
        }
    });
    EXPECT_EQ(status, 0);
}

// Escape closes the panel whose page has the keys; the window closes the panel under the pointer only when no
// panel took the key first, so that one press never closes two panels.
TEST(PanelWindow, EscapeInAPanelClosesThatPanelAloneWhereverThePointerIs) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        Gui* window = wideWindow(app);
        const NodePtr under = create(app, kPluginIdOfxTransform);
        const NodePtr typed = create(app, kPluginIdOfxTransform);
        DockablePanel* pointed = openPanel(under);
        DockablePanel* focused = openPanel(typed);
        ASSERT_TRUE(pointed && focused);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QCursor::setPos(pointed->mapToGlobal(QPoint(pointed->width() / 2, pointed->getHeaderWidget()->height() + 20)));
        ASSERT_TRUE(GuiApp::waitFor([&] { return pointed->isAncestorOf(QApplication::widgetAt(QCursor::pos())); }));
        auto* page = qobject_cast<QScrollArea*>(focused->getTabWidget()->currentWidget());
        ASSERT_TRUE(page && page->widget());
        page->widget()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(GuiApp::waitFor([&] { return page->widget()->hasFocus(); }));
        QTest::keyClick(page->widget(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(focused->isClosed());
        EXPECT_FALSE(pointed->isClosed()) << "the panel under the pointer stays open";
    });
    EXPECT_EQ(status, 0);
}

TEST(PanelWindow, SavingAndClosingTakeTheValueBeingTypedInAField) {
    const TempDir folder;
    const std::string file = folder.file("typed.oxp");
    GuiApp program;
    const int saved = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        const NodePtr node = create(app, kPluginIdOfxTransform);
        ASSERT_TRUE(node);
        ASSERT_TRUE(window->saveProjectAs(file));
        DockablePanel* panel = openPanel(node);
        ASSERT_TRUE(panel);
        const auto rotate = std::dynamic_pointer_cast<KnobGuiDouble>(panel->getKnobGui(node->getKnobByName("rotate")));
        ASSERT_TRUE(rotate);
        SpinBox* field = nullptr;
        rotate->getSpinBox(0, &field);
        ASSERT_TRUE(field);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        field->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(GuiApp::waitFor([&] { return field->hasFocus(); }));
        QTest::keyClicks(field, "33");  // no Return: the field still has the focus when the key saves
        ASSERT_TRUE(field->hasFocus());
        QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_TRUE(field->hasFocus()) << "the user goes on typing where he was";
        EXPECT_EQ(field->selectedText(), QString()) << "nor is the text selected under the cursor";

        // Closing the project while a value is being typed asks to save it; cancelling keeps the project.
        int questions = 0;
        app.whenModal = [&](QWidget* dialog) {
            ++questions;
            QTest::keyClick(dialog, Qt::Key_Escape);
        };
        QTest::keyClicks(field, "4");
        EXPECT_FALSE(window->abortProject(false, true, true));
        EXPECT_EQ(questions, 1);
        app.whenModal = nullptr;
    });
    ASSERT_EQ(saved, 0);

    GuiApp again;
    const int loaded = again.run({QString::fromStdString(file)}, [&](GuiApp& app) {
        const NodePtr node = app.firstInstance()->getProject()->getNodeByName("Transform1");
        ASSERT_TRUE(node);
        const auto rotate = std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName("rotate"));
        ASSERT_TRUE(rotate);
        EXPECT_EQ(rotate->getValue(), 33.) << "the saved file has the value that the field showed";
    });
    EXPECT_EQ(loaded, 0);
}

// The project's defaults are its settings': the project keeps its file, its record of its saves and the variables
// its paths are written with.
TEST(PanelWindow, RestoringTheProjectsDefaultsKeepsItsFileAndItsOwnPathVariables) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        const ProjectPtr project = app.firstInstance()->getProject();
        DockablePanel* panel = window->getProjectGui()->getPanel();
        ASSERT_TRUE(panel);
        const TempDir folder;
        ASSERT_TRUE(window->saveProjectAs(folder.file("kept.oxp")));
        const auto text = [&](const char* name) {
            return std::dynamic_pointer_cast<KnobStringBase>(project->getKnobByName(name))->getValue();
        };
        const std::string path = project->getProjectPath().toStdString(), saved = text("lastSaveDate");
        const auto variables = [&] {
            Project::PathVariableMap all;
            project->getEnvironmentVariables(all);
            return all;
        };
        const auto before = variables();
        ASSERT_EQ(before.count("Project"), 1u);
        const auto rate = std::dynamic_pointer_cast<KnobDouble>(project->getKnobByName("frameRate"));
        rate->setValue(30., ViewSpec::all(), 0);

        QTest::mouseClick(panel->getHeaderButton(HB::RestoreDefaults), Qt::LeftButton);
        EXPECT_EQ(rate->getValue(), 24.);
        EXPECT_EQ(text("projectName"), "kept.oxp");
        EXPECT_EQ(project->getProjectPath().toStdString(), path);
        EXPECT_EQ(text("lastSaveDate"), saved);
        EXPECT_EQ(variables(), before);
        QTest::mouseClick(panel->getHeaderButton(HB::Undo), Qt::LeftButton);
        EXPECT_EQ(rate->getValue(), 30.);
    });
    EXPECT_EQ(status, 0);
}

TEST(PanelWindow, ClosingAPanelEndsThePickingOfItsColours) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        const NodePtr node = create(app, kPluginIdOfxConstant);
        ASSERT_TRUE(node);
        DockablePanel* panel = openPanel(node);
        ASSERT_TRUE(panel);
        const auto color = std::dynamic_pointer_cast<KnobGuiColor>(panel->getKnobGui(node->getKnobByName("color")));
        ASSERT_TRUE(color && color->getColorLabel());
        QTest::mouseClick(color->getColorLabel(), Qt::LeftButton);
        ASSERT_TRUE(window->hasPickers());
        QTest::mouseClick(panel->getHeaderButton(HB::Close), Qt::LeftButton);
        EXPECT_FALSE(color->getColorLabel()->isPickingEnabled());
        EXPECT_FALSE(window->hasPickers()) << "a click in the viewer no longer sets the closed panel's colour";
    });
    EXPECT_EQ(status, 0);
}

TEST(PanelWindow, EnteringAGroupShowsItsGraphAsTheCurrentTab) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        const NodePtr node = create(app, kPluginIdGroup);
        ASSERT_TRUE(node);
        DockablePanel* panel = openPanel(node);
        ASSERT_TRUE(panel);
        Button* enter = panel->getHeaderButton(HB::EnterGroup);
        ASSERT_TRUE(enter);
        auto group = std::dynamic_pointer_cast<NodeGroup>(node->getEffectInstance());
        ASSERT_TRUE(group);
        auto* graph = dynamic_cast<NodeGraph*>(group->getNodeGraph());
        ASSERT_TRUE(graph) << "a group made in the window has its graph";
        // Out of any pane, as after its tab was closed.
        if (TabWidget* shownIn = graph->getParentPane()) shownIn->removeTab(graph, false);
        ASSERT_FALSE(graph->getParentPane());

        // Entering it puts it beside the last graph the user worked in, as the current tab.
        NodeGraph* root = window->getNodeGraph();
        TabWidget* rootPane = root->getParentPane();
        ASSERT_TRUE(rootPane);
        window->setLastSelectedGraph(root);
        QTest::mouseClick(enter, Qt::LeftButton);
        EXPECT_EQ(graph->getParentPane(), rootPane);
        EXPECT_EQ(rootPane->currentWidget(), graph);
        const int tabs = rootPane->count();

        // Entering again, with another tab current, only brings the graph's tab forward.
        rootPane->setCurrentWidget(root);
        QTest::mouseClick(enter, Qt::LeftButton);
        EXPECT_EQ(rootPane->currentWidget(), graph);
        EXPECT_EQ(rootPane->count(), tabs);

        // With no graph selected yet, the first pane of the window receives it.
        rootPane->removeTab(graph, false);
        window->setLastSelectedGraph(nullptr);
        QTest::mouseClick(enter, Qt::LeftButton);
        ASSERT_FALSE(window->getPanes().empty());
        EXPECT_EQ(graph->getParentPane(), window->getPanes().front());
        EXPECT_EQ(window->getPanes().front()->currentWidget(), graph);
        GuiApp::save(window->grab().toImage(), "panel_entered_group");
    });
    EXPECT_EQ(status, 0);
}

TEST(PanelWindow, AnsweringYesToEditAPythonPluginsParametersLetsTheNodesInsideItBeEdited) {
    GuiApp program;
    program.whenModal = [](QWidget* dialog) {
        // Yes to the question; the manager of the user parameters is then closed.
        if (clickYes(dialog)) return;
        if (auto* other = qobject_cast<QDialog*>(dialog)) other->reject();
    };
    const int status = program.run({}, [](GuiApp& app) {
        const NodePtr group = create(app, kPluginIdGroup);
        ASSERT_TRUE(group && group->isEffectGroup());
        group->setPluginPythonModule("/plugs/Sharpen.py");
        group->setPyPlugEdited(false);
        ASSERT_TRUE(group->isPyPlug());
        const NodesList inside = group->isEffectGroup()->getNodes();
        ASSERT_FALSE(inside.empty());
        DockablePanel* innerPanel = openPanel(inside.front());
        ASSERT_TRUE(innerPanel);
        // The inside of a Python plug-in takes no edits, yet its panel closes, floats and minimises as any other.
        EXPECT_FALSE(innerPanel->getTabWidget()->isEnabled());
        EXPECT_FALSE(innerPanel->getHeaderButton(HB::RestoreDefaults)->isEnabled());
        for (HB which : {HB::Minimize, HB::Float, HB::Close}) EXPECT_TRUE(innerPanel->getHeaderButton(which)->isEnabled());
        QTest::mouseClick(innerPanel->getHeaderButton(HB::Close), Qt::LeftButton);
        EXPECT_TRUE(innerPanel->isClosed());
        innerPanel = openPanel(inside.front());

        DockablePanel* groupPanel = openPanel(group);
        ASSERT_TRUE(groupPanel);
        const TempDir folder;
        const ProjectPtr project = app.firstInstance()->getProject();
        ASSERT_TRUE(project->saveProject(QString::fromStdString(folder.path()) + "/", "plug.oxp"));
        ASSERT_TRUE(project->isSaveUpToDate());
        groupPanel->onManageUserParametersActionTriggered();
        EXPECT_TRUE(group->hasPyPlugBeenEdited());
        EXPECT_TRUE(innerPanel->getTabWidget()->isEnabled()) << "once opened for editing, the nodes inside it take edits";
        EXPECT_TRUE(innerPanel->getHeaderButton(HB::RestoreDefaults)->isEnabled());
        EXPECT_FALSE(project->isSaveUpToDate()) << "the group opened for editing is to be saved as such";
    });
    EXPECT_EQ(status, 0);
}

/// A script destroys the Python plug-in with its panel while the question waits: the answer then converts nothing
/// and opens no manager for the panel that is gone.
TEST(PanelWindow, APythonPluginDestroyedWhileItsQuestionWaitsIsLeftAlone) {
    GuiApp program;
    std::function<void(QWidget*)> onModal;
    handModalsTo(program, onModal);
    const int status = program.run({}, [&](GuiApp& app) {
        const NodePtr group = create(app, kPluginIdGroup);
        ASSERT_TRUE(group && group->isEffectGroup());
        group->setPluginPythonModule("/plugs/Sharpen.py");
        group->setPyPlugEdited(false);
        ASSERT_TRUE(group->isPyPlug());
        const QPointer<DockablePanel> panel = openPanel(group);
        ASSERT_FALSE(panel.isNull());
        bool asked = false, managerShown = false;
        onModal = [&](QWidget* dialog) {
            if (qobject_cast<ManageUserParamsDialog*>(dialog)) {
                managerShown = true;
                qobject_cast<QDialog*>(dialog)->reject();
                return;
            }
            asked = true;
            group->destroyNode(true, false);
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (clickYes(dialog)) return;
        };
        panel->onManageUserParametersActionTriggered();
        onModal = {};
        EXPECT_TRUE(asked);
        EXPECT_TRUE(panel.isNull());
        EXPECT_FALSE(managerShown);
        EXPECT_FALSE(group->hasPyPlugBeenEdited());
    });
    EXPECT_EQ(status, 0);
}

/// The header's colour dialogs and the overlay reset question wait while a script destroys the node with its panel:
/// each returns to nothing, and nothing is applied to the node that went.
TEST(PanelWindow, ANodeDestroyedWhileAHeaderColourDialogWaitsTakesItsPanelWithIt) {
    GuiApp program;
    std::function<void(QWidget*)> onModal;
    handModalsTo(program, onModal);
    const int status = program.run({}, [&](GuiApp& app) {
        // What the user does: a click on the node-colour button, on the overlay button, a right press on the latter.
        const std::function<void(DockablePanel*)> asks[] = {
            [](DockablePanel* p) { p->onColorButtonClicked(); },
            [](DockablePanel* p) { p->onOverlayButtonClicked(); },
            [](DockablePanel* p) { QTest::mousePress(p->getHeaderButton(HB::OverlayColor), Qt::RightButton); },
        };
        int n = 0;
        for (const auto& ask : asks) {
            SCOPED_TRACE(n++);
            const NodePtr node = create(app, kPluginIdOfxTransform);
            ASSERT_TRUE(node && node->hasOverlay());
            const QPointer<DockablePanel> panel = openPanel(node);
            ASSERT_FALSE(panel.isNull());
            bool shown = false;
            onModal = [&](QWidget* dialog) {
                shown = true;
                if (auto* colors = qobject_cast<QColorDialog*>(dialog)) colors->setCurrentColor(QColor(10, 200, 30));
                const QPointer<QWidget> watched = dialog;
                node->destroyNode(true, false);
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                if (!watched) return;
                if (clickYes(watched)) return;
                if (auto* d = qobject_cast<QDialog*>(watched.data())) d->accept();
            };
            ask(panel);
            onModal = {};
            EXPECT_TRUE(shown);
            EXPECT_TRUE(panel.isNull()) << "the panel went with its node";
            GuiApp::settle();
        }
    });
    EXPECT_EQ(status, 0);
}

/// A node goes while the name field of its open panel has the keyboard focus, a new name typed in it but not
/// entered: by a script, which takes the panel with it, and by the Delete key in the graph, which undo takes back.
/// The field's last edit finds no panel gone; the name it held is not lost.
TEST(PanelWindow, ANodeThatGoesWhileItsPanelsNameFieldHasTheFocusLeavesNothingBehind) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = wideWindow(app);
        NodeGraph* graph = window->getNodeGraph();
        for (const bool byScript : {true, false}) {
            SCOPED_TRACE(byScript ? "script" : "Delete key");
            const NodePtr node = create(app, kPluginIdOfxTransform);
            ASSERT_TRUE(node);
            const std::string label = node->getLabel();
            const QPointer<DockablePanel> panel = openPanel(node);
            ASSERT_TRUE(panel);
            QPointer<LineEdit> name = panel->getNameLineEdit();
            ASSERT_TRUE(name);
            window->activateWindow();
            name->setFocus();
            ASSERT_TRUE(GuiApp::waitFor([&] { return name->hasFocus(); }));
            name->selectAll();
            QTest::keyClicks(name, "Typed");
            if (byScript) {
                std::string error, output;
                ASSERT_TRUE(Python::interpretPythonScript("app1." + label + ".destroy()\n", &error, &output)) << error;
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                EXPECT_TRUE(panel.isNull()) << "the panel went with its node";
                EXPECT_FALSE(node->isActivated());
                continue;
            }
            graph->setSelection({itemOf(node)});
            QTest::keyClick(graph, Qt::Key_Delete);
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_FALSE(node->isActivated());
            graph->getUndoStack()->undo();
            QCoreApplication::processEvents();
            EXPECT_TRUE(node->isActivated());
            EXPECT_EQ(node->getLabel(), "Typed") << "the name being typed was taken as the field lost the focus";
        }
        GuiApp::settle();
    });
    EXPECT_EQ(status, 0);
}

/// A name typed in the header that another node has is refused with a message, and so is the undo of a rename to a
/// name that another node took since. A script destroys the node, and its panel with it, while the message waits: the
/// step ends there and nothing of the gone panel is touched.
TEST(PanelWindow, ANodeDestroyedWhileARefusedRenameIsToldLeavesNothingBehind) {
    GuiApp program;
    std::function<void(QWidget*)> onModal;
    handModalsTo(program, onModal);
    const int status = program.run({}, [&](GuiApp& app) {
        for (const bool byUndo : {false, true}) {
            SCOPED_TRACE(byUndo ? "undo" : "rename");
            const NodePtr other = create(app, kPluginIdOfxTransform);
            const NodePtr node = create(app, kPluginIdOfxTransform);
            ASSERT_TRUE(other && node);
            const QPointer<DockablePanel> panel = openPanel(node);
            ASSERT_TRUE(panel);
            LineEdit* name = panel->getNameLineEdit();
            ASSERT_TRUE(name);
            const std::string scriptName = node->getScriptName();
            if (byUndo) {
                name->setText("Spun");
                Q_EMIT name->editingFinished();
                ASSERT_EQ(node->getScriptName(), "Spun");
                other->setScriptName(scriptName);
            }
            bool told = false;
            // The node's item owns the stack that runs the step.
            const QPointer<QUndoStack> stack = itemOf(node)->getUndoStack();
            onModal = [&](QWidget* dialog) {
                told = true;
                const QPointer<QWidget> watched = dialog;
                std::string error, output;
                ASSERT_TRUE(Python::interpretPythonScript("app1." + node->getScriptName() + ".destroy()\n", &error,
                                                          &output))
                    << error;
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                if (auto* d = qobject_cast<QDialog*>(watched.data())) d->accept();
            };
            if (byUndo) {
                QTest::mouseClick(panel->getHeaderButton(HB::Undo), Qt::LeftButton);
            } else {
                name->setText(QString::fromStdString(other->getLabel()));
                Q_EMIT name->editingFinished();
            }
            onModal = {};
            EXPECT_TRUE(stack) << "the stack outlives the step that it ran";
            EXPECT_TRUE(told) << "the refusal is told";
            EXPECT_TRUE(panel.isNull()) << "the panel went with its node";
            EXPECT_FALSE(node->isActivated());
            EXPECT_TRUE(other->isActivated());
            EXPECT_TRUE(GuiApp::waitFor([&] { return stack.isNull(); })) << "and goes with the item once the step is over";
        }
    });
    EXPECT_EQ(status, 0);
}

/// A step of the panel's history that waits on the user, as a plug-in's message does while a value is set.
class AskingStep : public QUndoCommand {
public:
    void redo() override { ask(); }
    void undo() override { ask(); }

private:
    static void ask() {
        Dialogs::questionDialog("Asked", "Go on?", false, eStandardButtonYes | eStandardButtonNo,
                                eStandardButtonNoButton);
    }
};

/// A script destroys the node while a step of its panel's history, pushed by the panel or run by its undo and redo
/// buttons, waits on the user: the history that runs the step stays until the step is over, and then goes.
TEST(PanelWindow, ANodeDestroyedWhileAStepOfItsPanelWaitsOnTheUserLeavesNothingBehind) {
    GuiApp program;
    std::function<void(QWidget*)> onModal;
    handModalsTo(program, onModal);
    const int status = program.run({}, [&](GuiApp& app) {
        for (const HB from : {HB::Close, HB::Undo, HB::Redo}) {
            SCOPED_TRACE(int(from));
            const NodePtr node = create(app, kPluginIdOfxTransform);
            ASSERT_TRUE(node);
            const QPointer<DockablePanel> panel = openPanel(node);
            ASSERT_TRUE(panel);
            const QPointer<QUndoStack> stack = itemOf(node)->getUndoStack();
            bool destroyed = false;
            onModal = [](QWidget* dialog) {
                if (auto* d = qobject_cast<QDialog*>(dialog)) d->reject();
            };
            if (from != HB::Close) {
                panel->pushUndoCommand(new AskingStep);
                if (from == HB::Redo) panel->getUndoStack()->undo();
            }
            onModal = [&](QWidget* dialog) {
                destroyed = true;
                const QPointer<QWidget> watched = dialog;
                std::string error, output;
                ASSERT_TRUE(Python::interpretPythonScript("app1." + node->getScriptName() + ".destroy()\n", &error,
                                                          &output))
                    << error;
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                if (auto* d = qobject_cast<QDialog*>(watched.data())) d->reject();
            };
            if (from == HB::Close)
                panel->pushUndoCommand(new AskingStep);
            else
                QTest::mouseClick(panel->getHeaderButton(from), Qt::LeftButton);
            onModal = {};
            EXPECT_TRUE(destroyed);
            EXPECT_TRUE(panel.isNull()) << "the panel went with its node";
            EXPECT_TRUE(GuiApp::waitFor([&] { return stack.isNull(); }))
                << "and the history with the node's item, once the step was over";
        }
    });
    EXPECT_EQ(status, 0);
}

/// The node's callback destroys the node as the user ticks one of its check boxes, by a click, by the Space key or by
/// a click on the row's label: the box and the label that went with the panel are not touched again.
TEST(PanelWindow, ANodeThatItsCallbackDestroysAsACheckBoxIsTickedLeavesNothingBehind) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ASSERT_NO_FATAL_FAILURE(defineDestroyingCallback("destroyOnInvert", "== 'invert'"));
        for (const char* how : {"click", "space", "label"}) {
            SCOPED_TRACE(how);
            const NodePtr node = create(app, kPluginIdOfxTransform);
            ASSERT_TRUE(node);
            ASSERT_NO_FATAL_FAILURE(setParamChangedCallback(node, "destroyOnInvert"));
            const QPointer<DockablePanel> panel = openPanel(node);
            ASSERT_TRUE(panel);
            auto invert = std::dynamic_pointer_cast<KnobGuiBool>(panel->getKnobGui(node->getKnobByName("invert")));
            ASSERT_TRUE(invert && invert->getCheckBox());
            const QPointer<AnimatedCheckBox> box = invert->getCheckBox();
            // Only the press or the key down: the widget that would take the release went with the panel.
            if (std::string(how) == "click") {
                QTest::mousePress(box, Qt::LeftButton);
            } else if (std::string(how) == "space") {
                box->setFocus();
                QTest::keyPress(box, Qt::Key_Space);
            } else {
                QLabel* label = nullptr;
                for (auto* candidate : panel->findChildren<KnobClickableLabel*>())
                    if (candidate->text().contains("Invert")) label = candidate;
                ASSERT_TRUE(label);
                QTest::mousePress(label, Qt::LeftButton);
            }
            expectGoneWithItsPanel(node, panel);
        }
    });
    EXPECT_EQ(status, 0);
}

/// The node's callback destroys the node as the user turns to another page of its panel, which its page parameters
/// report as a change: the panel that went with the node is not touched again.
TEST(PanelWindow, ANodeThatItsCallbackDestroysAsAnotherPageIsShownLeavesNothingBehind) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const NodePtr node = create(app, kPluginIdOfxTransform);
        ASSERT_TRUE(node);
        const QPointer<DockablePanel> panel = openPanel(node);
        ASSERT_TRUE(panel);
        QTabWidget* tabs = panel->getTabWidget();
        ASSERT_TRUE(tabs && tabs->count() >= 2);
        ASSERT_EQ(tabs->currentIndex(), 0);
        KnobPagePtr first, second;
        for (const auto& [weak, pageGui] : panel->getPages()) {
            if (pageGui->tab == tabs->widget(0)) first = KnobGuiContainerHelper::pageKnobOf(pageGui);
            if (pageGui->tab == tabs->widget(1)) second = KnobGuiContainerHelper::pageKnobOf(pageGui);
        }
        ASSERT_TRUE(first && second);
        QTabBar* bar = tabs->tabBar();
        // The page shown is the enabled one.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
        ASSERT_TRUE(GuiApp::waitFor([&] { return second->isEnabled(0) && !first->isEnabled(0); }));
        const std::string page = second->getName();
        ASSERT_NO_FATAL_FAILURE(defineDestroyingCallback("destroyOnPage", "== '" + page + "'"));
        ASSERT_NO_FATAL_FAILURE(setParamChangedCallback(node, "destroyOnPage"));
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
        expectGoneWithItsPanel(node, panel);
    });
    EXPECT_EQ(status, 0);
}

/// The node's callback destroys the node as the user picks another item of one of its drop-downs, with an arrow key
/// or in its menu: the drop-down that went with the panel is not touched again.
TEST(PanelWindow, ANodeThatItsCallbackDestroysAsADropDownChangesLeavesNothingBehind) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ASSERT_NO_FATAL_FAILURE(defineDestroyingCallback("destroyOnFilter", "== 'filter'"));
        for (const char* how : {"key", "menu"}) {
            SCOPED_TRACE(how);
            const NodePtr node = create(app, kPluginIdOfxTransform);
            ASSERT_TRUE(node);
            ASSERT_NO_FATAL_FAILURE(setParamChangedCallback(node, "destroyOnFilter"));
            const QPointer<DockablePanel> panel = openPanel(node);
            ASSERT_TRUE(panel);
            auto filter = std::dynamic_pointer_cast<KnobGuiChoice>(panel->getKnobGui(node->getKnobByName("filter")));
            ASSERT_TRUE(filter && filter->getComboBox());
            ComboBox* box = filter->getComboBox();
            box->window()->activateWindow();
            box->setFocus();
            ASSERT_TRUE(GuiApp::waitFor([&] { return box->hasFocus(); }));
            if (std::string(how) == "key") {
                QTest::keyPress(box, Qt::Key_Down);
            } else {
                // The menu opens on the press; the last item is chosen in it.
                QTimer::singleShot(100, [] {
                    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    ASSERT_TRUE(menu);
                    menu->setActiveAction(menu->actions().back());
                    QTest::keyClick(menu, Qt::Key_Return);
                });
                QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            }
            expectGoneWithItsPanel(node, panel);
        }
    });
    EXPECT_EQ(status, 0);
}

/// The node's callback destroys the node as the user presses one of its buttons or enters a number in one of its
/// fields: the widgets that went with the panel are not touched again.
TEST(PanelWindow, ANodeThatItsCallbackDestroysAsAButtonOrANumberIsEnteredLeavesNothingBehind) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ASSERT_NO_FATAL_FAILURE(defineDestroyingCallback("destroyOnEdit", "in ('rotate', 'kill')"));
        for (const char* how : {"button", "number"}) {
            SCOPED_TRACE(how);
            NodePtr node = create(app, kPluginIdOfxTransform);
            ASSERT_TRUE(node);
            const std::string name = node->getScriptName();
            std::string error, output;
            ASSERT_TRUE(Python::interpretPythonScript("app1." + name + ".createButtonParam('kill', 'Kill')\n" + "app1." +
                                                          name + ".refreshUserParamsGUI()\n",
                                                      &error, &output))
                << error;
            ASSERT_NO_FATAL_FAILURE(setParamChangedCallback(node, "destroyOnEdit"));
            const QPointer<DockablePanel> panel = openPanel(node);
            ASSERT_TRUE(panel);
            const std::weak_ptr<NodeGuiI> item = node->getNodeGui();
            const std::weak_ptr<Node> engineNode = node;
            panel->window()->activateWindow();
            if (std::string(how) == "button") {
                auto kill = std::dynamic_pointer_cast<KnobGuiButton>(panel->getKnobGui(node->getKnobByName("kill")));
                ASSERT_TRUE(kill && kill->getButton());
                QTest::mouseClick(kill->getButton(), Qt::LeftButton);
            } else {
                auto rotate = std::dynamic_pointer_cast<KnobGuiValue>(panel->getKnobGui(node->getKnobByName("rotate")));
                ASSERT_TRUE(rotate);
                SpinBox* field = nullptr;
                rotate->getSpinBox(0, &field);
                ASSERT_TRUE(field);
                field->setFocus();
                field->selectAll();
                QTest::keyClicks(field, "12");
                QTest::keyPress(field, Qt::Key_Return);
            }
            expectGoneWithItsPanel(node, panel);
            // Nothing of the node is kept once the edit is over: not its item, which the panel's last moments held,
            // nor the node, nor a trace of it in the project saved.
            node.reset();
            EXPECT_TRUE(GuiApp::waitFor([&] { return item.expired() && engineNode.expired(); }));
            const TempDir folder;
            ASSERT_TRUE(app.firstInstance()->getProject()->saveProject(QString::fromStdString(folder.path()) + "/",
                                                                      "after.oxp"));
            QFile saved(QString::fromStdString(folder.file("after.oxp")));
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            EXPECT_FALSE(saved.readAll().contains(QByteArray::fromStdString(name))) << name;
        }
    });
    EXPECT_EQ(status, 0);
}

/// The panel's right-click menu and its settings menu stay open while a script destroys the node with its panel:
/// the menu closes with it and nothing runs.
TEST(PanelWindow, ANodeDestroyedWhileAPanelMenuIsOpenClosesTheMenu) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const std::function<void(DockablePanel*)> opens[] = {
            [](DockablePanel* p) { p->onRightClickMenuRequested(QPoint(5, 5)); },
            [](DockablePanel* p) { static_cast<NodeSettingsPanel*>(p)->onSettingsButtonClicked(); },
        };
        int n = 0;
        for (const auto& open : opens) {
            SCOPED_TRACE(n++);
            const NodePtr node = create(app, kPluginIdOfxTransform);
            ASSERT_TRUE(node);
            const QPointer<DockablePanel> panel = openPanel(node);
            ASSERT_TRUE(qobject_cast<NodeSettingsPanel*>(panel.data()));
            bool shown = false;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (!qobject_cast<QMenu*>(QApplication::activePopupWidget()) || shown) return;
                shown = true;
                node->destroyNode(true, false);
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                if (QWidget* still = QApplication::activePopupWidget()) still->close();
            });
            poll.start(20);
            // Closes a menu that the destruction left open, so that the test ends either way.
            QTimer giveUp;
            giveUp.setSingleShot(true);
            QObject::connect(&giveUp, &QTimer::timeout, [] {
                if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
            });
            giveUp.start(3000);
            // A menu whose grab the X server refuses without a window manager closes before it shows: asked again.
            for (int attempt = 0; attempt < 3 && !shown && panel; ++attempt) open(panel);
            poll.stop();
            EXPECT_TRUE(shown);
            EXPECT_TRUE(panel.isNull()) << "the panel went with its node";
            GuiApp::settle();
        }
    });
    EXPECT_EQ(status, 0);
}

/// The entries of a panel's menu, in order, each with whether it can be chosen.
std::vector<std::pair<QString, bool>> panelMenuOf(DockablePanel* panel) {
    std::vector<std::pair<QString, bool>> entries;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        entries.clear();
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) entries.emplace_back(action->text(), action->isEnabled());
        menu->close();
    });
    poll.start(20);
    // A menu whose grab the X server refuses without a window manager closes before it shows: asked again.
    for (int attempt = 0; attempt < 3 && entries.empty(); ++attempt) panel->onRightClickMenuRequested(QPoint(5, 5));
    return entries;
}

TEST(PanelWindow, APanelsMenuKeysAndAnimatesOnlyANodeOfItsOwnWhileTheWindowIsNotFrozen) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const NodePtr master = create(app, kPluginIdOfxTransform);
        const NodePtr clone = create(app, kPluginIdOfxTransform);
        ASSERT_TRUE(master && clone);
        DockablePanel* own = openPanel(master);
        DockablePanel* follower = openPanel(clone);
        ASSERT_TRUE(own && follower);
        clone->getEffectInstance()->slaveAllKnobs(master->getEffectInstance().get(), false);
        ASSERT_EQ(clone->getMasterNode(), master);

        using Entries = std::vector<std::pair<QString, bool>>;
        const Entries all{{"Manage user parameters...", true},
                          {"Set key on all parameters", true},
                          {"Remove animation on all parameters", true}};
        const Entries managing{{"Manage user parameters...", true},
                               {"Set key on all parameters", false},
                               {"Remove animation on all parameters", false}};
        EXPECT_EQ(panelMenuOf(own), all);
        EXPECT_EQ(panelMenuOf(follower), managing) << "its parameters follow another node's";
        Gui* window = app.firstInstance()->getGui();
        window->onFreezeUIButtonClicked(true);
        EXPECT_EQ(panelMenuOf(own), managing) << "while the window is frozen";
        window->onFreezeUIButtonClicked(false);
        EXPECT_EQ(panelMenuOf(own), all);
    });
    EXPECT_EQ(status, 0);
}

/// The presets' file dialogs, and the question before presets that hold Python load, wait while a script destroys
/// the node with its panel: once answered, nothing is loaded on the node that went, nor written of it.
TEST(PanelWindow, ANodeDestroyedWhileAPresetsDialogWaitsIsLeftAlone) {
    GuiApp program;
    std::function<void(QWidget*)> onModal;
    handModalsTo(program, onModal);
    const int status = program.run({}, [&](GuiApp& app) {
        const NodePtr source = create(app, kPluginIdOfxTransform);
        ASSERT_TRUE(source);
        const auto sourceScale = std::dynamic_pointer_cast<KnobDouble>(source->getKnobByName("scale"));
        ASSERT_TRUE(sourceScale);
        sourceScale->setValue(3.5);
        const std::string presets = app.home().file("move.oxs");
        ASSERT_TRUE(exportNodePresets(itemOf(source), presets));
        sourceScale->setExpression(1, "2.5", false, true);
        const std::string withPython = app.home().file("python.oxs");
        ASSERT_TRUE(exportNodePresets(itemOf(source), withPython));
        const std::string written = app.home().file("gone.oxs");
        const struct {
            const char* what;
            bool import, atQuestion;
            std::string file;
        } asks[] = {{"import", true, false, presets},
                    {"export", false, false, written},
                    {"import after the question", true, true, withPython}};
        for (const auto& ask : asks) {
            SCOPED_TRACE(ask.what);
            const NodePtr node = create(app, kPluginIdOfxTransform);
            ASSERT_TRUE(node);
            const auto scale = std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName("scale"));
            ASSERT_TRUE(scale);
            const double before = scale->getValue(0);
            const QPointer<DockablePanel> panel = openPanel(node);
            ASSERT_TRUE(qobject_cast<NodeSettingsPanel*>(panel.data()));
            bool destroyed = false;
            const auto destroy = [&] {
                destroyed = true;
                node->destroyNode(true, false);
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            };
            onModal = [&](QWidget* dialog) {
                const QPointer<QWidget> watched = dialog;
                if (auto* files = qobject_cast<SequenceFileDialog*>(dialog)) {
                    if (!ask.atQuestion) destroy();
                    if (!watched) return;
                    files->selectionLineEdit()->setText(QString::fromStdString(ask.file));
                    files->acceptButton()->click();
                    return;
                }
                if (ask.atQuestion && !destroyed) destroy();
                if (!watched) return;
                if (clickYes(watched)) return;
                if (auto* other = qobject_cast<QDialog*>(watched.data())) other->reject();
            };
            auto* nodePanel = static_cast<NodeSettingsPanel*>(panel.data());
            if (ask.import) nodePanel->onImportPresetsActionTriggered();
            else nodePanel->onExportPresetsActionTriggered();
            onModal = {};
            EXPECT_TRUE(destroyed);
            EXPECT_TRUE(panel.isNull()) << "the panel went with its node";
            EXPECT_DOUBLE_EQ(scale->getValue(0), before);
            EXPECT_TRUE(scale->getExpression(1).empty());
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(written)));
            GuiApp::settle();
        }
    });
    EXPECT_EQ(status, 0);
}

/// A reader's panel describes the plug-in that reads its file: when another file makes the reader embed another
/// plug-in, the help, its page and the version follow.
TEST(PanelWindow, AReadersHelpFollowsThePluginThatReadsItsFile) {
    GuiApp program;
    std::string image;
    ASSERT_NO_FATAL_FAILURE(saveGreyPlate(program, image));
    const int status = program.run({}, [&](GuiApp& app) {
        CreateNodeArgs args(kPluginIdRead, app.firstInstance()->getProject());
        args.disableInteraction();
        const NodePtr read = app.firstInstance()->createReader(image, args);
        ASSERT_TRUE(read);
        DockablePanel* panel = openPanel(read);
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->helpString().contains(kPluginIdOfxReadOIIO)) << panel->helpString().toStdString();
        auto file = std::dynamic_pointer_cast<KnobStringBase>(read->getKnobByName("filename"));
        ASSERT_TRUE(file);
        file->setValue(app.home().file("shot.mov"));
        QApplication::processEvents();
        auto* reader = dynamic_cast<ReadNode*>(read->getEffectInstance().get());
        ASSERT_TRUE(reader && reader->getEmbeddedReader());
        ASSERT_EQ(reader->getEmbeddedReader()->getPluginID(), kPluginIdOfxReadFFmpeg);
        EXPECT_TRUE(panel->helpString().contains(kPluginIdOfxReadFFmpeg)) << panel->helpString().toStdString();
        EXPECT_FALSE(panel->helpString().contains(kPluginIdOfxReadOIIO));
        EXPECT_TRUE(panel->getHeaderButton(HB::Help)->toolTip().contains(kPluginIdOfxReadFFmpeg));
    });
    EXPECT_EQ(status, 0);
}

/// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST(PanelWindow, AnOverlayColourRedrawsTheViewersOnlyWhileTheyDrawTheNodesOverlay) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        ASSERT_FALSE(window->getViewersList().empty());
        ViewerGL* viewer = window->getViewersList().front()->getViewer();
        ASSERT_TRUE(viewer);
        const NodePtr node = create(app, kPluginIdOfxTransform);
        ASSERT_TRUE(node && node->hasOverlay());
        DockablePanel* panel = openPanel(node);
        ASSERT_TRUE(panel);
        PaintCounter counter(viewer);
        // Counted over the same full pass of the event loop either way: the pass that shows the open panel's repaint
        // would show the minimised one's too.
        const auto paintsAfter = [&](const QColor& color) {
            GuiApp::settle();
            counter.paints = 0;
            panel->setOverlayColor(color);
            GuiApp::settle();
            return counter.paints;
        };
        EXPECT_GT(paintsAfter(Qt::red), 0) << "the open panel's node has its overlay drawn";
        // A minimised panel's node has no overlay in the viewers: its colour changes nothing there.
        panel->minimizeOrMaximize(true);
        EXPECT_EQ(paintsAfter(Qt::blue), 0);
        EXPECT_EQ(panel->getOverlayColor(), QColor(Qt::blue));
    });
    EXPECT_EQ(status, 0);
}

TEST(PanelWindow, TheFrameKeysInThePanelsTabsStepTheLastSelectedViewer) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        const std::list<ViewerTab*> viewers = window->getViewersList();
        ASSERT_FALSE(viewers.empty());
        window->getNodeGraph()->setLastSelectedViewer(viewers.front());
        const NodePtr node = create(app, kPluginIdOfxTransform);
        ASSERT_TRUE(node);
        DockablePanel* panel = openPanel(node);
        ASSERT_TRUE(panel);
        QTabWidget* tabs = panel->getTabWidget();
        ASSERT_GE(tabs->count(), 2);
        const TimeLinePtr timeline = app.firstInstance()->getTimeLine();
        timeline->seekFrame(10, false, nullptr, eTimelineChangeReasonOtherSeek);
        tabs->setCurrentIndex(0);
        tabs->setFocus();
        QTest::keyClick(tabs, Qt::Key_Right);
        EXPECT_EQ(timeline->currentFrame(), 11);
        QTest::keyClick(tabs, Qt::Key_Left);
        QTest::keyClick(tabs, Qt::Key_Left);
        EXPECT_EQ(timeline->currentFrame(), 9);
        EXPECT_EQ(tabs->currentIndex(), 0) << "the keys never switch tabs";

        // A click on a tab gives the tab bar the keys: they still step the viewer.
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
        QTest::keyClick(bar, Qt::Key_Right);
        EXPECT_EQ(timeline->currentFrame(), 10);
        EXPECT_EQ(tabs->currentIndex(), 0) << "the keys never switch tabs";
    });
    EXPECT_EQ(status, 0);
}

TEST(PanelWindow, TheOverlayColourIsPreviewedKeptOrPutBackAndReset) {
    GuiApp program;
    std::function<void(QWidget*)> answer;
    program.whenModal = [&](QWidget* dialog) {
        if (answer) answer(dialog);
    };
    const int status = program.run({}, [&](GuiApp& app) {
        const NodePtr node = create(app, kPluginIdOfxTransform);
        ASSERT_TRUE(node && node->hasOverlay());
        DockablePanel* panel = openPanel(node);
        ASSERT_TRUE(panel);
        Button* overlay = panel->getHeaderButton(HB::OverlayColor);
        ASSERT_TRUE(overlay);
        EXPECT_FALSE(panel->hasOverlayColor());
        EXPECT_EQ(panel->getOverlayColor(), QColor::fromRgbF(1, 1, 1, 1)) << "opaque white before any choice";

        // Points at `preview` in the dialog, then accepts or cancels it.
        auto choose = [&](const QColor& preview, bool accept) {
            bool previewed = false;
            answer = [&](QWidget* dialog) {
                auto* colors = qobject_cast<QColorDialog*>(dialog);
                if (!colors) return;
                colors->setCurrentColor(preview);
                previewed = panel->hasOverlayColor() && panel->getOverlayColor() == preview;
                if (accept)
                    colors->accept();
                else
                    colors->reject();
            };
            QTest::mouseClick(overlay, Qt::LeftButton);
            EXPECT_TRUE(previewed) << "applied while the user points at it";
        };
        // What the plug-ins are handed: the node item's colour, which is also the one saved with the project.
        const NodeGuiPtr item = itemOf(node);
        const auto suggested = [&]() -> QColor {
            double r = 0, g = 0, b = 0;
            return item->getOverlayColor(&r, &g, &b) ? QColor::fromRgbF(r, g, b) : QColor();
        };
        const TempDir folder;
        const std::string file = folder.file("overlay.oxp");
        Gui* window = app.firstInstance()->getGui();
        const ProjectPtr project = app.firstInstance()->getProject();

        const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
        choose(red, false);
        EXPECT_FALSE(panel->hasOverlayColor()) << "cancelling the first choice suggests nothing";
        EXPECT_FALSE(suggested().isValid());
        ASSERT_TRUE(window->saveProjectAs(file));
        choose(blue, false);
        EXPECT_TRUE(project->isSaveUpToDate()) << "colours only tried leave nothing to save";
        EXPECT_EQ(panel->getOverlayColor(), QColor::fromRgbF(1, 1, 1, 1)) << "nor a colour kept";
        choose(green, true);
        EXPECT_TRUE(panel->hasOverlayColor());
        EXPECT_EQ(panel->getOverlayColor(), green);
        EXPECT_EQ(suggested(), green) << "the plug-ins are handed the colour chosen";
        EXPECT_TRUE(item->hasOverlayColor());
        EXPECT_FALSE(project->isSaveUpToDate()) << "the chosen colour is saved with the project";
        ASSERT_TRUE(window->saveProjectAs(file));
        choose(blue, false);
        EXPECT_TRUE(panel->hasOverlayColor());
        EXPECT_EQ(panel->getOverlayColor(), green) << "cancelling puts the chosen colour back";
        EXPECT_TRUE(project->isSaveUpToDate());
        EXPECT_EQ(suggested(), green);

        // A right click offers to reset; Yes forgets the suggestion but keeps the colour.
        bool asked = false;
        answer = [&](QWidget* question) {
            for (QAbstractButton* b : question->findChildren<QAbstractButton*>()) {
                if (b->text().remove('&') != "Yes") continue;
                asked = true;
                b->click();
                return;
            }
        };
        QTest::mouseClick(overlay, Qt::RightButton);
        EXPECT_TRUE(asked);
        EXPECT_FALSE(panel->hasOverlayColor());
        EXPECT_EQ(panel->getOverlayColor(), green);
        EXPECT_FALSE(suggested().isValid()) << "a reset suggestion is handed to no plug-in";
        answer = nullptr;

        // A colour read from a project or pasted with the node shows on the panel's button too.
        item->setOverlayColor(blue);
        EXPECT_TRUE(panel->hasOverlayColor());
        EXPECT_EQ(panel->getOverlayColor(), blue);
        EXPECT_EQ(suggested(), blue);
    });
    EXPECT_EQ(status, 0);
}

// A script gives the node another colour while the user tries colours in the header's dialog: cancelling the dialog
// takes away the colours tried, and the header shows the node's colour as it now is, as the graph does.
TEST(PanelWindow, CancellingTheNodeColourDialogShowsTheColourAScriptGaveMeanwhile) {
    GuiApp program;
    std::function<void(QWidget*)> answer;
    program.whenModal = [&](QWidget* dialog) {
        if (answer) answer(dialog);
    };
    const int status = program.run({}, [&](GuiApp& app) {
        const NodePtr node = create(app, kPluginIdOfxTransform);
        ASSERT_TRUE(node);
        DockablePanel* panel = openPanel(node);
        ASSERT_TRUE(panel);
        Button* button = panel->getHeaderButton(HB::NodeColor);
        QWidget* bar = panel->getColorBar();
        ASSERT_TRUE(button && bar);
        const auto shown = [&] {
            QApplication::processEvents();
            const QImage swatch = button->icon().pixmap(15, 15).toImage();
            const QImage stripe = bar->grab().toImage();
            return std::make_pair(swatch.pixelColor(7, 7).rgb(),
                                  stripe.pixelColor(stripe.width() / 2, stripe.height() / 2).rgb());
        };
        const QColor scripted(20, 40, 220), tried(230, 200, 10);
        answer = [&](QWidget* dialog) {
            auto* colors = qobject_cast<QColorDialog*>(dialog);
            if (!colors) return;
            colors->setCurrentColor(tried);
            node->setColor(scripted.redF(), scripted.greenF(), scripted.blueF());
            colors->setCurrentColor(tried.darker());
            colors->reject();
        };
        QTest::mouseClick(button, Qt::LeftButton);
        answer = nullptr;
        double r = 0, g = 0, b = 0;
        ASSERT_TRUE(node->getColor(&r, &g, &b));
        const QColor now = QColor::fromRgbF(r, g, b);
        EXPECT_EQ(now.rgb(), scripted.rgb()) << "the script's colour is the node's";
        EXPECT_EQ(shown(), std::make_pair(now.rgb(), now.rgb())) << "the swatch and the stripe show it";
    });
    EXPECT_EQ(status, 0);
}

// A floating panel that shows the parameters of a node's instances is its node's in the layout, as any node's panel,
// and comes back floating; the project settings stay where they are.
TEST(PanelWindow, AFloatingMultiInstancePanelComesBackWithTheLayout) {
    GuiApp program;
    program.bundledPlugins = false;
    const int status = program.run({}, [](GuiApp& app) {
        registerOldTracker(QStringLiteral("OldTracker"));
        const NodePtr node = create(app, kPluginIdOfxPointTracker);
        ASSERT_TRUE(node);
        DockablePanel* panel = openPanel(node);
        ASSERT_TRUE(panel && panel->getMultiInstancePanel());
        panel->floatPanel();
        QApplication::processEvents();
        Gui* gui = app.firstInstance()->getGui();
        GuiLayoutSerialization layout;
        layout.initialize(gui);
        ASSERT_EQ(layout.windows.size(), 2u);
        EXPECT_EQ(layout.windows.back()->panelName, node->getFullyQualifiedName());

        panel->floatPanel();
        ASSERT_FALSE(panel->isFloating());
        gui->restoreLayout(true, false, layout);
        QApplication::processEvents();
        EXPECT_TRUE(panel->isFloating());
        EXPECT_FALSE(gui->getProjectGui()->getPanel()->isFloating());
    });
    EXPECT_EQ(status, 0);
}

TEST(PanelWindow, PresetsOfAMultiInstanceNodeBringItsInstancesInOneStep) {
    GuiApp program;
    program.bundledPlugins = false;
    const int status = program.run({}, [&](GuiApp& app) {
        registerOldTracker(QStringLiteral("OldTracker"));
        const NodePtr source = create(app, kPluginIdOfxPointTracker);
        const NodePtr target = create(app, kPluginIdOfxPointTracker);
        ASSERT_TRUE(source && target);
        DockablePanel* sourcePanel = openPanel(source);
        DockablePanel* targetPanel = openPanel(target);
        ASSERT_TRUE(sourcePanel && targetPanel);
        auto* sourceTracks = dynamic_cast<TrackerPanelV1*>(sourcePanel->getMultiInstancePanel().get());
        auto* targetTracks = dynamic_cast<TrackerPanelV1*>(targetPanel->getMultiInstancePanel().get());
        ASSERT_TRUE(sourceTracks && targetTracks);
        sourceTracks->onAddButtonClicked();
        sourceTracks->onAddButtonClicked();
        ASSERT_EQ(sourceTracks->getInstances().size(), 2u);
        double x = 10;
        for (const auto& instance : sourceTracks->getInstances()) {
            const NodePtr track = instance.first.lock();
            std::dynamic_pointer_cast<KnobDouble>(track->getKnobByName("center"))->setValue(x, ViewSpec::all(), 0);
            x += 10;
        }
        targetTracks->onAddButtonClicked();
        ASSERT_EQ(targetTracks->getInstances().size(), 1u);
        const std::string presets = app.home().file("tracks.oxs");
        ASSERT_TRUE(exportNodePresets(itemOf(source), presets));
        QUndoStack* stack = itemOf(target)->getUndoStack();
        ASSERT_TRUE(stack);
        const int steps = stack->count();
        ASSERT_TRUE(importNodePresets(itemOf(target), presets, targetPanel));
        EXPECT_EQ(stack->count(), steps + 1);
        const auto centers = [&] {
            std::vector<double> values;
            for (const auto& instance : targetTracks->getInstances()) {
                const NodePtr track = instance.first.lock();
                values.push_back(track ? std::dynamic_pointer_cast<KnobDouble>(track->getKnobByName("center"))->getValue(0) : -1.);
            }
            return values;
        };
        EXPECT_EQ(centers(), (std::vector<double>{10., 20.}));
        stack->undo();
        EXPECT_EQ(targetTracks->getInstances().size(), 1u);
        stack->redo();
        EXPECT_EQ(centers(), (std::vector<double>{10., 20.}));
        stack->undo();
        EXPECT_EQ(targetTracks->getInstances().size(), 1u);
    });
    EXPECT_EQ(status, 0);
}

TEST(PanelWindow, AMultiInstancePanelResetsEveryInstanceAndShowsTheKeysOfTheSelectedOnes) {
    GuiApp program;
    program.bundledPlugins = false;
    program.settings["documentationSource"] = "None";
    QString help;
    program.whenModal = [&](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) help = box->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    };
    const int status = program.run({}, [&](GuiApp& app) {
        registerOldTracker(QStringLiteral("OldTracker"));
        const NodePtr node = create(app, kPluginIdOfxPointTracker);
        ASSERT_TRUE(node);
        DockablePanel* panel = openPanel(node);
        ASSERT_TRUE(panel);
        auto* tracks = dynamic_cast<TrackerPanelV1*>(panel->getMultiInstancePanel().get());
        ASSERT_TRUE(tracks);
        EXPECT_TRUE(panel->getHeaderButton(HB::Center)) << "the header describes the main instance";
        ASSERT_TRUE(panel->getHeaderButton(HB::Help));
        // Its help is the main instance's plug-in's, as the node's own panel would show it.
        EXPECT_TRUE(panel->helpString().contains(kPluginIdOfxPointTracker)) << panel->helpString().toStdString();
        QTest::mouseClick(panel->getHeaderButton(HB::Help), Qt::LeftButton);
        EXPECT_EQ(help, panel->helpString());

        tracks->onAddButtonClicked();
        tracks->onAddButtonClicked();
        ASSERT_EQ(tracks->getInstances().size(), 2u);
        const NodePtr first = tracks->getInstances().front().first.lock();
        const NodePtr second = tracks->getInstances().back().first.lock();
        for (const NodePtr& track : {first, second})
            std::dynamic_pointer_cast<KnobDouble>(track->getKnobByName("size"))->setValue(5., ViewSpec::all(), 0);
        tracks->clearSelection();
        tracks->selectNode(first, false);

        QTest::mouseClick(panel->getHeaderButton(HB::RestoreDefaults), Qt::LeftButton);
        for (const NodePtr& track : {first, second})
            EXPECT_EQ(std::dynamic_pointer_cast<KnobDouble>(track->getKnobByName("size"))->getValue(0), 0.)
                << "selected or not";
        std::list<Node*> selected;
        tracks->getSelectedInstances(&selected);
        EXPECT_TRUE(selected.empty()) << "the selection goes";
        panel->onUndoClicked();
        EXPECT_EQ(std::dynamic_pointer_cast<KnobDouble>(second->getKnobByName("size"))->getValue(0), 5.);

        // Closing hides the keys of every instance; opening shows those of the selected ones only.
        tracks->selectNode(second, false);
        first->showKeyframesOnTimeline(false);
        panel->setClosed(true);
        EXPECT_FALSE(first->areKeyframesVisibleOnTimeline());
        EXPECT_FALSE(second->areKeyframesVisibleOnTimeline());
        panel->setClosed(false);
        EXPECT_FALSE(first->areKeyframesVisibleOnTimeline());
        EXPECT_TRUE(second->areKeyframesVisibleOnTimeline());
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test

#include "gui/knobs/KnobGuiFile.h"
#include "gui/widgets/ScaleSlider.h"

namespace Ombrix::Test {

/// The main window at the size it opens at on a 1600 by 1000 screen, laid out as it is built in.
Gui* openWindowWithBuiltInLayout(GuiApp& app) {
    Gui* window = app.firstInstance()->getGui();
    window->resize(1488, 930);
    QApplication::processEvents();
    window->createDefaultLayoutInternal(true);
    return window;
}

// In the window as it opens on a 1600 by 1000 screen, with the built-in layout, a reader's page fits the bin: its
// file row shows its field and both its buttons, and the page does not scroll sideways. The frame rate row, whose
// slider shares it with a check box, is the widest, and its slider gives way.
TEST(PanelWindow, AReadersPageFitsTheBinWithTheButtonsOfItsFileRow) {
    GuiApp program;
    std::string image;
    ASSERT_NO_FATAL_FAILURE(saveGreyPlate(program, image));
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = openWindowWithBuiltInLayout(app);
        CreateNodeArgs args(kPluginIdRead, app.firstInstance()->getProject());
        args.disableInteraction();
        const NodePtr read = app.firstInstance()->createReader(image, args);
        ASSERT_TRUE(read);
        DockablePanel* panel = openPanel(read);
        ASSERT_TRUE(panel);
        auto* page = qobject_cast<QScrollArea*>(panel->getTabWidget()->currentWidget());
        ASSERT_TRUE(page);
        const auto file = std::dynamic_pointer_cast<KnobGuiFile>(panel->getKnobGui(read->getKnobByName("filename")));
        ASSERT_TRUE(file && file->browseButton());
        const auto inSight = [&](QWidget* widget) {
            const QRect rect(widget->mapTo(page->viewport(), QPoint()), widget->size());
            return widget->isVisible() && page->viewport()->rect().contains(rect);
        };
        const auto buttons = file->browseButton()->parentWidget()->findChildren<QAbstractButton*>();
        ASSERT_EQ(buttons.size(), 2) << "browse and reload";
        EXPECT_TRUE(GuiApp::waitFor([&] { return inSight(buttons[0]) && inSight(buttons[1]); }))
            << "page " << page->widget()->minimumSizeHint().width() << " wide, in " << page->viewport()->width();
        EXPECT_FALSE(page->horizontalScrollBar()->isVisible());
        const KnobGuiPtr rate = panel->getKnobGui(read->getKnobByName("frameRate"));
        const auto rateGui = std::dynamic_pointer_cast<KnobGuiValue>(rate);
        ASSERT_TRUE(rateGui && rateGui->getSlider());
        EXPECT_TRUE(rateGui->getSlider()->isVisible()) << "the slider shrinks, it does not go";
        GuiApp::save(window->grab().toImage(), "reader_panel_default_width");
    });
    EXPECT_EQ(status, 0);
}

// A group has no page of its own: its panel opens on the Node page, which fits the bin of the window as it opens,
// without a sideways scroll bar.
TEST(PanelWindow, AGroupsNodePageFitsTheBin) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = openWindowWithBuiltInLayout(app);
        CreateNodeArgs args(kPluginIdGroup, app.firstInstance()->getProject());
        args.disableInteraction();
        const NodePtr group = app.firstInstance()->createNode(args);
        ASSERT_TRUE(group);
        DockablePanel* panel = openPanel(group);
        ASSERT_TRUE(panel);
        auto* page = qobject_cast<QScrollArea*>(panel->getTabWidget()->currentWidget());
        ASSERT_TRUE(page);
        QApplication::processEvents();
        EXPECT_TRUE(GuiApp::waitFor([&] { return !page->horizontalScrollBar()->isVisible(); }))
            << "page " << page->widget()->minimumSizeHint().width() << " wide, in " << page->viewport()->width();
        GuiApp::save(window->grab().toImage(), "group_panel_default_width");
    });
    EXPECT_EQ(status, 0);
}

// The first page of a bundled node, colour rows with their sliders, fold buttons and swatches among them, fits the
// bin of the window as it opens, without a sideways scroll bar.
TEST(PanelWindow, ABundledNodesFirstPageFitsTheBin) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = openWindowWithBuiltInLayout(app);
        for (const char* id : {kPluginIdOfxGrade, kPluginIdOfxColorCorrect, kPluginIdOfxConstant,
                               kPluginIdOfxTransform, kPluginIdOfxMerge, kPluginIdOfxBlur}) {
            SCOPED_TRACE(id);
            CreateNodeArgs args(id, app.firstInstance()->getProject());
            args.disableInteraction();
            const NodePtr node = app.firstInstance()->createNode(args);
            ASSERT_TRUE(node);
            DockablePanel* panel = openPanel(node);
            ASSERT_TRUE(panel);
            auto* page = qobject_cast<QScrollArea*>(panel->getTabWidget()->currentWidget());
            ASSERT_TRUE(page);
            QApplication::processEvents();
            EXPECT_TRUE(GuiApp::waitFor([&] { return !page->horizontalScrollBar()->isVisible(); }, 3000))
                << "page " << page->widget()->minimumSizeHint().width() << " wide, in " << page->viewport()->width();
            if (std::string(id) == kPluginIdOfxGrade) GuiApp::save(window->grab().toImage(), "grade_panel_default_width");
            itemOf(node)->setVisibleSettingsPanel(false);
            QApplication::processEvents();
        }
    });
    EXPECT_EQ(status, 0);
}

// A colour row opened to its four fields still fits the bin as the window opens: its swatch and colour-wheel
// button stay in sight at the right end, without a sideways scroll.
TEST(PanelWindow, AnExpandedColourRowFitsTheBin) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        window->resize(1488, 930);
        QApplication::processEvents();
        window->createDefaultLayoutInternal(true);
        const NodePtr node = create(app, kPluginIdOfxConstant);
        ASSERT_TRUE(node);
        DockablePanel* panel = openPanel(node);
        ASSERT_TRUE(panel);
        const auto color = std::dynamic_pointer_cast<KnobGuiColor>(panel->getKnobGui(node->getKnobByName("color")));
        ASSERT_TRUE(color && color->getFoldButton());
        QTest::mouseClick(color->getFoldButton(), Qt::LeftButton);
        ASSERT_TRUE(color->getFoldButton()->isChecked());
        auto* page = qobject_cast<QScrollArea*>(panel->getTabWidget()->currentWidget());
        ASSERT_TRUE(page);
        QApplication::processEvents();
        EXPECT_TRUE(GuiApp::waitFor([&] { return !page->horizontalScrollBar()->isVisible(); }, 3000))
            << "page " << page->widget()->minimumSizeHint().width() << " wide, in " << page->viewport()->width();
        QWidget* swatch = color->getColorLabel();
        ASSERT_TRUE(swatch);
        const QPoint right = swatch->mapTo(page->viewport(), QPoint(swatch->width(), 0));
        EXPECT_LE(right.x(), page->viewport()->width());
        GuiApp::save(window->grab().toImage(), "constant_colour_expanded");
    });
    EXPECT_EQ(status, 0);
}


// A roto node's scripts reach its shapes through the node's attribute "roto": a parameter of that script name is
// refused, and the node keeps its attribute.
TEST(PanelWindow, AParameterNamedAsAnAttributeOfItsNodeIsRefusedAndTheAttributeStays) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        QString told;
        const std::function<void(QWidget*)> answer = [&](QWidget* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                told = box->text();
                box->accept();
            }
        };
        handModalsTo(program, answer);
        const NodePtr node = create(app, kPluginIdRoto);
        ASSERT_TRUE(node);
        DockablePanel* panel = openPanel(node);
        ASSERT_TRUE(panel);
        const std::string roto = "app1." + node->getScriptName() + ".roto";
        auto attributeIsTheRotoContext = [&] {
            std::string error, output;
            return Python::interpretPythonScript("print(type(" + roto + ").__name__)\n", &error, &output) &&
                   output == "Roto\n";
        };
        ASSERT_TRUE(attributeIsTheRotoContext());
        const size_t knobs = node->getKnobs().size();

        AddKnobDialog dialog(panel, nullptr, "", "", panel);
        qobject_cast<LineEdit*>(dialog.fieldOf("Script name:"))->setText("roto");
        dialog.onOkClicked();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(told.toStdString(), "A Python attribute with the name " + roto + " already exists.");
        EXPECT_EQ(node->getKnobs().size(), knobs) << "nothing is left behind";
        EXPECT_TRUE(attributeIsTheRotoContext());
    });
    EXPECT_EQ(status, 0);
}

// A script may still give a parameter the name of one of its node's attributes; that parameter never took the name in
// Python, and renaming it in the dialog or removing it leaves the attribute to the node.
TEST(PanelWindow, AParameterAScriptNamedAsAnAttributeOfItsNodeLeavesTheAttributeWhenRenamedOrRemoved) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const NodePtr node = create(app, kPluginIdRoto);
        ASSERT_TRUE(node);
        DockablePanel* panel = openPanel(node);
        ASSERT_TRUE(panel);
        const std::string path = "app1." + node->getScriptName();
        const auto typeOf = [&](const std::string& attribute) {
            std::string error, output;
            Python::interpretPythonScript("print(type(" + path + "." + attribute + ").__name__)\n", &error, &output);
            return output;
        };
        const auto run = [&](const std::string& script) {
            std::string error, output;
            ASSERT_TRUE(Python::interpretPythonScript(script, &error, &output)) << error;
        };
        run(path + ".createDoubleParam('roto', 'Roto')\n");
        ASSERT_TRUE(node->getKnobByName("roto"));
        ASSERT_EQ(typeOf("roto"), "Roto\n");

        AddKnobDialog dialog(panel, node->getKnobByName("roto"), "", "", panel);
        qobject_cast<LineEdit*>(dialog.fieldOf("Script name:"))->setText("amount");
        dialog.onOkClicked();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(typeOf("amount"), "DoubleParam\n");
        EXPECT_EQ(typeOf("roto"), "Roto\n") << "renamed";
        // A parameter's own attribute still goes with its old name.
        AddKnobDialog again(panel, node->getKnobByName("amount"), "", "", panel);
        qobject_cast<LineEdit*>(again.fieldOf("Script name:"))->setText("level");
        again.onOkClicked();
        ASSERT_EQ(again.result(), QDialog::Accepted);
        EXPECT_EQ(typeOf("level"), "DoubleParam\n");
        EXPECT_EQ(typeOf("amount"), "");

        run(path + ".createDoubleParam('roto', 'Roto')\n" + path + ".removeParam(" + path + ".getParam('roto'))\n");
        EXPECT_FALSE(node->getKnobByName("roto"));
        EXPECT_EQ(typeOf("roto"), "Roto\n") << "removed";
    });
    EXPECT_EQ(status, 0);
}

}  // namespace Ombrix::Test
