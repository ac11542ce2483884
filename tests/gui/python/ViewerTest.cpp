// A script's handle on a viewer in the real window: it drives the pane as its controls do, answers its defaults while
// its node is deleted, and drives the pane again once an undo brings the node back.

#include <gtest/gtest.h>

#include <QTest>
#include <QUndoStack>
#include <functional>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/cache/CacheSignalEmitter.h"
#include "engine/base/time/TimeLine.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dialogs/RenderStatsDialog.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/python/PyViewer.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/ComboBox.h"
#include "gui/window/Gui.h"
#include "tests/gui/python/PythonTestSupport.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

int currentFrame(const GuiAppInstancePtr& app) {
    return app->getTimeLine()->currentFrame();
}

/// The box of the pane's tool bars whose tool tip holds `tip`.
ComboBox* boxWithTip(ViewerTab* pane, const QString& tip) {
    for (ComboBox* box : pane->findChildren<ComboBox*>()) {
        if (box->toolTip().contains(tip)) return box;
    }
    return nullptr;
}

/// Two constants on the inputs of Viewer1, and `v`, a handle on its pane.
const std::string kTwoConstantsOnViewer1 = R"py(
red = app1.createNode("kelvo.openfx.ConstantPlugin")
blue = app1.createNode("kelvo.openfx.ConstantPlugin")
app1.Viewer1.connectInput(0, red)
app1.Viewer1.connectInput(1, blue)
v = app1.getViewer("Viewer1")
)py";

TEST(ScriptViewer, DrivesThePaneGoesInertWithItsNodeAndComesBackWithUndo) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* gui = instance->getGui();
        runPython(kTwoConstantsOnViewer1 + R"py(assert v is not None and app1.getViewer("Viewer1") is not v
assert app1.getViewer("NoSuchViewer") is None
v.seek(12)
assert v.getCurrentFrame() == 12, v.getCurrentFrame()
v.setAInput(1)
assert v.getAInput() == 1
v.setAInput(3)
assert v.getAInput() == 1, "nothing is connected at 3"
v.setBInput(0)
assert v.getBInput() == 0
v.setProxyIndex(0)
assert v.getProxyIndex() == 0 and v.isProxyModeEnabled()
v.setProxyIndex(9)
assert v.getProxyIndex() == 0, "9 is past the proxy box"
first, last = v.getFrameRange()
v.setFrameRange(5, 40)
assert v.getFrameRange() == (5, 40)
)py");
        EXPECT_EQ(currentFrame(instance), 12);
        ViewerTab* pane = gui->getViewersList().front();
        EXPECT_EQ(pane->getMipMapLevel(), 1);
        EXPECT_TRUE(pane->getRenderScaleActivated());
        // The A and B boxes show the inputs the script chose.
        ComboBox* inputA = boxWithTip(pane, "Viewer input A");
        ComboBox* inputB = boxWithTip(pane, "Viewer input B");
        ComboBox* views = boxWithTip(pane, "Active view:");
        ASSERT_TRUE(inputA && inputB && views);
        EXPECT_EQ(inputA->getCurrentIndexText().trimmed().toStdString(), evalPython("blue.getLabel()"));
        EXPECT_EQ(inputB->getCurrentIndexText().trimmed().toStdString(), evalPython("red.getLabel()"));

        // Views: the view box follows; a negative view or one past the project's views changes nothing.
        instance->getProject()->setupProjectForStereo();
        ASSERT_TRUE(app.waitFor([&] { return views->count() == 2; }));
        runPython("v.setCurrentView(1)\nv.setCurrentView(2)\nv.setCurrentView(-1)\n");
        EXPECT_EQ(views->getCurrentIndexText(), "Right");
        EXPECT_EQ(evalPython("v.getCurrentView()"), "1");
        EXPECT_EQ(int(pane->getCurrentView()), 1);
        app.settle();
        GuiApp::save(gui->grab().toImage(), "script-viewer");

        runPython("v.startForward()\n");
        EXPECT_TRUE(app.waitFor([&] { return currentFrame(instance) > 14; }));
        runPython("v.pause()\nv.setProxyIndex(-1)\n");
        // A pause lets the frames in flight land and puts the time line on the last one shown: the frame counts
        // once the engine is idle and its last hand-overs are through.
        const RenderEnginePtr engine = pane->getInternalNode()->getRenderEngine();
        ASSERT_TRUE(engine);
        ASSERT_TRUE(app.waitFor([&] { return !engine->hasThreadsWorking(); }));
        QCoreApplication::processEvents();
        const int paused = currentFrame(instance);
        app.settle();
        EXPECT_FALSE(engine->isDoingSequentialRender()) << "paused";
        EXPECT_EQ(currentFrame(instance), paused);
        EXPECT_EQ(evalPython("v.getProxyIndex(), v.isProxyModeEnabled()"), "-1 False");

        // Deleted as the user deletes it: the handle answers its defaults and moves nothing.
        runPython("app1.selectNode(app1.Viewer1, True)\n");
        gui->getNodeGraph()->deleteSelection();
        EXPECT_EQ(evalPython("v.getAInput(), v.getCurrentFrame(), v.getFrameRange(), v.isProxyModeEnabled()"),
                  "-1 0 (0, 0) False");
        runPython("v.seek(30)\nv.startForward()\n");
        app.settle();
        EXPECT_FALSE(engine->isDoingSequentialRender()) << "no playback of a deleted viewer";
        EXPECT_EQ(currentFrame(instance), paused);
        EXPECT_EQ(evalPython("app1.getViewer('Viewer1')"), "None");

        gui->getNodeGraph()->getUndoStack()->undo();
        ASSERT_TRUE(app.waitFor([&] { return !gui->getViewersList().empty(); }));
        runPython("v.seek(30)\nv.setAInput(1)\n");
        EXPECT_EQ(currentFrame(instance), 30);
        EXPECT_EQ(evalPython("v.getAInput()"), "1");
        app.settle();
        GuiApp::save(gui->grab().toImage(), "script-viewer-after-undo");
    });
    EXPECT_EQ(status, 0);
}

