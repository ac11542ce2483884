#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/python/Interpreter.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/knobs/KnobGuiColor.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/AddFormatDialog.h"
#include "gui/panes/ProjectGui.h"
#include "gui/panes/ProjectGuiSerialization.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/TabWidget.h"
#include "gui/python/PyPanel.h"
#include "gui/widgets/SpinBox.h"
#include "tests/gui/panes/PaneFixture.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/support/RecordingHolder.h"

namespace Ombrix::Test {
namespace {

/// The open panel of a new Constant node, made to `node`; null where either could not be made.
DockablePanel* openConstantPanel(GuiApp& app, NodePtr& node) {
    CreateNodeArgs args(std::string(kPluginIdOfxConstant), app.firstInstance()->getProject());
    args.disableInteraction();
    node = app.firstInstance()->createNode(args);
    const auto item = node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : nullptr;
    if (!item) return nullptr;
    item->setVisibleSettingsPanel(true);
    QApplication::processEvents();
    return item->getSettingsPanel();
}

using ProjectGuiWindow = PaneFixture;

TEST_F(ProjectGuiWindow, OnePickerAtATimeTakesThePickedColourInEveryComponent) {
    RecordingHolder holder;
    const auto rgb = holder.add<KnobColor>("rgb", 3);
    const auto rgba = holder.add<KnobColor>("rgba", 4);
    ProjectGui* projectGui = gui->getProjectGui();
    QSignalSpy rgbPicking(rgb.get(), &KnobColor::pickingEnabled);

    projectGui->registerNewColorPicker(rgb);
    projectGui->setPickersColor(0.1, 0.2, 0.3, 0.4);
    EXPECT_DOUBLE_EQ(rgb->getValue(2), 0.3);

    projectGui->registerNewColorPicker(rgba);
    ASSERT_EQ(rgbPicking.count(), 1) << "the first picker is turned off";
    EXPECT_FALSE(rgbPicking.front().front().toBool());
    projectGui->setPickersColor(0.5, 0.6, 0.7, 0.8);
    EXPECT_DOUBLE_EQ(rgba->getValue(3), 0.8);
    EXPECT_DOUBLE_EQ(rgb->getValue(0), 0.1) << "only the registered picker changes";

    // A widget that unregisters itself while picking is turned off leaves the registry empty all the same.
    QObject::connect(rgba.get(), &KnobColor::pickingEnabled, [&](bool) { projectGui->removeColorPicker(rgba); });
    projectGui->clearColorPickers();
    EXPECT_FALSE(projectGui->hasPickers());
}

/// The parameter whose colour the viewer picks goes with its project: a click in a viewer of the next one must not
/// write into a node that is gone.
TEST(ProjectGuiPickers, ClosingTheProjectEndsThePicking) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        NodePtr node;
        DockablePanel* panel = openConstantPanel(app, node);
        ASSERT_TRUE(panel);
        const auto color = std::dynamic_pointer_cast<KnobGuiColor>(panel->getKnobGui(node->getKnobByName("color")));
        ASSERT_TRUE(color && color->getColorLabel());
        QTest::mouseClick(color->getColorLabel(), Qt::LeftButton);
        ASSERT_TRUE(window->hasPickers());
        ASSERT_TRUE(window->abortProject(false, false, true));
        EXPECT_FALSE(window->hasPickers());
    });
    EXPECT_EQ(status, 0);
}

/// A node that a script destroys while its colour parameter picks takes no more picks: its panel went with it.
TEST(ProjectGuiPickers, DestroyingThePickingNodeEndsThePicking) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        NodePtr node;
        DockablePanel* panel = openConstantPanel(app, node);
        ASSERT_TRUE(panel);
        const auto knob = std::dynamic_pointer_cast<KnobColor>(node->getKnobByName("color"));
        const auto color = std::dynamic_pointer_cast<KnobGuiColor>(panel->getKnobGui(knob));
        ASSERT_TRUE(knob && color && color->getColorLabel());
        const double before = knob->getValue(0);
        QTest::mouseClick(color->getColorLabel(), Qt::LeftButton);
        ASSERT_TRUE(window->hasPickers());
        node->destroyNode(true, false);
        node.reset();
        app.wait(100);
        EXPECT_FALSE(window->hasPickers()) << "a click in a viewer picks for no one";
        window->setColorPickersColor(before + 0.25, 0.5, 0.5, 1.0);
        EXPECT_DOUBLE_EQ(knob->getValue(0), before);
    });
    EXPECT_EQ(status, 0);
}

TEST_F(ProjectGuiWindow, TheNewFormatDialogStartsAtOneAndRefusesAZeroAspect) {
    AddFormatDialog dialog(nullptr, gui.get());
    dialog.show();
    const Format start = dialog.getFormat();
    EXPECT_EQ(start.width(), 1);
    EXPECT_EQ(start.height(), 1);
    EXPECT_EQ(start.getPixelAspectRatio(), 1.0);
    dialog.widthBox()->setValue(0);
    dialog.heightBox()->setValue(123456);
    dialog.pixelAspectBox()->setValue(0.0);
    const Format clamped = dialog.getFormat();
    EXPECT_EQ(clamped.width(), 1);
    EXPECT_EQ(clamped.height(), 99999);
    EXPECT_GT(clamped.getPixelAspectRatio(), 0);
    saveScreenshot("new_format_dialog");
}