/// What a script changes of the settings that the project keeps leaves changes to save, as the same edit in the
/// pane does; a call that changes nothing leaves none.
TEST(ScriptViewer, ChangingASettingThatTheProjectKeepsLeavesChangesToSave) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* gui = instance->getGui();
        const ProjectPtr project = instance->getProject();
        runPython(kTwoConstantsOnViewer1);
        ASSERT_FALSE(gui->getViewersList().empty());
        ASSERT_EQ(evalPython("v.getAInput(), v.getBInput()"), "1 0");
        Scripting::PyViewer handle(gui->getViewersList().front()->getInternalNode()->getNode());
        const struct {
            const char* what;
            std::function<void()> edit;
            bool changes;
        } edits[] = {
            {"the frame range", [] { runPython("v.setFrameRange(5, 40)\n"); }, true},
            {"the same frame range", [] { runPython("v.setFrameRange(5, 40)\n"); }, false},
            {"input A", [] { runPython("v.setAInput(0)\n"); }, true},
            {"input B", [] { runPython("v.setBInput(1)\n"); }, true},
            {"an input not connected", [] { runPython("v.setAInput(3)\n"); }, false},
            {"the proxy", [] { runPython("v.setProxyModeEnabled(True)\n"); }, true},
            {"the proxy level", [] { runPython("v.setProxyIndex(2)\n"); }, true},
            {"the operator", [&] { handle.setCompositingOperator(eViewerCompositingOperatorStackOver); }, true},
            {"the channels", [&] { handle.setChannels(eDisplayChannelsG); }, true},
        };
        for (const auto& e : edits) {
            ASSERT_TRUE(gui->saveProjectAs(program.home().file("shot.oxp")));
            ASSERT_TRUE(project->isSaveUpToDate()) << e.what;
            e.edit();
            EXPECT_EQ(project->isSaveUpToDate(), !e.changes) << e.what;
        }
    });
    EXPECT_EQ(status, 0);
}

/// The cached render finds the frame's tiles in the viewer cache and keeps them; the fresh one forgets them and
/// renders the frame again.
TEST(ScriptViewer, RendersTheCurrentFrameFromTheCacheOrAfresh) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const std::shared_ptr<CacheSignalEmitter> cache = appPTR->getOrActivateViewerCacheSignalEmitter();
        ASSERT_TRUE(cache);
        int found = 0, forgotten = 0;
        // The cache outlives this body, and signals what the quitting program still renders: the counts go first.
        QObject counting;
        QObject::connect(cache.get(), &CacheSignalEmitter::addedEntry, &counting, [&](SequenceTime) { ++found; });
        QObject::connect(cache.get(), &CacheSignalEmitter::removedEntry, &counting,
                         [&](SequenceTime, int) { ++forgotten; });
        runPython(R"py(
source = app1.createNode("kelvo.openfx.ConstantPlugin")
app1.Viewer1.connectInput(0, source)
v = app1.getViewer("Viewer1")
v.renderCurrentFrame(True)
)py");
        const RenderEnginePtr engine =
            app.firstInstance()->getGui()->getViewersList().front()->getInternalNode()->getRenderEngine();
        // A render has ended once the engine is idle and its last hand-overs are through.
        const auto rendered = [&] {
            ASSERT_TRUE(app.waitFor([&] { return found > 0 && !engine->hasThreadsWorking(); }));
            app.settle();
        };
        ASSERT_NO_FATAL_FAILURE(rendered());

        found = forgotten = 0;
        runPython("v.renderCurrentFrame(True)\n");
        ASSERT_NO_FATAL_FAILURE(rendered());
        EXPECT_EQ(forgotten, 0) << "a cached render keeps the frame's tiles";

        found = forgotten = 0;
        runPython("v.renderCurrentFrame(False)\n");
        EXPECT_TRUE(app.waitFor([&] { return forgotten > 0 && found > 0; }))
            << "a fresh render forgets the tiles and makes new ones: " << forgotten << " " << found;

        // The keys the user holds while the script runs (Shift+Control asks the viewer's own refresh for
        // statistics) do not change what the script asked for.
        Gui* gui = app.firstInstance()->getGui();
        QWidget* window = gui->window();
        QTest::keyPress(window->windowHandle(), Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
        ASSERT_EQ(QApplication::keyboardModifiers(), Qt::ShiftModifier | Qt::ControlModifier);
        runPython("v.renderCurrentFrame(False)\n");
        QTest::keyRelease(window->windowHandle(), Qt::Key_Control, Qt::NoModifier);
        const RenderStatsDialog* stats = gui->getRenderStatsDialog();
        EXPECT_FALSE(stats && stats->isVisible()) << "no statistics dialog for a script's render";
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