/// A damaged or crafted file may list histograms by the thousand: opening it makes a bounded number, in their order.
TEST_F(ProjectGuiWindow, AProjectListingThousandsOfHistogramsOpensWithTheFirstOnes) {
    if (!ProjectGui::items().histograms) installHistogramHooks(ProjectGui::items());
    addPanel(firstPane(), "viewer");
    ProjectGuiSerialization record;
    for (int i = 0; i < 400; ++i) record.histograms.push_back("histogram" + std::to_string(i + 1));
    ProjectGui projectGui(gui.get());
    projectGui.apply(record, false);
    settle();
    const std::list<PanelWidget*> made = gui->getHistograms_mt_safe();
    ASSERT_EQ(made.size(), kMaxRestoredHistograms);
    EXPECT_EQ(made.front()->getScriptName(), "histogram1");
    EXPECT_EQ(made.back()->getScriptName(), QString("histogram%1").arg(kMaxRestoredHistograms));
    for (PanelWidget* histogram : made) EXPECT_TRUE(histogram->getParentPane());
}

/// Each status of the window section lets events through: a project closed meanwhile gets nothing more of the section
/// that was being applied, neither its histograms nor its workspace.
TEST(ProjectGuiLoad, AProjectClosedAsTheWindowSectionIsAppliedGetsNoMoreOfIt) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        if (!ProjectGui::items().histograms) installHistogramHooks(ProjectGui::items());
        const size_t histograms = window->getHistograms_mt_safe().size();
        ProjectGuiSerialization record;
        record.histograms = {"histogram9"};
        // Closed at the first status, the open panels', or at the layout's.
        const struct {
            bool restoreWorkspace;
            bool atLayout;
        } cases[] = {{false, false}, {true, false}, {true, true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.restoreWorkspace ? "with" : "without") + " its workspace, closed at " +
                         (c.atLayout ? "the layout" : "the panels"));
            instance->createLoadProjectSplashScreen("a.oxp");
            const auto close = [instance] { instance->getProject()->reset(false, true); };
            QTimer::singleShot(0, [&] { c.atLayout ? QTimer::singleShot(0, close) : close(); });
            window->getProjectGui()->apply(record, c.restoreWorkspace);
            instance->closeLoadPRojectSplashScreen();
            app.settle();
            EXPECT_EQ(window->getHistograms_mt_safe().size(), histograms);
        }
        // Left alone, the section is applied whole.
        window->getProjectGui()->apply(record, false);
        app.settle();
        EXPECT_EQ(window->getHistograms_mt_safe().size(), histograms + 1);
    });
    EXPECT_EQ(status, 0);
}

/// A user panel's function that closes the project ends the restore: the closed project's other panels are not made,
/// and the panel that the function made before closing it takes none of the closed project's state.
TEST(ProjectGuiLoad, AUserPanelThatClosesTheProjectEndsTheRestoreOfItsPanels) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        ASSERT_TRUE(Python::runScript("import OmbrixGui\n"
                                      "made = []\n"
                                      "def closeProject():\n"
                                      "    made.append('close')\n"
                                      "    panel = OmbrixGui.PyPanel('closer', 'Closer', False, app1)\n"
                                      "    app1.registerPythonPanel(panel, 'closeProject')\n"
                                      "    app1.resetProject()\n"
                                      "def makePanel():\n"
                                      "    made.append('panel')\n")
                        .succeeded());
        ProjectGuiSerialization record;
        for (const char* function : {"closeProject", "makePanel"}) {
            auto panel = std::make_shared<PythonPanelSerialization>();
            panel->name = function;
            panel->pythonFunction = function;
            panel->userData = "of the closed project";
            record.pythonPanels.push_back(panel);
        }
        Gui* window = app.firstInstance()->getGui();
        window->getProjectGui()->apply(record, false);
        const Python::ScriptResult made = Python::runScript("assert made == ['close'], made\n");
        EXPECT_TRUE(made.succeeded()) << made.error;
        const PanelWidget* closer = window->findExistingTab("closer");
        const auto* panel = closer ? dynamic_cast<const ::Scripting::PyPanel*>(closer->getWidget()) : nullptr;
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->save_serialization_thread(), QString());
    });
    EXPECT_EQ(status, 0);
}

TEST(ProjectGuiRules, ASavedColourCountsOnlyBeyondAToleranceOfTheDefault) {
    const float defaults[3] = {0.7f, 0.7f, 0.7f};
    const float near[3] = {0.74f, 0.66f, 0.7f};
    const float far[3] = {0.7f, 0.76f, 0.7f};
    EXPECT_FALSE(differsFromDefaultColor(near, defaults));
    EXPECT_TRUE(differsFromDefaultColor(far, defaults));
}

}  // namespace
}  // namespace Ombrix::Test
